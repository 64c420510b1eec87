// Task grids: a small borderless grid of clickable task lines under a collapsible caption
// (TTaskGrid), and its form that lists the agents of one family manager (TAdminManagerTaskGrid).
#pragma once

#include "core/agents/vqn_AgentManager.h"
#include "gui/grids/vqn_GUIGrid.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class TAgent;
class TDragObjectMimeData;
class TMessenger;
class TObject;
class TTaskGrid;
class TTaskItem;
class TTaskItemList;

using TTaskItemEvent = std::function<void(TTaskItem* AItem)>;

// One line of a task grid.
class TTaskItem {
public:
  enum class TItemType { Action = 0, Select = 2 };

  explicit TTaskItem(TTaskItemList* AOwner) : FOwner(AOwner) {}
  Q_DISABLE_COPY(TTaskItem)

  QString Caption() const { return FCaption; }
  void SetCaption(const QString& AValue) { FCaption = AValue; }
  TItemType ItemType() const { return FItemType; }
  bool Editable() const { return FItemType == TItemType::Select; }
  // A left action with an execute handler, or either handler set.
  bool Executable() const;
  bool CheckBox() const { return FCheckBox; }
  void SetCheckBox(bool AValue) { FCheckBox = AValue; }
  bool Checked() const { return FChecked; }
  // Also sets the visible box of an expanded grid.
  void SetChecked(bool AValue);
  // The line's object: an agent, or the manager for the last line. Agents are held weakly.
  TObject* Tag() const;
  void SetTag(TObject* ATag);
  TAgent* TagAgent() const;
  QAction* ActionLeft() const { return FActionLeft.data(); }
  void SetActionLeft(QAction* AAction) { FActionLeft = AAction; }
  QAction* ActionRight() const { return FActionRight.data(); }
  void SetActionRight(QAction* AAction) { FActionRight = AAction; }
  void SetOnExecuteLeft(TTaskItemEvent AEvent) { FOnExecuteLeft = std::move(AEvent); }
  void SetOnExecuteRight(TTaskItemEvent AEvent) { FOnExecuteRight = std::move(AEvent); }
  const QStringList& SelectList() const { return FSelectList; }
  int SelectIndex() const { return FSelectIndex; }
  // -1 shows the select text, else entry i of the select list.
  void SetSelectIndex(int AIndex);
  QString Hint() const { return FHint; }
  void SetHint(const QString& AValue) { FHint = AValue; }
  bool Button() const { return FButton; }
  void SetButton(bool AValue) { FButton = AValue; }
  // The colour of the agent in the tag, black otherwise.
  QColor FontColor() const;
  // The place in the list, kept from the add on: a grid of thousands of lines asks it per line.
  int Index() const { return FIndex; }

  void ExecuteLeft();
  void ExecuteRight();

private:
  friend class TTaskGrid;
  friend class TTaskItemList;
  TTaskItemList* FOwner{nullptr};
  int FIndex{-1};
  QString FCaption;
  TItemType FItemType{TItemType::Action};
  bool FCheckBox{false};
  bool FChecked{false};
  TObject* FTag{nullptr};
  QPointer<QObject> FTagGuard;
  bool FTagGuarded{false};
  QPointer<QAction> FActionLeft;
  QPointer<QAction> FActionRight;
  TTaskItemEvent FOnExecuteLeft;
  TTaskItemEvent FOnExecuteRight;
  QStringList FSelectList;
  int FSelectIndex{-1};
  QString FSelectText;
  QString FHint;
  bool FButton{false};
};

// The lines of a grid; owns them.
class TTaskItemList {
public:
  explicit TTaskItemList(TTaskGrid* AGrid) : FGrid(AGrid) {}
  Q_DISABLE_COPY(TTaskItemList)

  TTaskGrid* Grid() const { return FGrid; }
  int Count() const { return int(FItems.size()); }
  // Nil outside the list.
  TTaskItem* TaskItems(int AIndex) const;
  // The last item; nil for none.
  TTaskItem* HighTaskItem() const { return TaskItems(Count() - 1); }
  TTaskItem* Add();
  int IndexOf(const TTaskItem* AItem) const;
  void Clear() { FItems.clear(); }

private:
  TTaskGrid* FGrid{nullptr};
  std::vector<std::unique_ptr<TTaskItem>> FItems;
};

class TTaskGrid : public TGrid, protected IGridEditorProvider {
  Q_OBJECT

public:
  static constexpr int ColIcon = 1;
  static constexpr int ColText = 2;
  static constexpr int RowCaption = 1;
  static constexpr int FirstItemRow = 3;

  // AOwner: the window whose messenger the family form sends through (may be nil).
  TTaskGrid(QWidget* AOwner, QWidget* AParent);
  ~TTaskGrid() override;

  // The layout: margins, caption row, spacer, colours.
  virtual void Initialize();
  // Fills the items anew and lays them out; the height follows.
  void Build();
  // Drops the items and rebuilds.
  void Clear();
  // The global font's name and size; row heights as Build sets them.
  void UpdateFont();
  void UpdateHeight();

  TTaskItem* Add(const QString& ACaption, TTaskItemEvent AOnExecuteRight,
                 TTaskItemEvent AOnExecuteLeft);
  TTaskItem* Add(const QStringList& ASelectList, int ASelectIndex, const QString& ASelectText);

  // The row's cells of an item (column 1 or 2); false outside.
  bool GetIconCell(int AIndex, int& ARow, int& ACol) const;
  bool GetTextCell(int AIndex, int& ARow, int& ACol) const;
  // The item of a row; nil for the other rows.
  TTaskItem* ItemOfRow(int ARow) const;
  // Where the check box of an item is painted, in viewport coordinates; empty when collapsed or
  // without box.
  QRect CheckBoxRect(int AIndex) const;

  QString Caption() const { return FCaption; }
  void SetCaption(const QString& AValue);
  bool Collapsed() const { return FCollapsed; }
  void SetCollapsed(bool AValue);
  int MarginTop() const { return FMarginTop; }
  void SetMarginTop(int AValue) { FMarginTop = AValue; }
  int MarginHoriz() const { return FMarginHoriz; }
  void SetMarginHoriz(int AValue) { FMarginHoriz = AValue; }
  // The icon cell shows the left action's image, from the next Build on.
  bool UseActionImages() const { return FUseActionImages; }
  void SetUseActionImages(bool AValue) { FUseActionImages = AValue; }
  TTaskItemList* TaskItems() const { return FTaskItemList.get(); }
  // Pixels the mouse moves before a pending press becomes a drag.
  int DragStep() const { return FDragStep; }
  QWidget* OwnerWindow() const { return FOwner.data(); }
  // The owning window's messenger; nil without one.
  TMessenger* OwnerMessenger() const;

  std::function<void(TTaskItem* AItem, bool AChecked)> OnTaskCheckedChange;
  std::function<void(int AIndex, TTaskItem* AItem)> OnTaskValueChange;

  // A check box the user changed.
  virtual void CheckBoxChanged(TTaskItem* AItem, bool AChecked);
  // Called by an item whose state changed while its box shows.
  void ShowChecked(const TTaskItem* AItem);
  // The item's box as the user flips it: the state, the painted box, then CheckBoxChanged.
  void ToggleCheckBox(TTaskItem* AItem);

protected:
  // The first step of Build: the generic grid only clears its items.
  virtual void FillTaskItems();
  // Runs a drag that the mouse started; the family forms' agents travel as drag objects.
  virtual void ExecuteDrag(TDragObjectMimeData* AData);

  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void enterEvent(QEnterEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void wheelEvent(QWheelEvent* AEvent) override;

  // IGridEditorProvider: the choices of select items.
  QWidget* CreateCellEditor(QWidget* AParent, int ARow, int ACol) override;
  void LoadCellEditor(QWidget* AEditor, int ARow, int ACol) override;
  bool CellEditorText(QWidget* AEditor, int ARow, int ACol, QString& AText) override;

private:
  void LayOut();
  void SizeRows();
  void SetTextWidth();
  void PlainTexts();
  void SetCaptionLook(bool AHot);
  void ForgetPress();
  void StartDrag();
  void EditingEnded(int ARow, int ACol, const QString& AOldText);
  int DefaultItemRowHeight() const;

  QPointer<QWidget> FOwner;
  std::unique_ptr<TTaskItemList> FTaskItemList;
  QString FCaption;
  bool FCollapsed{false};
  int FMarginTop{0};
  int FMarginHoriz{10};
  bool FUseActionImages{false};
  int FDragStep{5};
  QPoint FClicked{-1, -1};
  int FClickedRow{-1};
  // The row whose check box the left button went down on; -1 for none.
  int FPressedBoxRow{-1};
  int FHotRow{-1};
  bool FBuilding{false};
};

// The agents of one family manager: the managed-visible agents, then "More ...".
class TAdminManagerTaskGrid : public TTaskGrid {
  Q_OBJECT

public:
  TAdminManagerTaskGrid(QWidget* AOwner, TAgentManager* AManager, QWidget* AParent);

  TAgentManager* AdminManager() const { return FAdminManager.data(); }
  // Caption = the manager's category caption + "s".
  void Initialize() override;
  // The caption alone, for a grid built right after: the build lays it out anyway.
  void TakeCaption();
  void CheckBoxChanged(TTaskItem* AItem, bool AChecked) override;

  // A click: the item's object shows its window.
  void ShowTaskAgent(TTaskItem* AItem);
  // A Ctrl+click: the family's execute message goes to the item's object, when it has one.
  void ExecuteTaskAgent(TTaskItem* AItem);

protected:
  void FillTaskItems() override;

private:
  QPointer<TAgentManager> FAdminManager;
};
