// The code-scheme agent's window (TGUIFormCodeAgent) and its editor, the code tree
// (TCodeRecordTree): the records of one category table with their codes in one scheme.
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"
#include "gui/select/vqn_GUISelect.h"

#include <QPersistentModelIndex>
#include <QPointer>

class QFrame;
class QLabel;
class QTimer;
class TCodeAgent;
class TFilterControl;

class TCodeRecordTree : public TRecordTree {
  Q_OBJECT

public:
  TCodeRecordTree(QWidget* AOwner, QWidget* AParent, TCodeAgent* AAgent);

  // The category's records in the scheme; a change of the scheme alone only filters anew.
  void UpdateSettings(int ACategoryID, const QString& ASchemeID);
  int CategoryID() const { return FCategoryID; }
  qint32 TableID() const { return FCategoryID; }

  void BuildColumns() override;
  void GetCellText(TVirtualNode* ANode, int AColumn, QString& AText) override;
  bool GetColumnEditable(TVirtualNode* ANode, int AColumn) override;
  void NewText(TVirtualNode* ANode, int AColumn, const QString& AText) override;
  bool IsShownObject(TObject* AObject) override;
  bool IsValidObject(TObject* AObject) override;
  // Filters the records anew (the scheme or the used records changed).
  void RefreshFilter();
  TFieldDefinitionList* GetFieldDefinitions() override;
  bool GetDefaultTreeView() override { return false; }

private:
  QPointer<TCodeAgent> FAgent;
  int FCategoryID{-1};
  QString FSchemeID;
  // A click edits the node's code after a short wait, so that a double click is not an edit.
  QTimer* FEditTimer{nullptr};
  QPersistentModelIndex FEditIndex;
};

class TGUIFormCodeAgent : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormCodeAgent(TAgent* AAgent);
  ~TGUIFormCodeAgent() override;

  static QObject* MakeWindow(TAgent* AAgent);

  QWidget* PageEditor() const { return FPageEditor; }
  QWidget* PageDownload() const { return FPageDownload; }
  QWidget* PageUpload() const { return FPageUpload; }
  TCodeRecordTree* CodeTree() const { return FTree; }
  TFilterControl* TreeFilterControl() const { return FFilterControl.data(); }
  QLabel* LabelNoData() const { return FEmpty; }
  QAction* MIRunApplyScheme() const { return FMIRunApply; }
  QAction* MIRunNewScheme() const { return FMIRunNew; }
  QAction* MIDataSaveCodes() const { return FMIDataSave; }

protected:
  void ConfigureRunMenu() override;
  void ConfigurePage(QWidget* APage) override;
  void SetButtonCaption(THeaderButton AButton, QAction* AItem) override;
  QWidget* GetDefaultPage() const override { return FPageEditor; }
  void ConfigureDataMenu() override;
  void DoSlotValueChangedLogic(TSlot* ASlot) override;
  void Response_RefreshWindow(TAgentMessage& AMessage) override;
  void Response_CodesChanged(TAgentMessage& AMessage) override;
  bool IsVisibleSlot(TSlot* ASlot) override;
  bool IsSortedSlot(TSlot* ASlot) override;
  bool GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) override;

private:
  TCodeAgent* Code() const;
  void UpdateTree();
  void ShowTreeOrEmpty();

  QWidget* FPageEditor{nullptr};
  QWidget* FPageDownload{nullptr};
  QWidget* FPageUpload{nullptr};
  QFrame* FGridPanelFilter{nullptr};
  QPointer<TFilterControl> FFilterControl;
  TCodeRecordTree* FTree{nullptr};
  QLabel* FEmpty{nullptr};
  QAction* FMIRunApply{nullptr};
  QAction* FMIRunNew{nullptr};
  QAction* FMIDataSave{nullptr};
};
