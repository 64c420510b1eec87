// A world for equation links: the item world with the link and equation tables, value items of
// nominal series only (T, A, B, C) and of nominal, volume and price series (V, X, Y), the
// data-link manager, and readers and writers of the items' cells.
#pragma once

#include "ItemFixture.h"

#include "analysis/equations/vqn_EquationLink.h"
#include "core/series/vqn_TimeAxis.h"
#include "data/links/vqn_LinkManager.h"

#include <QStringList>

class TEquationLinkFixture : public TItemFixture {
protected:
  void SetUp() override {
    TItemFixture::SetUp();
    AddCodeTable("EquationType", 62,
                 {{"1", "DEF", "Definition", ""}, {"2", "EST", "Estimation", ""}});
    AddCodeTable("EquationScope", 73,
                 {{"1", "S", "Single Series", ""},
                  {"2", "T", "Single Series Type", ""},
                  {"3", "NV", "Nominal and Volume", ""}});
    AddCodeTable("CointegrationMethod", 64,
                 {{"1", "IMP", "Implicit", ""}, {"2", "RES", "Residual", ""}});
    AddCodeTable("FunctionType", 65,
                 {{"0", "Item", "Item", ""},
                  {"1", "Sum", "Sum", ""},
                  {"2", "Prod", "Prod", ""},
                  {"3", "Power", "Power", ""},
                  {"4", "Trend", "Trend", ""},
                  {"5", "Resid", "Resid", ""},
                  {"6", "MovAv", "Moving average", ""}});
    TMemoryStore* classes = MakeStore(QStringLiteral("LinkClass"), 60, TMemoryStore::TKind::Local,
                                      {"ID", "DefCode", "Name_EN"});
    classes->AddRecord({"0", "BAS", "Basic link"});
    classes->AddRecord({"1", "EQU", "Equation link"});
    Stores.LocalStores.insert(QStringLiteral("LinkClass"), classes);
    Links = MakeUserStore(
        QStringLiteral("DataLink"), 61,
        {"ID", "DefCode", "Name_EN", "ClassID", "ItemID", "Registry", "PermRead", "PermWrite"});
    Stores.LocalStores.insert(QStringLiteral("DataLink"), Links);
    // Value flows: T, A, B, C without deflator (nominal only), V, X, Y with their own prices.
    for (const auto& [id, code, deflator] :
         {std::tuple{"21", "T", "0"}, std::tuple{"22", "A", "0"}, std::tuple{"23", "B", "0"},
          std::tuple{"24", "C", "0"}, std::tuple{"31", "V", "1"}, std::tuple{"32", "X", "1"},
          std::tuple{"33", "Y", "1"}}) {
      TRecord* item =
          DefineItem(id, code, "1", deflator,
                     Setting(QStringLiteral("TimeData Top Frequency"), QStringLiteral("3")));
      item->SetValuesByName(QStringLiteral("Code"), QLatin1String(code));
    }
    DefineTheme("7", "Equations", QStringLiteral("21,22,23,24,31,32,33"));
    BuildMonthlyLibrary({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("7")});
    LinkManager = MakeManager<TDataLinkManager>();
  }

  // An equation link of the data-link manager (class 1) with settings lines.
  TEquationLink* MakeEquationLink(const char* AID, const char* AName,
                                  const QStringList& ASettings = {}) {
    TRecord* record = Links->AddRecord(
        {QLatin1String(AID), QString(), QLatin1String(AName), QStringLiteral("1"), QString(),
         ASettings.join(QStringLiteral("\r\n")), QString(), QStringLiteral(",U5,")});
    return dynamic_cast<TEquationLink*>(LinkManager->AddDefinitionAgent(record));
  }
  // The link's equation, set through its command.
  void SetEquation(TEquationLink* ALink, const char* AText) {
    Outside->Send(msgEquationCommand, ALink, 0, 0, nullptr, QLatin1String(AText));
  }
  void Post(TAgent* AAgent, qint32 AMessageID, qint32 AOption1 = 0, qint32 AOption2 = 0,
            const QString& AText1 = QString()) {
    Outside->Send(AMessageID, AAgent, AOption1, AOption2, nullptr, AText1);
  }
  TSeries* Cells(const char* AItem, int ASeriesType, int ADisplayType, int AFrequency) const {
    return Series(AItem, ASeriesType, ADisplayType, AFrequency,
                  Item(AItem)->ItemTimeData()->ActiveCSAType());
  }
  // Every period of the series' total span gets the value (invalid for a NaN).
  static void Fill(TSeries* ASeries, double AValue) {
    ASSERT_NE(ASeries, nullptr);
    for (int t = 0; t < ASeries->Count(); ++t) {
      if (AValue != AValue)
        ASeries->Cells(t).Invalidate();
      else
        ASeries->Cells(t).SetValue(AValue);
    }
  }
  // The item's values at every frequency up to monthly, each period holding AValue.
  void FillNominal(const char* AItem, double AValue) {
    for (int f = FrequencyYear; f <= FrequencyMonth; ++f)
      Fill(Cells(AItem, SeriesTypeNominal, DisplayTypeAbs, f), AValue);
  }
  QString Text(const TSeriesCell& ACell) const {
    return ACell.Valid() ? QString::number(ACell.Value(), 'g', 12) : QStringLiteral("NA");
  }

  TMemoryStore* Links{nullptr};
  TDataLinkManager* LinkManager{nullptr};
};
