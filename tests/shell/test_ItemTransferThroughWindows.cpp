// Transfer workbooks of the shipped example's item, edited and saved in LibreOffice, read back
// through the item's window from a fresh data folder: what the read takes, what it names and what
// the save says afterwards.
#include "MainWindowFixture.h"

#include "core/bus/vqn_Infos.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/series/vqn_TimeCodes.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/items/vqn_GUIFormDataItem.h"
#include "data/projects/vqn_ProjectAgent.h"

#include <QApplication>
#include <QDateTime>

#include <optional>

#include <gtest/gtest.h>

namespace {

class TTransferThroughWindowsTest : public TExampleThroughMenusTest {
protected:
  // The example opened and loaded, the window of its first item (a nominal quarterly item) shown.
  TGUIFormDataItem* OpenItemWindow() {
    Start();
    if (Main->CriticalError()) return nullptr;
    OpenExample();
    Item = dynamic_cast<TDataItem*>(TDataItemManager::Instance()->Agents()->GetAgentByID(Q("1")));
    if (!Item) return nullptr;
    Main->Messenger()->Send(msgShowAgent, Item, 1);
    QApplication::processEvents();
    return qobject_cast<TGUIFormDataItem*>(Item->GUI());
  }
  TSeries* Levels() const {
    TSeriesPackage* package = Item->ItemTimeData()->ActivePackage();
    return package->FetchSeries(0, package->DefSeriesType(), DisplayTypeAbs, FrequencyQuarter,
                                QString());
  }
  // The quarters the example's resource holds, 2020 to 2023.
  QList<std::optional<double>> Quarters() const {
    QList<std::optional<double>> values;
    const TTimeAxis* axis = TTimeAgent::Instance()->Axis();
    TSeries* series = Levels();
    for (int year = 2020; year <= 2023; ++year)
      for (int quarter = 1; quarter <= 4; ++quarter) {
        const TSeriesCell cell =
            series->Cells(axis->TimeCodeToTimeIndex(Q("%1-Q%2").arg(year).arg(quarter)));
        values << (cell.Valid() ? std::optional<double>(cell.Value()) : std::nullopt);
      }
    return values;
  }
  // A fixture workbook put into the project's import folder under AName, written at AWritten.
  void PutIntoImportFolder(const QString& AFixture, const QString& AName,
                           const QDateTime& AWritten) {
    const auto* project =
        dynamic_cast<TProjectAgent*>(TProjectManager::Instance()->ActiveProject());
    ASSERT_NE(project, nullptr);
    const QString folder =
        project->Slots()->GetSlotByName(ProjectSlot::SlotImportFolder)->VFolder();
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(AName);
    ASSERT_TRUE(QFile::copy(FixturePath(AFixture), file));
    QFile stamped(file);
    ASSERT_TRUE(stamped.open(QIODevice::ReadWrite));
    ASSERT_TRUE(stamped.setFileTime(AWritten, QFileDevice::FileModificationTime));
  }
  static QStringList Told(int AType) {
    QStringList told;
    for (qsizetype i = 0; i < InfoCenter().Count(); ++i)
      if (const TInfo* info = InfoCenter().Infos(i); info && info->InfoType() == AType)
        told << info->Argument1() + QLatin1Char('|') + info->Argument2() + QLatin1Char('|') +
                    info->FreeText();
    return told;
  }
  static QString AllTold() { return InfoTexts().join(QLatin1Char('\n')); }

  const QList<std::optional<double>> Example{850.2, 790.5, 835.1, 842.7, 851.3, 866.0,
                                             880.4, 889.9, 905.6, 921.2, 934.8, 941.3,
                                             952.0, 960.4, 968.1, 975.7};
  const QString Older = Q("2023-10-01 2023-Q4= Gross domestic product (ID1) V1.xls");
  const QString Newer = Q("2023-10-02 2023-Q4= Gross domestic product (ID1) V1.xls");
  TDataItem* Item{nullptr};
};

// The first quarter's level cleared in LibreOffice: the rates beside it read "NA", so the levels
// stay the column read; the cleared quarter alone goes missing and is named.
TEST_F(TTransferThroughWindowsTest,
       AFirstQuarterClearedInLibreOfficeLeavesTheOtherFifteenAndIsNamed) {
  TGUIFormDataItem* window = OpenItemWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(Quarters(), Example) << AllTold().toStdString();
  PutIntoImportFolder(Q("xls_transfer_gdp_first_value_cleared.xls"), Older,
                      QDateTime::currentDateTime());
  // A value typed into the table leaves its derived lines older until something derives them.
  Levels()->SeriesPackage()->ValuesTyped(Levels());
  InfoCenter().ClearInfos(nullptr, -1);
  QAction* read = window->MenuItem(Q("Read Transfer File (Total)"));
  ASSERT_NE(read, nullptr);
  read->trigger();

  auto expected = Example;
  expected[0] = std::nullopt;
  EXPECT_EQ(Quarters(), expected) << AllTold().toStdString();
  EXPECT_EQ(Told(itDone), QStringList{Older + Q("|2020-Q1 - 2025-Q4|Transfer file read.")});
  EXPECT_EQ(Told(itSkipped),
            QStringList{Older + Q("|UA 2020-Q1|Values made missing by the transfer file.")});

  // The read derived the item's lines: the save has nothing to warn of.
  Dialog.Texts.clear();
  Main->Action(Q("ActionSaveProject"))->trigger();
  for (const QString& text : std::as_const(Dialog.Texts))
    EXPECT_FALSE(text.contains(Q("derived lines older"))) << text.toStdString();
  EXPECT_FALSE(AllTold().contains(Q("Derived lines are older"))) << AllTold().toStdString();
}

// Two workbooks of the item, the older first by name; the newer holds formulas (their results
// stored by LibreOffice, one in the first quarter), text typed into number cells and a row after
// the project's last quarter. The newer is read and named, the formulas give their results, and
// each cell and row not read is named.
TEST_F(TTransferThroughWindowsTest,
       TheNewestWorkbookIsReadWithItsFormulasAndWhatItCannotReadIsNamed) {
  TGUIFormDataItem* window = OpenItemWindow();
  ASSERT_NE(window, nullptr);
  PutIntoImportFolder(Q("xls_transfer_gdp_first_value_cleared.xls"), Older,
                      QDateTime::currentDateTime().addDays(-1));
  PutIntoImportFolder(Q("xls_transfer_gdp_formulas_and_texts.xls"), Newer,
                      QDateTime::currentDateTime());
  InfoCenter().ClearInfos(nullptr, -1);
  QAction* read = window->MenuItem(Q("Read Transfer File (Total)"));
  ASSERT_NE(read, nullptr);
  read->trigger();

  auto expected = Example;
  expected[1] = 858.702;
  expected[2] = std::nullopt;
  expected[3] = std::nullopt;
  const auto quarters = Quarters();
  ASSERT_EQ(quarters.size(), expected.size());
  for (qsizetype i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(quarters[i].has_value(), expected[i].has_value()) << AllTold().toStdString();
    if (expected[i]) EXPECT_NEAR(*quarters[i], *expected[i], 1e-9);
  }
  EXPECT_EQ(Told(itDone),
            QStringList{Newer +
                        Q("|2020-Q1 - 2025-Q4|Transfer file read, the newest of 2 for the item.")});
  EXPECT_EQ(
      Told(itSkipped),
      (QStringList{
          Newer +
              Q("|UA!B11 \"abc\", UA!B12 \"960,4\"|Cells without a number read as missing values."),
          Newer + Q("|UA!B33 (2026-Q1)|Rows outside the project's periods were not read."),
          Newer + Q("|UA 2020-Q3, UA 2020-Q4|Values made missing by the transfer file.")}));
}

} // namespace
