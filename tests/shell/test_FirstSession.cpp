// A new user's first session on the example the program ships: from a fresh data folder the
// example project opens from "File" › "Open ...", "Resources" › "Load All Resources" fills its
// items with the numbers of the example's resource file, an item's window shows them in its table
// and its chart, and a value typed into the table is in the project file after "File" › "Save".
#include "../gui/SeriesCellTyping.h"
#include "FakeServices.h"
#include "TestUtils.h"

#include "core/bus/vqn_Infos.h"
#include "core/series/vqn_Series.h"
#include "core/series/vqn_TimeAgent.h"
#include "core/series/vqn_TimeAxis.h"
#include "core/system/vqn_ModalDialog.h"
#include "core/system/vqn_Variables.h"
#include "data/items/vqn_DataItem.h"
#include "data/items/vqn_DataItemManager.h"
#include "data/items/vqn_GUIFormDataItem.h"
#include "data/projects/vqn_ProjectAgent.h"
#include "data/projects/vqn_ProjectManager.h"
#include "data/resources/vqn_ResourceAgent.h"
#include "data/resources/vqn_ResourceManager.h"
#include "data/themes/vqn_ThemeManager.h"
#include "gui/forms/vqn_GUIFormAgentManager.h"
#include "gui/grids/vqn_GUICellEditors.h"
#include "gui/series/vqn_GUITimeDataCharts.h"
#include "gui/series/vqn_GUITimeDataTables.h"
#include "shell/vqn_GUIFormMain.h"
#include "storage/vqn_ShippedExample.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// With PEMLA_SCREENSHOT_DIR set, the window as the user sees it, for a look by eye.
void SaveFirstSessionShot(QWidget* AWidget, const QString& AName) {
  const QString folder = qEnvironmentVariable("PEMLA_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  AWidget->grab().save(QDir(folder).filePath(AName));
}

class TFirstSessionTest : public TPemlaTest {
protected:
  void SetUp() override {
    TPemlaTest::SetUp();
    ApplicationClosing = false;
    FSandbox.emplace();
  }
  void TearDown() override {
    TProjectManager::SetFileDialog({});
    delete Main.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ApplicationClosing = false;
    ResetFormatters();
    FSandbox.reset();
    TPemlaTest::TearDown();
  }

  // The numbers of each series code of a resource file, in the order of its periods.
  static QHash<QString, QList<double>> CsvSeries(const QByteArray& AText) {
    QHash<QString, QList<double>> series;
    for (const QByteArray& line : AText.split('\n')) {
      const QList<QByteArray> entries = line.trimmed().split(',');
      if (entries.size() < 2 || entries.first() == "Code") continue;
      QList<double>& values = series[QString::fromLatin1(entries.first())];
      for (qsizetype i = 1; i < entries.size(); ++i)
        values << entries.at(i).toDouble();
    }
    return series;
  }

  std::optional<TDesktopSandbox> FSandbox;
  TScriptedDialog Dialog;
  QPointer<TGUIFormMain> Main;
};

TEST_F(TFirstSessionTest, TheExampleProjectLoadsItsResourceShowsAnItemAndSavesAChangedValue) {
  InfoCenter().ClearInfos(nullptr, -1);
  Main = MakeGUIForm<TGUIFormMain>();
  Services().DialogPresenter = &Dialog;
  Main->show();
  ASSERT_FALSE(Main->CriticalError());
  EXPECT_EQ(InfoCenter().FailedCount(), 0);

  // "File" › "Open ..." starts in the project library, which holds the example's project.
  QStringList proposed;
  TProjectManager::SetFileDialog([&](bool, const QString& AFolder, const QString&) {
    proposed << AFolder;
    return QDir(AFolder).filePath(ShippedExample::ProjectFileName);
  });
  Main->Action(Q("ActionOpenProject"))->trigger();
  ASSERT_EQ(proposed.size(), 1);
  const QString file = QDir(proposed.first()).filePath(ShippedExample::ProjectFileName);
  TProjectAgent* project = TProjectManager::Instance()->ActiveProject();
  ASSERT_NE(project, nullptr);
  ASSERT_TRUE(project->Loaded());
  EXPECT_EQ(QFileInfo(project->ProjectFile()).canonicalFilePath(),
            QFileInfo(file).canonicalFilePath());
  // The shipped project's settings are exactly what the program writes; its items add their
  // series lines, empty before anything is loaded.
  Main->Action(Q("ActionSaveProject"))->trigger();
  const QByteArray shipped = ShippedExample::FileBytes(ShippedExample::ProjectFileName);
  ASSERT_FALSE(shipped.isEmpty());
  EXPECT_TRUE(ReadBytes(file).startsWith(shipped)) << ReadBytes(file).toStdString();

  // The example's resource is active with its file; the example's theme makes its items.
  TResourceAgent* resource =
      TResourceManager::Instance()->GetResourceAgentByID(ShippedExample::ResourceID);
  ASSERT_NE(resource, nullptr);
  EXPECT_TRUE(TResourceManager::Instance()->IsActiveResource(ShippedExample::ResourceID));
  const QByteArray csv =
      ReadBytes(QDir(resource->Folder()).filePath(ShippedExample::ResourceFileName));
  EXPECT_EQ(csv, ShippedExample::FileBytes(ShippedExample::ResourceFileName));
  const QHash<QString, QList<double>> numbers = CsvSeries(csv);
  ASSERT_EQ(numbers.value(Q("EX.GDP")).size(), 16);
  EXPECT_DOUBLE_EQ(numbers.value(Q("EX.GDP")).first(), 850.2);
  TDataItemManager* items = TDataItemManager::Instance();
  ASSERT_EQ(items->Agents()->Count(), 3);
  EXPECT_EQ(Main->Action(Q("ActionItemStatus"))->text(), Q("3 (3)"));

  Main->Action(Q("ActionLoadAllResources"))->trigger();
  const TTimeAxis* axis = TTimeAgent::Instance()->Axis();
  const int first = axis->TimeCodeToTimeIndex(Q("2020-Q1"));
  const auto item = [&](const char* AID) {
    return dynamic_cast<TDataItem*>(items->Agents()->GetAgentByID(Q(AID)));
  };
  const auto series = [&](const char* AID, int ASeriesType, int ADisplayType) {
    TDataItem* agent = item(AID);
    return agent ? agent->ItemTimeData()->ActivePackage()->FetchSeries(0, ASeriesType, ADisplayType,
                                                                       FrequencyQuarter, QString())
                 : nullptr;
  };
  const double cpi2020 = (99.6 + 99.8 + 100.1 + 100.5) / 4;
  const struct {
    const char* Item;
    const char* Code;
    int SeriesType;
    int DisplayType;
    double Factor; // loaded value = number x factor
  } cases[] = {
      {"1", "EX.GDP", SeriesTypeNominal, DisplayTypeAbs, 1},
      {"2", "EX.EMP", SeriesTypeVolume, DisplayTypeAbs, 1},
      // An index in percent, on the mean of the project's base year.
      {"3", "EX.CPI", SeriesTypePrice, DisplayTypeIndex, 1 / cpi2020},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    TSeries* loaded = series(c.Item, c.SeriesType, c.DisplayType);
    ASSERT_NE(loaded, nullptr);
    const QList<double> values = numbers.value(Q(c.Code));
    ASSERT_EQ(values.size(), 16);
    for (int t = 0; t < 16; ++t) {
      const TSeriesCell cell = loaded->Cells(first + t);
      ASSERT_TRUE(cell.Valid()) << t;
      EXPECT_NEAR(cell.Value(), values.at(t) * c.Factor, 1e-9) << t;
    }
  }

  // "Items" › "Manager"; a double-click on the item opens its window on the table of its series,
  // and the chart draws them.
  TDataItem* gdp = item("1");
  ASSERT_NE(gdp, nullptr);
  Main->Action(Q("ActionShowItemManager"))->trigger();
  auto* managerWindow = qobject_cast<TGUIFormAgentManager*>(items->GUI());
  ASSERT_NE(managerWindow, nullptr);
  TManagedAgentTree* tree = managerWindow->ManagedAgentTree();
  ASSERT_NE(tree, nullptr);
  TVirtualNode* node = nullptr;
  for (TVirtualNode* candidate : tree->AllNodes())
    if (AgentOf(tree->NodeToObject(candidate)) == gdp) node = candidate;
  ASSERT_NE(node, nullptr);
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {},
                     tree->visualRect(tree->NodeToIndex(node)).center());
  QApplication::processEvents();
  QPointer<TGUIFormDataItem> window = qobject_cast<TGUIFormDataItem*>(gdp->GUI());
  ASSERT_NE(window, nullptr);
  window->resize(1100, 620);
  EXPECT_EQ(window->GetActivePage(), window->PageTable());
  TSeriesTable* table = window->SeriesTable();
  ASSERT_TRUE(table->isVisible());
  QTest::qWait(50);
  SaveFirstSessionShot(window, Q("first_session_table.png"));
  window->SetActivePage(window->PageChart());
  QTest::qWait(50);
  SaveFirstSessionShot(window, Q("first_session_chart.png"));
  ASSERT_TRUE(window->SeriesChart()->isVisible());
  EXPECT_FALSE(window->SeriesChart()->ChartSeries().empty());
  window->SetActivePage(window->PageTable());
  QApplication::processEvents();

  // The table shows the loaded numbers; the user types a new value over one of them.
  int row = -1;
  int col = -1;
  for (int r = 0; r < table->Model()->rowCount() && row < 0; ++r)
    for (int k = 0; k < table->Model()->columnCount() && row < 0; ++k)
      if (const TSeriesCell cell = table->SeriesCellAt(r, k);
          cell.Valid() && cell.Value() == 850.2) {
        row = r;
        col = k;
      }
  ASSERT_GE(row, 0) << "the first quarter's number is not in the table";
  // The loaded values are the project's unsaved change already.
  EXPECT_TRUE(project->HasUnsavedChanges());
  TypeIntoSeriesCell(table, row, col, Q("4711"));
  EXPECT_EQ(series("1", SeriesTypeNominal, DisplayTypeAbs)->Cells(first).Value(), 4711);
  EXPECT_TRUE(project->HasUnsavedChanges());
  // "Develop Data" of the cell's context menu brings the year, half-year and index lines up to
  // the typed value.
  auto* itemTable = dynamic_cast<TItemSeriesTable*>(table);
  ASSERT_NE(itemTable, nullptr);
  table->setCurrentIndex(table->model()->index(row, col));
  itemTable->PopupMenuPopup();
  ASSERT_TRUE(itemTable->MIDevelopFrequency()->isVisible());
  ASSERT_TRUE(itemTable->MIDevelopFrequency()->isEnabled());
  itemTable->MIDevelopFrequency()->trigger();
  // A flow: the year sums its quarters.
  const QList<double> gdpNumbers = numbers.value(Q("EX.GDP"));
  const double year2020 = 4711 + gdpNumbers.at(1) + gdpNumbers.at(2) + gdpNumbers.at(3);
  EXPECT_NEAR(item("1")
                  ->ItemTimeData()
                  ->ActivePackage()
                  ->FetchSeries(0, SeriesTypeNominal, DisplayTypeAbs, FrequencyYear, QString())
                  ->Cells(axis->TimeCodeToTimeIndex(Q("2020")))
                  .Value(),
              year2020, 1e-6);

  // "File" › "Save" writes the project file in place, with the new value.
  Dialog.Shown.clear();
  Main->Action(Q("ActionSaveProject"))->trigger();
  EXPECT_TRUE(Dialog.Shown.isEmpty());
  EXPECT_FALSE(project->HasUnsavedChanges());
  const QByteArray saved = ReadBytes(file);
  EXPECT_TRUE(saved.contains("\"1;;0;1;0;2\";4711;790,5;835,1;")) << saved.toStdString();
}

} // namespace
