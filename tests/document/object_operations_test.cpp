/*
 * Runs the document's object commands without a real user interface: finding or making items by
 * name, inserting, creating, editing and deleting them, replaying passings when a race changes,
 * and ranking. Tests fill m_doc through the fixture's helpers, script the fake dialogs and queue
 * message answers, then read the lists, the modified flag and what the fake windows recorded. A
 * dialog fake without an answer function acts as a cancelled dialog. Two tests share the document
 * with a second thread, which is joined before the lists are read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "document/doc_fakes.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "model/passings_aside.h"
#include "model/runner.h"
#include "model/sponsor.h"
#include "model/team.h"
#include "services/doc_locker.h"
#include "operations/settings_commands.h"
#include "services/globals.h"
#include "services/logging.h"
#include "testkit/testkit.h"
#include "ui/services.h"

namespace {

using doctest::FakeDialogs;
using doctest::FakeWindows;

// Serves for clock times such as 9:41 and also for durations or detector clocks counted from the
// race start, such as 0:41.
CChrono ObjectOperationsAt(int h, int m, int s = 0) {
  CChrono time;
  time.SetTime(h, m, s, 0);
  return time;
}

// The log window's race-change lines while it lives.
class RaceChangeLog : public ILogWindowOutput {
 public:
  // Installs itself as the log output for the whole process, and the destructor leaves none
  // installed, so only one such object should live at a time.
  RaceChangeLog() { SetLogWindowOutput(this); }
  ~RaceChangeLog() override { SetLogWindowOutput(nullptr); }
  void EnsureCreated() override {}
  void PostLine(uint16_t, std::string line) override {
    // Other log lines are dropped, so that lines counts race changes alone.
    if (line.find("Changement de course") == std::string::npos) return;
    ++lines;
    text += line;
  }
  int lines = 0;
  std::string text;
};

// The fakes are declared before m_doc, which holds pointers to them, so they are destroyed after
// it. Whether the lock was held during a question is checked in single tests here, not in the
// destructor.
class ObjectOperationsTest : public ::testing::Test {
 protected:
  ObjectOperationsTest() {
    m_doc.SetWindows(&m_windows);
    m_doc.SetObjectDialogs(&m_dialogs);
  }
  // Fails a test whose queued answers were not all asked for, so each QueueAnswer also states that
  // the question has to appear.
  ~ObjectOperationsTest() override { EXPECT_EQ(m_ui.UnusedAnswers(), ""); }

  // The race starts at 9:00, which the time checks build on, and has no detector unless an arrival
  // is named. It goes straight into the list, past the document's own commands.
  CCourse& AddRace(const char* name, const char* arrival = nullptr) {
    m_doc.GetCourseList().push_back(std::make_unique<CCourse>());
    CCourse& race = *m_doc.GetCourseList().back();
    race.m_strName = name;
    race.m_startTime = ObjectOperationsAt(9, 0);
    if (arrival != nullptr) AddDetector(race, arrival, CDozDetector::kRoleArrival);
    return race;
  }
  static void AddDetector(CCourse& race, const char* id, uint16_t role) {
    // The count is both the index of the next free slot and the number in use: the first call
    // fills slot 0 and leaves the count at 1.
    CDozDetector& d = race.GetDetector(race.m_wDetectorCount++);
    d.m_strId = id;
    d.m_wRole = role;
  }
  CRunner& AddRunner(CCourse* race, int32_t bib, const char* last = "X") {
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    // Relies on AddRunner placing the new runner last; the fields are filled in afterwards through
    // this reference.
    CRunner& runner = *m_doc.GetRunnerList().back();
    runner.m_pCourse = race;
    runner.m_nBib = bib;
    runner.m_strLastName = last;
    runner.m_strFirstName = "Y";
    return runner;
  }
  // Stores the name exactly as given, without the trimming and upper-casing of the find-or-create
  // methods.
  CTeam& AddClub(const char* name) {
    m_doc.GetTeamList().push_back(std::make_unique<CTeam>());
    m_doc.GetTeamList().back()->m_strName = name;
    return *m_doc.GetTeamList().back();
  }
  // The bibs in list order, so a comparison checks both who is left and how the list is sorted.
  std::vector<int32_t> Bibs() const {
    std::vector<int32_t> bibs;
    for (const auto& runner : m_doc.GetRunnerList()) bibs.push_back(runner->m_nBib);
    return bibs;
  }

  testkit::DataRoot m_root;
  doctest::LockWatchingBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  FakeWindows m_windows;
  FakeDialogs m_dialogs;
  CRimboDoc m_doc;
};

}  // namespace

// Find-or-create by name: trimmed, upper case (accented letters too), then compared exactly.
TEST_F(ObjectOperationsTest, FindOrCreateByName) {
  CTeam* mixedCase = m_doc.AddMarkerByName("x");  // made "X": the next rows start from it
  ASSERT_NE(mixedCase, nullptr);
  m_doc.GetMarkerList().push_back(std::make_unique<CTeam>());
  // The rows build on each other. With "X" and this one the list holds two markers, so the first
  // row, which finds no exact match, brings it to 3.
  m_doc.GetMarkerList().back()->m_strName = "Club A";  // as a file may store it
  struct Case {
    const char* name;
    const char* found;
    size_t markersAfter;
    const char* why;
  };
  const Case kCases[] = {
      {"  club a ", "CLUB A", 3, "trimmed and upper-cased; \"Club A\" of the file is not it"},
      {"CLUB A", "CLUB A", 3, "the marker made just before"},
      {"club a", "CLUB A", 3, "case never makes a second one"},
      {"Stade Rennais Athlétisme", "STADE RENNAIS ATHLÉTISME", 4, "accents upper-cased as well"},
      {"stade rennais athlétisme", "STADE RENNAIS ATHLÉTISME", 4, "and found again"},
      {"CLUB  A", "CLUB  A", 5, "inner blanks count"},
      {"   ", nullptr, 5, "blanks only: none, nothing made"},
      {"", nullptr, 5, "empty: none"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CTeam* marker = m_doc.AddMarkerByName(c.name);
    if (c.found == nullptr) {
      // Blank or empty names give null, and the size check after the branches shows that no marker
      // was made.
      EXPECT_EQ(marker, nullptr);
    } else {
      ASSERT_NE(marker, nullptr);
      EXPECT_EQ(marker->m_strName, c.found);
      EXPECT_EQ(marker->GetItemKind(), CItem::kTeam);
    }
    EXPECT_EQ(m_doc.GetMarkerList().size(), c.markersAfter);
  }
  // Characters are counted and not bytes: 5, 7 and 10 letters with two blanks make 24, while the
  // accented letter takes two bytes in UTF-8.
  EXPECT_EQ(m_doc.m_nMarkerNameWidth, 24) << "raised to the longest name, 24 characters";
  EXPECT_EQ(m_doc.AddMarkerByName("b")->m_strName, "B");
  EXPECT_EQ(m_doc.m_nMarkerNameWidth, 24) << "never lowered";
}

TEST_F(ObjectOperationsTest, SponsorsAndNationTeamsByName) {
  CSponsor* shop = m_doc.AddSponsorByName(" Le Bon Shop ");
  ASSERT_NE(shop, nullptr);
  EXPECT_EQ(shop->m_strName, "LE BON SHOP");
  EXPECT_EQ(m_doc.AddSponsorByName("le bon shop"), shop);
  // "LE BON SHOP" after trimming: 2, 3 and 4 letters and two blanks. The blanks around the typed
  // name do not count.
  EXPECT_EQ(m_doc.m_nSponsorNameWidth, 11);
  EXPECT_EQ(m_doc.AddSponsorByName(" "), nullptr);

  m_doc.m_strNation = "FRA";
  // Nation teams differ from sponsors and markers here: an empty name is not refused but replaced
  // by m_strNation.
  CTeam* fra = m_doc.AddNationTeamByName("");
  ASSERT_NE(fra, nullptr);
  EXPECT_EQ(fra->m_strName, "FRA") << "an empty name stands for the default nation";
  EXPECT_EQ(m_doc.AddNationTeamByName(" fra"), fra);
  EXPECT_EQ(m_doc.GetNationTeamList().size(), 1u);
  // Wider than the three letters of "FRA": a width is only ever raised to fit a name, and this one
  // already had room.
  EXPECT_EQ(m_doc.m_nNationTeamNameWidth, 5);
}

// Bib 0 is "no bib": the finder of the document keeps its meaning, the lookup of a real bib
// never takes a runner without a bib for the runner of bib 0.
TEST_F(ObjectOperationsTest, BibZeroIsNoRunnersNumber) {
  AddRunner(nullptr, 12);
  CRunner& noBib = AddRunner(nullptr, 0);
  AddRunner(nullptr, 0);
  // Two runners have no bib, and the search by number returns the first of them in list order.
  EXPECT_EQ(m_doc.FindRunnerByNumber(0), &noBib);
  EXPECT_EQ(m_doc.FindRunnerWithBib(0), nullptr);
  // Negative numbers are refused in the same way as 0.
  EXPECT_EQ(m_doc.FindRunnerWithBib(-3), nullptr);
  EXPECT_EQ(m_doc.FindRunnerWithBib(12), m_doc.GetRunnerList()[0].get());
  EXPECT_EQ(m_doc.FindRunnerWithBib(13), nullptr);
}

// The list is chosen by the item's kind and not by its C++ class: a club and a marker are both
// CTeam objects, and only SetItemKind sends the second one to the markers.
TEST_F(ObjectOperationsTest, InsertObjectByItemKind) {
  CItem* runner = m_doc.InsertObject(std::make_unique<CRunner>(true));
  CItem* race = m_doc.InsertObject(std::make_unique<CCourse>());
  CItem* club = m_doc.InsertObject(std::make_unique<CTeam>());
  auto marker = std::make_unique<CTeam>();
  marker->SetItemKind(CItem::kMarker);
  // Ownership passes to the document; the pointer that comes back is for looking only and lasts as
  // long as the item stays in its list.
  CItem* markerItem = m_doc.InsertObject(std::move(marker));
  // The numbers select runners, races, clubs and markers in that order.
  EXPECT_EQ(m_doc.GetObjectList(0), std::vector<CItem*>{runner});
  EXPECT_EQ(m_doc.GetObjectList(1), std::vector<CItem*>{race});
  EXPECT_EQ(m_doc.GetObjectList(2), std::vector<CItem*>{club});
  EXPECT_EQ(m_doc.GetObjectList(3), std::vector<CItem*>{markerItem});
  EXPECT_TRUE(m_doc.GetObjectList(4).empty());
  EXPECT_FALSE(m_doc.IsModified()) << "the caller marks the change";
}

// Deletions that must not happen, and the questions asked on the way.
TEST_F(ObjectOperationsTest, DeleteRefusals) {
  CCourse& race = AddRace("10 km");
  CCourse& unused = AddRace("5 km");
  CRunner& runner = AddRunner(&race, 1);
  CTeam& club = AddClub("AC");
  runner.m_pTeam = &club;

  // A race with runners is refused with a plain message, while the unused race below gets a real
  // yes or no question.
  m_ui.QueueAnswer(ui::IDOK, "Cette course est référencée par des coureurs");
  EXPECT_FALSE(m_doc.DelObject(&race, true)) << "a race in use";
  m_ui.QueueAnswer(ui::IDNO, "Voulez-vous vraiment supprimer cette course ?");
  EXPECT_FALSE(m_doc.DelObject(&unused, true)) << "answered No";
  m_ui.QueueAnswer(ui::IDNO, "Voulez-vous vraiment supprimer ce coureur ?");
  EXPECT_FALSE(m_doc.DelObject(&runner, true));
  m_ui.QueueAnswer(ui::IDNO, "passeront en individuel");
  EXPECT_FALSE(m_doc.DelObject(&club, true));
  EXPECT_EQ(m_doc.GetCourseList().size(), 2u);
  EXPECT_EQ(m_doc.GetRunnerList().size(), 1u);
  EXPECT_EQ(m_doc.GetTeamList().size(), 1u);
  EXPECT_EQ(runner.m_pTeam, &club);
  EXPECT_FALSE(m_doc.IsModified());
  // No question was on screen while the competition was locked.
  EXPECT_EQ(m_ui.lockHeldDuringQuestion, std::vector<bool>(4, false));
}

// A club is not protected by its runners as a race is: after a Yes they go on without a club.
TEST_F(ObjectOperationsTest, DeletingAClubDetachesItsRunners) {
  CCourse& race = AddRace("10 km");
  CTeam& used = AddClub("AC");
  CTeam& unused = AddClub("EA");
  CRunner& runner = AddRunner(&race, 1);
  runner.m_pTeam = &used;
  // The windows show the clubs, so each deletion must also take its row out of the view, which
  // gives the two removed rows.
  m_windows.viewType = CItem::kTeam;
  EXPECT_TRUE(m_doc.DelObject(&unused, true)) << "nobody uses it: no question";
  m_ui.QueueAnswer(ui::IDYES, "passeront en individuel");
  EXPECT_TRUE(m_doc.DelObject(&used, true));
  // The club object is destroyed by the deletion, so a link left in place would point to freed
  // memory.
  EXPECT_EQ(runner.m_pTeam, nullptr);
  EXPECT_TRUE(m_doc.GetTeamList().empty());
  EXPECT_EQ(m_windows.removedRows.size(), 2u);
  EXPECT_TRUE(m_doc.IsModified());
  // A null item is answered with false and no question.
  EXPECT_FALSE(m_doc.DelObject(nullptr, true));
}

// A marker deleted while the lists are not swapped leaves the markers, and its runners lose it.
TEST_F(ObjectOperationsTest, DeletingAMarkerOutsideTheTeamList) {
  CTeam* marker = m_doc.AddMarkerByName("Mairie");
  CRunner& runner = AddRunner(nullptr, 1);
  runner.m_pMarker = marker;
  // Passing false deletes without asking, even though a runner uses the marker; no answer is
  // queued here.
  EXPECT_TRUE(m_doc.DelObject(marker, false));
  EXPECT_TRUE(m_doc.GetMarkerList().empty());
  EXPECT_EQ(runner.m_pMarker, nullptr);
}

TEST_F(ObjectOperationsTest, DeletingTheSelectedRaceSelectsAllRaces) {
  AddRace("10 km");
  CCourse& second = AddRace("5 km");
  // The first entry is deliberately named otherwise than the document names it. Finding "<toutes
  // les courses>" afterwards shows that the selector was filled anew, not just shortened by one
  // entry.
  m_windows.selectorItems = {{"<all>", nullptr}, {"10 km", m_doc.GetCourseList()[0].get()},
                             {"5 km", &second}};
  // Points at the race about to be deleted; after the rebuild index 2 no longer exists, so the
  // selection falls back to the first entry.
  m_windows.selectorIndex = 2;
  m_ui.QueueAnswer(ui::IDYES, "supprimer cette course");
  ASSERT_TRUE(m_doc.DelObject(&second, true));
  ASSERT_EQ(m_windows.selectorItems.size(), 2u);
  EXPECT_EQ(m_windows.selectorItems[0].text, "<toutes les courses>");
  EXPECT_EQ(m_windows.selectorIndex, 0);
}

// Three of four runners are deleted in one go. The percentages are rounded to the nearest number:
// 1 of 3 is 33, 2 of 3 is 67 and 3 of 3 is 100.
TEST_F(ObjectOperationsTest, DeletingSelectedRunnersShowsTheProgress) {
  CCourse& race = AddRace("10 km");
  CRunner& a = AddRunner(&race, 1);
  CRunner& b = AddRunner(&race, 2);
  AddRunner(&race, 3);
  CRunner& d = AddRunner(&race, 4);
  a.SetRawTime(ObjectOperationsAt(10, 0));
  m_windows.selection = {&a, &b, &d};
  m_ui.QueueAnswer(ui::IDYES, "supprimer ce coureur");  // asked once for the three
  EXPECT_EQ(m_doc.DelSelObjects(true), 3);
  // From here on a, b and d refer to destroyed runners, so the check reads the list and not those
  // references.
  EXPECT_EQ(Bibs(), std::vector<int32_t>{3});
  // Only the first three status texts are compared, which leaves room for others that follow the
  // deletion.
  const std::vector<std::string> progress(m_windows.statuses.begin(),
                                          m_windows.statuses.begin() + 3);
  EXPECT_EQ(progress,
            (std::vector<std::string>{"Suppression 33%", "Suppression 67%", "Suppression 100%"}));
  EXPECT_EQ(m_windows.removedRows.size(), 3u);
  EXPECT_EQ(m_ui.lockHeldDuringQuestion, std::vector<bool>{false});
}

TEST_F(ObjectOperationsTest, OneSelectedRaceInUseBlocksThemAll) {
  CCourse& used = AddRace("10 km");
  CCourse& unused = AddRace("5 km");
  AddRunner(&used, 1);
  // The unused race comes first on purpose: if races were checked and deleted one at a time, it
  // would be gone before the used one stopped the command.
  m_windows.selection = {&unused, &used};
  m_ui.QueueAnswer(ui::IDOK, "Destruction impossible");
  EXPECT_EQ(m_doc.DelSelObjects(true), 0);
  EXPECT_EQ(m_doc.GetCourseList().size(), 2u);
}

// Each selected club gets its own question, used or not; a club answered No stays.
TEST_F(ObjectOperationsTest, SelectedClubsAreAskedOneByOne) {
  CTeam& a = AddClub("AC");
  CTeam& b = AddClub("EA");
  m_windows.viewType = CItem::kTeam;
  m_windows.selection = {&a, &b};
  m_ui.QueueAnswer(ui::IDNO, "AC\nVoulez-vous vraiment supprimer ce Club");
  m_ui.QueueAnswer(ui::IDYES, "EA\nVoulez-vous vraiment supprimer ce Club");
  EXPECT_EQ(m_doc.DelSelObjects(true), 1);
  ASSERT_EQ(m_doc.GetTeamList().size(), 1u);
  EXPECT_EQ(m_doc.GetTeamList()[0].get(), &a);
  // Only the pointer value is compared, as the club behind it no longer exists.
  EXPECT_EQ(m_windows.removedRows, std::vector<CItem*>{&b});
}

// The three sorts run by category, by sex, then by time: the list ends in general order;
// runners without a time get no rank.
TEST_F(ObjectOperationsTest, RankRecomputationOrder) {
  CCourse& race = AddRace("10 km");
  struct Row {
    int32_t bib;
    uint16_t sex;
    uint16_t category;
    int minutes;  // 0: no time
  };
  const Row kRows[] = {{1, 0, 7, 50}, {2, 1, 7, 40}, {3, 0, 8, 0}, {4, 0, 8, 30}, {5, 1, 8, 45}};
  for (const Row& r : kRows) {
    CRunner& runner = AddRunner(&race, r.bib);
    runner.m_wSex = r.sex;
    runner.m_wCategory = r.category;
    if (r.minutes != 0) runner.SetRawTime(ObjectOperationsAt(9, r.minutes));
  }
  m_doc.RecomputeRunnerRanks();
  EXPECT_EQ(m_windows.statuses, (std::vector<std::string>{"Tri par Catégorie...", "Tri par Sexe...",
                                                          "Tri par Temps...", ""}));
  // By time: bib 4 at 9:30, 2 at 9:40, 5 at 9:45 and 1 at 9:50, with bib 3, who has no time, at
  // the end.
  EXPECT_EQ(Bibs(), (std::vector<int32_t>{4, 2, 5, 1, 3}));
  struct Rank {
    int32_t bib;
    uint16_t general, sex, category;
  };
  // Each runner is alone in its sex and category but bib 3, who has no time.
  const Rank kRanks[] = {{4, 1, 1, 1}, {2, 2, 1, 1}, {5, 3, 2, 1}, {1, 4, 2, 1}, {3, 0, 0, 0}};
  for (const Rank& r : kRanks) {
    SCOPED_TRACE(r.bib);
    const CRunner* runner = m_doc.FindRunnerByNumber(r.bib);
    EXPECT_EQ(runner->m_wGeneralRank, r.general);
    EXPECT_EQ(runner->m_wSexRank, r.sex);
    EXPECT_EQ(runner->m_wCategoryRank, r.category);
    // The mark used during the ranking must be off again for each runner, ranked or not.
    EXPECT_EQ(runner->m_bRankingMark, 0);
  }
  EXPECT_NE(race.m_dwChangeStamp, 0u);
}

TEST_F(ObjectOperationsTest, NewRaceHasTheClassicArrivalDetector) {
  g_strClassicDetector = "31";
  // No answer function is set yet, so the dialog counts as cancelled and the new race is dropped
  // before it reaches the list, the selector or the view.
  EXPECT_EQ(m_doc.NewObject(CItem::kRace), nullptr) << "the dialog cancelled";
  EXPECT_FALSE(m_doc.IsModified());
  EXPECT_TRUE(m_doc.GetCourseList().empty());

  m_dialogs.raceAnswer = [](CCourse& race) {
    race.m_strName = "Trail";
    return true;
  };
  m_windows.viewType = CItem::kRace;
  CItem* item = m_doc.NewObject(CItem::kRace);
  ASSERT_NE(item, nullptr);
  auto* race = static_cast<CCourse*>(item);
  // The dialog's answer set only the name, so the detector comes from NewObject, with the classic
  // detector's number and the arrival role.
  ASSERT_EQ(race->m_wDetectorCount, 1);
  EXPECT_EQ(race->GetDetector(0).m_strId, "31");
  EXPECT_EQ(race->GetDetector(0).m_wRole, CDozDetector::kRoleArrival);
  EXPECT_EQ(m_doc.m_bHasDetections, 1);
  // NewObject marks the document as changed itself, unlike InsertObject, which leaves that to its
  // caller.
  EXPECT_TRUE(m_doc.IsModified());
  ASSERT_FALSE(m_windows.selectorItems.empty());
  EXPECT_EQ(m_windows.selectorItems.back().race, race);
  // Just one row, although NewObject was called twice: the cancelled race added none.
  EXPECT_EQ(m_windows.addedRows, std::vector<CItem*>{item});
}

TEST_F(ObjectOperationsTest, NewClubAndNewMarker) {
  m_dialogs.teamAnswer = [](CTeam& team) {
    team.m_strName = "AC";
    return true;
  };
  CItem* club = m_doc.NewObject(CItem::kTeam);
  ASSERT_NE(club, nullptr);
  EXPECT_EQ(m_doc.GetTeamList().back().get(), club);
  // The marker dialog gives only a name, and an empty one acts as a cancel.
  EXPECT_EQ(m_doc.NewObject(CItem::kMarker), nullptr) << "no name given";
  m_dialogs.markerName = "Mairie";
  CItem* marker = m_doc.NewObject(CItem::kMarker);
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->GetItemKind(), CItem::kMarker);
  // The typed name is kept as it is, whereas AddMarkerByName would have turned it into upper case.
  EXPECT_EQ(static_cast<CTeam*>(marker)->m_strName, "Mairie");
  EXPECT_EQ(m_doc.GetMarkerList().back().get(), marker);
}

TEST_F(ObjectOperationsTest, TheFirstRunnerOffersTheCompetitionSettings) {
  // The competition dialog, counted and cancelled.
  struct CountedSettingsDialogs : ISettingsDialogs {
    bool EditCompetitionSettings(CRimboDoc& /*doc*/, CompetitionSettings& /*s*/) override {
      ++opened;
      return false;
    }
    int opened = 0;
  } settings;
  // The object is local to the test, so the pointer is taken back before the test ends.
  SetSettingsDialogs(&settings);
  CCourse& race = AddRace("10 km");
  m_windows.selectorItems = {{"<all>", nullptr}, {"10 km", &race}};
  m_windows.selectorIndex = 1;
  m_ui.QueueAnswer(ui::IDYES, "premier coureur");
  // The runner dialog is cancelled as well, hence null. It still has to open: cancelling the
  // competition settings does not stop the creation of the runner.
  EXPECT_EQ(m_doc.NewObject(CItem::kRunner), nullptr);
  SetSettingsDialogs(nullptr);
  EXPECT_EQ(settings.opened, 1);
  EXPECT_EQ(m_dialogs.runnerDialogs, 1);
  // The race picked in the selector, index 1, is offered as the default for the new runner.
  EXPECT_EQ(m_dialogs.lastDefaultRace, &race);
}

// A runner moved between two races with detectors: its passings are offered to the new race,
// whose detectors decide which stay.
TEST_F(ObjectOperationsTest, ARaceChangeReplaysThePassings) {
  CCourse& from = AddRace("10 km", "ARR");
  AddDetector(from, "KM5", CDozDetector::kRoleIntermediate);
  CCourse& to = AddRace("5 km", "ARR");
  CRunner& runner = AddRunner(&from, 7);
  runner.m_passings.push_back(std::make_unique<CIntermChrono>(ObjectOperationsAt(9, 20), "KM5", 7));
  runner.m_passings.push_back(std::make_unique<CIntermChrono>(ObjectOperationsAt(9, 41), "ARR", 7));
  // Plays the user picking another race in the runner dialog; the document notices the change of
  // race after the dialog returns true.
  m_dialogs.runnerAnswer = [&to](CRunner* r) {
    r->m_pCourse = &to;
    return true;
  };
  m_doc.EditObject(runner);
  ASSERT_EQ(runner.m_passings.size(), 1u);
  EXPECT_EQ(runner.m_passings[0]->m_strDetector, "ARR");
  EXPECT_EQ(runner.m_passings[0]->m_time, ObjectOperationsAt(9, 41));
  EXPECT_TRUE(m_doc.IsModified());
  EXPECT_EQ(m_windows.resorts, 1);
}

// A finisher moved to the wrong race and back: what the other race refuses stays with him,
// counted nowhere and logged, and counts again in his own race, down to his finish time.
TEST_F(ObjectOperationsTest, ARaceChangeAndBackGivesEveryPassingBack) {
  struct Case {
    const char* why;
    const char* otherArrival;
    size_t countedThere;  // passings counted in the other race
  };
  const Case kCases[] = {
      {"the 5 km shares the finish detector", "ARR", 1},
      {"a trail with a finish detector of its own", "TRAILF", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // The runners go first because they point to the races cleared on the next line. The returned
    // runners are dropped at once, which destroys them.
    static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
    m_doc.GetCourseList().clear();
    CCourse& ten = AddRace("10 km", "ARR");
    AddDetector(ten, "KM5", CDozDetector::kRoleIntermediate);
    CCourse& other = AddRace("Autre", c.otherArrival);
    CRunner& runner = AddRunner(&ten, 7);
    // Passing times are on the detector's clock, which starts with the race: 0:41 here is a finish
    // at 9:41, and the check below subtracts the 9:00 start again.
    runner.m_passings.push_back(std::make_unique<CIntermChrono>(ObjectOperationsAt(0, 20), "KM5", 7));
    runner.m_passings.push_back(std::make_unique<CIntermChrono>(ObjectOperationsAt(0, 41), "ARR", 7));
    runner.RecomputeResults();
    ASSERT_EQ(runner.GetOfficialTime() - ten.m_startTime, ObjectOperationsAt(0, 41));
    RaceChangeLog log;
    const bool french = g_bLangFR;
    // The log line searched for below is French. Only non-fatal checks stand between here and the
    // line that restores the language, so the test cannot leave in between with the language
    // changed.
    g_bLangFR = true;

    // The answer function holds a reference to this pointer, so giving it a new value later sends
    // the runner back without installing another answer.
    CCourse* race = &other;
    m_dialogs.runnerAnswer = [&race](CRunner* r) {
      r->m_pCourse = race;
      return true;
    };
    m_doc.EditObject(runner);
    EXPECT_EQ(runner.m_passings.size(), c.countedThere);
    // Two passings in all: with the shared finish detector one counts and one is aside, with the
    // trail's own detector none counts and both are aside.
    EXPECT_EQ(GetPassingsAside(runner).size(), 2u - c.countedThere);
    EXPECT_EQ(runner.CountDetections("KM5", false), 0);
    g_bLangFR = french;
    EXPECT_EQ(log.lines, 2 - static_cast<int>(c.countedThere)) << "each passing set aside is logged";
    EXPECT_NE(log.text.find("Changement de course du coureur 7 (X Y) : passage KM5 à "
                            "00:20:00.00 conservé, non compté dans la course Autre"),
              std::string::npos)
        << log.text;

    race = &ten;
    m_doc.EditObject(runner);
    EXPECT_TRUE(GetPassingsAside(runner).empty());
    ASSERT_EQ(runner.m_passings.size(), 2u);
    EXPECT_EQ(runner.CountDetections("KM5", false), 1);
    // The finish time is worked out again from the returned arrival passing and equals the one
    // before the first move.
    EXPECT_EQ(runner.GetOfficialTime() - ten.m_startTime, ObjectOperationsAt(0, 41));
  }
}

// A runner marked as having abandoned who changes race keeps his counted passings to the new
// race's judgement; the passings his mark kept aside wait for the mark to be cleared.
TEST_F(ObjectOperationsTest, AMarkedRunnerChangingRaceKeepsWhatTheMarkSetAside) {
  CCourse& ten = AddRace("10 km", "ARR");
  AddDetector(ten, "KM5", CDozDetector::kRoleIntermediate);
  CCourse& five = AddRace("5 km", "ARR");
  // Both races have the same two detectors, so a passing that stays aside after the move can only
  // be aside because of the mark.
  AddDetector(five, "KM5", CDozDetector::kRoleIntermediate);
  CRunner& runner = AddRunner(&ten, 7);
  runner.m_passings.push_back(std::make_unique<CIntermChrono>(ObjectOperationsAt(0, 20), "KM5", 7));
  // Set before the arrival is put aside, so that the passing counts as held back by the mark and
  // not by a missing detector.
  runner.m_bStopped = 1;
  SetPassingAside(runner, std::make_unique<CIntermChrono>(ObjectOperationsAt(0, 41), "ARR", 7));
  m_dialogs.runnerAnswer = [&five](CRunner* r) {
    r->m_pCourse = &five;
    return true;
  };
  m_doc.EditObject(runner);
  ASSERT_EQ(runner.m_passings.size(), 1u);
  EXPECT_EQ(runner.m_passings[0]->m_strDetector, "KM5");
  // The 5 km has an arrival detector that would take this passing, yet it waits as long as the
  // runner is marked as stopped.
  ASSERT_EQ(GetPassingsAside(runner).size(), 1u);

  m_dialogs.runnerAnswer = [](CRunner* r) {
    r->m_bStopped = 0;
    return true;
  };
  // The second edit changes only the mark. That alone brings the arrival back, and with it a
  // finish time of 41 minutes.
  m_doc.EditObject(runner);
  EXPECT_TRUE(GetPassingsAside(runner).empty());
  EXPECT_EQ(runner.m_passings.size(), 2u);
  EXPECT_EQ(runner.GetOfficialTime() - five.m_startTime, ObjectOperationsAt(0, 41));
}

TEST_F(ObjectOperationsTest, ATypedFinishTimeMovesTheArrivalPassing) {
  CCourse& race = AddRace("10 km", "ARR");
  CRunner& runner = AddRunner(&race, 7);
  runner.m_passings.push_back(std::make_unique<CIntermChrono>(ObjectOperationsAt(9, 41), "ARR", 7));
  runner.SetRawTime(ObjectOperationsAt(9, 41));
  m_dialogs.runnerAnswer = [](CRunner* r) {
    // The user types 9:43 over 9:41. The document then moves the arrival passing to match, so that
    // a later computation from the passings gives the typed time.
    r->SetRawTime(ObjectOperationsAt(9, 43));
    return true;
  };
  m_doc.EditObject(runner);
  ASSERT_EQ(runner.m_passings.size(), 1u);
  // On the detector's clock, which starts at the race start (no reference time).
  EXPECT_EQ(runner.m_passings[0]->m_time, ObjectOperationsAt(0, 43));
  m_dialogs.runnerAnswer = [](CRunner* r) {
    r->ClearRawTime();
    return true;
  };
  m_doc.EditObject(runner);
  // Clearing the time removes the passing as well; if it stayed, the finish would come back with
  // the next recomputation.
  EXPECT_TRUE(runner.m_passings.empty());
}

// A race whose dialog says its detectors changed offers its runners the passings its former
// detectors refused, whichever race dialog is installed: the document, told of the change,
// moves what the passings aside were refused by. An edit that leaves the detectors as they were
// keeps them aside.
TEST_F(ObjectOperationsTest, ARaceWhoseDetectorsChangedTakesThePassingsTheOldOnesRefused) {
  CCourse& ten = AddRace("10 km", "ARR");
  CRunner& runner = AddRunner(&ten, 7);
  runner.m_passings.push_back(std::make_unique<CIntermChrono>(ObjectOperationsAt(0, 41), "ARR", 7));
  // The race has no KM5 detector, so the passing is aside because of the detectors and not because
  // of a mark.
  SetPassingAside(runner, std::make_unique<CIntermChrono>(ObjectOperationsAt(0, 20), "KM5", 7));
  runner.RecomputeResults();
  ASSERT_EQ(GetPassingsAside(runner).size(), 1u) << "no detector KM5 in the race";
  ASSERT_EQ(runner.GetOfficialTime() - ten.m_startTime, ObjectOperationsAt(0, 41));

  // This is what the dialog reports to the document, and the document acts on the report. The
  // first edit changes only the distance and reports no change of detectors.
  m_dialogs.raceDetectorsChanged = false;
  m_dialogs.raceAnswer = [](CCourse& race) {
    race.m_dDistance = 10.0;
    return true;
  };
  m_doc.EditObject(ten);
  EXPECT_EQ(GetPassingsAside(runner).size(), 1u) << "the detectors are as they were";
  EXPECT_EQ(runner.CountDetections("KM5", false), 0);

  m_dialogs.raceDetectorsChanged = true;
  m_dialogs.raceAnswer = [](CCourse& race) {
    AddDetector(race, "KM5", CDozDetector::kRoleIntermediate);
    return true;
  };
  m_doc.EditObject(ten);
  EXPECT_TRUE(GetPassingsAside(runner).empty()) << "the new detector takes the passing";
  EXPECT_EQ(runner.CountDetections("KM5", false), 1);
  // The regained passing is an intermediate one and leaves the finish at 41 minutes.
  EXPECT_EQ(runner.GetOfficialTime() - ten.m_startTime, ObjectOperationsAt(0, 41));
  EXPECT_TRUE(m_doc.IsModified());
}

// No answer functions are set, so both dialogs are cancelled. Neither the modified flag nor the
// order of the view may change then.
TEST_F(ObjectOperationsTest, CancelChangesNothing) {
  CCourse& race = AddRace("10 km");
  CRunner& runner = AddRunner(&race, 7);
  m_doc.EditObject(runner);
  m_doc.EditObject(race);
  EXPECT_FALSE(m_doc.IsModified());
  EXPECT_EQ(m_windows.resorts, 0);
}

// Imports and detection handling find or create markers from worker threads while the user
// works: every name is made once, whichever thread comes first.
// The re-ranking lets the competition go while its keys sort: detections that add runners and
// change times meanwhile lose nothing, and every runner ends unmarked and ranked once.
TEST_F(ObjectOperationsTest, DetectionsGoOnWhileTheRankingSortsAndLoseNothing) {
  CCourse& race = AddRace("10 km", "ARR");
  constexpr int32_t kRunners = 20000;
  constexpr int kRankings = 20;
  for (int32_t bib = 1; bib <= kRunners; ++bib) {
    CRunner& runner = AddRunner(&race, bib, ("N" + std::to_string(bib % 97)).c_str());
    // One runner in ten has no time and stays unranked, 2000 of the 20000. The times repeat after
    // 3540 bibs, so many runners are tied, and ranks must still come out distinct.
    if (bib % 10 != 0) runner.SetRawTime(ObjectOperationsAt(10, bib % 60, bib % 59));
  }
  // The detections go on until the rankings are done, a runner added and a time changed each.
  std::atomic<int> rankings{0};
  int32_t added = 0;
  std::thread detections([&] {
    while (rankings < kRankings) {
      // Built before the lock is taken, so the document is held only for the insertion and the
      // change of time. Bibs from 100000 up cannot clash with the first 20000.
      auto runner = std::make_unique<CRunner>(true);
      runner->m_pCourse = &race;
      runner->m_nBib = 100000 + added;
      runner->m_strLastName = "NEW";
      runner->SetRawTime(ObjectOperationsAt(11, added % 60, 0));
      {
        CDocLocker lock("PushDetection");
        m_doc.AddRunner(std::move(runner));
        // This is a place in the list and not a bib, since a ranking may have reordered the
        // runners meanwhile. The index stays below 20000 and no runner is removed, so it always
        // exists.
        m_doc.GetRunnerList()[static_cast<size_t>(added * 37 % kRunners)]->SetRawTime(
            ObjectOperationsAt(10, 30, added % 60));
      }
      ++added;
      std::this_thread::yield();
    }
  });
  // The counter goes up after each ranking, so detections keep arriving until the last one has
  // finished.
  for (; rankings < kRankings; ++rankings) m_doc.ReRankAfterDetections();
  detections.join();
  // Detections may have come in after the last ranking had read its keys, so one more runs with
  // nothing else going on; the checks below need ranks that cover everybody.
  m_doc.ReRankAfterDetections();

  std::set<int32_t> bibs;
  std::set<uint16_t> ranks;
  int32_t classified = 0;
  for (const auto& runner : m_doc.GetRunnerList()) {
    bibs.insert(runner->m_nBib);
    EXPECT_EQ(runner->m_bRankingMark, 0) << runner->m_nBib;
    if (runner->IsClassified()) {
      ++classified;
      ranks.insert(runner->m_wGeneralRank);
    }
  }
  // Guards against a run in which the thread started too late to add a runner, which would prove
  // nothing.
  EXPECT_GT(added, 0);
  EXPECT_EQ(m_doc.GetRunnerList().size(), static_cast<size_t>(kRunners + added));
  // As many distinct bibs as runners: none was lost and none is in the list twice.
  EXPECT_EQ(bibs.size(), static_cast<size_t>(kRunners + added));
  EXPECT_EQ(ranks.size(), static_cast<size_t>(classified)) << "each rank once";
  EXPECT_EQ(*ranks.begin(), 1);
  // With as many distinct ranks as classified runners, the lowest being 1 and the highest their
  // number, the ranks are exactly 1 to that number without a gap.
  EXPECT_EQ(*ranks.rbegin(), classified);
}

TEST_F(ObjectOperationsTest, FindOrCreateFromTwoThreadsMakesEachNameOnce) {
  const auto addAll = [this] {
    // Both threads ask for the same 300 names and take no lock themselves, so AddMarkerByName has
    // to search and add in a single hold. Otherwise both could miss a name and each add it.
    for (int i = 0; i < 300; ++i) ASSERT_NE(m_doc.AddMarkerByName("club " + std::to_string(i)), nullptr);
  };
  std::thread worker(addAll);
  addAll();
  worker.join();
  std::set<std::string> names;
  for (const auto& marker : m_doc.GetMarkerList()) names.insert(marker->m_strName);
  // The list size shows duplicates and the set shows lost names: one name made twice would give
  // 301 markers but still 300 names.
  EXPECT_EQ(m_doc.GetMarkerList().size(), 300u);
  EXPECT_EQ(names.size(), 300u);
}
