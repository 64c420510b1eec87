#include "storage/remote/vqn_Agents_RemoteProxy.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/bus/vqn_Tasks.h"
#include "core/records/vqn_FieldDefinitions.h"
#include "core/records/vqn_Records.h"
#include "core/records/vqn_TableFields.h"
#include "core/system/all_Memory.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_SafeLists.h"
#include "core/system/vqn_Variables.h"
#include "storage/remote/vqn_RemoteProxyManager.h"
#include "storage/remote/vqn_RemoteSchema.h"
#include "storage/vqn_ShippedTables.h"
#include "storage/vqn_UserAgent.h"

namespace {

const QString Disconnected = QStringLiteral("Remote database disconnected");
const QString RemoteProxyFieldFile = QStringLiteral("File");
const QString FieldID = QStringLiteral("ID");
// A read expected to bring fewer rows takes the heap as it is; more grow it in steps of at least
// this many rows.
constexpr qsizetype RemoteRowsForHeapRoom = 16384;

struct TColumnTypeMapping {
  const char* Prefix;
  TFieldType Type;
};

// Server types as the field definitions know them; the size comes from the parentheses.
const TColumnTypeMapping ColumnTypes[] = {
    {"varchar", ftString},      {"char", ftFixedChar},    {"longtext", ftWideMemo},
    {"mediumtext", ftMemo},     {"tinytext", ftMemo},     {"text", ftMemo},
    {"tinyint(1)", ftBoolean},  {"tinyint", ftSmallint},  {"smallint unsigned", ftWord},
    {"smallint", ftSmallint},   {"mediumint", ftInteger}, {"bigint", ftLargeint},
    {"int", ftInteger},         {"float", ftFloat},       {"double", ftFloat},
    {"decimal", ftFloat},       {"datetime", ftDateTime}, {"date", ftDate},
    {"timestamp", ftTimeStamp}, {"time", ftTime},         {"varbinary", ftVarBytes},
    {"binary", ftBytes},        {"longblob", ftBlob},     {"mediumblob", ftBlob},
    {"blob", ftBlob},
};

void MapColumnType(const TRemoteColumn& AColumn, TFieldType& AType, int& ASize) {
  AType = ftMemo;
  ASize = 0;
  if (AColumn.AutoIncrement) {
    AType = ftAutoInc;
    return;
  }
  for (const TColumnTypeMapping& mapping : ColumnTypes)
    if (AColumn.Type.startsWith(QLatin1String(mapping.Prefix))) {
      AType = mapping.Type;
      break;
    }
  const qsizetype open = AColumn.Type.indexOf(QLatin1Char('('));
  const qsizetype close = AColumn.Type.indexOf(QLatin1Char(')'));
  if (open >= 0 && close > open) ASize = AColumn.Type.mid(open + 1, close - open - 1).toInt();
}

bool IsDateType(TFieldType AType) {
  return AType == ftDate || AType == ftDateTime || AType == ftTimeStamp || AType == ftTime;
}

bool IsIntegerType(TFieldType AType) {
  return AType == ftInteger || AType == ftSmallint || AType == ftWord || AType == ftLargeint ||
         AType == ftAutoInc;
}

bool IsFloatType(TFieldType AType) {
  return AType == ftFloat || AType == ftCurrency || AType == ftBCD || AType == ftFMTBcd;
}

// A value the server sent as the record's text: the storage forms of dates and times.
QString ColumnText(TFieldType AType, const QVariant& AValue) {
  if (AValue.isNull()) return {};
  switch (AValue.metaType().id()) {
  case QMetaType::QDateTime:
    return AType == ftDate
               ? ALTFormatText().DateToText(QDateTimeToDateTime(AValue.toDateTime()))
               : ALTFormatText().DateTimeToText(QDateTimeToDateTime(AValue.toDateTime()));
  case QMetaType::QDate:
    return ALTFormatText().DateToText(QDateTimeToDateTime(AValue.toDate().startOfDay()));
  default:
    return AValue.toString();
  }
}

QString ConflictText(const TRecord* ARecord) {
  return QStringLiteral("Changed on the server since your last download (ID = ") + ARecord->ID() +
         QStringLiteral("): not uploaded");
}

QString RefusalText(const TRecord* ARecord) {
  return QStringLiteral("No writing permission for ID = ") + ARecord->ID() + QStringLiteral(" (") +
         ARecord->Name() + QLatin1Char(')');
}

} // namespace

QString RemoteColumnType(const QString& ATable, const TFieldDefinition* ADefinition,
                         qsizetype AIndex) {
  if (!ADefinition) return {};
  // The server numbers the rows of these tables; their local copies keep the numbers as text.
  if (AIndex == 0 && IsServerNumberedTable(ATable)) return QStringLiteral("int(11) auto_increment");
  return ADefinition->FieldTypeSQL();
}

const TAgentClass* TRemoteProxy::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TRemoteProxy, TProxy>();
  return cls;
}

TRemoteProxy::TRemoteProxy(const TAgentCreateArgs& AArgs) : TProxy(AArgs) {}

TRemoteProxy::~TRemoteProxy() = default;

void TRemoteProxy::InitializeProperties() {
  TProxy::InitializeProperties();
  FCanRefresh = true;
  FSysAdminOnly = true;
}

void TRemoteProxy::CreateObjects() {
  TProxy::CreateObjects();
  FSQL->SetValueBinder([this](const QString& AFieldName, const QString& AText) {
    return BindValue(AFieldName, AText);
  });
}

void TRemoteProxy::CreateTable() {
  TProxy::CreateTable();
  if (!IsAccountTable()) return;
  ReadRecords();
  FRecords->Network();
}

void TRemoteProxy::RegisterTaskEvents() {
  TProxy::RegisterTaskEvents();
  FTaskEvents->AddTask(msgRetrieveIDCounter, [this](TAgentMessage&) {
    int counter = -1;
    const QString error = RetrieveIDCounter(counter);
    if (IsError(error))
      FInformer->NotifyFailed(TableName(), error);
    else
      FInformer->NotifyDone(TableName(), QStringLiteral("ID counter: ") + QString::number(counter));
  });
}

bool TRemoteProxy::IsAccountTable() const {
  return TableName() == QLatin1String("User") || TableName() == QLatin1String("Division");
}

TProxy* TRemoteProxy::LocalProxy() const {
  const IStoreDirectory* stores = Services().Stores;
  return stores ? dynamic_cast<TProxy*>(stores->GetUserProxyByTable(TableName())) : nullptr;
}

IRecordStore* TRemoteProxy::GetLocalProxy() const {
  return LocalProxy();
}

QString TRemoteProxy::GetClassCaption() const {
  switch (TableTypeID()) {
  case 0:
  case 2:
    return QStringLiteral("Remote Metadata");
  case 1:
  case 3:
    return QStringLiteral("Remote Vaduroza");
  default:
    return QStringLiteral("Remote Proxy");
  }
}

TRemoteConnection* TRemoteProxy::Connection() const {
  const auto* manager = dynamic_cast<const TRemoteProxyManager*>(Manager());
  return manager ? manager->Connection() : nullptr;
}

bool TRemoteProxy::Run(QSqlQuery& AQuery, const TSQLStatement& AStatement, const QString& AText,
                       QString& AError) const {
  TRemoteConnection* connection = Connection();
  if (!connection) {
    AError = Disconnected + QLatin1Char('.');
    return false;
  }
  return connection->Exec(AQuery, AStatement, AText, AError);
}

QSqlQuery TRemoteProxy::NewQuery() const {
  const TRemoteConnection* connection = Connection();
  return QSqlQuery(connection ? connection->Database() : QSqlDatabase());
}

bool TRemoteProxy::RunSelect(QSqlQuery& AQuery, QString& AError) const {
  return Run(AQuery, FSQL->SelectStatement(), FSQL->Select(), AError);
}

bool TRemoteProxy::IsVersioned() const {
  return FVersioned;
}

void TRemoteProxy::AddVersionColumn(TSQLStatement& AStatement, int AFirstFree, int& AColumn) const {
  AColumn = -1;
  const qsizetype from = AStatement.Sql.indexOf(QLatin1String(" FROM "));
  if (!IsVersioned() || from < 0) return;
  AStatement.Sql.insert(from, QLatin1Char(',') +
                                  TSQLBuilder::QuoteIdentifier(TRemoteSchema::VersionColumn()));
  AColumn = AFirstFree;
}

namespace {
QString VersionStamp(qint64 AVersion) {
  return QLatin1Char('#') + QString::number(AVersion);
}
bool IsVersionStamp(const QString& AStamp) {
  return AStamp.startsWith(QLatin1Char('#'));
}
} // namespace

bool TRemoteProxy::RowsAtHand() const {
  return FRead && !FRecords->IsEmpty();
}

QString TRemoteProxy::StampOf(const TRecord* ARow) const {
  if (!ARow) return {};
  if (IsVersioned()) {
    const auto found = FVersions.constFind(ARow->ID());
    if (found != FVersions.cend()) return VersionStamp(*found);
  }
  const TRecordField* modified = ARow->ModifiedField();
  return modified ? modified->StrValue() : QString();
}

QString TRemoteProxy::StampOfNewRow(const TRecord* ARow) const {
  if (IsVersioned()) return VersionStamp(1);
  return ARow ? ARow->StrValuesByName(QStringLiteral("Modified")) : QString();
}

QString TRemoteProxy::ReadRow(const QString& AID, TRecord* ARow, QString& AStamp, bool& AFound) {
  AFound = false;
  AStamp.clear();
  if (!ARow) return QStringLiteral("Invalid record.");
  if (!Enabled()) return Disconnected + QLatin1Char('.');
  QString error;
  qint64 version = -1;
  AFound = SelectRow(AID, *ARow, error, &version);
  if (AFound)
    AStamp =
        version >= 0 ? VersionStamp(version) : ARow->StrValuesByName(QStringLiteral("Modified"));
  return error;
}

bool TRemoteProxy::HasColumn(const QString& AName) const {
  return std::any_of(FColumns.cbegin(), FColumns.cend(),
                     [&AName](const TRemoteColumn& AColumn) { return AColumn.Name == AName; });
}

// ---- values ----

QVariant TRemoteProxy::BindValue(const QString& AFieldName, const QString& AText) const {
  const TFieldDefinition* definition = FFieldDefinitions->ByName(AFieldName);
  return BindTyped(definition ? definition->FieldType() : ftString, AText);
}

QVariant TRemoteProxy::BindTyped(TFieldType AType, const QString& AText) {
  const TFieldType type = AType;
  if (IsDateType(type) || IsIntegerType(type) || IsFloatType(type) || type == ftBoolean) {
    // An empty value of these columns is no value at all.
    if (AText.trimmed().isEmpty()) return QVariant();
  } else {
    return AText.isNull() ? QStringLiteral("") : AText;
  }
  if (IsDateType(type)) {
    const TDateTime value = ALTFormatText().TextToDateTime(AText);
    // A text the storage form does not read goes as it is, for the server to refuse.
    if (value == 0) return AText;
    const QDateTime stamp = DateTimeToQDateTime(value);
    if (type == ftDate) return stamp.date();
    if (type == ftTime) return stamp.time();
    return stamp;
  }
  bool ok = false;
  if (IsIntegerType(type)) {
    const qlonglong number = AText.trimmed().toLongLong(&ok);
    return ok ? QVariant(number) : QVariant(AText);
  }
  if (IsFloatType(type)) {
    const double number = QString(AText).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? QVariant(number) : QVariant(AText);
  }
  const QString flag = AText.trimmed().toLower();
  if (flag == QLatin1String("1") || flag == QLatin1String("-1") || flag == QLatin1String("true"))
    return true;
  if (flag == QLatin1String("0") || flag == QLatin1String("false")) return false;
  return AText;
}

QString TRemoteProxy::ValueText(const QString& AFieldName, const QVariant& AValue) const {
  const TFieldDefinition* definition = FFieldDefinitions->ByName(AFieldName);
  return ColumnText(definition ? definition->FieldType() : ftString, AValue);
}

QList<TFieldType> TRemoteProxy::ColumnTypes() const {
  QList<TFieldType> types;
  types.reserve(FFieldDefinitions->Count());
  for (qsizetype i = 0; i < FFieldDefinitions->Count(); ++i) {
    const TFieldDefinition* definition = FFieldDefinitions->FieldDefinitions(i);
    types << (definition ? definition->FieldType() : ftString);
  }
  return types;
}

void TRemoteProxy::FillRecord(TRecord* ARecord, const QSqlQuery& AQuery,
                              const QList<TFieldType>& ATypes) const {
  for (qsizetype i = 0; i < ARecord->Count(); ++i)
    if (TRecordField* field = ARecord->Fields(i))
      field->SetValue(
          ColumnText(i < ATypes.size() ? ATypes.at(i) : ftString, AQuery.value(int(i))));
}

namespace {

// A value the server sent as its text, as the driver would have given it: numbers of floating
// point as the double they read, dates and stamps as the driver's values; the rest (a time of
// day too, which may pass 24 hours) as the text.
QVariant RemoteServedValue(TFieldType AType, QUtf8StringView AText) {
  switch (AType) {
  case ftDateTime:
  case ftTimeStamp: {
    // The server writes a blank between the day and the time.
    QString text = AText.toString();
    if (text.size() > 10 && text.at(10) == QLatin1Char(' ')) text[10] = QLatin1Char('T');
    return text.isEmpty() ? QVariant(QDateTime())
                          : QVariant(QDateTime::fromString(text, Qt::ISODate));
  }
  case ftDate:
    return AText.isEmpty() ? QVariant(QDate())
                           : QVariant(QDate::fromString(AText.toString(), Qt::ISODate));
  default:
    break;
  }
  if (IsFloatType(AType)) {
    bool ok = false;
    const double number = AText.toString().toDouble(&ok);
    return ok ? QVariant(number) : QVariant();
  }
  return AText.toString();
}

} // namespace

void TRemoteProxy::FillServedRecord(TRecord* ARecord, const TServedRow& ARow,
                                    const QList<TFieldType>& ATypes, const TRecord* ABefore,
                                    TServedTexts& ATexts) const {
  for (qsizetype i = 0; i < ARecord->Count(); ++i) {
    TRecordField* field = ARecord->Fields(i);
    if (!field) continue;
    const TFieldType type = i < ATypes.size() ? ATypes.at(i) : ftString;
    const char* data = i < ARow.Count ? ARow.Values[i] : nullptr;
    const QUtf8StringView served(data, data ? ARow.Sizes[i] : 0);
    const QVariant* before = nullptr;
    if (const TRecordField* previous = ABefore ? ABefore->Fields(i) : nullptr)
      if (previous->Value().typeId() == QMetaType::QString) before = &previous->Value();
    const QString* previousText =
        before ? static_cast<const QString*>(before->constData()) : nullptr;
    // Most values are the server's text as it stands: a value that repeats the row before (a
    // permission, an owner) shares its text without a copy made first, for many rows take much
    // memory, and fresh memory is slow to come by.
    if (!IsDateType(type) && !IsFloatType(type)) {
      if (previousText &&
          (data ? QAnyStringView::equal(served, *previousText) : previousText->isEmpty()))
        field->SetValue(*before);
      else
        field->SetValue(data ? served.toString() : QString());
      continue;
    }
    QString text;
    if (data && IsDateType(type) && i < ATexts.Known.size()) {
      // The same server text gives the same value: converted once, as for the first row.
      QHash<QByteArray, QString>& known = ATexts.Known[i];
      const QByteArray key = QByteArray::fromRawData(data, served.size());
      const auto found = known.constFind(key);
      if (found != known.cend()) {
        text = *found;
      } else {
        text = ColumnText(type, RemoteServedValue(type, served));
        // Where nearly every stamp is new, keeping them all would not pay.
        constexpr qsizetype MostKnown = 4096;
        if (known.size() < MostKnown) known.insert(QByteArray(data, served.size()), text);
      }
    } else if (data) {
      text = ColumnText(type, RemoteServedValue(type, served));
    }
    if (previousText && *previousText == text)
      field->SetValue(*before);
    else
      field->SetValue(text);
  }
}

QString TRemoteProxy::WrittenRecordText(const TRecord* ARecord, bool AInsert) const {
  // The written form goes into the log: a password hash never does.
  if (!ARecord->IsValidField(UserField::Password))
    return AInsert ? FSQL->Insert(ARecord, FAutoID, false) : FSQL->Update(ARecord, FAutoID, false);
  TRecord shown(nullptr, FFieldDefinitions.get());
  shown.BeginUpdate();
  shown.Clone(ARecord);
  if (shown.IsValidField(UserField::Password))
    shown.SetValuesByName(UserField::Password, QStringLiteral("*****"));
  shown.EndUpdate();
  return AInsert ? FSQL->Insert(&shown, FAutoID, false) : FSQL->Update(&shown, FAutoID, false);
}

// ---- reading ----

QString TRemoteProxy::OpenTable() {
  TRemoteConnection* connection = Connection();
  if (!Enabled() || !connection) return Disconnected + QLatin1Char('.');
  if (!IsSchemaIdentifier(TableName()))
    return QStringLiteral("Invalid table name \"") + TableName() + QStringLiteral("\".");
  QString error;
  const QList<TRemoteColumn> columns = connection->Columns(TableName(), &error);
  if (IsError(error)) return error;
  if (columns.isEmpty()) return QStringLiteral("Remote table not found: ") + TableName();
  FColumns = columns;
  FAutoID = FColumns.first().AutoIncrement;
  // Asked for every row an upload or a download stamps.
  FVersioned = !IsAccountTable() && HasColumn(TRemoteSchema::VersionColumn());
  return {};
}

void TRemoteProxy::ReadFieldDefinitions() {
  TProxy::ReadFieldDefinitions();
  if (!Enabled()) return;
  for (const TRemoteColumn& column : std::as_const(FColumns)) {
    // "File" is reached through the file operations only; other names must be plain.
    if (column.Name == RemoteProxyFieldFile || column.Name == TRemoteSchema::VersionColumn() ||
        !IsSchemaIdentifier(column.Name))
      continue;
    TFieldType type = ftUnknown;
    int size = 0;
    MapColumnType(column, type, size);
    FFieldDefinitions->AddFieldDefinition(column.Name, type, size);
  }
  if (TRecord* defaults = FFieldDefinitions->Defaults()) defaults->Saved();
}

void TRemoteProxy::ReadRecords() {
  if (!Enabled()) {
    TProxy::ReadRecords();
    FInformer->NotifyFailed(QStringLiteral("Unable to select remote records."), Disconnected);
    return;
  }
  if (FFieldDefinitions->Count() == 0) {
    TProxy::ReadRecords();
    return;
  }
  FSQL->Clear();
  FSQL->SetWhat(FFieldDefinitions->SQLFieldList());
  // The server's view reads only what the user may read (the same rule as the reading filter),
  // so the statement needs no condition of its own.
  // The field types once for all rows, not looked up by name for every value.
  const QList<TFieldType> types = ColumnTypes();
  TSQLStatement statement = FSQL->SelectStatement();
  int versionColumn = -1;
  AddVersionColumn(statement, int(types.size()), versionColumn);
  // Dates and times are read from the server's text: converting a stamp into the stored text
  // costs much, and rows written together share their stamps.
  TServedTexts texts;
  texts.Known.resize(types.size());
  const TReadGuess guess = GuessRead();
  QHash<QString, qint64> versions;
  // Room for the rows that are sure to come: a guess from the local copy may be far too high, and
  // a table reserved for rows that never come spreads the few over much fresh memory.
  if (versionColumn >= 0)
    versions.reserve(RowsAtHand() ? guess.Rows : std::min(guess.Rows, FInsertedSinceRead));
  QString error;
  // The rows are read in full before they replace the table's: a read that fails, also one cut
  // short after the rows had started, leaves the table as it was. They are built as the server
  // sends them, while it still works on the next.
  std::vector<std::unique_ptr<TRecord>> rows;
  rows.reserve(std::size_t(guess.Rows));
  // Rows need memory, and fresh memory costs a fault per page at its first touch: the heap is
  // grown ahead of them, in large pages that a helper thread maps. Step by step, as many rows
  // again as have come, so that a guess too high costs little.
  const std::size_t bytesPerRow = BytesPerReadField * std::size_t(types.size() + 1);
  std::optional<THeapRoom> room;
  // A read expected to be small grows the heap only once its rows pass the first step.
  qsizetype roomUntil = RemoteRowsForHeapRoom;
  const auto makeRoom = [&] {
    room.reset();
    const qsizetype taken = qsizetype(rows.size());
    qsizetype next = std::max(taken, RemoteRowsForHeapRoom);
    if (guess.Rows - taken >= RemoteRowsForHeapRoom) next = std::min(next, guess.Rows - taken);
    roomUntil = taken + next;
    room.emplace(std::size_t(next) * bytesPerRow);
  };
  if (guess.Rows >= RemoteRowsForHeapRoom) makeRoom();
  const TRecord* before = nullptr;
  // A table's rows are many and alike: their fields share large pieces of memory.
  TRecordFieldPool pool;
  TRemoteConnection* connection = Connection();
  // Where the rows expected are many, the server reads them in parts between split IDs at once,
  // each on a session of its own.
  const QString id = TSQLBuilder::QuoteIdentifier(FieldID);
  const auto keyed = [&statement](const QString& ACondition) {
    TSQLStatement part = statement;
    part.Sql += QStringLiteral(" WHERE ") + ACondition;
    return part;
  };
  const QString from = id + QStringLiteral(" >= ") + TRemoteConnection::SplitValue();
  QVariantList splits;
  for (const QString& split : guess.Splits)
    splits << split;
  const std::function<void(const TServedRow&)> take = [&](const TServedRow& ARow) {
    if (qsizetype(rows.size()) >= roomUntil) makeRoom();
    auto record = std::make_unique<TRecord>(FRecords.get());
    record->BeginUpdate();
    record->Build(pool);
    FillServedRecord(record.get(), ARow, types, before, texts);
    if (versionColumn >= 0 && versionColumn < ARow.Count && ARow.Values[versionColumn]) {
      qint64 version = 0;
      const char* first = ARow.Values[versionColumn];
      std::from_chars(first, first + ARow.Sizes[versionColumn], version);
      versions.insert(record->ID(), version);
    }
    before = record.get();
    rows.push_back(std::move(record));
  };
  const bool read =
      connection &&
      (splits.isEmpty()
           ? connection->ReadRows(statement, FSQL->Select(), take, error)
           : connection->ReadRowsSplit(
                 statement, keyed(id + QStringLiteral(" < ") + TRemoteConnection::SplitValue()),
                 keyed(from + QStringLiteral(" AND ") + id + QStringLiteral(" < ") +
                       TRemoteConnection::SplitEndValue()),
                 keyed(from), splits, FSQL->Select(), take, error));
  room.reset();
  if (!read) {
    if (!connection) error = Disconnected + QLatin1Char('.');
    rows.clear();
    const std::runtime_error cause(error.toStdString());
    FInformer->NotifyFailed(TableName(), QStringLiteral("Unable to select remote records."),
                            &cause);
    return;
  }
  TProxy::ReadRecords();
  FRead = true;
  FInsertedSinceRead = 0;
  FVersions = std::move(versions);
  FRecords->BeginUpdate();
  for (auto& record : rows) {
    TRecord* added = record.release();
    FRecords->AddRecord(added);
    added->EndUpdate();
  }
  FRecords->EndUpdate();
}

namespace {

// Whether split IDs stand in rising order for the server whatever its collation of texts: plain
// letters, digits and hyphens, rising alike with letter case told apart and not. A collation
// that ordered them otherwise would let parts between them overlap.
bool RemoteSplitsInOrder(const QStringList& ASplits) {
  const auto plain = [](const QString& AID) {
    return !AID.isEmpty() && std::all_of(AID.cbegin(), AID.cend(), [](QChar AChar) {
      const char16_t c = AChar.unicode();
      return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
             c == u'-';
    });
  };
  for (qsizetype i = 0; i < ASplits.size(); ++i) {
    if (!plain(ASplits.at(i))) return false;
    if (i > 0 && (ASplits.at(i - 1).compare(ASplits.at(i), Qt::CaseSensitive) >= 0 ||
                  ASplits.at(i - 1).compare(ASplits.at(i), Qt::CaseInsensitive) >= 0))
      return false;
  }
  return true;
}

} // namespace

TRemoteProxy::TReadGuess TRemoteProxy::GuessRead() const {
  // Below this many rows the second session's opening costs more than it saves.
  constexpr qsizetype SplitRows = 2000;
  // Beyond two parts, each should bring at least this many rows; and the most parts.
  constexpr qsizetype PartRows = 2500;
  constexpr qsizetype MostParts = 4;
  TReadGuess guess;
  guess.Rows = FRecords->Count();
  // The local copy tells what a table never read holds, or one grown since its last read by the
  // user's uploads. A copy that holds more than the server shows the user (rows never sent, rows
  // of others) tells nothing while the rows of a read are at hand: they and those inserted since
  // do.
  const TProxy* local = LocalProxy();
  const TRecordList* copy = local ? local->Records() : nullptr;
  const qsizetype expected = !copy ? 0
                             : RowsAtHand()
                                 ? std::min(copy->Count(), guess.Rows + FInsertedSinceRead)
                                 : copy->Count();
  const bool fromCopy = expected > guess.Rows;
  if (fromCopy) guess.Rows = expected;
  if (guess.Rows < SplitRows) return guess;
  // More than two parts only where IDs are texts: numbers order otherwise than their texts.
  const TFieldDefinition* key = FFieldDefinitions->ByName(FieldID);
  const bool texts = key && (key->FieldType() == ftString || key->FieldType() == ftFixedChar ||
                             key->FieldType() == ftWideString);
  const qsizetype parts = texts ? std::clamp(guess.Rows / PartRows, qsizetype(2), MostParts) : 2;
  // The IDs in rising order that the splits are taken from, at even steps.
  QStringList ids;
  const auto splitsOf = [&](qsizetype AParts) {
    QStringList splits;
    for (qsizetype k = 1; k < AParts; ++k) {
      if (fromCopy) {
        splits << ids.at(ids.size() * k / AParts);
      } else if (const TRecord* record = FRecords->Records(FRecords->Count() * k / AParts)) {
        // Read in the server's order of IDs: the rows at even steps are the IDs there.
        splits << record->ID();
      } else {
        return QStringList();
      }
    }
    return splits;
  };
  if (fromCopy) {
    // The copy keeps its own order: IDs taken evenly across it and sorted as they are stand
    // near enough where the server's order has them. The server's order may differ in letter
    // case and such, which only moves a split off its place.
    constexpr qsizetype Samples = 1024;
    const qsizetype step = std::max<qsizetype>(1, copy->Count() / Samples);
    ids.reserve(copy->Count() / step + 1);
    for (qsizetype i = 0; i < copy->Count(); i += step)
      if (const TRecord* record = copy->Records(i)) ids << record->ID();
    std::sort(ids.begin(), ids.end());
    if (ids.isEmpty()) return guess;
  }
  guess.Splits = splitsOf(parts);
  // In two at the middle wherever the splits might stand otherwise for the server.
  if (parts > 2 && !RemoteSplitsInOrder(guess.Splits)) guess.Splits = splitsOf(2);
  return guess;
}

bool TRemoteProxy::SelectRow(const QString& AID, TRecord& ARecord, QString& AError,
                             qint64* AVersion) const {
  if (AVersion) *AVersion = -1;
  FSQL->Clear();
  FSQL->SetWhat(FFieldDefinitions->SQLFieldList());
  FSQL->AddWhereValue(FieldID, AID);
  TSQLStatement statement = FSQL->SelectStatement();
  int versionColumn = -1;
  AddVersionColumn(statement, int(FFieldDefinitions->Count()), versionColumn);
  QSqlQuery query = NewQuery();
  if (!Run(query, statement, FSQL->Select(), AError) || !query.next()) return false;
  ARecord.BeginUpdate();
  FillRecord(&ARecord, query, ColumnTypes());
  ARecord.EndUpdate();
  if (AVersion && versionColumn >= 0) *AVersion = query.value(versionColumn).toLongLong();
  return true;
}

QString TRemoteProxy::SelectValue(const QString& AFieldName,
                                  const QList<std::pair<QString, QString>>& AWhere,
                                  QString& AValue) {
  AValue.clear();
  if (!Enabled()) return Disconnected + QLatin1Char('.');
  FSQL->Clear();
  FSQL->SetWhat(AFieldName);
  for (const auto& [field, value] : AWhere)
    FSQL->AddWhereValue(field, value);
  QSqlQuery query = NewQuery();
  QString error;
  if (!RunSelect(query, error)) return error;
  if (query.next()) AValue = ValueText(AFieldName, query.value(0));
  return {};
}

QString TRemoteProxy::LookupID(const QString& AFieldName, const QString& AValue, QString& AID) {
  return SelectValue(FieldID, {{AFieldName, AValue}}, AID);
}

QString TRemoteProxy::LookupID(const QStringList& AFieldNames, const TRecord* ARecord,
                               QString& AID) {
  AID.clear();
  if (AFieldNames.isEmpty() || !ARecord) return QStringLiteral("Invalid FieldNames or Record");
  QList<std::pair<QString, QString>> where;
  for (const QString& name : AFieldNames)
    where.append({name, ARecord->StrValuesByName(name)});
  return SelectValue(FieldID, where, AID);
}

QString TRemoteProxy::LookupRec(const QString& AFieldName, const QString& AValue, TRecord* ARecord,
                                bool& ADone) {
  ADone = false;
  if (!ARecord) return QStringLiteral("Invalid record.");
  if (!Enabled()) return Disconnected + QLatin1Char('.');
  // The defined fields, so that the positions match the record's and no file travels.
  FSQL->Clear();
  FSQL->SetWhat(FFieldDefinitions->SQLFieldList());
  FSQL->AddWhereValue(AFieldName, AValue);
  QSqlQuery query = NewQuery();
  QString error;
  if (!RunSelect(query, error)) return error;
  if (!query.next()) return {};
  ARecord->BeginUpdate();
  for (qsizetype i = 0; i < FFieldDefinitions->Count() && i < ARecord->Count(); ++i)
    ARecord->SetValues(
        i, ValueText(FFieldDefinitions->FieldDefinitions(i)->FieldName(), query.value(int(i))));
  ARecord->EndUpdate();
  ADone = true;
  return {};
}

QString TRemoteProxy::LookupValueByID(const QString& AID, const QString& AValueFieldName,
                                      QString& AValue) {
  return SelectValue(AValueFieldName, {{FieldID, AID}}, AValue);
}

QString TRemoteProxy::RetrieveIDCounter(int& ACounter) {
  ACounter = -1;
  if (!Enabled()) return Disconnected + QLatin1Char('.');
  const IUserAgent* user = Services().UserAgent;
  const QString userID = user ? user->GetUserID() : QStringLiteral("0");
  FSQL->Clear();
  FSQL->SetWhat(FieldID);
  if (userID == QLatin1String("1"))
    FSQL->AddWhereLike(FieldID, QStringLiteral("%-%"), true);
  else
    FSQL->AddWhereLike(FieldID, userID + QStringLiteral("-%"));
  QSqlQuery query = NewQuery();
  query.setForwardOnly(true);
  QString error;
  if (!RunSelect(query, error)) return error;
  while (query.next())
    ACounter = std::max(ACounter, TRecord::ExtractIntraUserIDInt(query.value(0).toString()));
  return {};
}

// ---- writing ----

QString TRemoteProxy::WriteRefusal(const TRecord* ARecord, const TRecord* AServerRow) const {
  const IUserAgent* user = Services().UserAgent;
  // Remote writes need a password verified in this run.
  if (!user || !user->GetLoggedIn()) return RefusalText(ARecord);
  if (user->GetIsSysAdmin()) return {};
  const QString userID = user->GetUserID();
  if (TableName() == QLatin1String("User"))
    return ARecord->ID() == userID && (!AServerRow || AServerRow->ID() == userID)
               ? QString()
               : RefusalText(ARecord);
  if (TableName() == QLatin1String("Division"))
    return AServerRow && AServerRow->StrValuesByName(DivisionField::AdminID) == userID
               ? QString()
               : RefusalText(ARecord);
  // A new row belongs to its writer; a row on the server to whoever may write it there.
  if (!AServerRow) return ARecord->UserID() == userID ? QString() : RefusalText(ARecord);
  return user->CanWriteRecord(ARecord) ? QString() : RefusalText(ARecord);
}

QString TRemoteProxy::InsertRecord(TRecord* ARecord, QString& ANewID) {
  QSqlQuery query = NewQuery();
  QString error;
  if (!Run(query, FSQL->InsertStatement(ARecord, FAutoID, false), WrittenRecordText(ARecord, true),
           error))
    return error;
  ++FInsertedSinceRead;
  // The server's number, not a look at the table afterwards: another client may insert too.
  ANewID = FAutoID && Connection() ? Connection()->LastInsertId().toString() : ARecord->ID();
  return {};
}

QString TRemoteProxy::InsertNew(TRecord* ARecord, QString& ANewID) {
  ANewID.clear();
  if (!ARecord) return QStringLiteral("Record is NIL");
  if (!Enabled()) return Disconnected;
  if (IsAccountTable()) return RefusalText(ARecord);
  if (const QString refusal = WriteRefusal(ARecord, nullptr); !refusal.isEmpty()) return refusal;
  return InsertRecord(ARecord, ANewID);
}

QString TRemoteProxy::NewRecord(TRecord*& ARecord) {
  ARecord = nullptr;
  if (!Enabled()) return Disconnected + QLatin1Char('.');
  const IUserAgent* user = Services().UserAgent;
  // Accounts come with a server account of their own: the administrator makes them.
  if (TableName() == QLatin1String("User"))
    return QStringLiteral("Only the administrator creates accounts (\"New Account\").");
  if (!user || !user->GetLoggedIn())
    return QStringLiteral("Unable to create new record: please log in first.");
  TRecord* defaults = FFieldDefinitions->Defaults();
  if (!defaults) return QStringLiteral("Unable to create new record.");
  if (TRecordField* modified = defaults->ModifiedField())
    modified->SetValue(ALTFormatText().DateTimeToText(Now()));
  if (!FAutoID) {
    // The server has no number for this table: the next of the user's counter there.
    int counter = -1;
    const QString error = RetrieveIDCounter(counter);
    if (IsError(error)) return error;
    defaults->SetID(TRecord::ComposeID(user ? user->GetUserID() : QStringLiteral("0"),
                                       std::max(counter, 0) + 1));
  }
  QString id;
  const QString error = InsertRecord(defaults, id);
  if (IsError(error)) return error;
  defaults->SetID(id);
  ARecord = FRecords->AddRecordCopy(defaults);
  ARecord->Saved();
  return {};
}

QString TRemoteProxy::SaveRecord(TRecord* ARecord) {
  return SaveRecord(ARecord, nullptr);
}

QString TRemoteProxy::Prefetch(const QStringList& AIDs) {
  EndPrefetch();
  if (!Enabled()) return Disconnected + QLatin1Char('.');
  QStringList columns;
  for (qsizetype i = 0; i < FFieldDefinitions->Count(); ++i)
    columns << TSQLBuilder::QuoteIdentifier(FFieldDefinitions->FieldDefinitions(i)->FieldName());
  const int versionColumn = IsVersioned() ? int(columns.size()) : -1;
  if (versionColumn >= 0) columns << TSQLBuilder::QuoteIdentifier(TRemoteSchema::VersionColumn());
  const QString head = QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) +
                       QStringLiteral(" FROM ") + TSQLBuilder::QuoteIdentifier(TableName()) +
                       QStringLiteral(" WHERE `ID` IN (");
  constexpr qsizetype Chunk = 500;
  const QList<TFieldType> types = ColumnTypes();
  // One query for every full piece, so that its statement is prepared once.
  QSqlQuery query = NewQuery();
  query.setForwardOnly(true);
  for (qsizetype from = 0; from < AIDs.size(); from += Chunk) {
    const QStringList ids = AIDs.mid(from, Chunk);
    TSQLStatement statement;
    statement.Sql = head;
    for (qsizetype i = 0; i < ids.size(); ++i) {
      statement.Sql += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
      statement.Values << BindValue(FieldID, ids.at(i));
    }
    statement.Sql += QLatin1Char(')');
    QString error;
    if (!Run(query, statement,
             QStringLiteral("SELECT * FROM ") + TableName() + QStringLiteral(" WHERE ID IN (") +
                 QString::number(ids.size()) + QStringLiteral(" IDs)"),
             error)) {
      EndPrefetch();
      return error;
    }
    while (query.next()) {
      auto row = std::make_unique<TRecord>(nullptr, FFieldDefinitions.get());
      row->Build();
      row->BeginUpdate();
      FillRecord(row.get(), query, types);
      row->EndUpdate();
      const QString id = row->ID();
      if (versionColumn >= 0)
        FPrefetchedVersions.insert(id, query.value(versionColumn).toLongLong());
      FPrefetched[id] = std::move(row);
    }
    for (const QString& id : ids)
      FPrefetched.try_emplace(id, nullptr);
  }
  FPrefetching = true;
  // Many new rows go up faster on two sessions, the server working on two statements at once;
  // for a few the second session's opening would not pay.
  if (!FAutoID && !IsAccountTable() && Connection()) {
    const qsizetype fresh = std::count_if(FPrefetched.cbegin(), FPrefetched.cend(),
                                          [](const auto& AEntry) { return !AEntry.second; });
    if (fresh >= 3 * RowsPerInsert()) Connection()->OpenSecondSession();
  }
  return {};
}

bool TRemoteProxy::CanInsertTogether(const TRecord* ARecord) const {
  if (!ARecord || !FPrefetching || FAutoID || IsAccountTable()) return false;
  const auto known = FPrefetched.find(ARecord->ID());
  return known != FPrefetched.end() && !known->second && WriteRefusal(ARecord, nullptr).isEmpty();
}

qsizetype TRemoteProxy::RowsPerInsert() const {
  // As many as the stock client sends in one statement, within the 65,535 values a prepared
  // statement takes.
  return std::clamp<qsizetype>(65535 / std::max<qsizetype>(1, FFieldDefinitions->Count()), 1, 1000);
}

TRemoteProxy::TInsertBatch TRemoteProxy::InsertBatch(const QList<const TRecord*>& ARecords) const {
  TInsertBatch batch;
  if (ARecords.isEmpty()) return batch;
  // Names, types and field positions are found once per batch, not once per row; a row whose
  // fields stand elsewhere is looked up by name.
  const qsizetype fieldCount = FFieldDefinitions->Count();
  QStringList columns;
  QStringList names;
  QList<TFieldType> types;
  QList<qsizetype> positions;
  QString row = QStringLiteral("(");
  for (qsizetype i = 0; i < fieldCount; ++i) {
    const TFieldDefinition* definition = FFieldDefinitions->FieldDefinitions(i);
    names << definition->FieldName();
    columns << TSQLBuilder::QuoteIdentifier(names.back());
    types << definition->FieldType();
    positions << ARecords.first()->FieldIndexByName(names.back());
    row += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
  }
  row += QLatin1Char(')');
  TSQLStatement& statement = batch.Statement;
  statement.Sql = QStringLiteral("INSERT INTO ") + TSQLBuilder::QuoteIdentifier(TableName()) +
                  QStringLiteral(" (") + columns.join(QLatin1Char(',')) +
                  QStringLiteral(") VALUES ");
  statement.Sql.reserve(statement.Sql.size() + ARecords.size() * (row.size() + 1));
  statement.Values.reserve(ARecords.size() * fieldCount);
  batch.IDs.reserve(ARecords.size());
  // The log's text of a row as the builder writes it; its head (the table and the record's field
  // names) is the same for every row with the first one's fields, so it is made once.
  const TRecord* first = ARecords.first();
  const QString firstText = WrittenRecordText(first, true);
  const qsizetype values = firstText.indexOf(QLatin1String(" VALUES("));
  const QString head = firstText.left(values + 8);
  const bool shared = values >= 0 && !first->IsValidField(UserField::Password);
  const auto sameFields = [first](const TRecord* ARecord) {
    if (ARecord->Count() != first->Count()) return false;
    for (qsizetype i = 0; i < ARecord->Count(); ++i)
      if (ARecord->FieldNames(i) != first->FieldNames(i)) return false;
    return true;
  };
  // Fields standing as the definitions list them, as they usually do: each value's text is made
  // once, for the log and for the statement.
  bool inOrder = first->Count() == fieldCount;
  for (qsizetype i = 0; inOrder && i < fieldCount; ++i)
    inOrder = positions.at(i) == i;
  // Rows written together mostly share their stamps: a date the row before had is bound as it
  // was, not converted again.
  QList<std::pair<QString, QVariant>> lastDates(fieldCount);
  const auto bind = [&](qsizetype AColumn, const QString& AText) {
    const TFieldType type = types.at(AColumn);
    if (!IsDateType(type)) return BindTyped(type, AText);
    auto& [text, value] = lastDates[AColumn];
    if (!value.isValid() || text != AText) {
      text = AText;
      value = BindTyped(type, AText);
    }
    return value;
  };
  // Rows differ little in length: room for all of them at once, not grown row by row.
  batch.Written.reserve((firstText.size() + 2) * ARecords.size() + ARecords.size() / 8);
  for (qsizetype r = 0; r < ARecords.size(); ++r) {
    const TRecord* record = ARecords.at(r);
    const bool same = r == 0 || sameFields(record);
    const bool writeValues = r > 0 && shared && same;
    if (r > 0) {
      batch.Written += QLatin1String(";\n");
      statement.Sql += QLatin1Char(',');
    }
    if (r == 0)
      batch.Written += firstText;
    else if (writeValues)
      batch.Written += head;
    else
      batch.Written += WrittenRecordText(record, true);
    statement.Sql += row;
    if (inOrder && same) {
      for (qsizetype i = 0; i < fieldCount; ++i) {
        const TRecordField* field = record->Fields(i);
        const QString value = field ? field->StrValue() : QString();
        if (writeValues) {
          if (i > 0) batch.Written += QLatin1Char(',');
          TSQLBuilder::AppendQuotedText(batch.Written, value);
        }
        statement.Values << bind(i, value);
      }
      if (writeValues) batch.Written += QLatin1Char(')');
    } else {
      if (writeValues) {
        for (qsizetype i = 0; i < record->Count(); ++i) {
          if (i > 0) batch.Written += QLatin1Char(',');
          const TRecordField* field = record->Fields(i);
          TSQLBuilder::AppendQuotedText(batch.Written, field ? field->StrValue() : QString());
        }
        batch.Written += QLatin1Char(')');
      }
      for (qsizetype i = 0; i < fieldCount; ++i) {
        const qsizetype at = record->IsField(positions.at(i), names.at(i))
                                 ? positions.at(i)
                                 : record->FieldIndexByName(names.at(i));
        const TRecordField* field = record->Fields(at);
        statement.Values << bind(i, field ? field->StrValue() : QString());
      }
    }
    batch.IDs << record->ID();
  }
  return batch;
}

QString TRemoteProxy::StartInsert(TInsertBatch ABatch) {
  if (ABatch.IDs.isEmpty()) return {};
  if (!Enabled()) return Disconnected;
  TRemoteConnection* connection = Connection();
  if (!connection) return Disconnected;
  QString error;
  // In a transaction: a server that finishes the statement after the program gave up on it
  // keeps none of the rows, as the program then reports.
  // The log shows the statements one row at a time, as the builder writes them.
  if (!connection->StartTogether({ABatch.Statement}, {ABatch.Written}, error)) return error;
  FInserting << std::move(ABatch.IDs);
  return {};
}

int TRemoteProxy::InsertsAtOnce() const {
  const TRemoteConnection* connection = Connection();
  return connection ? connection->TogetherSessions() : 1;
}

QString TRemoteProxy::FinishInsert() {
  const QStringList ids = FInserting.isEmpty() ? QStringList() : FInserting.takeFirst();
  TRemoteConnection* connection = Connection();
  if (!connection) return Disconnected;
  QList<int> matched;
  QStringList errors;
  QString error;
  if (!connection->FinishTogether(matched, errors, error)) return error;
  if (matched.value(0, -1) < 0) return errors.value(0);
  FInsertedSinceRead += ids.size();
  // Now on the server: a later save of one of them updates it.
  for (const QString& id : ids)
    FPrefetched.erase(id);
  return {};
}

void TRemoteProxy::EndPrefetch() {
  if (TRemoteConnection* connection = Connection()) connection->CloseSecondSession();
  FPrefetched.clear();
  FPrefetchedVersions.clear();
  FPrefetching = false;
}

QString TRemoteProxy::CheckWrite(TRecord* ARecord, TUploadCheck* ACheck, TRecord& ARow,
                                 bool& AExists, bool& AGuarded) {
  AExists = false;
  AGuarded = false;
  QString error;
  qint64 version = -1;
  if (const auto known = FPrefetched.find(ARecord->ID());
      FPrefetching && known != FPrefetched.end()) {
    AExists = known->second != nullptr;
    // As the server has it: no stamp of this moment.
    if (AExists) {
      ARow.BeginUpdate();
      ARow.Clone(known->second.get());
      ARow.EndUpdate();
      version = FPrefetchedVersions.value(ARecord->ID(), -1);
    }
  } else {
    AExists = SelectRow(ARecord->ID(), ARow, error, &version);
  }
  if (IsError(error)) return error;
  const IUserAgent* user = Services().UserAgent;
  // The server lets only the owner change permissions: the others keep the server's.
  if (AExists && !IsAccountTable() && user && !user->CanChangePermission(ARecord))
    for (const QString& field :
         {QStringLiteral("PermRead"), QStringLiteral("PermWrite"), QStringLiteral("PermWriteLib")})
      if (FFieldDefinitions->IsValidField(field) && ARecord->IsValidField(field))
        ARecord->SetValuesByName(field, ARow.StrValuesByName(field));
  if (const QString refusal = WriteRefusal(ARecord, AExists ? &ARow : nullptr); !refusal.isEmpty())
    return refusal;
  const QString modified = QStringLiteral("Modified");
  const bool dated = FFieldDefinitions->IsValidField(modified) && ARecord->IsValidField(modified);
  AGuarded = ACheck && AExists && (version >= 0 || dated);
  if (AGuarded) {
    const QString serverModified = dated ? ARow.StrValuesByName(modified) : QString();
    ACheck->ServerStamp = version >= 0 ? VersionStamp(version) : serverModified;
    bool changed = false;
    if (ACheck->Overwrite)
      changed = false;
    else if (ACheck->Base.isEmpty())
      // Never had from the server here: only a newer row there counts as another's change.
      changed = dated && ALTFormatText().TextToDateTime(serverModified) >
                             ALTFormatText().TextToDateTime(ARecord->StrValuesByName(modified));
    else if (IsVersionStamp(ACheck->Base))
      changed = ACheck->ServerStamp != ACheck->Base;
    else
      // A stamp kept from before the server counted writes: compared as it was then.
      changed = serverModified != ACheck->Base;
    if (changed) {
      ACheck->Conflict = true;
      return ConflictText(ARecord);
    }
  }
  return {};
}

TSQLStatement TRemoteProxy::GuardedUpdate(const TRecord* ARecord, const TUploadCheck* ACheck,
                                          bool AGuarded) const {
  TSQLStatement statement = FSQL->UpdateStatement(ARecord, FAutoID, false);
  // Written only while the row still has the stamp just checked: another user's change in
  // between leaves no row to match, instead of being overwritten.
  if (AGuarded && ACheck && statement.Sql.endsWith(QLatin1Char(')'))) {
    statement.Sql.chop(1);
    if (IsVersionStamp(ACheck->ServerStamp)) {
      statement.Sql += QStringLiteral(" AND ") +
                       TSQLBuilder::QuoteIdentifier(TRemoteSchema::VersionColumn()) +
                       QStringLiteral(" = ?)");
      statement.Values << QVariant(ACheck->ServerStamp.mid(1).toLongLong());
    } else {
      const QString modified = QStringLiteral("Modified");
      statement.Sql += QStringLiteral(" AND ") + TSQLBuilder::QuoteIdentifier(modified) +
                       QStringLiteral(" <=> ?)");
      statement.Values << BindValue(modified, ACheck->ServerStamp);
    }
  }
  return statement;
}

QString TRemoteProxy::SaveRecord(TRecord* ARecord, TUploadCheck* ACheck) {
  if (!ARecord) return {};
  if (!Enabled()) return Disconnected;
  TRecord row(nullptr, FFieldDefinitions.get());
  row.Build();
  bool exists = false;
  bool guarded = false;
  QString error = CheckWrite(ARecord, ACheck, row, exists, guarded);
  if (IsError(error)) return error;
  if (TableName() == QLatin1String("User")) {
    if (!exists)
      return QStringLiteral("Only the administrator creates accounts (\"New Account\").");
    error = SaveAccount(ARecord);
    if (IsError(error)) return error;
    if (ARecord->Proxy() == this) ARecord->Saved();
    return {};
  }
  if (exists) {
    QSqlQuery query = NewQuery();
    if (!Run(query, GuardedUpdate(ARecord, ACheck, guarded), WrittenRecordText(ARecord, false),
             error))
      return error;
    if (guarded && Connection() && Connection()->LastRowsMatched() == 0) {
      ACheck->Conflict = true;
      ACheck->ServerStamp.clear();
      return ConflictText(ARecord);
    }
    if (ACheck) ACheck->NewStamp = StampAfterUpdate(ARecord, *ACheck, guarded);
  } else {
    QString id;
    error = InsertRecord(ARecord, id);
    if (IsError(error)) return error;
    if (ACheck) ACheck->NewStamp = StampOfNewRow(ARecord);
  }
  // Only this table's own records are saved by it; a local record stays as it is.
  if (ARecord->Proxy() == this) ARecord->Saved();
  return {};
}

QString TRemoteProxy::StampAfterUpdate(const TRecord* ARecord, const TUploadCheck& ACheck,
                                       bool AGuarded) {
  // The guard found the count it was checked with, and the server's trigger added one.
  if (AGuarded && IsVersionStamp(ACheck.ServerStamp))
    return VersionStamp(ACheck.ServerStamp.mid(1).toLongLong() + 1);
  return ARecord->StrValuesByName(QStringLiteral("Modified"));
}

bool TRemoteProxy::CanUpdateTogether(const TRecord* ARecord) const {
  if (!ARecord || !FPrefetching || IsAccountTable()) return false;
  const auto known = FPrefetched.find(ARecord->ID());
  return known != FPrefetched.end() && known->second;
}

QString TRemoteProxy::UpdateTogether(const QList<TRecord*>& ARecords, QList<TUploadCheck>& AChecks,
                                     QStringList& AResults) {
  AResults = QStringList(ARecords.size());
  if (ARecords.isEmpty()) return {};
  if (!Enabled()) return Disconnected;
  TRemoteConnection* connection = Connection();
  if (!connection) return Disconnected;
  QList<TSQLStatement> statements;
  QStringList texts;
  QList<qsizetype> positions;
  QList<bool> guards;
  for (qsizetype r = 0; r < ARecords.size(); ++r) {
    TRecord* record = ARecords.at(r);
    TRecord row(nullptr, FFieldDefinitions.get());
    row.Build();
    bool exists = false;
    bool guarded = false;
    const QString error = CheckWrite(record, &AChecks[r], row, exists, guarded);
    if (IsError(error) || !exists) {
      AResults[r] = IsError(error) ? error : QStringLiteral("Remote record not found.");
      continue;
    }
    statements << GuardedUpdate(record, &AChecks.at(r), guarded);
    texts << WrittenRecordText(record, false);
    positions << r;
    guards << guarded;
  }
  QList<int> matched;
  QStringList errors;
  QString error;
  if (!connection->ExecTogether(statements, texts, matched, errors, error)) return error;
  for (qsizetype k = 0; k < positions.size(); ++k) {
    const qsizetype r = positions.at(k);
    TRecord* record = ARecords.at(r);
    if (matched.at(k) < 0) {
      AResults[r] = errors.at(k);
    } else if (guards.at(k) && matched.at(k) == 0) {
      AChecks[r].Conflict = true;
      AChecks[r].ServerStamp.clear();
      AResults[r] = ConflictText(record);
    } else {
      AChecks[r].NewStamp = StampAfterUpdate(record, AChecks.at(r), guards.at(k));
      if (record->Proxy() == this) record->Saved();
    }
  }
  return {};
}

QString TRemoteProxy::DeleteRecord(const QString& ARecordID) {
  if (!Enabled()) return Disconnected + QLatin1Char('.');
  TRecord row(nullptr, FFieldDefinitions.get());
  row.Build();
  QString error;
  if (SelectRow(ARecordID, row, error)) {
    const IUserAgent* user = Services().UserAgent;
    // Accounts and divisions go only with the administrator.
    const QString refusal = IsAccountTable() && !(user && user->GetIsSysAdmin())
                                ? RefusalText(&row)
                                : WriteRefusal(&row, &row);
    if (!refusal.isEmpty()) return refusal;
    QSqlQuery query = NewQuery();
    if (!Run(query, FSQL->DeleteStatement(ARecordID), FSQL->Delete(ARecordID), error)) return error;
  } else if (IsError(error)) {
    return error;
  }
  FRecords->RemoveRecordByID(ARecordID);
  return {};
}

QString TRemoteProxy::UpdateRecord(TRecord* ARecord) {
  if (!ARecord) return QStringLiteral("Record is NIL");
  if (!Enabled()) return Disconnected;
  TRecord row(nullptr, FFieldDefinitions.get());
  row.Build();
  QString error;
  const bool exists = SelectRow(ARecord->ID(), row, error);
  if (IsError(error)) return error;
  if (const QString refusal = WriteRefusal(ARecord, exists ? &row : nullptr); !refusal.isEmpty())
    return refusal;
  if (TableName() == QLatin1String("User"))
    return exists ? SaveAccount(ARecord) : QStringLiteral("Remote record not found.");
  QSqlQuery query = NewQuery();
  if (!Run(query, FSQL->UpdateStatement(ARecord, FAutoID, false), WrittenRecordText(ARecord, false),
           error))
    return error;
  return {};
}

QString TRemoteProxy::TakenAccountName(const QString& AName, const QString& AOwnID) const {
  if (TableName() != QLatin1String("User")) return {};
  const QString folded = TRemoteSchema::FoldedAccountName(AName);
  const QString field = QStringLiteral("Name");
  for (qsizetype i = 0; i < FRecords->Count(); ++i) {
    const TRecord* other = FRecords->Records(i);
    if (!other || other->ID() == AOwnID) continue;
    const QString name = other->StrValuesByName(field);
    if (TRemoteSchema::FoldedAccountName(name) == folded) return name;
  }
  return {};
}

QString TRemoteProxy::SaveAccount(const TRecord* ARecord) {
  // The account view shows no one's hash but one's own and takes no writes: the server's
  // procedure writes what the caller may change.
  const QString name = ARecord->StrValuesByName(QStringLiteral("Name"));
  if (const QString taken = TakenAccountName(name, ARecord->ID()); !taken.isEmpty())
    return QStringLiteral("Account \"") + taken + QStringLiteral("\" already exists.");
  QVariantList values;
  QStringList shown;
  for (const QString& field : TRemoteSchema::SaveAccountFields()) {
    const QString text = ARecord->StrValuesByName(field);
    values << (field == QLatin1String("ID") ? QVariant(text.toLongLong()) : QVariant(text));
    shown << (field == QLatin1String("Password") ? QStringLiteral("'*****'")
                                                 : TSQLBuilder::FieldValueToQuotedText(text));
  }
  const TRemoteSchema schema(Connection() ? Connection()->DatabaseName() : QString());
  QSqlQuery query = NewQuery();
  QString error;
  if (!Run(query, {schema.SaveAccountCall(), values},
           QStringLiteral("CALL SaveAccount(") + shown.join(QLatin1Char(',')) + QLatin1Char(')'),
           error))
    return error;
  return {};
}

QString TRemoteProxy::SaveMembership(const QString& AUserID, const QString& ADivisionID,
                                     int AMember, int APending) {
  if (TableName() != QLatin1String("User")) return QStringLiteral("Not an account table.");
  if (!Enabled()) return Disconnected;
  const auto state = [](int AValue) {
    return AValue < 0 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(AValue);
  };
  const auto shown = [](int AValue) {
    return AValue < 0 ? QStringLiteral("NULL") : QString::number(AValue);
  };
  const TRemoteSchema schema(Connection() ? Connection()->DatabaseName() : QString());
  QSqlQuery query = NewQuery();
  QString error;
  if (!Run(query,
           {schema.SaveMembershipCall(),
            {QVariant(AUserID.toLongLong()), ADivisionID, state(AMember), state(APending)}},
           QStringLiteral("CALL SaveMembership(") + TSQLBuilder::FieldValueToQuotedText(AUserID) +
               QLatin1Char(',') + TSQLBuilder::FieldValueToQuotedText(ADivisionID) +
               QLatin1Char(',') + shown(AMember) + QLatin1Char(',') + shown(APending) +
               QLatin1Char(')'),
           error))
    return error;
  return {};
}

QString TRemoteProxy::UpdateRecord(const QString& AID, const QStringList& AFieldNames,
                                   const TRecord* ASrcRecord) {
  if (AFieldNames.isEmpty() || !ASrcRecord)
    return QStringLiteral("Missing FieldNames or SourceRecord");
  if (!Enabled()) return Disconnected;
  const QString id = AID.isEmpty() ? ASrcRecord->ID() : AID;
  TRecord row(nullptr, FFieldDefinitions.get());
  row.Build();
  QString error;
  if (!SelectRow(id, row, error))
    return IsError(error) ? error : QStringLiteral("Remote record not found.");
  if (const QString refusal = WriteRefusal(&row, &row); !refusal.isEmpty()) return refusal;
  if (TableName() == QLatin1String("User")) {
    for (const QString& name : AFieldNames)
      if (row.IsValidField(name)) row.SetValuesByName(name, ASrcRecord->StrValuesByName(name));
    return SaveAccount(&row);
  }
  TSafeStringList names;
  names.AddStrings(AFieldNames);
  TRecord shown(nullptr, FFieldDefinitions.get());
  shown.Clone(ASrcRecord);
  if (shown.IsValidField(UserField::Password))
    shown.SetValuesByName(UserField::Password, QStringLiteral("*****"));
  QSqlQuery query = NewQuery();
  if (!Run(query, FSQL->UpdateStatement(id, FAutoID, &names, ASrcRecord, false),
           FSQL->Update(id, FAutoID, &names, &shown, false), error))
    return error;
  return {};
}

// ---- files ----

QString TRemoteProxy::ReadFileFromField(const QString& AID, const QString& AFieldName,
                                        const QString& AFile) {
  if (AID.isEmpty() || AFieldName.isEmpty())
    return QStringLiteral("Invalid ID (") + AID + QStringLiteral(") or FieldName (") + AFieldName +
           QLatin1Char(')');
  const QString folder = QFileInfo(AFile).absolutePath();
  if (!QFileInfo(folder).isDir()) return QStringLiteral("Missing folder: ") + folder;
  if (!Enabled()) return Disconnected;
  if (!HasColumn(AFieldName) || !IsSchemaIdentifier(AFieldName))
    return QStringLiteral("Invalid ID (") + AID + QStringLiteral(") or FieldName (") + AFieldName +
           QLatin1Char(')');
  const TSQLStatement statement{
      QStringLiteral("SELECT ") + TSQLBuilder::QuoteIdentifier(AFieldName) +
          QStringLiteral(" FROM ") + TSQLBuilder::QuoteIdentifier(TableName()) +
          QStringLiteral(" WHERE `ID`=?"),
      {BindValue(FieldID, AID)}};
  QSqlQuery query = NewQuery();
  QString error;
  if (!Run(query, statement,
           QStringLiteral("SELECT ") + AFieldName + QStringLiteral(" FROM ") + TableName() +
               QStringLiteral(" WHERE ") + TSQLBuilder::ValuePair(FieldID, AID),
           error))
    return error;
  if (!query.next()) return QStringLiteral("Remote file not found.");
  QString written;
  return WriteFileAtomically(AFile, query.value(0).toByteArray(), &written) ? QString() : written;
}

QString TRemoteProxy::WriteFileToField(const QString& AID, const QString& AFieldName,
                                       const QString& AFile) {
  if (AID.isEmpty() || AFieldName.isEmpty()) return QStringLiteral("Empty ID or FieldName.");
  if (!QFileInfo(AFile).isFile()) return QStringLiteral("Local file not found.");
  if (!Enabled()) return Disconnected;
  if (!HasColumn(AFieldName) || !IsSchemaIdentifier(AFieldName))
    return QStringLiteral("Empty ID or FieldName.");
  if (QFileInfo(AFile).size() > MaxFileSize)
    return QStringLiteral("File too large for the remote database (at most 5 MB): ") + AFile;
  TRecord row(nullptr, FFieldDefinitions.get());
  row.Build();
  QString error;
  if (!SelectRow(AID, row, error))
    return IsError(error) ? error : QStringLiteral("Remote file not found.");
  if (const QString refusal = WriteRefusal(&row, &row); !refusal.isEmpty()) return refusal;
  QFile file(AFile);
  if (!file.open(QIODevice::ReadOnly)) return file.errorString();
  const TSQLStatement statement{
      QStringLiteral("UPDATE ") + TSQLBuilder::QuoteIdentifier(TableName()) +
          QStringLiteral(" SET ") + TSQLBuilder::QuoteIdentifier(AFieldName) +
          QStringLiteral("=? WHERE (`ID`=?)"),
      {file.readAll(), BindValue(FieldID, AID)}};
  QSqlQuery query = NewQuery();
  if (!Run(query, statement,
           QStringLiteral("UPDATE ") + TableName() + QStringLiteral(" SET ") + AFieldName +
               QStringLiteral("=<file> WHERE (") + TSQLBuilder::ValuePair(FieldID, AID) +
               QLatin1Char(')'),
           error))
    return error;
  return {};
}

QString TRemoteProxy::ExecuteSQLCommand(const QString& ACommand) {
  const QString prefix = QStringLiteral("ExecuteSQLCommand | ");
  if (!Enabled()) return prefix + Disconnected;
  const IUserAgent* user = Services().UserAgent;
  // Any text runs here: only the administrator may send one.
  if (!user || !user->GetIsSysAdmin())
    return prefix + QStringLiteral("Only the system administrator may send SQL commands.");
  TRemoteConnection* connection = Connection();
  if (!connection) return prefix + Disconnected;
  QString error;
  if (!connection->ExecDefinition(ACommand, ACommand, error)) return prefix + error;
  return {};
}

// ---- structure ----

bool TRemoteProxy::EqualsLocalDefinition(const QString& AErrorText) {
  const TProxy* local = LocalProxy();
  if (!local) return true;
  QList<TRemoteColumn> columns;
  for (const TRemoteColumn& column : std::as_const(FColumns))
    if (column.Name != RemoteProxyFieldFile && column.Name != TRemoteSchema::VersionColumn())
      columns << column;
  const TFieldDefinitionList* definitions = local->FieldDefinitions();
  bool equal = definitions->Count() == columns.size();
  for (qsizetype i = 0; equal && i < columns.size(); ++i) {
    const TFieldDefinition* definition = definitions->FieldDefinitions(i);
    equal = definition->FieldName() == columns.at(i).Name &&
            NormalizeColumnType(RemoteColumnType(TableName(), definition, i)) == columns.at(i).Type;
  }
  if (!equal && !AErrorText.isEmpty()) {
    TModalDialog& dialog = ModalDialog();
    dialog.Clear();
    dialog.Text().Add(QStringLiteral("Structure of local user database is outdated (table ") +
                      TableName() + QStringLiteral(")."));
    dialog.Text().Add(QStringLiteral("Please run PEMLA update to fix this problem."));
    dialog.Text().Add(AErrorText);
    dialog.Inform(QStringLiteral("Error"));
  }
  return equal;
}

void TRemoteProxy::Response_UserChanged(TAgentMessage& AMessage) {
  TProxy::Response_UserChanged(AMessage);
  // What the new user may read differs; the accounts stay.
  if (!IsAccountTable()) ClearRecords();
}
