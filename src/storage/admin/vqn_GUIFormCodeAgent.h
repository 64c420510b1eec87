// The code-scheme agent's window (TGUIFormCodeAgent) and its editor, the code tree
// (TCodeRecordTree): the records of one category table with their codes in one scheme.
#pragma once

#include "vqn_GUIFormAgent.h"
#include "vqn_GUISelect.h"

#include <QPointer>

class QLabel;
class TCodeAgent;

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
  TFieldDefinitionList* GetFieldDefinitions() override;
  bool GetDefaultTreeView() override { return false; }

private:
  QPointer<TCodeAgent> FAgent;
  int FCategoryID{-1};
  QString FSchemeID;
};

class TGUIFormCodeAgent : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormCodeAgent(TAgent* AAgent);

  static QObject* MakeWindow(TAgent* AAgent);

  QWidget* PageEditor() const { return FPageEditor; }
  TCodeRecordTree* CodeTree() const { return FTree; }
  QAction* MIRunApplyScheme() const { return FMIRunApply; }
  QAction* MIRunNewScheme() const { return FMIRunNew; }
  QAction* MIDataSaveCodes() const { return FMIDataSave; }

protected:
  void ConfigureRunMenu() override;
  void ConfigurePage(QWidget* APage) override;
  void SetButtonCaption(QToolButton* AButton, QAction* AItem) override;
  QWidget* GetDefaultPage() const override { return FPageEditor; }
  void ConfigureDataMenu() override;
  void DoSlotValueChangedLogic(TSlot* ASlot) override;
  void Response_RefreshWindow(TAgentMessage& AMessage) override;
  void Response_CodesChanged(TAgentMessage& AMessage) override;
  bool IsVisibleSlot(TSlot* ASlot) override;

private:
  TCodeAgent* Code() const;
  void UpdateTree();

  QWidget* FPageEditor{nullptr};
  TCodeRecordTree* FTree{nullptr};
  QLabel* FEmpty{nullptr};
  QAction* FMIRunApply{nullptr};
  QAction* FMIRunNew{nullptr};
  QAction* FMIDataSave{nullptr};
};
