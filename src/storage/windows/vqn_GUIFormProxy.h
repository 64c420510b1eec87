// The proxy windows: one metadata table with its record tree and filter, the active record's
// fields, duplicating, importing pasted rows (TRecordProfGrid) and the field definitions; the
// local, local user and remote variants add the commands of their store.
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"
#include "gui/grids/vqn_GUIGrid.h"
#include "gui/select/vqn_GUISelect.h"

#include <QPointer>

#include <functional>

class QMenu;
class TFieldDefinitionList;
class TFilterControl;
class TProxy;
class TRecord;
class TRecordList;
class TRecordTree;

// A grid over a record list and its field definitions: row 0 names the fields, one row per
// record from row 1 (at least one empty row), column 0 the read-only ID. Cells of another user's
// records are read-only; pasting below the last row adds rows.
class TRecordProfGrid : public TGrid {
  Q_OBJECT

public:
  using TEventRecordIDSelected = std::function<void(const QString& ARecordID)>;

  // Hidden without field definitions (or with none).
  TRecordProfGrid(QWidget* AParent, TFieldDefinitionList* AFieldDefinitions, TRecordList* ARecords,
                  TEventRecordIDSelected AOnRecordSelected = {});

  // The header and one emptied row.
  void Clear();
  void UpdateHeader();
  // Rows from the records, the header included.
  void Fill();
  // The record list anew from the rows that hold a value from column 1 on; the ID column is
  // ignored, so is "Modified".
  void ImportRecords();
  void Commit();
  void Rollback();
  void UpdateRecord(const TRecord* ARecord);

  bool Empty() const;
  bool Modified() const { return FModified; }
  QString ActiveFieldName() const;
  QString ActiveRecordID() const { return FActiveRecordID; }
  void SetActiveRecordID(const QString& AID);
  // A click on a row: it becomes the only bold one and its record the active one.
  void RowClicked(int ARow);
  // Sorts the rows below the header by a column's texts; a second sort of the same column
  // reverses it.
  void SortByColumn(int ACol);
  void SetOnModifiedChanged(std::function<void()> AEvent) {
    FOnModifiedChanged = std::move(AEvent);
  }
  TRecordList* Records() const { return FRecords; }

private:
  TRecord* RowRecord(int ARow) const;
  int RowOfRecordID(const QString& AID) const;
  void WriteRow(int ARow, const TRecord* ARecord);
  bool IsEmptyColumn(int ACol) const;
  QString FieldNameOf(int ACol) const;
  bool RowDiffers(int ARow) const;
  void CheckModified();
  void SetModified(bool AValue);
  void MarkActiveRow();

  TFieldDefinitionList* FFieldDefinitions{nullptr};
  TRecordList* FRecords{nullptr};
  QString FActiveRecordID;
  bool FModified{false};
  int FSortedCol{-1};
  bool FSortedDown{false};
  TEventRecordIDSelected FOnRecordSelected;
  std::function<void()> FOnModifiedChanged;
};

// Asks for the file to save under, starting in AFolder at AFile with the default extension; the
// chosen file, empty on Cancel. Overwriting is confirmed by the dialog.
using TProxySaveDialog = std::function<QString(const QString& AFolder, const QString& AFile,
                                               const QString& ADefaultExtension)>;

class TGUIFormProxy : public TGUIFormAgent, public IRecordStoreForm {
  Q_OBJECT

public:
  explicit TGUIFormProxy(TAgent* AAgent);
  ~TGUIFormProxy() override;

  // The window of a store, the variant of its kind; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);
  // The desktop's save dialog unless set; tests answer through their own.
  static void SetSaveDialog(TProxySaveDialog ADialog);

  void AfterConstruction() override;
  void MessageHandler(TAgentMessage& AMessage) override;
  void UpdateFont() override;

  TProxy* Proxy() const;
  TProxy* GetProxy() const { return Proxy(); }
  IRecordStore* FormRecordStore() const override;

  QWidget* PageTable() const { return FPageTable; }
  QWidget* PageEdit() const { return FPageEdit; }
  QWidget* PageDuplicate() const { return FPageDuplicate; }
  QWidget* PageImport() const { return FPageImport; }
  TRecordTree* RecordTree() const { return FRecordTree.data(); }
  TFilterControl* TreeFilterControl() const { return FTreeFilterControl.data(); }
  TRecordProfGrid* ImportProfGrid() const { return FImportProfGrid.data(); }
  QMenu* MenuDataExport() const { return FMenuDataExport; }
  QMenu* PopupMenuImport() const { return FPopupMenuImport; }
  QAction* MIImportPaste() const { return FMIImportPaste; }
  QAction* MIImportClear() const { return FMIImportClear; }
  QAction* MIRunAddRecord() const { return FMIRunAddRecord; }
  QAction* MIRunDeleteRecord() const { return FMIRunDeleteRecord; }
  QAction* MIRunDeleteRecords() const { return FMIRunDeleteRecords; }
  QAction* MIRunImportRecords() const { return FMIRunImportRecords; }
  QAction* MIRunDuplicateRecords() const { return FMIRunDuplicateRecords; }
  QAction* MISlotAddField() const { return FMISlotAddField; }
  QAction* MISlotAddIDField() const { return FMISlotAddIDField; }
  QAction* MISlotInsertField() const { return FMISlotInsertField; }
  QAction* MISlotInsertIDField() const { return FMISlotInsertIDField; }
  QAction* MISlotDeleteField() const { return FMISlotDeleteField; }
  QAction* MISlotMarkAllAsUnchanged() const { return FMISlotMarkAllAsUnchanged; }
  QAction* MISlotApplyToAll() const { return FMISlotApplyToAll; }

  // Commands, public so that the shell and tests can drive them.
  void AddRecord();
  void DeleteRecord();
  void DeleteRecords();
  void DuplicateRecords();
  void ImportRecords();
  void ImportPaste();
  void ImportClear();
  // Export of the shown records as a file of the "DataFileType" record's kind.
  void ExportRecords(const QString& AFileTypeID);
  void MarkAllAsUnchanged();
  void ApplyToAllFilteredRecords();
  // Fills the export entries, as opening the data menu does.
  void BuildExportMenu();
  // The structuring by drops on the tree: the ID a dragged record (or an agent's definition)
  // stands for in this table, empty when none; whether it may be dropped on a record; the drop.
  QString DragRecordID(TRecord* ADragRecord, TObject* ADragAgent) const;
  bool CanDropOn(const QString& AID, const TRecord* ATarget) const;
  bool DropOn(const QString& AID, TRecord* ATarget);

protected:
  // The window's own pages go before the inherited ones; variants add theirs after Import.
  QWidget* AddOwnPage(const char* AName, const QString& ACaption, const QString& AHint = QString());
  QAction* AddRunItem(const char* AName, const QString& ACaption, const QString& AHint = QString());
  QToolButton* AddAdminTool(const char* AName, const QString& ACaption);
  QAction* AddSlotItem(const char* AName, const QString& ACaption);
  // The slot's field index when it is a field value or definition slot; -1 else.
  static int FieldIndexOf(const TSlot* ASlot);
  // A "Field" slot (the value slot of a field), or -1.
  static int ValueFieldIndexOf(const TSlot* ASlot);
  bool IsSysAdmin() const;
  void FieldCommand(bool AInsert, bool AIDField);
  void DeleteField();
  void ConfigureSlotMenu();

  QWidget* GetDefaultPage() const override { return FPageEdit; }
  void ConfigurePage(QWidget* APage) override;
  void ConfigureDataMenu() override;
  void ConfigureRunMenu() override;
  bool IsVisibleSlot(TSlot* ASlot) override;
  bool GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  QString GetSlotCaptionText(TSlot* ASlot) override;
  QString GetSlotValueText(TSlot* ASlot) override;
  void DoSlotValueChangedLogic(TSlot* ASlot) override;
  void DoUpdateSlot(TSlot* ASlot, bool ARefresh) override;
  void SlotsCloned() override;
  void Response_LanguageChanged(TAgentMessage& AMessage) override;
  void Response_DefinitionRefreshed(TAgentMessage& AMessage) override;
  // The filter fields offered; every field in the base.
  virtual bool IsValidFilterField(const QString& AFieldName) const;

private:
  void BuildProxyPages();
  void BuildProxyMenus();
  void CreateRecordTree();
  void RecordSelected(const QString& AID);
  bool IsOwnTreeMessage(const TAgentMessage& AMessage) const;
  // A "Field" slot edited on the duplicate page only overrides the copies' values.
  bool IsDuplicateOverride(const TSlot* ASlot) const;
  bool TreeShowsProxyRecords() const;
  QString SlotValueText(const char* AName) const;

  QWidget* FPageTable{nullptr};
  QWidget* FPageEdit{nullptr};
  QWidget* FPageDuplicate{nullptr};
  QWidget* FPageImport{nullptr};
  QFrame* FGridPanelFilter{nullptr};
  QFrame* FPanelTree{nullptr};
  QPointer<TRecordTree> FRecordTree;
  QPointer<TFilterControl> FTreeFilterControl;
  QPointer<TRecordProfGrid> FImportProfGrid;
  QMenu* FMenuDataExport{nullptr};
  QMenu* FPopupMenuImport{nullptr};
  QAction* FMIImportPaste{nullptr};
  QAction* FMIImportClear{nullptr};
  QAction* FMIRunAddRecord{nullptr};
  QAction* FMIRunDeleteRecord{nullptr};
  QAction* FMIRunDeleteRecords{nullptr};
  QAction* FMIRunImportRecords{nullptr};
  QAction* FMIRunDuplicateRecords{nullptr};
  QAction* FMISlotAddField{nullptr};
  QAction* FMISlotAddIDField{nullptr};
  QAction* FMISlotInsertField{nullptr};
  QAction* FMISlotInsertIDField{nullptr};
  QAction* FMISlotDeleteField{nullptr};
  QAction* FMISlotMarkAllAsUnchanged{nullptr};
  QAction* FMISlotApplyToAll{nullptr};
  int FOwnPages{0};
};

class TGUIFormLocalProxy : public TGUIFormProxy {
  Q_OBJECT

public:
  explicit TGUIFormLocalProxy(TAgent* AAgent);

  QAction* MIDataSaveRecords() const { return FMIDataSaveRecords; }
  QAction* MIDataUpdateDefaultRecord() const { return FMIDataUpdateDefaultRecord; }
  QAction* MIRunStructureRecords() const { return FMIRunStructureRecords; }
  QAction* MIRunBuildCodeConstants() const { return FMIRunBuildCodeConstants; }
  QToolButton* ToolButtonAdminSwap() const { return FToolButtonAdminSwap; }

  void StructureRecords();
  void BuildCodeConstants();
  // Exchanges "Name_DE" and "Name_EN" of every record.
  void SwapDEEN();

protected:
  void ConfigureDataMenu() override;
  void ConfigureRunMenu() override;

private:
  QString ClassificationField() const;

  QAction* FMIDataSaveRecords{nullptr};
  QAction* FMIDataUpdateDefaultRecord{nullptr};
  QAction* FMIRunStructureRecords{nullptr};
  QAction* FMIRunBuildCodeConstants{nullptr};
  QToolButton* FToolButtonAdminSwap{nullptr};
};

class TGUIFormLocalUserProxy : public TGUIFormLocalProxy {
  Q_OBJECT

public:
  explicit TGUIFormLocalUserProxy(TAgent* AAgent);

  QWidget* PageDownload() const { return FPageDownload; }
  QWidget* PageUpload() const { return FPageUpload; }
  QAction* MIRunUpdateRemoteDefinition() const { return FMIRunUpdateRemoteDefinition; }

  void UpdateRemoteDefinition();

protected:
  void ConfigureRunMenu() override;
  bool IsVisibleSlot(TSlot* ASlot) override;
  bool GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  bool IsValidFilterField(const QString& AFieldName) const override;

private:
  QWidget* FPageDownload{nullptr};
  QWidget* FPageUpload{nullptr};
  QAction* FMIRunUpdateRemoteDefinition{nullptr};
};

class TGUIFormRemoteProxy : public TGUIFormProxy {
  Q_OBJECT

public:
  explicit TGUIFormRemoteProxy(TAgent* AAgent);

  QAction* MIRunRetrieveIDCounter() const { return FMIRunRetrieveIDCounter; }
  QToolButton* ToolButtonAdminModifyRegistries() const { return FToolButtonAdminModifyRegistries; }

  // Lines 1 and 2 of the admin memo: the text searched in every "Registry" line and its
  // replacement (first occurrence per line).
  void ModifyRegistries();

protected:
  void ConfigureRunMenu() override;

private:
  QAction* FMIRunRetrieveIDCounter{nullptr};
  QToolButton* FToolButtonAdminModifyRegistries{nullptr};
};
