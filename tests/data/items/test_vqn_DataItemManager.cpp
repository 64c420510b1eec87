// The data item manager: the captions of "DataItem" records, which items it makes, and nameless
// new items.
#include "ItemFixture.h"

#include <gtest/gtest.h>

namespace {

// Both helpers work on state the fixture shares between tests, so a test has to create ItemManager
// before it calls SetManager.
class TDataItemManagerTest : public TItemFixture {
protected:
  // Each pair is cut at its first "=": "Area1ID=3" sets Area1ID to "3", and a further "=" would
  // stay in the value. The record starts with an empty name, so a case without "Name_EN" tests the
  // nameless item.
  TRecord* ItemRecord(const QStringList& AFieldValues) {
    TRecord* record = DefineItem("9", "", "1");
    for (const QString& pair : AFieldValues)
      record->SetValuesByName(pair.section(QLatin1Char('='), 0, 0),
                              pair.section(QLatin1Char('='), 1));
    return record;
  }
  void SetManager(const char* ASlot, const QString& AValue) {
    ItemManager->Slots()->GetSlotByName(QLatin1String(ASlot))->SetValue(AValue);
  }
};

TEST_F(TDataItemManagerTest, CaptionsJoinAreaSideNameAndConceptAsConfigured) {
  MakeItemManagers({});
  const struct {
    const char* Case;
    QStringList Fields;
    QStringList Settings; // manager slot=value
    const char* Caption;
  } cases[] = {
      {"areas, side, name and concept",
       {"Name_EN=Exports", "Area1ID=1", "Area2ID=2", "SideID=1", "ConceptID=1"},
       {"Caption Elements Sector=0", "Caption Elements Industry=0"},
       "DE:FR R Exports, Nominal"},
      {"the default area alone",
       {"Name_EN=Exports", "Area1ID=1", "Area2ID=1"},
       {"Caption Elements Default Area=1", "Caption Elements Sector=0",
        "Caption Elements Industry=0"},
       "Exports"},
      {"the same area twice",
       {"Name_EN=Exports", "Area1ID=1", "Area2ID=1"},
       {"Caption Elements Sector=0", "Caption Elements Industry=0"},
       "DE Exports"},
      {"an area without code",
       {"Name_EN=Exports", "Area1ID=3"},
       {"Caption Elements Sector=0", "Caption Elements Industry=0"},
       ".. Exports"},
      {"the default concept",
       {"Name_EN=Exports", "Area1ID=1", "ConceptID=1"},
       {"Caption Elements Default Area=1", "Caption Elements Default Concept=1",
        "Caption Elements Sector=0", "Caption Elements Industry=0"},
       "Exports"},
      {"sectors by name, a nameless one as ..",
       {"Name_EN=Exports", "Area1ID=1", "Sector1ID=1", "Sector2ID=2"},
       {"Caption Elements Default Area=1", "Caption Elements Industry=0"},
       "Exports, Households:.."},
      {"nothing classified, every element shown", {"Name_EN=Exports"}, {}, "Exports"},
      {"no area shown, the activity's name",
       {"Area1ID=1", "SideID=2"},
       {"Caption Elements Area=0", "Caption Elements Sector=0", "Caption Elements Industry=0"},
       "U Value flow"},
  };
  // The cases share one manager and one record table, so each pass puts both back to a known state
  // before it applies its own settings.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // ItemRecord defines ID "9" every time, so the previous case's record has to go first.
    Items->Records()->Clear();
    for (const char* flag : {"Area", "Concept", "Sector", "Industry", "Side"})
      SetManager((QByteArray("Caption Elements ") + flag).constData(), QStringLiteral("1"));
    // Without this reset the default area "1" of the second case would still hold in the third,
    // which has the same fields but expects "DE Exports" instead of "Exports".
    for (const char* value : {"Area", "Concept", "Sector", "Industry"})
      SetManager((QByteArray("Caption Elements Default ") + value).constData(), QString());
    // Applied after the resets, so a case lists only what differs from "every element shown, no
    // defaults".
    for (const QString& setting : c.Settings)
      SetManager(setting.section(QLatin1Char('='), 0, 0).toLatin1().constData(),
                 setting.section(QLatin1Char('='), 1));
    EXPECT_EQ(ItemManager->ComposeItemCaption(ItemRecord(c.Fields)), QLatin1String(c.Caption));
  }
}

TEST_F(TDataItemManagerTest, ItemsLiveOnlyForTheActiveThemesAndMayBeNameless) {
  // Two records, but the theme lists only item "1". That gap is what shows that the theme, not the
  // table, decides which items are made.
  DefineItem("1", "Exports", "1")
      ->SetValuesByName(QStringLiteral("ConceptID"), QStringLiteral("1"));
  DefineItem("2", "Imports", "1");
  DefineTheme("1", "Trade", QStringLiteral("1"));
  ItemManager = MakeManager<TDataItemManager>();
  // Without themes nothing is compiled.
  EXPECT_EQ(ItemManager->Agents()->Count(), 0);
  // A theme manager alone changes nothing, as its theme "1" is not active yet.
  ThemeManager = MakeManager<TThemeManager>();
  EXPECT_EQ(ItemManager->Agents()->Count(), 0);
  ThemeManager->Slots()
      ->GetSlotByName(QStringLiteral("Active Agents"))
      ->SetValue(QStringLiteral("1"));
  // Activating the theme makes item "1" only; "Imports" stays a record without an agent.
  ASSERT_EQ(ItemManager->Agents()->Count(), 1);
  EXPECT_NE(Item("1"), nullptr);
  EXPECT_TRUE(ItemManager->ItemExists(QStringLiteral("ConceptID"), QStringLiteral("1")));
  // Only item "1" was given a concept, and it is "1", so a search for "2" finds nothing.
  EXPECT_FALSE(ItemManager->ItemExists(QStringLiteral("ConceptID"), QStringLiteral("2")));

  // "New" takes an empty name.
  Dialog.Answer(QString());
  Send(ItemManager, msgMakeAgent);
  // One agent more than the one of the theme, and one record more than the two defined above.
  EXPECT_EQ(ItemManager->Agents()->Count(), 2);
  EXPECT_EQ(Items->Records()->Count(), 3);
}

} // namespace
