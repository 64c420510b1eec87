// The report agent base (TReportAgent): the settings every report kind shares, the naming and
// placing of report files, the write sequence and the cell operations between series and sheets.
#pragma once

#include "core/agents/vqn_Agents.h"
#include "core/series/vqn_Series.h"
#include "data/items/vqn_ItemReports.h"

#include <QString>
#include <QStringList>

#include <memory>

class TCSVFile;
class TExcel2007;
class TExcelApplicationWork;
class TExcelWorkBook;
class TSafeStringList;
class TTimeSpan;
class TWorksheet;

namespace ReportSlot {
inline const QString HeaderMode = QStringLiteral("Header Mode");
inline const QString Spooling = QStringLiteral("Spooling");
inline const QString Interactive = QStringLiteral("Interactive");
inline const QString HeaderTemplate = QStringLiteral("Header Template");
inline const QString UseTemplate = QStringLiteral("Use Template");
inline const QString ReuseExistingFiles = QStringLiteral("Reuse Existing Files");
inline const QString TemplateFolderName = QStringLiteral("Template Folder Name");
inline const QString TemplateFolder = QStringLiteral("Template Folder");
inline const QString TemplateFileName = QStringLiteral("Template File Name");
inline const QString TemplateFile = QStringLiteral("Template File");
inline const QString HeaderFile = QStringLiteral("Header File");
inline const QString SingleFile = QStringLiteral("Single File");
inline const QString AutoLocation = QStringLiteral("Auto Location");
inline const QString SubFolderName = QStringLiteral("Sub Folder Name");
inline const QString AutoNaming = QStringLiteral("Auto Naming");
inline const QString AutoNameProjectCode = QStringLiteral("Auto Name Project Code");
inline const QString AutoNameLabel = QStringLiteral("Auto Name Label");
inline const QString DateStamp = QStringLiteral("Date Stamp");
inline const QString TimeStamp = QStringLiteral("Time Stamp");
inline const QString File = QStringLiteral("File");
inline const QString Folder = QStringLiteral("Folder");
inline const QString FileName = QStringLiteral("File Name");
inline const QString FileType = QStringLiteral("File Type");
inline const QString Delimiter = QStringLiteral("Delimiter");
inline const QString DecimalSeparator = QStringLiteral("Decimal Separator");
inline const QString ClearFile = QStringLiteral("Clear File");
inline const QString IgnoreNASeries = QStringLiteral("Ignore NA Series");
inline const QString HeaderChartLayout = QStringLiteral("Header Chart Layout");
inline const QString ChartShowAll = QStringLiteral("Chart Show All");
inline const QString ChartSymmetric = QStringLiteral("Chart Symmetric");
inline const QString ChartColCount = QStringLiteral("Chart Col Count");
inline const QString ChartVisibleRows = QStringLiteral("Chart Visible Rows");
inline const QString HeaderEdit = QStringLiteral("Header Edit");
inline const QString DragAndDrop = QStringLiteral("Drag-and-Drop");
inline const QString HeaderTimeSpan = QStringLiteral("Header Time Span");
inline const QString TimeSpan = QStringLiteral("Time Span");
inline const QString StartDate = QStringLiteral("Start Date");
inline const QString EndDate = QStringLiteral("End Date");
inline const QString ChartFrequency = QStringLiteral("Chart Frequency");
inline const QString HeaderReadTimeSpan = QStringLiteral("Header Read Time Span");
inline const QString ReadTimeSpan = QStringLiteral("Read Time Span");
inline const QString ReadStartDate = QStringLiteral("Read Start Date");
inline const QString ReadEndDate = QStringLiteral("Read End Date");
inline const QString HeaderMetadata = QStringLiteral("Header Metadata");
inline const QString MetadataHeaderLine = QStringLiteral("Metadata Header Line");
inline const QString MetadataSeriesCode = QStringLiteral("Metadata Series Code");
inline const QString MetadataName = QStringLiteral("Metadata Name");
inline const QString MetadataItemCode = QStringLiteral("Metadata Item Code");
inline const QString MetadataItemID = QStringLiteral("Metadata Item ID");
inline const QString MetadataCSAType = QStringLiteral("Metadata CSA Type");
inline const QString MetadataSeriesType = QStringLiteral("Metadata Series Type");
inline const QString MetadataDisplayType = QStringLiteral("Metadata Display Type");
inline const QString MetadataUnit = QStringLiteral("Metadata Unit");
inline const QString MetadataScale = QStringLiteral("Metadata Scale");
inline const QString MetadataBaseYear = QStringLiteral("Metadata Base Year");
inline const QString HeaderChartShow = QStringLiteral("Header Chart Show");
inline const QString ChartCSAType = QStringLiteral("Chart CSA Type");
inline const QString ChartSeriesType = QStringLiteral("Chart Series Type");
inline const QString HeaderSeriesDefaults = QStringLiteral("Header Series Defaults");
inline const QString DefaultEntryType = QStringLiteral("Default Entry Type");
inline const QString DefaultSubItem = QStringLiteral("Default Sub-Item");
inline const QString DefaultCSAType = QStringLiteral("Default CSA Type");
inline const QString DefaultSeriesType = QStringLiteral("Default Series Type");
inline const QString DefaultDisplayType = QStringLiteral("Default Display Type");
inline const QString DefaultFrequency = QStringLiteral("Default Frequency");
inline const QString DefaultScaled = QStringLiteral("Default Scaled");
inline const QString DefaultOrientation = QStringLiteral("Default Orientation");
inline const QString DefaultSheet = QStringLiteral("Default Sheet");
inline const QString DefaultCol = QStringLiteral("Default Col");
inline const QString DefaultRow = QStringLiteral("Default Row");
inline const QString HeaderSpooling = QStringLiteral("Header Spooling");
inline const QString Items = QStringLiteral("Items");
inline const QString HeaderEntries = QStringLiteral("Header Entries");

// The ten metadata switches in the order of their columns.
const QStringList& MetadataSlots();
} // namespace ReportSlot

class TReportAgent : public TAgent, public IItemReportAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TReportAgent(const TAgentCreateArgs& AArgs);
  ~TReportAgent() override;

  // Reads values back from the open workbook after it was recalculated; nothing in the base.
  virtual void ReadReportFile(const QString& AItemID) {}
  // Writes the report body into the open workbook or the text table; nothing in the base.
  virtual void WriteReportFile(const QString& AItemID) {}
  // Before a write touches any file: false, with a skipped notice naming what is missing, when
  // the report lacks an input; true in the base.
  virtual bool InputsPresent() { return true; }
  // Saves the text report into the work file: the text table's lines, an empty file without
  // any; false with the reason in AError (empty when the folder is missing).
  virtual bool SaveTextFile(QString& AError);
  // Saves the open workbook into the work file; false with the reason in AError.
  virtual bool SaveWorkbookFile(QString& AError);
  // Whether "Default Frequency" offers several frequencies at once: a workbook type.
  virtual bool IsExcelFileType() const;
  // Whether a run writes one file per entry of "Items".
  bool CanExportItemReport() const override { return false; }

  // The naming rules.
  QString DefaultTemplateFolderName() const;
  QString ComposeTemplateFolder() const;
  QString ComposeTemplateFile() const;
  QString ComposeAutoFolder() const;
  QString ComposeAutoFileName() const;
  // The date and time stamp of a file written now; empty with both stamps off.
  QString FileStamp() const;
  // "=" and the stamp before the extension; the name itself for an empty stamp.
  static QString StampFileName(const QString& AFileName, const QString& AStamp);
  // The file of one item (empty ID: "File"); empty when the item's name would leave "Folder".
  QString ItemFile(const QString& AItemID) const;
  // The first file in "Folder" written for the item earlier; empty when there is none. A stamp
  // given: only a file of that stamp.
  QString ExistingItemFile(const QString& AItemID, bool AStamped,
                           const QString& AStamp = QString()) const;

  int FileTypeID() const;
  bool IsWorkbookType() const { return FileTypeID() != 1; }
  QString WorkFile() const { return FWorkFileLoc; }
  QStringList SheetNames() const;
  TTimeSpan* WriteSpan() const { return FWriteTimeSpan.get(); }
  TTimeSpan* ReadSpan() const { return FReadTimeSpan.get(); }
  TCSVFile* Table() const { return FTable.get(); }
  TExcelWorkBook* WorkBook() const { return FWorkBook.get(); }
  int MetadataCount() const { return FMetadataCount; }
  bool SpoolingFiles() const { return FSpoolingFiles; }
  bool SlotOn(const QString& AName) const;
  int SlotIDInt(const QString& AName, int ADefault) const;

  // The spreadsheet engine the writes go through: the manager's, else one of the agent's own.
  TExcelApplicationWork* WorkingExcel();

  // One report file: prepare, write, save, recalculate and read back, close. True when saved.
  bool WriteReport(const QString& AItemID);

  // Cell operations on 0-based columns and rows; a nil sheet does nothing.
  static void WriteCellValue(TWorksheet* ASheet, int ACol, bool AScaled, const TSeriesCell& ACell,
                             int ARow);
  static void WriteCellText(TWorksheet* ASheet, int ACol, const QString& AText, int ARow);
  // A number cell, or a text that reads as a number in full, becomes the value; an error, an
  // empty cell or any other text makes the cell missing.
  static void ReadCellValue(const TWorksheet* ASheet, int ACol, bool AScaled, TSeriesCell ACell,
                            int ARow);

  void Finalize() override;
  bool IsValidLibraryFile(const QString& AFileName) const override;
  QString SlotToFolder(const QString& ASlotName) override;

protected:
  void CreateObjects() override;
  void InitializeProperties() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  void ApplyAllSlots() override;
  void Run() override;
  void Refresh() override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetEditable(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  bool SlotGetSavable(TSlot* ASlot) override;
  bool SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) override;
  void Response_ActiveProjectChanged(TAgentMessage& AMessage) override;
  void Response_AgentListChanged(TAgentMessage& AMessage) override;
  void Response_LibraryFolderChanged(TAgentMessage& AMessage) override;

  // The file of this write, its workbook's copy when it is a workbook; false (reported) on failure.
  bool PrepareReportFile(const QString& AItemID);
  // For a workbook type the engine is at hand; false (reported) otherwise.
  bool EnsureExcel();
  // The definition record was written by another user than the one logged in.
  bool ForeignRecord() const;
  // The report may write into the folder; false (reported) when another user's record leads
  // outside the project's report folder and the report library.
  bool FolderPermitted(const QString& AFolder);
  // Whether the running task was flagged by a failure.
  bool TaskFaulty() const;
  void SetTaskFaulty(bool AValue);
  // A failure: told through the informer and flags the running task.
  void Fail(const QString& AArgument1, const QString& AArgument2, const QString& AText);
  // Changes a slot's value without running the value-change logic.
  static void SetQuietly(TSlot* ASlot, const QString& AValue);
  // "Folder" and "File Name" recomputed for the active project, then the window told.
  void ProjectSettingsChanged();

  std::unique_ptr<TSafeStringList> FSheetNames;
  std::unique_ptr<TExcel2007> FExcel;
  std::unique_ptr<TCSVFile> FTable;
  std::unique_ptr<TTimeSpan> FReadTimeSpan;
  std::unique_ptr<TTimeSpan> FWriteTimeSpan;
  QString FWorkFileLoc;
  std::unique_ptr<TExcelWorkBook> FWorkBook;
  int FMetadataCount{0};
  bool FSpoolingFiles{false};

private:
  void Response_WriteReport(TAgentMessage& AMessage);
  void Response_ProjectSettingsChanged(TAgentMessage& AMessage);
  // Shows the written workbook: in the program's workbook window, else the desktop's program.
  void ShowReportFile(const QString& AFileName);
  void ReadSheetNames();
  void UpdateFileType();

  std::unique_ptr<TExcelApplicationWork> FOwnExcel;
};
