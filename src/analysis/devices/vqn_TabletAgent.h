// Tablets (TTabletAgent): overview tables of data items' values over a span of years, one column
// per period of each chosen frequency, the items in sections (TTabletBlock) with one row each; and
// the layout of a tablet's grid (TTabletLayout).
#pragma once

#include "core/agents/vqn_Agents.h"
#include "core/series/vqn_Series.h"
#include "core/slots/vqn_SlotBlocks.h"

#include <QString>
#include <QStringList>

#include <vector>

class TTabletAgent;

namespace TabletSlot {
inline const QString HeaderTimeFrame = QStringLiteral("Header Time Frame");
inline const QString CSAType = QStringLiteral("TimeData Active CSA Type");
inline const QString StartYear = QStringLiteral("Start Year");
inline const QString EndYear = QStringLiteral("End Year");
inline const QString Frequencies = QStringLiteral("Frequencies");
inline const QString HeaderSections = QStringLiteral("Header Sections");
inline const QString SeriesType = QStringLiteral("Series Type");
inline const QString DisplayType = QStringLiteral("Display Type");
inline const QString Items = QStringLiteral("Items");
inline const QString Order = QStringLiteral("Order");
} // namespace TabletSlot

// One section: the items it lists, in their display order, and the series type and display type
// its rows show.
class TTabletBlock : public TSlotBlock {
public:
  TTabletBlock(TSlotBlockList* AOwner, int AIndex) : TSlotBlock(AOwner, AIndex) {}

  int SeriesType() const { return FSeriesType; }
  int DisplayType() const { return FDisplayType; }
  // The ticked item IDs, as the slot value holds them.
  QString Items() const { return FItems; }
  QString ItemOrder() const { return FItemOrder; }

  TSlot* GetSlotByName(const QString& ANameBase) const override;
  void CreateSlots(TSlotList* ASlotList, int AGroupIndex) override;
  void ReadSlot(TSlot* ASlot) override;

private:
  // Nominal reads as each item's own default series type, so a new section shows values.
  int FSeriesType{SeriesTypeNominal};
  int FDisplayType{0};
  QString FItems;
  QString FItemOrder;
};

class TTabletBlockList : public TSlotBlockList {
public:
  explicit TTabletBlockList(TTabletAgent* AAgent);
  TTabletBlock* GetTabletBlock(int AIndex) const;
};

// Where a tablet's grid shows what: the header row of time codes and the name column first, then
// one column per period of every ticked frequency, one band row per section and one row per item
// of the section that has a record.
struct TTabletLayout {
  // The columns of one ticked frequency.
  struct TFrequencyColumns {
    int Frequency{0};
    int PeriodsPerYear{1};
    int FirstColumn{0}; // grid column of its first period
    int Count{0};
  };
  struct TSection {
    QString Caption;
    int SeriesType{0};
    int DisplayType{0};
  };
  struct TRow {
    int Section{0};
    bool Band{false};
    QString ItemID;
    QString Caption;
  };

  int StartYear{0};
  // End year - start year + 1, never below 0.
  int Years{0};
  int CSAType{0};
  std::vector<TSection> Sections;
  std::vector<TFrequencyColumns> Frequencies;
  // The rows below the header row.
  std::vector<TRow> Rows;

  int ColCount() const;
  int RowCount() const { return 1 + int(Rows.size()); }
  // A section, a column besides the names and a row besides the header.
  bool Shown() const { return !Sections.empty() && ColCount() > 1 && RowCount() > 1; }
  // The frequency columns that hold a grid column; nil for the name column.
  const TFrequencyColumns* ColumnFrequency(int ACol) const;
  // The year and the period within the year (from 0) of a grid column.
  void ColumnPeriod(int ACol, int& AYear, int& APeriod) const;
  // "2010", "2010-Q1", "2010-M01"; empty for the name column.
  QString ColumnTimeCode(int ACol) const;
};

class TTabletAgent : public TAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TTabletAgent(const TAgentCreateArgs& AArgs);

  TTabletBlockList* TabletBlocks() const;
  TTabletBlock* GetTabletBlock(int AIndex) const;
  // The grid as the tablet's settings and the "DataItem" records give it now.
  TTabletLayout Layout() const;
  // A section's series type for an item: nominal, volume and price give way to the item's own
  // type unless the item carries all three.
  static int ItemSeriesType(int ASectionSeriesType, const TAgent* AItem);

protected:
  void InitializeProperties() override;
  void CreateSlots() override;
  std::unique_ptr<TSlotBlockList> CreateSlotBlockList() override;
  std::unique_ptr<TSlotBlock> CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) override;
  void RegisterTaskEvents() override;
  void ApplyAllSlots() override;
  bool SlotGetAutoAccept(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  void Response_ActiveProjectChanged(TAgentMessage& AMessage) override;
  void Response_AgentListChanged(TAgentMessage& AMessage) override;
  void Run() override;

private:
  void Response_ProjectSettingsChanged(TAgentMessage& AMessage);
  // The section's "Order" keeps the items still ticked in their order and takes the newly ticked
  // ones at its end, in the order of "Items".
  static void FollowItems(TTabletBlock* ABlock, const TSlot* AItems);
};
