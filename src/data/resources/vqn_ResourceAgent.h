// Resource agents: one library folder of statistics files, its editions, releases and layout
// versions (TVersionBlock), and the transfer of series between its files and the data items.
#pragma once

#include "core/agents/vqn_Agents.h"
#include "core/bus/vqn_MessageIDs.h"
#include "core/slots/vqn_SlotBlocks.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TCSVFile;
class TCSVText;
class TCSVLine;
class TExcel2007;
class TResourceAgent;
class TSafeStringList;
class TSeries;
class TTimeSpan;
class TVersionBlock;
class TWorkbook;
class TWorksheet;

// 33315 as the resource library sends it: a project's command to write a resource's series.
constexpr qint32 msgWriteResourcePackage = msgReadResourcePackage;

// The file types of the "DataFileType" table.
inline constexpr int ResourceFileTypeText = 1;
inline constexpr int ResourceFileTypeExcel97 = 2;
inline constexpr int ResourceFileTypeExcel2007 = 3;

// A project's choice of edition and release of one resource (the project's edition block).
class IResourceEdition {
public:
  virtual ~IResourceEdition() = default;
  // The chosen file with its folder.
  virtual QString FullFileName() const = 0;
  // The resource's version that covers the edition; nil when none does.
  virtual TVersionBlock* Version() const = 0;
  // The edition's time code ("2012-Q3"); empty when it has none.
  virtual QString EditionCode() const { return {}; }
};

// A project as the resource library asks it for its editions; the project agent implements it.
class IResourceEditions {
public:
  virtual ~IResourceEditions() = default;
  // Nil for an empty ID and for a resource the project has no edition of.
  virtual IResourceEdition* ResourceEditionByID(const QString& AResourceID) const = 0;
};

// Where one series of a data item lies in a resource file (the data item's resource block).
class IResourceBlock {
public:
  virtual ~IResourceBlock() = default;
  virtual QString SeriesCode() const = 0;
  virtual QString SheetName() const = 0;
  // Row counted from 1, column from 0.
  virtual int Row() const = 0;
  virtual int Col() const = 0;
  virtual int Frequency() const = 0;
  virtual double ScalingFactor() const = 0;
  // Nil when the active project has no edition of the block's resource.
  virtual IResourceEdition* Edition() const = 0;
  // Looks the series code up on the sheet and takes the row or column it stands in; true when
  // the block has no code or the code was found.
  virtual bool LocateResourceSeries(const TWorksheet* ASheet) = 0;
};

// The time agent's period labels of a frequency, which edition slots choose from; nil without it.
TObject* ResourceTimeLabels(int AFrequency);

// The data items of a reasoning item's sensor pool, by the reasoning item's code. The library of
// the reasoning items sets it; without it no locators are established.
using TSensorPoolLookup = std::function<QList<TAgent*>(const QString& AReasItemCode)>;
void SetSensorPoolLookup(TSensorPoolLookup ALookup);

// One version of a resource's file layout, valid from its start edition on.
class TVersionBlock : public TSlotBlock {
public:
  TVersionBlock(TSlotBlockList* AOwner, int AIndex);
  ~TVersionBlock() override;

  void CreateSlots(TSlotList* ASlotList, int AGroupIndex) override;
  void ReadSlot(TSlot* ASlot) override;
  TSlot* GetSlotByName(const QString& ASlotName) const override;

  TResourceAgent* Resource() const;
  // The full name of the file of an edition and release in the resource folder; the folder
  // alone when none is there, empty when the file type has no record.
  QString FileByEdition(const QString& ATimeCode, TDateTime ARelease) const;

  int StartYear() const { return FStartYear; }
  int InterYearSpan() const { return FInterYearSpan; }
  int IntraYearSpan() const { return FIntraYearSpan; }
  // 0 series down columns, 1 series along rows.
  int Orientation() const { return FOrientation; }
  int StartCol() const { return FStartCol; }
  int StartRow() const { return FStartRow; }
  int TimeIndex() const { return FTimeIndex; }
  TDateTime Date() const { return FDate; }
  int BaseYear() const { return FBaseYear; }
  int SeriesValuesPerSheet() const { return FSeriesValuesPerSheet; }
  QString FirstDataSheet() const { return FFirstDataSheet; }
  int FileType() const { return FFileType; }
  TSafeStringList* Sheets() const { return FSheets.get(); }
  QChar Delimiter() const { return FDelimiter; }
  QChar DecimalSeparator() const { return FDecimalSeparator; }
  QChar QuoteChar() const { return FQuoteChar; }
  QString FileExtension() const { return FFileExtension; }

  bool DataInRows() const { return FOrientation == 1; }
  int FirstDataIndex() const { return FOrientation != 0 ? FStartCol : FStartRow - 1; }
  bool HasSheets() const {
    return FFileType == ResourceFileTypeExcel97 || FFileType == ResourceFileTypeExcel2007;
  }
  bool SingleSeriesSheet() const { return FSeriesValuesPerSheet < 1; }
  TDateTime StartDate() const;
  int StartTimeIndex() const;
  QString TimeCode() const;
  int Frequency() const;
  QString Code() const;
  QString ID() const;

  // The start edition as a date; time index and caption follow in the resource's frequency.
  void SetStartEdition(TDateTime ADate);

private:
  friend class TResourceAgent;
  TSlot* BlockSlot(const QString& ANameBase) const;
  void ShowField(const QString& ANameBase, const QString& AValue);

  int FStartYear{1991};
  int FInterYearSpan{0};
  int FIntraYearSpan{0};
  int FOrientation{0};
  int FStartCol{0};
  int FStartRow{1};
  int FTimeIndex{0};
  TDateTime FDate{0};
  int FBaseYear{2000};
  int FSeriesValuesPerSheet{0};
  QString FFirstDataSheet;
  int FFileType{ResourceFileTypeExcel97};
  std::unique_ptr<TSafeStringList> FSheets;
  QChar FDelimiter{QLatin1Char(',')};
  QChar FDecimalSeparator{QLatin1Char('.')};
  QChar FQuoteChar{QLatin1Char('"')};
  QString FFileExtension{QStringLiteral("xls")};
};

// The versions of a resource; every resource has at least one.
class TVersionBlockList : public TSlotBlockList {
public:
  using TSlotBlockList::TSlotBlockList;
  int ReadBlockCount() const override;
  TVersionBlock* Version(int AIndex) const {
    return dynamic_cast<TVersionBlock*>(GetBlock(AIndex));
  }
};

class TResourceAgent : public TAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TResourceAgent(const TAgentCreateArgs& AArgs);
  ~TResourceAgent() override;
  // A resource's network lists take no agent.
  bool HeedsNetwork() const override { return false; }

  // Properties.
  // The active project's edition of this resource; nil when it has none.
  IResourceEdition* ActiveEdition() const;
  QString ActiveEditionFile() const;
  QString Folder() const;
  int Frequency() const;
  TResourceAgent* Master() const { return GetMaster(); }
  // The resource named by "Resource Overload" when the manager has it, else the agent itself.
  TResourceAgent* GetMaster() const;
  // The managed-active resources whose master is this agent's master.
  int CountActivePackageMembers() const;
  TVersionBlockList* Versions() const;
  int VersionCount() const;
  TVersionBlock* Version(int AIndex) const;
  TExcel2007* WorkbookCache() const { return FExcel.get(); }

  // Move one series between the file of the block's edition and the series over a span;
  // the error text, empty on success.
  QString ReadSeries(TSeries* ASeries, IResourceBlock* AResourceBlock, const TTimeSpan* ATimeSpan);
  QString WriteSeries(TSeries* ASeries, IResourceBlock* AResourceBlock, const TTimeSpan* ATimeSpan);
  // While set, reads take this file in place of the edition's: a model program's output file,
  // laid out as the edition is. Empty: the edition's file again.
  void SetReadFile(const QString& AFile) { FReadFile = AFile; }
  QString ReadFile() const { return FReadFile; }

  // Files of the library folder.
  QString FileByEdition(const QString& AEditionCode, TDateTime ARelease) const;
  // The edition code a file name begins with; empty when it is no time code of the frequency.
  QString FileEditionCode(const QString& AFile) const;
  // The latest edition not after AEditionCode and, of it, the latest release not after ARelease
  // (0: any); empty when there is none.
  QString MatchingOrEarlierFile(const QString& AEditionCode, TDateTime ARelease) const;
  QString MostRecentFile() const;
  bool IsValidLibraryFile(const QString& AFileName) const override;

  // Versions of an edition.
  TVersionBlock* VersionBlockByEdition(const QString& ATimeCode) const;
  // The version with the latest start not after the date, else the earliest.
  TVersionBlock* VersionBlockByDate(TDateTime ADate) const;
  // Of the versions from the first on, the latest start not after the index.
  TVersionBlock* VersionBlockByTimeIndex(int ATimeIndex) const;
  TDateTime StartDateByEdition(const QString& ATimeCode) const;
  QString DateToEditionCode(TDateTime ADate) const;

  // The code of the "AuthorityID" record, "-" and "DefCode", or whichever of them is there.
  QString DefaultFolderName() const;
  // The first cell of the sheet, in row order, whose text is exactly the code.
  static bool FindSeriesCode(const TWorksheet* ASheet, const QString& ACode, int& ACol, int& ARow);

  QString SlotValueToText(TSlot* ASlot) override;
  QString SlotToFolder(const QString& ASlotName) override;
  // Edits taken over from the window go into the definition record at once.
  void MessageHandler(TAgentMessage& AMessage) override;
  // Why the file name is not valid.
  QString SlotInvalidReason(const TSlot* ASlot) const override;

protected:
  void InitializeProperties() override;
  void CreateObjects() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  void ApplyAllSlots() override;
  void DoFinalize() override;
  void Refresh() override;
  void Run() override;
  void BuildSlotBlocks() override;
  std::unique_ptr<TSlotBlockList> CreateSlotBlockList() override;
  std::unique_ptr<TSlotBlock> CreateSlotBlock(TSlotBlockList* AOwner, int AIndex) override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetAutoAccept(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  bool SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) override;
  bool IsValidSlotRecord(TSlot* ASlot, TRecord* ARecord) override;

  void Response_AddSlotBlock(TAgentMessage& AMessage) override;
  void Response_DeleteSlotBlock(TAgentMessage& AMessage) override;
  void Response_AgentListChanged(TAgentMessage& AMessage) override;
  // A window opened anew shows the edition the active project reads.
  void Response_ShowAgent(TAgentMessage& AMessage) override;
  void Response_LibraryFolderChanged(TAgentMessage& AMessage) override;

private:
  void Response_BuildResourceSheets(TAgentMessage& AMessage);
  void Response_EstablishLocators(TAgentMessage& AMessage);
  void Response_ReadResourceFile(TAgentMessage& AMessage);
  void Response_WriteResourceFile(TAgentMessage& AMessage);
  void Response_SortVersions(TAgentMessage& AMessage);
  void Response_ResourceEditionChanged(TAgentMessage& AMessage);

  TSlot* Slot(const QString& AName) const { return SlotByName(AName); }
  void UpdateFolder();
  void UpdateFileName();
  void FrequencyChanged();
  void BuildSheets(bool AShowProgress);
  void SortVersions(bool ADescending);
  // After the versions changed: block slots anew, the window told, the projects' items told.
  void VersionsChanged();
  void NotifyProjectsOfEditionChange();
  // The locators of the sheets named "key_reasoning item" that the sensor items still lack.
  int EstablishLocators(const TWorkbook& AWorkbook);
  // The version of the active project's edition of this resource; nil after reporting for the
  // file why there is none.
  TVersionBlock* ActiveVersion(const QString& AFile) const;
  // Reads a workbook whose sheets are wanted; false after reporting the failure.
  bool ReadSheetList(const QString& AFile, TExcel2007& AWorkbook) const;

  // The caches of the file read last (the transfer unit).
  bool LoadTextCache(const QString& AFile, const TVersionBlock* AVersion, QString& AError);
  bool LoadWorkbookCache(const QString& AFile, QString& AError);
  // AFileTime: the file's last-write time as FileStatus gives it.
  bool TextCacheCurrent(const QString& AFile, const TVersionBlock* AVersion,
                        qint64 AFileTime) const;
  void MakeTextCacheEditable();
  bool WorkbookCacheCurrent(const QString& AFile, qint64 AFileTime) const;
  QString TransferSeries(TSeries* ASeries, IResourceBlock* AResourceBlock,
                         const TTimeSpan* ATimeSpan, bool AWrite);
  QString TransferText(TSeries* ASeries, IResourceBlock* ABlock, const TVersionBlock* AVersion,
                       const QString& AFile, qint64 AFileTime, const TTimeSpan* ATimeSpan,
                       bool AWrite);
  QString TransferWorkbook(TSeries* ASeries, IResourceBlock* ABlock, const TVersionBlock* AVersion,
                           const QString& AFile, qint64 AFileTime, const TTimeSpan* ATimeSpan,
                           bool AWrite);

  std::unique_ptr<TExcel2007> FExcel;
  // The text cache: read into FText; a write turns it into FCSVFile's lines, which FCSVFile
  // saves. FCSVFile holds the file name and reading settings either way.
  std::unique_ptr<TCSVText> FText;
  std::unique_ptr<TCSVFile> FCSVFile;
  bool FTextEditable{false};
  // FCSVFile's lines by their first entry (the first such line), for the many series of a file.
  QHash<QString, TCSVLine*> FTextLines;
  // Last-write times of the files in the caches, to the millisecond.
  qint64 FLoadedTextFileTime{0};
  qint64 FLoadedWorkbookFileTime{0};
  QString FReadFile;
  // The status of the file read last, taken once for every item of a message package: a load of
  // all resources reads thousands of series of one file, and the file cannot change under the
  // package but by our own hand (a write or a load of a cache forgets it).
  QString FStatusFile;
  int FStatusPackage{-1};
  bool FStatusIsFile{false};
  qint64 FStatusTime{0};
};

// The resource agents of the resource manager, over the "Resource" table.
class TResourceAgentList : public TUniformAgentList {
public:
  TResourceAgentList(const TAgentClass* ARootClass, IRecordStore* ADefinitionProxy)
      : TUniformAgentList(ARootClass, ADefinitionProxy) {}
  TObject* GetSafeObject(qsizetype AIndex) const override;
  TResourceAgent* GetResourceAgent(qsizetype AIndex) const;
};
