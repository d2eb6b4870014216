/*
 * Plays the settings commands of a CRimboDoc without real dialogs: a test stores a function in
 * m_dialogs, runs a command, then checks the document, the global switches and the stored
 * settings. The played function edits the settings struct it is handed and returns true for OK or
 * false for Cancel. The fixture saves the printing, background and list colour globals and puts
 * them back, since they outlive a document, and its destructor fails the test if a dialog opened
 * under the competition lock. The runner-information tests call ApplyRunnerInfoDefinitions
 * directly, and the last test reads the settings from a second thread while the command replaces
 * them.
 */
#include "operations/settings_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "document/doc_fakes.h"
#include "document/sliced_copy.h"
#include "document/rimbo_doc.h"
#include "model/competition_options.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/services.h"

namespace {

// Whether the calling thread holds the competition lock.
bool HoldsLock() {
  // With no holder the test stops at has_value, so the thread is not read; a lock held by another
  // thread gives false too.
  const auto holder = GetDocLockHolder();
  return holder.has_value() && holder->thread == std::this_thread::get_id();
}

// The settings dialogs as the test plays them; each notes whether the lock was held.
class PlayedSettingsDialogs : public ISettingsDialogs {
 public:
  bool EditCompetitionSettings(CRimboDoc& doc, CompetitionSettings& s) override {
    // The old value is kept in the "or", so one call under the lock marks the whole test, even if
    // later calls are made without it.
    lockHeld = lockHeld || HoldsLock();
    // A dialog with no function set answers as if cancelled.
    return competition ? competition(doc, s) : false;
  }
  bool EditRankingSettings(CRimboDoc& /*doc*/, RankingSettings& s) override {
    lockHeld = lockHeld || HoldsLock();
    return ranking ? ranking(s) : false;
  }
  bool EditBackgroundSettings(BackgroundTask task, CRimboDoc& /*doc*/,
                              BackgroundSettings& s) override {
    lockHeld = lockHeld || HoldsLock();
    return background ? background(task, s) : false;
  }
  std::function<bool(CRimboDoc&, CompetitionSettings&)> competition;
  std::function<bool(RankingSettings&)> ranking;
  std::function<bool(BackgroundTask, BackgroundSettings&)> background;
  bool lockHeld = false;
};

class SettingsCommandsTest : public ::testing::Test {
 protected:
  SettingsCommandsTest() {
    // The members are initialised before this body runs, so m_printSwitches already holds the
    // former values when the switches are cleared.
    g_bColorPrinting = false;
    g_bUnderlinedPrinting = false;
    g_bHighlightedPrinting = false;
    SetSettingsDialogs(&m_dialogs);
    m_doc.SetWindows(&m_windows);
  }
  ~SettingsCommandsTest() override {
    // The registered pointer is withdrawn here because m_dialogs is destroyed only after this body
    // ends; nothing is left pointing at it.
    SetSettingsDialogs(nullptr);
    EXPECT_FALSE(m_dialogs.lockHeld);
    g_bColorPrinting = m_printSwitches[0];
    g_bUnderlinedPrinting = m_printSwitches[1];
    g_bHighlightedPrinting = m_printSwitches[2];
    g_bExpBgActiveOnComputer = m_computerSwitches[0];
    g_bImportBgDetActiveOnComputer = m_computerSwitches[1];
    g_bImportBgRegActiveOnComputer = m_computerSwitches[2];
    g_clrListBackground = m_listColour;
  }

  // Taken when the fixture is built, before a test can change the colour. A global that a test
  // changes and that is not saved in these members must be put back by the test itself.
  const uint32_t m_listColour = g_clrListBackground;
  const bool m_printSwitches[3] = {g_bColorPrinting, g_bUnderlinedPrinting, g_bHighlightedPrinting};
  const bool m_computerSwitches[3] = {g_bExpBgActiveOnComputer, g_bImportBgDetActiveOnComputer,
                                      g_bImportBgRegActiveOnComputer};
  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  doctest::FakeWindows m_windows;
  PlayedSettingsDialogs m_dialogs;
  // Declared last and so destroyed first, while the windows and dialogs it was given still exist.
  CRimboDoc m_doc;
};

TEST_F(SettingsCommandsTest, CompetitionSettingsAreTakenOnOkOnly) {
  m_doc.m_strCompetitionName = "Old";
  m_doc.m_dwBackgroundColour = 0x111111;
  m_doc.m_categories.LoadDefaults(2026, 5, 1);
  const std::string firstCategory = m_doc.m_categories.GetName(0, 0);
  // The dialog shows a colour in the lists while it is open and edits the categories, then is
  // cancelled: the lists take the competition's colour again, the categories stay.
  m_dialogs.competition = [](CRimboDoc&, CompetitionSettings& s) {
    g_clrListBackground = 0x222222;
    s.backgroundColour = 0x222222;
    s.competitionName = "New";
    // The dialog works on the struct's own categories, so this name must not reach the document
    // before OK.
    s.categories.SetName(0, 0, "Changée");
    return false;
  };
  m_doc.OnCompetParam();
  EXPECT_EQ(m_doc.m_dwBackgroundColour, 0x111111u);
  EXPECT_EQ(g_clrListBackground.load(), 0x111111u);
  EXPECT_EQ(m_doc.m_strCompetitionName, "Old");
  EXPECT_EQ(m_doc.m_categories.GetName(0, 0), firstCategory);
  EXPECT_FALSE(m_doc.IsModified());
  EXPECT_EQ(m_windows.refreshes.size(), 1u) << "the lists lose the colour shown";

  m_dialogs.competition = [](CRimboDoc&, CompetitionSettings& s) {
    // The struct is filled from the document at each run: "New" from the cancelled run is gone.
    EXPECT_EQ(s.competitionName, "Old");
    s.competitionName = "Trail des Crêtes";
    s.defaultNation = "BEL";
    s.town = "Spa";
    s.postalCode = "4900";
    s.competitionDate = "01/05/2026";
    s.categoriesBySex = 1;
    s.firstNameRequired = 0;
    s.backgroundColour = 0x333333;
    s.categories.SetName(0, 0, "Changée");
    return true;
  };
  m_doc.OnCompetParam();
  EXPECT_EQ(m_doc.m_categories.GetName(0, 0), "Changée");
  EXPECT_EQ(m_doc.m_strCompetitionName, "Trail des Crêtes");
  EXPECT_EQ(m_doc.m_strNation, "BEL");
  EXPECT_EQ(m_doc.m_strTown, "Spa");
  EXPECT_EQ(m_doc.m_strPostalCode, "4900");
  EXPECT_EQ(m_doc.m_strCompetitionDate, "01/05/2026");
  EXPECT_EQ(m_doc.m_bCategoriesBySex, 1);
  EXPECT_EQ(m_doc.m_bFirstNameRequired, 0);
  EXPECT_EQ(g_clrListBackground.load(), 0x333333u);
  EXPECT_TRUE(m_doc.IsModified());
  // The list of refreshes grows over the whole test: one from the cancelled run, one from this
  // run.
  EXPECT_EQ(m_windows.refreshes.size(), 2u);
}

// The runner-information definitions on three runners: a field given a label takes its
// default in every runner, a field whose label is cleared is emptied, the others stay.
TEST_F(SettingsCommandsTest, RunnerInfoDefinitionsUpdateTheRunners) {
  // Field 1 starts with a label that will be cleared, field 2 with one that stays, and field 0 is
  // left for the test to label.
  m_doc.m_userFieldDescs[1].m_strLabel = "Repas";
  m_doc.m_userFieldDescs[2].m_strLabel = "Club FFA";
  for (int i = 0; i < 3; ++i) {
    auto runner = std::make_unique<CRunner>(true);
    runner->SetUserField(1, "2");
    runner->SetUserField(2, "oui" + std::to_string(i));
    m_doc.AddRunner(std::move(runner));
  }
  // A copy, so the document still has the old definitions when the edited ones are applied and the
  // call can tell a new or cleared label from one that stayed.
  std::array<COriDesc, 25> edited = m_doc.m_userFieldDescs;
  edited[0].m_strLabel = "Taille TShirt";
  edited[0].m_strDefault = "L";
  edited[0].m_strAllowed = "S/M/L/XL/XXL";
  edited[1].m_strLabel.clear();
  edited[2].m_strDefault = "non";  // a new default alone changes no runner
  EXPECT_TRUE(ApplyRunnerInfoDefinitions(m_doc, edited));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CRunner& runner = *m_doc.GetRunnerList()[static_cast<size_t>(i)];
    EXPECT_EQ(runner.GetUserField(0), "L");
    EXPECT_EQ(runner.GetUserField(1), "");
    EXPECT_EQ(runner.GetUserField(2), "oui" + std::to_string(i));
  }
  EXPECT_EQ(m_doc.m_userFieldDescs[0].m_strAllowed, "S/M/L/XL/XXL");
  EXPECT_EQ(m_doc.m_userFieldDescs[2].m_strDefault, "non");
  EXPECT_TRUE(m_doc.IsModified());
  // Cleared so that the second call shows its own effect: the document now has the same
  // definitions as "edited", so the call returns false and leaves the flag down.
  m_doc.SetModifiedFlag(false);
  EXPECT_FALSE(ApplyRunnerInfoDefinitions(m_doc, edited)) << "nothing changed";
  EXPECT_FALSE(m_doc.IsModified());
}

// A field defined or cleared fills or empties it in every runner in one hold, counted as a
// change of many runners: a copy taken in slices across it holds every runner's field as it was
// or every runner's as it is.
TEST_F(SettingsCommandsTest, RunnerInfoDefinitionsAreOneChangeForACopyInSlices) {
  constexpr size_t kRunners = 1200;
  m_doc.m_userFieldDescs[1].m_strLabel = "Repas";
  for (size_t i = 0; i < kRunners; ++i) {
    auto runner = std::make_unique<CRunner>(true);
    runner->SetUserField(1, "2");
    m_doc.AddRunner(std::move(runner));
  }
  std::array<COriDesc, 25> edited = m_doc.m_userFieldDescs;
  edited[0].m_strLabel = "Taille TShirt";
  edited[0].m_strDefault = "L";
  edited[1].m_strLabel.clear();
  const doctest::CopyAcross across = doctest::CopyAcrossCommand(
      m_doc, [&] { EXPECT_TRUE(ApplyRunnerInfoDefinitions(m_doc, edited)); });
  // The checks below prove nothing unless the command ran during the copy, so the test ends here
  // if it did not.
  ASSERT_TRUE(across.ran);
  EXPECT_TRUE(across.counted) << "the count of changes of many runners stood";
  // Both effects are required, so a runner with "L" in field 0 but "2" still in field 1 does not
  // count as changed.
  const auto filled = [](const CRunner& r) {
    return r.GetUserField(0) == "L" && r.GetUserField(1).empty();
  };
  EXPECT_EQ(doctest::CountRunners(m_doc.GetRunnerList(), filled), kRunners);
  const size_t copied = doctest::CountRunners(across.copy->GetRunnerList(), filled);
  // The copy may show the state before or after the change, so 0 and 1200 are both right; 700,
  // say, would mean that the command's work was split between slices.
  EXPECT_TRUE(copied == 0 || copied == kRunners) << copied << " of the copy's runners changed";
}

TEST_F(SettingsCommandsTest, RankingSettingsOkWritesThePrintKeysEvenWithoutChange) {
  m_dialogs.ranking = [](RankingSettings&) { return false; };
  m_doc.OnRankingsParam();
  EXPECT_FALSE(m_doc.IsModified());

  m_doc.m_bExtraRunnersAsTeams = 1;
  // The one switch turned on, so the three keys read below cannot all have the same value by
  // chance.
  g_bUnderlinedPrinting = true;
  m_dialogs.ranking = [](RankingSettings& s) {
    EXPECT_EQ(s.extraRunnersAsTeams, 1);
    EXPECT_EQ(s.extraRunnersAsSubstitutes, 0);
    return true;
  };
  m_doc.OnRankingsParam();
  EXPECT_TRUE(m_doc.IsModified());
  // Each default passed is the opposite of the value expected, so a key that was not written fails
  // the check instead of passing on its default.
  EXPECT_EQ(GetSettingBool("Settings", "BUnderlinedPrinting", false), 1);
  EXPECT_EQ(GetSettingBool("Settings", "BColorPrinting", true), 0);
  EXPECT_EQ(GetSettingBool("Settings", "BHighlightedPrinting", true), 0);

  m_dialogs.ranking = [](RankingSettings& s) {
    s.extraRunnersAsTeams = 0;  // the first button of the pair decides
    s.extraRunnersAsSubstitutes = 0;
    s.teamRunnerCount = 3;
    s.averageAsPace = 1;
    s.categoryRankLimit = 10;
    s.hideNamesRefusingPublication = 0;
    return true;
  };
  m_doc.OnRankingsParam();
  EXPECT_EQ(m_doc.m_bExtraRunnersAsTeams, 0);
  EXPECT_EQ(m_doc.m_wTeamRunnerCount, 3);
  EXPECT_EQ(g_bAveragesAsPace.load(), 1);
  EXPECT_EQ(m_doc.m_wCategoryRankLimit, 10);
  EXPECT_EQ(m_doc.m_bHideNamesRefusingPublication, 0);
  // This global is not among those the fixture puts back, so the test clears it for the ones that
  // follow.
  g_bAveragesAsPace = 0;
}

TEST_F(SettingsCommandsTest, BackgroundSettingsReplaceTheValuesAndTheComputerSwitch) {
  struct Case {
    BackgroundTask task;
    const char* key;
    // A pointer to the command lets the same steps run for the three tasks, each with its own
    // settings key.
    void (CRimboDoc::*command)();
  };
  const Case kCases[] = {
      {BackgroundTask::Export, "BExpBgActiveOnComputer", &CRimboDoc::OnBackgroundExportSettings},
      {BackgroundTask::ImportDetections, "ImportBgDet.BActiveOnComputer",
       &CRimboDoc::OnBackgroundImportDetSettings},
      {BackgroundTask::ImportRegistrations, "ImportBgReg.BActiveOnComputer",
       &CRimboDoc::OnBackgroundImportRegSettings},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    m_dialogs.background = [&](BackgroundTask task, BackgroundSettings& s) {
      EXPECT_EQ(task, c.task);
      s.path = "/new/place";
      return false;
    };
    (m_doc.*c.command)();
    // Cancel drops the path typed in the struct; the same path is then taken with OK below, so
    // this check has to come first.
    EXPECT_NE(GetBackgroundSettings(m_doc, c.task).path, "/new/place");

    m_dialogs.background = [](BackgroundTask, BackgroundSettings& s) {
      s.active = 1;
      s.activeOnComputer = true;
      s.period = 42;
      s.path = "/new/place";
      s.content = 7;
      return true;
    };
    (m_doc.*c.command)();
    const BackgroundSettings now = GetBackgroundSettings(m_doc, c.task);
    EXPECT_EQ(now.active, 1);
    EXPECT_TRUE(now.activeOnComputer);
    EXPECT_EQ(now.period, 42);
    EXPECT_EQ(now.path, "/new/place");
    EXPECT_EQ(GetSettingBool("Settings", c.key, false), 1);
    // Taken by the thread at its next cycle, and saved with the competition: a change to save.
    EXPECT_TRUE(m_doc.IsModified());
    // Lowered so that IsModified in the next round speaks for that round's command alone.
    m_doc.SetModifiedFlag(false);
  }
  // These two checks read the document's own fields instead of going through
  // GetBackgroundSettings.
  EXPECT_EQ(m_doc.m_nBgExportContent, 7);
  EXPECT_EQ(m_doc.m_strBgImportRegFolder, "/new/place");
}

// A background thread reads the settings while the command replaces them: it sees either the
// old or the new value whole, never a mix (run under ThreadSanitizer in CI).
TEST_F(SettingsCommandsTest, BackgroundThreadSeesWholeValues) {
  std::atomic<bool> stop{false};
  // The reader only counts; the result is checked on the main thread once the reader has ended.
  std::atomic<int> mixed{0};
  std::thread reader([&] {
    while (!stop) {
      const BackgroundSettings s = GetBackgroundSettings(m_doc, BackgroundTask::Export);
      // Path and period are valid only as a pair: "/a/export.txt" goes with 10 and the long path
      // with 20. A read giving "/a/export.txt" with 20 matches neither line and is counted as
      // mixed.
      const bool a = s.path == "/a/export.txt" && s.period == 10;
      const bool b = s.path == "/b/a-much-longer-name-for-the-export-file.txt" && s.period == 20;
      // Until the first command has run, the reader sees the period of a new document; the path is
      // not looked at in that case.
      const bool initial = s.period == 180;
      if (!a && !b && !initial) ++mixed;
    }
  });
  for (int i = 0; i < 300; ++i) {
    // Even rounds write the first pair and odd rounds the second, so each command replaces both
    // values and the two paths differ in length.
    m_dialogs.background = [i](BackgroundTask, BackgroundSettings& s) {
      s.path = i % 2 == 0 ? "/a/export.txt" : "/b/a-much-longer-name-for-the-export-file.txt";
      s.period = i % 2 == 0 ? 10 : 20;
      return true;
    };
    m_doc.OnBackgroundExportSettings();
  }
  // The flag must be raised before the join, since the reader loops until it sees it; after the
  // join the count can no longer change.
  stop = true;
  reader.join();
  EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
