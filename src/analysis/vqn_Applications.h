// The spreadsheet application: the working object opens, changes, saves and recalculates
// workbooks; the viewing object shows workbooks to the user in read-only workbook windows.
#pragma once

#include "core/system/vqn_Services.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QObject;
class QWidget;
class TGUIFormWorkbook;
class TWorkbook;

// A workbook that the application opened for a caller. The caller owns it; no workbook (nil)
// stands for none.
class TExcelWorkBook {
public:
  TExcelWorkBook();
  ~TExcelWorkBook();
  TExcelWorkBook(const TExcelWorkBook&) = delete;
  TExcelWorkBook& operator=(const TExcelWorkBook&) = delete;

  // Its sheets and cells; the caller writes cells here.
  TWorkbook& Book() const { return *FBook; }
  // The file it was opened from or saved to last; empty for a new workbook.
  QString FileName() const;
  // Saves to the file in the format of its extension (exactly ".xlsx": XLSX, else XLS), through a
  // temporary file; false with the reason. A workbook opened through the spreadsheet engine is
  // saved as XLS through it again.
  bool SaveAs(const QString& AFileName, QString& AError);
  // Opens an XLS file converted to XLSX by the engine, so that what our own layer cannot write
  // to XLS (formulas, formats) is kept; false with the reason.
  bool OpenThroughEngine(const QString& AFileName, const QString& AEnginePath, int ATimeOutMSecs,
                         QString& AError);
  // Whether the engine converts the workbook on its way in and out.
  bool ConvertedByEngine() const { return !FEnginePath.isEmpty(); }

private:
  std::unique_ptr<TWorkbook> FBook;
  QString FEnginePath;
  int FTimeOutMSecs{0};
};

// What both objects share. Every operation that can fail answers false and puts the failure text
// into AError (empty on success), for the caller to tell its informer.
class TExcelApplication {
public:
  TExcelApplication() = default;
  virtual ~TExcelApplication();
  TExcelApplication(const TExcelApplication&) = delete;
  TExcelApplication& operator=(const TExcelApplication&) = delete;

  virtual void Open();
  virtual bool Connected() const { return FConnected; }
  virtual void Close();

  // Drops the workbook held, then opens the file when it exists or makes a new workbook of three
  // empty sheets whose format follows the file's extension.
  bool NewWorkBook(const QString& AFileName, std::unique_ptr<TExcelWorkBook>& AWorkBook,
                   QString& AError);
  // Drops the workbook without saving it.
  void CloseWorkBook(std::unique_ptr<TExcelWorkBook>& AWorkBook, QString& AError);
  // The sheet names in order; a nil workbook leaves the list as it is.
  bool RetrieveSheetList(const TExcelWorkBook* AWorkBook, QStringList& AList, QString& AError);
  // The sheet names of a file; nothing happens for a file that does not exist.
  bool RetrieveSheetList(const QString& AFileName, QStringList& AList, QString& AError);
  // A sheet of exactly that name stays as it is; else a new sheet of that name becomes the
  // first sheet.
  bool InsertSheet(TExcelWorkBook* AWorkBook, const QString& ASheetName, QString& AError);
  // Deletes the sheets whose names are in the list (letter case ignored).
  bool DeleteSheets(TExcelWorkBook* AWorkBook, const QStringList* AList, QString& AError);
  // Leaves exactly one empty sheet per list entry, named and ordered as the list.
  bool ReplaceSheets(TExcelWorkBook* AWorkBook, const QStringList* AList, QString& AError);
  // Deletes every sheet; the workbook takes new ones before it can be saved.
  bool ClearSheets(TExcelWorkBook* AWorkBook, QString& AError);
  // Workbooks are calculated only when asked (TExcelApplicationWork::Calculate); the mode is
  // kept for the callers that set it.
  bool DisableAutoCalc(QString& AError);
  bool EnableAutoCalc(QString& AError);
  bool AutoCalc() const { return FAutoCalc; }

protected:
  // The engine that converts XLS files on their way in and out; none in the base.
  virtual QString ConversionEngine() const { return {}; }
  virtual int ConversionTimeOutMSecs() const { return 0; }

private:
  bool FConnected{false};
  bool FAutoCalc{true};
};

// The working object: holds no window. Recalculation runs LibreOffice Calc without a window on a
// temporary copy, with a private profile, and reads the results back with the workbook readers.
class TExcelApplicationWork : public TExcelApplication {
public:
  // The time an engine run may take before it is stopped.
  static constexpr int DefaultTimeOutMSecs = 180000;

  TExcelApplicationWork();

  // PEMLA_SPREADSHEET_ENGINE when set, else soffice (or libreoffice) found on PATH; empty when
  // there is none.
  static QString DefaultEnginePath();
  QString EnginePath() const { return FEnginePath; }
  void SetEnginePath(const QString& APath) { FEnginePath = APath; }
  int TimeOutMSecs() const { return FTimeOutMSecs; }
  void SetTimeOutMSecs(int AValue) { FTimeOutMSecs = AValue; }

  // Recalculates every formula of the workbook, as it stands in memory, and takes the results
  // as the values of its formula cells; the workbook's own file is not touched. On failure the
  // formula cells are emptied, so that no result of an earlier calculation is read back.
  bool Calculate(TExcelWorkBook& AWorkBook, QString& AError);

protected:
  QString ConversionEngine() const override;
  int ConversionTimeOutMSecs() const override { return FTimeOutMSecs; }

private:
  QString FEnginePath;
  int FTimeOutMSecs{DefaultTimeOutMSecs};
};

// The viewing object: one read-only workbook window per file. It counts as connected while a
// window is shown.
class TExcelApplicationShow : public TExcelApplication, public ISpreadsheetViewer {
public:
  // The windows belong to AWindowParent when given.
  explicit TExcelApplicationShow(QWidget* AWindowParent = nullptr);
  ~TExcelApplicationShow() override;

  bool Connected() const override;
  // Closes every workbook window.
  void Close() override;
  // Called with true when the first workbook window opens and with false when the last closes.
  void SetOnConnectedChanged(std::function<void(bool)> AEvent) {
    FOnConnectedChanged = std::move(AEvent);
  }

  // Shows the file at the sheet with the range selected: in the window that shows it already
  // (read again when the file changed), else in a new one. A sheet the workbook lacks shows the
  // first sheet without a selection. Empty on success, else the failure text.
  QString Show(const QString& AFileLoc, const QString& ASheetName, const QString& ARange) override;

  // The open windows, oldest first.
  QList<TGUIFormWorkbook*> Windows() const;
  // The window that shows the file; nil when none does.
  TGUIFormWorkbook* WindowOf(const QString& AFileName) const;

private:
  // Calls the event when Connected changed since it was called last.
  void NotifyConnection();
  void Forget(QObject* AWindow);

  // A window is known by its address too: while it is destroyed, its pointer may be compared
  // but no longer taken for a workbook window.
  struct TWindowEntry {
    const QObject* Key{nullptr};
    QPointer<TGUIFormWorkbook> Window;
  };

  QPointer<QWidget> FWindowParent;
  std::vector<TWindowEntry> FWindows;
  // The context of the window connections: they end with the viewer.
  std::unique_ptr<QObject> FContext;
  std::function<void(bool)> FOnConnectedChanged;
  bool FReportedConnected{false};
};
