// Project groups: their default names, library folders and library files.
#include "DataFixture.h"

#include "data/projects/vqn_ProjectGroupAgent.h"
#include "data/projects/vqn_ProjectGroupManager.h"

#include <gtest/gtest.h>

namespace {

// Checks how a project group turns its record into a name, a project code and a library folder,
// and which entries of that folder it accepts. Each test adds records to the ProjectGroup store,
// then makes the manager, then fetches groups by ID through Group, which needs GroupManager to be
// set. Expected paths are built from the system agent's project library, so the tests also follow
// a change of that setting.
class TProjectGroupTest : public TResourceFixture {
protected:
  void SetUp() override {
    TResourceFixture::SetUp();
    Authorities->AddRecord({"3", "ABC", "Authority ABC", ""});
    Groups = MakeUserStore(QStringLiteral("ProjectGroup"), 69,
                           {"ID", "DefCode", "Name_EN", "AuthorityID", "FrequencyID", "Registry"});
  }
  TProjectGroupAgent* Group(const QString& AID) const {
    return GroupManager->GroupAgents()->GetGroupByID(AID);
  }
  TMemoryStore* Groups{nullptr};
  TProjectGroupManager* GroupManager{nullptr};
};

TEST_F(TProjectGroupTest, NamesAndFoldersComeFromAuthorityAndCodeUnderTheProjectLibrary) {
  Groups->AddRecord({"12", "Q", "Quarterly forecast", "3", "2", ""});
  Groups->AddRecord({"13", "Q", "Without authority", "", "2", ""});
  Groups->AddRecord({"14", "a/../../b", "Escaping", "2", "3", ""});
  GroupManager = MakeManager<TProjectGroupManager>();
  EXPECT_EQ(GroupManager->Name(), QStringLiteral("Project Group Manager"));
  EXPECT_EQ(GroupManager->CategoryCaption(), QStringLiteral("Project Group"));
  const QString library = SystemAgent->ProjectLibrary();
  // The folder is the default name with each slash turned into an underscore, plus the ID. For
  // group 14 the name ../up-a/../../b becomes .._up-a_.._.._b (ID14), which is a single folder
  // name.
  const struct {
    const char* ID;
    const char* Name;
    const char* Folder;
    int Frequency;
  } cases[] = {
      {"12", "ABC-Q", "ABC-Q (ID12)", FrequencyQuarter},
      {"13", "Q", "Q (ID13)", FrequencyQuarter},
      {"14", "../up-a/../../b", ".._up-a_.._.._b (ID14)", FrequencyMonth},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ID);
    TProjectGroupAgent* group = Group(QLatin1String(c.ID));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->DefaultName(), QString::fromUtf8(c.Name));
    EXPECT_EQ(group->Folder(), library + QLatin1Char('/') + QLatin1String(c.Folder));
    // The parent must be the library itself; a slash left in the name would put the folder deeper
    // or outside.
    EXPECT_EQ(QFileInfo(group->Folder()).absolutePath(), library);
    EXPECT_EQ(group->Frequency(), c.Frequency);
    // A finalized group has its folder.
    EXPECT_TRUE(QFileInfo(group->Folder()).isDir());
  }
  // A new code renames the folder and the projects' code.
  TProjectGroupAgent* group = Group(QStringLiteral("12"));
  // Writing the slot takes effect at once: Q becomes M, ABC-Q becomes ABC-M, and the ID part of
  // the folder stays.
  group->Slots()->GetSlotByName(QStringLiteral("DefCode"))->SetValue(QStringLiteral("M"));
  EXPECT_EQ(group->Folder(), library + QStringLiteral("/ABC-M (ID12)"));
  EXPECT_EQ(group->ProjectCode(), QStringLiteral("ABC-M"));
  EXPECT_EQ(group->GroupCode(), QStringLiteral("M"));
  // The folder follows the project library.
  SystemAgent->Slots()
      ->GetSlotByName(QStringLiteral("Project Library"))
      ->SetValue(HomePath() + QStringLiteral("/Other"));
  EXPECT_EQ(group->Folder(), HomePath() + QStringLiteral("/Other/ABC-M (ID12)"));
}

TEST_F(TProjectGroupTest, LibraryFilesAreProjectFilesAndSubFoldersAreEditions) {
  Groups->AddRecord({"12", "Q", "Quarterly forecast", "3", "2", ""});
  GroupManager = MakeManager<TProjectGroupManager>();
  const TProjectGroupAgent* group = Group(QStringLiteral("12"));
  // Group 12 is quarterly, so 2012-Q3 is an edition while 2012-M07 and a bare year are not. The
  // file suffix is compared with case and must end the name.
  const struct {
    const char* Name;
    bool File;
    bool SubFolder;
  } cases[] = {
      {"forecast.plx", true, false},
      {"forecast.PLX", false, false},
      {"forecast.plx.bak", false, false},
      {"2012-Q3", false, true},
      {"2012-M07", false, false},
      {"2012", false, false},
      {"..", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(group->IsValidLibraryFile(QLatin1String(c.Name)), c.File);
    EXPECT_EQ(group->IsValidLibrarySubFolder(QLatin1String(c.Name)), c.SubFolder);
  }
}

} // namespace
