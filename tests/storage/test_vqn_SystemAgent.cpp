// The system agent: folders, the settings file, number format and font settings, backup and file
// association.
#include "FakeManagers.h"
#include "FakeServices.h"
#include "TestUtils.h"

#include "core/agents/vqn_Containers.h"
#include "core/bus/vqn_Infos.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotLists.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Files.h"
#include "core/system/all_System.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Classes.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Variables.h"
#include "gui/support/vqn_GUIActionHost.h"
#include "storage/vqn_LocalProxyManager.h"
#include "storage/vqn_SystemAgent.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Every folder and file below AFolder with the size of each file, relative to AFolder and sorted.
QStringList DataFolderListing(const QString& AFolder) {
  // Entries are cut down to the part after AFolder, so listings taken at two places can be
  // compared. A folder that does not exist gives an empty list, which the test of the moved data
  // folder relies on.
  QStringList listing;
  QDirIterator it(AFolder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // A file /A/Ini/x.ini of 3 bytes listed from /A gives "/Ini/x.ini 3"; a folder gives its path
    // and a space without a size. The contents are not read, so the size alone stands for them.
    listing << path.mid(AFolder.size()) + QLatin1Char(' ') +
                   (it.fileInfo().isDir() ? QString() : QString::number(it.fileInfo().size()));
  }
  // QDirIterator promises no order, so two listings of the same tree match reliably only after
  // sorting.
  listing.sort();
  return listing;
}

// Copies the tree below ASource to ATarget and stops at the first failure, leaving what was copied
// until then. QFile::copy does not write over an existing file, so the target must not hold files
// of the same names yet.
bool CopyDataFolder(const QString& ASource, const QString& ATarget) {
  if (!QDir().mkpath(ATarget)) return false;
  QDirIterator it(ASource, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString target = ATarget + path.mid(ASource.size());
    // A folder is made as soon as the iterator reports it, hidden and empty ones included, so the
    // files below it find their place. mkpath also succeeds for a folder that is already there.
    if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(path, target)) return false;
  }
  return true;
}

// Runs the agent against a sandboxed desktop and a recording dialog. Tests make the agent
// themselves with Make, so that they can first prepare the settings file, the environment or the
// services it reads while it is created. Remake stands for a restart of the program.
class TSystemAgentTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    // ApplicationClosing is global and some tests switch it on. It is cleared here and again in
    // TearDown, so that a test left early by a failed assertion does not make the next one look
    // like a program exit.
    ApplicationClosing = false;
    FSandbox.emplace();
    Services().DialogPresenter = &Dialog;
  }
  void TearDown() override {
    // The container goes first, because destroying it destroys the agent, and the agent should
    // find its sandbox still in place while it ends.
    Container.reset();
    ApplicationClosing = false;
    FSandbox.reset();
    TPemlaTest::TearDown();
  }
  // Uses the container that is there, so tests can drop it themselves and call Make later. The
  // agent belongs to the container; the returned pointer is valid as long as the container lives.
  TSystemAgent* Make() {
    if (!Container) Container = std::make_unique<TAgentContainer>();
    Agent = TSystemAgent::Create(Container.get());
    return Agent;
  }
  // Settings that were not saved are lost here, since the old agent goes before the new one reads
  // the settings file. The global font and the number formatters live outside the agent and keep
  // their values, so tests reset them when a value must be shown to come from the file.
  void Remake() {
    Container.reset();
    Make();
  }
  // The slot belongs to the present agent, so it has to be looked up again after Remake instead of
  // being kept in a variable.
  TSlot* Slot(const QString& AName) const { return Agent->Slots()->GetSlotByName(AName); }
  // Calls the handler directly, so the effects can be checked as soon as Send returns. The meaning
  // of the two options depends on the message, and both are 0 when left out.
  void Send(qint32 AMessageID, qint32 AOption1 = 0, qint32 AOption2 = 0) {
    TAgentMessage message;
    message.ID = AMessageID;
    message.Option1 = AOption1;
    message.Option2 = AOption2;
    Agent->MessageHandler(message);
  }
  QString Home() const { return HomePath(); }
  // A file that is missing or cannot be opened reads as empty. A line therefore counts as absent
  // both when the file lacks it and when there is no file.
  QByteArray IniBytes(const QString& AHome = QString()) const {
    QFile file((AHome.isEmpty() ? Home() : AHome) + Q("/pemla.ini"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Builds one setting as the file holds it, without the line end: "Proxy Port" and "3128" give
  // <sn>Proxy Port</sn><si>0</si><sv>3128</sv>. The value goes in as UTF-8, and the index between
  // the si marks is 0 in the lines built here.
  static QByteArray IniLine(const char* ASlot, const QString& AValue) {
    return QByteArray("<sn>") + ASlot + "</sn><si>0</si><sv>" + AValue.toUtf8() + "</sv>";
  }
  // Must run before Make or Remake, because the file is read when the agent is created.
  // ASSERT_TRUE needs a function returning void and leaves this helper alone, so the calling test
  // goes on after a failure.
  void WriteIni(const QList<QByteArray>& ALines) const {
    QFile file(Home() + Q("/pemla.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (const QByteArray& line : ALines)
      file.write(line + "\r\n");
  }
  // The failed notices about the settings file, newest last.
  QStringList IniNotices() const {
    // The info center outlives the agent, so after a Remake the list still holds the notices of
    // the earlier start in front of the new ones.
    QStringList texts;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i);
          info && info->InfoType() == itFailed && info->Argument1() == Home() + Q("/pemla.ini"))
        texts << info->Argument2();
    return texts;
  }

  // Optional, so that SetUp and TearDown decide when the sandbox begins and ends instead of the
  // construction of the fixture.
  std::optional<TDesktopSandbox> FSandbox;
  TRecordingDialog Dialog;
  std::unique_ptr<TAgentContainer> Container;
  // Not owned. After Container.reset() it points to a destroyed agent until Make sets it again.
  TSystemAgent* Agent{nullptr};

private:
};

TEST_F(TSystemAgentTest, FreshInstallationDerivesEveryFolderFromTheDataFolderAndMakesThem) {
  Make();
  EXPECT_EQ(Services().SystemAgent, static_cast<ISystemAgent*>(Agent));
  EXPECT_EQ(Agent->Name(), Q("Configuration"));
  EXPECT_EQ(Agent->IconIndex(), 7);
  EXPECT_TRUE(Agent->FoldersReady());
  EXPECT_EQ(Agent->IniFile(), Home() + Q("/pemla.ini"));

  // Made marks the folders whose existence on disk is checked. False leaves that open:
  // "/Libraries" carries false, although it has to exist as the parent of "/Libraries/Projects".
  // The empty folder of the first row stands for the data folder itself.
  const struct {
    const char* Slot;
    const char* Folder;
    bool Made;
  } cases[] = {
      {"User Data Folder", "", false},
      {"Library Folder", "/Libraries", false},
      {"Project Library", "/Libraries/Projects", true},
      {"Resource Library", "/Libraries/Resources", true},
      {"Report Library", "/Libraries/Reports", true},
      {"Model Library", "/Libraries/Models", true},
      {"Repository Folder", "/Repositories", false},
      {"User Metadata Folder", "/Repositories/Metadata", false},
      {"User Metadata XML Folder", "/Repositories/Metadata/userXML", false},
      {"User Metadata Backup Folder", "/Repositories/Metadata/Backups", true},
      {"Ini Folder", "/Repositories/Ini", true},
      {"Download Folder", "/Repositories/Downloads", true},
      {"System Metadata Folder", "/_system/Metadata", false},
      {"System Metadata XML Folder", "/_system/Metadata/systemXML", false},
      {"System Metadata Backup Folder", "/_system/Metadata/Backups", true},
      {"Temporary Folder", "/_system/Temp", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Slot);
    // An assertion rather than an expectation, since the next line would otherwise read through a
    // null slot.
    ASSERT_NE(Slot(Q(c.Slot)), nullptr);
    EXPECT_EQ(Slot(Q(c.Slot))->Value(), Home() + Q(c.Folder));
    if (c.Made) EXPECT_TRUE(QFileInfo(Home() + Q(c.Folder)).isDir());
  }
  EXPECT_TRUE(QFileInfo(Agent->LastBackupFolder()).isDir());
  EXPECT_EQ(Agent->IniFolder(), Home() + Q("/Repositories/Ini"));
  EXPECT_EQ(Agent->ProjectLibrary(), Home() + Q("/Libraries/Projects"));
  EXPECT_EQ(Agent->GetDelimiter(), QLatin1Char(';'));
  EXPECT_EQ(Agent->GetDecimalSeparator(), QLatin1Char(','));
  EXPECT_FALSE(Agent->GetOnline());
  EXPECT_EQ(Agent->LanguageCode(), Q("EN"));

  // The agent has to withdraw itself from the services when it is destroyed; otherwise they would
  // go on handing out a pointer to freed memory.
  Container.reset();
  EXPECT_EQ(Services().SystemAgent, nullptr);
}

TEST_F(TSystemAgentTest, DataFolderIsTheUsersUnlessPEMLA_HOMEOrAPortableMarkerSaysOtherwise) {
  QTemporaryDir program;
  const QString marker = program.path() + QLatin1Char('/') + TSystemAgent::PortableMarker();
  const QString user = QDir::homePath() + Q("/.local/share/pemla");
  // The rows show the order of precedence: PEMLA_HOME wins over the marker, the marker over
  // XDG_DATA_HOME, and that over .local/share in the home folder. An empty variable counts as not
  // set, and a relative XDG_DATA_HOME is passed over, so "relative/data" gives the same folder as
  // "".
  const struct {
    const char* Home;
    const char* DataHome;
    bool Marker;
    QString Folder;
  } cases[] = {
      {"", "/xdg/data", false, Q("/xdg/data/pemla")},
      {"", "", false, user},
      {"", "relative/data", false, user},
      {"", "/xdg/data", true, program.path()},
      {"/custom/pemla", "/xdg/data", true, Q("/custom/pemla")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Home << "|" << c.DataHome << "|" << c.Marker);
    qputenv("PEMLA_HOME", c.Home);
    qputenv("XDG_DATA_HOME", c.DataHome);
    QFile file(marker);
    // The marker takes effect by being there; it is left empty. It is made or removed for each
    // row, so that no row inherits it from the one before.
    if (c.Marker) {
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.close();
    } else {
      file.remove();
    }
    EXPECT_EQ(TSystemAgent::DataFolderFor(program.path()), c.Folder);
  }
  // The loop leaves both variables at the values of its last row. They return to the sandbox so
  // that nothing afterwards works on /custom/pemla.
  qputenv("PEMLA_HOME", Home().toUtf8());
  qputenv("XDG_DATA_HOME", FSandbox->DataHome().toUtf8());
  // The program under test has no marker: its build folder holds no data.
  EXPECT_NE(TSystemAgent::DataFolderFor(QCoreApplication::applicationDirPath()),
            QCoreApplication::applicationDirPath());
}

TEST_F(TSystemAgentTest, FoldersThatCannotBeMadeAreReportedWithTheirCause) {
  const QString file = Home() + Q("/plain-file");
  QFile plain(file);
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  // With a plain file as the data folder, no folder can be made below it. This holds for the
  // superuser too, whom missing permissions would not stop.
  qputenv("PEMLA_HOME", file.toUtf8());
  Make();
  // The variable can go back already, because Make has tried to create the folders and the agent
  // keeps the paths it derived.
  qputenv("PEMLA_HOME", Home().toUtf8());
  EXPECT_FALSE(Agent->FoldersReady());
  for (const QString& folder : {Agent->DownloadFolder(), Agent->ProjectLibrary()}) {
    SCOPED_TRACE(folder.toStdString());
    const TInfo* notice = FindNotice(itFailed, folder);
    ASSERT_NE(notice, nullptr);
    // The cause names the part of the path that stands in the way, not the folder that was wanted:
    // for the project library that is the plain file, two levels above.
    EXPECT_EQ(notice->Argument2(), Q("Cause: not a folder (") + file + Q(" is a file)."));
  }
}

TEST_F(TSystemAgentTest, SavedSettingsComeBackFromPemlaIni) {
  Make();
  // The changes cover the kinds of values a slot can take: text, a whole number, a switch and a
  // choice set by its index. Index 1 of the decimal separator is the point, which the last check
  // of this test expects on the screen.
  Slot(Q("Delimiter"))->SetValue(Q("|"));
  Slot(Q("Proxy Port"))->SetVInteger(3128);
  Slot(Q("Use Proxy Server"))->SetVBoolean(true);
  Slot(Q("GUI Decimal Separator"))->SetValueIndex(1);
  Slot(Q("Font Size"))->SetVInteger(12);
  Agent->SetOnline(true);
  Send(msgSaveAgent);
  ASSERT_TRUE(QFileInfo::exists(Home() + Q("/pemla.ini")));

  // The formatters would otherwise still hold the point set before the restart, and the separator
  // check below would hold even if nothing had been read from the file.
  ResetFormatters();
  Remake();
  EXPECT_EQ(Agent->GetDelimiter(), QLatin1Char('|'));
  EXPECT_EQ(Slot(Q("Proxy Port"))->VInteger(), 3128);
  EXPECT_TRUE(Slot(Q("Use Proxy Server"))->VBoolean());
  EXPECT_EQ(Slot(Q("Font Size"))->VInteger(), 12);
  EXPECT_EQ(GlobalFont().pointSize(), 12);
  // The last saved switch decides whether the next start goes online.
  EXPECT_TRUE(Agent->GetOnline());
  EXPECT_EQ(GUIFormatText().DecimalSeparator(), QLatin1Char('.'));
}

TEST_F(TSystemAgentTest, ExitKeepsChangedSettingsAndTheInterfaceOnlyWithAutoSave) {
  const QString downloads = Home() + Q("/Elsewhere");
  const struct {
    bool Closing;
    bool AutoSave;
    bool FontKept;
    bool SettingsKept;
  } cases[] = {
      {true, false, false, true}, // on exit what the user confirmed survives; the font does not
      {true, true, true, true},
      {false, false, true, false}, // the menu command saves the interface alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Closing << c.AutoSave);
    // Without the file the agent starts from its defaults, so a row does not see what the former
    // one saved.
    QFile::remove(Home() + Q("/pemla.ini"));
    // The default font size comes from the global font, so the font is put to 9 before the agent
    // is made. That is the value expected back where the font is not kept.
    GlobalFont().setPointSize(9);
    Remake();
    Slot(Q("Auto Save User Interface"))->SetVBoolean(c.AutoSave);
    Slot(Q("Font Size"))->SetVInteger(11);
    Slot(Q("Download Folder"))->SetValue(downloads);
    Slot(Q("Delimiter"))->SetValue(Q("|"));
    Slot(Q("GUI MaxInteger Digits"))->SetValue(Q("4"));
    Agent->SetOnline(true);
    // The handler tells the exit from the menu command by this flag alone, as the message is the
    // same. It is cleared at once so that the restart below is not taken for a closing program.
    ApplicationClosing = c.Closing;
    Send(msgSaveUserInterface);
    ApplicationClosing = false;

    // Font and formatters go back to their defaults, so that an 11 or a kept number format found
    // after the restart can come from the settings file alone.
    GlobalFont().setPointSize(9);
    ResetFormatters();
    Remake();
    EXPECT_EQ(Slot(Q("Font Size"))->VInteger(), c.FontKept ? 11 : 9);
    EXPECT_EQ(Agent->DownloadFolder() == downloads, c.SettingsKept);
    EXPECT_EQ(Agent->GetDelimiter() == QLatin1Char('|'), c.SettingsKept);
    EXPECT_EQ(Slot(Q("GUI MaxInteger Digits"))->Value() == Q("4"), c.SettingsKept);
    // At an exit the switch is saved with the other settings, whatever its value. The menu command
    // does not save it: in the third row it was set to false, but the restart brings back the
    // default, true.
    EXPECT_EQ(Slot(Q("Auto Save User Interface"))->VBoolean(), c.Closing ? c.AutoSave : true);
    // The online switch follows the last explicit save only.
    EXPECT_FALSE(Agent->GetOnline());
  }
}

TEST_F(TSystemAgentTest, FolderNamesBeyondWindows1252SurviveARestart) {
  // Windows-1252 has both the ü and the euro sign, so the second name fits the one-byte encoding.
  // It has no Cyrillic or Chinese characters, so the first name needs UTF-8.
  const struct {
    const char* Name;
    bool Utf8;
  } cases[] = {{"Данные 数据", true}, {"Müller €", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QFile::remove(Home() + Q("/pemla.ini"));
    Remake();
    const QString folder = Home() + QLatin1Char('/') + Q(c.Name);
    Slot(Q("Download Folder"))->SetValue(folder);
    Send(msgSaveAgent);
    QFile ini(Home() + Q("/pemla.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray bytes = ini.readAll();
    ini.close();
    // These three bytes are the UTF-8 byte order mark. It is expected just where the text does not
    // fit Windows-1252, so the two encodings can be told apart when the file is read.
    EXPECT_EQ(bytes.startsWith("\xEF\xBB\xBF"), c.Utf8);
    // A conversion that cannot express a character puts a question mark in its place. The folder
    // made at the next start would then carry the wrong name.
    EXPECT_FALSE(bytes.contains('?'));

    Remake();
    EXPECT_EQ(Agent->DownloadFolder(), folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
  }
  // No stand-in folder was made.
  for (const QString& name : QDir(Home()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    EXPECT_FALSE(name.contains(QLatin1Char('?'))) << name.toStdString();
}

TEST_F(TSystemAgentTest, DamagedPemlaIniIsKeptAsideAndTheDefaultsApply) {
  const QString ini = Home() + Q("/pemla.ini");
  // The order of the rows matters: the file set aside in one round stays there, so the next gets
  // -2 and then -3 at the end of its name. The first row gives its length because the zero bytes
  // would end the text early, and its literal is split because the E would otherwise be read as
  // part of the hex number.
  const struct {
    QByteArray Bytes;
    QString Problem;
    QString Aside;
  } cases[] = {
      {QByteArray("\x7F"
                  "ELF\x02\x01\x01\x00\x00<sn>Delimiter</sn>",
                  20),
       Q("The file holds binary data."), ini + Q(".damaged")},
      {QByteArray("[Settings]\r\nDelimiter=|\r\n"), Q("The file holds no settings."),
       ini + Q(".damaged-2")},
      // A font name of a size no setting has.
      {QByteArray("<sn>Delimiter</sn><si>0</si><sv>|</sv>\r\n<sn>Font Name</sn><si>0</si><sv>") +
           QByteArray(100000, 'x') + QByteArray("</sv>\r\n"),
       Q("A line of the file is longer than 65536 bytes."), ini + Q(".damaged-3")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Problem.toStdString());
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.Bytes);
    file.close();
    Remake();
    // The third file begins with a sound Delimiter line, yet the semicolon applies: a damaged file
    // is refused as a whole, not line by line.
    EXPECT_EQ(Agent->GetDelimiter(), QLatin1Char(';'));
    const TInfo* notice = FindNotice(itFailed, ini);
    ASSERT_NE(notice, nullptr);
    // The notices of the three rounds carry the same path, so the name of the file set aside shows
    // that this one belongs to the present round.
    EXPECT_EQ(notice->Argument2(),
              c.Problem + Q(" It is kept as ") + c.Aside + Q(". The default settings apply."));
    // The file is moved out of the way with its bytes unchanged, so the user can still recover
    // something from it and the next save cannot write over it.
    EXPECT_FALSE(QFileInfo::exists(ini));
    QFile aside(c.Aside);
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), c.Bytes);
  }
  // The next save writes a sound file, read at the next start without a notice.
  Slot(Q("Delimiter"))->SetValue(Q("|"));
  Send(msgSaveAgent);
  // The count goes on across a restart, so the number before it is what the later one is compared
  // with.
  const int failed = InfoCenter().FailedCount();
  Remake();
  EXPECT_EQ(Agent->GetDelimiter(), QLatin1Char('|'));
  EXPECT_EQ(InfoCenter().FailedCount(), failed);
}

TEST_F(TSystemAgentTest, SaveThatCannotWriteGivesAFailedNoticeWithTheFileAndTheError) {
  Make();
  const QString blocker = Home() + Q("/blocker");
  QFile file(blocker);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QString readOnly = Home() + Q("/read-only");
  ASSERT_TRUE(QDir().mkpath(readOnly));
  // The right to enter the folder stays; just writing is taken away, so creating the settings file
  // is what fails.
  QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
  // The first folder lies below a plain file and cannot exist, which fails for the superuser too.
  // The second exists but refuses new files.
  const QString folders[] = {blocker + Q("/home"), readOnly};
  for (const QString& folder : folders) {
    SCOPED_TRACE(folder.toStdString());
    // The superuser writes into read-only folders anyway.
    if (QFileInfo(folder).isWritable()) continue;
    // The agent was made with a usable data folder. The change still takes effect, because the
    // path of the settings file is worked out again when it saves.
    qputenv("PEMLA_HOME", folder.toUtf8());
    Dialog.Texts.clear();
    Slot(Q("Delimiter"))->SetValue(Q("|"));
    Send(msgSaveAgent);
    const TInfo* notice = FindNotice(itFailed, folder + Q("/pemla.ini"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->FreeText(), Q("Saving settings"));
    // The wording comes from the system, so the test asks just for some text and compares it with
    // the dialog further down.
    EXPECT_FALSE(notice->Argument2().isEmpty());
    // The change is still unsaved, so the exit tries again; nothing else would show that failure.
    EXPECT_TRUE(Slot(Q("Delimiter"))->RegistryModified());
    ApplicationClosing = true;
    Send(msgSaveUserInterface);
    ApplicationClosing = false;
    qputenv("PEMLA_HOME", Home().toUtf8());
    // The texts were cleared before the first save, so the single entry also shows that an
    // explicit save reports its failure by notice alone, while the exit adds the dialog.
    ASSERT_EQ(Dialog.Texts.size(), 1);
    EXPECT_EQ(Dialog.Captions.last(), Q("Error"));
    EXPECT_EQ(Dialog.Texts.last(), Q("Unable to save the settings:|") + folder +
                                       Q("/pemla.ini|Error: ") +
                                       FindNotice(itFailed, folder + Q("/pemla.ini"))->Argument2());
  }
  // The right to write returns so that the sandbox can be cleared away.
  QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(TSystemAgentTest, NumberFormatMessagesSetTheScreenFormat) {
  Make();
  // Option1 chooses the setting: 1 the integer digits, 2 the decimals, 3 the separator. Option2 is
  // the value, where the separator takes 0 for the comma and 1 for the point. The rows build on
  // each other: the 7 set in the first is still expected in the last.
  const struct {
    int Option1;
    int Option2;
    int Integers;
    int Decimals;
    QChar Separator;
  } cases[] = {
      {1, 7, 7, 2, QLatin1Char(',')},
      {2, 3, 7, 3, QLatin1Char(',')},
      {3, 1, 7, 3, QLatin1Char('.')},
      {4, 0, 7, 3, QLatin1Char('.')}, // no such setting: nothing changes
      {3, 0, 7, 3, QLatin1Char(',')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Option1 << "/" << c.Option2);
    Send(msgSetNumberFormat, c.Option1, c.Option2);
    EXPECT_EQ(GUIFormatText().MaxIntegerDigits(), c.Integers);
    EXPECT_EQ(GUIFormatText().FixDecimalDigits(), c.Decimals);
    EXPECT_EQ(GUIFormatText().DecimalSeparator(), c.Separator);
  }
  // The message has to reach the slot as well as the formatter, since the slot is what gets saved.
  EXPECT_EQ(Slot(Q("GUI MaxInteger Digits"))->Value(), Q("7"));
}

TEST_F(TSystemAgentTest, NumberMenusCheckTheSettingAndSendItsMessage) {
  Make();
  QMenu integers;
  QMenu separators;
  Agent->GUIComponentsIntegerDigits()->AddControl(std::make_unique<TMenuActionHost>(&integers));
  Agent->GUIComponentsDecimalSeparator()->AddControl(
      std::make_unique<TMenuActionHost>(&separators));
  Slot(Q("GUI MaxInteger Digits"))->SetValue(Q("4"));
  // The menus must be added before Finalize, as the test expects their entries to be complete once
  // they open.
  Agent->Finalize();
  // As the user opens them.
  Q_EMIT integers.aboutToShow();
  Q_EMIT separators.aboutToShow();

  // The ten entries stand for 0 to 9 digits, so the position equals the setting: entry 4 is
  // checked for the value "4", and triggering entry 6 sets "6".
  ASSERT_EQ(integers.actions().size(), 10);
  EXPECT_TRUE(integers.actions().at(4)->isChecked());
  EXPECT_FALSE(integers.actions().at(5)->isChecked());
  ASSERT_EQ(separators.actions().size(), 2);
  EXPECT_EQ(separators.actions().at(0)->text(), Q("Comma"));
  EXPECT_EQ(separators.actions().at(1)->text(), Q("Point"));

  integers.actions().at(6)->trigger();
  EXPECT_EQ(Slot(Q("GUI MaxInteger Digits"))->Value(), Q("6"));
  separators.actions().at(1)->trigger();
  EXPECT_EQ(GUIFormatText().DecimalSeparator(), QLatin1Char('.'));
}

TEST_F(TSystemAgentTest, FontPresetsSetTheGlobalFontAndTheSlots) {
  Make();
  // The larger preset comes first, so that the step back to 9 is a real change even if the font
  // started at 9.
  for (int option : {1, 0}) {
    SCOPED_TRACE(option);
    Send(msgFontChanged, option);
    const int size = option == 1 ? 14 : 9;
    EXPECT_EQ(GlobalFont().pointSize(), size);
    EXPECT_EQ(Slot(Q("Font Size"))->VInteger(), size);
    EXPECT_EQ(Slot(Q("Font Name"))->Value(), GlobalFont().family());
  }
  EXPECT_EQ(Slot(Q("Font Size"))->IntegerMin(), 8);
  EXPECT_EQ(Slot(Q("Font Size"))->IntegerMax(), 72);
}

TEST_F(TSystemAgentTest, CustomizedFontSizeOutsideTheLimitsIsRefused) {
  Make();
  const struct {
    int Chosen;
    int Size;
    bool Refused;
  } cases[] = {{6, 9, true}, {80, 9, true}, {12, 12, false}};
  // Sets the size to 9, the former value that the two refused sizes must leave in place.
  Send(msgFontChanged, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Chosen);
    Dialog.Texts.clear();
    // Option 2 opens a modal dialog, and Send does not return until it is closed. The timer is
    // therefore set beforehand and fires inside the dialog's own event loop. The reference to c
    // stays valid because Send ends within the same round.
    QTimer::singleShot(0, [&c] {
      auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      QFont font = dialog->currentFont();
      font.setPointSize(c.Chosen);
      dialog->setCurrentFont(font);
      dialog->accept();
    });
    Send(msgFontChanged, 2);
    EXPECT_EQ(Slot(Q("Font Size"))->VInteger(), c.Size);
    EXPECT_EQ(GlobalFont().pointSize(), c.Size);
    // The limits are those of the Font Size slot: 6 lies below 8 and 80 above 72, so both bring
    // the message, while 12 is taken without one.
    EXPECT_EQ(
        Dialog.Texts,
        c.Refused
            ? QStringList{Q(
                  "Value is out of range.|Allowed values: 8 to 72.|The former value is kept.")}
            : QStringList());
  }
}

TEST_F(TSystemAgentTest, SlotRulesFollowTheProxySwitchAndTheAdministrator) {
  TFakeUserAgent user(Q("2"));
  // The user agent is set before Make, so that the rules can ask for the user from the start.
  Services().UserAgent = &user;
  Make();
  EXPECT_FALSE(Slot(Q("Proxy Host"))->Enabled());
  Slot(Q("Use Proxy Server"))->SetVBoolean(true);
  EXPECT_TRUE(Slot(Q("Proxy Host"))->Enabled());
  EXPECT_TRUE(Slot(Q("Proxy Port"))->Enabled());

  const struct {
    const char* UserID;
    bool SystemFolderEditable;
    bool DevelopmentEnabled;
  } cases[] = {{"2", false, false}, {"1", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.UserID);
    // The agent is not made again between the users. The rules must ask for the present user at
    // each query instead of remembering an answer.
    user.UserID = Q(c.UserID);
    EXPECT_EQ(Slot(Q("System Metadata Folder"))->Editable(), c.SystemFolderEditable);
    EXPECT_TRUE(Slot(Q("Temporary Folder"))->Editable());
    EXPECT_EQ(Slot(Q("Setup Folder"))->Enabled(), c.DevelopmentEnabled);
  }
  // Folder edits wait for the window's Ok; the others are taken at once.
  EXPECT_FALSE(Slot(Q("Project Library"))->AutoAccept());
  EXPECT_TRUE(Slot(Q("Delimiter"))->AutoAccept());
  // The fake user lives on this test's stack and is gone before TearDown destroys the agent, so
  // the services must let go of it here.
  Services().UserAgent = nullptr;
}

TEST_F(TSystemAgentTest, IniFolderChangeCopiesTheIniFiles) {
  Make();
  const QString former = Agent->IniFolder();
  QFile ini(former + Q("/Time.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("x");
  ini.close();
  const QString moved = Home() + Q("/OtherIni");
  // The files are copied within SetValue, so the result can be checked right afterwards.
  Slot(Q("Ini Folder"))->SetValue(moved);
  EXPECT_EQ(Agent->IniFolder(), moved);
  EXPECT_TRUE(QFileInfo::exists(moved + Q("/Time.ini")));

  // A folder that cannot be made: the user is told and the former value comes back.
  const QString blocked = former + Q("/Time.ini/sub");
  Slot(Q("Ini Folder"))->SetValue(blocked);
  EXPECT_EQ(Agent->IniFolder(), moved);
  ASSERT_FALSE(Dialog.Texts.isEmpty());
  EXPECT_EQ(Dialog.Texts.last(), Q("Unable to transfer Ini-Files to:|") + blocked +
                                     Q("|The former setting will be restored."));
}

TEST_F(TSystemAgentTest, DatabaseFolderChangeMovesTheTablesOrRestoresTheSetting) {
  Make();
  // The manager is owned by the same container as the agent. A change of the folder setting has to
  // reach it, since it works on the tables in that folder.
  auto* users = MakeAgent<TUserProxyManager>({.Owner = Container.get()});
  ASSERT_EQ(users->InstallShippedTables(), QString());
  // The manager has to be connected to the former folder first, so that the change finds tables in
  // use that must follow.
  users->Connect();
  const QString former = Agent->UserMetadataXMLFolder();
  ASSERT_EQ(users->DatabaseFolder(), former);
  const QStringList tables = QDir(former).entryList(QDir::Files);

  const QString moved = Home() + Q("/Elsewhere/userXML");
  Slot(Q("User Metadata XML Folder"))->SetValue(moved);
  EXPECT_EQ(Agent->UserMetadataXMLFolder(), moved);
  EXPECT_EQ(QDir(moved).entryList(QDir::Files), tables);
  // Moving the files is not enough: the manager must work on the new folder too, or later changes
  // would go to the former place.
  EXPECT_EQ(users->DatabaseFolder(), moved);
  EXPECT_TRUE(Dialog.Texts.isEmpty());

  // A folder holding other files is not written over: the user is told, the setting comes back.
  const QString taken = Home() + Q("/Taken");
  QDir().mkpath(taken);
  QFile notes(taken + Q("/notes.txt"));
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.close();
  Slot(Q("User Metadata XML Folder"))->SetValue(taken);
  EXPECT_EQ(Agent->UserMetadataXMLFolder(), moved);
  EXPECT_EQ(users->DatabaseFolder(), moved);
  EXPECT_EQ(QDir(taken).entryList(QDir::Files), QStringList{Q("notes.txt")});
  // The successful move above showed no text, so the one entry belongs to the refused folder. The
  // reason between the beginning and the end of the text is left open.
  ASSERT_EQ(Dialog.Texts.size(), 1);
  EXPECT_TRUE(
      Dialog.Texts.last().startsWith(Q("Unable to transfer User Database files to:|") + taken));
  EXPECT_TRUE(Dialog.Texts.last().endsWith(Q("|The former setting will be restored.")));
}

TEST_F(TSystemAgentTest, BackupZipsTablesIniFilesAndSettings) {
  Make();
  const QString systemXML = Agent->SystemMetadataXMLFolder();
  ASSERT_TRUE(QDir().mkpath(systemXML + Q("/sub")));
  for (const QString& file : {systemXML + Q("/Table.xml"), systemXML + Q("/sub/Deep.xml"),
                              Agent->IniFolder() + Q("/Time.ini")}) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("content");
  }
  // The backup takes the settings file from the disk, so it has to be saved once before it can be
  // among the entries.
  Send(msgSaveAgent);

  // The time comes from the test's clock, which makes the name of the archive predictable.
  EXPECT_EQ(TSystemAgent::TimeStampBackupFileName(Q("x.zip")),
            ALTFormatText().DateTimeToText(FClock.Now()) + Q(" x.zip"));
  ASSERT_TRUE(Agent->BackupApplication());
  const QString archive = Agent->LastBackupFile();
  EXPECT_EQ(archive, Home() + QLatin1Char('/') +
                         TSystemAgent::TimeStampBackupFileName(Q("pemla-backup.zip")));
  ASSERT_TRUE(QFileInfo::exists(archive));

  // Unpacks the archive into a temporary folder and lists the files found there. If unpacking
  // fails the list is empty, which the comparisons below report as a difference.
  const auto entries = [&archive] {
    QTemporaryDir out;
    QStringList names;
    if (!ExtractZipArchive(archive, out.path())) return names;
    QDirIterator it(out.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
      names << it.next().mid(out.path().size() + 1);
    // Sorting goes by character code: capitals come before the underscore, and that before small
    // letters. The expected lists keep this order, with Repositories, then _system, then
    // pemla.ini.
    names.sort();
    return names;
  };
  // Entries are relative to the data folder, so the backup restores anywhere; the program is
  // reinstalled, not restored.
  EXPECT_EQ(entries(),
            QStringList({Q("Repositories/Ini/Time.ini"), Q("_system/Metadata/systemXML/Table.xml"),
                         Q("_system/Metadata/systemXML/sub/Deep.xml"), Q("pemla.ini")}));
  // A folder outside the data folder goes in under its own name.
  QTemporaryDir elsewhere;
  Slot(Q("Ini Folder"))->SetValue(elsewhere.path() + Q("/Ini"));
  ASSERT_EQ(Agent->IniFolder(), elsewhere.path() + Q("/Ini"));
  // The clock has not moved, so the second archive has the same name and replaces the first.
  // Reading the same path again shows the new entries.
  ASSERT_TRUE(Agent->BackupApplication());
  EXPECT_EQ(entries(), QStringList({Q("Ini/Time.ini"), Q("_system/Metadata/systemXML/Table.xml"),
                                    Q("_system/Metadata/systemXML/sub/Deep.xml"), Q("pemla.ini")}));
  const TInfo* done = FindNotice(itDone, QString());
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->FreeText(), Q("Backup file: ") + archive);

  // The menu command says where it wrote.
  Send(msgBackupApplication);
  EXPECT_EQ(Dialog.Texts.last(), Q("Application backup written to:|") + archive);
}

TEST_F(TSystemAgentTest, BackupThatCannotWriteItsArchiveFailsAndLeavesNoFile) {
  Make();
  QFile ini(Agent->IniFolder() + Q("/Time.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.close();
  const QString file = Home() + Q("/blocker");
  QFile blocker(file);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The archive goes into the data folder, which is now below a plain file.
  qputenv("PEMLA_HOME", (file + Q("/home")).toUtf8());
  // Counted before the attempt, so that exactly one failed notice can be expected for it.
  const int failed = InfoCenter().FailedCount();
  QString error;
  EXPECT_FALSE(Agent->BackupApplication(&error));
  EXPECT_EQ(InfoCenter().FailedCount(), failed + 1);
  // The path of the last backup is set by a successful run, so a failed one must not leave the
  // name of an archive that does not exist.
  EXPECT_TRUE(Agent->LastBackupFile().isEmpty());
  const QString archive =
      file + Q("/home/") + TSystemAgent::TimeStampBackupFileName(Q("pemla-backup.zip"));
  EXPECT_FALSE(QFileInfo::exists(archive));
  // The notice names the archive and the system's error.
  const TInfo* notice = FindNotice(itFailed, archive);
  ASSERT_NE(notice, nullptr);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(notice->ExceptionText(), error);

  // The menu command tells the user at once.
  Send(msgBackupApplication);
  // The variable returns after the second attempt, because the menu command must meet the same
  // blocked data folder as the direct call.
  qputenv("PEMLA_HOME", Home().toUtf8());
  EXPECT_EQ(Dialog.Captions.last(), Q("Error"));
  EXPECT_EQ(Dialog.Texts.last(),
            Q("Unable to create application backup zip file.|") + archive + Q("|Error: ") + error);
}

TEST_F(TSystemAgentTest, ProjectFilesAreRegisteredAndUnregisteredInTheUsersDataFolder) {
  Make();
  // Option 1 registers and 0 unregisters. Both files go below the data folder of the sandbox, so
  // the desktop of whoever runs the test is not changed.
  Send(msgRegisterProjectFiles, 1);
  EXPECT_EQ(GetFileAssociation(Q("plx")), Q("PEMLA Project File"));
  const QString desktop = FSandbox->DataHome() + Q("/applications/pemla-project-file.desktop");
  const QString mime = FSandbox->DataHome() + Q("/mime/packages/pemla-project-file.xml");
  ASSERT_TRUE(QFileInfo::exists(desktop));
  ASSERT_TRUE(QFileInfo::exists(mime));
  QFile mimeFile(mime);
  ASSERT_TRUE(mimeFile.open(QIODevice::ReadOnly));
  EXPECT_TRUE(mimeFile.readAll().contains("*.plx"));
  QFile desktopFile(desktop);
  ASSERT_TRUE(desktopFile.open(QIODevice::ReadOnly));
  EXPECT_TRUE(desktopFile.readAll().contains("MimeType=application/x-pemla-project-file;"));
  ASSERT_FALSE(Dialog.Texts.isEmpty());
  EXPECT_EQ(Dialog.Texts.last(), Q("PEMLA project files (*.plx) registered."));

  Send(msgRegisterProjectFiles, 0);
  EXPECT_TRUE(GetFileAssociation(Q("plx")).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(desktop));
  EXPECT_EQ(Dialog.Texts.last(), Q("PEMLA project files (*.plx) unregistered."));
  // Nothing left to remove: no message.
  const qsizetype shown = Dialog.Texts.size();
  Send(msgRegisterProjectFiles, 0);
  EXPECT_EQ(Dialog.Texts.size(), shown);
}

TEST_F(TSystemAgentTest, AMovedOrCopiedDataFolderKeepsItsFoldersSettingsAndItems) {
  const QStringList ownFolders = {Q("User Data Folder"),
                                  Q("Library Folder"),
                                  Q("Project Library"),
                                  Q("Resource Library"),
                                  Q("Report Library"),
                                  Q("Model Library"),
                                  Q("Repository Folder"),
                                  Q("User Metadata Folder"),
                                  Q("User Metadata XML Folder"),
                                  Q("User Metadata Backup Folder"),
                                  Q("Ini Folder"),
                                  Q("Download Folder"),
                                  Q("System Metadata Folder"),
                                  Q("System Metadata XML Folder"),
                                  Q("System Metadata Backup Folder"),
                                  Q("Temporary Folder")};
  // After a move, a path to the former place leads nowhere. After a copy it would still work
  // unnoticed, so the copy shows whether the agent really uses the new place.
  for (const bool moved : {true, false}) {
    SCOPED_TRACE(moved ? "moved" : "copied");
    QTemporaryDir place;
    const QString first = place.path() + Q("/A");
    const QString second = place.path() + Q("/B");
    qputenv("PEMLA_HOME", first.toUtf8());
    Remake();
    Slot(Q("Delimiter"))->SetValue(Q("|"));
    QFile item(Agent->ProjectLibrary() + Q("/Model.plx"));
    ASSERT_TRUE(item.open(QIODevice::WriteOnly));
    item.close();
    Send(msgSaveAgent);
    // The agent ends before its data folder is renamed or copied, so that nothing is still working
    // in it.
    Container.reset();
    // The settings name the folders of the data folder relative to it.
    EXPECT_TRUE(IniBytes(first).contains(IniLine("Project Library", Q("Libraries/Projects"))));
    // The data folder itself is saved as a dot, so the file holds no absolute path that would tie
    // it to the first place.
    EXPECT_TRUE(IniBytes(first).contains(IniLine("User Data Folder", Q("."))));
    if (moved)
      ASSERT_TRUE(QDir().rename(first, second));
    else
      ASSERT_TRUE(CopyDataFolder(first, second));
    // After a move the former folder is gone and the listing is empty. The comparison below then
    // shows that the start did not create it anew.
    const QStringList before = DataFolderListing(first);

    qputenv("PEMLA_HOME", second.toUtf8());
    Make();
    qputenv("PEMLA_HOME", Home().toUtf8());
    for (const QString& name : ownFolders) {
      SCOPED_TRACE(name.toStdString());
      EXPECT_TRUE(Slot(name)->Value().startsWith(second)) << Slot(name)->Value().toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(Agent->ProjectLibrary() + Q("/Model.plx")));
    EXPECT_EQ(Agent->GetDelimiter(), QLatin1Char('|'));
    EXPECT_TRUE(Dialog.Texts.isEmpty());
    // Nothing was made or changed at the former place.
    EXPECT_EQ(QFileInfo::exists(first), !moved);
    EXPECT_EQ(DataFolderListing(first), before);
    // The agent has to go before the temporary folder is removed at the end of the round.
    Container.reset();
  }
}

TEST_F(TSystemAgentTest, APemlaIniWithAbsoluteFoldersFromBeforeTakesThemFromTheNewDataFolder) {
  QTemporaryDir elsewhere;
  // The data folder the file was written in, which has moved here since.
  const QString former = elsewhere.path() + Q("/pemla");
  const QString downloads = elsewhere.path() + Q("/Downloads");
  // This folder must exist; a missing folder outside the data folder would bring up a question at
  // the start, and the check that no dialog was shown would fail.
  ASSERT_TRUE(QDir().mkpath(downloads));
  // The User Data Folder line tells where the file was written. Folders below that path are taken
  // over to the present data folder: former/Libraries/Projects becomes Libraries/Projects below
  // Home. Downloads lies beside the former folder, not below it, and keeps its path.
  WriteIni({IniLine("User Data Folder", former),
            IniLine("Library Folder", former + Q("/Libraries")),
            IniLine("Project Library", former + Q("/Libraries/Projects")),
            IniLine("Ini Folder", former + Q("/Repositories/Ini")),
            IniLine("System Metadata XML Folder", former + Q("/_system/Metadata/systemXML")),
            IniLine("Download Folder", downloads), IniLine("Delimiter", Q("|"))});
  Make();
  const struct {
    const char* Slot;
    QString Folder;
  } cases[] = {
      {"User Data Folder", Home()},
      {"Library Folder", Home() + Q("/Libraries")},
      {"Project Library", Home() + Q("/Libraries/Projects")},
      {"Ini Folder", Home() + Q("/Repositories/Ini")},
      {"System Metadata XML Folder", Home() + Q("/_system/Metadata/systemXML")},
      {"Download Folder", downloads}, // a folder of its own elsewhere stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Slot);
    EXPECT_EQ(Slot(Q(c.Slot))->Value(), c.Folder);
  }
  EXPECT_EQ(Agent->GetDelimiter(), QLatin1Char('|'));
  EXPECT_FALSE(QFileInfo::exists(former));
  EXPECT_TRUE(Dialog.Texts.isEmpty());

  Send(msgSaveAgent);
  const QByteArray saved = IniBytes();
  EXPECT_TRUE(saved.contains(IniLine("Project Library", Q("Libraries/Projects"))));
  EXPECT_TRUE(saved.contains(IniLine("Download Folder", downloads)));
  // One save is enough to turn the old absolute paths into relative ones, so the former place is
  // not named any more.
  EXPECT_FALSE(saved.contains(former.toUtf8()));
}

TEST_F(TSystemAgentTest, MissingFoldersOutsideTheDataFolderAreNamedAndMadeOnlyWithConsent) {
  QTemporaryDir elsewhere;
  const QStringList missing = {elsewhere.path() + Q("/gone/Downloads"),
                               elsewhere.path() + Q("/gone/Projects"),
                               elsewhere.path() + Q("/lost")};
  // This folder lies below a missing one that is named already, so it is not expected in the
  // question, but it is made together with the others on consent.
  const QString below = elsewhere.path() + Q("/lost/Models");
  Make();
  for (const auto& [slot, folder] :
       {std::pair{"Download Folder", missing.at(0)}, std::pair{"Project Library", missing.at(1)},
        std::pair{"Library Folder", missing.at(2)}, std::pair{"Model Library", below}})
    Slot(Q(slot))->SetValue(folder);
  Send(msgSaveAgent);
  Container.reset();
  const QString expected = Q("These folders of the configuration do not exist:|") +
                           missing.join(QLatin1Char('|')) + Q("|Create them at these places?");
  // The refusal comes first, because consent makes the folders and nothing would be missing in a
  // later round.
  for (const bool consent : {false, true}) {
    SCOPED_TRACE(consent ? "yes" : "no");
    TScriptedDialog answers;
    answers.Answers << TScriptedDialog::TAnswer{consent ? drFirst : drSecond};
    Services().DialogPresenter = &answers;
    const QStringList before = DataFolderListing(Home());
    // The missing folders are also printed to the standard error output, so that output is caught
    // just around the start.
    testing::internal::CaptureStderr();
    Remake();
    const QString printed = QString::fromLocal8Bit(testing::internal::GetCapturedStderr());
    // The scripted dialog ends with this round, so the services go back to the fixture's dialog
    // before an assertion can leave the test.
    Services().DialogPresenter = &Dialog;

    ASSERT_EQ(answers.Shown.size(), 1);
    EXPECT_EQ(answers.Shown.first().Text.join(QLatin1Char('|')), expected);
    for (const QString& folder : missing)
      EXPECT_TRUE(printed.contains(folder)) << printed.toStdString();
    EXPECT_EQ(Agent->StartDeclined(), !consent);
    for (const QString& folder : missing + QStringList{below})
      EXPECT_EQ(QFileInfo(folder).isDir(), consent) << folder.toStdString();
    // A declined start must leave the data folder as it was, with no files added and none of
    // another size.
    if (!consent) EXPECT_EQ(DataFolderListing(Home()), before);
  }
}

TEST_F(TSystemAgentTest, ASettingTakenAfterTheStartIsInPemlaIniAtOnce) {
  Make();
  // The start reads the settings and writes nothing.
  Slot(Q("Delimiter"))->SetValue(Q("|"));
  EXPECT_FALSE(QFileInfo::exists(Home() + Q("/pemla.ini")));
  // Finalize ends the start. From here on a changed setting is written at once, and the Delimiter
  // changed before it goes into the file with the next write.
  Agent->Finalize();
  Slot(Q("Proxy Port"))->SetVInteger(3128);
  EXPECT_TRUE(IniBytes().contains(IniLine("Proxy Port", Q("3128"))));
  EXPECT_TRUE(IniBytes().contains(IniLine("Delimiter", Q("|"))));

  // The interface settings follow the switch that keeps them at the exit.
  Slot(Q("Auto Save User Interface"))->SetVBoolean(false);
  Send(msgFontChanged, 1);
  EXPECT_FALSE(IniBytes().contains(IniLine("Font Size", Q("14"))));
  Slot(Q("Auto Save User Interface"))->SetVBoolean(true);
  // Switching the setting on writes the font size changed while it was off, without waiting for
  // another change of the font.
  EXPECT_TRUE(IniBytes().contains(IniLine("Font Size", Q("14"))));
  Send(msgFontChanged, 0);
  EXPECT_TRUE(IniBytes().contains(IniLine("Font Size", Q("9"))));
  // The online switch is kept by an explicit save only.
  Agent->SetOnline(true);
  EXPECT_FALSE(IniBytes().contains(IniLine("RemoteConnected", Q("1"))));

  // No exit: the next start finds them.
  Remake();
  EXPECT_EQ(Slot(Q("Proxy Port"))->VInteger(), 3128);
  EXPECT_EQ(Agent->GetDelimiter(), QLatin1Char('|'));
  EXPECT_FALSE(Agent->GetOnline());
}

TEST_F(TSystemAgentTest, ABrokenLineIsReportedKeepsTheDefaultAndIsWrittenBackUntilChanged) {
  const QString ini = Home() + Q("/pemla.ini");
  // Each row breaks in another way: no number, a number above the limit of 72, an unknown choice,
  // no switch value, a missing end, an index that is no number and a missing start. In the last
  // one the slot name cannot be relied on, so it counts as a line without a setting.
  const struct {
    QByteArray Line;
    const char* Slot; // empty: no slot can be read from the line
    const char* Default;
  } cases[] = {
      {"<sn>Proxy Port</sn><si>0</si><sv>abc</sv>", "Proxy Port", "8080"},
      {"<sn>Font Size</sn><si>0</si><sv>500</sv>", "Font Size", ""},
      {"<sn>GUI Decimal Separator</sn><si>0</si><sv>Semicolon</sv>", "GUI Decimal Separator",
       "Comma"},
      {"<sn>Use Proxy Server</sn><si>0</si><sv>perhaps</sv>", "Use Proxy Server", "0"},
      {"<sn>Delimiter</sn><si>0</si><sv>|", "Delimiter", ";"},
      {"<sn>Decimal Separator</sn><si>x</si><sv>.</sv>", "Decimal Separator", ","},
      {"sn>Proxy Host</sn><si>0</si><sv>cut.example</sv>", "", ""},
  };
  QList<QByteArray> lines{IniLine("Remote Host", Q("https://example.org"))};
  for (const auto& c : cases)
    lines << c.Line;
  WriteIni(lines);
  // A font set in pixels reports -1 as its point size, and 9 takes its place. The size is read
  // before Make, since the agent may change the global font.
  const QString fontSize =
      QString::number(GlobalFont().pointSize() > 0 ? GlobalFont().pointSize() : 9);
  Make();
  Agent->Finalize();

  const QStringList notices = IniNotices();
  // One notice per broken line in the order of the file, so the index of a notice is also the
  // index of its row.
  ASSERT_EQ(notices.size(), qsizetype(std::size(cases)));
  for (qsizetype i = 0; i < notices.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.Line.toStdString());
    const QString line = QString::fromUtf8(c.Line);
    if (*c.Slot) {
      EXPECT_EQ(notices.at(i), Q("The setting \"") + Q(c.Slot) +
                                   Q("\" cannot be read; its default applies and the line is "
                                     "kept as it is: ") +
                                   line);
      EXPECT_EQ(Slot(Q(c.Slot))->Value(), *c.Default ? Q(c.Default) : fontSize);
    } else {
      EXPECT_EQ(notices.at(i), Q("Line 8 holds no readable setting; it is kept as it is: ") + line);
    }
  }
  EXPECT_EQ(Slot(Q("Remote Host"))->Value(), Q("https://example.org"));

  // Every save writes the lines back as they were, whatever else changes.
  Slot(Q("Proxy Host"))->SetValue(Q("proxy.example"));
  Send(msgSaveAgent);
  ApplicationClosing = true;
  Send(msgSaveUserInterface);
  ApplicationClosing = false;
  QByteArray saved = IniBytes();
  EXPECT_TRUE(saved.contains(IniLine("Proxy Host", Q("proxy.example"))));
  for (const auto& c : cases)
    EXPECT_TRUE(saved.contains(c.Line + "\r\n")) << c.Line.toStdString();

  // A setting the user changes replaces its line.
  Slot(Q("Proxy Port"))->SetVInteger(3128);
  saved = IniBytes();
  EXPECT_TRUE(saved.contains(IniLine("Proxy Port", Q("3128"))));
  EXPECT_FALSE(saved.contains(cases[0].Line));
  Send(msgSaveAgent);
  EXPECT_FALSE(IniBytes().contains(cases[0].Line));
  Remake();
  EXPECT_EQ(Slot(Q("Proxy Port"))->VInteger(), 3128);
  // The first start gave seven notices and they are still listed. The second finds six broken
  // lines, as Proxy Port is repaired: 7 + 6 = 13, which is 2 * 7 - 1.
  EXPECT_EQ(IniNotices().size(), 2 * notices.size() - 1);
  EXPECT_EQ(Slot(Q("Proxy Host"))->Value(), Q("proxy.example"));
}

} // namespace
