// A test world for record stores: the program's store directory, a database folder in the
// temporary home and tables written into it.
#pragma once

#include "AgentWorld.h"
#include "FakeServices.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_MemoryDataSet.h"
#include "core/records/vqn_Records.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/vqn_Variables.h"
#include "storage/vqn_Agents_LocalProxy.h"
#include "storage/vqn_Agents_Proxy.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <initializer_list>

// Builds tables as XML files in one folder and opens them as stores owned by the container, so a
// test can compare records in memory with the bytes on disk. SetUp has to run first, because it
// creates the folder and puts the store directory and the recording dialog into the shared
// services. A test then calls WriteTable, Open and the small readers for IDs and slot values.
class TProxyTest : public TAgentWorldTest {
protected:
  void SetUp() override {
    TAgentWorldTest::SetUp();
    ApplicationClosing = false;
    Services().Stores = &Directory;
    Services().DialogPresenter = &Dialogs;
    Folder = HomePath() + QStringLiteral("/db");
    QDir().mkpath(Folder);
  }
  void TearDown() override {
    // The container goes before the directory is taken out of the services, so agents that look
    // for a store while being destroyed still find one.
    Container.reset();
    Services().Stores = nullptr;
    TAgentWorldTest::TearDown();
  }

  static QString Q(const char* AText) { return QString::fromUtf8(AText); }

  // "<folder>/<table>.xml" with text columns of 40 characters (the first "ID") and the rows given,
  // each a list of values in column order.
  void WriteTable(const QString& ATable, const QStringList& AFields,
                  const QList<QStringList>& ARows) const {
    TMemoryDataSet table;
    for (const QString& field : AFields)
      table.AddFieldDef(field, ftString, 40);
    for (const QStringList& row : ARows) {
      table.Append();
      // The row's length drives the loop: a row may be shorter than the column list, leaving its
      // last fields unset, but must not be longer.
      for (qsizetype i = 0; i < row.size(); ++i)
        table.Fields(i)->SetAsString(row.at(i));
      table.Post();
    }
    QString error;
    ASSERT_TRUE(table.SaveToXMLFile(TableFile(ATable), &error)) << error.toStdString();
  }
  QString TableFile(const QString& ATable) const {
    return Folder + QLatin1Char('/') + ATable + QStringLiteral(".xml");
  }
  QByteArray FileBytes(const QString& AFile) const {
    QFile file(AFile);
    // A file that cannot be opened reads as empty bytes, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  TLocalProxy* Open(const QString& ATable) {
    return TLocalProxy::Create(Container.get(), nullptr, ATable, Folder);
  }
  static QStringList IDs(const TRecordList* ARecords) {
    QStringList ids;
    for (qsizetype i = 0; i < ARecords->Count(); ++i)
      ids << ARecords->Records(i)->ID();
    return ids;
  }
  static QString Value(const TAgent* AAgent, const QString& ASlot) {
    const TSlot* slot = AAgent->Slots()->GetSlotByName(ASlot);
    // The marker text keeps a missing slot apart from a slot whose value is empty.
    return slot ? slot->Value() : QStringLiteral("<no slot>");
  }

  TStoreDirectory Directory;
  TRecordingDialog Dialogs;
  QString Folder;
};
