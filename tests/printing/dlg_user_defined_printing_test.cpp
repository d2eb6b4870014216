/*
 * Plays the user-defined print dialog through a scripted interface, then checks what it wrote into
 * the competition. A test fills `m_doc` with races and definitions, gives `Run` a lambda that acts
 * as the user, and reads the definitions back afterwards. Races, resource overrides, window hooks
 * and expected answers must be in place before `Run`, which returns only once the dialog has
 * ended. Hooks, remembered dialog places and balloons live outside the document, so the fixture
 * resets them around each test. OK stores the definitions sorted by title, so an index read after
 * it is a place in that order, not the order of creation.
 */
#include "printing/dlg_user_defined_printing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dialog_layout_checks.h"
#include "model/doz_detector.h"
#include "model/pr_perso.h"
#include "model/sponsor.h"
#include "print_fixture.h"
#include "printing/print_option_dialogs.h"
#include "services/doc_locker.h"

namespace {

using U = CDlgUserDefinedPrinting;

// One detector of a race as `Race` takes it. `id` is a borrowed pointer, so the text behind it
// must live until `Race` has returned.
struct UserDefinedPrintingDetector {
  const char* id;
  uint16_t role;
  // With this set, an intermediate detector also gets an "Arrivée <id>" entry in the finish list,
  // stored as the name with a star in front.
  bool lastAsArrival = false;
};

constexpr uint16_t kUserDefinedPrintingStart = CDozDetector::kRoleStart;
constexpr uint16_t kUserDefinedPrintingMid = CDozDetector::kRoleIntermediate;
constexpr uint16_t kUserDefinedPrintingFinish = CDozDetector::kRoleArrival;

// Every box but the dialog's start-detection choice, for the tests that look at them all.
const std::vector<int32_t> kTimingControls = {
    U::IDC_START,       U::IDC_START_PASS,  U::IDC_START_SPIN,     U::IDC_FINISH,
    U::IDC_FINISH_PASS, U::IDC_FINISH_SPIN, U::IDC_FIRST_AS_START, U::IDC_ALTER_TIMES};

// Starts each test with no window hooks and no remembered dialog places. A test that needs the
// columns or the times window installs its own hook before calling `Run`.
class UserPrintingTest : public printtest::PrintTest {
 protected:
  // The base fixture goes first. The empty hooks matter to the tests that expect "Contenu..." to
  // be disabled: one left by an earlier test would enable it.
  void SetUp() override {
    PrintTest::SetUp();
    ForgetPrintDialogPlaces();
    SetUserPrintColumnsDialog({});
    SetUserPrintTimesDialog({});
  }
  // Undoes the set-up while the base fixture is still up, and calls the base last. Dropping the
  // hooks here also drops lambdas that hold references to locals of a finished test.
  void TearDown() override {
    CBalloonHelp::CloseAllBalloons();
    ForgetPrintDialogPlaces();
    SetUserPrintColumnsDialog({});
    SetUserPrintTimesDialog({});
    PrintTest::TearDown();
  }

  // Adds a race whose detectors take the order of the list. The order counts, because the dialog
  // shows detector names in the order it meets them, race after race.
  CCourse* Race(const std::string& name,
                const std::vector<UserDefinedPrintingDetector>& detectors) {
    CCourse* race = AddRace(name);
    // The number of detectors is set apart from their contents and must match the number of slots
    // filled below.
    race->m_wDetectorCount = static_cast<uint16_t>(detectors.size());
    for (size_t i = 0; i < detectors.size(); ++i) {
      CDozDetector& d = race->GetDetector(static_cast<int>(i));
      d.m_strId = detectors[i].id;
      d.m_wRole = detectors[i].role;
      d.m_bUseLastPassingAsArrival = detectors[i].lastAsArrival ? 1 : 0;
    }
    return race;
  }

  // Adds a definition with its default filter and detectors. The list holds pointers, so the
  // reference stays good when more definitions are added. After an accepted dialog the tests fetch
  // the definition from the document again, because OK may have put it at another index.
  CPrPerso& Print(const std::string& title) {
    m_doc.GetCustomPrints().push_back(std::make_unique<CPrPerso>());
    m_doc.GetCustomPrints().back()->m_strTitle = title;
    return *m_doc.GetCustomPrints().back();
  }

  // The definitions command with the dialog played by `play`; whatever it leaves open is
  // cancelled.
  bool Run(std::function<void(ui::Dialog&)> play) {
    // The script is queued before the command runs, since the command blocks until its dialog has
    // ended. A script that presses neither OK nor Escape is cancelled, so its `Run` gives false; a
    // test that wants its changes stored has to end the dialog itself.
    m_ui.QueueDialog(U::IDD, [play = std::move(play)](ui::Dialog& d) {
      EXPECT_FALSE(GetDocLockHolder().has_value()) << "no dialog under the competition lock";
      play(d);
      if (!d.HasEnded()) d.PressEscape();
    });
    return OnUserDefinedPrintDefinition(m_doc);
  }

  // The titles in stored order, which shows both what OK saved and how it sorted it.
  std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    for (const auto& print : m_doc.GetCustomPrints()) titles.push_back(print->m_strTitle);
    return titles;
  }

  // The texts of a list from top to bottom, so that one comparison checks contents, order and the
  // absence of duplicates.
  static std::vector<std::string> Items(const ui::Dialog& d, int32_t id) {
    std::vector<std::string> items;
    for (int32_t i = 0; i < d.GetCount(id); ++i) items.push_back(d.GetString(id, i));
    return items;
  }

  static std::string Selected(const ui::Dialog& d, int32_t id) {
    const int32_t sel = d.GetCurSel(id);
    return sel < 0 ? "<none>" : d.GetString(id, sel);
  }
};

}  // namespace

TEST_F(UserPrintingTest, TheWindowShowsItsControlsAndAnEmptyCompetitionDisablesTiming) {
  Print("Podium");
  EXPECT_FALSE(Run([](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Définition d'impressions personnalisées");
    printtest::ExpectTemplateControlsInsideAndApart(d.GetTemplate());
    // The count is checked beside the loop, which would pass without a word on an empty table.
    EXPECT_EQ(U::FilterBoxes().size(), 19u);
    for (const U::FilterBox& box : U::FilterBoxes()) EXPECT_TRUE(d.HasControl(box.id)) << box.id;
    // No detector in the competition: three sorts, "<Aucun>" alone, no finish entry.
    EXPECT_EQ(Items(d, U::IDC_SORT),
              (std::vector<std::string>{"Ordre alphabétique", "Temps", "N° de dossard"}));
    EXPECT_EQ(Items(d, U::IDC_KIND), (std::vector<std::string>{"Liste", "Classement"}));
    EXPECT_EQ(Items(d, U::IDC_START), std::vector<std::string>{"<Aucun>"});
    EXPECT_EQ(d.GetCount(U::IDC_FINISH), 0);
    // The definition is selected and can be edited, yet these boxes stay off: it is the lack of
    // detectors that disables them. Other tests add a race just to have them enabled.
    for (int32_t id : kTimingControls) EXPECT_FALSE(d.IsItemEnabled(id)) << id;
    for (int32_t id : {U::IDC_RELAY_TEAM, U::IDC_RELAY_DETECTED, U::IDC_RELAY_INDEX})
      EXPECT_FALSE(d.IsItemEnabled(id)) << id;
    EXPECT_FALSE(d.IsItemVisible(U::IDC_ALTERED_ICON));
    // The first definition is shown; its columns wait for their window.
    EXPECT_EQ(d.GetCurSel(U::IDC_LIST), 0);
    EXPECT_EQ(d.GetItemText(U::IDC_TITLE), "Podium");
    EXPECT_FALSE(d.IsItemEnabled(U::IDC_CONTENTS)) << "no print-column window installed";
    EXPECT_TRUE(d.IsItemEnabled(U::IDC_MEN));
    // The passes start at 1 while the relay index goes down to 0. The spin can therefore reach a 0
    // that the check on leaving the definition refuses.
    EXPECT_EQ(d.GetRange(U::IDC_START_SPIN), (platform::Point{1, 9999}));
    EXPECT_EQ(d.GetRange(U::IDC_RELAY_INDEX_SPIN), (platform::Point{0, 99}));
  }));
  // Opening the dialog and cancelling must not count as a change, even though the first definition
  // was loaded into the boxes.
  EXPECT_FALSE(m_doc.IsModified());
}

// The two races overlap on purpose. Both start detectors fold into the single "Départ", both
// finish detectors into "Arrivée", and KM5 is listed once though two races have it. KM10 comes
// after KM5 because it is met later; sorted as text it would come first.
TEST_F(UserPrintingTest, DetectorListsGatherEveryRaceOnce) {
  Race("10 km", {{"DEP", kUserDefinedPrintingStart},
                 {"KM5", kUserDefinedPrintingMid},
                 {"ARR", kUserDefinedPrintingFinish}});
  Race("Semi", {{"DEP2", kUserDefinedPrintingStart}, {"KM10", kUserDefinedPrintingMid}, {"KM5", kUserDefinedPrintingMid}, {"ARR", kUserDefinedPrintingFinish}});
  Print("Podium");
  Run([](ui::Dialog& d) {
    EXPECT_EQ(Items(d, U::IDC_START),
              (std::vector<std::string>{"<Aucun>", "Départ", "KM5", "KM10"}));
    EXPECT_EQ(Items(d, U::IDC_FINISH), (std::vector<std::string>{"KM5", "KM10", "Arrivée"}));
    // Five sorts against the three of a competition without detectors.
    EXPECT_EQ(d.GetCount(U::IDC_SORT), 5);
    EXPECT_EQ(Selected(d, U::IDC_START), "<Aucun>");
    EXPECT_EQ(Selected(d, U::IDC_FINISH), "Arrivée");
    // A detector name takes a pass; the fixed entries do not.
    d.UserSelect(U::IDC_START, 2);
    // Entry 2 is KM5, entry 1 is "Départ". The pass box and its spin follow the chosen entry
    // together, so looking at one of them is enough in each direction.
    EXPECT_TRUE(d.IsItemEnabled(U::IDC_START_PASS));
    d.UserSelect(U::IDC_START, 1);
    EXPECT_FALSE(d.IsItemEnabled(U::IDC_START_SPIN));
  });
}

// The lists take every distinct name, however many the competition has.
TEST_F(UserPrintingTest, DetectorListsAreNotCapped) {
  // Seven races of 50 detectors give 350 distinct names, P0 to P349, with none shared between
  // races.
  for (int race = 0; race < 7; ++race) {
    std::vector<std::string> ids;
    for (int i = 0; i < 50; ++i) ids.push_back("P" + std::to_string(race * 50 + i));
    std::vector<UserDefinedPrintingDetector> detectors;
    // The pointers are taken in a second loop, once `ids` has stopped growing. Taken while names
    // were still being added, they could dangle as soon as the vector moved its strings.
    for (const std::string& id : ids) detectors.push_back({id.c_str(), kUserDefinedPrintingMid});
    Race("R" + std::to_string(race), detectors);
  }
  Print("Tout").m_strFromDetector = "P349";
  Run([](ui::Dialog& d) {
    // 350 names and "<Aucun>". No race has a start or finish detector, so "Départ" is absent here
    // and "Arrivée" is absent from the finish list, which stays at 350.
    EXPECT_EQ(d.GetCount(U::IDC_START), 351);
    EXPECT_EQ(d.GetCount(U::IDC_FINISH), 350);
    EXPECT_EQ(Selected(d, U::IDC_START), "P349");
  });
  EXPECT_TRUE(m_ui.Questions().empty()) << "the 350th name is known";
}

// The old words are translated when a definition is loaded and written back in the current words
// on OK. "DEP." with its dot becomes "<Aucun>", not "Départ", although the race has a start
// detector called DEP.
TEST_F(UserPrintingTest, OldValuesAreAcceptedAndStoredAsTheFixedWords) {
  Race("10 km", {{"DEP", kUserDefinedPrintingStart},
                 {"KM5", kUserDefinedPrintingMid},
                 {"ARR", kUserDefinedPrintingFinish}});
  CPrPerso& print = Print("Ancienne");
  print.m_strFromDetector = "DEP.";
  print.m_strToDetector = "ARR.";
  EXPECT_TRUE(Run([](ui::Dialog& d) {
    EXPECT_EQ(Selected(d, U::IDC_START), "<Aucun>");
    EXPECT_EQ(Selected(d, U::IDC_FINISH), "Arrivée");
    d.PressEnter();
  }));
  EXPECT_TRUE(m_ui.Questions().empty()) << "no warning for the old words";
  EXPECT_EQ(m_doc.GetCustomPrints()[0]->m_strFromDetector, "<Aucun>");
  EXPECT_EQ(m_doc.GetCustomPrints()[0]->m_strToDetector, "Arrivée");
  // The script typed nothing: replacing the old words is by itself a change to the competition.
  EXPECT_TRUE(m_doc.IsModified());

  m_doc.GetCustomPrints()[0]->m_strFromDetector = "<None>";
  m_doc.GetCustomPrints()[0]->m_strToDetector = "ARR";  // the finish detector by its name
  // This script does not press Enter, so `Run` cancels it. The second half looks only at how the
  // values are shown, not at how they are stored.
  Run([](ui::Dialog& d) {
    EXPECT_EQ(Selected(d, U::IDC_START), "<Aucun>");
    EXPECT_EQ(Selected(d, U::IDC_FINISH), "Arrivée");
  });
  EXPECT_TRUE(m_ui.Questions().empty());
}

// Covers the link between the title box and the list: each edit of the title moves the entry to
// its sorted place, and the selection has to follow it. If it stayed on the old index, the next
// edit would land on another definition.
TEST_F(UserPrintingTest, RenamingSortsTheListAndOkStoresThatOrder) {
  Print("Bravo");
  Print("Charlie");
  Print("Alpha");
  EXPECT_TRUE(Run([](ui::Dialog& d) {
    EXPECT_EQ(Items(d, U::IDC_LIST), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
    // Entry 1 is Bravo. As "Zoulou" it goes behind Charlie to index 2, and Charlie moves up to 1.
    d.UserSelect(U::IDC_LIST, 1);
    ASSERT_TRUE(d.UserType(U::IDC_TITLE, "Zoulou"));
    EXPECT_EQ(Items(d, U::IDC_LIST), (std::vector<std::string>{"Alpha", "Charlie", "Zoulou"}));
    EXPECT_EQ(d.GetCurSel(U::IDC_LIST), 2) << "the renamed entry stays chosen";
    // A title is taken up to 119 characters.
    ASSERT_TRUE(d.UserType(U::IDC_TITLE, "Z" + std::string(130, 'x')));
    // 131 characters were typed and the last 12 are dropped. The title still starts with Z, so the
    // entry keeps index 2.
    EXPECT_EQ(d.GetString(U::IDC_LIST, 2).size(), 119u);
    d.PressEnter();
  }));
  ASSERT_EQ(m_doc.GetCustomPrints().size(), 3u);
  EXPECT_EQ(Titles()[0], "Alpha");
  EXPECT_EQ(Titles()[1], "Charlie");
  EXPECT_EQ(Titles()[2].size(), 119u);
}

// Begins one below the limit, so that the first click is the last one accepted and the second the
// first one refused. The button still takes the second click; the refusal shows in the unchanged
// count and the balloon.
TEST_F(UserPrintingTest, ThirtyDefinitionsAtMost) {
  for (int i = 0; i < 29; ++i) Print("Liste " + std::to_string(100 + i));
  EXPECT_TRUE(Run([this](ui::Dialog& d) {
    ASSERT_TRUE(d.UserClick(U::IDC_ADD));
    EXPECT_EQ(d.GetCount(U::IDC_LIST), 30);
    ASSERT_TRUE(d.UserClick(U::IDC_ADD));
    EXPECT_EQ(d.GetCount(U::IDC_LIST), 30) << "the 31st is refused";
    EXPECT_TRUE(printtest::LastBalloonAt(
        m_ui, d, U::IDC_LIST, "Le nombre d'impressions personnalisées est limité à 30 !"));
    // The refusal leaves nothing pending: OK still closes the dialog and stores all 30.
    d.UserClick(ui::IDOK);
  }));
  EXPECT_EQ(m_doc.GetCustomPrints().size(), 30u);
}

TEST_F(UserPrintingTest, NewDefinitionShowsItsDefaults) {
  Race("10 km", {{"KM5", kUserDefinedPrintingMid}, {"ARR", kUserDefinedPrintingFinish}});
  // Added against the alphabet, so that the expected list, ASPTT before CA MONTREUIL, shows that
  // the dialog sorts it.
  for (const char* name : {"CA MONTREUIL", "ASPTT"}) {
    m_doc.GetMarkerList().push_back(std::make_unique<CTeam>());
    m_doc.GetMarkerList().back()->m_strName = name;
  }
  m_doc.GetSponsorList().push_back(std::make_unique<CSponsor>("CRÉDIT"));
  EXPECT_TRUE(Run([](ui::Dialog& d) {
    // With no definition there is nothing for the boxes to write to, so they wait for the first
    // "add".
    EXPECT_FALSE(d.IsItemEnabled(U::IDC_TITLE)) << "nothing to edit yet";
    EXPECT_FALSE(d.IsItemEnabled(U::IDC_MEN));
    ASSERT_TRUE(d.UserClick(U::IDC_ADD));
    for (const U::FilterBox& box : U::FilterBoxes()) EXPECT_EQ(d.GetCheck(box.id), 1) << box.id;
    EXPECT_EQ(Selected(d, U::IDC_KIND), "Classement");
    EXPECT_EQ(Selected(d, U::IDC_SORT), "Temps");
    EXPECT_EQ(Selected(d, U::IDC_START), "<Aucun>");
    EXPECT_EQ(Selected(d, U::IDC_FINISH), "Arrivée");
    EXPECT_EQ(d.GetItemText(U::IDC_TITLE), "<Nouvelle Impression>");
    EXPECT_EQ(d.GetFocusItem(), U::IDC_TITLE);
    // The whole title is selected, from 0 to its length of 21, so the first key typed replaces the
    // placeholder.
    EXPECT_EQ(
        d.GetEditSel(U::IDC_TITLE),
        (platform::Point{0, static_cast<int32_t>(std::string("<Nouvelle Impression>").size())}));
    EXPECT_EQ(d.GetCheck(U::IDC_RELAY_TEAM), 1);
    // The team choice is the default, and the index box opens only with the index choice.
    EXPECT_FALSE(d.IsItemEnabled(U::IDC_RELAY_INDEX_EDIT));
    EXPECT_EQ(d.GetItemText(U::IDC_LIMIT), "0");
    // The organisation and sponsor patterns: trimmed, in capitals.
    EXPECT_EQ(Items(d, U::IDC_MARKER), (std::vector<std::string>{"ASPTT", "CA MONTREUIL"}));
    EXPECT_EQ(Items(d, U::IDC_SPONSOR), std::vector<std::string>{"CRÉDIT"});
    // The stored patterns lose the outer spaces and go to capitals, with "é" becoming "É". The `*`
    // and `?` come through unchanged.
    d.UserType(U::IDC_MARKER, "  asptt* ");
    d.UserType(U::IDC_SPONSOR, "crédit?");
    d.UserClick(ui::IDOK);
  }));
  ASSERT_EQ(m_doc.GetCustomPrints().size(), 1u);
  const CPrPerso& stored = *m_doc.GetCustomPrints()[0];
  // The nineteen boxes, the ranking kind and the time sort; nothing else.
  EXPECT_EQ(stored.m_nFilter, 0x2027FFFF);
  EXPECT_EQ(stored.m_strFromDetector, "<Aucun>");
  EXPECT_EQ(stored.m_strToDetector, "Arrivée");
  EXPECT_EQ(stored.m_strMarkerFilter, "ASPTT*");
  EXPECT_EQ(stored.m_strSponsorFilter, "CRÉDIT?");
}

// Deleting, typing and adding all act on the dialog's own definitions. The document still holds
// both originals after Escape, with the limit of 5 and not the 12 typed before the delete.
TEST_F(UserPrintingTest, CancelAndDeleteLeaveTheCompetitionAsItWas) {
  Print("Alpha").m_nRunnerLimit = 5;
  Print("Bravo");
  EXPECT_FALSE(Run([this](ui::Dialog& d) {
    // Clears the selection, so the first delete has no target and must do nothing.
    d.SetCurSel(U::IDC_LIST, -1);
    ASSERT_TRUE(d.UserClick(U::IDC_DELETE));
    EXPECT_EQ(d.GetCount(U::IDC_LIST), 2) << "nothing selected, nothing deleted";
    d.UserSelect(U::IDC_LIST, 0);
    d.UserType(U::IDC_LIMIT, "12");
    ASSERT_TRUE(d.UserClick(U::IDC_DELETE));
    EXPECT_TRUE(m_ui.Questions().empty()) << "deleted without a question";
    EXPECT_EQ(Items(d, U::IDC_LIST), std::vector<std::string>{"Bravo"});
    // A delete leaves no entry selected: the remaining Bravo is not loaded, and the emptied boxes
    // are disabled.
    EXPECT_EQ(d.GetItemText(U::IDC_TITLE), "");
    EXPECT_FALSE(d.IsItemEnabled(U::IDC_TITLE));
    d.UserClick(U::IDC_ADD);
    // Entry 0 is the definition just added, because "<" sorts before "B".
    d.UserSelect(U::IDC_LIST, 0);
    d.UserType(U::IDC_TITLE, "Changé");
    d.PressEscape();
  }));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Alpha", "Bravo"}));
  EXPECT_EQ(m_doc.GetCustomPrints()[0]->m_nRunnerLimit, 5);
  EXPECT_FALSE(m_doc.IsModified());
}

// The same check guards each way of leaving a definition: selecting another, adding one and OK. A
// refusal keeps the old selection and its title, so the boxes never show one definition while the
// list points to another.
TEST_F(UserPrintingTest, ChecksRefuseTheStoreWithTheirBalloon) {
  Print("Alpha");
  Print("Bravo");
  struct Case {
    const char* why;
    // Boxes to click once. They start checked, so one click clears each.
    std::vector<int32_t> cleared;
    const char* relayIndex;  // the index chosen and typed; null: the team
    int32_t control;
    const char* text;
  };
  const Case cases[] = {
      {"no sex",
       {U::IDC_MEN, U::IDC_WOMEN, U::IDC_MIXED},
       nullptr,
       U::IDC_MEN,
       "Si vous ne voulez voir ni les gars ni les filles,\nqui souhaitez-vous imprimer ?\nLes "
       "anges ?\nAllez, on s'applique..."},
      {"no licence",
       {U::IDC_LICENSED, U::IDC_UNLICENSED},
       nullptr,
       U::IDC_LICENSED,
       "Si vous ne voulez voir ni les licenciés ni les autres,\nqui souhaitez-vous imprimer "
       "?\nLe Président de la République ?\nUn peu de sérieux..."},
      {"a relay index of 0", {}, "0", U::IDC_RELAY_INDEX_EDIT, "Index invalide..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Adds one more race on each pass. That does no harm here, as the detector lists show a name
    // once however many races have it.
    Race("Relais", {{"ARR", kUserDefinedPrintingFinish}});  // relay choices need timing
    // The balloon of the previous case must be gone, or the check on the last balloon could be met
    // by an old one.
    CBalloonHelp::CloseAllBalloons();
    // The lambda may hold references to the loop variables because `Run` finishes within the pass.
    // It ends in Escape, so each case finds the definitions as they were first created.
    EXPECT_FALSE(Run([&](ui::Dialog& d) {
      for (int32_t id : c.cleared) d.UserClick(id);
      if (c.relayIndex) {
        d.UserClick(U::IDC_RELAY_INDEX);
        EXPECT_TRUE(d.IsItemEnabled(U::IDC_RELAY_INDEX_SPIN));
        d.UserType(U::IDC_RELAY_INDEX_EDIT, c.relayIndex);
      }
      // Selecting another definition, adding and OK are all refused.
      d.UserSelect(U::IDC_LIST, 1);
      EXPECT_TRUE(printtest::LastBalloonAt(m_ui, d, c.control, c.text));
      EXPECT_EQ(d.GetCurSel(U::IDC_LIST), 0);
      EXPECT_EQ(d.GetItemText(U::IDC_TITLE), "Alpha");
      d.UserClick(U::IDC_ADD);
      EXPECT_EQ(d.GetCount(U::IDC_LIST), 2);
      d.UserClick(ui::IDOK);
      EXPECT_FALSE(d.HasEnded());
    }));
  }
  // A good index is stored; the detected runner is 8559.
  EXPECT_TRUE(Run([](ui::Dialog& d) {
    d.UserClick(U::IDC_RELAY_INDEX);
    d.UserType(U::IDC_RELAY_INDEX_EDIT, "3");
    // Changing the selection is what moves the index 3 into Alpha; the click that follows applies
    // to Bravo alone. OK then stores both.
    d.UserSelect(U::IDC_LIST, 1);
    d.UserClick(U::IDC_RELAY_DETECTED);
    EXPECT_FALSE(d.IsItemEnabled(U::IDC_RELAY_INDEX_EDIT));
    d.UserClick(ui::IDOK);
  }));
  EXPECT_EQ(m_doc.GetCustomPrints()[0]->m_nRelayRunner, 3);
  EXPECT_EQ(m_doc.GetCustomPrints()[1]->m_nRelayRunner, 8559);
}

// The timing controls follow the sort: the six switches of each sort entry.
TEST_F(UserPrintingTest, SortEntriesSwitchTheTimingControls) {
  // The competition has all three kinds of detectors, so that all five sorts are on offer.
  Race("10 km", {{"DEP", kUserDefinedPrintingStart},
                 {"KM5", kUserDefinedPrintingMid},
                 {"ARR", kUserDefinedPrintingFinish}});
  // The table expects the times button enabled for the first three sorts, so a window has to be
  // installed for it. The button is not clicked here and the result of the hook does not matter.
  SetUserPrintTimesDialog([](CRimboDoc&, const std::string&, std::string&) { return false; });
  CPrPerso& print = Print("Podium");
  print.m_strFromDetector = "KM5";
  // A plain detector name, without a star: a starred finish would switch the finish pass off
  // whatever the sort.
  print.m_strToDetector = "KM5";
  // The icon marks a definition whose times are altered, so there has to be an alteration for it
  // to appear. Sorts 3 and 4 hide it all the same.
  print.m_strTimeAdjustment = "+Natation";
  struct Case {
    int32_t sort;
    // `startPass` and `finishPass` speak for an edit box and its spin, which are enabled and
    // disabled together.
    bool startList, startPass, finishList, finishPass, firstAsStart, icon, alter;
  };
  const Case cases[] = {
      {0, true, true, true, true, false, true, true},
      {1, true, true, true, true, false, true, true},
      {2, true, true, true, true, false, true, true},
      {3, false, false, true, false, false, false, false},
      {4, false, false, true, false, true, false, false},
  };
  Run([&](ui::Dialog& d) {
    for (const Case& c : cases) {
      SCOPED_TRACE("sort " + std::to_string(c.sort));
      ASSERT_TRUE(d.UserSelect(U::IDC_SORT, c.sort));
      EXPECT_EQ(d.IsItemEnabled(U::IDC_START), c.startList);
      EXPECT_EQ(d.IsItemEnabled(U::IDC_START_PASS), c.startPass);
      EXPECT_EQ(d.IsItemEnabled(U::IDC_START_SPIN), c.startPass);
      EXPECT_EQ(d.IsItemEnabled(U::IDC_FINISH), c.finishList);
      EXPECT_EQ(d.IsItemEnabled(U::IDC_FINISH_PASS), c.finishPass);
      EXPECT_EQ(d.IsItemEnabled(U::IDC_FIRST_AS_START), c.firstAsStart);
      EXPECT_EQ(d.IsItemVisible(U::IDC_ALTERED_ICON), c.icon);
      EXPECT_EQ(d.IsItemEnabled(U::IDC_ALTER_TIMES), c.alter);
      // The box is enabled for sort 4 alone, and switching sorts must not check it on the way.
      EXPECT_EQ(d.GetCheck(U::IDC_FIRST_AS_START), 0) << "the box stays inert";
    }
  });
  // The table itself, with the sorts the lists never offer.
  CPrPerso star;
  star.m_strToDetector = "*LAP";
  EXPECT_FALSE(U::SwitchesForSort(1, star).finishPass) << "a lap finish takes no pass";
  // Sort 1 showed the icon in the table above; this definition has no time adjustment, so here it
  // stays off.
  EXPECT_FALSE(U::SwitchesForSort(1, star).icon);
  const U::Switches points = U::SwitchesForSort(5, star);
  EXPECT_TRUE(points.finishList);
  EXPECT_FALSE(points.startList || points.startPass || points.finishPass || points.firstAsStart);
  // -1 is the index a list gives when nothing is selected. It has to switch everything off, not be
  // used as a place in the table.
  const U::Switches none = U::SwitchesForSort(-1, star);
  EXPECT_FALSE(none.startList || none.finishList || none.icon);
}

// One detector gives two finish entries, the passing itself and the lap arrival. The star is what
// tells them apart in the stored text, while the list shows the second one as "Arrivée LAP".
TEST_F(UserPrintingTest, LapArrivalIsStoredWithAStarAndShownAgain) {
  Race("Circuit", {{"LAP", kUserDefinedPrintingMid, true}});
  Print("Tours");
  EXPECT_TRUE(Run([](ui::Dialog& d) {
    EXPECT_EQ(Items(d, U::IDC_FINISH), (std::vector<std::string>{"LAP", "Arrivée LAP"}));
    ASSERT_TRUE(d.UserSelect(U::IDC_FINISH, 1));
    d.PressEnter();
  }));
  EXPECT_EQ(m_doc.GetCustomPrints()[0]->m_strToDetector, "*LAP");
  Run([](ui::Dialog& d) {
    EXPECT_EQ(Selected(d, U::IDC_FINISH), "Arrivée LAP");
    // These three sorts take a finish pass with a plain detector, so it is the star that turns it
    // off. The start pass comes on although "<Aucun>" is selected, since choosing a sort sets it
    // from the sort.
    for (int32_t sort = 0; sort < 3; ++sort) {
      d.UserSelect(U::IDC_SORT, sort);
      EXPECT_FALSE(d.IsItemEnabled(U::IDC_FINISH_PASS)) << sort;
      EXPECT_TRUE(d.IsItemEnabled(U::IDC_START_PASS)) << sort;
    }
  });
  EXPECT_TRUE(m_ui.Questions().empty());
}

// The fixed entries are shown in the language of the interface and stored in the words the
// printer compares them with.
TEST_F(UserPrintingTest, EnglishResourcesStillStoreTheFixedWords) {
  const std::filesystem::path overrides = m_dir.Path() / "RimboLoc.dat";
  // Each line holds a resource number, a tab and the text. The file has to be loaded before `Run`,
  // as the dialog reads its fixed entries from the resources.
  testkit::WriteFile(overrides, "32877\t<None>\n32878\tStart\n32879\tFinish\n");
  LoadStringOverrides(overrides.string());
  Race("10 km", {{"DEP", kUserDefinedPrintingStart}, {"ARR", kUserDefinedPrintingFinish}});
  CPrPerso& print = Print("Podium");
  print.m_strFromDetector = "Départ";
  EXPECT_TRUE(Run([](ui::Dialog& d) {
    EXPECT_EQ(Items(d, U::IDC_START), (std::vector<std::string>{"<None>", "Start"}));
    EXPECT_EQ(Selected(d, U::IDC_START), "Start");
    EXPECT_EQ(Selected(d, U::IDC_FINISH), "Finish");
    // Adding leaves Podium, so its "Start" is turned back into the stored "Départ" at this point,
    // before OK.
    d.UserClick(U::IDC_ADD);
    d.UserClick(ui::IDOK);
  }));
  EXPECT_TRUE(m_ui.Questions().empty());
  ASSERT_EQ(m_doc.GetCustomPrints().size(), 2u);
  // The new definition comes first because "<" sorts before "P". Its title is still French, as the
  // override file does not replace that text.
  EXPECT_EQ(m_doc.GetCustomPrints()[0]->m_strTitle, "<Nouvelle Impression>");
  EXPECT_EQ(m_doc.GetCustomPrints()[0]->m_strFromDetector, "<Aucun>");
  EXPECT_EQ(m_doc.GetCustomPrints()[0]->m_strToDetector, "Arrivée");
  EXPECT_EQ(m_doc.GetCustomPrints()[1]->m_strFromDetector, "Départ");
  EXPECT_EQ(m_doc.GetCustomPrints()[1]->m_strToDetector, "Arrivée");
}

// A detector that no race has any more is told once, then kept as it was unless another
// entry is chosen.
TEST_F(UserPrintingTest, UnknownDetectorLeftUntouchedIsKept) {
  Race("10 km", {{"KM5", kUserDefinedPrintingMid}, {"ARR", kUserDefinedPrintingFinish}});
  CPrPerso& print = Print("Ancien circuit");
  print.m_strFromDetector = "KM3";
  print.m_strToDetector = "*TOUR";
  // The answers are queued in the order of the questions, start before finish. The second text
  // names TOUR without the star, which belongs to the stored form and not to the detector's name.
  m_ui.QueueAnswer(ui::IDOK, "Détecteur [KM3] inconnu dans l'impression personnalisée");
  m_ui.QueueAnswer(ui::IDOK, "Détecteur [TOUR] inconnu dans l'impression personnalisée");
  EXPECT_TRUE(Run([](ui::Dialog& d) {
    // An unknown name selects nothing. Falling back to "<Aucun>" or "Arrivée" would let OK
    // overwrite the stored detector unseen.
    EXPECT_EQ(d.GetCurSel(U::IDC_START), -1);
    EXPECT_EQ(d.GetCurSel(U::IDC_FINISH), -1);
    d.UserType(U::IDC_LIMIT, "25");
    d.PressEnter();
  }));
  const CPrPerso& kept = *m_doc.GetCustomPrints()[0];
  EXPECT_EQ(kept.m_strFromDetector, "KM3");
  EXPECT_EQ(kept.m_strToDetector, "*TOUR");
  EXPECT_EQ(kept.m_nRunnerLimit, 25);
  // Another entry chosen replaces it.
  m_ui.QueueAnswer(ui::IDOK, "[KM3]");
  // The unknown names were kept, so opening the dialog again asks both questions again: "once"
  // holds for one opening.
  m_ui.QueueAnswer(ui::IDOK, "[TOUR]");
  EXPECT_TRUE(Run([](ui::Dialog& d) {
    // Entry 1 is KM5, as no race has a start detector and "Départ" is missing. Only the start is
    // chosen again, so the finish must remain "*TOUR".
    d.UserSelect(U::IDC_START, 1);
    d.UserClick(ui::IDOK);
  }));
  EXPECT_EQ(m_doc.GetCustomPrints()[0]->m_strFromDetector, "KM5");
  EXPECT_EQ(m_doc.GetCustomPrints()[0]->m_strToDetector, "*TOUR");
}

// "Contenu..." and "Ajouter / Déduire des temps..." open their windows through the hooks the
// program installs; the changes they make survive OK.
TEST_F(UserPrintingTest, ColumnsAndTimeAlterationsThroughTheirWindows) {
  Race("Triathlon", {{"T1", kUserDefinedPrintingMid}, {"ARR", kUserDefinedPrintingFinish}});
  Print("Bravo");
  Print("Alpha");
  // The hooks hold this local and `title` by reference. They are called only while `Run` is
  // active, and `TearDown` removes them before another test starts.
  std::vector<std::string> offered;
  SetUserPrintColumnsDialog(
      [&offered](CRimboDoc&, const std::vector<CPrPerso*>& prints, CPrPerso& edited) {
        for (const CPrPerso* p : prints) offered.push_back(p->m_strTitle);
        edited.m_bLandscape = 1;
        edited.m_bHasLayoutText = 1;
        return true;
      });
  std::string title;
  SetUserPrintTimesDialog(
      [&title](CRimboDoc&, const std::string& heading, std::string& expression) {
        title = heading;
        expression = "+Natation£-Vélo";
        return true;
      });
  EXPECT_TRUE(Run([](ui::Dialog& d) {
    EXPECT_FALSE(d.IsItemVisible(U::IDC_ALTERED_ICON));
    ASSERT_TRUE(d.UserClick(U::IDC_CONTENTS));
    // Renamed between the two windows on purpose: the columns window must have seen "Alpha", and
    // the times window must get "Alpha 2" as its heading before anything has been stored.
    d.UserType(U::IDC_TITLE, "Alpha 2");
    ASSERT_TRUE(d.UserClick(U::IDC_ALTER_TIMES));
    EXPECT_TRUE(d.IsItemVisible(U::IDC_ALTERED_ICON));
    d.UserClick(ui::IDOK);
  }));
  EXPECT_EQ(offered, (std::vector<std::string>{"Alpha", "Bravo"}));
  EXPECT_EQ(title, "Alpha 2");
  // "Alpha 2" still sorts before "Bravo", so the edited definition is at index 0.
  const CPrPerso& edited = *m_doc.GetCustomPrints()[0];
  EXPECT_EQ(edited.m_strTitle, "Alpha 2");
  EXPECT_EQ(edited.m_bLandscape, 1);
  EXPECT_EQ(edited.m_strTimeAdjustment, "+Natation£-Vélo");
}

// A sort the list does not offer (passings, in a competition whose detectors are gone) shows no
// entry and stays as it was unless another sort is chosen.
TEST_F(UserPrintingTest, SortTheListCannotShowIsKept) {
  CPrPerso& passings = Print("Tours");
  // The default time bit 0x200000 is cleared before the other is set, so that the definition
  // carries exactly one sort.
  passings.m_nFilter = (CPrPerso::kDefaultFilter & ~0x200000) | 0x800000;
  Print("Vitesse").m_nFilter = (CPrPerso::kDefaultFilter & ~0x200000) | 0x1000000;
  EXPECT_TRUE(Run([](ui::Dialog& d) {
    EXPECT_EQ(d.GetCurSel(U::IDC_SORT), -1);
    d.UserSelect(U::IDC_LIST, 1);
    EXPECT_EQ(d.GetItemText(U::IDC_TITLE), "Vitesse");
    // Entry 2 is the bib sort. It is chosen for Vitesse only, which leaves Tours as the one whose
    // hidden sort has to survive OK.
    d.UserSelect(U::IDC_SORT, 2);
    d.UserClick(ui::IDOK);
  }));
  // The mask covers the six sort bits, 0x100000 to 0x2000000, so a second sort left beside the
  // right one would also fail.
  EXPECT_EQ(m_doc.GetCustomPrints()[0]->m_nFilter & 0x3F00000, 0x800000);
  EXPECT_EQ(m_doc.GetCustomPrints()[1]->m_nFilter & 0x3F00000, 0x400000) << "by bib, as chosen";
}
