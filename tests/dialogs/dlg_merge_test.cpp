/*
 * Checks the windows in which a merge asks what to do with the races and clubs that the open
 * competition lacks. Most tests open one window through CMergeDialogs and play the user with a
 * callback queued beforehand in the headless backend. The last one writes a second competition to
 * disk and merges it with those dialogs installed, then looks for the answers in the resulting
 * runners, races and clubs. Throughout, the insert button is the window's Cancel, so Escape is an
 * answer and does not abandon the question.
 */
#include "dialogs/dlg_merge.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/rimbo_doc.h"
#include "document/zel_file.h"
#include "model/competition_options.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

// Holds the backend that plays the user and the dialogs under test. The last test lends m_dialogs
// to the merge by pointer, so it has to take it back before the fixture goes.
class DlgMergeTest : public ::testing::Test {
 protected:
  // Fails a test that queued more windows than were opened, for example when a merge asks fewer
  // questions than planned.
  ~DlgMergeTest() override { EXPECT_EQ(m_ui.UnusedAnswers(), ""); }

  testkit::DataRoot m_root;
  testkit::TempDir m_dir;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  CMergeDialogs m_dialogs;
};

}  // namespace

// What the race and club windows show: the missing name, the sorted list, the buttons.
TEST_F(DlgMergeTest, ChoiceWindowsShowTheMissingNameAndTheList) {
  // Given unsorted on purpose: the window lists "10 km", "5 km", "Semi", so row 2 on screen is
  // index 0 here. A result of 2 would name the wrong race.
  const std::vector<std::string> races = {"Semi", "10 km", "5 km"};
  m_ui.QueueDialog(CDlgMergeCourses::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetTemplate().caption, "Fusion de Courses");
    EXPECT_EQ(dlg.GetItemText(CDlgMergeChoice::IDC_NAME), "Marathon");
    ASSERT_EQ(dlg.GetCount(CDlgMergeChoice::IDC_RACES), 3);
    EXPECT_EQ(dlg.GetString(CDlgMergeChoice::IDC_RACES, 0), "10 km");
    EXPECT_EQ(dlg.GetString(CDlgMergeChoice::IDC_RACES, 2), "Semi");
    EXPECT_EQ(dlg.GetItemText(ui::IDOK), "Fusionner");
    EXPECT_EQ(dlg.GetItemText(ui::IDCANCEL), "Insérer");
    // Inserting all at once is offered for clubs, not for races.
    EXPECT_FALSE(dlg.HasControl(CDlgMergeChoice::IDC_INSERT_ALL));
    EXPECT_TRUE(dlg.IsItemEnabled(ui::IDOK));
    dlg.UserSelect(CDlgMergeChoice::IDC_RACES, 2);
    dlg.PressEnter();
  });
  EXPECT_EQ(m_dialogs.ChooseMergeRace(races, "Marathon"), std::optional<size_t>(0))
      << "the index in the given list, not in the sorted one";
  m_ui.QueueDialog(CDlgMergeTeams::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetTemplate().caption, "Fusion de Clubs");
    EXPECT_EQ(dlg.GetItemText(CDlgMergeChoice::IDC_INSERT_ALL), "Insérer tous");
    // Each control has to end inside the window's size, or its text or button would be cut off at
    // the edge.
    for (const ui::ControlDesc& c : dlg.GetTemplate().controls) {
      EXPECT_LE(c.rect.right, dlg.GetTemplate().size.cx) << c.text;
      EXPECT_LE(c.rect.bottom, dlg.GetTemplate().size.cy) << c.text;
    }
    dlg.PressEscape();
  });
  const MergeClubChoice inserted = m_dialogs.ChooseMergeClub({"ASA"}, "BCB");
  EXPECT_EQ(inserted.answer, MergeClubChoice::Answer::Insert) << "plain Insérer leaves the flag off";
}

// An empty list leaves only "Insérer".
TEST_F(DlgMergeTest, AnEmptyListDisablesMerge) {
  m_ui.QueueDialog(CDlgMergeCourses::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetCount(CDlgMergeChoice::IDC_RACES), 0);
    EXPECT_FALSE(dlg.IsItemEnabled(ui::IDOK));
    dlg.PressEscape();
  });
  // No value is the answer "insert this race"; with nothing to merge into, it is the one the user
  // can still give.
  EXPECT_EQ(m_dialogs.ChooseMergeRace({}, "Semi"), std::nullopt);
}

// "Fusionner" without a selection: a balloon on the list, the window stays open.
TEST_F(DlgMergeTest, MergeWithoutSelectionShowsABalloon) {
  struct Case {
    int32_t idd;
    int32_t list;
    const char* text;
  };
  const Case cases[] = {
      {CDlgMergeCourses::IDD, CDlgMergeChoice::IDC_RACES, "Vous devez sélectionner une Course pour pouvoir fusionner"},
      {CDlgMergeTeams::IDD, CDlgMergeChoice::IDC_CLUBS, "Vous devez sélectionner un Club pour pouvoir fusionner"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Balloons add up in the backend over the cases, so each case counts from what was there
    // before it.
    const size_t before = m_ui.Popups().size();
    m_ui.QueueDialog(c.idd, [&](ui::Dialog& dlg) {
      dlg.UserClick(ui::IDOK);
      EXPECT_FALSE(dlg.HasEnded());
      ASSERT_EQ(m_ui.Popups().size(), before + 1);
      EXPECT_EQ(m_ui.Popups().back().text, c.text);
      // The refused click left the window open, so the callback has to end it for the modal call
      // to return; Escape then counts as an insertion.
      dlg.PressEscape();
    });
    // The two questions answer in different types: a race gives an optional index, a club a
    // structure that names the answer.
    if (c.idd == CDlgMergeCourses::IDD)
      EXPECT_EQ(m_dialogs.ChooseMergeRace({"10 km"}, "Semi"), std::nullopt);
    else
      EXPECT_EQ(m_dialogs.ChooseMergeClub({"ASA"}, "BCB").answer, MergeClubChoice::Answer::Insert);
  }
}

// A double click on a club merges at once; "Insérer tous" closes as Cancel with the flag set.
TEST_F(DlgMergeTest, DoubleClickMergesAndInsertAllSetsItsFlag) {
  // Sorted, the list reads ASA, CCC: the double click on row 1 means CCC, which is index 0 in this
  // list.
  const std::vector<std::string> clubs = {"CCC", "ASA"};
  m_ui.QueueDialog(CDlgMergeTeams::IDD, [](ui::Dialog& dlg) {
    dlg.UserSelect(CDlgMergeChoice::IDC_CLUBS, 1);
    dlg.UserDoubleClick(CDlgMergeChoice::IDC_CLUBS);
    EXPECT_TRUE(dlg.HasEnded());
  });
  const MergeClubChoice merged = m_dialogs.ChooseMergeClub(clubs, "C.C.C.");
  EXPECT_EQ(merged.answer, MergeClubChoice::Answer::Merge);
  EXPECT_EQ(merged.index, 0u);

  // Run without CMergeDialogs to see the raw result: the end code is Cancel, as for a plain
  // insertion, so m_bInsertAll alone tells the two apart.
  CDlgMergeTeams dlg;
  dlg.SetClubList(&clubs);
  dlg.SetTeamName("BCB");
  m_ui.QueueDialog(CDlgMergeTeams::IDD, [](ui::Dialog& d) { d.UserClick(CDlgMergeChoice::IDC_INSERT_ALL); });
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  EXPECT_TRUE(dlg.m_bInsertAll);
  EXPECT_EQ(dlg.GetChosen(), std::nullopt);
}

// The information window: its rules shown, Cancel ends the merge.
TEST_F(DlgMergeTest, InformationWindow) {
  m_ui.QueueDialog(CDlgMergeInformation::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetTemplate().caption, "Information sur la fusion");
    bool rejected = false;
    // The rule is searched for in the text of all the controls, so the test does not depend on
    // which one carries it.
    for (const ui::ControlDesc& c : dlg.GetTemplate().controls)
      rejected = rejected || c.text.find("même numéro de dossard") != std::string::npos;
    EXPECT_TRUE(rejected);
    dlg.PressEscape();
  });
  EXPECT_FALSE(m_dialogs.ShowMergeInformation());
  m_ui.QueueDialog(CDlgMergeInformation::IDD, [](ui::Dialog& dlg) { dlg.PressEnter(); });
  EXPECT_TRUE(m_dialogs.ShowMergeInformation());
}

namespace {

// The list owns the race through a unique_ptr, so the reference returned stays valid when later
// races make the vector grow.
CCourse& MergeAddRace(CCompetitionContents& c, const char* name) {
  c.m_courses.push_back(std::make_unique<CCourse>());
  c.m_courses.back()->m_strName = name;
  return *c.m_courses.back();
}

// As for races, the club lives on the heap and its reference survives further additions.
CTeam& MergeAddClub(CCompetitionContents& c, const char* name) {
  c.m_teams.push_back(std::make_unique<CTeam>());
  c.m_teams.back()->m_strName = name;
  return *c.m_teams.back();
}

// The runner keeps plain pointers to its race and club, so both should belong to the same
// competition and live as long as the runner is used.
void MergeAddRunner(CCompetitionContents& c, int32_t bib, const char* name, CCourse& race,
                    CTeam* club) {
  c.m_runners.push_back(std::make_unique<CRunner>(true));
  CRunner& runner = *c.m_runners.back();
  runner.m_nBib = bib;
  runner.m_strLastName = name;
  runner.m_pCourse = &race;
  runner.m_pTeam = club;
}

}  // namespace

// A merge of another competition file asks its questions in these windows: the missing race is
// merged into the one chosen, the first missing club merged by a double click, then "Insérer
// tous" inserts the rest without asking again.
TEST_F(DlgMergeTest, AMergeAsksThroughTheWindows) {
  // The language flag is global to the run; its value is kept here and put back once the merge is
  // over.
  const bool savedFrench = g_bLangFR;
  CRimboDoc doc;
  g_pCurrentDoc = &doc;
  SetCompetitionOptions(&doc);
  MergeAddRace(doc, "10 km");
  MergeAddRace(doc, "5 km");
  MergeAddClub(doc, "ASA");
  MergeAddClub(doc, "Lyon Athlé");
  std::string path;
  {
    // The second competition lives only in this block. Once it is written, the merge can know it
    // through its file alone.
    CRimboDoc other;
    CCourse& semi = MergeAddRace(other, "Semi");
    // Differs from "Lyon Athlé" by case and accent, which is enough for the merge to treat it as
    // missing and ask.
    CTeam& lyon = MergeAddClub(other, "LYON ATHLE");
    CTeam& bcb = MergeAddClub(other, "BCB");
    CTeam& ccc = MergeAddClub(other, "CCC");
    MergeAddRunner(other, 1, "DUPONT", semi, &lyon);
    MergeAddRunner(other, 2, "MARTIN", semi, &bcb);
    MergeAddRunner(other, 3, "LEROY", semi, &ccc);
    path = (m_dir.Path() / "other.zel").string();
    std::string error;
    ASSERT_TRUE(WriteCompetitionFile(other, path, error)) << error;
  }
  // Set again after the second document is gone, so that the merge surely runs with doc as the
  // current competition.
  g_pCurrentDoc = &doc;
  SetCompetitionOptions(&doc);
  SetMergeDialogs(&m_dialogs);
  std::vector<std::string> asked;
  // Three runners are in "Semi", but one window is queued for it: the question is put once per
  // race, not per runner.
  m_ui.QueueDialog(CDlgMergeCourses::IDD, [&asked](ui::Dialog& dlg) {
    asked.push_back(dlg.GetItemText(CDlgMergeChoice::IDC_NAME));
    ASSERT_EQ(dlg.GetString(CDlgMergeChoice::IDC_RACES, 0), "10 km");
    dlg.UserSelect(CDlgMergeChoice::IDC_RACES, 0);
    dlg.UserClick(ui::IDOK);
  });
  m_ui.QueueDialog(CDlgMergeTeams::IDD, [&asked](ui::Dialog& dlg) {
    asked.push_back(dlg.GetItemText(CDlgMergeChoice::IDC_NAME));
    // The open competition's clubs sort as ASA, Lyon Athlé, so row 1 is the club that takes over
    // LYON ATHLE.
    ASSERT_EQ(dlg.GetString(CDlgMergeChoice::IDC_CLUBS, 1), "Lyon Athlé");
    dlg.UserSelect(CDlgMergeChoice::IDC_CLUBS, 1);
    dlg.UserDoubleClick(CDlgMergeChoice::IDC_CLUBS);
  });
  // Asked for BCB. The answer also covers CCC, for which no window is queued.
  m_ui.QueueDialog(CDlgMergeTeams::IDD, [&asked](ui::Dialog& dlg) {
    asked.push_back(dlg.GetItemText(CDlgMergeChoice::IDC_NAME));
    dlg.UserClick(CDlgMergeChoice::IDC_INSERT_ALL);
  });
  MergeCounters counters;
  std::string logPath;
  const bool merged = doc.MergeCompetitionFile(path, counters, logPath);
  // The dialogs are withdrawn before the result is asserted, because a failed ASSERT leaves the
  // test at once.
  SetMergeDialogs(nullptr);
  g_bLangFR = savedFrench;
  ASSERT_TRUE(merged);
  EXPECT_EQ(asked, (std::vector<std::string>{"Semi", "LYON ATHLE", "BCB"}));
  EXPECT_EQ(counters.runnersAdded, 3);
  EXPECT_EQ(counters.racesAdded, 0);
  // BCB and CCC were inserted and LYON ATHLE was merged, so the two clubs already there become
  // four.
  EXPECT_EQ(counters.clubsAdded, 2);
  std::vector<std::string> clubs;
  for (const auto& t : doc.GetTeamList()) clubs.push_back(t->m_strName);
  EXPECT_EQ(clubs.size(), 4u);
  // The open competition had no runners of its own, so each one seen here came from the file and
  // must have moved from "Semi" to "10 km".
  for (const auto& runner : doc.GetRunnerList()) {
    EXPECT_EQ(runner->m_pCourse->m_strName, "10 km");
    if (runner->m_nBib == 1) {
      EXPECT_EQ(runner->m_pTeam->m_strName, "Lyon Athlé");
    }
  }
  // Both globals point to the local doc and have to be cleared before it is destroyed at the end
  // of the test.
  g_pCurrentDoc = nullptr;
  SetCompetitionOptions(nullptr);
}
