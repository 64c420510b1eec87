// Themes entering the network in bulk, as a full download of the metadata brings them, among the
// program's own agents started on a fresh data folder.
#include "MainWindowFixture.h"

#include "core/bus/vqn_MessageIDs.h"
#include "core/records/vqn_Records.h"
#include "data/themes/vqn_ThemeManager.h"

#include <gtest/gtest.h>

namespace {

class TThemesEnteringTheNetworkTest : public TMainWindowTest {};

// The managers, tools and the program's single agents (the user, the system, the time, the depot,
// the builders, the project, the resource and the model of the shipped example) take no agent into
// their network lists: no theme tells any of them of its coming, and the themes still arrive.
TEST_F(TThemesEnteringTheNetworkTest, ThemesInBulkTellNoneOfTheManagersToolsAndSingleAgents) {
  Start();
  ASSERT_FALSE(Main->CriticalError());
  TThemeManager* themes = TThemeManager::Instance();
  ASSERT_NE(themes, nullptr);
  TRecordList* records = themes->DefRecords();
  ASSERT_TRUE(records && records->Count() > 0);
  const qsizetype before = themes->Agents()->Count();
  constexpr int Themes = 40;
  const TRecord* shipped = records->Records(0);
  for (int i = 1; i <= Themes; ++i) {
    TRecord* copy = records->AddRecordCopy(shipped);
    copy->SetID(QString::number(9000 + i));
    copy->SetName(QStringLiteral("Theme %1").arg(i));
  }
  const quint64 told = TAgent::NetworkNotices();
  Main->Messenger()->Send(msgConsolidateDefinitions, themes);
  EXPECT_EQ(themes->Agents()->Count(), before + Themes);
  EXPECT_EQ(TAgent::NetworkNotices() - told, 0U);
}

} // namespace
