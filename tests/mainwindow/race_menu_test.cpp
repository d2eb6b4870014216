// The context menu of the race list: what it offers for a race, the switches of the detection
// link, and the removal and export of the race's passings, each question asked with the
// competition free.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../document/doc_fakes.h"
#include "document/rimbo_doc.h"
#include "mainwindow/list_menus.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_view.h"
#include "model/course.h"
#include "model/interm_chrono.h"
#include "model/runner.h"
#include "operations/detection_exports.h"
#include "services/globals.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/services.h"

namespace {

namespace fs = std::filesystem;
using namespace race_menu;

// Menu codes in these tests are offsets from CMenuOp::kFirstId, so 120 stands for the command id
// kFirstId + 120. Codes() does the reverse.
constexpr int32_t Id(int32_t code) { return code + CMenuOp::kFirstId; }

CChrono Time(int h, int m, int s) {
  CChrono time;
  time.SetTime(h, m, s, 0);
  return time;
}

// Each test gets two races, "10 km" at index 0 and "Semi" at index 1, both started at 9:00. The
// usual order is to set detectors and runners, call OpenOn(), queue the answers, then Click().
// TearDown adds two checks to each test: no queued answer is left over, and no question was asked
// under the lock.
class RaceMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_strSettingsPath = (m_root.Path() / "Rimbo.ini").string();
    // The expected texts are in French, so the language is forced here. It is a global, and the
    // old value is put back in TearDown.
    m_bLangFR = g_bLangFR.load();
    g_bLangFR = true;
    for (const char* name : {"10 km", "Semi"}) {
      m_doc.GetCourseList().push_back(std::make_unique<CCourse>());
      m_doc.GetCourseList().back()->m_strName = name;
      m_doc.GetCourseList().back()->m_startTime = Time(9, 0, 0);
    }
    // The competition's file name matters to the export test: its stem "Trail" is part of the
    // proposed file name.
    m_doc.SetPathName((m_dir.Path() / "Trail.rimbo").string());
    // The menu operations and the dialog hooks live outside the fixture, so they are emptied
    // before a test as well as after it.
    ClearMenuOps();
    SetRaceRefusalDialog({});
  }
  void TearDown() override {
    // Several tests install lambdas that capture their own locals by reference. Those locals are
    // gone once the test body returns, so the hooks are emptied before anything could call them.
    SetRaceRefusalDialog({});
    SetRelayDetectionsDialog({});
    SetChunkDetectionsDialog({});
    ClearMenuOps();
    // The frame goes while the document, the backend, the language and the settings path are all
    // still in place.
    m_frame.reset();
    g_bLangFR = m_bLangFR;
    g_strSettingsPath.clear();
    // An answer still queued means that an expected question was not asked, so the absence of a
    // question fails here even if the test body did not look for it.
    EXPECT_EQ(m_backend.UnusedAnswers(), "");
    for (const bool held : m_backend.lockHeldDuringQuestion)
      EXPECT_FALSE(held) << "a question was on screen with the competition locked";
  }

  CCourse& Race(size_t i) { return *m_doc.GetCourseList()[i]; }
  // Detectors of a race: ids with their roles.
  void SetDetectors(CCourse& race, const std::vector<std::pair<std::string, uint16_t>>& ids) {
    // The position in `ids` decides the menu codes: the detector at index k is removed by 4001 + k
    // and exported by 5001 + k. With {"31", "21"}, detector 21 is at index 1 and has 4002 and
    // 5002.
    race.m_wDetectorCount = static_cast<uint16_t>(ids.size());
    for (size_t k = 0; k < ids.size(); ++k) {
      race.GetDetector(static_cast<int>(k)).m_strId = ids[k].first;
      race.GetDetector(static_cast<int>(k)).m_wRole = ids[k].second;
      race.GetDetector(static_cast<int>(k)).m_nMaxPassings = 10;
    }
  }
  CRunner& AddRunner(int32_t bib, size_t race) {
    auto runner = std::make_unique<CRunner>(true);
    runner->m_nBib = bib;
    runner->m_strLastName = "RUNNER";
    runner->m_pCourse = &Race(race);
    m_doc.AddRunner(std::move(runner));
    // Ownership has moved to the document, so the runner is read back from the end of its list.
    return *m_doc.GetRunnerList().back();
  }
  static void Pass(CRunner& runner, const std::string& detector, const CChrono& time) {
    // Passings are appended in call order, not sorted by time, and carry the runner's bib as their
    // number. The export test relies on the first point, and the relay test builds its passing by
    // hand to get another number.
    runner.m_passings.push_back(std::make_unique<CIntermChrono>(time, detector, runner.m_nBib));
  }

  // The race list, with `race` selected alone.
  void OpenOn(size_t race) {
    m_frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(m_frame->Create());
    // With no real window to measure, the list is given fixed sizes.
    m_frame->GetClientList().SetHeadlessMetrics(
        {.rowHeight = 17, .headerHeight = 20, .client = {900, 400}, .scrollBarWidth = 16});
    // Calls posted while the frame was being created are run before the view is switched to the
    // races.
    m_backend.RunPostedCalls();
    ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_RACES));
    View().SelectObjects({&Race(race)});
  }
  CRimboView& View() { return *m_frame->GetView(); }

  ui::Menu Build(const CCourse& race) {
    // Operations kept from an earlier build are dropped first, so a test can build the menu many
    // times and start from the same state each time.
    ClearMenuOps();
    ui::Menu menu;
    // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a function
    // returning void.
    EXPECT_TRUE(BuildRaceMenu(race, menu));
    return menu;
  }
  // Right click on the selected race's row, choosing `code`.
  void Click(int32_t code) {
    // The choice has to be queued before the click, since the menu is shown and answered inside
    // UserContextMenu().
    m_backend.QueueMenuChoice(Id(code));
    // The same 0 serves for either race: after OpenOn(1), choosing kDelete here removes "Semi" and
    // leaves "10 km".
    ASSERT_TRUE(m_frame->GetClientList().UserContextMenu(0, {10, 10}));
  }
  std::string LastQuestion() {
    return m_backend.Questions().empty() ? std::string() : m_backend.Questions().back().text;
  }

  // The order of these members matters. They are destroyed from the last to the first, so the
  // frame goes before the document, the document before the installed backend, and the temporary
  // folders last.
  testkit::DataRoot m_root;
  testkit::TempDir m_dir;
  doctest::LockWatchingBackend m_backend;
  ui::ScopedBackend m_scoped{m_backend};
  CRimboDoc m_doc;
  std::unique_ptr<CMainFrame> m_frame;
  bool m_bLangFR = true;
};

// Flattens the menu depth first, in display order. Separators are skipped, and a sub-menu adds its
// items but no code of its own, so the result can be compared with a plain list.
std::vector<int32_t> Codes(const ui::Menu& menu) {
  std::vector<int32_t> codes;
  // A named std::function lets the lambda call itself for nested sub-menus.
  std::function<void(const std::vector<ui::MenuItem>&)> walk = [&](const auto& items) {
    for (const ui::MenuItem& item : items) {
      if (item.IsSubMenu())
        walk(item.subMenu);
      else if (!item.separator)
        codes.push_back(item.id - CMenuOp::kFirstId);
    }
  };
  walk(menu.Items());
  return codes;
}

// What the menu offers, by the race's detectors.
TEST_F(RaceMenuTest, MenuFollowsTheRacesDetectors) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, uint16_t>> detectors;
    std::vector<int32_t> codes;
  };
  // The expected lists are in menu order. Start marks bring the switches and the two exports but
  // no removal or passings items, as the second case shows. In the third, "M" is a start mark at
  // index 1, so 4002 and 5002 are absent while "31" at index 2 keeps 4003 and 5003; codes follow
  // the detector's position and are not closed up.
  const std::vector<Case> cases = {
      {"no detector", {}, {kEdit, kDelete, kPodium}},
      {"start marks only",
       {{"M1", CDozDetector::kRoleStartMark}, {"M2", CDozDetector::kRoleStartMark}},
       {kEdit, kDelete, kPodium, 120, 121, 220, 221, kRelayExport, kChunkExport}},
      {"a start mark among others",
       {{"DEP", CDozDetector::kRoleStart}, {"M", CDozDetector::kRoleStartMark}, {"31", 2}},
       {kEdit, kDelete, kPodium, 120, 121, 220, 221, 4000, 4001, 4003, 5000, 5001, 5003,
        kRelayExport, kChunkExport}},
  };
  for (const Case& c : cases) {
    // The detector count is rewritten for each case, so nothing of the previous case shows.
    SetDetectors(Race(0), c.detectors);
    const ui::Menu menu = Build(Race(0));
    EXPECT_EQ(Codes(menu), c.codes) << c.name;
  }
  // The sub-menus' texts.
  const ui::Menu menu = Build(Race(0));
  // The race still has the detectors of the last case, where "31" is third.
  EXPECT_EQ(menu.FindItem(Id(4003))->text, "Détecteur 31");
  EXPECT_EQ(menu.FindItem(Id(5000))->text, "Tous les détecteurs");
  ClearMenuOps();
}

// Accept / refuse and the automatic creation switch, each way; the export items by race type.
TEST_F(RaceMenuTest, SwitchesAreEnabledByTheRacesState) {
  SetDetectors(Race(0), {{"31", 2}});
  // Items that need a dialog are disabled without one, so all three are installed. What they
  // return does not matter, because the menu is only built and nothing is chosen.
  SetRaceRefusalDialog([](const std::string&, const std::string&, std::optional<CChrono>&,
                          std::chrono::system_clock::time_point&) { return true; });
  SetRelayDetectionsDialog(
      [](const std::vector<std::string>&, std::string&, std::string&) { return false; });
  SetChunkDetectionsDialog([](const std::vector<std::string>&, std::string&, std::string&,
                              std::string&, bool&) { return false; });
  // The enabled state is fixed when the menu is built, so a new menu is made for each question put
  // to it.
  const auto enabled = [&](int32_t code) {
    const ui::Menu menu = Build(Race(0));
    const bool on = menu.FindItem(Id(code))->enabled;
    ClearMenuOps();
    return on;
  };
  // An item that would change nothing is disabled. The race accepts detections, so 120 (accept) is
  // off and 121 (refuse) is on; 220 and 221 do the same for allowing and forbidding runner
  // creation.
  EXPECT_FALSE(enabled(120));
  EXPECT_TRUE(enabled(121));
  EXPECT_FALSE(enabled(220));
  EXPECT_TRUE(enabled(221));
  EXPECT_FALSE(enabled(kRelayExport)) << "an ordinary race";
  EXPECT_TRUE(enabled(kChunkExport));
  Race(0).m_bIgnoreAllDetections = 1;
  Race(0).m_bForbidRunnerCreation = 1;
  // With both flags and the race type turned round, each of the six expectations above must come
  // out the opposite way.
  Race(0).m_nRaceType = CCourse::kRelay;
  EXPECT_TRUE(enabled(120));
  EXPECT_FALSE(enabled(121));
  EXPECT_TRUE(enabled(220));
  EXPECT_FALSE(enabled(221));
  EXPECT_TRUE(enabled(kRelayExport));
  EXPECT_FALSE(enabled(kChunkExport)) << "a relay race";
  // Being a relay is not enough: that export also needs a start time.
  Race(0).m_startTime.Clear();
  EXPECT_FALSE(enabled(kRelayExport)) << "not started";
  // Without their dialogs installed, the refusal and the exports cannot be offered.
  Race(0).m_bIgnoreAllDetections = 0;
  Race(0).m_startTime = Time(9, 0, 0);
  // Shown to be enabled again first, so that the refusal below can only come from the missing
  // dialog.
  EXPECT_TRUE(enabled(kRelayExport));
  SetRaceRefusalDialog({});
  SetRelayDetectionsDialog({});
  SetChunkDetectionsDialog({});
  EXPECT_FALSE(enabled(121));
  EXPECT_FALSE(enabled(kRelayExport));
}

// Through the right click: only the creation ban asks, and each switch marks the competition.
TEST_F(RaceMenuTest, OnlyForbiddingRunnerCreationAsks) {
  SetDetectors(Race(0), {{"31", 2}});
  // The race starts out refusing, otherwise 120 would be disabled and could not be chosen.
  Race(0).m_bIgnoreAllDetections = 1;
  OpenOn(0);
  Click(120);
  EXPECT_EQ(Race(0).m_bIgnoreAllDetections, 0);
  EXPECT_TRUE(m_doc.IsModified());
  // The text given with an answer is a part of the question expected. The two answers for 221
  // quote different parts, so both the name of the operation and the closing sentence are checked.
  m_backend.QueueAnswer(ui::IDNO, "Interdire la création automatique de coureurs sur détection");
  Click(221);
  EXPECT_EQ(Race(0).m_bForbidRunnerCreation, 0) << "No keeps it";
  m_backend.QueueAnswer(ui::IDYES, "Etes vous certain de vouloir effectuer l'opération suivante ?");
  Click(221);
  EXPECT_EQ(Race(0).m_bForbidRunnerCreation, 1);
  Click(220);
  EXPECT_EQ(Race(0).m_bForbidRunnerCreation, 0);
  // Both questions come from 221; neither 120 nor 220 asked anything.
  EXPECT_EQ(m_backend.Questions().size(), 2u);
  EXPECT_EQ(Race(1).m_bForbidRunnerCreation, 0);
}

// "Plus tard, à :" stores the time and keeps accepting; "Maintenant" refuses at once.
TEST_F(RaceMenuTest, RefusalNowOrLater) {
  SetDetectors(Race(0), {{"31", 2}});
  OpenOn(0);
  // The dialog below reads `answer` and `ok` by reference at each click, so the test changes them
  // between clicks instead of installing a new dialog.
  CChrono answer = Time(14, 30, 0);
  bool ok = true;
  std::string shownRace;
  SetRaceRefusalDialog([&](const std::string& race, const std::string&,
                           std::optional<CChrono>& later, std::chrono::system_clock::time_point&) {
    shownRace = race;
    // Leaving `later` empty is how the dialog says "now".
    if (answer.IsSet()) later = answer;
    return ok;
  });
  Click(121);
  EXPECT_EQ(shownRace, "10 km");
  EXPECT_EQ(Race(0).m_strRefusalTime, "14:30:00.00");
  EXPECT_EQ(Race(0).m_bIgnoreAllDetections, 0);
  answer.Clear();
  Click(121);
  // Refusing at once also wipes the time stored by the previous click, so no scheduled refusal
  // remains.
  EXPECT_EQ(Race(0).m_strRefusalTime, "");
  EXPECT_EQ(Race(0).m_bIgnoreAllDetections, 1);
  // Cancel keeps the race as it was, and the competition is still marked modified.
  Race(0).m_bIgnoreAllDetections = 0;
  // Cleared so that only the cancelled click can set it again.
  m_doc.SetModifiedFlag(false);
  ok = false;
  // The dialog still fills in 15:00 before returning false, which shows that a time given with
  // Cancel is ignored.
  answer = Time(15, 0, 0);
  Click(121);
  EXPECT_EQ(Race(0).m_strRefusalTime, "");
  EXPECT_EQ(Race(0).m_bIgnoreAllDetections, 0);
  EXPECT_TRUE(m_doc.IsModified());
}

// The removal: the message when nothing matches, the question's count, and Ctrl+Shift asking
// again with the count of every race.
TEST_F(RaceMenuTest, RemovalAsksWithTheRealScope) {
  SetDetectors(Race(0), {{"31", 2}, {"21", 2}});
  SetDetectors(Race(1), {{"31", 2}});
  CRunner& a = AddRunner(57, 0);
  Pass(a, "31", Time(10, 0, 0));
  Pass(a, "21", Time(10, 1, 0));
  Pass(a, "31", Time(10, 5, 0));
  CRunner& b = AddRunner(8, 1);
  for (int m : {1, 2, 3}) Pass(b, "31", Time(10, m, 0));
  OpenOn(0);
  // Index 1 is the passing on 21, so runner 57 keeps two on 31. The erase comes after the list is
  // open, so the count must come from the passings as they are at the click.
  a.m_passings.erase(a.m_passings.begin() + 1);  // no passing left on 21
  m_backend.QueueAnswer(
      ui::IDOK, "Aucune détection sur le détecteur 21 n'a été trouvée dans la course 10 km");
  Click(4002);

  m_backend.SetKeyDown(ui::VK_CONTROL, true);
  m_backend.SetKeyDown(ui::VK_SHIFT, true);
  // The first question counts the race alone, 2 passings. The second counts all races: 2 of runner
  // 57 and 3 of runner 8 make 5.
  m_backend.QueueAnswer(ui::IDYES,
                        "supprimer 2 détections sur le détecteur 31 dans la course 10 km");
  m_backend.QueueAnswer(ui::IDNO, "5 détections sur le détecteur 31 dans toutes les courses");
  Click(4001);
  // The second button, No, is the default, so pressing Enter without reading does not widen the
  // removal.
  EXPECT_EQ(m_backend.Questions().back().style & ui::MB_DEFBUTTON2, ui::MB_DEFBUTTON2);
  EXPECT_EQ(a.m_passings.size(), 2u) << "No at the second question removes nothing";
  EXPECT_EQ(b.m_passings.size(), 3u);
  // Both keys are still down, so the same two questions come again; this time both get Yes and a
  // closing message follows.
  m_backend.QueueAnswer(ui::IDYES, "supprimer 2 détections");
  m_backend.QueueAnswer(ui::IDYES, "5 détections");
  m_backend.QueueAnswer(ui::IDOK, "Suppression de détections terminée");
  Click(4001);
  EXPECT_TRUE(a.m_passings.empty());
  EXPECT_TRUE(b.m_passings.empty());
  m_backend.SetKeyDown(ui::VK_CONTROL, false);
  m_backend.SetKeyDown(ui::VK_SHIFT, false);

  // Without the keys, only the race's passings go.
  Pass(a, "21", Time(11, 0, 0));
  Pass(b, "31", Time(11, 0, 0));
  // The earlier removal may have set the flag, so it is cleared to tie the last check to this one.
  m_doc.SetModifiedFlag(false);
  m_backend.QueueAnswer(ui::IDYES,
                        "supprimer 1 détections sur tous les détecteurs dans la course 10 km");
  m_backend.QueueAnswer(ui::IDOK, "Suppression de détections terminée");
  // 4000 covers all detectors but still only the selected race: the count is 1, and runner 8's
  // passing stays.
  Click(4000);
  EXPECT_TRUE(a.m_passings.empty());
  EXPECT_EQ(b.m_passings.size(), 1u);
  EXPECT_TRUE(m_doc.IsModified());
}

// The passings file: by time, the proposed name, ".doz" added to a name without extension.
TEST_F(RaceMenuTest, PassingsFileIsWrittenByTime) {
  SetDetectors(Race(0), {{"21", 2}, {"31", 2}});
  CRunner& a = AddRunner(57, 0);
  // Entered from the latest to the earliest, so a file written in storage order would fail the
  // comparison below.
  Pass(a, "31", Time(10, 5, 0));
  Pass(a, "21", Time(10, 1, 0));
  Pass(a, "31", Time(10, 0, 0));
  OpenOn(0);
  m_backend.QueueAnswer(ui::IDOK, "Aucune détection sur le détecteur 21");
  a.m_passings.erase(a.m_passings.begin() + 1);
  Click(5001);
  // With nothing to export, the message replaces the file chooser.
  EXPECT_TRUE(m_backend.FileChoosers().empty());

  struct Case {
    std::string typed;
    std::string written;
  };
  // The folder has a dot in its name. The extension must be looked for in the file name alone, or
  // "export.d/race" would be taken as having one and get no ".doz".
  fs::create_directories(m_dir.Path() / "export.d");
  const std::vector<Case> cases = {
      {(m_dir.Path() / "race").string(), (m_dir.Path() / "race.doz").string()},
      {(m_dir.Path() / "export.d" / "race").string(),
       (m_dir.Path() / "export.d" / "race.doz").string()},
      {(m_dir.Path() / "given.txt").string(), (m_dir.Path() / "given.txt").string()},
  };
  for (const Case& c : cases) {
    m_backend.QueueFile(c.typed);
    m_backend.QueueAnswer(ui::IDOK, "Export de détections terminé");
    Click(5002);
    // Lines are numbered after sorting: 10:00, added last, becomes 0001. Fields are separated by
    // tabs and lines end in CR LF.
    EXPECT_EQ(testkit::ReadFile(c.written),
              "0001\t31\t57\t01\t10:00:00.00\r\n0002\t31\t57\t01\t10:05:00.00\r\n")
        << c.typed;
  }
  // The proposed name joins the detector, the competition's file stem and the race name.
  EXPECT_EQ(fs::path(m_backend.FileChoosers().back().fileName).filename().string(),
            "exp31-Trail-10 km.doz");
  // A file that cannot be made: the message with its path.
  m_backend.QueueFile((m_dir.Path() / "missing" / "race").string());
  m_backend.QueueAnswer(ui::IDOK, "Erreur création de fichier");
  Click(5000);
}

// The deletion's question is the document's, asked with the competition free.
TEST_F(RaceMenuTest, DeletionAsksOutsideTheLock) {
  OpenOn(1);
  // No text is given, so this answer does not check the wording of the question.
  m_backend.QueueAnswer(ui::IDYES);
  Click(kDelete);
  ASSERT_EQ(m_doc.GetCourseList().size(), 1u);
  EXPECT_EQ(m_doc.GetCourseList()[0]->m_strName, "10 km");
  // TearDown loops over this list and would pass on an empty one, so the test makes sure that a
  // question was recorded.
  EXPECT_FALSE(m_backend.lockHeldDuringQuestion.empty());
}

}  // namespace

namespace {

// The relay export from the menu of a started relay race: its dialog, then its file.
TEST_F(RaceMenuTest, RelayExportRunsFromTheMenu) {
  SetDetectors(Race(0), {{"LAP", 2}});
  Race(0).m_nRaceType = CCourse::kRelay;
  CRunner& team = AddRunner(1, 0);
  // The passing carries 101 while the team's bib is 1. The file must show 101, so the number is
  // taken from the passing and not from the runner.
  team.m_passings.push_back(std::make_unique<CIntermChrono>(Time(0, 10, 0), "LAP", 101));
  SetRelayDetectionsDialog([](const std::vector<std::string>&, std::string& from, std::string& as) {
    // `from` picks the detector whose passings are read and `as` is the id written in their place,
    // hence OUT in the file.
    from = "LAP";
    as = "OUT";
    return true;
  });
  OpenOn(0);
  m_backend.QueueFile((m_dir.Path() / "relay").string());
  m_backend.QueueAnswer(ui::IDOK, "1 detections created");
  Click(kRelayExport);
  EXPECT_EQ(testkit::ReadFile(m_dir.Path() / "relay.doz"), "0001\tOUT\t101\t01\t00:10:00.00\r\n");
}

}  // namespace

namespace {

// Ctrl held at the end of the passings export opens the file in the user's editor ($VISUAL,
// given the path as its own argument).
TEST_F(RaceMenuTest, CtrlOpensThePassingsFileInTheEditor) {
  SetDetectors(Race(0), {{"31", 2}});
  Pass(AddRunner(57, 0), "31", Time(10, 0, 0));
  const fs::path script = m_dir.Path() / "editor.sh";
  const fs::path opened = m_dir.Path() / "opened.txt";
  {
    std::ofstream out(script);
    // The script writes its first argument to "partial" and then renames it. A rename within one
    // folder is atomic, so the wait below cannot find "opened.txt" half written.
    out << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << (m_dir.Path() / "partial").string()
        << "\"\nmv \"" << (m_dir.Path() / "partial").string() << "\" \"" << opened.string()
        << "\"\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  testkit::ScopedEnv visual("VISUAL", script.string());
  OpenOn(0);
  // The blank in the name matters: a path split by a shell would reach the script as two
  // arguments, and only "with" would be the end of the first.
  const fs::path file = m_dir.Path() / "with blank.doz";
  m_backend.QueueFile(file.string());
  m_backend.QueueAnswer(ui::IDOK, "Export de détections terminé");
  m_backend.SetKeyDown(ui::VK_CONTROL, true);
  Click(5001);
  m_backend.SetKeyDown(ui::VK_CONTROL, false);
  // The editor runs on its own; its note appears whole once it has run.
  for (int i = 0; i < 1000 && !fs::exists(opened); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The loop gives the editor up to 1000 x 10 ms = 10 s, then the comparison decides.
  EXPECT_EQ(testkit::ReadFile(opened), file.string());
}

}  // namespace

// Midnight is a scheduled time like any other, and the refusal counts from the moment of OK.
TEST_F(RaceMenuTest, AScheduledMidnightIsKeptWithTheMomentOfOk) {
  SetDetectors(Race(0), {{"31", 2}});
  OpenOn(0);
  // A fixed instant, so the stored moment can only match if it is the one the dialog handed back.
  const auto okAt = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
  SetRaceRefusalDialog([&](const std::string&, const std::string&, std::optional<CChrono>& later,
                           std::chrono::system_clock::time_point& at) {
    // The optional holds a value here, even though it is a default CChrono. What decides between
    // "later" and "now" is whether the optional is filled, not whether its time is zero.
    later = CChrono();
    at = okAt;
    return true;
  });
  Click(121);
  EXPECT_EQ(Race(0).m_strRefusalTime, "00:00:00.00");
  EXPECT_EQ(Race(0).m_bIgnoreAllDetections, 0);
  EXPECT_EQ(Race(0).m_refusalSetAt, okAt);
}
