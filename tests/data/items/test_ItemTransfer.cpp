// Item transfer workbooks: an item's series exported into a copy of the shipped template, read
// back by an independent reader, imported again into the same series; the import's file search
// and its fall-backs.
#include "ItemFixture.h"
#include "WorkbookPeer.h"

#include "core/bus/vqn_Infos.h"
#include "core/files/vqn_Workbook.h"
#include "data/items/vqn_ItemTransfer.h"
#include "storage/vqn_SystemAgent.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace {

// Drives export and import by messages sent through Outside and checks files, series cells and
// notices, so both directions run as commands rather than direct calls. SetUp fixes the date,
// opens a loaded project and makes the two folders. A test then exports an item, or lets
// EditedExport write a changed workbook into the import folder, sends the import and compares the
// series with a snapshot taken before. Notices pile up in one shared InfoCenter, so tests clear it
// just before the import when they go on to check the exact notices of that step.
class TItemTransferTest : public TItemFixture {
protected:
  // The clock is set first because transfer file names begin with its date, and the library is
  // built before the project that is opened on it. Loading the resources gives the series the
  // values the tests export. The ASSERT ends SetUp on a null project, and GoogleTest then skips
  // the test body.
  void SetUp() override {
    TItemFixture::SetUp();
    FClock.Set(EncodeDate(2013, 3, 5));
    BuildMonthlyLibrary();
    Project = OpenMonthlyProject();
    ASSERT_NE(Project, nullptr);
    Outside->Send(msgLoadResources, Project, -1, -1);
    ExportFolder = Folder(ProjectSlot::SlotExportFolder);
    ImportFolder = Folder(ProjectSlot::SlotImportFolder);
    QDir().mkpath(ExportFolder);
    QDir().mkpath(ImportFolder);
  }
  static void SetSlotValue(TAgent* AAgent, const char* AName, const QString& AValue) {
    AAgent->Slots()->GetSlotByName(QLatin1String(AName))->SetValue(AValue);
  }
  QString Folder(const QString& ASlot) const {
    return Project->Slots()->GetSlotByName(ASlot)->VFolder();
  }
  // Every cell of the series over the project's span: valid values, or nothing.
  QList<std::optional<double>> Values(TSeries* ASeries) const {
    // Index 0 is the project's first period at the series' own frequency, and both ends of the
    // span count: for months, index 0 is 2011-M01 and index 23 is 2012-M12. Cells without a valid
    // value keep their place as nullopt, so two lists compare period by period, and EXPECT_EQ on
    // them compares the doubles exactly.
    QList<std::optional<double>> values;
    const TTimeSpan* total = Project->GetTimeSpan(0);
    for (int p = total->BegIndex(ASeries->Frequency()); p <= total->EndIndex(ASeries->Frequency());
         ++p) {
      const TSeriesCell cell = ASeries->Cells(p);
      values << (cell.Valid() ? std::optional<double>(cell.Value()) : std::nullopt);
    }
    return values;
  }
  // Clears the series before an import, so that values found afterwards must have come from the
  // read. Const because it changes the series and not the fixture; cells outside the project's
  // span stay untouched.
  void Invalidate(TSeries* ASeries) const {
    const TTimeSpan* total = Project->GetTimeSpan(0);
    for (int p = total->BegIndex(ASeries->Frequency()); p <= total->EndIndex(ASeries->Frequency());
         ++p)
      ASeries->Cells(p).Invalidate();
  }
  QString Notices() const { return InfoTexts().join(QLatin1Char('\n')); }
  // The item's workbook written by the export, changed by AEdit and put into the import folder
  // as AName; its time stamp is AWritten when given.
  QString EditedExport(TDataItem* AItem, const QString& AName,
                       const std::function<void(TWorkbook&)>& AEdit,
                       const std::optional<QDateTime>& AWritten = std::nullopt) {
    Outside->Send(msgExportTransferFile, AItem, 0, 0);
    TWorkbook workbook;
    // EXPECT and not ASSERT, since GoogleTest's ASSERT macros work only in functions that return
    // void. After a failed load the edit still runs, on whatever the workbook then holds.
    EXPECT_TRUE(workbook.LoadFromFile(ExportFolder + QLatin1Char('/') + AItem->GetTransferFile()))
        << Notices().toStdString();
    AEdit(workbook);
    const QString file = ImportFolder + QLatin1Char('/') + AName;
    EXPECT_TRUE(workbook.SaveToFile(file));
    // Stamped after the save, which would otherwise set the time anew. Qt sets file times only on
    // an open file, and ReadWrite opens it without truncating what was saved.
    if (AWritten) {
      QFile stamped(file);
      EXPECT_TRUE(stamped.open(QIODevice::ReadWrite));
      EXPECT_TRUE(stamped.setFileTime(*AWritten, QFileDevice::FileModificationTime));
    }
    return file;
  }
  // The notices of a kind, as "argument 1|argument 2|text".
  static QStringList Told(int AType) {
    // Keeps the InfoCenter's order and one entry per notice, so comparing the whole list also
    // proves that no further notice of that kind was given.
    QStringList told;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i); info && info->InfoType() == AType)
        told << info->Argument1() + QLatin1Char('|') + info->Argument2() + QLatin1Char('|') +
                    info->FreeText();
    return told;
  }

  // Set by SetUp and not deleted here; the folder paths below are read from its slots.
  TProjectAgent* Project{nullptr};
  QString ExportFolder;
  QString ImportFolder;
};

TEST_F(TItemTransferTest, AnExportReadByAnotherReaderImportsAsTheSameItems) {
  TDataItem* exports = Item("1");
  TSeries* months = Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth);
  TSeries* rates = Series("1", SeriesTypeNominal, DisplayTypeRate, FrequencyMonth);
  TSeries* quarters = Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter);
  ASSERT_NE(months, nullptr);
  SetSlotValue(exports, "TimeData Active Frequency", QString::number(FrequencyMonth));
  // Taken before the export: these lists are what the series must hold again once they have been
  // cleared and read back.
  const auto monthValues = Values(months);
  const auto rateValues = Values(rates);
  const auto quarterValues = Values(quarters);

  // Named by date, project code, name and stamp; written from the template the program ships.
  Outside->Send(msgExportTransferFile, exports, 0, 0);
  const QString name = QStringLiteral("2013-03-05 2012-M06= Exports (ID1) V1.xls");
  EXPECT_EQ(exports->GetTransferFile(), name);
  const QString file = ExportFolder + QLatin1Char('/') + name;
  ASSERT_TRUE(QFile::exists(file)) << Notices().toStdString();
  EXPECT_TRUE(Notices().contains(QStringLiteral("Transfer file: ") + name));
  EXPECT_TRUE(QFile::exists(TSystemAgent::Instance()->ReportLibrary() + QLatin1Char('/') +
                            ItemTransfer::NonValueTemplate));

  TCellMap fills;
  // PeerCells reads the file without TWorkbook, so a mistake shared by the program's own writer
  // and reader would still show. Its keys take row before column, both from zero: ("UA", 8, 1) is
  // cell B9. Text comes back with "t:" in front, which keeps the text "1" apart from the number 1.
  const TCellMap cells = PeerCells(file, &fills);
  EXPECT_EQ(cells.value(CellKey(QStringLiteral("Info"), 0, 0)), QStringLiteral("t:Exports"));
  EXPECT_EQ(cells.value(CellKey(QStringLiteral("Info"), 1, 1)), NumberText(FrequencyMonth));
  EXPECT_EQ(cells.value(CellKey(QStringLiteral("Info"), 2, 1)), NumberText(1));
  EXPECT_EQ(cells.value(CellKey(QStringLiteral("Info"), 13, 0)), QStringLiteral("t:Month"));
  EXPECT_EQ(cells.value(CellKey(QStringLiteral("UA"), 4, 0)), QStringLiteral("t:Month"));
  // Row 9 holds the project's first period, every later period the row beside its time code.
  EXPECT_EQ(cells.value(CellKey(QStringLiteral("UA"), 8, 0)), QStringLiteral("t:2011-M01"));
  EXPECT_EQ(cells.value(CellKey(QStringLiteral("UA"), 8, 1)), NumberText(1));
  EXPECT_EQ(cells.value(CellKey(QStringLiteral("UA"), 9, 1)), NumberText(2));
  EXPECT_EQ(cells.value(CellKey(QStringLiteral("UA"), 8, 2)), QStringLiteral("t:NA"))
      << "no rate of the first month";
  EXPECT_EQ(cells.value(CellKey(QStringLiteral("UA"), 31, 0)), QStringLiteral("t:2012-M12"));
  // Forecast months (from July 2012) in palette colour 22, history without fill.
  EXPECT_EQ(fills.value(CellKey(QStringLiteral("UA"), 8 + 18, 1)), QStringLiteral("C0C0C0"));
  EXPECT_FALSE(fills.contains(CellKey(QStringLiteral("UA"), 8 + 17, 1)));
  EXPECT_FALSE(cells.contains(CellKey(QStringLiteral("UA"), 8, 6)))
      << "no volume columns for a nominal item";

  // The workbook comes back from the import folder into the same series.
  ASSERT_TRUE(QFile::copy(file, ImportFolder + QLatin1Char('/') + name));
  // Taken literally: a longer ID with the same digits is another item's workbook.
  QFile decoy(ImportFolder + QStringLiteral("/0 Other (ID12) V1.xls"));
  // Written last and named to sort ahead of the real workbook, so a search that matched it would
  // be likely to pick it, by time or by name. It is empty and could give no values.
  ASSERT_TRUE(decoy.open(QIODevice::WriteOnly));
  decoy.close();
  // The quarters are cleared too, although the workbook holds only months: they can return only if
  // the import derives them from the months it read.
  for (TSeries* series : {months, rates, quarters})
    Invalidate(series);
  InfoCenter().ClearInfos(nullptr, -1);
  Outside->Send(msgImportTransferFile, exports, 0, 0);
  EXPECT_EQ(Values(months), monthValues) << Notices().toStdString();
  EXPECT_EQ(Values(rates), rateValues);
  EXPECT_EQ(Values(quarters), quarterValues) << "the lower frequencies are developed again";
}

TEST_F(TItemTransferTest, TheImportFallsBackToQuarterlyAndTellsWhatIsMissing) {
  TDataItem* exports = Item("1");
  // The import folder is still empty here. The notice has to show the search pattern, which tells
  // the user how a file must be named to be found.
  Outside->Send(msgImportTransferFile, exports, 0, 0);
  EXPECT_TRUE(Notices().contains(QStringLiteral("Transfer file not found.")));
  EXPECT_TRUE(Notices().contains(QStringLiteral("*(ID1)*.xls")));

  // An "Info" sheet without a readable frequency: quarters, from the project's first quarter.
  TWorkbook workbook;
  ItemTransfer::BuildTemplate(workbook, false);
  // Overwrites B2 of "Info", the cell in which an export puts the frequency as a number, with
  // text.
  workbook.SheetByName(QStringLiteral("Info"))->SetText(1, 1, QStringLiteral("quarterly"));
  TWorksheet* ua = workbook.SheetByName(QStringLiteral("UA"));
  // Worksheet calls take column before row, the reverse of CellKey: (1, 8) is B9, the first
  // period. With quarters, B9 is 2011-Q1, B10 is 2011-Q2 and B11 is 2011-Q3; B12 is not filled in
  // and 2011-Q4 has to come out without a value as well.
  ua->SetNumber(1, 8, 10);
  ua->SetNumber(1, 9, 20);
  ua->SetText(1, 10, QStringLiteral("NA"));
  // Apart from the extension, only "(ID1)" ties this name to the item; it has no date, project
  // code or stamp, so the search must not depend on them.
  ASSERT_TRUE(workbook.SaveToFile(ImportFolder + QStringLiteral("/by hand (ID1).xls")));
  Outside->Send(msgImportTransferFile, exports, 0, 0);
  TSeries* quarters = Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter);
  EXPECT_DOUBLE_EQ(Cell(quarters, "2011-Q1").Value(), 10);
  EXPECT_DOUBLE_EQ(Cell(quarters, "2011-Q2").Value(), 20);
  EXPECT_TRUE(Cell(quarters, "2011-Q3").Invalid()) << "NA reads as no value";
  EXPECT_TRUE(Cell(quarters, "2011-Q4").Invalid());
}

TEST_F(TItemTransferTest, TheRecordsNameStaysOneComponentOfTheFileName) {
  // Both slashes become underscores while the dots stay: "../Jobs/Q1" gives ".._Jobs_Q1". Kept as
  // they are, the slashes would make the name a path that leads out of the export folder.
  Items->Records()
      ->GetByID(QStringLiteral("2"))
      ->SetValuesByName(QStringLiteral("Name_EN"), QStringLiteral("../Jobs/Q1"));
  EXPECT_EQ(Item("2")->GetTransferFile(),
            QStringLiteral("2013-03-05 2012-M06= .._Jobs_Q1 (ID2) V1.xls"));
}

TEST_F(TItemTransferTest, TheExportMakesAMissingOutputFolderAndSaysWhyWhenItCannot) {
  TDataItem* exports = Item("1");
  // cleanPath drops a trailing slash, which matters below where the same path is opened as a plain
  // file.
  const QString folder = QDir::cleanPath(ExportFolder);
  ASSERT_TRUE(QDir(folder).removeRecursively());
  Outside->Send(msgExportTransferFile, exports, 0, 0);
  EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + exports->GetTransferFile()))
      << Notices().toStdString();

  // A file in the folder's place: nothing is written over, and the notice names the cause.
  ASSERT_TRUE(QDir(folder).removeRecursively());
  // With a file of that name in place the folder cannot be created, so the export must fail before
  // it has anywhere to write.
  QFile blocker(folder);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  InfoCenter().ClearInfos(nullptr, -1);
  Outside->Send(msgExportTransferFile, exports, 0, 0);
  EXPECT_TRUE(QFileInfo(folder).isFile());
  // Guards the index below: with no notices, Count() - 1 would be -1. The failure is expected to
  // be the last notice given.
  ASSERT_GT(InfoCenter().Count(), 0);
  const TInfo* failure = InfoCenter().Infos(InfoCenter().Count() - 1);
  EXPECT_EQ(failure->FreeText(), QStringLiteral("Unable to copy file."));
  EXPECT_TRUE(failure->ExceptionText().contains(QStringLiteral("is a file")))
      << failure->ExceptionText().toStdString();
}

TEST_F(TItemTransferTest, AnItemWithoutDataExportsNothing) {
  TDataItem* exports = Item("1");
  SetSlotValue(exports, "TimeData Enabled", QStringLiteral("0"));
  Outside->Send(msgExportTransferFile, exports, 0, 0);
  EXPECT_TRUE(Notices().contains(QStringLiteral("Inactive or empty TimeData set.")));
  // SetUp made this folder, so finding it empty shows that the refused export left nothing behind,
  // not even a bare copy of the template.
  EXPECT_TRUE(QDir(ExportFolder).isEmpty());
}

// Cleared first months, text typed into number cells and a row after the project's last month:
// the levels are read, each cell that gives no number is named, so are the values the read made
// missing and the row it left out.
TEST_F(TItemTransferTest, AReadTakesTheLevelsOfAClearedFirstPeriodAndNamesWhatItDidNotRead) {
  TDataItem* exports = Item("1");
  SetSlotValue(exports, "TimeData Active Frequency", QString::number(FrequencyMonth));
  TSeries* months = Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth);
  ASSERT_NE(months, nullptr);
  const auto before = Values(months);
  // The test needs real values at the start, or "made missing" would prove nothing. value() gives
  // an empty optional past the end of the list, so a list that is too short fails here too.
  ASSERT_TRUE(before.value(0) && before.value(5));
  const QString file =
      EditedExport(exports, QStringLiteral("edited (ID1).xls"), [](TWorkbook& AWorkbook) {
        TWorksheet* ua = AWorkbook.SheetByName(QStringLiteral("UA"));
        // An emptied cell differs from one with unreadable text: B9 is missing from the "without a
        // number" notice below, yet its month 2011-M01 is listed among the values made missing.
        ua->ClearCell(1, 8);
        ua->SetNumber(1, 9, 858.5);
        ua->SetText(1, 10, QStringLiteral("abc"));
        // A decimal comma typed as text is not turned into 960.4; the cell counts as one without a
        // number.
        ua->SetText(1, 11, QStringLiteral("960,4"));
        // Row 31 is 2012-M12, the project's last month, so row 32 (cells A33 and B33) is the first
        // one past it.
        ua->SetText(0, 32, QStringLiteral("2013-M01"));
        ua->SetNumber(1, 32, 1234);
      });
  // Saving clears the unsaved state, so the check for unsaved changes at the end can only be met
  // by the import.
  Send(Project, msgSaveAgent);
  InfoCenter().ClearInfos(nullptr, -1);
  Outside->Send(msgImportTransferFile, exports, 0, 0);

  // The list index is the sheet row less 8: B9 to B12 are indexes 0 to 3. Every other month must
  // keep its old value, as the workbook still carries it.
  auto expected = before;
  expected[0] = std::nullopt;
  expected[1] = 858.5;
  expected[2] = std::nullopt;
  expected[3] = std::nullopt;
  EXPECT_EQ(Values(months), expected) << Notices().toStdString();
  EXPECT_EQ(Told(itDone), QStringList{QStringLiteral(
                              "edited (ID1).xls|2011-M01 - 2012-M12|Transfer file read.")});
  EXPECT_EQ(Told(itSkipped),
            (QStringList{QStringLiteral("edited (ID1).xls|UA!B11 \"abc\", UA!B12 \"960,4\"|"
                                        "Cells without a number read as missing values."),
                         QStringLiteral("edited (ID1).xls|UA!B33 (2013-M01)|"
                                        "Rows outside the project's periods were not read."),
                         QStringLiteral("edited (ID1).xls|UA 2011-M01, UA 2011-M03, UA 2011-M04|"
                                        "Values made missing by the transfer file.")}));
  EXPECT_TRUE(Project->HasUnsavedChanges());
  EXPECT_TRUE(QFile::exists(file));
}

// Exported on two days, the older workbook first by name: the read takes the one written last
// and names it.
TEST_F(TItemTransferTest, OfTwoWorkbooksOfTheItemTheNewestIsReadAndNamed) {
  TDataItem* exports = Item("1");
  SetSlotValue(exports, "TimeData Active Frequency", QString::number(FrequencyMonth));
  TSeries* months = Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth);
  ASSERT_NE(months, nullptr);
  // The inner lambda outlives this call, so it captures AValue by copy.
  const auto setFirst = [](double AValue) {
    return [AValue](TWorkbook& AWorkbook) {
      AWorkbook.SheetByName(QStringLiteral("UA"))->SetNumber(1, 8, AValue);
    };
  };
  // The stamp comes from the system's clock, not from FClock, because the second file gets its
  // time from the file system. Without the day between them, both files would be written within
  // moments and their order could be lost.
  EditedExport(exports, QStringLiteral("2013-03-04 2012-M06= Exports (ID1) V1.xls"), setFirst(111),
               QDateTime::currentDateTime().addDays(-1));
  EditedExport(exports, QStringLiteral("2013-03-05 2012-M06= Exports (ID1) V1.xls"), setFirst(222));
  InfoCenter().ClearInfos(nullptr, -1);
  Outside->Send(msgImportTransferFile, exports, 0, 0);
  EXPECT_DOUBLE_EQ(Cell(months, "2011-M01").Value(), 222) << Notices().toStdString();
  EXPECT_EQ(Told(itDone), QStringList{QStringLiteral(
                              "2013-03-05 2012-M06= Exports (ID1) V1.xls|2011-M01 - "
                              "2012-M12|Transfer file read, the newest of 2 for the item.")});
}

// The read as a command that computes: without a workbook, with one that holds no values or
// lacks the value sheets, it names what is missing and changes no value, no setting, no file and
// not the project; with a full workbook it says done and changes the series it read.
TEST_F(TItemTransferTest, TheReadChangesNothingWithoutValuesAndWhatItNamesWithThem) {
  TDataItem* exports = Item("1");
  SetSlotValue(exports, "TimeData Active Frequency", QString::number(FrequencyMonth));
  TSeries* months = Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth);
  TSeries* quarters = Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter);
  ASSERT_TRUE(months && quarters);
  // Puts "NA" into the five value columns of both sheets, from the first period's row down.
  // Setting B3 of "Info" to 1000, where an export writes 1, gives the read a changed setting that
  // it must not take over when there are no values.
  const auto blank = [](TWorkbook& AWorkbook) {
    for (const char* name : {"UA", "CSA"}) {
      TWorksheet* sheet = AWorkbook.SheetByName(QLatin1String(name));
      for (int row = 8; row <= sheet->LastRow(); ++row)
        for (int col = 1; col <= 5; ++col)
          sheet->SetText(col, row, QStringLiteral("NA"));
    }
    AWorkbook.SheetByName(QStringLiteral("Info"))->SetNumber(1, 2, 1000);
  };
  // Renaming leaves the data in the workbook but out of reach of a lookup by sheet name.
  const auto withoutValueSheets = [](TWorkbook& AWorkbook) {
    AWorkbook.SheetByName(QStringLiteral("UA"))->SetName(QStringLiteral("UA old"));
    AWorkbook.SheetByName(QStringLiteral("CSA"))->SetName(QStringLiteral("CSA old"));
  };
  const auto doubled = [](TWorkbook& AWorkbook) {
    TWorksheet* ua = AWorkbook.SheetByName(QStringLiteral("UA"));
    // 24 rows, 2011-M01 to 2012-M12. AsFloat fails on a cell without a number, which is then left
    // alone, so missing months stay missing. Only the levels in column B are doubled.
    for (int row = 8; row < 8 + 24; ++row) {
      double value = 0;
      if (ua->AsFloat(1, row, value)) ua->SetNumber(1, row, 2 * value);
    }
  };
  // An empty Edit means that no workbook is written. Told is the end of the expected notice, since
  // the file name and the span stand before it.
  const struct {
    const char* Case;
    std::function<void(TWorkbook&)> Edit;
    int Notice;
    const char* Told;
  } cases[] = {
      {"no workbook", nullptr, itFailed, "Transfer file not found."},
      {"only missing values", blank, itSkipped, "The transfer file holds no values for the span."},
      {"no value sheets", withoutValueSheets, itSkipped,
       "The transfer file holds no values for the span."},
      {"the item's values doubled", doubled, itDone, "Transfer file read."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // Emptied for each case, or the workbook of the case before would still be found.
    QDir(ImportFolder).removeRecursively();
    QDir().mkpath(ImportFolder);
    const auto monthsBefore = Values(months);
    const auto quartersBefore = Values(quarters);
    QString file;
    if (c.Edit) file = EditedExport(exports, QStringLiteral("item (ID1).xls"), c.Edit);
    const QByteArray bytes = file.isEmpty() ? QByteArray() : ReadBytes(file);
    const QString scaling =
        exports->Slots()->GetSlotByName(QStringLiteral("TimeData Scaling Factor"))->Value();
    // Saved after the export and before the import, so that any unsaved change seen later was made
    // by the read.
    Send(Project, msgSaveAgent);
    ASSERT_FALSE(Project->HasUnsavedChanges());
    InfoCenter().ClearInfos(nullptr, -1);
    Outside->Send(msgImportTransferFile, exports, 0, 0);

    // ASSERT, because constFirst() below needs a list that is not empty.
    ASSERT_EQ(Told(c.Notice).size(), 1) << Notices().toStdString();
    EXPECT_TRUE(Told(c.Notice).constFirst().endsWith(QLatin1String(c.Told)))
        << Notices().toStdString();
    if (!file.isEmpty()) EXPECT_EQ(ReadBytes(file), bytes);
    const bool read = c.Notice == itDone;
    EXPECT_EQ(Project->HasUnsavedChanges(), read);
    EXPECT_EQ(exports->Slots()->GetSlotByName(QStringLiteral("TimeData Scaling Factor"))->Value(),
              scaling);
    if (!read) {
      EXPECT_TRUE(Told(itDone).isEmpty());
      EXPECT_EQ(Values(months), monthsBefore);
      EXPECT_EQ(Values(quarters), quartersBefore);
      continue;
    }
    const auto months2 = Values(months);
    // Compared with the snapshot of this same case: a month with a value must be exactly twice as
    // large, one without must still have none.
    for (qsizetype i = 0; i < months2.size(); ++i)
      EXPECT_EQ(months2[i],
                monthsBefore[i] ? std::optional<double>(2 * *monthsBefore[i]) : std::nullopt)
          << i;
    // The workbook holds no quarters, so a doubled first quarter shows that it was derived again
    // from the doubled months.
    const std::optional<double> quarter = Values(quarters).value(0);
    ASSERT_TRUE(quarter && quartersBefore.value(0));
    EXPECT_DOUBLE_EQ(*quarter, 2 * *quartersBefore.value(0)) << "the quarters derived again";
  }
}

// Values typed into a series leave its derived lines stale until something derives them: the
// read derives the lines of the bundle it filled, not those of the adjustments it did not read.
TEST_F(TItemTransferTest, TheLinesTheReadDerivedAreNoLongerOlderThanTypedValues) {
  TDataItem* exports = Item("1");
  SetSlotValue(exports, "TimeData Active Frequency", QString::number(FrequencyMonth));
  TSeries* months = Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth);
  TSeries* quarters = Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter);
  ASSERT_TRUE(months && quarters);
  // The edit does nothing: the call serves only to put an unchanged export into the import folder,
  // and all three imports below read it.
  EditedExport(exports, QStringLiteral("item (ID1).xls"), [](TWorkbook&) {});
  TSeriesPackage* package = months->SeriesPackage();
  // The quarterly line is tried as well because the workbook carries only months: its pending
  // derivations must be settled by a read that never saw its values.
  for (TSeries* typed : {months, quarters}) {
    SCOPED_TRACE(typed->Frequency());
    package->ValuesTyped(typed);
    Outside->Send(msgImportTransferFile, exports, 0, 0);
    EXPECT_FALSE(package->HasStaleDerivations());
  }
  TSeries* seasonal =
      package->FetchSeries(1, SeriesTypeNominal, DisplayTypeAbs, FrequencyMonth, QString());
  ASSERT_NE(seasonal, nullptr);
  package->ValuesTyped(seasonal);
  // The loop left nothing stale, so what is still pending after this read can only come from the
  // seasonally adjusted line typed just before.
  Outside->Send(msgImportTransferFile, exports, 0, 0);
  EXPECT_TRUE(package->HasStaleDerivations()) << "no seasonally adjusted sheet was read";
}

} // namespace
