// The system agent: folders, the settings file, number format and font settings, backup and file
// association.
#include "FakeServices.h"
#include "TestUtils.h"

#include "all_Files.h"
#include "all_System.h"
#include "all_Text.h"
#include "vqn_Classes.h"
#include "vqn_Containers.h"
#include "vqn_GUIActionHost.h"
#include "vqn_Infos.h"
#include "vqn_LocalProxyManager.h"
#include "vqn_MessageIDs.h"
#include "vqn_ModalDialog.h"
#include "vqn_SlotLists.h"
#include "vqn_Slots.h"
#include "vqn_SystemAgent.h"
#include "vqn_Variables.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

QString Q(const char* AText) {
  return QString::fromUtf8(AText);
}

class TSystemAgentTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    ApplicationClosing = false;
    FSandbox.emplace();
    Services().DialogPresenter = &Dialog;
  }
  void TearDown() override {
    Container.reset();
    ApplicationClosing = false;
    FSandbox.reset();
    TPemlaTest::TearDown();
  }
  TSystemAgent* Make() {
    if (!Container) Container = std::make_unique<TAgentContainer>();
    Agent = TSystemAgent::Create(Container.get());
    return Agent;
  }
  void Remake() {
    Container.reset();
    Make();
  }
  TSlot* Slot(const QString& AName) const { return Agent->Slots()->GetSlotByName(AName); }
  void Send(qint32 AMessageID, qint32 AOption1 = 0, qint32 AOption2 = 0) {
    TAgentMessage message;
    message.ID = AMessageID;
    message.Option1 = AOption1;
    message.Option2 = AOption2;
    Agent->MessageHandler(message);
  }
  QString Home() const { return HomePath(); }

  std::optional<TDesktopSandbox> FSandbox;
  TRecordingDialog Dialog;
  std::unique_ptr<TAgentContainer> Container;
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

  Container.reset();
  EXPECT_EQ(Services().SystemAgent, nullptr);
}

TEST_F(TSystemAgentTest, FoldersThatCannotBeMadeAreReported) {
  const QString file = Home() + Q("/plain-file");
  QFile plain(file);
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  qputenv("PEMLA_HOME", file.toUtf8());
  Make();
  EXPECT_FALSE(Agent->FoldersReady());
  qputenv("PEMLA_HOME", Home().toUtf8());
}

TEST_F(TSystemAgentTest, SavedSettingsComeBackFromPemlaIni) {
  Make();
  Slot(Q("Delimiter"))->SetValue(Q("|"));
  Slot(Q("Proxy Port"))->SetVInteger(3128);
  Slot(Q("Use Proxy Server"))->SetVBoolean(true);
  Slot(Q("GUI Decimal Separator"))->SetValueIndex(1);
  Slot(Q("Font Size"))->SetVInteger(12);
  Agent->SetOnline(true);
  Send(msgSaveAgent);
  ASSERT_TRUE(QFileInfo::exists(Home() + Q("/pemla.ini")));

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

TEST_F(TSystemAgentTest, SaveUserInterfaceWritesTheIniUnlessClosingWithAutoSaveOff) {
  const struct {
    bool Closing;
    bool AutoSave;
    bool Written;
  } cases[] = {{true, false, false}, {true, true, true}, {false, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Closing << c.AutoSave);
    QFile::remove(Home() + Q("/pemla.ini"));
    Remake();
    Slot(Q("Auto Save User Interface"))->SetVBoolean(c.AutoSave);
    Slot(Q("Font Size"))->SetVInteger(11);
    ApplicationClosing = c.Closing;
    Send(msgSaveUserInterface);
    ApplicationClosing = false;
    EXPECT_EQ(QFileInfo::exists(Home() + Q("/pemla.ini")), c.Written);
    if (c.Written) {
      Remake();
      EXPECT_EQ(Slot(Q("Font Size"))->VInteger(), 11);
    }
  }
}

TEST_F(TSystemAgentTest, NumberFormatMessagesSetTheScreenFormat) {
  Make();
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
  Agent->Finalize();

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

TEST_F(TSystemAgentTest, SlotRulesFollowTheProxySwitchAndTheAdministrator) {
  TFakeUserAgent user(Q("2"));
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
    user.UserID = Q(c.UserID);
    EXPECT_EQ(Slot(Q("System Metadata Folder"))->Editable(), c.SystemFolderEditable);
    EXPECT_TRUE(Slot(Q("Temporary Folder"))->Editable());
    EXPECT_EQ(Slot(Q("Setup Folder"))->Enabled(), c.DevelopmentEnabled);
  }
  // Folder edits wait for the window's Ok; the others are taken at once.
  EXPECT_FALSE(Slot(Q("Project Library"))->AutoAccept());
  EXPECT_TRUE(Slot(Q("Delimiter"))->AutoAccept());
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
  auto* users = MakeAgent<TUserProxyManager>({.Owner = Container.get()});
  ASSERT_EQ(users->InstallShippedTables(), QString());
  users->Connect();
  const QString former = Agent->UserMetadataXMLFolder();
  ASSERT_EQ(users->DatabaseFolder(), former);
  const QStringList tables = QDir(former).entryList(QDir::Files);

  const QString moved = Home() + Q("/Elsewhere/userXML");
  Slot(Q("User Metadata XML Folder"))->SetValue(moved);
  EXPECT_EQ(Agent->UserMetadataXMLFolder(), moved);
  EXPECT_EQ(QDir(moved).entryList(QDir::Files), tables);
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
  ASSERT_EQ(Dialog.Texts.size(), 1);
  EXPECT_TRUE(Dialog.Texts.last().startsWith(Q("Unable to transfer User Database files to:|") + taken));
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
  Send(msgSaveAgent);

  EXPECT_EQ(TSystemAgent::TimeStampBackupFileName(Q("x.zip")),
            ALTFormatText().DateTimeToText(FClock.Now()) + Q(" x.zip"));
  ASSERT_TRUE(Agent->BackupApplication());
  const QString archive = Agent->LastBackupFile();
  EXPECT_EQ(archive, Home() + QLatin1Char('/') +
                         TSystemAgent::TimeStampBackupFileName(Q("pemla-backup.zip")));
  ASSERT_TRUE(QFileInfo::exists(archive));

  QTemporaryDir out;
  ASSERT_TRUE(ExtractZipArchive(archive, out.path()));
  // Each entry keeps its full path below the root.
  for (const QString& file : {systemXML + Q("/Table.xml"), systemXML + Q("/sub/Deep.xml"),
                              Agent->IniFolder() + Q("/Time.ini"), Home() + Q("/pemla.ini")}) {
    SCOPED_TRACE(file.toStdString());
    EXPECT_TRUE(QFileInfo::exists(out.path() + file));
  }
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
  const int failed = InfoCenter().FailedCount();
  EXPECT_FALSE(Agent->BackupApplication());
  qputenv("PEMLA_HOME", Home().toUtf8());
  EXPECT_EQ(InfoCenter().FailedCount(), failed + 1);
  EXPECT_TRUE(Agent->LastBackupFile().isEmpty());
}

TEST_F(TSystemAgentTest, ProjectFilesAreRegisteredAndUnregisteredInTheUsersDataFolder) {
  Make();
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

} // namespace
