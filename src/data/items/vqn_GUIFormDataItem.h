// The data item's window (TGUIFormDataItem): its series as a table and a chart, its series
// locators with a preview of the resource file they point at (TResourceBlockFileView), and the
// menus that send the data item's commands.
#pragma once

#include "data/items/vqn_GUIFormItemAgent.h"
#include "gui/support/vqn_GUIClasses.h"

#include <QPointer>

class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QToolButton;
class TDataItem;
class TResourceBlock;

// The file view of a resource block: the block's resource file in the layout of its edition's
// version, selecting the cells the block covers.
class TResourceBlockFileView : public TFileView {
  Q_OBJECT

public:
  explicit TResourceBlockFileView(QWidget* AParent = nullptr) : TFileView(AParent) {}

  TResourceBlock* Block() const { return FBlock; }
  // Loads the block's file with its version's layout; nil clears the view.
  void SetBlock(TResourceBlock* ABlock);
  // Selects the block's area, or the cell holding its series code.
  void Select() override;

private:
  // Looked up again before use: the item rebuilds its blocks.
  TResourceBlock* FBlock{nullptr};
};

class TGUIFormDataItem : public TGUIFormItemAgent {
  Q_OBJECT

public:
  explicit TGUIFormDataItem(TAgent* AAgent);
  void AfterConstruction() override;

  // The window of a data item, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  TDataItem* DataItem() const;
  QWidget* PageTable() const { return FPageTable; }
  QWidget* PageChart() const { return FPageChart; }
  QWidget* PageResources() const { return FPageResources; }
  TFileHyperlinkPanel* ResourceFileHyperlink() const { return FResourceFileHyperlink; }
  TResourceBlockFileView* ResourceFileView() const { return FResourceFileView; }
  TVQNEdit* ResourceEditSearch() const { return FResourceEditSearch; }
  TAgentHyperlinkPanel* ResourceAgentHyperlink() const { return FResourceAgentHyperlink; }
  QCheckBox* CheckBoxSearchAll() const { return FCheckBoxSearchAll; }
  QToolButton* ButtonSelect() const { return FButtonSelect; }
  QToolButton* ButtonSnapPos() const { return FButtonSnapPos; }
  QToolButton* ButtonFocus() const { return FButtonFocus; }
  QToolButton* ButtonSnapCode() const { return FButtonSnapCode; }
  QToolButton* ButtonUnHide() const { return FButtonUnHide; }
  QToolButton* ButtonSave() const { return FButtonSave; }
  QToolButton* ButtonActivateAll() const { return FButtonActivateAll; }
  QToolButton* ButtonDeactivate() const { return FButtonDeactivate; }
  QToolButton* ButtonDeactivateAll() const { return FButtonDeactivateAll; }
  QToolButton* ButtonTest() const { return FButtonTest; }
  QMenu* MIDataWriteReport() const { return FMIDataWriteReport; }
  QMenu* MIDataShowReport() const { return FMIDataShowReport; }
  // The block shown on the Resources page; -1 for none.
  int ShownBlockIndex() const { return FShownBlockIndex; }

  // A menu item by its caption (the Run, Data and slot menus, submenus included); nil when none.
  QAction* MenuItem(const QString& ACaption) const;

  // Shows the block of that index on the Resources page; -1 or an invalid one shows none.
  void ShowBlock(int ABlockIndex);
  void SnapPosition();
  void SnapCode();
  void SearchResourceFile();
  void ActivateAllLocators(bool AActive);
  void DeactivateActiveLocator();

  void MessageHandler(TAgentMessage& AMessage) override;
  void UpdateSlot(int ASlotIndex, bool ARefresh) override;

protected:
  TSeriesTable* CreateSeriesTable() override;
  TSeriesChart* CreateSeriesChart() override;
  void CompileDataSeries(TSeriesChart* AChart, TTaggedSeriesList* AList) override;
  void ConfigurePage(QWidget* APage) override;
  QWidget* GetDefaultPage() const override;
  QWidget* GetPageToolbar(QWidget* APage) const override;
  void ConfigurePageToolbar(QWidget* AToolbarPage) override;
  void ConfigureRunMenu() override;
  void ConfigureDataMenu() override;
  // One entry per visible report that writes item files.
  void PopulateReportMenus();
  void SetButtonCaption(THeaderButton AButton, QAction* AItem) override;
  void ActivePageChanged() override;
  bool IsVisibleSlot(TSlot* ASlot) override;
  bool GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  void SlotSelected(TSlot* ASlot) override;
  void SlotsRefreshed() override;
  void SlotDragOver(TSlot* ASlot, TSlot* ADragSlot, TRecord* ADragRecord, TObject* ADragAgent,
                    bool& AAccept) override;
  void SlotDragDrop(TSlot* ASlot, TSlot* ADragSlot, TRecord* ADragRecord,
                    TObject* ADragAgent) override;
  void Response_ModifiedChanged(TAgentMessage& AMessage) override;

private:
  bool TimeDataEnabled() const;
  // A slot of the item (not of the window's copy); nil when it has none.
  TSlot* ItemSlot(const QString& AName) const;
  TResourceBlock* BlockAt(int AIndex) const;
  // The block of the active slot; -1 when it belongs to none.
  int ActiveSlotBlockIndex() const;
  void ConfigureResourceButtons();
  void ConfigureSlotMenu();
  void ConfigureAggregateItems();
  void OpenBlockSlots(int ABlockIndex);
  void SendToItem(qint32 AMessageID, qint32 AOption1, qint32 AOption2,
                  const QString& AText1 = QString());
  void ShowIdentity();

  QWidget* FPageTable{nullptr};
  QWidget* FPageChart{nullptr};
  QWidget* FPageResources{nullptr};
  TFileHyperlinkPanel* FResourceFileHyperlink{nullptr};
  TResourceBlockFileView* FResourceFileView{nullptr};
  TVQNEdit* FResourceEditSearch{nullptr};
  TAgentHyperlinkPanel* FResourceAgentHyperlink{nullptr};
  QCheckBox* FCheckBoxSearchAll{nullptr};
  QToolButton* FButtonSelect{nullptr};
  QToolButton* FButtonSnapPos{nullptr};
  QToolButton* FButtonFocus{nullptr};
  QToolButton* FButtonSnapCode{nullptr};
  QToolButton* FButtonUnHide{nullptr};
  QToolButton* FButtonSave{nullptr};
  QToolButton* FButtonActivateAll{nullptr};
  QToolButton* FButtonDeactivate{nullptr};
  QToolButton* FButtonDeactivateAll{nullptr};
  QToolButton* FButtonTest{nullptr};
  int FShownBlockIndex{-1};

  QList<QAction*> FRunItems;
  QList<QAction*> FComboRunItems;
  QMenu* FMIRunAggregateTo{nullptr};
  QAction* FMIRunAggregate{nullptr};
  QPointer<TAgent> FAggregateLink;
  QMenu* FMIRunDisaggregateTo{nullptr};
  QAction* FMIRunDisaggregate{nullptr};
  QList<QAction*> FDataItems;
  QAction* FMIDataLoadProject{nullptr};
  QAction* FMIDataSaveProject{nullptr};
  // The report agents offered in "Write Report" and "Show Report".
  QList<QPointer<TAgent>> FItemReports;
  QMenu* FMIDataWriteReport{nullptr};
  QMenu* FMIDataShowReport{nullptr};
  QAction* FMISlotDeleteInvalid{nullptr};
  QAction* FMISlotAddVersion{nullptr};
  QAction* FMISlotRemoveVersion{nullptr};
  QAction* FMISlotLocateCode{nullptr};
  QAction* FMISlotViewSeries{nullptr};
  QAction* FMISlotImportActive{nullptr};
  QAction* FMISlotImportResource{nullptr};
};
