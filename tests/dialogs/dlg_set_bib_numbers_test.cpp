/*
 * Plays a timekeeper against the dialog that numbers the runners of one race, then checks the
 * range sorting and the number assignment directly. Snapshot builds the input; Run queues a user
 * script, opens the dialog through RunBibAssignmentDialog and gathers what came back in an
 * Outcome. Runner positions link the two sides: the result's bibs run parallel to the snapshot's
 * runners. The expected texts are French, so the fixture switches the global language flag and
 * puts it back afterwards.
 */
#include "dialogs/dlg_set_bib_numbers.h"

#include <gtest/gtest.h>

#include <functional>

#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using D = CDlgSetBibNumbers;

const char* const kMalformed =
    "La liste des dossard à exclure est mal formulée !\nCorrigez la et recommencez...";

class SetBibNumbersTest : public ::testing::Test {
 protected:
  SetBibNumbersTest() { g_bLangFR = true; }
  ~SetBibNumbersTest() override {
    g_bLangFR = m_bWasFrench;
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  // Races "Semi" (index 0) and "10 km" (index 1); `bibs` are the runners of the semi in view
  // order (0: none); a runner of the 10 km without a bib between them, and one wearing 3.
  BibAssignmentSnapshot Snapshot(const std::vector<int32_t>& bibs) {
    // For {0, 4, 0} the runners become semi 0, 10 km 0, semi 4, semi 0, 10 km 3, and wornBibs
    // holds 3 and 4.
    BibAssignmentSnapshot s;
    s.races = {{"Semi", ""}, {"10 km", "7/20-21"}};
    for (size_t i = 0; i < bibs.size(); ++i) {
      s.runners.push_back({bibs[i], 0});
      if (i == 0) s.runners.push_back({0, 1});
    }
    s.runners.push_back({3, 1});
    for (const auto& r : s.runners)
      if (r.nBib != 0) s.wornBibs.insert(r.nBib);
    return s;
  }

  // The dialog with the semi chosen, the first number and excluded text typed, then OK; the
  // bibs given to the semi's runners, or nothing when the dialog stayed open (then cancelled).
  struct Outcome {
    bool ok = false;
    std::vector<int32_t> semiBibs;
    std::string balloon;
    BibAssignmentResult result;
  };
  Outcome Run(const BibAssignmentSnapshot& snapshot, const std::string& first,
              const std::string& excluded) {
    Outcome out;
    // One test may call Run several times, so only a popup added during this run counts as its
    // balloon.
    const size_t balloons = m_ui.Popups().size();
    m_ui.QueueDialog(D::IDD, [&](ui::Dialog& dlg) {
      const int32_t semi = dlg.FindStringExact(D::IDC_RACE, "Semi");
      EXPECT_TRUE(dlg.UserSelect(D::IDC_RACE, semi));
      dlg.UserType(D::IDC_FIRST, first);
      dlg.UserType(D::IDC_EXCLUDED, excluded);
      dlg.PressEnter();
      if (!dlg.HasEnded()) {
        if (m_ui.Popups().size() > balloons) out.balloon = m_ui.Popups().back().text;
        // The modal call returns only once the dialog has ended, so a refused OK has to be
        // followed by a cancel.
        dlg.PressEscape();
      }
    });
    out.ok = RunBibAssignmentDialog(snapshot, out.result);
    if (out.ok) {
      for (size_t i = 0; i < snapshot.runners.size(); ++i)
        if (snapshot.runners[i].nRace == 0) out.semiBibs.push_back(out.result.bibs[i]);
    }
    return out;
  }

  // Initialised before the constructor body runs, so it holds the language from before the switch
  // to French.
  const bool m_bWasFrench = g_bLangFR;
  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
};

}  // namespace

// What the timekeeper sees: the fixed texts, the races sorted, each race's count of runners
// without a bib and its excluded text when it is chosen.
TEST_F(SetBibNumbersTest, ShowsEachRacesCountAndExcludedBibs) {
  const BibAssignmentSnapshot snapshot = Snapshot({0, 4, 0});
  m_ui.QueueDialog(D::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Attribution des dossards des pré-inscrits");
    const ui::DialogTemplate& t = dlg.GetTemplate();
    for (const ui::ControlDesc& c : t.controls) {
      EXPECT_LE(c.rect.right, t.size.cx) << c.text;
      EXPECT_LE(c.rect.bottom, t.size.cy) << c.text;
    }
    EXPECT_EQ(dlg.GetItemText(D::IDC_FIRST), "1");
    EXPECT_EQ(dlg.GetFocusItem(), D::IDC_FIRST);
    ASSERT_EQ(dlg.GetCount(D::IDC_RACE), 2);
    EXPECT_EQ(dlg.GetString(D::IDC_RACE, 0), "10 km") << "sorted";
    EXPECT_EQ(dlg.GetCurSel(D::IDC_RACE), 0);
    EXPECT_EQ(dlg.GetItemText(D::IDC_EXCLUDED), "7/20-21");
    EXPECT_EQ(dlg.GetItemText(D::IDC_COUNT), "1") << "the 10 km's runner without a bib";
    // Row 1 is the semi, which is race 0 in the snapshot: sorting separates rows from race
    // indexes.
    dlg.UserSelect(D::IDC_RACE, 1);
    EXPECT_EQ(dlg.GetItemText(D::IDC_EXCLUDED), "");
    EXPECT_EQ(dlg.GetItemText(D::IDC_COUNT), "2");
    dlg.PressEscape();
  });
  BibAssignmentResult result;
  // A value that is no race index here, so that an untouched result can be told from a written
  // one.
  result.nRace = 5;
  EXPECT_FALSE(RunBibAssignmentDialog(snapshot, result));
  EXPECT_EQ(result.nRace, 5) << "Cancel gives nothing back";
  EXPECT_TRUE(result.bibs.empty());
}

TEST_F(SetBibNumbersTest, GivesConsecutiveFreeNumbers) {
  struct Case {
    const char* name;
    std::vector<int32_t> semi;  // bibs of the semi's runners, 0: none
    const char* first;
    const char* excluded;
    std::vector<int32_t> expected;
    int32_t leftWithout;
  };
  // In the first row 1 is free, 2 stays with its wearer and 3 is worn in the other race, so the
  // empty places get 1, 4 and 5. The reversed 150-101 is read as 101-150, so 151 follows 100.
  // 63999 is the last number that can be given: the second runner keeps 0 and is counted in
  // leftWithout.
  const Case cases[] = {
      // 3 is worn in the 10 km, 2 in the semi.
      {"worn bibs skipped", {0, 2, 0, 0}, "1", "", {1, 2, 4, 5}, 0},
      {"excluded range skipped", {0, 0, 0}, "9", "10-12", {9, 13, 14}, 0},
      {"reversed range", {0, 0, 0}, "100", "150-101", {100, 151, 152}, 0},
      {"range and single bib", {0, 0, 0, 0}, "1", "1-5,9", {6, 7, 8, 10}, 0},
      {"blanks and other separators", {0, 0}, "4", " 4 ; 5 / 6", {7, 8}, 0},
      {"already numbered kept", {12, 0}, "12", "", {12, 13}, 0},
      {"last numbers below 64000", {0, 0}, "63999", "", {63999, 0}, 1},
      {"zero is no bib", {0}, "0", "", {1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BibAssignmentSnapshot snapshot = Snapshot(c.semi);
    const Outcome out = Run(snapshot, c.first, c.excluded);
    ASSERT_TRUE(out.ok) << out.balloon;
    EXPECT_EQ(out.semiBibs, c.expected);
    EXPECT_EQ(out.result.nLeftWithoutBib, c.leftWithout);
    // The race index of the semi, not its row in the sorted list, which is 1.
    EXPECT_EQ(out.result.nRace, 0);
    EXPECT_EQ(out.result.strExcludedBibs, c.excluded) << "the text goes back as typed";
    // The 10 km's runners are never numbered.
    for (size_t i = 0; i < snapshot.runners.size(); ++i) {
      if (snapshot.runners[i].nRace == 1) {
        EXPECT_EQ(out.result.bibs[i], snapshot.runners[i].nBib);
      }
    }
  }
}

// Every refusal comes before a single number is given: the dialog stays open.
TEST_F(SetBibNumbersTest, RefusesBeforeGivingAnything) {
  const BibAssignmentSnapshot snapshot = Snapshot({0, 0});
  EXPECT_EQ(Run(snapshot, "1", "1-5-9").balloon, kMalformed);
  // 70000 passes the entry check, whose limit is 100000, and fails only because numbers stop below
  // 64000.
  EXPECT_EQ(Run(snapshot, "70000", "").balloon,
            "Aucun numéro de dossard libre en dessous de 64000 à partir de ce numéro !");
  EXPECT_EQ(Run(snapshot, "63990", "63990-63999").balloon,
            "Aucun numéro de dossard libre en dessous de 64000 à partir de ce numéro !");
  for (const char* first : {"100001", "-1", "abc", ""}) {
    SCOPED_TRACE(first);
    // The fixture's destructor expects no unused answer, so this also proves that the message
    // appeared.
    m_ui.QueueAnswer(ui::IDOK, "Veuillez entrer un entier compris entre 0 et 100000.");
    EXPECT_FALSE(Run(snapshot, first, "").ok);
  }
  m_ui.QueueAnswer(ui::IDOK, "Veuillez entrer un entier compris entre 0 et 100000.");
  EXPECT_FALSE(Run(snapshot, "100001", "1-5,9").ok) << "a good text does not let it through";
  const Outcome top = Run(snapshot, "100000", "");
  EXPECT_FALSE(top.ok) << "in range, but nothing free below 64000";
}

TEST_F(SetBibNumbersTest, FreeNumbersFollowSortedRangesAndWornBibs) {
  // 1-5 and 6-8 touch and become 1-8, 20-30 and 25-40 overlap and become 20-40; 50 stands alone.
  EXPECT_EQ(SortExcludedRanges({{20, 30}, {1, 5}, {6, 8}, {25, 40}, {50, 50}}),
            (std::vector<std::pair<int32_t, int32_t>>{{1, 8}, {20, 40}, {50, 50}}));
  BibAssignmentSnapshot s;
  s.races = {{"A", ""}};
  for (int i = 0; i < 5; ++i) s.runners.push_back({0, 0});
  s.wornBibs = {9, 41};
  std::vector<int32_t> bibs(5, 0);
  int32_t given = 0;
  // The last range ends at the largest int32_t, where stepping to end + 1 would overflow.
  const auto sorted = SortExcludedRanges({{20, 40}, {1, 8}, {63998, 2147483647}});
  EXPECT_EQ(AssignFreeBibs(s, 0, 1, sorted, bibs, given), 0);
  EXPECT_EQ(bibs, (std::vector<int32_t>{10, 11, 12, 13, 14}));
  bibs.assign(5, 0);
  // 18 and 19 are free, 20 to 40 excluded and 41 worn, so numbering goes on at 42.
  EXPECT_EQ(AssignFreeBibs(s, 0, 18, sorted, bibs, given), 0);
  EXPECT_EQ(bibs, (std::vector<int32_t>{18, 19, 42, 43, 44}));
  // Without this reset the last three places could still hold 42, 43 and 44.
  bibs.assign(5, 0);
  EXPECT_EQ(AssignFreeBibs(s, 0, 63996, sorted, bibs, given), 3) << "a range up to the top";
  // Counts this call alone: adding up the three calls would give 12.
  EXPECT_EQ(given, 2);
  EXPECT_EQ(bibs, (std::vector<int32_t>{63996, 63997, 0, 0, 0}));
}
