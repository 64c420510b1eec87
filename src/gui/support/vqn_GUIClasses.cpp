/*
 * Holds the widgets for links, wrapped radio buttons, a command box and the display of workbook
 * and CSV files. TFileView ties several of them together: its link panel starts LoadFile, which
 * picks a display by the file name, fills it and then shows either that display or the link with
 * the error. Selecting, searching and reading the active cell go to the current display and need a
 * successful load first. The link panels share the click and hover handling of THyperlinkPanel and
 * differ in what makes them active. TFlowLayout breaks its items into rows and serves the radio
 * group.
 */
#include "gui/support/vqn_GUIClasses.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "core/agents/vqn_Agents.h"
#include "core/files/vqn_CSV.h"
#include "core/files/vqn_Workbook.h"
#include "core/system/all_Files.h"
#include "core/system/vqn_Services.h"
#include "gui/forms/vqn_GUIForm.h"
#include "gui/grids/vqn_GUIGrid.h"
#include "gui/select/vqn_GUISelect.h"

namespace {

void SetLabelColor(QLabel* ALabel, const QColor& AColor) {
  QPalette colours = ALabel->palette();
  colours.setColor(QPalette::WindowText, AColor);
  ALabel->setPalette(colours);
}

void SetLabelUnderline(QLabel* ALabel, bool AUnderline) {
  QFont own = ALabel->font();
  own.setUnderline(AUnderline);
  ALabel->setFont(own);
}

// A folder or a missing path gives false, as does an empty name.
bool IsExistingFile(const QString& AFileName) {
  return !AFileName.isEmpty() && QFileInfo(AFileName).isFile();
}

} // namespace

// ---- TKeptTextWidth ----

int TKeptTextWidth::Of(const QFont& AFont, const QString& AText) {
  // Metrics are equal only when they share the font's data: any font change measures anew.
  const QFontMetrics metrics(AFont);
  // Only the last font and text are remembered, so each label needs its own object; one object
  // shared by two texts would measure on every call. The first call finds no metrics and measures.
  if (!FMetrics || !(*FMetrics == metrics) || FText != AText) {
    FWidth = metrics.horizontalAdvance(AText);
    FMetrics = metrics;
    FText = AText;
  }
  return FWidth;
}

// ---- THyperlinkPanel ----

THyperlinkPanel::THyperlinkPanel(QWidget* AParent) : QFrame(AParent) {
  setFrameShape(QFrame::NoFrame);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(BorderWidth, BorderWidth, BorderWidth, BorderWidth);
  layout->setSpacing(0);

  FCaptionLabel = new QLabel(this);
  FCaptionLabel->setObjectName(QStringLiteral("CaptionLabel"));
  FCaptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A font of its own: later font changes of the panel leave the caption alone.
  QFont captionFont = FCaptionLabel->font();
  captionFont.setResolveMask(QFont::AllPropertiesResolved);
  FCaptionLabel->setFont(captionFont);
  FCaptionLabel->hide();

  FTextLabel = new QLabel(this);
  FTextLabel->setObjectName(QStringLiteral("TextLabel"));
  // No auto size: the label takes what is left and may be narrower than its text.
  FTextLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  FTextLabel->setMinimumWidth(0);

  FPointsLabel = new QLabel(QStringLiteral("..."), this);
  FPointsLabel->setObjectName(QStringLiteral("PointsLabel"));
  FPointsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  layout->addWidget(FCaptionLabel);
  layout->addWidget(FTextLabel, 1);
  layout->addWidget(FPointsLabel);

  // The labels receive the mouse events themselves, so the panel watches them through eventFilter.
  // The caption is not watched and therefore does not act as a link.
  FTextLabel->installEventFilter(this);
  FPointsLabel->installEventFilter(this);
}

THyperlinkPanel::~THyperlinkPanel() = default;

bool THyperlinkPanel::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FTextLabel || AWatched == FPointsLabel) {
    switch (AEvent->type()) {
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(AEvent);
      auto* label = static_cast<QLabel*>(AWatched);
      // A click counts on release of the left button inside the label; dragging off the label
      // before letting go cancels it.
      if (mouse->button() == Qt::LeftButton &&
          label->rect().contains(mouse->position().toPoint())) {
        // The click's receiver may free the panel.
        const QPointer<THyperlinkPanel> self(this);
        LinkClick();
        // With the panel gone its labels are gone too, so the event must stop here: neither the
        // base class nor the label may be touched any more.
        if (!self) return true;
      }
      break;
    }
    case QEvent::Enter:
      LinkMouseEnter();
      break;
    case QEvent::Leave:
      LinkMouseLeave();
      break;
    default:
      break;
    }
  }
  return QFrame::eventFilter(AWatched, AEvent);
}

// Sets the cursor and colours of both labels together. The colour set through SetActiveColor shows
// only while the link is active; an inactive link has grey text.
void THyperlinkPanel::SetActive(bool AActive) {
  FActive = AActive;
  for (QLabel* label : {FTextLabel, FPointsLabel}) {
    if (AActive)
      label->setCursor(Qt::PointingHandCursor);
    else
      label->unsetCursor();
  }
  if (AActive) {
    SetLabelColor(FTextLabel, FActiveColor);
    SetLabelColor(FPointsLabel, FActiveColor);
  } else {
    SetLabelColor(FTextLabel, QColor(Qt::gray));
    SetLabelColor(FPointsLabel, QColor(Qt::black));
  }
}

void THyperlinkPanel::SetActiveColor(const QColor& AColor) {
  FActiveColor = AColor;
  // An inactive link only remembers the colour, and SetActive applies it later.
  if (!FActive) return;
  SetLabelColor(FTextLabel, FActiveColor);
  SetLabelColor(FPointsLabel, FActiveColor);
}

QString THyperlinkPanel::CaptionText() const {
  return FCaptionLabel->text();
}

void THyperlinkPanel::SetCaptionText(const QString& AText) {
  FCaptionLabel->setText(AText);
  FCaptionLabel->setVisible(!AText.isEmpty());
  UpdatePoints();
}

int THyperlinkPanel::GetFullWidth() const {
  return FTextWidth.Of(FTextLabel->font(), FText) +
         FCaptionWidth.Of(FCaptionLabel->font(), CaptionText()) + 2 * BorderWidth;
}

void THyperlinkPanel::SetText(const QString& AText) {
  FText = AText;
  FTextLabel->setText(AText);
  UpdatePoints();
}

Qt::Alignment THyperlinkPanel::TextAlignment() const {
  return FTextLabel->alignment();
}

void THyperlinkPanel::SetTextAlignment(Qt::Alignment AAlignment) {
  FTextLabel->setAlignment(AAlignment);
}

void THyperlinkPanel::LinkClick() {
  if (FActive) emit clicked();
}

void THyperlinkPanel::LinkMouseEnter() {
  if (!FActive) return;
  SetLabelUnderline(FTextLabel, true);
  SetLabelUnderline(FPointsLabel, true);
}

// Does not ask whether the link is active, so an underline set on entering also goes when the link
// was switched off in the meantime.
void THyperlinkPanel::LinkMouseLeave() {
  SetLabelUnderline(FTextLabel, false);
  SetLabelUnderline(FPointsLabel, false);
}

void THyperlinkPanel::resizeEvent(QResizeEvent* AEvent) {
  QFrame::resizeEvent(AEvent);
  UpdatePoints();
}

void THyperlinkPanel::UpdatePoints() {
  // Shows the dots when caption and text do not fit. With a border of 2, a caption of 30 and a
  // text of 120 the full width is 154; a panel 150 wide compares 146 with 150 and shows them. The
  // test uses the panel's width, not the label's, so the room the dots take cannot change its
  // result.
  FPointsLabel->setVisible(width() - 2 * BorderWidth < GetFullWidth() - 2 * BorderWidth);
}

// ---- TAgentHyperlinkPanel ----

TAgent* TAgentHyperlinkPanel::Agent() const {
  return AgentOf(FAgent.data());
}

void TAgentHyperlinkPanel::SetAgent(TAgent* AAgent) {
  FAgent = AAgent;
  SetActive(AAgent != nullptr);
  // A text that was set beforehand wins over the agent's name.
  if (AAgent && FText.isEmpty()) SetText(AAgent->Name());
}

// Calls the agent directly and does not emit clicked, so slots connected to that signal hear
// nothing from this panel. Without an agent the click does nothing.
void TAgentHyperlinkPanel::LinkClick() {
  if (TAgent* agent = Agent()) agent->Show(wsNormal, true);
}

// ---- TFileHyperlinkPanel, TFolderHyperlinkPanel ----

void TFileHyperlinkPanel::SetFileName(const QString& AFileName) {
  FFileName = AFileName;
  // The disk is asked only here: a file that appears or vanishes later changes the link at the
  // next call, not by itself.
  SetActive(IsExistingFile(AFileName));
  // FText stays empty, so the next name shows as well.
  if (FText.isEmpty()) {
    FTextLabel->setText(AFileName);
    UpdatePoints();
  }
}

void TFolderHyperlinkPanel::SetFolder(const QString& AFolder) {
  FFolder = AFolder;
  SetActive(!AFolder.isEmpty() && QFileInfo(AFolder).isDir());
  if (FText.isEmpty()) {
    FTextLabel->setText(AFolder);
    UpdatePoints();
  }
}

// ---- TFlowLayout ----

namespace {

bool Expands(const QLayoutItem* AItem) {
  return AItem->expandingDirections() & Qt::Horizontal;
}

// The width an item can shrink to: its least width when it expands or wraps itself, else its
// whole width.
int LeastWidth(const QLayoutItem* AItem) {
  return Expands(AItem) || AItem->hasHeightForWidth() ? AItem->minimumSize().width()
                                                      : AItem->sizeHint().width();
}

// The width an item needs beside others: an item that wraps itself moves to a new row whole
// rather than wrap beside others; an expanding item takes what is left.
int WidthBeside(const QLayoutItem* AItem) {
  return Expands(AItem) ? AItem->minimumSize().width() : AItem->sizeHint().width();
}

int HeightAt(const QLayoutItem* AItem, int AWidth) {
  return AItem->hasHeightForWidth() ? AItem->heightForWidth(AWidth) : AItem->sizeHint().height();
}

} // namespace

TFlowLayout::TFlowLayout(QWidget* AParent, int ASpacing) : QLayout(AParent) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(ASpacing);
}

// A layout owns its items, but deleting an item leaves the widget in it alone. The qualified call
// spells out which takeAt runs, as overrides in derived classes are out of reach in a destructor.
TFlowLayout::~TFlowLayout() {
  while (QLayoutItem* item = TFlowLayout::takeAt(0))
    delete item;
}

// An index out of range gives null, which QLayout's contract asks for and which ends the loop in
// the destructor.
QLayoutItem* TFlowLayout::takeAt(int AIndex) {
  return AIndex >= 0 && AIndex < FItems.size() ? FItems.takeAt(AIndex) : nullptr;
}

// The wish is one single row: widths add up and the tallest item sets the height. Hints of 40 and
// 60 with a spacing of 4 give 104, plus the margins.
QSize TFlowLayout::sizeHint() const {
  QSize size(0, 0);
  for (const QLayoutItem* item : FItems) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    size.rwidth() += (size.width() > 0 ? spacing() : 0) + hint.width();
    size.rheight() = std::max(size.height(), hint.height());
  }
  return size.grownBy(contentsMargins());
}

// Each item may end up in a row of its own, so the widest least width is enough: items that can
// shrink to 40 and 60 need 60, not their sum.
QSize TFlowLayout::minimumSize() const {
  QSize size(0, 0);
  for (const QLayoutItem* item : FItems)
    if (!item->isEmpty())
      size = size.expandedTo(QSize(LeastWidth(item), item->minimumSize().height()));
  return size.grownBy(contentsMargins());
}

void TFlowLayout::setGeometry(const QRect& ARect) {
  QLayout::setGeometry(ARect);
  Arrange(ARect, true);
}

// Collects items into a row until the next one does not fit, then finishRow sizes and places that
// row. With APlace false nothing moves and only the height is worked out, so measuring and placing
// follow the same rules. Three items 40 wide in an area of 100 with spacing 4 start at 0 and 44;
// the third would reach 128 and opens a second row.
int TFlowLayout::Arrange(const QRect& ARect, bool APlace) const {
  const QRect area = ARect.marginsRemoved(contentsMargins());
  const int right = area.x() + area.width();
  QList<QLayoutItem*> row;
  int top = area.y();
  // Widths come first, then the common height, then the placing: an item that wraps itself knows
  // its height only once its width is settled.
  const auto finishRow = [&] {
    if (row.isEmpty()) return;
    QList<int> widths;
    int x = area.x();
    for (qsizetype i = 0; i < row.size(); ++i) {
      const QLayoutItem* item = row[i];
      int width = std::min(item->sizeHint().width(), right - x);
      // Only the last item of a row stretches. In an area of 200, after a button of 60 and a
      // spacing of 4, it gets 136.
      if (Expands(item) && i == row.size() - 1) width = right - x;
      // Keeps an item from being squeezed below its least width, unless the whole area is
      // narrower: a least width of 150 in an area of 100 gives 100.
      width = std::max(width, std::min(LeastWidth(item), area.width()));
      widths << width;
      x += width + spacing();
    }
    int height = 0;
    for (qsizetype i = 0; i < row.size(); ++i)
      height = std::max(height, HeightAt(row[i], widths[i]));
    if (APlace) {
      x = area.x();
      for (qsizetype i = 0; i < row.size(); ++i) {
        row[i]->setGeometry(QRect(x, top, widths[i], height));
        x += widths[i] + spacing();
      }
    }
    top += height + spacing();
    row.clear();
  };
  int x = area.x();
  for (QLayoutItem* item : FItems) {
    if (item->isEmpty()) continue;
    // The first item of a row is taken without this test, so one wider than the area gets a row to
    // itself and no empty row arises.
    if (!row.isEmpty() && x + WidthBeside(item) > right) {
      finishRow();
      x = area.x();
    }
    row << item;
    // An expanding item counts with its hint here, as it is not yet known whether it will be the
    // last of its row.
    x += std::min(item->sizeHint().width(), std::max(right - x, LeastWidth(item))) + spacing();
  }
  finishRow();
  // The spacing after the last row is taken off again: two rows of 20 with spacing 4 give 48 - 4 =
  // 44. Without items the difference would be negative, hence the floor of 0.
  return std::max(top - spacing() - area.y(), 0) + contentsMargins().top() +
         contentsMargins().bottom();
}

// ---- TRadioGroup ----

TRadioGroup::TRadioGroup(QWidget* AParent) : QFrame(AParent) {
  setFrameShape(QFrame::StyledPanel);
  FLayout = new TFlowLayout(this, 4);
  FLayout->setContentsMargins(4, 0, 4, 0);
  // Narrower than one row it wraps; wider it does not grow.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
}

// The buttons share this frame as parent, and Qt makes radio buttons with one parent exclude each
// other, so no button group is needed.
QRadioButton* TRadioGroup::AddButton(const QString& AName, const QString& ACaption) {
  auto* button = new QRadioButton(ACaption, this);
  button->setObjectName(AName);
  FLayout->addWidget(button);
  FButtons << button;
  return button;
}

// ---- TVQNEdit ----

TVQNEdit::TVQNEdit(QWidget* AParent) : QLineEdit(AParent) {
  setFrame(false);
  setTextMargins(2, 2, 2, 2);
}

void TVQNEdit::keyPressEvent(QKeyEvent* AEvent) {
  if (EditKeyPress(AEvent)) return;
  QLineEdit::keyPressEvent(AEvent);
}

// Return and the keypad's Enter run the handler and are used up here. QLineEdit does not see them,
// so its returnPressed signal is not emitted for these keys. True tells keyPressEvent to stop.
bool TVQNEdit::EditKeyPress(QKeyEvent* AEvent) {
  if (AEvent->key() != Qt::Key_Return && AEvent->key() != Qt::Key_Enter) return false;
  AEvent->accept();
  // The handler may free the box; a guard keeps the focus call off a freed widget.
  QPointer<TVQNEdit> self(this);
  if (FOnExecute) FOnExecute();
  if (self) setFocus();
  return true;
}

// ---- TWorkbookDisplay ----

TWorkbookDisplay::TWorkbookDisplay(QWidget* AParent)
    : QWidget(AParent), FWorkbook(std::make_unique<TWorkbook>()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FGrid = new TGrid(this);
  FGrid->setObjectName(QStringLiteral("WorkbookGrid"));
  // A viewer: the cells are never edited here.
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->SetKeyboardPaste(false);
  FGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  FGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  FGrid->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
  FGrid->SyncViewOptions();
  FSheetTabs = new QTabBar(this);
  FSheetTabs->setShape(QTabBar::RoundedSouth);
  FSheetTabs->setExpanding(false);
  layout->addWidget(FGrid, 1);
  layout->addWidget(FSheetTabs);
  // ShowSheet moves the tab itself and sets FSwitching meanwhile, so only a change made from
  // outside it leads to SetActiveSheet.
  connect(FSheetTabs, &QTabBar::currentChanged, this, [this](int AIndex) {
    if (!FSwitching) SetActiveSheet(AIndex);
  });
}

TWorkbookDisplay::~TWorkbookDisplay() = default;

// Reads into a new workbook and swaps it in whatever the result. After a failure the display is
// therefore empty, and does not go on showing the previous file under the new name.
bool TWorkbookDisplay::Read(const QString& AFileName, QString* AError) {
  auto workbook = std::make_unique<TWorkbook>();
  workbook->SetFilename(AFileName);
  QString error;
  const bool read = workbook->Read(&error);
  // A workbook without sheets is as good as damaged here: there is nothing to show.
  const bool usable = read && workbook->SheetCount() > 0;
  // The reader's own message comes first; without one the text names the file and says whether it
  // was unreadable or held no sheet.
  if (!usable) {
    if (AError)
      *AError = !read && !error.isEmpty()
                    ? error
                    : AFileName + (read ? QStringLiteral(": the workbook holds no sheet.")
                                        : QStringLiteral(": the workbook cannot be read."));
    // Whatever a failed read left behind is dropped, so the tabs and the grid below start from
    // nothing.
    workbook = std::make_unique<TWorkbook>();
    workbook->ClearSheets();
  }
  FWorkbook = std::move(workbook);
  {
    // Removing and adding tabs changes the current tab. Unblocked, that would call SetActiveSheet
    // while the tabs are still half built.
    const QSignalBlocker blocker(FSheetTabs);
    while (FSheetTabs->count() > 0)
      FSheetTabs->removeTab(0);
    for (const QString& name : FWorkbook->SheetNames())
      FSheetTabs->addTab(name);
  }
  FActiveSheet = FWorkbook->SheetCount() > 0 ? 0 : -1;
  // The last hit belongs to the workbook that was just replaced.
  ResetFind();
  ShowSheet();
  return usable;
}

int TWorkbookDisplay::SheetCount() const {
  return FWorkbook->SheetCount();
}

TWorksheet* TWorkbookDisplay::ActiveSheet() const {
  return FWorkbook->Sheet(FActiveSheet);
}

bool TWorkbookDisplay::SetActiveSheet(int AIndex) {
  if (!FWorkbook->Sheet(AIndex)) return false;
  // Choosing the sheet that is already shown keeps its selection and scroll position, as the grid
  // is not filled again.
  if (AIndex == FActiveSheet) return true;
  FActiveSheet = AIndex;
  ShowSheet();
  return true;
}

// Fills the grid anew from the active sheet and is shared by Read and SetActiveSheet. The cells
// are copied as text into the grid's model.
void TWorkbookDisplay::ShowSheet() {
  {
    const QScopedValueRollback guard(FSwitching, true);
    FSheetTabs->setCurrentIndex(FActiveSheet);
  }
  TGridModel* model = FGrid->Model();
  FGrid->BeginUpdate();
  model->ClearCells();
  const TWorksheet* sheet = ActiveSheet();
  if (!sheet) {
    model->SetSize(0, 0);
  } else {
    // The last row and column are zero-based: a last row of 9 makes 10 rows. At least one cell is
    // kept, so that the first cell can be selected below.
    model->SetSize(std::max(sheet->LastRow() + 1, 1), std::max(sheet->LastCol() + 1, 1));
    sheet->ForEachCell([model](int ACol, int ARow, const TWorkbookCell& ACell) {
      if (ACell.Kind != TWorkbookCellKind::Empty) {
        QString text = ACell.Text;
        // Fifteen significant digits hide the rounding noise of binary fractions: 0.1 + 0.2 shows
        // as 0.3, not 0.30000000000000004.
        if (ACell.Kind == TWorkbookCellKind::Number)
          text = QString::number(ACell.Number, 'g', 15);
        else if (ACell.Kind == TWorkbookCellKind::Boolean)
          text = ACell.Number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        model->SetCellText(ARow, ACol, text);
        if (ACell.Kind == TWorkbookCellKind::Number)
          model->SetCellAlignment(ARow, ACol, Qt::AlignRight | Qt::AlignVCenter);
      }
      // Stands outside the test for content, because an empty cell can be coloured too.
      if (ACell.HasFill) model->SetCellBackground(ARow, ACol, ColorToQColor(ACell.FillColor));
    });
  }
  FGrid->EndUpdate();
  // As in a spreadsheet program, a sheet opens with its first cell selected.
  FGrid->clearSelection();
  // With no sheet the grid has no cells; SelectArea then returns false and nothing is selected.
  SelectArea(0, 0, 0, 0);
}

int TWorkbookDisplay::LastRow() const {
  return FGrid->Model()->RowCount() - 1;
}

int TWorkbookDisplay::LastCol() const {
  return FGrid->Model()->ColCount() - 1;
}

// The two corners may come in any order. The area must lie wholly inside the grid; otherwise the
// result is false and the selection stays as it was, with no clipping to the edge.
bool TWorkbookDisplay::SelectArea(int ACol1, int ARow1, int ACol2, int ARow2) {
  const TGridModel* model = FGrid->Model();
  const int left = std::min(ACol1, ACol2);
  const int right = std::max(ACol1, ACol2);
  const int top = std::min(ARow1, ARow2);
  const int bottom = std::max(ARow1, ARow2);
  if (left < 0 || top < 0 || right >= model->ColCount() || bottom >= model->RowCount())
    return false;
  QItemSelectionModel* selection = FGrid->selectionModel();
  const QModelIndex first = model->index(top, left);
  // Moves the current cell without touching the selection, which the next call replaces as a
  // whole.
  selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
  selection->select(QItemSelection(first, model->index(bottom, right)),
                    QItemSelectionModel::ClearAndSelect);
  return true;
}

// Gives zero-based cells with the column as x and the row as y: columns 2 to 4 give left 2, right
// 4 and width 3. Without a selection the current cell stands in as a 1 by 1 area. AArea is left
// unset when the result is false.
bool TWorkbookDisplay::FirstSelectedArea(QRect& AArea) const {
  const QItemSelection selection = FGrid->selectionModel()->selection();
  if (!selection.isEmpty()) {
    const QItemSelectionRange& range = selection.first();
    AArea = QRect(QPoint(range.left(), range.top()), QPoint(range.right(), range.bottom()));
    return true;
  }
  const QModelIndex current = FGrid->currentIndex();
  if (!current.isValid()) return false;
  AArea = QRect(current.column(), current.row(), 1, 1);
  return true;
}

// rowAt gives -1 when no row lies at the top edge, as in an empty grid; that becomes 0.
int TWorkbookDisplay::TopRow() const {
  return std::max(FGrid->rowAt(0), 0);
}

int TWorkbookDisplay::LeftCol() const {
  return std::max(FGrid->columnAt(0), 0);
}

// With rows 1 and 2 hidden, a wish for row 5 counts rows 0, 3 and 4 and sets the bar to 3. Hide or
// show rows before calling this, since the count depends on them.
void TWorkbookDisplay::SetTopRow(int ARow) {
  // Per-item scrolling: the bar counts the shown rows above the top one.
  int value = 0;
  for (int row = 0; row < std::min(ARow, FGrid->Model()->RowCount()); ++row)
    if (!FGrid->isRowHidden(row)) ++value;
  FGrid->verticalScrollBar()->setValue(value);
}

void TWorkbookDisplay::SetLeftCol(int ACol) {
  int value = 0;
  for (int col = 0; col < std::min(ACol, FGrid->Model()->ColCount()); ++col)
    if (!FGrid->isColumnHidden(col)) ++value;
  FGrid->horizontalScrollBar()->setValue(value);
}

void TWorkbookDisplay::SetRowHidden(int ARow, bool AHidden) {
  if (ARow >= 0 && ARow < FGrid->Model()->RowCount()) FGrid->Model()->SetRowHidden(ARow, AHidden);
}

void TWorkbookDisplay::SetColHidden(int ACol, bool AHidden) {
  if (ACol >= 0 && ACol < FGrid->Model()->ColCount()) FGrid->Model()->SetColHidden(ACol, AHidden);
}

bool TWorkbookDisplay::IsRowHidden(int ARow) const {
  return FGrid->Model()->IsRowHidden(ARow);
}

bool TWorkbookDisplay::IsColHidden(int ACol) const {
  return FGrid->Model()->IsColHidden(ACol);
}

void TWorkbookDisplay::UnHideAll() {
  for (int col = 0; col <= LastCol(); ++col)
    SetColHidden(col, false);
  for (int row = 0; row <= LastRow(); ++row)
    SetRowHidden(row, false);
  FGrid->viewport()->update();
}

// Sheet -1 lies outside any searched range, so the next FindNext begins at its first sheet.
void TWorkbookDisplay::ResetFind() {
  FFindSheet = -1;
  FFindCol = -1;
  FFindRow = -1;
}

// Goes on after the previous hit and does not wrap round. When nothing more is found it forgets
// the position and returns false with the output arguments untouched, so a repeated call starts
// from the beginning; TFileView::Search relies on that. Letter case is ignored.
bool TWorkbookDisplay::FindNext(const QString& AText, bool AAllSheets, int& ASheet, int& ACol,
                                int& ARow) {
  if (AText.isEmpty() || !ActiveSheet()) return false;
  const int firstSheet = AAllSheets ? 0 : FActiveSheet;
  const int lastSheet = AAllSheets ? SheetCount() - 1 : FActiveSheet;
  // Where the walk goes on: after the last hit when it lies in the searched sheets.
  int sheetIndex = firstSheet;
  qint64 afterKey = -1;
  // A hit on a sheet outside the range is ignored. If the last hit was on sheet 2 and only sheet 0
  // is searched now, the walk starts at the first cell of sheet 0.
  if (FFindSheet >= firstSheet && FFindSheet <= lastSheet) {
    sheetIndex = FFindSheet;
    afterKey = TWorksheet::CellKey(FFindCol, FFindRow);
  }
  // The saved key applies to the first sheet of the walk only; later sheets are searched from
  // their first cell.
  for (; sheetIndex <= lastSheet; ++sheetIndex, afterKey = -1) {
    const TWorksheet* sheet = FWorkbook->Sheet(sheetIndex);
    if (!sheet) continue;
    bool found = false;
    int hitCol = -1;
    int hitRow = -1;
    // Cells come in row order, then column order, which is the order of their keys.
    sheet->ForEachCell([&](int ACol, int ARow, const TWorkbookCell&) {
      // The walk over the cells is not broken off at a hit, so later cells are passed over here
      // and the first match stands.
      if (found || TWorksheet::CellKey(ACol, ARow) <= afterKey) return;
      if (sheet->AsText(ACol, ARow).contains(AText, Qt::CaseInsensitive)) {
        found = true;
        hitCol = ACol;
        hitRow = ARow;
      }
    });
    if (found) {
      FFindSheet = ASheet = sheetIndex;
      FFindCol = ACol = hitCol;
      FFindRow = ARow = hitRow;
      return true;
    }
  }
  ResetFind();
  return false;
}

// ---- TFileView ----

TFileView::TFileView(QWidget* AParent) : QFrame(AParent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FLoadFileLink = new TFileHyperlinkPanel(this);
  FLoadFileLink->setObjectName(QStringLiteral("LoadFileLink"));
  // A text of its own also keeps the link from showing the file's name, which TFileHyperlinkPanel
  // does only while its text is empty.
  FLoadFileLink->SetText(QStringLiteral("No file to show."));
  FLoadFileLink->SetTextAlignment(Qt::AlignCenter);
  FLoadFileLink->setAutoFillBackground(true);
  QPalette white = FLoadFileLink->palette();
  white.setColor(QPalette::Window, Qt::white);
  FLoadFileLink->setPalette(white);
  FLoadFileLink->setFixedHeight(23);
  // At the top also while no display takes the rest of the panel.
  layout->addWidget(FLoadFileLink, 0, Qt::AlignTop);
  connect(FLoadFileLink, &THyperlinkPanel::clicked, this, &TFileView::LoadFile);
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::white);
  setPalette(colours);
  SetTiledBevel(true);
}

TFileView::~TFileView() = default;

bool TFileView::IsWorkbookFile(const QString& AFileName) {
  return IsExcelFile(AFileName);
}

bool TFileView::IsCSVFile(const QString& AFileName) {
  // The ending must be in lower case: data.csv counts, DATA.CSV does not.
  return AFileName.endsWith(QStringLiteral(".csv"), Qt::CaseSensitive);
}

// Null without a display and also when the display is a CSV tree; callers use this to tell the two
// kinds apart.
TWorkbookDisplay* TFileView::WorkbookDisplay() const {
  return qobject_cast<TWorkbookDisplay*>(FDisplay.data());
}

TCSVTree* TFileView::CSVTree() const {
  return qobject_cast<TCSVTree*>(FDisplay.data());
}

bool TFileView::IsWorkbookOpen() const {
  return FOpen && WorkbookDisplay();
}

void TFileView::SetTiledBevel(bool ATiled) {
  setFrameStyle(ATiled ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
}

void TFileView::FreeDisplay() {
  if (QWidget* display = FDisplay.data()) {
    // Cleared before the delete, so code that runs during the destruction finds no display.
    FDisplay = nullptr;
    delete display;
  }
}

void TFileView::Clear() {
  FreeDisplay();
  SetTiledBevel(true);
  FOpen = false;
}

void TFileView::SetFileName(const QString& AFileName) {
  // Setting the same name again keeps an open display and its contents; only another name closes
  // it.
  if (AFileName != FFileName) Clear();
  FFileName = AFileName;
  FLastError.clear();
  FLoadFileLink->SetCaptionText(QString());
  FLoadFileLink->setToolTip(QString());
  FLoadFileLink->SetFileName(AFileName);
  // Relies on SetFileName just above, which looked for the file and set the link's active state.
  FLoadFileLink->SetText(FLoadFileLink->Active() ? QStringLiteral("Load file")
                                                 : QStringLiteral("No file to show"));
  FLoadFileLink->setVisible(!FOpen);
}

void TFileView::LoadFile() {
  // The after-load event may show the file again: a file that cannot be opened is tried once.
  if (FLoading) return;
  const QScopedValueRollback loading(FLoading, true);
  FLastError.clear();
  if (IsWorkbookFile(FFileName))
    LoadWorkbook();
  else if (IsCSVFile(FFileName))
    LoadCSV();
  // The widgets are brought up to date before the event, so its handler already meets the final
  // state.
  ShowLoadState();
  if (FOnAfterLoadFile) FOnAfterLoadFile();
}

void TFileView::LoadWorkbook() {
  // A display of the other kind has to go, while one of the right kind is used again for the new
  // file.
  if (FDisplay && !WorkbookDisplay()) FreeDisplay();
  if (!FDisplay) {
    auto* display = new TWorkbookDisplay(this);
    display->setObjectName(QStringLiteral("WorkbookDisplay"));
    // Index 1 is the place below the link, and the stretch gives the display the remaining height.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, display, 1);
    FDisplay = display;
  }
  FOpen = false;
  // A missing file leaves the view closed with no error text, so the link keeps its plain caption.
  if (!IsExistingFile(FFileName)) return;
  FOpen = WorkbookDisplay()->Read(FFileName, &FLastError);
}

void TFileView::LoadCSV() {
  if (FDisplay && !CSVTree()) FreeDisplay();
  if (!FDisplay) {
    auto* tree = MakeObjectTree<TCSVTree>(window(), this);
    tree->setObjectName(QStringLiteral("CSVTree"));
    tree->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, tree, 1);
    FDisplay = tree;
  }
  // Stays false until the end, so an early return leaves the view closed.
  FOpen = false;
  if (!IsExistingFile(FFileName)) return;
  TCSVTree* tree = CSVTree();
  tree->SetFileName(FFileName);
  // The format settings are handed over before Build, and the error is read after it. An empty
  // error text is what counts as success.
  TCSVFile* file = tree->CSVFile();
  // False after creation: the text's columns become the table's lines.
  file->SetDataInRows(FDataInRows);
  file->SetDecimalSeparator(FDecimalSeparator);
  file->SetDelimiter(FDelimiter);
  file->SetMetaEntryCount(FMetaEntryCount);
  file->SetQuoteChar(FQuoteChar);
  tree->Build();
  FLastError = file->LastError();
  FOpen = FLastError.isEmpty();
}

void TFileView::ShowLoadState() {
  // While the file is closed the panel draws the frame; once open it gives the frame up to the
  // display.
  SetTiledBevel(!FOpen);
  FLoadFileLink->setVisible(!FOpen);
  // A damaged file keeps the link, which tells why it was not shown.
  FLoadFileLink->SetCaptionText(FLastError.isEmpty() ? QString() : FLastError + QLatin1Char(' '));
  FLoadFileLink->setToolTip(FLastError);
  // After a failed load the display is hidden but not freed, so another try can use it again.
  if (FDisplay) FDisplay->setVisible(FOpen);
}

// Note the order of the arguments: both columns come before both rows, while SelectArea takes
// corner by corner. For a workbook ACode is ignored; for a CSV file only ACode counts.
void TFileView::Select(int ASheetIndex, int ACol1, int ACol2, int ARow1, int ARow2,
                       const QString& ACode) {
  if (!FOpen) return;
  if (TWorkbookDisplay* display = WorkbookDisplay()) {
    // Failures only leave the view as it was.
    if (!display->SetActiveSheet(ASheetIndex)) return;
    // Hidden rows and columns are shown first, as the wanted cells may be among them.
    display->UnHideAll();
    display->SelectArea(ACol1, ARow1, ACol2, ARow2);
    return;
  }
  if (TCSVTree* tree = CSVTree()) {
    TCSVFile* file = tree->CSVFile();
    file->BeginFind();
    // The line a load takes comes first: its first entry is the code as written. Only without
    // one does a meta entry in any letter case point to the line.
    if (!ACode.isEmpty())
      for (qsizetype i = 0; i < file->Count(); ++i)
        if (const TCSVLine* header = file->GetLine(i);
            header && header->Count() > 0 && header->Strings(0) == ACode) {
          // The tree's IDs are the line numbers written as text.
          tree->SetActiveID(QString::number(i));
          return;
        }
    qsizetype line = -1;
    qsizetype entry = -1;
    if (file->Find(ACode, false, true, true, line, entry)) tree->SetActiveID(QString::number(line));
  }
}

// Selects the next hit and returns whether there was one. AFullSearch extends the search to all
// sheets of a workbook and has no effect on a CSV file.
bool TFileView::Search(const QString& ASearchText, bool AFullSearch) {
  if (!FOpen) return false;
  if (TWorkbookDisplay* display = WorkbookDisplay()) {
    if (!display->ActiveSheet()) return false;
    int sheet = -1;
    int col = -1;
    int row = -1;
    // After the last hit comes the first one again.
    if (!display->FindNext(ASearchText, AFullSearch, sheet, col, row) &&
        !display->FindNext(ASearchText, AFullSearch, sheet, col, row))
      return false;
    // Has to come before the scrolling: it may switch the sheet and show hidden rows, and
    // SetTopRow counts the shown rows.
    Select(sheet, col, col, row, row, QString());
    display->SetTopRow(std::max(row, 0));
    display->SetLeftCol(std::max(col, 0));
    display->Grid()->viewport()->update();
    return true;
  }
  if (TCSVTree* tree = CSVTree()) {
    TCSVFile* file = tree->CSVFile();
    qsizetype line = -1;
    qsizetype entry = -1;
    bool found = file->Find(ASearchText, false, false, true, line, entry);
    if (!found) {
      // A miss may only mean that the hits after the last one are used up, so the search is
      // started over once before giving up.
      file->BeginFind();
      found = file->Find(ASearchText, false, false, true, line, entry);
    }
    if (found) tree->SetActiveID(QString::number(line));
    return found;
  }
  return false;
}

void TFileView::FocusSelection() {
  if (!FOpen) return;
  if (TWorkbookDisplay* display = WorkbookDisplay()) {
    QRect area;
    if (!display->FirstSelectedArea(area)) return;
    // A second call goes back to the origin, a third to the selection again.
    if (display->TopRow() + 1 == area.top() && display->LeftCol() + 1 == area.left()) {
      display->SetTopRow(0);
      display->SetLeftCol(0);
    } else {
      display->SetTopRow(std::max(area.top() - 1, 0));
      display->SetLeftCol(std::max(area.left() - 1, 0));
    }
    display->Grid()->viewport()->update();
    return;
  }
  if (TCSVTree* tree = CSVTree()) tree->ShowFocusedNode();
}

void TFileView::UnHide() {
  if (TWorkbookDisplay* display = WorkbookDisplay(); display && FOpen) display->UnHideAll();
}

void TFileView::ShowInExternalApplication(const QString& ASheetName, const QString& ARange) {
  if (!IsExistingFile(FFileName) || !IsWorkbookFile(FFileName)) return;
  // Only this viewer gets the sheet and range; the way over the desktop cannot pass them on.
  if (ISpreadsheetViewer* viewer = Services().SpreadsheetViewer) {
    viewer->Show(FFileName, ASheetName, ARange);
    return;
  }
  // Without the spreadsheet program's interface the desktop opens the file at its start.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(FFileName).absoluteFilePath()));
}

// Zero-based, and 0 is also the answer when no workbook is open or nothing is selected. Ask
// IsWorkbookOpen where the difference matters.
int TFileView::ActiveCol() const {
  QRect area;
  if (!IsWorkbookOpen() || !WorkbookDisplay()->FirstSelectedArea(area)) return 0;
  return area.left();
}

int TFileView::ActiveRow() const {
  QRect area;
  if (!IsWorkbookOpen() || !WorkbookDisplay()->FirstSelectedArea(area)) return 0;
  return area.top();
}

QString TFileView::ActiveSheetName() const {
  if (!IsWorkbookOpen()) return {};
  const TWorksheet* sheet = WorkbookDisplay()->ActiveSheet();
  return sheet ? sheet->Name() : QString();
}

// For a workbook this is the text of the top left cell of the selection, however large that is;
// for a CSV file it is the header of the active line.
QString TFileView::ActiveText() const {
  if (!FOpen) return {};
  if (const TWorkbookDisplay* display = WorkbookDisplay()) {
    QRect area;
    const TWorksheet* sheet = display->ActiveSheet();
    if (!sheet || !display->FirstSelectedArea(area)) return {};
    return sheet->AsText(area.left(), area.top());
  }
  if (const TCSVTree* tree = CSVTree())
    if (const TCSVLine* line = tree->ActiveLine()) return line->Header();
  return {};
}
