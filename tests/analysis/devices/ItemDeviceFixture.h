// A world for the devices: data items with nominal, volume and price series, made by the
// item and theme managers, and the project of 2011 and 2012 opened; values are put into the items'
// series cell by cell.
#pragma once

#include "ItemFixture.h"

#include "core/series/vqn_TimeCodes.h"

#include <utility>

class TItemDeviceFixture : public TItemFixture {
protected:
  // The items (ID and name) as values with a generic deflator, so that each carries nominal,
  // volume and price series, up to the frequency given; theme "9" selects them.
  void MakeItems(std::initializer_list<std::pair<const char*, const char*>> AItems,
                 int ATopFrequency) {
    const QString top =
        Setting(QStringLiteral("TimeData Top Frequency"), QString::number(ATopFrequency));
    QStringList ids;
    for (const auto& [id, name] : AItems) {
      DefineItem(id, name, "1", "1", top);
      ids << QLatin1String(id);
    }
    DefineTheme("9", "Devices", ids.join(QLatin1Char(',')));
    MakeProjectManager();
    MakeItemManagers({QStringLiteral("9")});
    Project = OpenMonthlyProject();
  }
  // The item's series at the time code's frequency ("2012" yearly, "2012-Q1" quarterly).
  TSeries* ItemSeries(const char* AItem, int ASeriesType, int ADisplayType, const char* ATimeCode,
                      int ACSAType = CSATypeUnadjusted) const {
    return Series(AItem, ASeriesType, ADisplayType, TimeCodeToFrequency(QLatin1String(ATimeCode)),
                  ACSAType);
  }
  TSeriesCell ItemCell(const char* AItem, int ASeriesType, int ADisplayType, const char* ATimeCode,
                       int ACSAType = CSATypeUnadjusted) const {
    return Cell(ItemSeries(AItem, ASeriesType, ADisplayType, ATimeCode, ACSAType), ATimeCode);
  }
  void Put(const char* AItem, int ASeriesType, int ADisplayType, const char* ATimeCode,
           double AValue, int ACSAType = CSATypeUnadjusted) {
    TSeriesCell cell = ItemCell(AItem, ASeriesType, ADisplayType, ATimeCode, ACSAType);
    ASSERT_TRUE(cell.Assigned()) << AItem << " " << ATimeCode;
    cell.SetValue(AValue);
  }
  void SetSlot(const TAgent* AAgent, const char* AName, const QString& AValue) {
    TSlot* slot = Slot(AAgent, QLatin1String(AName));
    ASSERT_NE(slot, nullptr) << AName;
    slot->SetValue(AValue);
  }

  TProjectAgent* Project{nullptr};
};
