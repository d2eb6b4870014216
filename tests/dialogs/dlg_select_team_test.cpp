/*
 * Checks the club chooser by playing a user against it on a headless window backend. The fixture
 * fills a document with one race, three clubs and four runners, and the test queues a script that
 * runs once DoModal opens the dialog. The script reads the rows and the selection count and ends
 * with OK, after which the names left in the dialog object are compared. The script has to be
 * queued before DoModal, because the modal call needs its user ready.
 */
#include "dialogs/dlg_select_team.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

class DlgSelectTeamTest : public ::testing::Test {
 protected:
  // The race and the clubs come before the runners, because AddRunner takes race 0 and looks the
  // club up by name; a name not found would assign no team.
  DlgSelectTeamTest() {
    m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    for (const char* name : {"Lyon", "ASA", "BCB"}) {
      m_doc.GetTeamList().push_back(std::make_unique<CTeam>());
      m_doc.GetTeamList().back()->m_strName = name;
    }
    // Lyon: two arrived, one stopped; ASA: one without a time.
    AddRunner(1, "Lyon", true, false);
    AddRunner(2, "Lyon", true, false);
    // Has a time but is stopped, so Lyon must show 2 and not 3.
    AddRunner(3, "Lyon", true, true);
    AddRunner(4, "ASA", false, false);
  }
  ~DlgSelectTeamTest() override { EXPECT_EQ(m_ui.UnusedAnswers(), ""); }
  void AddRunner(int32_t bib, const std::string& club, bool arrived, bool stopped) {
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    CRunner& runner = *m_doc.GetRunnerList().back();
    runner.m_nBib = bib;
    runner.m_pCourse = m_doc.GetRaceList()[0].get();
    for (const auto& team : m_doc.GetTeamList())
      if (team->m_strName == club) runner.m_pTeam = team.get();
    if (arrived) {
      CChrono time;
      time.SetTime(0, 40, 0, 0);
      runner.SetOfficialTime(time);
    }
    runner.m_bStopped = stopped ? 1 : 0;
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
};

}  // namespace

// Lines sorted by text with the classified members; "Tous" and "Aucun" and the count; OK with
// no selection stays open; the chosen names come from the top of the list down.
TEST_F(DlgSelectTeamTest, ChoosesClubsByName) {
  m_ui.QueueDialog(CDlgSelectTeam::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetTemplate().caption, "Sélection de Club");
    EXPECT_EQ(dlg.GetItemText(CDlgSelectTeam::IDC_ALL), "Tous");
    EXPECT_EQ(dlg.GetItemText(CDlgSelectTeam::IDC_NONE), "Aucun");
    ui::ListControl& list = dlg.GetList(CDlgSelectTeam::IDC_CLUBS);
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetCellText(0, 0), "ASA (0 arr.)");
    EXPECT_EQ(list.GetCellText(1, 0), "BCB (0 arr.)");
    EXPECT_EQ(list.GetCellText(2, 0), "Lyon (2 arr.)");
    EXPECT_EQ(dlg.GetItemText(CDlgSelectTeam::IDC_COUNT), "0");
    dlg.PressEnter();
    EXPECT_FALSE(dlg.HasEnded()) << "OK without a club stays open";
    dlg.UserClick(CDlgSelectTeam::IDC_ALL);
    EXPECT_EQ(dlg.GetItemText(CDlgSelectTeam::IDC_COUNT), "3");
    dlg.UserClick(CDlgSelectTeam::IDC_NONE);
    EXPECT_EQ(dlg.GetItemText(CDlgSelectTeam::IDC_COUNT), "0");
    // Lyon is clicked before ASA, with true adding to the selection, so the expected ASA, Lyon
    // proves list order rather than click order.
    list.UserClickRow(2);
    list.UserClickRow(0, true);
    EXPECT_EQ(dlg.GetItemText(CDlgSelectTeam::IDC_COUNT), "2");
    dlg.UserClick(ui::IDOK);
  });
  CDlgSelectTeam dlg;
  dlg.m_pDoc = &m_doc;
  ASSERT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.m_chosenNames, (std::vector<std::string>{"ASA", "Lyon"}));
}
