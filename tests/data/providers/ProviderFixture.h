// A world for the providers: the resource library with a quarterly resource, the code tables the
// providers choose from, a project and a data item that log the messages they get, a loopback
// statistics server on a folder of the test's files, and gzip files made at test time.
#pragma once

#include "DataFixture.h"
#include "TestPeer.h"

#include "core/bus/vqn_Infos.h"
#include "core/files/vqn_Workbook.h"
#include "data/providers/vqn_BbkProvider.h"
#include "data/providers/vqn_EurostatProvider.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

#include <zlib.h>

// The parts of a gzip header a test asks for.
struct TGzipParts {
  QByteArray Extra;
  QByteArray Name;
  QByteArray Comment;
  bool HeaderCRC{false};
  bool WithName{false};
  bool WithComment{false};
};

// The bytes of a gzip member: header, raw deflate data, CRC-32 and size.
inline QByteArray Gzip(const QByteArray& AData, const TGzipParts& AParts = {}) {
  QByteArray out("\x1F\x8B\x08", 3);
  char flags = 0;
  if (!AParts.Extra.isEmpty()) flags |= 0x04;
  if (AParts.WithName || !AParts.Name.isEmpty()) flags |= 0x08;
  if (AParts.WithComment || !AParts.Comment.isEmpty()) flags |= 0x10;
  if (AParts.HeaderCRC) flags |= 0x02;
  out += flags;
  out += QByteArray("\x00\x2F\x6B\x50\x00\x03", 6); // time 2012-10-05, no extra flags, Unix
  if (!AParts.Extra.isEmpty()) {
    out += char(AParts.Extra.size() & 0xFF);
    out += char(AParts.Extra.size() >> 8);
    out += AParts.Extra;
  }
  if (flags & 0x08) out += AParts.Name + '\0';
  if (flags & 0x10) out += AParts.Comment + '\0';
  if (AParts.HeaderCRC) out += QByteArray("\x12\x34", 2);
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  QByteArray packed(int(deflateBound(&stream, uLong(AData.size()))), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.constData()));
  stream.avail_in = uInt(AData.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = uInt(packed.size());
  deflate(&stream, Z_FINISH);
  packed.resize(int(stream.total_out));
  deflateEnd(&stream);
  out += packed;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(AData.constData()), uInt(AData.size()));
  for (quint32 word : {quint32(crc), quint32(AData.size())})
    for (int k = 0; k < 4; ++k)
      out += char((word >> (8 * k)) & 0xFF);
  return out;
}

// Cell values of the workbooks the providers read: a number, a text, an empty cell.
inline QVariant N(double AValue) {
  return AValue;
}
inline QVariant T(const QString& AText) {
  return AText;
}
inline const QVariant None;

// Every look at the clock is a second later, so every progress check looks for ESC.
class TTickingClock : public IClock {
public:
  TDateTime Now() const override { return FNow += 1.0 / 86400; }

private:
  mutable TDateTime FNow{45000.5};
};

// The active project as an agent: it logs what it is sent.
class TLoggingProject : public TAgent, public TPlainProject {
  PEMLA_AGENT_CLASS
public:
  explicit TLoggingProject(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}
  void MessageHandler(TAgentMessage& AMessage) override {
    if (Log)
      Log->append(
          QStringLiteral("project<%1|%2|%3").arg(AMessage.ID).arg(AMessage.Text1, AMessage.Text2));
    TAgent::MessageHandler(AMessage);
  }
  QStringList* Log{nullptr};
};

inline const TAgentClass* TLoggingProject::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TLoggingProject, TAgent>();
  return cls;
}

class TLoggingProjects : public IProjectManager {
public:
  IProjectAgent* ActiveProjectAgent() const override { return Project; }
  TLoggingProject* Project{nullptr};
};

class TProviderFixture : public TResourceFixture {
protected:
  void SetUp() override {
    TResourceFixture::SetUp();
    const auto table = [this](const char* AName, qint32 AID,
                              std::initializer_list<const char*> AFields,
                              std::initializer_list<std::initializer_list<const char*>> ARows) {
      TMemoryStore* store =
          MakeStore(QLatin1String(AName), AID, TMemoryStore::TKind::Local, AFields);
      for (const auto& row : ARows)
        store->AddRecord(row);
      Stores.LocalStores.insert(QLatin1String(AName), store);
      return store;
    };
    table("Language", 5, {"ID", "DefCode", "Name_EN"},
          {{"1", "EN", "English"}, {"2", "DE", "German"}, {"3", "FR", "French"}});
    table("SeriesCode", 80, {"ID", "DefCode", "Name_EN", "SourceID", "FrequencyID"},
          {{"11", "BBK01.QUA1991", "Quarterly from 1991", "1", "2"},
           {"12", "BBK01.QUA1993", "Quarterly from 1993", "1", "2"},
           {"13", "BBK01.UNKNOWN", "Gone from the server", "1", "2"},
           {"14", "BBK01.MON2012", "Monthly", "1", "3"},
           {"15", "IFO.QUA", "Another source", "2", "2"},
           {"16", "BBK01.GAP", "With a gap", "1", "2"}});
    ProviderStore = MakeUserStore(QStringLiteral("Provider"), 51,
                                  {"ID", "DefCode", "Name_EN", "ClassID", "Registry"});
    DefineResource("7", "bbk", "1", FrequencyQuarter);
    MakeResourceManager();
    Project = ::MakeAgent<TLoggingProject>(
        {.Owner = Container.get(), .IntraClassName = QStringLiteral("P")});
    Project->Log = &Log;
    LoggingProjects.Project = Project;
    Services().ProjectManager = &LoggingProjects;
  }
  void TearDown() override {
    FServer.reset();
    TResourceFixture::TearDown();
  }

  // Starts the statistics server on the test's served folder and names it in the settings.
  void StartServer() {
    FServer = std::make_unique<TPeer>();
    ASSERT_TRUE(FServer->Start(QStringLiteral("provider_test_server.py"), {Served.path()}));
    SetServers(ServerAddress());
  }
  QString ServerAddress() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(FServer->Port("PORT"));
  }
  static void SetServers(const QString& AAddress) {
    QSettings settings(TSystemAgent::DataFolder() + QStringLiteral("/providers.conf"),
                       QSettings::IniFormat);
    settings.setValue(QStringLiteral("Servers/Bundesbank"), AAddress);
    settings.setValue(QStringLiteral("Servers/Eurostat"), AAddress);
    settings.setValue(QStringLiteral("Servers/ProviderAgent"), AAddress);
  }
  // The request lines the server got, oldest first.
  QStringList Requests() const {
    QFile log(Served.filePath(QStringLiteral("requests.log")));
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  void Serve(const QString& AName, const QByteArray& AData) const {
    WriteText(Served.filePath(AName), AData);
  }

  // A provider of a definition record, as the provider manager makes it.
  template <class T> T* MakeProvider(const char* AID, int AClassID) {
    TRecord* record = ProviderStore->AddRecord(QStringList{
        QLatin1String(AID), QStringLiteral("prov") + QLatin1String(AID),
        QStringLiteral("Provider ") + QLatin1String(AID), QString::number(AClassID), QString()});
    return ::MakeAgent<T>({.Owner = Container.get(), .IntraClassIndex = 0, .Definition = record});
  }
  static TSlot* SlotOf(TAgent* AAgent, const char* AName) {
    return AAgent->Slots()->GetSlotByName(QLatin1String(AName));
  }
  static void Set(TAgent* AAgent, const char* AName, const QString& AValue) {
    TSlot* slot = SlotOf(AAgent, AName);
    ASSERT_NE(slot, nullptr) << AName;
    slot->SetValue(AValue);
  }
  // A sheet's rows of cells: a number, a text, or nothing (an invalid variant).
  using TSheetRows = QList<QVariantList>;
  // Writes a workbook of the named sheets through our own writer (XLS unless ".xlsx").
  static void WriteWorkbook(const QString& AFile,
                            const QList<QPair<QString, TSheetRows>>& ASheets) {
    TWorkbook workbook;
    workbook.ClearSheets();
    for (const auto& [name, rows] : ASheets) {
      TWorksheet* sheet = workbook.AddSheet(name);
      for (int row = 0; row < rows.size(); ++row)
        for (int col = 0; col < rows.at(row).size(); ++col) {
          const QVariant& cell = rows.at(row).at(col);
          if (cell.typeId() == QMetaType::Double || cell.typeId() == QMetaType::Int)
            sheet->SetNumber(col, row, cell.toDouble());
          else if (cell.isValid())
            sheet->SetText(col, row, cell.toString());
        }
    }
    workbook.SetVersion(TWorkbook::VersionOfFile(AFile));
    QString error;
    ASSERT_TRUE(workbook.SaveToFile(AFile, &error)) << error.toStdString();
  }
  // Each info as "kind|argument|free text".
  static QStringList Notices() {
    QStringList texts;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i))
        texts << QString::number(info->InfoType()) + QLatin1Char('|') + info->Argument1() +
                     QLatin1Char('|') + info->Argument2() + QLatin1Char('|') + info->FreeText();
    return texts;
  }
  static bool HasNotice(int AKind) {
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i); info && info->InfoType() == AKind) return true;
    return false;
  }

  QTemporaryDir Served;
  TMemoryStore* ProviderStore{nullptr};
  TLoggingProject* Project{nullptr};
  TLoggingProjects LoggingProjects;

private:
  std::unique_ptr<TPeer> FServer;
};
