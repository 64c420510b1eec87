// Item transfer workbooks: an item's series exported into a copy of the shipped template, read
// back by an independent reader, imported again into the same series; the import's file search
// and its fall-backs.
#include "ItemFixture.h"
#include "WorkbookPeer.h"

#include "core/files/vqn_Workbook.h"
#include "data/items/vqn_ItemTransfer.h"
#include "storage/vqn_SystemAgent.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include <gtest/gtest.h>

namespace {

class TItemTransferTest : public TItemFixture {
protected:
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
    QList<std::optional<double>> values;
    const TTimeSpan* total = Project->GetTimeSpan(0);
    for (int p = total->BegIndex(ASeries->Frequency()); p <= total->EndIndex(ASeries->Frequency());
         ++p) {
      const TSeriesCell cell = ASeries->Cells(p);
      values << (cell.Valid() ? std::optional<double>(cell.Value()) : std::nullopt);
    }
    return values;
  }
  void Invalidate(TSeries* ASeries) const {
    const TTimeSpan* total = Project->GetTimeSpan(0);
    for (int p = total->BegIndex(ASeries->Frequency()); p <= total->EndIndex(ASeries->Frequency());
         ++p)
      ASeries->Cells(p).Invalidate();
  }
  QString Notices() const { return InfoTexts().join(QLatin1Char('\n')); }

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
  ASSERT_TRUE(decoy.open(QIODevice::WriteOnly));
  decoy.close();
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
  Outside->Send(msgImportTransferFile, exports, 0, 0);
  EXPECT_TRUE(Notices().contains(QStringLiteral("Transfer file not found.")));
  EXPECT_TRUE(Notices().contains(QStringLiteral("*(ID1)*.xls")));

  // An "Info" sheet without a readable frequency: quarters, from the project's first quarter.
  TWorkbook workbook;
  ItemTransfer::BuildTemplate(workbook, false);
  workbook.SheetByName(QStringLiteral("Info"))->SetText(1, 1, QStringLiteral("quarterly"));
  TWorksheet* ua = workbook.SheetByName(QStringLiteral("UA"));
  ua->SetNumber(1, 8, 10);
  ua->SetNumber(1, 9, 20);
  ua->SetText(1, 10, QStringLiteral("NA"));
  ASSERT_TRUE(workbook.SaveToFile(ImportFolder + QStringLiteral("/by hand (ID1).xls")));
  Outside->Send(msgImportTransferFile, exports, 0, 0);
  TSeries* quarters = Series("1", SeriesTypeNominal, DisplayTypeAbs, FrequencyQuarter);
  EXPECT_DOUBLE_EQ(Cell(quarters, "2011-Q1").Value(), 10);
  EXPECT_DOUBLE_EQ(Cell(quarters, "2011-Q2").Value(), 20);
  EXPECT_TRUE(Cell(quarters, "2011-Q3").Invalid()) << "NA reads as no value";
  EXPECT_TRUE(Cell(quarters, "2011-Q4").Invalid());
}

TEST_F(TItemTransferTest, TheRecordsNameStaysOneComponentOfTheFileName) {
  Items->Records()
      ->GetByID(QStringLiteral("2"))
      ->SetValuesByName(QStringLiteral("Name_EN"), QStringLiteral("../Jobs/Q1"));
  EXPECT_EQ(Item("2")->GetTransferFile(),
            QStringLiteral("2013-03-05 2012-M06= .._Jobs_Q1 (ID2) V1.xls"));
}

TEST_F(TItemTransferTest, TheExportMakesAMissingOutputFolderAndSaysWhyWhenItCannot) {
  TDataItem* exports = Item("1");
  const QString folder = QDir::cleanPath(ExportFolder);
  ASSERT_TRUE(QDir(folder).removeRecursively());
  Outside->Send(msgExportTransferFile, exports, 0, 0);
  EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + exports->GetTransferFile())) << Notices().toStdString();

  // A file in the folder's place: nothing is written over, and the notice names the cause.
  ASSERT_TRUE(QDir(folder).removeRecursively());
  QFile blocker(folder);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  InfoCenter().ClearInfos(nullptr, -1);
  Outside->Send(msgExportTransferFile, exports, 0, 0);
  EXPECT_TRUE(QFileInfo(folder).isFile());
  ASSERT_GT(InfoCenter().Count(), 0);
  const TInfo* failure = InfoCenter().Infos(InfoCenter().Count() - 1);
  EXPECT_EQ(failure->FreeText(), QStringLiteral("Unable to copy file."));
  EXPECT_TRUE(failure->ExceptionText().contains(QStringLiteral("is a file"))) << failure->ExceptionText().toStdString();
}

TEST_F(TItemTransferTest, AnItemWithoutDataExportsNothing) {
  TDataItem* exports = Item("1");
  SetSlotValue(exports, "TimeData Enabled", QStringLiteral("0"));
  Outside->Send(msgExportTransferFile, exports, 0, 0);
  EXPECT_TRUE(Notices().contains(QStringLiteral("Inactive or empty TimeData set.")));
  EXPECT_TRUE(QDir(ExportFolder).isEmpty());
}

} // namespace
