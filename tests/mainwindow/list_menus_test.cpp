// The context menus of the runner and club lists: what they offer for a selection, what each
// item does to the selected objects, the inserted detections, and the list's navigation
// commands.

#include "mainwindow/list_menus.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "controls/balloon_help.h"
#include "detections/chip_table.h"
#include "detections/detection_files.h"
#include "detections/detection_queue.h"
#include "detections/servers.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_view.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/doz_result_item.h"
#include "model/interm_chrono.h"
#include "model/passings_aside.h"
#include "model/reference_lists.h"
#include "model/runner.h"
#include "model/runner_bib_index.h"
#include "model/team.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

namespace fs = std::filesystem;
using namespace runner_menu;

constexpr int32_t ListMenusId(int32_t code) { return code + CMenuOp::kFirstId; }

RunnerMenuDialogs WithInsert(InsertDetectionsDialog dialog) {
  RunnerMenuDialogs dialogs;
  dialogs.insertDetections = std::move(dialog);
  return dialogs;
}
RunnerMenuDialogs WithPrompt(ValuePrompt prompt) {
  RunnerMenuDialogs dialogs;
  dialogs.valuePrompt = std::move(prompt);
  return dialogs;
}
RunnerMenuDialogs WithRunnerDetections(RunnerDetectionsDialog dialog) {
  RunnerMenuDialogs dialogs;
  dialogs.runnerDetections = std::move(dialog);
  return dialogs;
}

CChrono ListMenusTime(int h, int m, int s, int ms = 0) {
  CChrono time;
  time.SetTime(h, m, s, ms);
  return time;
}

// A detection queued for the competition lock, and whether it got in.
std::atomic<bool> g_detectionQueued{false};
std::atomic<bool> g_detectionIn{false};

class ListMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_strSettingsPath = (m_root.Path() / "Rimbo.ini").string();
    m_bLangFR = g_bLangFR.load();
    g_bLangFR = true;
    SetDefaultLicenseTypes();
    for (const char* name : {"10 km", "Semi"}) {
      m_doc.GetCourseList().push_back(std::make_unique<CCourse>());
      m_doc.GetCourseList().back()->m_strName = name;
    }
    // Not in name order: the menu sorts its copy.
    for (const char* name : {"Cheminots", "ASPTT", "Brest Triathlon"}) AddClub(name);
    ClearMenuOps();
    SetRunnerMenuDialogs({});
  }
  void TearDown() override {
    SetRunnerMenuDialogs({});
    ClearMenuOps();
    ClearDetectionCommands();
    FreeChipTable();
    m_frame.reset();
    CBalloonHelp::CloseAllBalloons();
    g_bLangFR = m_bLangFR;
    g_strSettingsPath.clear();
    EXPECT_EQ(m_backend.UnusedAnswers(), "");
  }

  CTeam& AddClub(const char* name) {
    m_doc.GetTeamList().push_back(std::make_unique<CTeam>());
    m_doc.GetTeamList().back()->m_strName = name;
    return *m_doc.GetTeamList().back();
  }
  CRunner& AddRunner(int32_t bib, int race = 0, const char* last = "RUNNER") {
    auto runner = std::make_unique<CRunner>(true);
    runner->m_nBib = bib;
    runner->m_strLastName = last;
    runner->m_pCourse = m_doc.GetCourseList()[static_cast<size_t>(race)].get();
    m_doc.AddRunner(std::move(runner));
    return *m_doc.GetRunnerList().back();
  }
  CRunner& Runner(size_t i) { return *m_doc.GetRunnerList()[i]; }
  // A race's detectors: "S" the start, "A" the arrival.
  static void GiveStartAndArrival(CCourse& race) {
    race.GetDetector(0).m_strId = "S";
    race.GetDetector(0).m_wRole = CDozDetector::kRoleStart;
    race.GetDetector(1).m_strId = "A";
    race.GetDetector(1).m_wRole = CDozDetector::kRoleArrival;
    race.m_wDetectorCount = 2;
  }

  // The 10 km with its start and arrival, started at 09:00 on the day of the test's clock.
  CCourse& StartTenAtNine() {
    CChrono midnight;
    midnight.SetToStartOfToday();
    CCourse& ten = *m_doc.GetCourseList()[0];
    GiveStartAndArrival(ten);
    ten.m_startTime = midnight + ListMenusTime(9, 0, 0);
    for (int d : {0, 1}) ten.GetDetector(d).m_referenceTime = ListMenusTime(9, 0, 0);
    return ten;
  }

  CRimboView& Open() {
    m_frame = std::make_unique<CMainFrame>();
    EXPECT_TRUE(m_frame->Create());
    m_frame->GetClientList().SetHeadlessMetrics(
        {.rowHeight = 17, .headerHeight = 20, .client = {900, 400}, .scrollBarWidth = 16});
    m_backend.RunPostedCalls();
    return *m_frame->GetView();
  }
  CRimboView& View() { return *m_frame->GetView(); }
  ui::ListControl& List() { return m_frame->GetClientList(); }
  // Selects the rows of these bibs only.
  void SelectBibs(const std::vector<int32_t>& bibs) {
    std::vector<CItem*> items;
    for (int32_t bib : bibs) items.push_back(m_doc.FindRunnerWithBib(bib));
    View().SelectObjects(items);
  }

  // The runner menu of the current selection, built as a right click builds it.
  ui::Menu BuildMenu(bool* unique = nullptr) {
    ClearMenuOps();
    std::vector<CItem*> items;
    View().GetSelectedObjects(items);
    std::vector<CRunner*> selection;
    for (CItem* item : items) selection.push_back(static_cast<CRunner*>(item));
    m_lists = MakeRunnerMenuLists(m_doc);
    ui::Menu menu;
    const bool built = BuildRunnerMenu(m_doc, selection, View().GetSelectedCount(), m_lists, menu);
    if (unique != nullptr) *unique = built;
    return menu;
  }
  // Chooses a code in the menu of the current selection, answering the confirmation `answer`
  // (0: none expected).
  ListMenuOutcome Choose(int32_t code, int answer = ui::IDYES) {
    const ui::Menu menu = BuildMenu();
    const ui::MenuItem* item = menu.FindItem(ListMenusId(code));
    EXPECT_NE(item, nullptr) << code;
    if (item == nullptr) return {};
    EXPECT_TRUE(item->enabled) << code;
    const CMenuOp* op = FindMenuOp(ListMenusId(code));
    EXPECT_NE(op, nullptr);
    const std::string text = op->GetText();
    ClearMenuOps();
    if (answer != 0) m_backend.QueueAnswer(answer);
    return ExecuteRunnerMenuOp(m_doc, View(), code, text, m_lists);
  }
  const ui::MenuItem* SubMenu(const ui::Menu& menu, const std::string& text) {
    for (const ui::MenuItem& item : menu.Items())
      if (item.IsSubMenu() && item.text == text) return &item;
    return nullptr;
  }
  static std::vector<std::string> Texts(const ui::MenuItem& sub) {
    std::vector<std::string> texts;
    for (const ui::MenuItem& item : sub.subMenu)
      if (!item.separator) texts.push_back(item.text);
    return texts;
  }
  std::string LastQuestion() {
    return m_backend.Questions().empty() ? std::string() : m_backend.Questions().back().text;
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_backend;
  ui::ScopedBackend m_scoped{m_backend};
  CRimboDoc m_doc;
  std::unique_ptr<CMainFrame> m_frame;
  RunnerMenuLists m_lists;
  bool m_bLangFR = true;
};

// --- Builder -------------------------------------------------------------------------------

TEST_F(ListMenuTest, TwoSelectedGreyEditAndDetectionsAndNameTheDeleteInThePlural) {
  AddRunner(1);
  AddRunner(2);
  Open();
  SetRunnerMenuDialogs(
      WithRunnerDetections([](const CRunner&, std::vector<CIntermChrono>&) { return true; }));
  SelectBibs({1, 2});
  ui::Menu menu = BuildMenu();
  EXPECT_FALSE(menu.FindItem(ListMenusId(kEdit))->enabled);
  EXPECT_FALSE(menu.FindItem(ListMenusId(kDetections))->enabled);
  EXPECT_EQ(menu.FindItem(ListMenusId(kDelete))->text, "Supprimer le(s) coureur(s)");
  EXPECT_TRUE(menu.FindItem(ListMenusId(kDelete))->enabled);
  SelectBibs({1});
  menu = BuildMenu();
  EXPECT_TRUE(menu.FindItem(ListMenusId(kEdit))->enabled);
  EXPECT_TRUE(menu.FindItem(ListMenusId(kDetections))->enabled);
  EXPECT_EQ(menu.FindItem(ListMenusId(kDetections))->text, "Détections du coureur...\tF2");
  EXPECT_EQ(menu.FindItem(ListMenusId(kDelete))->text, "Supprimer le coureur");
  // Items whose dialog is not installed cannot be chosen.
  EXPECT_FALSE(menu.FindItem(ListMenusId(kInsertDetections))->enabled);
  EXPECT_FALSE(menu.FindItem(ListMenusId(kHandicap))->enabled);
}

TEST_F(ListMenuTest, TheCategorySubMenuNeedsOneTableAndASelection) {
  m_doc.GetCategories();
  CCategoryTable& shared = const_cast<CCategoryTable&>(m_doc.GetCategories());
  shared.Reset();
  shared.SetName(0, 0, "Senior");
  shared.SetAbbreviation(0, 0, "SE");
  shared.SetName(0, 1, "-");  // skipped
  shared.SetAbbreviation(0, 1, "XX");
  shared.SetName(0, 2, "Vétéran");  // no abbreviation: skipped
  shared.SetAbbreviation(0, 2, "");
  shared.SetName(0, 3, "Espoir");
  shared.SetAbbreviation(0, 3, "ES");
  AddRunner(1, 0);
  AddRunner(2, 1);
  AddRunner(3, 1);
  Open();
  const std::string title = "Changer de catégorie";
  struct Case {
    std::vector<int32_t> bibs;
    bool ownTable;  // the second race carries its own table
    bool present;
    const char* why;
  };
  const Case kCases[] = {
      {{}, false, false, "no runner selected"},
      {{1, 2}, false, true, "both races use the competition's table"},
      {{1, 2}, true, false, "two tables"},
      {{2, 3}, true, true, "one race's own table"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    if (c.ownTable) {
      m_doc.GetCourseList()[1]->m_pCategories = std::make_unique<CCategoryTable>(shared);
    } else {
      m_doc.GetCourseList()[1]->m_pCategories.reset();
    }
    SelectBibs(c.bibs);
    const ui::Menu menu = BuildMenu();
    const ui::MenuItem* sub = SubMenu(menu, title);
    EXPECT_EQ(sub != nullptr, c.present);
    if (sub != nullptr) {
      EXPECT_EQ(Texts(*sub), (std::vector<std::string>{"Changer en SE  (Senior)",
                                                       "Changer en ES  (Espoir)"}));
      EXPECT_EQ(sub->subMenu[1].id, ListMenusId(kCategoryFirst + 3));
    }
  }
  // With categories separated by sex there is none either.
  m_doc.m_bSeparateSexes = 1;
  SelectBibs({1});
  EXPECT_EQ(SubMenu(BuildMenu(), title), nullptr);
}

TEST_F(ListMenuTest, UserFieldsOfferTheirDefaultTheirValuesOrATypedValue) {
  m_doc.m_userFieldDescs[0].m_strLabel = "Taille";
  m_doc.m_userFieldDescs[0].m_strAllowed = "A/B//C";
  m_doc.m_userFieldDescs[0].m_strDefault = "B";
  m_doc.m_userFieldDescs[4].m_strLabel = "Repas";
  AddRunner(1);
  Open();
  SetRunnerMenuDialogs(WithPrompt([](const std::string&, const std::string&) {
    return std::optional<std::string>("x");
  }));
  const ui::Menu menu = BuildMenu();
  const ui::MenuItem* fields = SubMenu(menu, "Champs #Utilisateurs");
  ASSERT_NE(fields, nullptr);
  EXPECT_EQ(Texts(*fields), (std::vector<std::string>{
                                "Taille\t Donner la valeur par défaut (B)",
                                "Taille\t Donner la valeur A", "Taille\t Donner la valeur B",
                                "Taille\t Donner la valeur ", "Taille\t Donner la valeur C",
                                "Repas\t Donner la valeur par défaut (<vide>)",
                                "Repas\t Saisir une valeur"}));
  EXPECT_NE(menu.FindItem(ListMenusId(6000 + 4)), nullptr) << "the fourth value";
  EXPECT_NE(menu.FindItem(ListMenusId(6000 + 4000 + 99)), nullptr);
  // The markers sub-menu ends with one item per labelled field.
  const ui::MenuItem* markers = SubMenu(menu, "Changer d'Organisme");
  ASSERT_NE(markers, nullptr);
  EXPECT_EQ(Texts(*markers).back(), "Donner la valeur de #U5 (Repas)");
  EXPECT_EQ(menu.FindItem(ListMenusId(kMarkerFromField + 4))->text,
            "Donner la valeur de #U5 (Repas)");
  // Without any label there is no user-field sub-menu.
  for (auto& desc : m_doc.m_userFieldDescs) desc.m_strLabel.clear();
  EXPECT_EQ(SubMenu(BuildMenu(), "Champs #Utilisateurs"), nullptr);
}

TEST_F(ListMenuTest, ClubsAreListedByNameAndTheFirstItemTakesTheFirstName) {
  AddRunner(1);
  Open();
  const ui::Menu menu = BuildMenu();
  const ui::MenuItem* clubs = SubMenu(menu, "Changer de Club");
  ASSERT_NE(clubs, nullptr);
  EXPECT_EQ(Texts(*clubs), (std::vector<std::string>{
                               "Basculer vers <Nouveau Club>", "Basculer vers le Club ASPTT",
                               "Basculer vers le Club Brest Triathlon",
                               "Basculer vers le Club Cheminots"}));
  SelectBibs({1});
  Choose(kClubFirst);
  EXPECT_EQ(Runner(0).m_pTeam, m_doc.GetTeamList()[1].get());
  EXPECT_EQ(Runner(0).m_pTeam->m_strName, "ASPTT");
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(ListMenuTest, CodesStayUniqueWithFiveThousandClubsAndMarkers) {
  for (int i = 0; i < 5000; ++i) {
    AddClub(("Club " + std::to_string(i)).c_str());
    m_doc.GetMarkerList().push_back(std::make_unique<CTeam>());
    m_doc.GetMarkerList().back()->m_strName = "Marker " + std::to_string(i);
  }
  for (int f = 0; f < 25; ++f) m_doc.m_userFieldDescs[static_cast<size_t>(f)].m_strLabel = "F";
  m_doc.m_userFieldDescs[3].m_strAllowed = "a/b/c";
  AddRunner(1);
  Open();
  bool unique = false;
  const ui::Menu menu = BuildMenu(&unique);
  EXPECT_TRUE(unique);
  std::set<int32_t> ids;
  size_t commands = 0;
  const std::function<void(const std::vector<ui::MenuItem>&)> walk =
      [&](const std::vector<ui::MenuItem>& items) {
        for (const ui::MenuItem& item : items) {
          if (item.IsSubMenu()) {
            walk(item.subMenu);
          } else if (!item.separator) {
            ++commands;
            ids.insert(item.id);
          }
        }
      };
  walk(menu.Items());
  EXPECT_EQ(ids.size(), commands) << "every item has its own id";
  EXPECT_EQ(GetMenuOpCount(), commands);
  // The licence types come after the last marker, and the last licence type is found again.
  EXPECT_EQ(m_lists.licenceFirst, kClubFirst + 5003 + 1 + 5000);
  const int32_t lastLicence = m_lists.licenceFirst + static_cast<int32_t>(GetLicenseTypes().size()) - 1;
  ASSERT_NE(FindMenuOp(ListMenusId(lastLicence)), nullptr);
  EXPECT_EQ(FindMenuOp(ListMenusId(lastLicence))->GetOperationIndex(), lastLicence);
  // A code given twice is refused.
  std::vector<ui::MenuItem> extra;
  EXPECT_EQ(AddMenuOp(extra, kMenuOpEnabled, kEdit, "again"), nullptr);
  EXPECT_TRUE(extra.empty());
  ClearMenuOps();
  EXPECT_EQ(FindMenuOp(ListMenusId(kEdit)), nullptr);
  EXPECT_EQ(FindMenuOp(0), nullptr);
}

// --- Executor ------------------------------------------------------------------------------

TEST_F(ListMenuTest, NoChangesNothingAndTheBibResetWarnsAboutTimes) {
  CRunner& runner = AddRunner(12);
  runner.SetRawTime(ListMenusTime(1, 2, 3));
  Open();
  SelectBibs({12});
  const ListMenuOutcome no = Choose(kResetBib, ui::IDNO);
  EXPECT_FALSE(no.confirmed);
  EXPECT_EQ(runner.m_nBib, 12);
  EXPECT_TRUE(runner.GetRawTime().IsSet());
  EXPECT_FALSE(m_doc.IsModified());
  EXPECT_EQ(LastQuestion(),
            "Etes vous certain de vouloir effectuer l'opération suivante ?\n\tRemettre à 0 le "
            "numéro de dossard\nCette opération concerne 1 coureur(s) sélectionné(s)\n\nNotez "
            "que les temps des coureurs seront remis à 0 !");
  const ListMenuOutcome yes = Choose(kResetBib);
  EXPECT_TRUE(yes.applied);
  EXPECT_EQ(runner.m_nBib, 0);
  EXPECT_FALSE(runner.GetRawTime().IsSet());
  EXPECT_TRUE(m_doc.IsModified());
  // Other codes ask without the sentence.
  SelectBibs({});
  View().SelectObjects({&runner});
  Choose(kRemoveTimes);
  EXPECT_EQ(LastQuestion().find("Notez"), std::string::npos);
}

// "Reset bib" gives the bibs up through the bib index, as every bib is given: a detection of an
// old bib finds nobody without the list read again, and a runner given it later receives it.
TEST_F(ListMenuTest, TheBibResetGivesTheBibsUpInTheIndex) {
  AddRunner(12);
  AddRunner(13);
  CRunner& later = AddRunner(40);
  Open();
  {
    CDocLocker lock("PushDetection");
    ASSERT_NE(FindRunnerForBib(m_doc.GetRunnerList(), 12), nullptr);
  }
  SelectBibs({12, 13});
  EXPECT_TRUE(Choose(kResetBib).applied);
  const uint32_t builds = GetRunnerBibIndexBuilds();
  {
    CDocLocker lock("PushDetection");
    EXPECT_EQ(FindRunnerForBib(m_doc.GetRunnerList(), 12), nullptr);
    EXPECT_EQ(FindRunnerForBib(m_doc.GetRunnerList(), 13), nullptr);
    SetRunnerBib(later, 12);
    EXPECT_EQ(FindRunnerForBib(m_doc.GetRunnerList(), 12), &later);
  }
  EXPECT_EQ(GetRunnerBibIndexBuilds(), builds) << "the list read again for a bib given up";
}

// A race chosen for several runners from the menu times them in it, as the runner's own dialog
// does: the new race's start counts, a passing its detectors refuse is kept aside, and it counts
// again once a race that takes it is chosen back.
TEST_F(ListMenuTest, ARaceChosenForSeveralRunnersTimesThemInIt) {
  const testkit::ScopedClock clock(2026, 5, 12, 11, 0, 0);
  CCourse& ten = StartTenAtNine();
  CChrono midnight;
  midnight.SetToStartOfToday();
  CCourse& half = *m_doc.GetCourseList()[1];
  half.GetDetector(0).m_strId = "A";
  half.GetDetector(0).m_wRole = CDozDetector::kRoleArrival;
  half.m_wDetectorCount = 1;
  half.m_startTime = midnight + ListMenusTime(9, 30, 0);
  half.GetDetector(0).m_referenceTime = ListMenusTime(9, 30, 0);
  for (int32_t bib : {1, 2}) {
    CRunner& runner = AddRunner(bib);
    runner.m_passings.push_back(std::make_unique<CIntermChrono>(ListMenusTime(9, 0, 0), "S", 1));
    runner.m_passings.push_back(
        std::make_unique<CIntermChrono>(ListMenusTime(10, 0, bib), "A", 1));
  }
  AddRunner(3);
  m_doc.RecomputeRaceResults(ten);
  ASSERT_EQ(Runner(0).GetRaceTimeText("--"), "01:00:01.00");
  Open();
  const auto chooseRace = [&](const CCourse& race) {
    const RunnerMenuLists lists = MakeRunnerMenuLists(m_doc);
    const auto at = std::find(lists.races.begin(), lists.races.end(), &race);
    ASSERT_NE(at, lists.races.end());
    SelectBibs({1, 2});
    Choose(kRaceFirst + static_cast<int32_t>(at - lists.races.begin()));
  };
  const auto detectors = [](const CRunner& runner) {
    std::string ids;
    for (const auto& passing : runner.m_passings) ids += passing->m_strDetector.str();
    return ids;
  };

  chooseRace(half);
  for (size_t i : {0u, 1u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Runner(i).m_pCourse, &half);
    EXPECT_EQ(detectors(Runner(i)), "A");
    ASSERT_EQ(GetPassingsAside(Runner(i)).size(), 1u) << "the start passing, counted nowhere";
    EXPECT_EQ(GetPassingsAside(Runner(i))[0].m_strDetector.str(), "S");
  }
  EXPECT_EQ(Runner(0).GetRaceTimeText("--"), "00:30:01.00");
  EXPECT_EQ(Runner(1).GetRaceTimeText("--"), "00:30:02.00");
  EXPECT_EQ(Runner(0).m_wGeneralRank, 1);
  EXPECT_EQ(Runner(1).m_wGeneralRank, 2);
  EXPECT_EQ(Runner(2).m_pCourse, &ten) << "not selected";
  EXPECT_TRUE(m_doc.IsModified());

  chooseRace(ten);
  for (size_t i : {0u, 1u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(detectors(Runner(i)), "SA");
    EXPECT_TRUE(GetPassingsAside(Runner(i)).empty());
  }
  EXPECT_EQ(Runner(0).GetRaceTimeText("--"), "01:00:01.00");
  EXPECT_EQ(Runner(1).GetRaceTimeText("--"), "01:00:02.00");
}

// A runner's mark field read and written as a number, whatever its size.
struct MarkField {
  int32_t (*read)(const CRunner& runner);
  void (*write)(CRunner& runner, int32_t value);
};
template <auto Member>
MarkField Mark() {
  return {[](const CRunner& r) { return static_cast<int32_t>(r.*Member); },
          [](CRunner& r, int32_t value) {
            r.*Member = static_cast<std::remove_cvref_t<decltype(r.*Member)>>(value);
          }};
}

TEST_F(ListMenuTest, EveryMarkSetsItsOwnFlagOnly) {
  CRunner& runner = AddRunner(1);
  Open();
  SelectBibs({1});
  const MarkField flags[] = {Mark<&CRunner::m_bDisqualified>(),
                             Mark<&CRunner::m_bStopped>(),
                             Mark<&CRunner::m_bStarted>(),
                             Mark<&CRunner::m_bRefusesDetections>(),
                             Mark<&CRunner::m_bPaid>(),
                             Mark<&CRunner::m_bInvited>(),
                             Mark<&CRunner::m_bMedicalCertificate>(),
                             Mark<&CRunner::m_bOfInterest>(),
                             Mark<&CRunner::m_bPublicationAllowed>()};
  struct Case {
    int32_t code;
    size_t flag;
    int32_t value;
  };
  const Case kCases[] = {{4001, 0, 1}, {4002, 0, 0}, {4003, 1, 1}, {4004, 1, 0}, {4005, 2, 1},
                         {4006, 2, 0}, {4007, 3, 0}, {4008, 3, 1}, {4009, 4, 1}, {4010, 4, 0},
                         {4011, 5, 1}, {4012, 5, 0}, {4013, 6, 1}, {4014, 6, 0}, {4015, 7, 1},
                         {4016, 7, 0}, {4017, 8, 1}, {4018, 8, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    // Every flag the opposite of what the mark sets, so that any change shows.
    for (const MarkField& flag : flags) flag.write(runner, 1 - c.value);
    Choose(c.code);
    for (size_t i = 0; i < std::size(flags); ++i)
      EXPECT_EQ(flags[i].read(runner), i == c.flag ? c.value : 1 - c.value) << "flag " << i;
  }
}

// The mark against detections set from the menu stays through a save and an open: the runner
// still refuses detections, the other runner still takes them, and the passing the mark kept
// aside counts once the mark is cleared from the menu of the competition opened again.
TEST_F(ListMenuTest, TheMarkAgainstDetectionsStaysThroughASaveAndAnOpen) {
  const testkit::ScopedClock clock(2026, 5, 12, 11, 0, 0);
  StartTenAtNine();
  m_doc.m_strCompetitionName = "Foulées du Port";
  AddRunner(1);
  AddRunner(2);
  Open();
  SelectBibs({1});
  Choose(4008);
  ASSERT_EQ(Runner(0).m_bRefusesDetections, 1);
  const auto push = [this](int32_t bib, int seconds) {
    CDozResultItem item;
    item.m_nNumber = bib;
    item.m_nStoredNumber = bib;
    item.m_time = ListMenusTime(10, 0, seconds);
    item.m_strDetectorId = "A";
    std::string reply;
    int32_t status = 0;
    static_cast<void>(m_doc.PushDetection(item, reply, status));
  };
  push(1, 1);
  push(2, 2);
  ASSERT_TRUE(Runner(0).m_passings.empty());
  ASSERT_EQ(GetPassingsAside(Runner(0)).size(), 1u);
  ASSERT_EQ(Runner(1).m_passings.size(), 1u);

  const std::string path = (m_root.Path() / "marques.zel").string();
  ASSERT_TRUE(m_doc.OnSaveDocument(path));
  ASSERT_TRUE(m_doc.OnOpenDocument(path));
  CRunner* marked = m_doc.FindRunnerWithBib(1);
  CRunner* other = m_doc.FindRunnerWithBib(2);
  ASSERT_NE(marked, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(marked->m_bRefusesDetections, 1) << "the mark is read back";
  EXPECT_EQ(other->m_bRefusesDetections, 0);
  EXPECT_TRUE(marked->m_passings.empty());
  EXPECT_EQ(GetPassingsAside(*marked).size(), 1u);
  EXPECT_EQ(other->GetRaceTimeText("--"), "01:00:02.00");

  SelectBibs({1});
  Choose(4007);
  EXPECT_EQ(marked->m_bRefusesDetections, 0);
  EXPECT_TRUE(GetPassingsAside(*marked).empty()) << "the mark cleared gives the passing back";
  ASSERT_EQ(marked->m_passings.size(), 1u);
  EXPECT_EQ(marked->GetRaceTimeText("--"), "01:00:01.00");
}

TEST_F(ListMenuTest, EveryLicenceTypeCanBeChosenTheFirstToo) {
  CRunner& runner = AddRunner(1);
  Open();
  SelectBibs({1});
  const auto& types = GetLicenseTypes();
  ASSERT_GE(types.size(), 2u);
  for (size_t j = 0; j < types.size(); ++j) {
    SCOPED_TRACE(j);
    runner.EditDetails().m_strLicenseType = "?";
    BuildMenu();
    Choose(m_lists.licenceFirst + static_cast<int32_t>(j));
    EXPECT_EQ(runner.Details().m_strLicenseType, types[j]->m_strCode);
    EXPECT_EQ(View().GetSelectedCount(), 1) << "the selection is kept";
  }
}

TEST_F(ListMenuTest, MarkersFromAUserField) {
  m_doc.m_userFieldDescs[2].m_strLabel = "Ville";
  CRunner& a = AddRunner(1);
  CRunner& b = AddRunner(2);
  CRunner& c = AddRunner(3);
  CRunner& d = AddRunner(4);
  a.SetUserField(2, " Lyon ");
  b.SetUserField(2, "Lyon");
  c.SetUserField(2, "");
  d.SetUserField(2, "<NoTeam>");
  m_doc.GetMarkerList().push_back(std::make_unique<CTeam>());
  m_doc.GetMarkerList().back()->m_strName = "Old";
  CTeam* old = m_doc.GetMarkerList().back().get();
  m_doc.GetMarkerList().push_back(std::make_unique<CTeam>());
  m_doc.GetMarkerList().back()->m_strName = "Orphan";
  c.m_pMarker = old;
  d.m_pMarker = old;
  Open();
  SelectBibs({1, 2, 3, 4});
  // Confirmation, the refusal, the clean-up question (Yes) and its count.
  m_backend.QueueAnswer(ui::IDYES, "Donner la valeur de #U3 (Ville)");
  m_backend.QueueAnswer(ui::IDOK, "<NoTeam>");
  m_backend.QueueAnswer(ui::IDYES, "nettoyer");
  m_backend.QueueAnswer(ui::IDOK, "1 organismes supprimés");
  Choose(kMarkerFromField + 2, 0);
  ASSERT_NE(a.m_pMarker, nullptr);
  EXPECT_EQ(a.m_pMarker->m_strName, "Lyon");
  EXPECT_EQ(b.m_pMarker, a.m_pMarker) << "created once";
  EXPECT_EQ(c.m_pMarker, nullptr) << "an empty value removes the marker";
  EXPECT_EQ(d.m_pMarker, old) << "\"<NoTeam>\" is refused: the runner keeps its marker";
  // The clean-up deleted the orphan; the list follows the runners' order.
  ASSERT_EQ(m_doc.GetMarkerList().size(), 2u);
  EXPECT_EQ(m_doc.GetMarkerList()[0]->m_strName, "Lyon");
  EXPECT_EQ(m_doc.GetMarkerList()[1].get(), old);
  EXPECT_EQ(View().GetSelectedCount(), 4) << "the selection is selected again";
}

TEST_F(ListMenuTest, NoTeamIsRefusedAsAMarkerValueAndTheRunnerKeepsItsMarker) {
  m_doc.m_userFieldDescs[0].m_strLabel = "Club";
  CRunner& runner = AddRunner(1);
  runner.SetUserField(0, "<NoTeam>");
  m_doc.GetMarkerList().push_back(std::make_unique<CTeam>());
  m_doc.GetMarkerList().back()->m_strName = "Kept";
  runner.m_pMarker = m_doc.GetMarkerList().back().get();
  Open();
  SelectBibs({1});
  m_backend.QueueAnswer(ui::IDYES, "#U1");
  m_backend.QueueAnswer(ui::IDOK, "<NoTeam>");
  m_backend.QueueAnswer(ui::IDNO, "nettoyer");
  Choose(kMarkerFromField, 0);
  ASSERT_NE(runner.m_pMarker, nullptr);
  EXPECT_EQ(runner.m_pMarker->m_strName, "Kept");
  EXPECT_EQ(m_doc.GetMarkerList().size(), 1u) << "no marker named <NoTeam>";
}

// The marker dialog's name goes through the same rule as the user-field values.
TEST_F(ListMenuTest, ANewMarkerNamedNoTeamIsRefused) {
  struct Dialogs : IObjectDialogs {
    std::optional<std::string> name;
    std::optional<std::string> AskMarkerName() override { return name; }
  } dialogs;
  m_doc.SetObjectDialogs(&dialogs);
  CRunner& runner = AddRunner(1);
  Open();
  SelectBibs({1});
  dialogs.name = "<NoTeam>";
  m_backend.QueueAnswer(ui::IDYES, "Nouvel Organisme");
  m_backend.QueueAnswer(ui::IDOK, "<NoTeam>");
  EXPECT_FALSE(Choose(kNewMarker, 0).applied);
  EXPECT_TRUE(m_doc.GetMarkerList().empty());
  EXPECT_EQ(runner.m_pMarker, nullptr);
  dialogs.name = "Lyon";
  EXPECT_TRUE(Choose(kNewMarker).applied);
  ASSERT_NE(runner.m_pMarker, nullptr);
  EXPECT_EQ(runner.m_pMarker->m_strName, "Lyon");
  m_doc.SetObjectDialogs(nullptr);
}

TEST_F(ListMenuTest, DeleteUnreferencedMarkersKeepsTheOrderOfFirstUse) {
  CRunnerList runners;
  CTeamList markers;
  for (const char* name : {"A", "B", "C", "D", "E"}) {
    markers.push_back(std::make_unique<CTeam>());
    markers.back()->m_strName = name;
  }
  CTeam* a = markers[0].get();
  CTeam* c = markers[2].get();
  CTeam* e = markers[4].get();
  for (CTeam* marker : std::vector<CTeam*>{e, nullptr, a, e, c}) {
    runners.push_back(std::make_unique<CRunner>(true));
    runners.back()->m_pMarker = marker;
  }
  EXPECT_EQ(DeleteUnreferencedMarkers(runners, markers), 2);
  std::vector<std::string> names;
  for (const auto& marker : markers) names.push_back(marker->m_strName);
  EXPECT_EQ(names, (std::vector<std::string>{"E", "A", "C"}));
  EXPECT_EQ(markers[0].get(), e) << "the same objects";
  EXPECT_EQ(DeleteUnreferencedMarkers(runners, markers), 0);
}

TEST_F(ListMenuTest, TypedValuesArePromptedBeforeTheLockAndCancelChangesNothing) {
  m_doc.m_userFieldDescs[1].m_strLabel = "Repas";
  CRunner& runner = AddRunner(1);
  runner.SetUserField(1, "old");
  Open();
  SelectBibs({1});
  std::vector<std::string> titles;
  std::optional<std::string> answer;
  SetRunnerMenuDialogs(WithPrompt([&](const std::string& title, const std::string&) {
    titles.push_back(title);
    return answer;
  }));
  Choose(6000 + 1000 + kUserFieldInput);
  EXPECT_EQ(runner.GetUserField(1), "old");
  answer = "  Végétarien ";
  Choose(6000 + 1000 + kUserFieldInput);
  EXPECT_EQ(runner.GetUserField(1), "Végétarien");
  EXPECT_EQ(titles.back(), "Saisissez la valeur pour Repas");
}

// The runners of a selection change, and leave, through the document's doors: a value given to
// the selection counts as a change of many runners (a copy taken in slices meanwhile is made
// again rather than mixing runners before and after it), and runners deleted off the window's
// thread break a rule that is told.
TEST_F(ListMenuTest, ASelectionChangesAndLeavesThroughTheDocument) {
  m_doc.m_userFieldDescs[0].m_strLabel = "Taille";
  m_doc.m_userFieldDescs[0].m_strAllowed = "A/B";
  AddRunner(1);
  AddRunner(2);
  AddRunner(3);
  Open();
  SelectBibs({1, 2});
  const uint64_t before = m_doc.GetManyRunnersChanges();
  Choose(6000 + 1);
  EXPECT_EQ(m_doc.FindRunnerWithBib(1)->GetUserField(0), "A");
  EXPECT_EQ(m_doc.FindRunnerWithBib(2)->GetUserField(0), "A");
  EXPECT_GT(m_doc.GetManyRunnersChanges(), before) << "a value given to the selection";

  // Off the window's thread the question takes its default answer (Yes) and is shown later.
  SelectBibs({3});
  static_cast<void>(BuildMenu());
  EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
      std::thread([this] {
        static_cast<void>(
            ExecuteRunnerMenuOp(m_doc, View(), kDelete, "Supprimer le coureur", m_lists));
      }).join(),
      "runners taken out off the window's thread");
  m_backend.QueueAnswer(ui::IDYES, "Supprimer le coureur");
  m_backend.RunPostedCalls();
  EXPECT_EQ(m_doc.FindRunnerWithBib(3), nullptr) << "the work goes on";
  EXPECT_EQ(m_doc.GetRunnerList().size(), 2u);
}

// --- Inserted detections -------------------------------------------------------------------

class InsertedDetectionsTest : public ListMenuTest {
 protected:
  void SetUp() override {
    ListMenuTest::SetUp();
    CCourse& race = *m_doc.GetCourseList()[0];
    race.GetDetector(0).m_strId = "31";
    race.GetDetector(1).m_strId = "A";
    race.m_wDetectorCount = 2;
    CChrono midnight;
    midnight.SetToStartOfToday();
    race.m_startTime = midnight + ListMenusTime(9, 0, 0);
    AddRunner(12, 0, "DOUZE");
    AddRunner(7, 0, "SEPT");
  }
  // Runs what waits in the queue, as the detection-processing thread does.
  std::vector<std::string> RunQueue() {
    std::vector<std::string> lines;
    while (auto command = PopDetectionCommand()) {
      lines.push_back(command->m_strCommand);
      ProcessDetectionCommand(std::move(command));
    }
    return lines;
  }
  std::vector<int32_t> SelectedBibs() {
    std::vector<CItem*> items;
    View().GetSelectedObjects(items);
    std::vector<int32_t> bibs;
    for (CItem* item : items) bibs.push_back(static_cast<CRunner*>(item)->m_nBib);
    return bibs;
  }
  void Insert(const std::string& detector, const CChrono& time) {
    const std::vector<int32_t> expected = SelectedBibs();
    SetRunnerMenuDialogs(WithInsert([detector, time, expected](
                                                  const std::vector<int32_t>& bibs,
                                                  InsertedDetections& values) {
      EXPECT_EQ(bibs, expected) << "in selection order";
      values.strDetector = detector;
      values.time = time;
      return true;
    }));
    Choose(kInsertDetections, 0);
  }

  testkit::ScopedClock m_clock{2026, 5, 12, 10, 30, 0};
};

TEST_F(InsertedDetectionsTest, OneLinePerBibInSelectionOrder) {
  EXPECT_EQ(FormatInsertedDetections({12, 7}, "31", ListMenusTime(10, 0, 0)),
            (std::vector<std::string>{"AddDozClock(1 31 12 1 10:00:00.00)",
                                      "AddDozClock(1 31 7 1 10:00:00.00)"}));
  Open();
  // The selection's order is the rows' order.
  SelectBibs({12, 7});
  const std::vector<int32_t> bibs = SelectedBibs();
  ASSERT_EQ(bibs.size(), 2u);
  Insert("31", ListMenusTime(10, 0, 0));
  std::vector<std::string> expected;
  for (int32_t bib : bibs)
    expected.push_back("AddDozClock(1 31 " + std::to_string(bib) + " 1 10:00:00.00)");
  EXPECT_EQ(RunQueue(), expected);
}

TEST_F(InsertedDetectionsTest, WithAChipTableLoadedBothPassingsLand) {
  const fs::path table = m_root.Path() / "dagtable.dtb";
  {
    std::ofstream out(table);
    out << "E200341201 12\nE200341299 500\n";
  }
  ASSERT_EQ(LoadChipTable(table.string()), 1);
  Open();
  SelectBibs({12, 7});
  Insert("31", ListMenusTime(10, 0, 0));
  RunQueue();
  CDocLocker lock("test");
  for (int32_t bib : {12, 7}) {
    SCOPED_TRACE(bib);
    const CRunner* runner = m_doc.FindRunnerWithBib(bib);
    ASSERT_EQ(runner->m_passings.size(), 1u);
    EXPECT_EQ(runner->m_passings[0]->m_strDetector, "31");
    EXPECT_EQ(runner->m_passings[0]->m_time, ListMenusTime(10, 0, 0));
  }
  EXPECT_NE(m_frame->GetStatusText(0).find("acceptée"), std::string::npos)
      << m_frame->GetStatusText(0);
}

TEST_F(InsertedDetectionsTest, RefusedIdsQueueNothing) {
  Open();
  SelectBibs({12, 7});
  for (const std::string& id : {std::string(), std::string("A B"), std::string("a)"),
                               std::string("a\tb"), std::string("(a"), std::string("a\x01")}) {
    SCOPED_TRACE(id);
    std::string reason;
    EXPECT_FALSE(CheckDetectorIdText(id, reason));
    EXPECT_FALSE(reason.empty());
    m_backend.QueueAnswer(ui::IDOK, "identifiant");
    Insert(id, ListMenusTime(10, 0, 0));
    EXPECT_EQ(GetQueuedDetectionCommandCount(), 0);
  }
  std::string reason;
  EXPECT_TRUE(CheckDetectorIdText("31", reason));
  EXPECT_TRUE(CheckDetectorIdText("Arrivée-2", reason));
}

TEST_F(InsertedDetectionsTest, ARefusedLineIsReported) {
  Open();
  SelectBibs({12, 7});
  SetDetectionServerSuspended(true);
  Insert("31", ListMenusTime(10, 0, 0));
  RunQueue();
  SetDetectionServerSuspended(false);
  const std::string status = m_frame->GetStatusText(0);
  EXPECT_NE(status.find("refusée"), std::string::npos) << status;
  EXPECT_NE(status.find("ERR:301"), std::string::npos) << status;
  EXPECT_TRUE(m_doc.FindRunnerWithBib(7)->m_passings.empty());
}

TEST_F(InsertedDetectionsTest, ACancelledDialogQueuesNothingButReRanks) {
  Open();
  SelectBibs({12});
  int calls = 0;
  SetRunnerMenuDialogs(WithInsert([&calls](const std::vector<int32_t>& bibs,
                                                     InsertedDetections&) {
    ++calls;
    EXPECT_EQ(bibs, std::vector<int32_t>{12});
    return false;
  }));
  Choose(kInsertDetections, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(GetQueuedDetectionCommandCount(), 0);
  EXPECT_TRUE(m_doc.IsModified()) << "close A runs whatever the dialog's end";
}

// --- Right click ---------------------------------------------------------------------------

TEST_F(ListMenuTest, ARightClickOpensTheMenuOfTheListShown) {
  AddRunner(1);
  AddRunner(2);
  Open();
  SelectBibs({1, 2});
  m_backend.QueueMenuChoice(ListMenusId(kMarkFirst));  // disqualified
  m_backend.QueueAnswer(ui::IDYES, "Marquer Disqualifié\nCette opération concerne 2 coureur(s)");
  ASSERT_TRUE(List().UserContextMenu(0, {100, 100}));
  EXPECT_EQ(Runner(0).m_bDisqualified, 1);
  EXPECT_EQ(Runner(1).m_bDisqualified, 1);
  EXPECT_EQ(GetMenuOpCount(), 0u) << "the list holds records only while a menu is open";
  ASSERT_FALSE(m_backend.MenusShown().empty());
  // Dismissed: nothing.
  m_backend.QueueMenuChoice(0);
  ASSERT_TRUE(List().UserContextMenu(0, {100, 100}));
  EXPECT_EQ(GetMenuOpCount(), 0u);
  // The race list has no menu of its own here; the club list has one.
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_CLUBS));
  m_backend.QueueMenuChoice(0);
  ASSERT_TRUE(List().UserContextMenu(-1, {100, 100}));
  EXPECT_NE(m_backend.MenusShown().back().find("Inclure dans le classement"), std::string::npos);
}

// --- Club menu -----------------------------------------------------------------------------

TEST_F(ListMenuTest, ClubMenuWithNothingSelectedGreysEditAndDelete) {
  Open();
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_CLUBS));
  View().SelectObjects({});
  ClearMenuOps();
  ui::Menu menu;
  ASSERT_TRUE(BuildClubMenu(View().GetSelectedCount(), menu));
  EXPECT_FALSE(menu.FindItem(ListMenusId(club_menu::kEdit))->enabled);
  EXPECT_FALSE(menu.FindItem(ListMenusId(club_menu::kDelete))->enabled);
  EXPECT_TRUE(menu.FindItem(ListMenusId(club_menu::kInclude))->enabled);
  ClearMenuOps();
  // An inclusion then asks about 0 clubs and changes nothing.
  m_backend.QueueAnswer(ui::IDYES, "concerne 0 clubs(s)");
  const ListMenuOutcome outcome =
      ExecuteClubMenuOp(m_doc, View(), club_menu::kExclude, "Ne pas inclure");
  EXPECT_EQ(outcome.count, 0);
  for (const auto& club : m_doc.GetTeamList()) EXPECT_EQ(club->m_bInTeamRanking, 1);
}

TEST_F(ListMenuTest, ClubMenuDeletesThreeAfterOneQuestion) {
  AddRunner(1);
  Runner(0).m_pTeam = m_doc.GetTeamList()[0].get();  // a club in use: no second question
  Open();
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_CLUBS));
  View().SelectAllRows();
  ASSERT_EQ(View().GetSelectedCount(), 3);
  ClearMenuOps();
  ui::Menu menu;
  ASSERT_TRUE(BuildClubMenu(3, menu));
  EXPECT_FALSE(menu.FindItem(ListMenusId(club_menu::kEdit))->enabled);
  EXPECT_TRUE(menu.FindItem(ListMenusId(club_menu::kDelete))->enabled);
  ClearMenuOps();
  m_backend.QueueAnswer(ui::IDYES, "concerne 3 clubs(s)");
  const ListMenuOutcome outcome =
      ExecuteClubMenuOp(m_doc, View(), club_menu::kDelete, "Supprimer le club");
  EXPECT_TRUE(outcome.applied);
  EXPECT_TRUE(m_doc.GetTeamList().empty());
  EXPECT_EQ(List().GetItemCount(), 0);
  EXPECT_EQ(Runner(0).m_pTeam, nullptr);
  EXPECT_EQ(m_backend.Questions().size(), 1u) << "one question only";
}

TEST_F(ListMenuTest, ClubExclusionRepaintsAndMarksModified) {
  Open();
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_CLUBS));
  View().SelectObjects({m_doc.GetTeamList()[2].get()});
  m_backend.QueueMenuChoice(ListMenusId(club_menu::kExclude));
  m_backend.QueueAnswer(ui::IDYES, "concerne 1 clubs(s)");
  ASSERT_TRUE(List().UserContextMenu(0, {10, 10}));
  EXPECT_EQ(m_doc.GetTeamList()[2]->m_bInTeamRanking, 0);
  EXPECT_EQ(m_doc.GetTeamList()[0]->m_bInTeamRanking, 1);
  EXPECT_TRUE(m_doc.IsModified());
  EXPECT_EQ(View().GetSelectedObject(), m_doc.GetTeamList()[2].get());
}

// --- Navigation ----------------------------------------------------------------------------

class NavigationTest : public ListMenuTest {
 protected:
  // Runners 1 to 6 of a race with a start and an arrival detector; runners 3 and 5 have two
  // arrival passings.
  void SetUp() override {
    ListMenuTest::SetUp();
    GiveStartAndArrival(*m_doc.GetCourseList()[0]);
    for (int32_t bib = 1; bib <= 6; ++bib) {
      CRunner& runner = AddRunner(bib);
      runner.m_passings.push_back(std::make_unique<CIntermChrono>(ListMenusTime(9, 0, 0), "S", 1));
      runner.m_passings.push_back(
          std::make_unique<CIntermChrono>(ListMenusTime(10, 0, bib), "A", 1));
      if (bib == 3 || bib == 5)
        runner.m_passings.push_back(
            std::make_unique<CIntermChrono>(ListMenusTime(10, 5, bib), "A", 1));
    }
  }
  // As the user sees it: the states of the commands once a menu of the bar opens.
  bool Enabled(int32_t id) {
    m_frame->UserMenuOpen();
    return m_frame->IsCommandEnabled(id);
  }
  void SelectRowOnly(int32_t row) {
    List().ClearSelection();
    List().SelectRow(row, true);
  }
};

TEST_F(NavigationTest, TheErrorCommandsFollowTheirEnableRule) {
  Open();
  std::string reason;
  ASSERT_NE(Runner(2).CheckDetections(reason), 0) << "runner 3 has an error";
  ASSERT_EQ(Runner(0).CheckDetections(reason), 0) << reason;
  struct Case {
    std::vector<int32_t> rows;
    bool next;
    bool previous;
    const char* why;
  };
  const Case kCases[] = {
      {{0}, true, false, "first row"},
      {{5}, false, true, "last row"},
      {{3}, true, true, "between the two"},
      {{1, 3}, false, false, "two rows selected"},
      {{}, false, false, "none selected"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    List().ClearSelection();
    for (int32_t row : c.rows) List().SelectRow(row, true);
    EXPECT_EQ(Enabled(ID_NEXT_RUNNER_IN_ERROR), c.next);
    EXPECT_EQ(Enabled(ID_PREVIOUS_RUNNER_IN_ERROR), c.previous);
    EXPECT_EQ(m_frame->UserKey(ui::ACC_CTRL, ui::KEY_F1 + 7), c.next);
  }
  // The other lists: disabled, and the command does nothing.
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_RACES));
  SelectRowOnly(0);
  EXPECT_FALSE(Enabled(ID_NEXT_RUNNER_IN_ERROR));
  EXPECT_FALSE(Enabled(ID_PREVIOUS_RUNNER_IN_ERROR));
  EXPECT_FALSE(m_frame->UserKey(ui::ACC_CTRL, ui::KEY_F1 + 7));
}

TEST_F(NavigationTest, NextStopsAtTheFirstErrorAndShowsItsCheckText) {
  Open();
  SelectRowOnly(0);
  ASSERT_TRUE(m_frame->UserKey(ui::ACC_CTRL, ui::KEY_F1 + 7));
  EXPECT_EQ(static_cast<CRunner*>(View().GetSelectedObject())->m_nBib, 3);
  std::string reason;
  ASSERT_NE(Runner(2).CheckDetections(reason), 0);
  ASSERT_FALSE(m_backend.Popups().empty());
  EXPECT_EQ(m_backend.Popups().back().text, reason);
  ASSERT_TRUE(m_frame->UserKey(ui::ACC_CTRL, ui::KEY_F1 + 7));
  EXPECT_EQ(static_cast<CRunner*>(View().GetSelectedObject())->m_nBib, 5);
  ASSERT_TRUE(m_frame->UserKey(ui::ACC_CTRL, ui::KEY_F1 + 6));
  EXPECT_EQ(static_cast<CRunner*>(View().GetSelectedObject())->m_nBib, 3);
  EXPECT_EQ(View().GetSelectedCount(), 1);
}

// A race over midnight timed without the after-midnight setting: bib 2's finish came as a time
// of day earlier than the start and is held aside from his race time. He has no time, and the
// next-error key stops at him before bib 3, telling why.
TEST_F(NavigationTest, APassingBeforeTheStartIsAnErrorTheNextKeyFinds) {
  CCourse& race = *m_doc.GetCourseList()[0];
  race.m_startTime = ListMenusTime(9, 0, 0);
  for (int i = 0; i < 2; ++i) race.GetDetector(i).m_referenceTime = ListMenusTime(9, 0, 0);
  Runner(1).m_passings.back()->m_time = ListMenusTime(0, 0, 10);
  Open();
  SelectRowOnly(0);
  ASSERT_TRUE(m_frame->UserKey(ui::ACC_CTRL, ui::KEY_F1 + 7));
  EXPECT_EQ(static_cast<CRunner*>(View().GetSelectedObject())->m_nBib, 2);
  ASSERT_FALSE(m_backend.Popups().empty());
  EXPECT_EQ(m_backend.Popups().back().text, "Détection antérieure au départ sur un détecteur... [A]");
  ASSERT_TRUE(m_frame->UserKey(ui::ACC_CTRL, ui::KEY_F1 + 7));
  EXPECT_EQ(static_cast<CRunner*>(View().GetSelectedObject())->m_nBib, 3);
}

// The rows' answers are kept while the data stays as it is: a sort moves the runners to other
// rows without changing them, and the answers follow the runners, not the rows.
TEST_F(NavigationTest, TheAnswersFollowTheRunnersWhenTheListIsSorted) {
  Open();
  CAppListCtrl& list = View().GetListCtrl();
  ASSERT_TRUE(list.SortByColumn(2, true));
  SelectRowOnly(5);  // bib 6: bib 5 before it is in error
  EXPECT_FALSE(Enabled(ID_NEXT_RUNNER_IN_ERROR));
  EXPECT_TRUE(Enabled(ID_PREVIOUS_RUNNER_IN_ERROR));
  SelectRowOnly(0);  // bib 1: bib 3 after it
  EXPECT_TRUE(Enabled(ID_NEXT_RUNNER_IN_ERROR));
  // Bibs 6 to 1: the rows that held bibs 3 and 5 hold bibs 4 and 2, both without an error.
  ASSERT_TRUE(list.SortByColumn(2, false));
  SelectRowOnly(3);  // bib 3: bibs 2 and 1 after it, bib 5 before it
  EXPECT_FALSE(Enabled(ID_NEXT_RUNNER_IN_ERROR));
  EXPECT_TRUE(Enabled(ID_PREVIOUS_RUNNER_IN_ERROR));
  SelectRowOnly(2);  // bib 4: bib 3 after it
  EXPECT_TRUE(Enabled(ID_NEXT_RUNNER_IN_ERROR));
}

TEST_F(NavigationTest, TheCachedAnswerFollowsTheData) {
  Open();
  SelectRowOnly(3);  // bib 4: bib 5 after it has an error
  EXPECT_TRUE(Enabled(ID_NEXT_RUNNER_IN_ERROR));
  // The extra arrivals of bibs 3 and 5 removed: the runners changed, the answer with them.
  {
    CDocLocker lock("test");
    for (size_t i : {2u, 4u}) Runner(i).m_passings.pop_back();
  }
  // As the detections' push does: each runner it changed is marked.
  for (size_t i : {2u, 4u}) View().MarkItemChanged(Runner(i));
  EXPECT_FALSE(Enabled(ID_NEXT_RUNNER_IN_ERROR));
  EXPECT_FALSE(Enabled(ID_PREVIOUS_RUNNER_IN_ERROR));
  // An error appears again, after the row and then before it: each opening of a menu sees it,
  // though the answers of the last opening were kept for the rows as they were.
  struct Step {
    size_t runner;
    bool next;
    bool previous;
    const char* why;
  };
  const Step kSteps[] = {
      {5, true, false, "bib 6 after the row gets a second arrival"},
      {1, true, true, "bib 2 before the row gets one too"},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.why);
    {
      CDocLocker lock("test");
      Runner(step.runner)
          .m_passings.push_back(std::make_unique<CIntermChrono>(ListMenusTime(10, 9, 0), "A", 1));
    }
    View().MarkItemChanged(Runner(step.runner));
    EXPECT_EQ(Enabled(ID_NEXT_RUNNER_IN_ERROR), step.next);
    EXPECT_EQ(Enabled(ID_PREVIOUS_RUNNER_IN_ERROR), step.previous);
  }
  // Gone once more: the menus follow within one update as well as across updates.
  {
    CDocLocker lock("test");
    for (size_t i : {1u, 5u}) Runner(i).m_passings.pop_back();
  }
  for (size_t i : {1u, 5u}) View().MarkItemChanged(Runner(i));
  EXPECT_FALSE(Enabled(ID_NEXT_RUNNER_IN_ERROR));
  EXPECT_FALSE(Enabled(ID_PREVIOUS_RUNNER_IN_ERROR));
}

// The race filter changes the rows only: the sort the user chose stays, each race's runners in
// its order, and the list's layout is not written to the settings for it.
TEST_F(NavigationTest, TheRaceFilterKeepsTheSortAndWritesNoSetting) {
  AddRunner(7, 1);  // the other race
  Open();
  CAppListCtrl& list = View().GetListCtrl();
  ASSERT_TRUE(list.SortByColumn(2, false));
  const std::string key = list.GetListName() + "SortColumn";
  const int32_t stored = GetSettingInt(CRimboView::kLayoutSection, key, 999);
  const auto bibs = [&] {
    std::vector<int32_t> out;
    for (int32_t row = 0; row < list.GetRowCount(); ++row)
      out.push_back(static_cast<CRunner*>(list.GetRowData(row))->m_nBib);
    return out;
  };
  struct Case {
    CCourse* race;
    std::vector<int32_t> bibs;
  };
  const Case kCases[] = {{m_doc.GetCourseList()[0].get(), {6, 5, 4, 3, 2, 1}},
                         {m_doc.GetCourseList()[1].get(), {7}},
                         {nullptr, {7, 6, 5, 4, 3, 2, 1}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.race != nullptr ? c.race->m_strName : "all races");
    View().SetRaceFilter(c.race);
    View().OnCbCourseChange();
    EXPECT_EQ(bibs(), c.bibs);
    bool ascending = true;
    EXPECT_EQ(list.GetSortColumn(ascending), 2);
    EXPECT_FALSE(ascending);
    EXPECT_EQ(list.GetFirstSelectedRow(), 0);
    EXPECT_EQ(GetSettingInt(CRimboView::kLayoutSection, key, 999), stored);
  }
}

// The race filter fills the list again with the same runners: the answers follow the runners
// through it, and a runner changed meanwhile (a detection, an edit) is checked again.
TEST_F(NavigationTest, TheAnswersFollowTheRunnersThroughTheRaceFilter) {
  AddRunner(7, 1);  // the other race
  Open();
  const auto filter = [&](CCourse* race) {
    View().SetRaceFilter(race);
    View().OnCbCourseChange();
  };
  CCourse* first = m_doc.GetCourseList()[0].get();
  filter(first);
  SelectRowOnly(0);
  EXPECT_TRUE(Enabled(ID_NEXT_RUNNER_IN_ERROR));
  // Bibs 3 and 5 mended as a detection mends them, then all races shown.
  {
    CDocLocker lock("test");
    for (size_t i : {2u, 4u}) Runner(i).m_passings.pop_back();
  }
  for (size_t i : {2u, 4u}) View().MarkItemChanged(Runner(i));
  filter(nullptr);
  SelectRowOnly(0);
  EXPECT_FALSE(Enabled(ID_NEXT_RUNNER_IN_ERROR));
  // Bib 6 given a second arrival and the list refreshed as an edit does; its race alone.
  {
    CDocLocker lock("test");
    Runner(5).m_passings.push_back(
        std::make_unique<CIntermChrono>(ListMenusTime(10, 9, 0), "A", 1));
  }
  View().RefreshView(true);
  filter(first);
  SelectRowOnly(0);
  EXPECT_TRUE(Enabled(ID_NEXT_RUNNER_IN_ERROR));
  SelectRowOnly(5);
  EXPECT_FALSE(Enabled(ID_NEXT_RUNNER_IN_ERROR));
  EXPECT_FALSE(Enabled(ID_PREVIOUS_RUNNER_IN_ERROR)) << "bib 6 itself is not looked at";
}

// The commands' states are updated every second while detections arrive: the search through
// the runners lets a waiting detection in between its holds, so that one coming during the
// search is seen by it, rather than waiting for the search's end.
TEST_F(NavigationTest, ADetectionGetsInWhileTheCommandsLookForARunnerInError) {
  // Runners without an error after bib 6: the search from bib 6 looks through all of them.
  constexpr int32_t kMore = 60000;
  for (int32_t bib = 7; bib < 7 + kMore; ++bib) {
    CRunner& runner = AddRunner(bib);
    runner.m_passings.push_back(std::make_unique<CIntermChrono>(ListMenusTime(9, 0, 0), "S", 1));
  }
  CRunner& last = *m_doc.GetRunnerList().back();
  Open();
  SelectRowOnly(5);  // bib 6
  ASSERT_EQ(static_cast<CRunner*>(View().GetSelectedObject())->m_nBib, 6);
  std::atomic<bool> inUpdate{true};
  std::atomic<bool> during{false};
  g_detectionQueued = false;
  g_detectionIn = false;
  // The detection is queued work for the lock, as the link's processing thread tells it.
  SetDocLockWorkProbe([] {
    g_detectionQueued = true;
    return !g_detectionIn.load();
  });
  const std::thread::id window = std::this_thread::get_id();
  // A detection that comes once the window holds the competition: the last runner's second
  // arrival, marked as the push marks it.
  std::thread detection([&] {
    while (inUpdate && !g_detectionQueued) {
      const std::optional<DocLockHolder> holder = GetDocLockHolder();
      if (holder && holder->thread == window) break;
      std::this_thread::yield();
    }
    if (!inUpdate) return;
    CDocLocker lock("AddDozTime");
    during = inUpdate.load();
    last.m_passings.push_back(std::make_unique<CIntermChrono>(ListMenusTime(10, 0, 0), "A", 1));
    last.m_passings.push_back(std::make_unique<CIntermChrono>(ListMenusTime(10, 5, 0), "A", 1));
    View().MarkItemChanged(last);
    g_detectionIn = true;
  });
  m_frame->UserMenuOpen();
  const bool next = m_frame->IsCommandEnabled(ID_NEXT_RUNNER_IN_ERROR);
  inUpdate = false;
  detection.join();
  SetDocLockWorkProbe(nullptr);
  ASSERT_TRUE(g_detectionIn) << "the detection never got the competition";
  EXPECT_TRUE(during) << "the detection waited for the whole update";
  EXPECT_TRUE(next) << "the search did not see the runner the detection changed";
  std::string reason;
  EXPECT_NE(last.CheckDetections(reason), 0);
}

// The re-ranking that follows a pause of the detections moves ranks, never what a runner's check
// reads: the answers kept for the runners stay through it, and only a runner a detection changed
// meanwhile is checked again.
TEST_F(NavigationTest, TheReRankingKeepsTheRunnersAnswers) {
  for (int32_t bib = 7; bib <= 300; ++bib) {
    CRunner& runner = AddRunner(bib);
    runner.m_passings.push_back(std::make_unique<CIntermChrono>(ListMenusTime(9, 0, 0), "S", 1));
    // Times in the other order of the bibs: the ranking turns the list round.
    runner.SetRawTime(ListMenusTime(1, (400 - bib) / 60, (400 - bib) % 60));
  }
  for (size_t i : {2u, 4u}) Runner(i).m_passings.pop_back();  // none in error
  Open();
  SelectRowOnly(0);  // the search forward looks through every runner after the first row
  EXPECT_FALSE(Enabled(ID_NEXT_RUNNER_IN_ERROR));
  const uint64_t checks = View().GetDetectionChecksMade();
  ASSERT_EQ(checks, 299u);
  const auto reRank = [&] {
    View().RestartRecomputeTimer(0);
    m_backend.AdvanceTime(std::chrono::milliseconds(30));
  };
  reRank();
  ASSERT_EQ(m_doc.GetRunnerList().front()->m_nBib, 300) << "the ranking ran";
  EXPECT_FALSE(Enabled(ID_NEXT_RUNNER_IN_ERROR));
  EXPECT_EQ(View().GetDetectionChecksMade(), checks) << "no runner was checked again";
  // A second arrival for bib 150, as a detection brings it, then the pause and the ranking.
  CRunner& changed = *m_doc.FindRunnerWithBib(150);
  {
    CDocLocker lock("AddDozTime");
    changed.m_passings.push_back(std::make_unique<CIntermChrono>(ListMenusTime(10, 0, 0), "A", 1));
    changed.m_passings.push_back(std::make_unique<CIntermChrono>(ListMenusTime(10, 5, 0), "A", 1));
  }
  View().MarkItemChanged(changed);
  reRank();
  EXPECT_TRUE(Enabled(ID_NEXT_RUNNER_IN_ERROR));
  EXPECT_EQ(View().GetDetectionChecksMade(), checks + 1) << "bib 150 alone was checked again";
}

// A race started or re-timed changes what its runners' checks say without a detection naming
// them: the answers follow at the next update.
TEST_F(NavigationTest, TheAnswersFollowARaceStartedWithoutAMark) {
  CCourse& race = *m_doc.GetCourseList()[0];
  race.GetDetector(2).m_strId = "I";
  race.GetDetector(2).m_wRole = CDozDetector::kRoleIntermediate;
  race.GetDetector(2).m_nMinPassings = 2;
  race.m_wDetectorCount = 3;
  race.m_startTime = CChrono();
  for (size_t i : {2u, 4u}) Runner(i).m_passings.pop_back();
  // Bib 6 passed the intermediate once of twice: an error once its race has started.
  Runner(5).m_passings.push_back(std::make_unique<CIntermChrono>(ListMenusTime(9, 30, 0), "I", 1));
  Open();
  SelectRowOnly(0);
  EXPECT_FALSE(Enabled(ID_NEXT_RUNNER_IN_ERROR));
  {
    CDocLocker lock("StartRace");
    race.m_startTime = ListMenusTime(9, 0, 0);
  }
  EXPECT_TRUE(Enabled(ID_NEXT_RUNNER_IN_ERROR));
  {
    CDocLocker lock("StartRace");
    race.m_startTime = CChrono();
  }
  EXPECT_FALSE(Enabled(ID_NEXT_RUNNER_IN_ERROR));
}

TEST_F(NavigationTest, PodiumsOfEveryCategorySelected) {
  // Two categories of five runners each, with times; runners 1 to 6 above are left without a
  // time (no rank).
  for (int32_t i = 0; i < 10; ++i) {
    CRunner& runner = AddRunner(100 + i, 1);
    runner.SetCategory(static_cast<uint16_t>(i < 5 ? 7 : 8));
    runner.SetRawTime(ListMenusTime(1, 0, i));
  }
  Open();
  ASSERT_TRUE(m_frame->UserKey(ui::ACC_CTRL | ui::ACC_SHIFT, 'A'));
  std::vector<CItem*> selected;
  View().GetSelectedObjects(selected);
  std::vector<int32_t> bibs;
  for (CItem* item : selected) bibs.push_back(static_cast<CRunner*>(item)->m_nBib);
  std::sort(bibs.begin(), bibs.end());
  EXPECT_EQ(bibs, (std::vector<int32_t>{100, 101, 102, 105, 106, 107}));
}

TEST_F(NavigationTest, ListEndsScrollWithoutChangingTheSelection) {
  for (int32_t bib = 7; bib <= 500; ++bib) AddRunner(bib);
  Open();
  SelectRowOnly(10);
  EXPECT_TRUE(Enabled(ID_VIEW_LIST_BOTTOM));
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_LIST_BOTTOM));
  const int32_t perPage = List().GetCountPerPage();
  EXPECT_GE(List().GetTopRow() + perPage, 500) << "row 499 is on screen";
  EXPECT_EQ(List().GetSelectedRows(), std::vector<int32_t>{10});
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_LIST_TOP));
  EXPECT_EQ(List().GetTopRow(), 0);
  EXPECT_EQ(List().GetSelectedRows(), std::vector<int32_t>{10});
  // An empty list disables both.
  static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
  View().Refresh(true);
  EXPECT_FALSE(Enabled(ID_VIEW_LIST_TOP));
  EXPECT_FALSE(Enabled(ID_VIEW_LIST_BOTTOM));
}

}  // namespace
