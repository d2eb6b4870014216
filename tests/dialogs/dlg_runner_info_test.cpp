/*
 * Checks the runner card twice over one small competition: first as the plain lines computed for a
 * bib, then through the dialog that shows them. The fixture builds the race, club and runners in
 * memory and installs a headless window system, so no real window is needed. The dialog test
 * queues a script of user actions first, and the modal call then plays it.
 */
#include "dialogs/dlg_runner_info.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/rimbo_doc.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using DlgRunnerInfo = CDlgRunnerInfo;

// A race with its own categories and three runners: one of each sex, one club with a region.
class RunnerInfoTest : public ::testing::Test {
 protected:
  // The member initialisers run before this body, so the language in force is already stored when
  // French is switched on. The expected texts below are French.
  RunnerInfoTest() {
    g_bLangFR = true;
    m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    CCourse& race = *m_doc.GetRaceList().back();
    race.m_strName = "Semi";
    race.m_dDistance = 21.1;
    race.m_pCategories = std::make_unique<CCategoryTable>();
    // The first index matches the runner's sex and the second the category number given to every
    // runner below. Sex 1 with category 3 therefore reads "Senior F".
    race.m_pCategories->SetName(0, 3, "Senior");
    race.m_pCategories->SetName(1, 3, "Senior F");
    race.m_pCategories->SetName(2, 3, "Duo");
    m_doc.GetTeamList().push_back(std::make_unique<CTeam>());
    CTeam& club = *m_doc.GetTeamList().back();
    club.m_strName = "AC Brest";
    // The card of this club's runner is expected to start its club line with "[29]"; this code is
    // where the fixture holds that number.
    club.m_strFedCode = "029001";
    const struct {
      int32_t bib;
      const char* last;
      const char* first;
      uint16_t sex;
      bool club;
    } kRunners[] = {{12, "DUPONT", "Anne", 1, true}, {7, "MARTIN", "Paul", 0, false},
                    {30, "DUO", "Les", 2, false}, {0, "SANS", "Dossard", 0, false}};
    for (const auto& r : kRunners) {
      auto runner = std::make_unique<CRunner>(true);
      runner->m_nBib = r.bib;
      runner->m_strLastName = r.last;
      runner->m_strFirstName = r.first;
      runner->m_wSex = r.sex;
      runner->SetCategory(3);
      runner->m_pCourse = &race;
      // Race and club are plain pointers to objects the document's lists own. A null club must
      // read "Non Licencié" on the card.
      runner->m_pTeam = r.club ? &club : nullptr;
      runner->EditDetails().m_strAwards = r.club ? "2025 : 3e" : "";
      m_doc.AddRunner(std::move(runner));
    }
  }
  // The body runs before the members are destroyed, so the window system can still report answers
  // that were queued but not used.
  ~RunnerInfoTest() override {
    g_bLangFR = m_bWasFrench;
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  const bool m_bWasFrench = g_bLangFR;
  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  // Declared after the backend it refers to, hence destroyed before it.
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
};

}  // namespace

// The card of each runner; bibs without runner (bib 0 included: runners without bib share it)
// give nine question marks and four empty lines.
TEST_F(RunnerInfoTest, CardLinesTable) {
  struct Case {
    int32_t bib;
    const char* name;
    const char* club;
    const char* category;
    const char* race;
    const char* record;
  };
  const Case kCases[] = {
      {12, "Anne DUPONT", "[29] AC Brest", "Senior F Fém.", "Semi (21,100 km)", "2025 : 3e"},
      {7, "Paul MARTIN", "Non Licencié", "Senior Masc.", "Semi (21,100 km)", ""},
      {30, "Les DUO", "Non Licencié", "Duo Mixte", "Semi (21,100 km)", ""},
      {99, "?????????", "", "", "", ""},
      {0, "?????????", "", "", "", ""},
  };
  for (const Case& c : kCases) {
    // No dialog is opened here: the lines come straight from the document.
    const RunnerCardLines lines = GetRunnerCardLines(m_doc, c.bib);
    EXPECT_EQ(lines.name, c.name) << c.bib;
    EXPECT_EQ(lines.club, c.club) << c.bib;
    EXPECT_EQ(lines.category, c.category) << c.bib;
    EXPECT_EQ(lines.race, c.race) << c.bib;
    EXPECT_EQ(lines.record, c.record) << c.bib;
  }
}

// What the commentator sees: the heading, the bib box with the focus, "Rechercher" as the
// default; each look-up fills the card, keeps the dialog open and selects the bib again; a
// text that is no number is refused at the box; Escape closes.
TEST_F(RunnerInfoTest, LooksUpBibAfterBibUntilEscape) {
  DlgRunnerInfo dlg;
  dlg.SetDoc(&m_doc);
  // The script must be queued before DoModal, which blocks until the dialog ends.
  m_ui.QueueDialog(DlgRunnerInfo::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Identité coureur");
    EXPECT_EQ(d.GetItemText(ui::IDOK), "Rechercher");
    EXPECT_EQ(d.GetDefaultButton(), ui::IDOK);
    EXPECT_EQ(d.GetFocusItem(), DlgRunnerInfo::IDC_BIB);
    EXPECT_EQ(d.GetItemText(DlgRunnerInfo::IDC_BIB), "0");
    EXPECT_EQ(d.GetItemText(DlgRunnerInfo::IDC_NAME), "");
    EXPECT_TRUE(d.UserType(DlgRunnerInfo::IDC_BIB, "12"));
    EXPECT_TRUE(d.PressEnter());
    EXPECT_FALSE(d.HasEnded());
    EXPECT_EQ(d.GetItemText(DlgRunnerInfo::IDC_NAME), "Anne DUPONT");
    EXPECT_EQ(d.GetItemText(DlgRunnerInfo::IDC_CLUB), "[29] AC Brest");
    EXPECT_EQ(d.GetItemText(DlgRunnerInfo::IDC_RECORD), "2025 : 3e");
    EXPECT_EQ(d.GetFocusItem(), DlgRunnerInfo::IDC_BIB);
    // Start and end of the selection: 0 to 2 covers both characters of "12".
    EXPECT_EQ(d.GetEditSel(DlgRunnerInfo::IDC_BIB), (platform::Point{0, 2}))
        << "the whole bib selected";
    EXPECT_TRUE(d.PressEnter());
    EXPECT_EQ(d.GetItemText(DlgRunnerInfo::IDC_NAME), "Anne DUPONT") << "the same runner again";
    EXPECT_TRUE(d.UserType(DlgRunnerInfo::IDC_BIB, "404"));
    EXPECT_TRUE(d.PressEnter());
    EXPECT_EQ(d.GetItemText(DlgRunnerInfo::IDC_NAME), "?????????");
    // The card of bib 12 had filled these lines, so empty texts prove that a failed look-up clears
    // them.
    for (const int32_t id : {DlgRunnerInfo::IDC_CLUB, DlgRunnerInfo::IDC_CATEGORY,
                             DlgRunnerInfo::IDC_RACE, DlgRunnerInfo::IDC_RECORD})
      EXPECT_EQ(d.GetItemText(id), "") << id;
    // Bib 12 exists, so reading only the leading digits would bring Anne DUPONT back; the question
    // marks must stay.
    EXPECT_TRUE(d.UserType(DlgRunnerInfo::IDC_BIB, "12a"));
    EXPECT_TRUE(d.PressEnter());
    EXPECT_FALSE(d.HasEnded());
    EXPECT_EQ(d.GetItemText(DlgRunnerInfo::IDC_NAME), "?????????") << "nothing looked up";
    EXPECT_TRUE(d.PressEscape());
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
}
