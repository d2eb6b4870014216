/*
 * Merges a second competition file into an open document and checks the counters, the log text,
 * the questions asked and the resulting lists. Each document test fills m_doc, lets WriteOther
 * save a second competition to disk, queues the answers the merge will want, and then calls
 * MergeCompetitionFile or the menu command OnFileMerge. Answers have to be queued before that
 * call, because the fakes pop them from the front while the merge runs. Both dialog fakes also
 * note whether the document lock was held at each question, and the fixture's destructor fails the
 * test if it ever was. The last test works on plain vectors and shows the list reversal that keeps
 * elements in order.
 */
#include "document/merge_file.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/doc_fakes.h"
#include "document/sliced_copy.h"
#include "document/rimbo_doc.h"
#include "document/zel_file.h"
#include "model/competition_options.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "model/passings_aside.h"
#include "model/runner.h"
#include "model/team.h"
#include "platform/files.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/services.h"

namespace {

// The last argument of SetTime stays 0, so two calls with the same hour, minute and second compare
// equal and can be used directly as expected values.
CChrono MergeFileAt(int h, int m, int s = 0) {
  CChrono time;
  time.SetTime(h, m, s, 0);
  return time;
}

// The merge dialogs as the test plays them: answers queued in order, every call noted with
// whether the competition lock was held meanwhile.
class QueuedMergeDialogs : public IMergeDialogs {
 public:
  bool ShowMergeInformation() override {
    calls.push_back("info");
    // The lock is sampled at the moment of the call and judged later by the fixture's destructor.
    // A question put to the user under the lock would make a detection that needs the document
    // wait for the answer.
    lockHeld.push_back(GetDocLockHolder().has_value());
    return information;
  }
  std::optional<size_t> ChooseMergeRace(const std::vector<std::string>& races,
                                        const std::string& name) override {
    calls.push_back("race " + name);
    // Runs while the question is open and before the lock is sampled, so whatever lock the hook
    // takes must be released when it returns; otherwise the next line records it as held by the
    // merge.
    if (whileAsking) whileAsking();
    lockHeld.push_back(GetDocLockHolder().has_value());
    lastRaceChoices = races;
    EXPECT_FALSE(raceAnswers.empty()) << "race dialog for " << name;
    // EXPECT_FALSE does not leave the function, so this return keeps front() from being called on
    // an empty deque. The test is already marked as failed by then.
    if (raceAnswers.empty()) return std::nullopt;
    const auto answer = raceAnswers.front();
    raceAnswers.pop_front();
    return answer;
  }
  MergeClubChoice ChooseMergeClub(const std::vector<std::string>& clubs,
                                  const std::string& name) override {
    calls.push_back("club " + name);
    lockHeld.push_back(GetDocLockHolder().has_value());
    lastClubChoices = clubs;
    EXPECT_FALSE(clubAnswers.empty()) << "club dialog for " << name;
    if (clubAnswers.empty()) return {};
    const auto answer = clubAnswers.front();
    clubAnswers.pop_front();
    return answer;
  }

  // What ShowMergeInformation returns. False plays Cancel, which stops OnFileMerge before it opens
  // a file chooser.
  bool information = true;
  std::function<void()> whileAsking;
  // An index into the list of races offered, or nullopt to bring the race over as a new one. With
  // "10 km" and "5 km" on offer, 1 means "5 km".
  std::deque<std::optional<size_t>> raceAnswers;
  // One entry for each club question. InsertAll ends the club questions for the rest of that
  // merge, so a single entry can cover several clubs.
  std::deque<MergeClubChoice> clubAnswers;
  std::vector<std::string> calls;
  // One entry per dialog call, in the same order as calls.
  std::vector<bool> lockHeld;
  std::vector<std::string> lastRaceChoices;
  std::vector<std::string> lastClubChoices;
};

// One row of test data, written as a brace list in this field order. Race and club are given by
// name and resolved by AddRunner, so they must already be in the competition. A null club means no
// club and an empty time means no official time; the race name must not be null, because it is
// compared with a std::string.
struct Runner {
  int32_t bib;
  const char* last;
  const char* first;
  const char* race;
  const char* club;
  std::optional<CChrono> time;
};

// Member order matters here. The temporary folder comes before the variable that names it, the
// backend before the object that installs it, and the windows and dialogs before m_doc, so that
// they are destroyed after the document that holds pointers to them.
class MergeFileTest : public ::testing::Test {
 protected:
  // The merge log is a temporary file: one folder of its own, apart from other test processes.
  testkit::TempDir m_tmp;
  testkit::ScopedEnv m_tmpEnv{"TMPDIR", m_tmp.Path().string()};

  MergeFileTest() {
    // The log lines compared below are English text, so the language is fixed. The former value is
    // not lost: m_bWasFrench is initialised before this body runs.
    g_bLangFR = false;
    SetMergeDialogs(&m_dialogs);
    m_doc.SetWindows(&m_windows);
  }
  ~MergeFileTest() override {
    g_bLangFR = m_bWasFrench;
    // Uninstalled before m_dialogs is destroyed, so no pointer to a dead object stays behind for
    // the next test.
    SetMergeDialogs(nullptr);
    // An empty text means that each queued message answer was used, so a merge that asks fewer
    // questions than the test expects fails here even when its results are right.
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    for (bool held : m_ui.lockHeldDuringQuestion) EXPECT_FALSE(held);
    for (bool held : m_dialogs.lockHeld) EXPECT_FALSE(held);
  }

  // The returned reference stays valid when more races are added, since the vector holds pointers
  // and only those move. Without a start the race keeps its default start time.
  static CCourse& Race(CCompetitionContents& c, const char* name, std::optional<CChrono> start) {
    c.m_courses.push_back(std::make_unique<CCourse>());
    CCourse& race = *c.m_courses.back();
    race.m_strName = name;
    if (start) race.m_startTime = *start;
    return race;
  }
  static CTeam& Club(CCompetitionContents& c, const char* name) {
    c.m_teams.push_back(std::make_unique<CTeam>());
    c.m_teams.back()->m_strName = name;
    return *c.m_teams.back();
  }
  static CRunner& AddRunner(CCompetitionContents& c, const Runner& r) {
    c.m_runners.push_back(std::make_unique<CRunner>(true));
    CRunner& runner = *c.m_runners.back();
    runner.m_nBib = r.bib;
    runner.m_strLastName = r.last;
    runner.m_strFirstName = r.first;
    // An unknown race name leaves the runner without a race and raises no error, so a misspelt
    // name in a test shows up only in later checks.
    for (const auto& race : c.m_courses)
      if (race->m_strName == r.race) runner.m_pCourse = race.get();
    // Comparing a std::string with a null pointer is undefined, hence the test before the loop.
    if (r.club != nullptr)
      for (const auto& club : c.m_teams)
        if (club->m_strName == r.club) runner.m_pTeam = club.get();
    if (r.time) runner.SetOfficialTime(*r.time);
    return runner;
  }

  // Writes another competition as a file; the open document stays the current one.
  std::string WriteOther(const std::function<void(CRimboDoc&)>& fill) {
    std::string path;
    {
      auto other = std::make_unique<CRimboDoc>();
      // Building the second document and destroying it may each touch the current document and its
      // options. Both are therefore pointed at m_doc here and again after the inner block, once
      // the second document is gone.
      g_pCurrentDoc = &m_doc;
      SetCompetitionOptions(&m_doc);
      fill(*other);
      // The name is fixed, so a second call in the same test overwrites the first file. The tests
      // that loop over cases rely on that.
      path = (m_dir / "other.zel").string();
      std::string error;
      // A fatal ASSERT cannot be used in a function that returns a value, so a failed write is
      // reported here and the path is returned all the same.
      EXPECT_TRUE(WriteCompetitionFile(*other, path, error)) << error;
    }
    g_pCurrentDoc = &m_doc;
    SetCompetitionOptions(&m_doc);
    return path;
  }

  // Gives the first runner with the bib, or null. A second runner with the same bib would stay
  // hidden behind the first, which is why tests also compare the size of the runner list.
  CRunner* Bib(int32_t bib) const {
    for (const auto& runner : m_doc.GetRunnerList())
      if (runner->m_nBib == bib) return runner.get();
    return nullptr;
  }
  static std::string ReadText(const std::string& path) {
    // The substitute text keeps a file that cannot be read apart from an empty one when a
    // comparison fails.
    return platform::ReadWholeFile(path).value_or("<missing>");
  }

  const bool m_bWasFrench = g_bLangFR;
  testkit::DataRoot m_root;
  testkit::TempDir m_dir;
  doctest::LockWatchingBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  doctest::FakeWindows m_windows;
  QueuedMergeDialogs m_dialogs;
  CRimboDoc m_doc;
};

// One merge that takes each runner of the other file down a different path. The other file's races
// start at 10:00 and the "10 km" here at 9:00, so a correct merge carries race times over and not
// clock times: 10:50 there is 50 minutes, hence 9:50 here.
TEST_F(MergeFileTest, InsertsUpdatesAndCountsEveryDecision) {
  CCourse& tenKm = Race(m_doc, "10 km", MergeFileAt(9, 0));
  Race(m_doc, "5 km", MergeFileAt(9, 30));
  CTeam& asa = Club(m_doc, "ASA");
  AddRunner(m_doc, {1, "DUPONT", "Jean", "10 km", "ASA", MergeFileAt(9, 45)});
  AddRunner(m_doc, {2, "?2", "", "10 km", nullptr, std::nullopt});
  AddRunner(m_doc, {3, "MARTIN", "Paul", "10 km", nullptr, std::nullopt});
  CRunner& leroy = AddRunner(m_doc, {4, "LEROY", "Anne", "10 km", nullptr, std::nullopt});
  // Already filled in, to show that the merge completes empty contact fields without overwriting
  // this one with "0999".
  leroy.EditDetails().m_strPhone = "0102";

  const std::string path = WriteOther([](CRimboDoc& o) {
    Race(o, "10 km", MergeFileAt(10, 0));
    Race(o, "Semi", MergeFileAt(10, 0));
    Race(o, "Relais", MergeFileAt(10, 0));
    Race(o, "Unused", MergeFileAt(10, 0));
    for (const char* name : {"ASA", "BCB", "CCC", "DDD", "EEE"}) Club(o, name);
    AddRunner(o, {1, "DUPONT", "Jean", "10 km", "ASA", MergeFileAt(10, 45)});
    CRunner& roux = AddRunner(o, {2, "ROUX", "Marie", "10 km", "BCB", MergeFileAt(10, 50)});
    roux.m_wSex = 1;
    // The quotes are gone when the value is read back from the merged runner.
    roux.EditDetails().m_strAwards = "\"Gold\"";
    roux.m_bRefusesDetections = 1;
    roux.m_nSpareFlag = 1;
    roux.m_bQualifiedMark = 1;
    AddRunner(o, {3, "DURAND", "Luc", "10 km", nullptr, MergeFileAt(10, 40)});
    CRunner& anne = AddRunner(o, {4, "LEROY", "Anne", "10 km", nullptr, std::nullopt});
    anne.EditDetails().m_strTown = "Lyon";
    anne.EditDetails().m_strZipCode = "69000";
    anne.EditDetails().m_strPhone = "0999";
    AddRunner(o, {50, "NEW", "Runner", "Semi", "DDD", MergeFileAt(10, 30)});
    AddRunner(o, {51, "NEXT", "One", "Semi", "EEE", MergeFileAt(10, 35)});
    AddRunner(o, {0, "ZERO", "Bib", "Relais", nullptr, MergeFileAt(10, 20)});
    // A second record for bib 50, one minute later than the first. The bib is known by then, so it
    // counts as a changed result and not as another runner.
    AddRunner(o, {50, "NEW", "Runner", "Semi", nullptr, MergeFileAt(10, 31)});
  });
  // Used in the order the clubs come up: BCB takes Insert, DDD takes InsertAll, and EEE is then
  // brought in without a question.
  m_dialogs.clubAnswers = {{MergeClubChoice::Answer::Insert, 0},
                           {MergeClubChoice::Answer::InsertAll, 0}};
  // "Semi" takes index 1 of "10 km" and "5 km", so its runners go to "5 km"; "Relais" takes
  // nullopt and comes over as a race of its own.
  m_dialogs.raceAnswers = {size_t{1}, std::nullopt};

  MergeCounters c;
  std::string logPath;
  ASSERT_TRUE(m_doc.MergeCompetitionFile(path, c, logPath));

  // The questions come in file order, each once: the race merged by its first runner is found
  // by name for the next, and no club is asked about after "insert all".
  EXPECT_EQ(m_dialogs.calls, (std::vector<std::string>{"club BCB", "race Semi", "club DDD",
                                                       "race Relais"}));
  // Bibs 50, 51 and 0. The second record of bib 50 is an update.
  EXPECT_EQ(c.runnersAdded, 3);
  // Bib 4, whose record carries no time, although its contact fields are still taken.
  EXPECT_EQ(c.runnersRejected, 1);
  // Bibs 2 and 3, which had no time before.
  EXPECT_EQ(c.resultsAdded, 2);
  // Bib 50, from 10:30 to 10:31 on the other file's clock.
  EXPECT_EQ(c.resultsChanged, 1);
  // Bib 1: 10:45 less a 10:00 start is 45 minutes, and 9:00 plus 45 minutes is the 9:45 it already
  // had.
  EXPECT_EQ(c.resultsUnchanged, 1);
  EXPECT_EQ(c.clubsAdded, 4);  // BCB, DDD, EEE and the unused CCC
  EXPECT_EQ(c.racesAdded, 1);  // "Relais"; "Unused" has no runner
  EXPECT_TRUE(m_doc.IsModified());

  // Same bib, same name: the time moves to this competition's race start.
  EXPECT_EQ(Bib(1)->GetOfficialTime(), MergeFileAt(9, 45));
  EXPECT_EQ(Bib(1)->m_pTeam, &asa);
  // "?" identity: replaced, race by name, club inserted, time added.
  CRunner* two = Bib(2);
  EXPECT_EQ(two->m_strLastName, "ROUX");
  EXPECT_EQ(two->m_wSex, 1);
  EXPECT_EQ(two->Details().m_strAwards, "Gold");
  EXPECT_EQ(two->m_bRefusesDetections, 1);
  EXPECT_EQ(two->m_nSpareFlag, 1);
  EXPECT_EQ(two->m_bQualifiedMark, 1);
  EXPECT_EQ(two->m_pCourse, &tenKm);
  ASSERT_NE(two->m_pTeam, nullptr);
  EXPECT_EQ(two->m_pTeam->m_strName, "BCB");
  EXPECT_EQ(two->GetOfficialTime(), MergeFileAt(9, 50));
  // Another name on the bib: identity kept, the time is taken.
  EXPECT_EQ(Bib(3)->m_strLastName, "MARTIN");
  EXPECT_EQ(Bib(3)->GetOfficialTime(), MergeFileAt(9, 40));
  // Same name: empty contact fields filled, the town with its postal code; no time: rejected.
  EXPECT_EQ(Bib(4)->Details().m_strTown, "Lyon");
  EXPECT_EQ(Bib(4)->Details().m_strZipCode, "69000");
  EXPECT_EQ(Bib(4)->Details().m_strPhone, "0102");
  // Merged race: the runner is in "5 km" and keeps its race time; the second record of bib 50
  // updated the first.
  CRunner* fifty = Bib(50);
  EXPECT_EQ(fifty->m_pCourse->m_strName, "5 km");
  // 10:31 less the 10:00 start of "Semi" is 31 minutes; added to the 9:30 start of "5 km" this
  // gives 10:01. Bib 51 goes from 10:35 to 10:05 in the same way.
  EXPECT_EQ(fifty->GetOfficialTime(), MergeFileAt(10, 1));
  EXPECT_EQ(Bib(51)->m_pCourse->m_strName, "5 km");
  EXPECT_EQ(Bib(51)->GetOfficialTime(), MergeFileAt(10, 5));
  ASSERT_NE(Bib(51)->m_pTeam, nullptr);
  EXPECT_EQ(Bib(51)->m_pTeam->m_strName, "EEE");
  // Bib 0 is always inserted; its race came whole.
  CRunner* zero = nullptr;
  for (const auto& r : m_doc.GetRunnerList())
    if (r->m_strLastName == "ZERO") zero = r.get();
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->m_pCourse->m_strName, "Relais");
  // The race kept its own 10:00 start when it moved, so the clock time needs no shift.
  EXPECT_EQ(zero->GetOfficialTime(), MergeFileAt(10, 20));

  std::vector<std::string> races, clubs;
  for (const auto& r : m_doc.GetRaceList()) races.push_back(r->m_strName);
  for (const auto& t : m_doc.GetTeamList()) clubs.push_back(t->m_strName);
  EXPECT_EQ(races, (std::vector<std::string>{"10 km", "5 km", "Relais"}));
  // Clubs that runners bring are appended as those runners are met; the unused CCC follows once
  // the runners are done, which puts it behind EEE.
  EXPECT_EQ(clubs, (std::vector<std::string>{"ASA", "BCB", "DDD", "EEE", "CCC"}));
  ASSERT_EQ(m_windows.selectorItems.size(), 1u);
  EXPECT_EQ(m_windows.selectorItems[0].text, "Relais");
  // Four runners at the start and three added.
  EXPECT_EQ(m_doc.GetRunnerList().size(), 7u);

  const std::string log = ReadText(logPath);
  EXPECT_EQ(log.substr(0, 11), "******** \r\n");
  // Names are right-aligned to end at column 48: 13 characters of prefix, 24 blanks and 11 of
  // name. Bib 3 needs 25 blanks for its 10-letter name, and bib 50 needs 24 because its prefix is
  // one longer.
  const std::string bib1 = "Import bib #1" + std::string(24, ' ') + "DUPONT Jean";
  EXPECT_NE(log.find(bib1 + "\t(same name)   \t" + std::string(30, ' ') +
                     "\tTime unchanged\tPossible update address-mail-phone\r\n"),
            std::string::npos)
      << log;
  const std::string bib3 = "Import bib #3" + std::string(25, ' ') + "DURAND Luc";
  // The name of the runner already on the bib fills a column of 30: 11 characters and 19 blanks.
  // For bib 1 above, the same column is 30 blanks because the names agree.
  EXPECT_NE(log.find(bib3 + "\tbib assigned to \tMARTIN Paul" + std::string(19, ' ') +
                     "\tTime added\tDifferent runner, but demographics unchanged\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\tNo time\tRunner rejeted\r\n"), std::string::npos);
  EXPECT_NE(log.find("Import bib #50" + std::string(24, ' ') +
                     "NEW Runner\tNew bib\t- Runner inserted\t\r\n"),
            std::string::npos);
  EXPECT_EQ(log.substr(log.size() - 23), "---------------------\r\n");
}

// Each case merges stage records of 2 stages and 200 seconds into records of 1 stage and 100
// seconds. Replacing gives 2 and 200, cumulating gives 3 and 300, and ignoring leaves 1 and 100.
TEST_F(MergeFileTest, StageRecordsAreReplacedCumulatedOrIgnoredAsAnsweredOnce) {
  struct Case {
    int answer;
    int32_t stages;
    int32_t seconds;
    // Counted over both runners: one differing record each makes 2.
    int32_t changed;
    const char* why;
  };
  const Case kCases[] = {{ui::IDYES, 2, 200, 2, "Yes replaces"},
                         {ui::IDNO, 3, 300, 2, "No cumulates"},
                         {ui::IDCANCEL, 1, 100, 0, "Cancel ignores"}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.why);
    // The document is reused for each case; without this, bibs 1 and 2 of the previous case would
    // still be there and be found first.
    m_doc.DeleteAllObjects();
    Race(m_doc, "R", MergeFileAt(9, 0));
    for (int32_t bib : {1, 2}) {
      CRunner& r = AddRunner(m_doc, {bib, "A", "B", "R", nullptr, std::nullopt});
      r.m_stageResults[0].m_nStages = 1;
      r.m_stageResults[0].m_time.SetFromSeconds(100);
    }
    const std::string path = WriteOther([](CRimboDoc& o) {
      Race(o, "R", MergeFileAt(9, 0));
      for (int32_t bib : {1, 2}) {
        CRunner& r = AddRunner(o, {bib, "A", "B", "R", nullptr, std::nullopt});
        r.m_stageResults[0].m_nStages = 2;
        r.m_stageResults[0].m_time.SetFromSeconds(200);
      }
    });
    // One answer for two runners with differing records: the choice made for the first also holds
    // for the second, and a second question would find nothing queued.
    m_ui.QueueAnswer(k.answer, "REMPLACER");
    MergeCounters c;
    std::string log;
    ASSERT_TRUE(m_doc.MergeCompetitionFile(path, c, log));
    for (int32_t bib : {1, 2}) {
      EXPECT_EQ(Bib(bib)->m_stageResults[0].m_nStages, k.stages);
      EXPECT_EQ(Bib(bib)->m_stageResults[0].m_time.GetSeconds(), k.seconds);
    }
    // Each of the 76 records counts once when the records are taken.
    EXPECT_EQ(c.resultsChanged, k.changed);
    // Of 76 records per runner one changed and 75 did not, so two runners give 150. After Cancel
    // the records are not looked at for counting, and both figures stay 0.
    EXPECT_EQ(c.resultsUnchanged, k.changed == 0 ? 0 : 2 * 75);
    // Neither runner has an official time in the other file, so both count as rejected even when
    // their stage records were taken.
    EXPECT_EQ(c.runnersRejected, 2);
  }
}

// The damaged file names bib 1 with another name and time, plus 19 more bibs, so a merge that
// began before the read had succeeded would show in the name, the time or the list size.
TEST_F(MergeFileTest, UnreadableFileLeavesTheCompetitionUntouched) {
  Race(m_doc, "R", MergeFileAt(9, 0));
  AddRunner(m_doc, {1, "A", "B", "R", nullptr, MergeFileAt(9, 30)});
  const std::string path = WriteOther([](CRimboDoc& o) {
    Race(o, "Other", MergeFileAt(10, 0));
    for (int32_t bib = 1; bib <= 20; ++bib)
      AddRunner(o, {bib, "X", "Y", "Other", nullptr, MergeFileAt(10, 30)});
  });
  std::string bytes = ReadText(path);
  {
    // The inner block closes the stream, so the shortened file is fully on disk before the merge
    // opens it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes.substr(0, bytes.size() * 2 / 3);
  }
  m_ui.QueueAnswer(ui::IDOK);
  m_ui.QueueAnswer(ui::IDOK, "Error #050886");
  MergeCounters c;
  std::string log;
  EXPECT_FALSE(m_doc.MergeCompetitionFile(path, c, log));
  EXPECT_FALSE(m_doc.IsModified());
  ASSERT_EQ(m_doc.GetRunnerList().size(), 1u);
  EXPECT_EQ(Bib(1)->m_strLastName, "A");
  EXPECT_EQ(Bib(1)->GetOfficialTime(), MergeFileAt(9, 30));
  ASSERT_EQ(m_doc.GetRaceList().size(), 1u);
  EXPECT_TRUE(m_dialogs.calls.empty());
  // This is the path of the log, which is set only when a merge takes place.
  EXPECT_TRUE(log.empty());

  m_ui.QueueAnswer(ui::IDOK, (m_dir / "missing.zel").string());
  EXPECT_FALSE(m_doc.MergeCompetitionFile((m_dir / "missing.zel").string(), c, log));
  EXPECT_FALSE(m_doc.IsModified());
}

// Runs the whole menu command, from the information dialog to the final question. The settings
// differ between the two documents, so a value leaking over from the other file would be seen.
TEST_F(MergeFileTest, MergeCommandAsksFirstAndKeepsTheOpenSettings) {
  Race(m_doc, "R", MergeFileAt(9, 0));
  m_doc.m_strCompetitionName = "Open";
  m_doc.m_strBgExportPath = "/open/export.txt";
  m_doc.m_bPrintAverage = 0;
  m_doc.m_bAfterMidnight = true;
  m_doc.m_lastExportedTime = MergeFileAt(11, 0);
  const std::string path = WriteOther([](CRimboDoc& o) {
    Race(o, "Other", MergeFileAt(10, 0));
    o.m_strCompetitionName = "Other";
    o.m_strBgExportPath = "/other/export.txt";
    o.m_bPrintAverage = 1;
    o.m_bAfterMidnight = false;
    o.m_cumulationEntries.push_back(std::make_unique<CCumulationEntry>());
    AddRunner(o, {7, "NEW", "One", "Other", nullptr, MergeFileAt(10, 10)});
  });
  m_dialogs.raceAnswers = {size_t{0}};
  m_ui.QueueFile(path);
  // This question belongs to the command and not to MergeCompetitionFile; the tests that call that
  // method directly queue no answer for it.
  m_ui.QueueAnswer(ui::IDNO, "Courses ajout");
  m_doc.OnFileMerge();

  EXPECT_EQ(m_dialogs.calls.front(), "info");
  EXPECT_EQ(m_dialogs.lastRaceChoices, (std::vector<std::string>{"R"}));
  EXPECT_EQ(Bib(7)->m_pCourse, m_doc.GetRaceList().front().get());
  // 10 minutes into a race that starts at 9:00 here.
  EXPECT_EQ(Bib(7)->GetOfficialTime(), MergeFileAt(9, 10));
  EXPECT_EQ(m_doc.m_strCompetitionName, "Open");
  EXPECT_EQ(m_doc.m_strBgExportPath, "/open/export.txt");
  EXPECT_EQ(m_doc.m_bPrintAverage, 0);
  EXPECT_TRUE(m_doc.m_bAfterMidnight);
  // The open document had no cumulation entry, so this one came from the other file: entries are
  // brought over while the settings are kept.
  EXPECT_EQ(m_doc.GetCumulationCount(), 1);
  // It was 11:00 before the merge; unlike the settings around it, this mark is cleared.
  EXPECT_FALSE(m_doc.m_lastExportedTime.IsSet());
  EXPECT_TRUE(m_doc.IsModified());
  EXPECT_EQ(m_windows.refreshes, (std::vector<bool>{false}));

  // Cancel on the information: no file is asked for.
  m_dialogs.information = false;
  m_doc.OnFileMerge();
  // Still the single chooser of the first run, since the second call stopped at the information
  // dialog.
  EXPECT_EQ(m_ui.FileChoosers().size(), 1u);
}

// The merge updates the runners the other file names in one hold, counted as a change of many
// runners: a copy taken in slices across it (a background export) holds the runners as they were
// or as the merge left them, never some of each.
TEST_F(MergeFileTest, AMergeIsOneChangeForACopyInSlices) {
  constexpr int32_t kRunners = 1200;
  Race(m_doc, "R", MergeFileAt(9, 0));
  for (int32_t bib = 1; bib <= kRunners; ++bib)
    AddRunner(m_doc, {bib, "COUREUR", "Luc", "R", nullptr, std::nullopt});
  const std::string path = WriteOther([](CRimboDoc& o) {
    Race(o, "R", MergeFileAt(9, 0));
    for (int32_t bib = 1; bib <= kRunners; ++bib)
      AddRunner(o, {bib, "COUREUR", "Luc", "R", nullptr, MergeFileAt(9, 40)});
  });
  m_ui.QueueFile(path);
  m_ui.QueueAnswer(ui::IDNO, "Voir le détail");
  // The answers are queued beforehand because the whole command, questions included, runs in the
  // middle of the copy.
  const doctest::CopyAcross across = doctest::CopyAcrossCommand(m_doc, [&] { m_doc.OnFileMerge(); });
  // Without this check the test could pass with a merge that never ran between two slices.
  ASSERT_TRUE(across.ran);
  EXPECT_TRUE(across.counted) << "the count of changes of many runners stood";
  const auto timed = [](const CRunner& r) { return r.GetOfficialTime() == MergeFileAt(9, 40); };
  EXPECT_EQ(doctest::CountRunners(m_doc.GetRunnerList(), timed), size_t{kRunners});
  const size_t copied = doctest::CountRunners(across.copy->GetRunnerList(), timed);
  // Any number from 1 to 1199 would mean that the copy mixes runners from before and after the
  // merge.
  EXPECT_TRUE(copied == 0 || copied == size_t{kRunners}) << copied << " of the copy's runners timed";
}

// A runner a detection made ("?1") and marked stopped (DNF), his arrival kept aside, takes the
// other file's runner, who is not stopped: the merge ends his mark, and the arrival his mark
// kept aside counts now, not at his next detection.
TEST_F(MergeFileTest, AMarkTheMergeEndsGivesBackThePassingsItKeptAside) {
  CCourse& race = Race(m_doc, "R", MergeFileAt(9, 0));
  race.GetDetector(0).m_strId = "A";
  race.GetDetector(0).m_wRole = CDozDetector::kRoleArrival;
  race.m_wDetectorCount = 1;
  CRunner& stopped = AddRunner(m_doc, {1, "?1", "", "R", nullptr, std::nullopt});
  stopped.m_bStopped = 1;
  SetPassingAside(stopped, std::make_unique<CIntermChrono>(MergeFileAt(9, 40), "A", 1));
  // The starting state matters: the arrival exists but does not count, so the 1 checked after the
  // merge can only come from the passing given back.
  ASSERT_EQ(stopped.CountDetections("A", false), 0);
  const std::string path = WriteOther([](CRimboDoc& o) {
    Race(o, "R", MergeFileAt(9, 0));
    AddRunner(o, {1, "DUPONT", "Jean", "R", nullptr, std::nullopt});
  });
  MergeCounters counters;
  std::string log;
  ASSERT_TRUE(m_doc.MergeCompetitionFile(path, counters, log));
  // The merge updates the runner object in place, which keeps the reference valid and lets the
  // checks below read through it.
  ASSERT_EQ(Bib(1), &stopped);
  EXPECT_EQ(stopped.m_strLastName, "DUPONT");
  EXPECT_EQ(stopped.m_bStopped, 0);
  EXPECT_EQ(stopped.CountDetections("A", false), 1);
  EXPECT_TRUE(GetPassingsAside(stopped).empty());
}

// While the user answers, a detection creates the runner of a bib that the file brings: the
// merge then updates that runner instead of inserting the bib a second time.
// A detection makes the bib while the user answers for the other runner's race: the runner is
// updated, not doubled, and the user's answer for the race holds.
TEST_F(MergeFileTest, ARunnerCreatedWhileTheUserAnswersIsUpdatedInTheRaceTheUserChose) {
  struct Case {
    std::optional<size_t> answer;
    const char* race;
    int32_t racesAdded;
    CChrono time;
    const char* why;
  };
  const Case kCases[] = {
      {std::nullopt, "Other", 1, MergeFileAt(10, 30),
       "inserted: the race moves over, the time as it was"},
      {size_t{1}, "S", 0, MergeFileAt(8, 30), "merged into S: the race time kept in S"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    m_doc.DeleteAllObjects();
    Race(m_doc, "R", MergeFileAt(9, 0));
    Race(m_doc, "S", MergeFileAt(8, 0));
    const std::string path = WriteOther([](CRimboDoc& o) {
      Race(o, "Other", MergeFileAt(10, 0));
      AddRunner(o, {50, "NEW", "Runner", "Other", nullptr, MergeFileAt(10, 30)});
    });
    m_dialogs.raceAnswers = {c.answer};
    // Plays the detection in the middle of the race question. It takes the lock as a detection
    // does, and the hook gives it back before the question returns.
    m_dialogs.whileAsking = [this] {
      CDocLocker lock("PushDetection");
      AddRunner(m_doc, {50, "?50", "", "R", nullptr, std::nullopt});
    };
    MergeCounters counters;
    std::string log;
    ASSERT_TRUE(m_doc.MergeCompetitionFile(path, counters, log));
    ASSERT_EQ(m_doc.GetRunnerList().size(), 1u);
    EXPECT_EQ(Bib(50)->m_strLastName, "NEW");
    ASSERT_NE(Bib(50)->m_pCourse, nullptr);
    EXPECT_EQ(Bib(50)->m_pCourse->m_strName, c.race);
    EXPECT_EQ(Bib(50)->GetOfficialTime(), c.time);
    // The bib was unknown when the merge began but known once the answer came, so it counts as a
    // result added and not as a runner added.
    EXPECT_EQ(counters.runnersAdded, 0);
    EXPECT_EQ(counters.racesAdded, c.racesAdded);
    EXPECT_EQ(counters.resultsAdded, 1);
  }
}

// A club of the other file whose name the competition file cannot keep apart ("<NoTeam>") is
// not moved over: saved and opened again, it would take runners away from their club.
TEST_F(MergeFileTest, AClubNamedAsNoClubIsNotMovedOver) {
  Race(m_doc, "R", MergeFileAt(9, 0));
  const std::string path = WriteOther([](CRimboDoc& o) {
    Race(o, "R", MergeFileAt(9, 0));
    Club(o, "<NoTeam>");
    Club(o, "AC Sud");
    AddRunner(o, {7, "A", "a", "R", "AC Sud", std::nullopt});
  });
  // Two choices are queued so that the test holds whether or not the merge asks about "<NoTeam>";
  // the destructor does not look for leftovers in this queue.
  m_dialogs.clubAnswers = {MergeClubChoice{}, MergeClubChoice{}};
  MergeCounters counters;
  std::string log;
  ASSERT_TRUE(m_doc.MergeCompetitionFile(path, counters, log));
  // A club without runners is normally brought over too, as CCC is in the first test, so
  // "<NoTeam>" is left out for its name and not for being unused.
  ASSERT_EQ(m_doc.GetTeamList().size(), 1u);
  EXPECT_EQ(m_doc.GetTeamList()[0]->m_strName, "AC Sud");
  EXPECT_EQ(Bib(7)->m_pTeam, m_doc.GetTeamList()[0].get());
  EXPECT_EQ(counters.clubsAdded, 1);
}

// The list goes over back to front: 1 2 3 becomes 3 2 1. Inserting 4 and then 5 at the front gives
// 5 4 3 2 1, and the second reversal puts the old elements back in order with the new ones behind
// them.
TEST(MoveListReversed, RestoresTheOrderAndPutsAddedElementsBehind) {
  std::vector<int> open = {1, 2, 3};
  std::vector<int> work;
  MoveListReversed(work, open);
  EXPECT_TRUE(open.empty());
  work.insert(work.begin(), 4);
  work.insert(work.begin(), 5);
  MoveListReversed(open, work);
  EXPECT_EQ(open, (std::vector<int>{1, 2, 3, 4, 5}));
}

}  // namespace
