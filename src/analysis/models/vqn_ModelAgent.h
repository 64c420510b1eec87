// Model agents (TModelAgent): one econometric model, its links and items, the folders and files of
// its edition below the active project's model folder, and the run of its modelling program.
#pragma once

#include "core/agents/vqn_Agents.h"
#include "core/bus/vqn_MessageIDs.h"
#include "data/links/vqn_LinkAgent.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class TDataItem;
class TEconometricShell;

// Creates the main, model and data folders of the model's edition.
inline constexpr qint32 msgCreateEditionFolders = msgModelTask61;

// The model agent's slots, shared with its window and manager.
namespace ModelSlot {
inline const QString Links = QStringLiteral("Links");
inline const QString Items = QStringLiteral("Items");
inline const QString AgentColor = QStringLiteral("Agent Color");
inline const QString ModeCalculate = QStringLiteral("Mode Calculate");
inline const QString Theme = QStringLiteral("Theme");
inline const QString OutputResource = QStringLiteral("Output Resource");
inline const QString InputResource = QStringLiteral("Input Resource");
inline const QString FixedCode = QStringLiteral("Model Fixed Code");
inline const QString Software = QStringLiteral("Modeling Software");
inline const QString QuietMode = QStringLiteral("Quiet Mode");
inline const QString ExitAfterExecution = QStringLiteral("Exit after Execution");
inline const QString UseTemplate = QStringLiteral("Use Template");
inline const QString TemplateFolderName = QStringLiteral("Template Folder Name");
inline const QString TemplateFolder = QStringLiteral("Template Folder");
inline const QString TemplateFileName = QStringLiteral("Template File Name");
inline const QString TemplateFile = QStringLiteral("Template File");
inline const QString MainFolderName = QStringLiteral("Main Folder Name");
inline const QString ModelFolderName = QStringLiteral("Model Folder Name");
inline const QString DataFolderName = QStringLiteral("Data Folder Name");
inline const QString MainFolder = QStringLiteral("Main Folder");
inline const QString ModelFolder = QStringLiteral("Model Folder");
inline const QString DataFolder = QStringLiteral("Data Folder");
inline const QString ModelFileName = QStringLiteral("Model File Name");
inline const QString DataInputFileName = QStringLiteral("Data Input File Name");
inline const QString DataOutputFileName = QStringLiteral("Data Output File Name");
inline const QString ModelFile = QStringLiteral("Model File");
inline const QString DataInputFile = QStringLiteral("Data Input File");
inline const QString DataOutputFile = QStringLiteral("Data Output File");
} // namespace ModelSlot

// Asks the user whether a template program another user wrote may run; the window layer answers.
class ITemplateConfirmation {
public:
  virtual ~ITemplateConfirmation() = default;
  // Shows the program text of ATemplateFile (written by AAuthorID); true when the user agrees.
  virtual bool ConfirmForeignTemplate(const QString& ATemplateFile, const QString& AAuthorID,
                                      const QString& AProgramText) = 0;
};

class TModelAgent : public TAgent, public ILinkModel {
  PEMLA_AGENT_CLASS
public:
  explicit TModelAgent(const TAgentCreateArgs& AArgs);
  ~TModelAgent() override;
  // A model's network lists take no agent.
  bool HeedsNetwork() const override { return false; }

  // "Links" holds the link ID.
  bool ContainsLink(const QString& ALinkID) const override;
  // The IDs ticked in "Links".
  QStringList LinkIDs() const;
  QStringList ItemIDs() const;
  QStringList FixedCodeLines() const { return FFixedCodeLines; }
  // The data links ticked in "Links", in the data link manager's order, and the data items ticked
  // in "Items", as last collected; freed ones are left out.
  QList<TLinkAgent*> LinkAgents() const;
  QList<TDataItem*> ItemAgents() const;
  // The shell of "Modeling Software", made anew when that changes.
  TEconometricShell* Shell() const { return FShell.get(); }

  // The five steps of a run, each its own task; once one fails, the later ones of that run are
  // left out, so that no program runs on data that were not built.
  void Run() override;

  // A folder or file name made from record codes or typed by the user: one plain path component
  // (letters, digits, blanks and "-_.()"), not "." or "..", no leading dot.
  static bool IsPlainName(const QString& AName);
  // Where templates of foreign authors are confirmed; nil confirms none (they do not run).
  static void SetTemplateConfirmation(ITemplateConfirmation* AConfirmation);

  // Series codes of the model programs (class operations; the generic model reads none).
  static bool StripCountryFromSeriesCode(const QString& ASeriesCode, QString& AResidualCode,
                                         QString& ACountryCode);
  static bool StripSeriesTypeFromSeriesCode(const QString& ASeriesCode, QString& AResidualCode,
                                            QString& AItemID, int& ASeriesType);

  // The overridable steps, in the order the models know them. A step of a run answers false when
  // it failed (and told so), which ends the run.
  virtual bool BuildDataFile() { return true; }
  virtual void CompileResourceFile() {}
  virtual void CreateEditionFolders();
  virtual bool RunModel();
  // The main and model folders; false with the error when one cannot be made.
  virtual bool CreateModelFolders(QString& AError);
  virtual bool LinkResources() { return true; }
  virtual void DoCompileResourceFile() { CompileResourceFile(); }
  virtual bool DoRunModel() { return RunModel(); }
  virtual void UpdateFileSlots();
  virtual bool BuildModel();
  virtual QString GetDataFolderPath() const;
  virtual QString GetDataInputFilePath() const;
  virtual QString GetDataOutputFileName() const;
  virtual QString GetMainFolderPath() const;
  virtual QString GetModelFilePath() const;
  virtual QString GetModelFolderPath() const;

  // "Template Folder Name" when none is set: authority code, "-", definition code.
  QString DefaultTemplateFolderName() const;
  QString SlotToFolder(const QString& ASlotName) override;
  // Makes the shell for "Modeling Software".
  virtual void CreateShell();

protected:
  void InitializeProperties() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  void ApplyAllSlots() override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  bool SlotGetAutoAccept(TSlot* ASlot) override;
  void DoFinalize() override;
  void Refresh() override;
  void Response_ActiveProjectChanged(TAgentMessage& AMessage) override;
  void Response_AgentListChanged(TAgentMessage& AMessage) override;

  QString SlotText(const QString& AName) const;
  void SetSlotText(const QString& AName, const QString& AValue);
  // The names of ANames that are not plain, each told as a failed notice; true when all are.
  bool CheckPlainNames(const QStringList& ANames);
  // The informer of the agent: a failed notice.
  void Fail(const QString& AText);
  void Fail(const QString& AArgument, const QString& AText);
  void Fail(const QString& AArgument1, const QString& AArgument2, const QString& AText);
  // Program text from a model record another user wrote is shown and must be confirmed; without
  // confirmation AFile is told with ARefusal. AText is read only when asked.
  bool ForeignProgramMayRun(const QString& AFile, const std::function<QString()>& AText,
                            const QString& ARefusal);

private:
  void Response_BuildDataFile(TAgentMessage& AMessage);
  void Response_BuildModel(TAgentMessage& AMessage);
  void Response_IncludeAgent(TAgentMessage& AMessage);
  void Response_CompileResourceFile(TAgentMessage& AMessage);
  void Response_CreateEditionFolders(TAgentMessage& AMessage);
  void Response_RunModel(TAgentMessage& AMessage);
  void Response_LinkResources(TAgentMessage& AMessage);
  void Response_LoadInputData(TAgentMessage& AMessage);
  void Response_LoadOutputData(TAgentMessage& AMessage);
  void Response_ProjectSettingsChanged(TAgentMessage& AMessage);
  void Response_UpdateTheme(TAgentMessage& AMessage);
  void Response_LibraryFolderChanged(TAgentMessage& AMessage);

  // The items read the resource's series; without its resource agent a skipped notice.
  // AFile: the file to read in place of the resource's edition; empty: the edition.
  void LoadData(const QString& AResourceSlot, const QString& AProgressText,
                const QString& AFile = QString());
  // Runs a step unless it belongs to a run (the message's mode) in which a step already failed.
  void RunStep(const TAgentMessage& AMessage, const std::function<bool()>& AStep);
  // "Items" := the distinct targets and origins of the model's links.
  void UpdateItems();
  void CollectLinks();
  void CollectItems();
  // Every data link rechecks whether this model holds it.
  void TellLinks(qint32 AMessageID);
  void UpdateTemplateFolder();
  void UpdateTemplateFile();
  void UpdateDataOutputFile();
  // A template another user wrote is shown and must be confirmed.
  bool TemplateMayRun(const QString& ATemplateFile);

  QStringList FFixedCodeLines;
  QList<QPointer<TLinkAgent>> FLinkAgents;
  QList<QPointer<TDataItem>> FItemAgents;
  std::unique_ptr<TEconometricShell> FShell;
  // Each run numbers its step messages; the number of the run whose step failed.
  qint32 FRunSerial{0};
  qint32 FFailedRun{0};
};

// The manager's list of model agents over the "Model" definitions.
class TModelAgentList : public TUniformAgentList {
public:
  TModelAgentList(bool AOwnsAgents, IRecordStore* ADefinitionProxy);
  // By agent ID.
  TModelAgent* GetModelByID(const QString& AID) const;
  // Nil outside the list.
  TModelAgent* GetSafeAgent(qsizetype AIndex) const;
};
