/*
 * Plays scripted sessions of the split time dialog on races built from short detector lists, and
 * checks the section it gives back. A CIntermDesc here reads as start detector, start pass, finish
 * detector, finish pass; a detector is its index in the race, and -1 means "<Aucun>" at the start
 * and the finish mat at the finish. The race's m_timedSection supplies the first selection, while
 * the choice comes out only through the return value, which is empty when the dialog is cancelled.
 */
#include "printing/dlg_use_split_time.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialog_layout_checks.h"
#include "model/doz_detector.h"
#include "print_fixture.h"
#include "printing/print_option_dialogs.h"
#include "services/doc_locker.h"

namespace {

using S = CDlgUseSplitTime;

struct Detector {
  const char* id;
  uint16_t role;
  bool lastAsArrival = false;
};

class UseSplitTimeTest : public printtest::PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    ForgetPrintDialogPlaces();
  }
  void TearDown() override {
    ForgetPrintDialogPlaces();
    PrintTest::TearDown();
  }

  // The position in the list becomes the detector index that sections refer to: {DEP, MID, ARR}
  // makes MID detector 1. The count is taken from the list, so the two cannot disagree.
  CCourse* Race(const std::vector<Detector>& detectors) {
    CCourse* race = AddRace("Trail des Crêtes");
    race->m_wDetectorCount = static_cast<uint16_t>(detectors.size());
    for (size_t i = 0; i < detectors.size(); ++i) {
      CDozDetector& d = race->GetDetector(static_cast<int>(i));
      d.m_strId = detectors[i].id;
      d.m_wRole = detectors[i].role;
      d.m_bUseLastPassingAsArrival = detectors[i].lastAsArrival ? 1 : 0;
    }
    return race;
  }

  // Runs the dialog on the race, played by `play`; the section given back.
  std::optional<CIntermDesc> Run(const CCourse& race, std::function<void(ui::Dialog&)> play) {
    m_ui.QueueDialog(S::IDD, [play = std::move(play)](ui::Dialog& d) {
      EXPECT_FALSE(GetDocLockHolder().has_value()) << "no dialog under the competition lock";
      play(d);
      // Also reached when an ASSERT fails, since that leaves only the script; the section is then
      // empty and the test's own comparison fails as well.
      if (!d.HasEnded()) d.PressEscape();
    });
    return RunUseSplitTimeDialog(m_doc, race);
  }

  static std::vector<std::string> Items(const ui::Dialog& d, int32_t id) {
    std::vector<std::string> items;
    for (int32_t i = 0; i < d.GetCount(id); ++i) items.push_back(d.GetString(id, i));
    return items;
  }
};

constexpr uint16_t kStart = CDozDetector::kRoleStart;
constexpr uint16_t kMid = CDozDetector::kRoleIntermediate;
constexpr uint16_t kFinish = CDozDetector::kRoleArrival;

}  // namespace

TEST_F(UseSplitTimeTest, TheWindowShowsItsControlsAndTheRaceName) {
  CCourse* race = Race({{"ARR", kFinish}});
  const auto section = Run(*race, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Sélection du temps à afficher");
    printtest::ExpectTemplateControlsInsideAndApart(d.GetTemplate());
    EXPECT_EQ(d.GetItemText(S::IDC_RACE_NAME), "Trail des Crêtes");
    EXPECT_TRUE(d.GetControlLook(S::IDC_RACE_NAME).bold);
    EXPECT_EQ(d.GetRange(S::IDC_START_SPIN), (platform::Point{1, 9999}));
    EXPECT_EQ(d.GetRange(S::IDC_FINISH_SPIN), (platform::Point{1, 9999}));
    // A race with its finish mat only.
    EXPECT_EQ(Items(d, S::IDC_START), std::vector<std::string>{"<Aucun>"});
    EXPECT_EQ(Items(d, S::IDC_FINISH), std::vector<std::string>{"Tapis Arrivée"});
    EXPECT_EQ(d.GetCurSel(S::IDC_START), 0);
    EXPECT_EQ(d.GetCurSel(S::IDC_FINISH), 0);
    for (int32_t id :
         {S::IDC_START_PASS, S::IDC_START_SPIN, S::IDC_FINISH_PASS, S::IDC_FINISH_SPIN})
      EXPECT_FALSE(d.IsItemEnabled(id)) << id;
    d.PressEnter();
  });
  EXPECT_EQ(section, CIntermDesc(-1, 1, -1, 1));
  EXPECT_TRUE(GetPrintDialogPlace(S::IDD).has_value()) << "the place is kept for the run";
}

TEST_F(UseSplitTimeTest, EntriesGiveTheirSection) {
  // The start and finish members are the exact texts of list entries; a null pass leaves that
  // field as the dialog filled it.
  struct Case {
    const char* why;
    std::vector<Detector> detectors;
    const char* start;
    const char* finish;
    const char* startPass;
    const char* finishPass;
    CIntermDesc expected;
  };
  // In the first row the typed 7 is dropped for 1, because the start mat takes no pass. In the
  // second, 12000 comes back whole although the spin's range ends at 9999, so that range does not
  // limit typed values. In the third, LAP is detector 0 with an intermediate role, yet its entry
  // gives -1.
  const std::vector<Case> cases = {
      {"the start mat: its index and pass 1, whatever the pass shows",
       {{"DEP", kStart}, {"MID", kMid}, {"ARR", kFinish}},
       "Tapis Départ",
       "Tapis Arrivée",
       "7",
       nullptr,
       CIntermDesc(0, 1, -1, 1)},
      {"an intermediate to another passing, passes as typed",
       {{"DEP", kStart}, {"MID", kMid}, {"ARR", kFinish}},
       "MID",
       "MID",
       "2",
       "12000",
       CIntermDesc(1, 2, 1, 12000)},
      {"a lap detector used as arrival: its entry is the finish mat",
       {{"LAP", kMid, true}},
       "<Aucun>",
       "Tapis Arrivée LAP",
       nullptr,
       nullptr,
       CIntermDesc(-1, 1, -1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    m_doc.GetRaceList().clear();
    CCourse* race = Race(c.detectors);
    const auto section = Run(*race, [&c](ui::Dialog& d) {
      // Entries are selected before passes are typed, because a selection can disable a pass field
      // or reset its text.
      ASSERT_TRUE(d.UserSelect(S::IDC_START, d.FindStringExact(S::IDC_START, c.start)));
      ASSERT_TRUE(d.UserSelect(S::IDC_FINISH, d.FindStringExact(S::IDC_FINISH, c.finish)));
      if (c.startPass) {
        d.EnableItem(S::IDC_START_PASS, true);  // typed before the entry was changed
        d.UserType(S::IDC_START_PASS, c.startPass);
      }
      if (c.finishPass) {
        EXPECT_TRUE(d.UserType(S::IDC_FINISH_PASS, c.finishPass));
      }
      d.PressEnter();
    });
    EXPECT_EQ(section, c.expected);
    EXPECT_EQ(race->m_timedSection, CIntermDesc()) << "the dialog writes nothing itself";
  }
}

TEST_F(UseSplitTimeTest, ListsFollowTheRaceSection) {
  // "LAP2" first: a section from "LAP" must find "LAP", not the longer name that begins with it.
  CCourse* race =
      Race({{"DEP", kStart}, {"LAP2", kMid}, {"LAP", kMid}, {"LAP", kMid}, {"ARR", kFinish}});
  // Indexes are DEP 0, LAP2 1, LAP 2 and 3, ARR 4, so this is LAP at pass 3 to LAP2 at pass 4.
  race->m_timedSection = CIntermDesc(2, 3, 1, 4);
  const auto section = Run(*race, [](ui::Dialog& d) {
    // The two detectors named LAP share one entry. The start mat is offered only as a start and
    // the finish mat only as a finish.
    EXPECT_EQ(Items(d, S::IDC_START),
              (std::vector<std::string>{"<Aucun>", "Tapis Départ", "LAP2", "LAP"}));
    EXPECT_EQ(Items(d, S::IDC_FINISH), (std::vector<std::string>{"LAP2", "LAP", "Tapis Arrivée"}));
    EXPECT_EQ(d.GetString(S::IDC_START, d.GetCurSel(S::IDC_START)), "LAP");
    EXPECT_EQ(d.GetString(S::IDC_FINISH, d.GetCurSel(S::IDC_FINISH)), "LAP2");
    EXPECT_EQ(d.GetItemText(S::IDC_START_PASS), "3");
    EXPECT_EQ(d.GetItemText(S::IDC_FINISH_PASS), "4");
    EXPECT_TRUE(d.IsItemEnabled(S::IDC_START_PASS));
    // The start mat and "<Aucun>" take no pass; the finish mat neither, and shows 1.
    d.UserSelect(S::IDC_START, 1);
    EXPECT_FALSE(d.IsItemEnabled(S::IDC_START_PASS));
    d.UserSelect(S::IDC_FINISH, 2);
    EXPECT_FALSE(d.IsItemEnabled(S::IDC_FINISH_SPIN));
    EXPECT_EQ(d.GetItemText(S::IDC_FINISH_PASS), "1");
    d.UserSelect(S::IDC_START, 3);
    EXPECT_TRUE(d.IsItemEnabled(S::IDC_START_SPIN));
    d.PressEnter();
  });
  // The LAP entry gives 2, the first of its two detectors. The start pass is still 3 although the
  // start mat was selected in between, so only the finish side lost its number.
  EXPECT_EQ(section, CIntermDesc(2, 3, -1, 1));
}

TEST_F(UseSplitTimeTest, SplitPopUpOffersLabelledSplitsAndTheOfficialTime) {
  CCourse* race = Race({{"DEP", kStart}, {"MID", kMid}, {"ARR", kFinish}});
  race->m_timedSection = CIntermDesc(1, 1, -1, 1);
  for (auto& split : race->m_splits) split.Reset("-");
  race->m_splits[0].Reset("Natation");
  race->m_splits[0].m_section = CIntermDesc(0, 1, 1, 1);
  race->m_splits[1].Reset("   ");
  race->m_splits[2].Reset(" - ");
  race->m_splits[3].Reset("Vélo");
  race->m_splits[3].m_section = CIntermDesc(1, 1, -1, 1);
  // One answer for each of the three clicks below, in order; 0 dismisses the menu.
  m_ui.QueueMenuChoice(S::kOfficialTimeCommand);
  m_ui.QueueMenuChoice(S::kFirstSplitCommand);
  m_ui.QueueMenuChoice(0);
  const auto section = Run(*race, [this](ui::Dialog& d) {
    EXPECT_EQ(d.GetString(S::IDC_START, d.GetCurSel(S::IDC_START)), "MID");
    ASSERT_TRUE(d.UserClick(S::IDC_CHOOSE_SPLIT));
    ASSERT_EQ(m_ui.MenusShown().size(), 1u);
    // A split's command is the first command plus its index: Natation is split 0 and gets 1124,
    // Vélo is split 3 and gets 1127. Labels of blanks or a dash, even with blanks around it, are
    // left out without renumbering the rest.
    EXPECT_EQ(m_ui.MenusShown()[0], "2123 <Temps officiel>, 1124 Natation, 1127 Vélo");
    EXPECT_EQ(d.GetCurSel(S::IDC_START), 0) << "reset to <Aucun>";
    EXPECT_EQ(d.GetString(S::IDC_FINISH, d.GetCurSel(S::IDC_FINISH)), "Tapis Arrivée");
    ASSERT_TRUE(d.UserClick(S::IDC_CHOOSE_SPLIT));
    EXPECT_EQ(d.GetString(S::IDC_START, d.GetCurSel(S::IDC_START)), "Tapis Départ");
    EXPECT_EQ(d.GetString(S::IDC_FINISH, d.GetCurSel(S::IDC_FINISH)), "MID");
    ASSERT_TRUE(d.UserClick(S::IDC_CHOOSE_SPLIT));  // dismissed: nothing changes
    EXPECT_EQ(d.GetString(S::IDC_FINISH, d.GetCurSel(S::IDC_FINISH)), "MID");
    d.UserClick(ui::IDOK);  // Enter would press the focused split button
  });
  EXPECT_EQ(section, CIntermDesc(0, 1, 1, 1));
}

TEST_F(UseSplitTimeTest, NoSelectionKeepsTheDialogOpenAndCancelGivesNothing) {
  CCourse* race = Race({{"MID", kMid}});
  // The race has only detector 0, so 9 matches no entry; the finish list stays unselected rather
  // than falling back to another entry, and its pass 2 is still shown.
  race->m_timedSection = CIntermDesc(-1, 1, 9, 2);  // a detector that is no more
  const auto section = Run(*race, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetCurSel(S::IDC_FINISH), -1);
    EXPECT_EQ(d.GetItemText(S::IDC_FINISH_PASS), "2");
    d.PressEnter();
    EXPECT_FALSE(d.HasEnded()) << "a list without selection";
    d.PressEscape();
  });
  EXPECT_EQ(section, std::nullopt);
  EXPECT_EQ(race->m_timedSection, CIntermDesc(-1, 1, 9, 2));
}
