// The world of the equation tests: "DataItem" and "DataLink" records in the service registry's
// stores, an equation link whose resolver knows the items' codes, and readers of its blocks and
// notices.
#pragma once

#include "FakeEquationHost.h"
#include "FakeServices.h"
#include "TestUtils.h"

#include "analysis/equations/vqn_TermBlocks.h"
#include "core/bus/vqn_Infos.h"
#include "core/records/vqn_Records.h"

#include <QStringList>

#include <memory>

class TEquationTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    InfoCenter().ClearInfos(nullptr, -1);
    Items.DefineFields({"ID", "Code", "DefCode", "Name", "DeflatorTypeID"});
    Links.DefineFields({"ID", "Code", "DefCode", "Name"});
    Stores.LocalStores.insert(Q("DataItem"), &Items);
    Stores.LocalStores.insert(Q("DataLink"), &Links);
    Services().Stores = &Stores;
    Link = std::make_unique<TFakeEquationHost>();
    AddItem("y", "Output");
    AddItem("x", "Exports");
    AddItem("z", "Imports");
    AddItem("a", "Alpha");
    AddItem("b", "Beta");
  }
  void TearDown() override {
    Link.reset();
    InfoCenter().ClearInfos(nullptr, -1);
    TPemlaTest::TearDown();
  }

  // A "DataItem" record that the resolver finds under its code (series type ASeriesType).
  TRecord* AddItem(const char* ACode, const char* AName, int ADeflatorType = 0,
                   int ASeriesType = 2) {
    const QByteArray id = QByteArray::number(++FLastID);
    const QByteArray deflator = QByteArray::number(ADeflatorType);
    TRecord* record = Items.AddRecord({id.constData(), ACode, ACode, AName, deflator.constData()});
    if (*ACode) Link->Resolver.Add(Q(ACode), QString::fromLatin1(id), ASeriesType);
    return record;
  }
  QString ItemID(const char* ACode) const { return Link->Resolver.Items.value(Q(ACode)).first; }

  TTermBlockList* Blocks() const { return Link->Blocks.get(); }
  // Appends a block as the editor makes it, with the item of that code (none for an empty code).
  TTermBlock* AddTerm(int ALevel, const char* ACode = "") {
    if (Blocks()->Count() == 0) Blocks()->AddBlock(0);
    auto* block = static_cast<TTermBlock*>(Blocks()->AddBlock(-1));
    block->SetLevel(ALevel);
    block->SetItemID(ItemID(ACode));
    block->UpdateSeriesCode();
    return block;
  }
  // Block 0 with the item of that code.
  TTermBlock* SetLeftHandSide(const char* ACode) {
    if (Blocks()->Count() == 0) Blocks()->AddBlock(0);
    TTermBlock* block = Blocks()->LHSBlock();
    block->SetItemID(ItemID(ACode));
    block->UpdateSeriesCode();
    return block;
  }
  // The equation's program code with its line ends shown as "|".
  QString Lines() {
    Blocks()->UpdateSourceCode();
    QString code = Blocks()->SourceCode();
    return code.replace(Q("\r\n"), Q("|"));
  }
  QStringList FailedNotices() const {
    QStringList texts;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i); info->InfoType() == itFailed)
        texts << info->FreeText();
    return texts;
  }

  TFakeRecordStore Items{QStringLiteral("DataItem"), 0};
  TFakeRecordStore Links{QStringLiteral("DataLink"), 0};
  TFakeStoreDirectory Stores;
  std::unique_ptr<TFakeEquationHost> Link;

private:
  int FLastID{10};
};
