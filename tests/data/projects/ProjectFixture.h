// A world for projects: the resource library with a quarterly and a monthly resource and their
// files, the project manager with its first project, data items that read and write their lines
// of the project file, and file dialogs that answer as scripted.
#pragma once

#include "DataFixture.h"

#include "core/files/vqn_ProjectFile.h"
#include "data/projects/vqn_ProjectAgent.h"
#include "data/projects/vqn_ProjectManager.h"

#include <QDir>
#include <QFile>
#include <QHash>

// A data item as the project drives it: on opening it takes its lines of the project file, on
// saving it writes them back (or WriteOnSave in their place) into the file held in memory.
class TProjectItem : public TAgent, public IDataItemAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TProjectItem(const TAgentCreateArgs& AArgs) : TAgent(AArgs) {}
  QString GetItemID() const override { return ID(); }
  QString GetItemCode() const override { return ID(); }

  // "open|loaded|progress text", "save|Option1|progress text", "clear|Option1", "close|Option1".
  QStringList Log;
  // "number|Text1|progress text" of the resource messages.
  QStringList ResourceLog;
  // The item's lines as read, by header.
  QHash<QString, QString> Lines;
  // A line to write in place of the one with its header.
  QString WriteOnSave;
  // Run when the item writes its lines.
  std::function<void()> OnSave;
  // Run when the item reads its lines.
  std::function<void()> OnRead;

  void MessageHandler(TAgentMessage& AMessage) override {
    const TMessagePackage* package = MessageCenter().ActivePackage();
    const QString progress = package ? package->ProgressText : QString();
    auto* project = dynamic_cast<IProjectAgent*>(AMessage.Sender.data());
    if (AMessage.ID == msgSaveProject && project) {
      Log << QStringLiteral("save|%1|%2").arg(AMessage.Option1).arg(progress);
      Save(project->GetDataFile());
    } else if (AMessage.ID == msgOpenProject && project) {
      Log << QStringLiteral("open|%1|%2").arg(project->GetLoaded() ? 1 : 0).arg(progress);
      Read(project->GetDataFile());
    } else if (AMessage.ID == msgClearProject || AMessage.ID == msgCloseProject) {
      Log << QStringLiteral("%1|%2")
                 .arg(AMessage.ID == msgClearProject ? QStringLiteral("clear")
                                                     : QStringLiteral("close"))
                 .arg(AMessage.Option1);
    } else if (AMessage.ID == msgResourceEditionChanged ||
               AMessage.ID == msgUpdateResourceEditions || AMessage.ID == msgLoadResources) {
      ResourceLog << QStringLiteral("%1|%2|%3").arg(AMessage.ID).arg(AMessage.Text1, progress);
    }
    TAgent::MessageHandler(AMessage);
  }

protected:
  // The time data only marks the item as one that has series.
  std::unique_ptr<IAgentTimeData> CreateTimeData() override {
    return std::make_unique<IAgentTimeData>();
  }

private:
  void Read(const TProjectFile* AFile) {
    if (OnRead) OnRead();
    Lines.clear();
    for (qsizetype i = 0; AFile && i < AFile->Count(); ++i)
      if (const TProjectLine* line = AFile->ProjectLines(i); line && line->ItemID() == ID())
        Lines.insert(line->Strings(0), line->TextLine());
  }
  void Save(TProjectFile* AFile) {
    if (OnSave) OnSave();
    if (!AFile) return;
    QHash<QString, QString> lines = Lines;
    if (!WriteOnSave.isEmpty()) {
      TProjectLine probe(AFile);
      probe.SetTextLine(WriteOnSave);
      lines.insert(probe.Strings(0), WriteOnSave);
    }
    for (auto it = lines.constBegin(); it != lines.constEnd(); ++it) {
      TProjectLine* line = AFile->ProjectLineByHeader(it.key());
      if (!line) line = AFile->AddProjectLine();
      line->SetTextLine(it.value());
    }
  }
};

inline const TAgentClass* TProjectItem::StaticAgentClass() {
  static const TAgentClass* cls = RegisterAgentClass<TProjectItem, TAgent>();
  return cls;
}

class TProjectFixture : public TResourceFixture {
protected:
  void SetUp() override {
    TResourceFixture::SetUp();
    AddCodeTable("PAMethod", 71,
                 {{"1", "FIX", "Fixed base", ""}, {"2", "CHN", "Chain-linked", ""}});
    AddCodeTable("CSAMethod", 72, {{"1", "X13", "X-13", ""}, {"2", "BV4", "Berlin", ""}});
    DefineResource("7", "bbk", "1", FrequencyQuarter);
    DefineResource("9", "ifo", "1", FrequencyMonth);
    MakeResourceManager();
    for (const char* id : {"7", "9"})
      Manager->Slots()
          ->GetSlotByName(QStringLiteral("Active Agents"))
          ->SetVIDChecked(QLatin1String(id), true);
    TProjectManager::SetFileDialog(
        [this](bool ASave, const QString& AFolder, const QString& AFile) {
          FileDialogs << QStringLiteral("%1|%2|%3")
                             .arg(ASave ? QStringLiteral("save") : QStringLiteral("open"), AFolder,
                                  AFile);
          return NextDialogFile;
        });
  }
  void TearDown() override {
    TProjectManager::SetFileDialog({});
    TResourceFixture::TearDown();
  }

  // The files of a resource's folder, each with a line of text.
  void AddResourceFiles(const QString& AID, const QStringList& ANames) {
    for (const QString& name : ANames)
      WriteText(Resource(AID)->Folder() + QLatin1Char('/') + name, "x");
  }
  TProjectManager* MakeProjectManager() {
    ProjectManager = MakeManager<TProjectManager>();
    return ProjectManager;
  }
  TProjectItem* MakeItem(const char* AID) {
    return ::MakeAgent<TProjectItem>(
        {.Owner = Container.get(), .IntraClassID = QLatin1String(AID)});
  }
  // A copy of a fixture under the temporary home, at the name given.
  QString CopyFixture(const QString& AFixture, const QString& AName) {
    const QString target = HomePath() + QStringLiteral("/Projects/") + AName;
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(FixturePath(AFixture), target));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
  }
  TSlot* Slot(const TAgent* AAgent, const QString& AName) const {
    return AAgent->Slots()->GetSlotByName(AName);
  }
  QString Value(const TAgent* AAgent, const QString& AName) const {
    const TSlot* slot = Slot(AAgent, AName);
    return slot ? slot->Value() : QStringLiteral("<no slot>");
  }
  TProjectAgent* Active() const { return ProjectManager->ActiveProject(); }
  // The texts of the dialogs shown, lines joined by "|".
  QStringList DialogTexts() const {
    QStringList texts;
    for (const TScriptedDialog::TShown& shown : Dialog.Shown)
      texts << shown.Text.join(QLatin1Char('|'));
    return texts;
  }

  TProjectManager* ProjectManager{nullptr};
  QStringList FileDialogs;
  QString NextDialogFile;
};
