// Small panel controls: hyperlink panels (plain, agent, file, folder), the flat edit box, the file
// view, and rows that wrap (the flow layout and the radio group).
#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QFrame>
#include <QLayout>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QRadioButton;
class QTabBar;
class TAgent;
class TCSVTree;
class TGrid;
class TWorkbook;
class TWorksheet;

// A text's width in a font, measured again only when the text or the font changes: the status
// bar asks for the same widths on every text change, resize and fit of its row.
class TKeptTextWidth {
public:
  int Of(const QFont& AFont, const QString& AText);

private:
  std::optional<QFontMetrics> FMetrics;
  QString FText;
  int FWidth{0};
};

// A one-line link drawn as coloured text on a panel, with an optional caption before it and
// three dots after it when it does not fit. It signals a click only while it is active.
class THyperlinkPanel : public QFrame {
  Q_OBJECT

public:
  static constexpr int BorderWidth = 2;

  explicit THyperlinkPanel(QWidget* AParent = nullptr);
  ~THyperlinkPanel() override;

  bool Active() const { return FActive; }
  void SetActive(bool AActive);
  QColor ActiveColor() const { return FActiveColor; }
  void SetActiveColor(const QColor& AColor);
  QString CaptionText() const;
  // Shows the caption exactly when the text is not empty.
  void SetCaptionText(const QString& AText);
  // The width at which the whole link and its caption are visible.
  int FullWidth() const { return GetFullWidth(); }
  int GetFullWidth() const;
  QString Text() const { return FText; }
  virtual void SetText(const QString& AText);
  Qt::Alignment TextAlignment() const;
  void SetTextAlignment(Qt::Alignment AAlignment);

  virtual void LinkClick();
  void LinkMouseEnter();
  void LinkMouseLeave();

  QLabel* TextLabel() const { return FTextLabel; }
  QLabel* PointsLabel() const { return FPointsLabel; }
  QLabel* CaptionLabel() const { return FCaptionLabel; }

signals:
  // The panel's own click, sent by LinkClick with the panel as sender.
  void clicked();

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  // Shows the dots exactly when the text and caption do not fit.
  void UpdatePoints();

  QLabel* FTextLabel{nullptr};
  QString FText;
  QLabel* FPointsLabel{nullptr};
  bool FActive{false};
  QLabel* FCaptionLabel{nullptr};
  QColor FActiveColor{Qt::blue};

private:
  mutable TKeptTextWidth FTextWidth;
  mutable TKeptTextWidth FCaptionWidth;
};

// A link to an agent; a click opens the agent's window.
class TAgentHyperlinkPanel : public THyperlinkPanel {
  Q_OBJECT

public:
  explicit TAgentHyperlinkPanel(QWidget* AParent = nullptr) : THyperlinkPanel(AParent) {}

  TAgent* Agent() const;
  // The first agent's name becomes the text and stays when later agents are set.
  void SetAgent(TAgent* AAgent);
  void LinkClick() override;

private:
  QPointer<QObject> FAgent;
};

// A link to a file, active only while the file exists.
class TFileHyperlinkPanel : public THyperlinkPanel {
  Q_OBJECT

public:
  explicit TFileHyperlinkPanel(QWidget* AParent = nullptr) : THyperlinkPanel(AParent) {}

  QString FileName() const { return FFileName; }
  // Without a text of its own the label shows the name.
  void SetFileName(const QString& AFileName);

private:
  QString FFileName;
};

// A link to a folder, active only while the folder exists.
class TFolderHyperlinkPanel : public THyperlinkPanel {
  Q_OBJECT

public:
  explicit TFolderHyperlinkPanel(QWidget* AParent = nullptr) : THyperlinkPanel(AParent) {}

  QString Folder() const { return FFolder; }
  void SetFolder(const QString& AFolder);

private:
  QString FFolder;
};

// Lays its items out in rows: an item that does not fit beside those before it starts a new row,
// and an expanding item takes the rest of its row. Bars and groups thus wrap on a small screen or
// under a large font instead of widening their window beyond the screen.
class TFlowLayout : public QLayout {
public:
  TFlowLayout(QWidget* AParent, int ASpacing);
  ~TFlowLayout() override;
  Q_DISABLE_COPY(TFlowLayout)

  void addItem(QLayoutItem* AItem) override { FItems << AItem; }
  int count() const override { return int(FItems.size()); }
  QLayoutItem* itemAt(int AIndex) const override { return FItems.value(AIndex); }
  QLayoutItem* takeAt(int AIndex) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int AWidth) const override { return Arrange(QRect(0, 0, AWidth, 0), false); }
  // All items in one row.
  QSize sizeHint() const override;
  // As narrow as the widest item allows.
  QSize minimumSize() const override;
  void setGeometry(const QRect& ARect) override;

private:
  // Places the items when APlace is set; returns the height the rows take.
  int Arrange(const QRect& ARect, bool APlace) const;

  QList<QLayoutItem*> FItems;
};

// A framed group of radio buttons side by side, which wraps them into more rows where its width
// does not allow one. It never grows beyond one row's width.
class TRadioGroup : public QFrame {
  Q_OBJECT

public:
  explicit TRadioGroup(QWidget* AParent = nullptr);

  QRadioButton* AddButton(const QString& AName, const QString& ACaption);
  QList<QRadioButton*> Buttons() const { return FButtons; }

private:
  TFlowLayout* FLayout{nullptr};
  QList<QRadioButton*> FButtons;
};

// A flat edit box: Enter runs OnExecute instead of reaching the box.
class TVQNEdit : public QLineEdit {
  Q_OBJECT

public:
  explicit TVQNEdit(QWidget* AParent = nullptr);

  const std::function<void()>& OnExecute() const { return FOnExecute; }
  void SetOnExecute(std::function<void()> AEvent) { FOnExecute = std::move(AEvent); }

protected:
  void keyPressEvent(QKeyEvent* AEvent) override;
  // Enter is swallowed; true when the key was handled.
  bool EditKeyPress(QKeyEvent* AEvent);

private:
  std::function<void()> FOnExecute;
};

// The spreadsheet display of the file view: one workbook, a grid of its active sheet and a tab
// per sheet. Positions are zero-based.
class TWorkbookDisplay : public QWidget {
  Q_OBJECT

public:
  explicit TWorkbookDisplay(QWidget* AParent = nullptr);
  ~TWorkbookDisplay() override;

  // Reads the file; on failure the display is empty and AError tells why.
  bool Read(const QString& AFileName, QString* AError);
  TWorkbook* Workbook() const { return FWorkbook.get(); }
  TGrid* Grid() const { return FGrid; }
  QTabBar* SheetTabs() const { return FSheetTabs; }

  int SheetCount() const;
  int ActiveSheetIndex() const { return FActiveSheet; }
  TWorksheet* ActiveSheet() const;
  // False for an index outside the workbook.
  bool SetActiveSheet(int AIndex);

  // The sheet's last row and column as shown (-1 without cells).
  int LastRow() const;
  int LastCol() const;
  // Replaces the selection by one area; false when it lies outside the grid.
  bool SelectArea(int ACol1, int ARow1, int ACol2, int ARow2);
  // The first selected area, or the current cell; false when there is none.
  bool FirstSelectedArea(QRect& AArea) const;
  int TopRow() const;
  int LeftCol() const;
  void SetTopRow(int ARow);
  void SetLeftCol(int ACol);
  void SetRowHidden(int ARow, bool AHidden);
  void SetColHidden(int ACol, bool AHidden);
  bool IsRowHidden(int ARow) const;
  bool IsColHidden(int ACol) const;
  void UnHideAll();

  // Finds the text as part of a cell, letter case ignored, after the last hit; with AAllSheets
  // every sheet from the active one on, else the active sheet only. False when there is none
  // after the last hit (the position is then reset).
  bool FindNext(const QString& AText, bool AAllSheets, int& ASheet, int& ACol, int& ARow);
  void ResetFind();

private:
  void ShowSheet();

  std::unique_ptr<TWorkbook> FWorkbook;
  TGrid* FGrid{nullptr};
  QTabBar* FSheetTabs{nullptr};
  int FActiveSheet{-1};
  bool FSwitching{false};
  int FFindSheet{-1};
  int FFindCol{-1};
  int FFindRow{-1};
};

// A panel that shows one data file when asked: a workbook (".xls", ".xlsx") in a spreadsheet
// display or a CSV file (".csv") in a CSV view.
class TFileView : public QFrame {
  Q_OBJECT

public:
  explicit TFileView(QWidget* AParent = nullptr);
  ~TFileView() override;

  QString FileName() const { return FFileName; }
  void SetFileName(const QString& AFileName);
  bool Open() const { return FOpen; }
  // True while a load and its after-load event run.
  bool Loading() const { return FLoading; }
  bool DataInRows() const { return FDataInRows; }
  void SetDataInRows(bool AValue) { FDataInRows = AValue; }
  QChar Delimiter() const { return FDelimiter; }
  void SetDelimiter(QChar AValue) { FDelimiter = AValue; }
  QChar DecimalSeparator() const { return FDecimalSeparator; }
  void SetDecimalSeparator(QChar AValue) { FDecimalSeparator = AValue; }
  QChar QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(QChar AValue) { FQuoteChar = AValue; }
  int MetaEntryCount() const { return FMetaEntryCount; }
  void SetMetaEntryCount(int AValue) { FMetaEntryCount = AValue; }
  const std::function<void()>& OnAfterLoadFile() const { return FOnAfterLoadFile; }
  void SetOnAfterLoadFile(std::function<void()> AEvent) { FOnAfterLoadFile = std::move(AEvent); }

  // Why the last load failed; empty after a load that worked or found no file.
  QString LastError() const { return FLastError; }
  TFileHyperlinkPanel* LoadFileLink() const { return FLoadFileLink; }
  QWidget* Display() const { return FDisplay; }
  TWorkbookDisplay* WorkbookDisplay() const;
  TCSVTree* CSVTree() const;

  int ActiveCol() const;
  int ActiveRow() const;
  QString ActiveSheetName() const;
  QString ActiveText() const;
  bool CanFocusSelection() const { return FOpen; }
  bool CanSearch() const { return FOpen; }
  bool CanSearchAll() const { return IsWorkbookOpen(); }
  bool CanSelect() const { return FOpen; }
  bool CanSnapPosition() const { return IsWorkbookOpen(); }
  bool CanSnapText() const { return FOpen; }
  bool CanUnHide() const { return IsWorkbookOpen(); }

  static bool IsWorkbookFile(const QString& AFileName);
  // Exactly ".csv"; ".CSV" is no CSV file.
  static bool IsCSVFile(const QString& AFileName);

  void Clear();
  void LoadFile();
  // Given a meaning by the views of other windows.
  virtual void Select() {}
  void Select(int ASheetIndex, int ACol1, int ACol2, int ARow1, int ARow2, const QString& ACode);
  bool Search(const QString& ASearchText, bool AFullSearch);
  void FocusSelection();
  void UnHide();
  void ShowInExternalApplication(const QString& ASheetName, const QString& ARange);

private:
  bool IsWorkbookOpen() const;
  void FreeDisplay();
  void LoadWorkbook();
  void LoadCSV();
  void ShowLoadState();
  void SetTiledBevel(bool ATiled);

  QString FFileName;
  QPointer<QWidget> FDisplay;
  bool FOpen{false};
  bool FLoading{false};
  std::function<void()> FOnAfterLoadFile;
  TFileHyperlinkPanel* FLoadFileLink{nullptr};
  bool FDataInRows{false};
  QChar FDelimiter{QLatin1Char(',')};
  QChar FDecimalSeparator{QLatin1Char('.')};
  QChar FQuoteChar{QLatin1Char('"')};
  int FMetaEntryCount{1};
  QString FLastError;
};
