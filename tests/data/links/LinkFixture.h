// A world for links: the item world with the link tables, the data-link manager over the monthly
// items, links made from their records, and the link windows.
#pragma once

#include "ItemFixture.h"
#include "WindowWorld.h"

#include "data/links/vqn_GUIFormAbstractLinkAgent.h"
#include "data/links/vqn_GUIFormLinkAgent.h"
#include "data/links/vqn_GUIFormLinkManager.h"
#include "data/links/vqn_LinkAgent.h"
#include "data/links/vqn_LinkManager.h"

#include <QImage>
#include <QTest>

#include <array>
#include <initializer_list>
#include <tuple>

// An equation link as the links' records ask for one (class 1): its properties are set by the
// test, and it notes the messages it receives and counts the agents it is asked to take.
class TFakeEquationLink : public TLinkAgent, public IEquationProperties {
  PEMLA_AGENT_CLASS
public:
  using TLinkAgent::TLinkAgent;
  void MessageHandler(TAgentMessage& AMessage) override {
    Received << std::make_tuple(AMessage.ID, AMessage.Option1, AMessage.Option2);
    TLinkAgent::MessageHandler(AMessage);
  }
  bool IsNetworkCandidate(TAgentList* AList, TAgent* AAgent) override {
    ++Asked;
    return TLinkAgent::IsNetworkCandidate(AList, AAgent);
  }
  // Items ask these of the links when they list their links.
  bool IsOrigin(const TAgent* AItem) const override {
    ++RolesAsked;
    return TLinkAgent::IsOrigin(AItem);
  }
  bool IsTarget(const TAgent* AItem) const override {
    ++RolesAsked;
    return TLinkAgent::IsTarget(AItem);
  }
  int EquationType() const override { return Type; }
  bool LongRun() const override { return IsLongRun; }
  int SeriesType() const override { return Series; }

  int Type{1};
  bool IsLongRun{false};
  int Series{1};
  int Asked{0};
  mutable int RolesAsked{0};
  QList<std::tuple<qint32, qint32, qint32>> Received;
};

// Registered under the name the links' manager looks for, as the analysis library would.
inline const TAgentClass* TFakeEquationLink::StaticAgentClass() {
  static const TAgentClass* cls = AgentClasses().Register(
      QStringLiteral("TEquationLink"), TLinkAgent::StaticAgentClass()->Name(),
      [](const TAgentCreateArgs& AArgs) -> TAgent* { return new TFakeEquationLink(AArgs); });
  return cls;
}

class TLinkFixture : public TItemFixture {
protected:
  void SetUp() override {
    TItemFixture::SetUp();
    AddCodeTable("EquationType", 62,
                 {{"1", "DEF", "Definition", ""}, {"2", "EST", "Estimation", ""}});
    LinkClasses = MakeStore(QStringLiteral("LinkClass"), 60, TMemoryStore::TKind::Local,
                            {"ID", "DefCode", "Name_EN"});
    LinkClasses->AddRecord({"0", "BAS", "Basic link"});
    LinkClasses->AddRecord({"1", "EQU", "Equation link"});
    Stores.LocalStores.insert(QStringLiteral("LinkClass"), LinkClasses);
    Links = MakeUserStore(
        QStringLiteral("DataLink"), 61,
        {"ID", "DefCode", "Name_EN", "ClassID", "ItemID", "Registry", "PermRead", "PermWrite"});
    Stores.LocalStores.insert(QStringLiteral("DataLink"), Links);
    TFakeEquationLink::StaticAgentClass();
    // The items find their link table as they are made.
    BuildMonthlyLibrary();
    LinkManager = MakeManager<TDataLinkManager>();
  }
  // A link of the data-link manager whose record names the target item and carries the settings.
  TLinkAgent* MakeLink(const char* AID, const char* AName, const char* ATarget,
                       const QString& AOrigins, const QString& AActive = QString(),
                       const char* AClassID = "0") {
    TRecord* record = DefineLink(Links, AID, AName, ATarget, AOrigins, AActive, AClassID);
    return dynamic_cast<TLinkAgent*>(LinkManager->AddDefinitionAgent(record));
  }
  // The reasoning-link manager, made as the start-up makes it, over two reasoning items and
  // ReasLinks (ID, name, target, origins) defined before.
  TReasLinkManager*
  MakeReasLinkManager(std::initializer_list<std::array<const char*, 4>> AReasLinks) {
    TMemoryStore* items =
        MakeUserStore(QStringLiteral("ReasItem"), 90, {"ID", "DefCode", "Name_EN", "Registry"});
    Stores.LocalStores.insert(QStringLiteral("ReasItem"), items);
    items->AddRecord({"1", "GRW", "Growth"});
    items->AddRecord({"2", "EMP", "Employment outlook"});
    ReasLinks = MakeUserStore(
        QStringLiteral("ReasLink"), 91,
        {"ID", "DefCode", "Name_EN", "ClassID", "ItemID", "Registry", "PermRead", "PermWrite"});
    Stores.LocalStores.insert(QStringLiteral("ReasLink"), ReasLinks);
    for (const auto& [id, name, target, origins] : AReasLinks)
      DefineLink(ReasLinks, id, name, target, QLatin1String(origins), QString(), "0");
    return MakeManager<TReasLinkManager>();
  }

  // An equation link of the data-link manager with its properties.
  TFakeEquationLink* MakeEquation(const char* AID, const char* AName, int AType, bool ALongRun,
                                  int ASeriesType) {
    auto* link = dynamic_cast<TFakeEquationLink*>(
        MakeLink(AID, AName, "1", QStringLiteral("2,3"), QString(), "1"));
    if (!link) return nullptr;
    link->Type = AType;
    link->IsLongRun = ALongRun;
    link->Series = ASeriesType;
    return link;
  }

  static TRecord* DefineLink(TMemoryStore* AStore, const char* AID, const char* AName,
                             const char* ATarget, const QString& AOrigins, const QString& AActive,
                             const char* AClassID) {
    const QString registry = QStringList{Setting(QStringLiteral("Target"), QLatin1String(ATarget)),
                                         Setting(QStringLiteral("Origins"), AOrigins),
                                         Setting(QStringLiteral("Active Origin"), AActive)}
                                 .join(QStringLiteral("\r\n"));
    return AStore->AddRecord({QLatin1String(AID), QString(), QLatin1String(AName),
                              QLatin1String(AClassID), QLatin1String(ATarget), registry, QString(),
                              QStringLiteral(",U5,")});
  }

  TMemoryStore* LinkClasses{nullptr};
  TMemoryStore* Links{nullptr};
  TMemoryStore* ReasLinks{nullptr};
  TDataLinkManager* LinkManager{nullptr};
};

// The link world with the link windows the program makes.
class TLinkWindowFixture : public TLinkFixture {
protected:
  void SetUp() override {
    TLinkFixture::SetUp();
    ApplicationClosing = false;
    Windows.Install({&TGUIFormAbstractLinkAgent::MakeWindow, &TGUIFormLinkAgent::MakeWindow,
                     &TGUIFormLinkManager::MakeWindow});
  }
  void TearDown() override {
    Container.reset();
    Windows.FreeClosedWindows();
    TLinkFixture::TearDown();
  }
  // Shows the window at a size, grabs it (saved when PEMLA_SCREENSHOT_DIR names a folder) and
  // counts the dark pixels (text and lines) in the region of each widget.
  static QList<int> DarkPixels(QWidget* AWindow, const QString& AShot,
                               std::initializer_list<const QWidget*> ARegions) {
    AWindow->resize(900, 560);
    AWindow->show();
    QTest::qWait(50);
    const QImage image = AWindow->grab().toImage();
    if (const QString folder = qEnvironmentVariable("PEMLA_SCREENSHOT_DIR"); !folder.isEmpty())
      image.save(folder + QLatin1Char('/') + AShot);
    const qreal ratio = image.devicePixelRatio();
    QList<int> counts;
    for (const QWidget* region : ARegions) {
      const QRect area(region->mapTo(AWindow, QPoint(0, 0)) * ratio, region->size() * ratio);
      int dark = 0;
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
          if (qGray(image.pixel(x, y)) < 100) ++dark;
      counts << dark;
    }
    return counts;
  }

  TWindowWorld Windows;
};
