// The equation link agent: target and origins from its blocks, the editing messages of its
// window, and the rules that follow a changed slot.
#include "EquationLinkFixture.h"

#include "core/bus/vqn_Infos.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"

#include <gtest/gtest.h>

namespace {

// Each test builds a link through the fixture, usually writes its equation as text with
// SetEquation, and then drives it by posting an editing message or by setting a slot. The result
// is read back from several sides: the term blocks, the slots that mirror them, and the target and
// origin IDs derived from them. The helper that flattens all blocks into one string lets a single
// comparison cover a whole equation. Block and item numbers in the expectations depend on the
// order of terms in the equation text: in "T = A + B", T is block 0, A block 1 and B block 2.
class TEquationLinkTest : public TEquationLinkFixture {
protected:
  // Each block as "level:function:item code:lag", with "r" for restricted and "l" for logarithm.
  static QString Blocks(const TEquationLink* ALink) {
    QStringList parts;
    const TTermBlockList* blocks = ALink->TermBlocks();
    for (int i = 0; i < blocks->Count(); ++i) {
      const TTermBlock* block = blocks->GetTermBlock(i);
      // A residual block is not asked for its item, because its item slot holds the ID of another
      // link. It prints with an empty code, as does a block that has no item yet, so a new plain
      // term reads "1:0::0".
      const TRecord* item = block->FunctionType() == FunctionTypeResid ? nullptr : block->ItemRec();
      QString part = QString::number(block->Level()) + QLatin1Char(':') +
                     QString::number(block->FunctionType()) + QLatin1Char(':') +
                     (item ? item->Code() : QString()) + QLatin1Char(':') +
                     QString::number(block->Lag());
      // The flags follow the lag without a separator: a restricted target T at level 0 with
      // function 0 and lag 0 gives "0:0:T:0r".
      if (block->Restricted()) part += QLatin1Char('r');
      if (block->Logarithm()) part += QLatin1Char('l');
      parts << part;
    }
    return parts.join(QLatin1Char(' '));
  }
  // The lookup goes through the block because slot names such as TermSlot::Item recur in each
  // block. ABlock must be an existing index, as the block is dereferenced unchecked.
  static TSlot* BlockSlot(const TEquationLink* ALink, int ABlock, const QString& AName) {
    return ALink->TermBlocks()->GetTermBlock(ABlock)->GetSlotByName(AName);
  }
  static TSlot* LinkSlot(const TEquationLink* ALink, const QString& AName) {
    return ALink->Slots()->GetSlotByName(AName);
  }
};

TEST_F(TEquationLinkTest, SeriesCodesNameItemsAsTheModelProgramsWriteThem) {
  // Absolute prices (time-data type 3), an item whose deflator type no table holds, one without
  // code.
  Items->AddRecord({"41", "pa", "", "Absolute price", "3"})
      ->SetValuesByName(QStringLiteral("DeflatorTypeID"), QStringLiteral("2"));
  Items->AddRecord({"42", "odd", "", "Unknown deflator", "1"})
      ->SetValuesByName(QStringLiteral("DeflatorTypeID"), QStringLiteral("9"));
  // With this item present, the empty code in the table below must still find nothing, rather than
  // match an item whose own code is empty.
  Items->AddRecord({"43", "", "", "Without code", "1"})
      ->SetValuesByName(QStringLiteral("DeflatorTypeID"), QStringLiteral("0"));
  // Found codes show what is stripped: "jpx" leaves "x", item 32, with series type 3, and "XR"
  // leaves the same "x" with series type 2. "jp" alone leaves no item code and fails. Each failing
  // row expects an empty item and series type 2.
  const struct {
    const char* Code;
    bool Found;
    const char* Residual;
    const char* Item;
    int SeriesType;
  } cases[] = {
      {"t", true, "t", "21", 1},  {"V", true, "V", "31", 1},   {"jpx", true, "x", "32", 3},
      {"XR", true, "x", "32", 2}, {"pa", true, "pa", "41", 2}, {"odd", false, "", "", 2},
      {"jp", false, "", "", 2},   {"", false, "", "", 2},      {"zr", false, "", "", 2},
  };
  const ISeriesCodeResolver& resolver = TEquationLink::ModelCodeResolver();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    QString residual;
    // The outputs start with values that no row expects, so the checks prove that the resolver
    // writes the item and the series type on failure too.
    QString item = QStringLiteral("stale");
    int seriesType = -1;
    EXPECT_EQ(
        resolver.StripSeriesTypeFromSeriesCode(QLatin1String(c.Code), residual, item, seriesType),
        c.Found);
    EXPECT_EQ(item, QLatin1String(c.Item));
    EXPECT_EQ(seriesType, c.SeriesType);
    // The residual is compared only for codes that were found; after a failure nothing is required
    // of it.
    if (c.Found) EXPECT_EQ(residual, QLatin1String(c.Residual));
  }
}

TEST_F(TEquationLinkTest, TheTargetIsBlockZerosItemAndTheOriginsTheOtherDistinctItems) {
  TEquationLink* link = MakeEquationLink("1", "Total");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->TermBlocks()->Count(), 1) << "block 0 always exists";
  // This gives blocks 0 to 4 for T, A, B, C and A. The second A adds no origin, so the origins are
  // 22, 23 and 24 in order of first appearance.
  SetEquation(link, "T = A + B - C + A");
  EXPECT_EQ(link->TargetID(), QStringLiteral("21"));
  EXPECT_EQ(link->OriginIDs(), QStringLiteral("22,23,24"));
  EXPECT_EQ(link->GetTarget(), Item("21"));
  EXPECT_TRUE(link->HasAllOrigins());
  EXPECT_EQ(link->GetOriginItem(2), Item("24"));
  EXPECT_TRUE(link->GetWorkable());
  // A residual term names another link, never an item: it adds no origin.
  TEquationLink* other = MakeEquationLink("2", "Other");
  // Option 0 appends, so the residual term becomes block 5, the index used on the next line.
  Post(link, msgEquationTermAddFunction, 0, FunctionTypeResid);
  BlockSlot(link, 5, TermSlot::Item)->SetValue(QStringLiteral("2"));
  EXPECT_EQ(link->OriginIDs(), QStringLiteral("22,23,24"));
  EXPECT_FALSE(link->IsOrigin(Item("23")) && !link->IsOrigin(Item("22")));
  // The relation runs one way: the link whose residual term names the other has it as a component,
  // not the reverse.
  EXPECT_TRUE(link->IsLongRunComponent(other));
  EXPECT_FALSE(other->IsLongRunComponent(link));
  // What the data-link manager's window filters by.
  const IEquationProperties* properties = link;
  EXPECT_EQ(properties->EquationType(), EquationTypeIdentity);
  EXPECT_FALSE(properties->LongRun());
  EXPECT_EQ(properties->SeriesType(), SeriesTypeNominal);
  EXPECT_EQ(link->Slots()->GetSlotByName(QStringLiteral("SYSTEM Name"))->Value(),
            QStringLiteral("eq_Total"));
}

TEST_F(TEquationLinkTest, EachEditingMessageChangesTheBlocksAsWritten) {
  // Each row starts from T, A, B in blocks 0 to 2. New terms made by msgEquationTermAdd are
  // unrestricted, while the sum, product and power blocks come out restricted in this identity.
  // Origins follow block order, so C placed below A gives "22,24,23", and a lagged T makes the
  // target an origin as well.
  const struct {
    const char* Case;
    qint32 Message;
    // The meaning depends on the message: a position for added terms, the lag for the endogenous
    // regressor, the block to copy or to extend for others. Even -1 differs: msgEquationTermAdd
    // inserts at 1, msgEquationTermAddFunction appends.
    qint32 Option1;
    // The function type for msgEquationTermAddFunction, the lag of the new copy for
    // msgEquationTermEdit; 0 in the other rows.
    qint32 Option2;
    const char* Text1;
    const char* Blocks;
    const char* Origins;
  } cases[] = {
      {"add at -1 inserts at 1", msgEquationTermAdd, -1, 0, "", "0:0:T:0r 1:0::0 1:0:A:0r 1:0:B:0r",
       "22,23"},
      {"add at 0 appends", msgEquationTermAdd, 0, 0, "", "0:0:T:0r 1:0:A:0r 1:0:B:0r 1:0::0",
       "22,23"},
      {"endogenous regressor", msgAddEndogenousRegressor, 2, 0, "",
       "0:0:T:0r 1:0:A:0r 1:0:B:0r 1:0:T:2", "22,23,21"},
      {"product before B", msgEquationTermAddProd, 2, 0, "", "0:0:T:0r 1:0:A:0r 1:2::0r 1:0:B:0r",
       "22,23"},
      {"sum appended", msgEquationTermAddSum, 0, 0, "", "0:0:T:0r 1:0:A:0r 1:0:B:0r 1:1::0r",
       "22,23"},
      {"power appended", msgEquationTermAddFunction, -1, FunctionTypePower, "",
       "0:0:T:0r 1:0:A:0r 1:0:B:0r 1:3::0r", "22,23"},
      {"configured term below A", msgConfigureTerm, 1, 0, "24",
       "0:0:T:0r 1:0:A:0r 2:0:C:0r 1:0:B:0r", "22,24,23"},
      {"copy of B with lag 3", msgEquationTermEdit, 2, 3, "", "0:0:T:0r 1:0:A:0r 1:0:B:0r 1:0:B:3r",
       "22,23"},
      {"block with its item", msgAddSlotBlock, 0, 0, "24", "0:0:T:0r 1:0:A:0r 1:0:B:0r 1:0:C:0r",
       "22,23,24"},
      {"delete 0 keeps all", msgDeleteSlotBlock, 0, 0, "", "0:0:T:0r 1:0:A:0r 1:0:B:0r", "22,23"},
      {"delete 1", msgDeleteSlotBlock, 1, 0, "", "0:0:T:0r 1:0:B:0r", "23"},
      {"delete an invalid index keeps block 0", msgDeleteSlotBlock, 9, 0, "", "0:0:T:0r", ""},
      {"delete -1 keeps block 0", msgDeleteSlotBlock, -1, 0, "", "0:0:T:0r", ""},
  };
  int id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // A fresh link with its own ID for each row keeps one edit from leaking into the next. The
    // temporary byte array lives until the end of this statement, so its pointer is valid only
    // during the call.
    TEquationLink* link = MakeEquationLink(QByteArray::number(id++).constData(), "Edited");
    ASSERT_NE(link, nullptr);
    SetEquation(link, "T = A + B");
    // The expected strings make sense only from this starting point, so a wrong start ends the
    // test instead of failing row after row.
    ASSERT_EQ(Blocks(link), QStringLiteral("0:0:T:0r 1:0:A:0r 1:0:B:0r"));
    Post(link, c.Message, c.Option1, c.Option2, QLatin1String(c.Text1));
    EXPECT_EQ(Blocks(link), QLatin1String(c.Blocks));
    EXPECT_EQ(link->OriginIDs(), QLatin1String(c.Origins));
    // The slots follow the blocks, each block's in its place.
    const TTermBlockList* blocks = link->TermBlocks();
    EXPECT_EQ(link->Slots()->GetSlotByName(BlockCountSlotName())->VInteger(), blocks->Count());
    for (int i = 0; i < blocks->Count(); ++i)
      EXPECT_EQ(BlockSlot(link, i, TermSlot::Item)->Value(), blocks->GetTermBlock(i)->ItemID());
    // The target's slots must stand before the regressors slot, even after blocks were inserted or
    // deleted.
    EXPECT_LT(link->Slots()->IndexOfObject(BlockSlot(link, 0, TermSlot::Item)),
              link->Slots()->IndexOfObject(LinkSlot(link, EquationSlot::Regressors)));
  }
}

TEST_F(TEquationLinkTest, FunctionsGetTheirParametersAndANewBlockTheLinksDefaults) {
  TEquationLink* link = MakeEquationLink("1", "Functions");
  SetEquation(link, "T = A");
  Post(link, msgEquationTermAddFunction, 0, FunctionTypeMovAv);
  Post(link, msgEquationTermAddFunction, 0, FunctionTypePower);
  // The type changes between the additions on purpose: blocks 2 and 3 are made under the identity,
  // blocks 4 and 5 under the estimated equation. Moving this line would change which defaults the
  // blocks below receive.
  LinkSlot(link, EquationSlot::Type)->SetValue(QStringLiteral("2"));
  Post(link, msgEquationTermAddFunction, 0, FunctionTypeResid);
  Post(link, msgEquationTermAddProd, 0);
  const TTermBlockList* blocks = link->TermBlocks();
  ASSERT_EQ(blocks->Count(), 6);
  EXPECT_EQ(blocks->GetTermBlock(2)->Param1(), 3);
  EXPECT_EQ(blocks->GetTermBlock(3)->Param1(), 2);
  // An estimated equation: display type 2 and logarithms for new terms, but a residual term is
  // taken as it is.
  EXPECT_EQ(blocks->GetTermBlock(4)->DisplayType(), 0);
  EXPECT_FALSE(blocks->GetTermBlock(4)->Logarithm());
  EXPECT_EQ(blocks->GetTermBlock(5)->DisplayType(), 2);
  EXPECT_TRUE(blocks->GetTermBlock(5)->Logarithm());
  // The same message gives a restricted product in an identity; here the estimated type leaves the
  // new block unrestricted.
  EXPECT_FALSE(blocks->GetTermBlock(5)->Restricted());
  EXPECT_EQ(BlockSlot(link, 5, TermSlot::FunctionType)->VIDInt(), FunctionTypeProd);
}

TEST_F(TEquationLinkTest, TheEquationSettingsFollowTheirRules) {
  struct TExpect {
    const char* Slot;
    const char* Value;
  };
  // The rows run in order on one link and build on each other. "back to short run" expects display
  // type 2 only because the first row made the equation estimated and nothing has changed the type
  // since.
  const struct {
    const char* Case;
    const char* Slot;
    const char* Value;
    // The array behind each list lives as long as the table, because the table is
    // brace-initialised in place. A list copied out of it must not outlive it.
    std::initializer_list<TExpect> Expected;
    // One digit per block, block 1 first: "00" when the estimated type has freed both terms, "11"
    // once the identity restricts them again.
    const char* Restricted; // of blocks 1 and 2
  } cases[] = {
      {"estimated",
       "Equation Type",
       "2",
       {{"Equation Default Display Type", "2"}, {"Equation Default Logarithm", "1"}},
       "00"},
      {"long run while estimated",
       "Equation Long Run",
       "1",
       {{"Equation Default Display Type", "0"}},
       "00"},
      {"back to short run",
       "Equation Long Run",
       "0",
       {{"Equation Default Display Type", "2"}},
       "00"},
      {"identity again",
       "Equation Type",
       "1",
       {{"Error Correction", "0"},
        {"Equation Long Run", "0"},
        {"Equation Default Display Type", "0"},
        {"Equation Default Logarithm", "0"}},
       "11"},
      {"single series keeps the defaults",
       "Equation Scope",
       "1",
       {{"Convert Growth Rates to DLogs", "1"}},
       "11"},
      {"another scope resets them",
       "Equation Scope",
       "2",
       {{"Convert Growth Rates to DLogs", "0"},
        {"Equation Default Logarithm", "0"},
        {"Equation Default Display Type", "0"}},
       "11"},
  };
  TEquationLink* link = MakeEquationLink("1", "Rules");
  SetEquation(link, "T = A + B");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // What the rule resets is set beforehand.
    LinkSlot(link, EquationSlot::DLogs)->SetValue(QStringLiteral("1"));
    if (QLatin1String(c.Slot) == QLatin1String("Equation Scope")) {
      // Starting from scope 1 with both defaults raised, the change to 2 has to take the
      // logarithm, the display type and the DLogs setting from 1 to 0. Writing 1 must leave DLogs
      // at 1.
      LinkSlot(link, EquationSlot::Scope)->SetValue(QStringLiteral("1"));
      LinkSlot(link, EquationSlot::DefaultLogarithm)->SetValue(QStringLiteral("1"));
      LinkSlot(link, EquationSlot::DefaultDisplayType)->SetValue(QStringLiteral("1"));
    }
    // The equation is still estimated at this point, so both flags can be raised first and their
    // zeros afterwards prove that the change of type cleared them.
    if (QLatin1String(c.Case) == QLatin1String("identity again")) {
      LinkSlot(link, EquationSlot::ErrorCorrection)->SetValue(QStringLiteral("1"));
      LinkSlot(link, EquationSlot::LongRun)->SetValue(QStringLiteral("1"));
    }
    LinkSlot(link, QLatin1String(c.Slot))->SetValue(QLatin1String(c.Value));
    for (const TExpect& e : c.Expected)
      EXPECT_EQ(LinkSlot(link, QLatin1String(e.Slot))->Value(), QLatin1String(e.Value)) << e.Slot;
    const QString restricted =
        TSlot::BoolToValue(link->TermBlocks()->GetTermBlock(1)->Restricted()) +
        TSlot::BoolToValue(link->TermBlocks()->GetTermBlock(2)->Restricted());
    EXPECT_EQ(restricted, QLatin1String(c.Restricted));
  }
  EXPECT_EQ(link->Slots()->GetSlotByName(QStringLiteral("SYSTEM Name"))->Value(),
            QStringLiteral("eq_Rules"));
}

TEST_F(TEquationLinkTest, ABlocksFunctionAndItemSetItsParameterListSeriesTypeAndCaption) {
  // Items of each kind for the default series type.
  DefineItem("41", "Orphan", "9");              // no such activity
  DefineItem("42", "Quantity stock", "2");      // activity type 1
  DefineItem("43", "Price", "3");               // activity type 2
  DefineItem("44", "Deflated value", "1", "1"); // value with its own prices
  TEquationLink* link = MakeEquationLink("1", "Blocks");
  SetEquation(link, "T = A");
  // Item 41 has no activity to go by and ends at series type 2. Only item 44, a value with its own
  // prices, leaves the series type open to editing.
  const struct {
    const char* Item;
    int SeriesType;
    bool SeriesTypeEditable;
  } cases[] = {
      {"41", 2, false}, {"42", 2, false}, {"43", 3, false}, {"44", 2, true}, {"22", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Item);
    // No row expects 9, so a series type left alone by the item change shows up. Without this,
    // item 42 would pass on the 2 that item 41 left behind.
    BlockSlot(link, 1, TermSlot::SeriesType)->SetValue(QStringLiteral("9"));
    BlockSlot(link, 1, TermSlot::Item)->SetValue(QLatin1String(c.Item));
    EXPECT_EQ(BlockSlot(link, 1, TermSlot::SeriesType)->VIDInt(), c.SeriesType);
    EXPECT_EQ(link->TermBlocks()->GetTermBlock(1)->SeriesType(), c.SeriesType);
    EXPECT_EQ(BlockSlot(link, 1, TermSlot::BlockCaption)->Value(),
              link->TermBlocks()->GetTermBlock(1)->MakeCaption());
    EXPECT_EQ(link->OriginIDs(), QLatin1String(c.Item));
    EXPECT_EQ(BlockSlot(link, 1, TermSlot::SeriesType)->Editable(), c.SeriesTypeEditable);
  }
  const struct {
    int FunctionType;
    const char* Param1;
    const char* ItemTable;
    const char* Caption;
  } functions[] = {
      {FunctionTypePower, "2", "DataItem", "Power"},
      {FunctionTypeMovAv, "3", "DataItem", "Window Width"},
      {FunctionTypeResid, "3", "DataLink", "Paramter 1"},
  };
  // The rows share block 1, and the residual row expects the same parameter 3 that the moving
  // average before it ends with, so keep their order.
  for (const auto& f : functions) {
    SCOPED_TRACE(f.FunctionType);
    // An item is set first so that the function change has something to clear.
    BlockSlot(link, 1, TermSlot::Item)->SetValue(QStringLiteral("22"));
    BlockSlot(link, 1, TermSlot::FunctionType)->SetVIDInt(f.FunctionType);
    EXPECT_TRUE(BlockSlot(link, 1, TermSlot::Item)->Value().isEmpty())
        << "a function names no item";
    EXPECT_EQ(BlockSlot(link, 1, TermSlot::Param1)->Value(), QLatin1String(f.Param1));
    // The list of choices changes with the function: a residual term picks from the links, the
    // other two from the data items.
    EXPECT_EQ(BlockSlot(link, 1, TermSlot::Item)->RecordValueList(),
              MetadataRecords(QLatin1String(f.ItemTable)));
    EXPECT_EQ(BlockSlot(link, 1, TermSlot::Param1)->Caption(), QLatin1String(f.Caption));
  }
}

TEST_F(TEquationLinkTest, TheEquationIsKeptWithTheLinkAndReadBackWithItsRoles) {
  TEquationLink* link = MakeEquationLink("1", "Kept");
  SetEquation(link, "T = A * B / C");
  LinkSlot(link, EquationSlot::Scope)->SetValue(QStringLiteral("2"));
  // The registry text is read from the link's record just below, so the link has to be saved
  // first.
  Post(link, msgSaveAgent, 1);
  const QString registry = Links->Records()->GetByID(QStringLiteral("1"))->Registry();
  // The copy is built from this text alone, so the test stops here if the blocks were not written.
  ASSERT_TRUE(registry.contains(TermSlot::Item)) << registry.toStdString();
  EXPECT_FALSE(registry.contains(QStringLiteral("<sn>Origins</sn>")))
      << "the roles follow from the blocks";

  // The text holds no origins, so the IDs checked below must be worked out again from the blocks
  // that were read. The different ID keeps the copy apart from the first link.
  TEquationLink* copy = MakeEquationLink("2", "Copy", {registry});
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Blocks(copy), Blocks(link));
  EXPECT_EQ(copy->TotalFunctionType(), FunctionTypeProd);
  EXPECT_EQ(copy->EquationScope(), 2);
  EXPECT_EQ(copy->TargetID(), QStringLiteral("21"));
  EXPECT_EQ(copy->OriginIDs(), QStringLiteral("22,23,24"));
  // Division by C is kept as a flag on block 3. The block string does not show that flag, so equal
  // strings alone would not prove it survived.
  EXPECT_TRUE(copy->TermBlocks()->GetTermBlock(3)->Inv());
  EXPECT_TRUE(copy->GetWorkable());
}

} // namespace
