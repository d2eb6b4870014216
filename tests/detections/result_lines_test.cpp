/*
 * Checks byte for byte the lines sent to result monitors and in reply to a detection, and the
 * settings and race clocks that go with them. The runner tests alter a ready-made runner, race or
 * team, call Build, and compare m_reply and m_broadcast with lines put together from lists of
 * fields. Build makes both variants in one call and takes out the identifier, which changes with
 * the clock and a counter. Much of the state is global, so the fixture resets it before and after
 * each test.
 */
#include "detections/result_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/full_ranges.h"
#include "model/runner.h"
#include "model/team.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/settings.h"
#include "testkit/testkit.h"

namespace {

CChrono Seconds(double seconds) {
  CChrono time;
  time.SetFromSeconds(seconds);
  return time;
}

// "RES:1 " and each field ended by a backslash.
std::string Record(const std::vector<std::string>& fields) {
  // An empty field still writes its backslash, so a reader can find a field by counting them;
  // dropping empty ones would shift all that follow.
  std::string line = "RES:1 ";
  for (const std::string& field : fields) line += field + "\\";
  return line;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The 25 user fields, empty but those given.
std::vector<std::string> UserFields(std::vector<std::pair<int, std::string>> set = {}) {
  std::vector<std::string> fields(CRunner::kUserFieldCount);
  for (const auto& [index, text] : set) fields[static_cast<size_t>(index)] = text;
  return fields;
}

// The line identifier is the clock's date and time and a process-wide counter: it is checked,
// then written "<ID>" so that the rest compares byte for byte.
std::string WithoutId(std::string line, std::string* id = nullptr) {
  // The first backslash is at index 8, so the identifier starts at 9. It has 18 digits: 14 for the
  // date and time, taken from the fixture's fixed clock, and 4 for the counter.
  const size_t at = line.find("\\", 0) + 1;  // after "RES:1 07\"
  const std::string found = line.substr(at, 18);
  EXPECT_EQ(found.substr(0, 14), "20240501143000") << line;
  EXPECT_EQ(found.find_first_not_of("0123456789"), std::string::npos) << line;
  if (id) *id = found;
  return line.replace(at, 18, "<ID>");
}

// Holds one complete runner and the fixed clock on which WithoutId relies. The runner points to
// the race and the team, which are plain members declared before it and so outlive it.
class ResultLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetOriDescs();
    ResetBroadcastSettings();
    g_bBroadcastRunnerPhoneAndMail = false;
    g_bHaveDetectorPoints = false;
    m_doc.m_strNation = "FRA";
    // Sex 1 with category 3 is the runner's own pair. Sex 0 has other texts for the same category,
    // so a line that mixed up the sexes would show SEH instead of SEF.
    m_doc.m_categories.SetName(1, 3, "Seniors");
    m_doc.m_categories.SetAbbreviation(1, 3, "SEF");
    m_doc.m_categories.SetName(0, 3, "Seniors H");
    m_doc.m_categories.SetAbbreviation(0, 3, "SEH");
    m_race.m_strName = "10 km";
    // Bib 1017 less this offset gives the 17 expected in the broadcast, while the reply keeps
    // 1017.
    m_race.m_nBibOffset = 1000;
    m_team.m_strName = "AC Bourg";
    m_runner.m_pCourse = &m_race;
    m_runner.m_pTeam = &m_team;
    m_runner.m_nBib = 1017;
    m_runner.m_strLastName = "Durand";
    m_runner.m_strFirstName = "Élise";
    m_runner.m_wSex = 1;
    m_runner.m_wCategory = 3;
    m_runner.m_wGeneralRank = 12;
    m_runner.m_wCategoryRank = 3;
    m_runner.m_wSexRank = 5;
  }
  void TearDown() override {
    ResetOriDescs();
    ResetBroadcastSettings();
    g_bBroadcastRunnerPhoneAndMail = false;
    g_bHaveDetectorPoints = false;
  }

  // Builds both variants, without the line identifiers (the same in both).
  void Build(const CRunner* shown = nullptr, const CFullRanges* ranks = nullptr,
             std::string_view detector = "Arr", std::string_view time = "00:41:12",
             int32_t status = 3, double distance = 0, int32_t passings = 0) {
    std::string broadcast;
    std::string reply;
    // One call fills both texts, the broadcast through a pointer and the reply through a
    // reference, which is why their identifiers must agree below.
    BuildRunnerResultLine(true, m_runner, shown, detector, time, status, distance, passings,
                          ranks, &broadcast, reply);
    std::string replyId;
    std::string broadcastId;
    m_reply = WithoutId(reply, &replyId);
    m_broadcast = WithoutId(broadcast, &broadcastId);
    EXPECT_EQ(replyId, broadcastId);
  }

  testkit::DataRoot m_root;
  testkit::ScopedClock m_clock{2024, 5, 1, 14, 30, 0};
  CRimboDoc m_doc;
  CCourse m_race;
  CTeam m_team;
  CRunner m_runner{true};
  std::string m_reply;
  std::string m_broadcast;
};

// Fields 1 to 9 of the runner of the fixture, without a time: no passings text, distance -1.
const std::vector<std::string> kHead = {"07", "<ID>", "", "-1.000", "FRA", "10 km", "12", "3", "5"};
// Fields 11 to 21, which follow the bib: names, sex, category, club, time, detector, status and
// the two gaps, empty here. Tests copy the list and change entries by index, such as 6 for the
// time and 8 for the status.
const std::vector<std::string> kTail = {"Durand", "Élise", "F", "SEF", "Seniors", "AC Bourg",
                                        "00:41:12", "Arr", "3", "", ""};

TEST_F(ResultLinesTest, ReplyEndsWithTheGapsAndBroadcastGoesOnWithUserFieldsAndAverage) {
  Build();
  EXPECT_EQ(m_reply, Record(Concat(Concat(kHead, {"1017"}), kTail)));
  // The monitors get the bib in the race (less the race's offset of 1000).
  EXPECT_EQ(m_broadcast,
            Record(Concat(Concat(Concat(Concat(kHead, {"17"}), kTail), {"#U25"}),
                          Concat(UserFields(), {"", "AVG:[]"}))));
  EXPECT_EQ(m_reply.substr(m_reply.size() - 2), "\\\\");
}

TEST_F(ResultLinesTest, NamesOfARunnerWhoRefusesPublicationAreMaskedForMonitorsOnly) {
  struct Case {
    bool maskSetting;
    int32_t publicationAllowed;
    const char* last;
    const char* first;
    const char* why;
  };
  m_runner.m_strLastName = "Le Goff";
  // "Le Goff" becomes "L. ....": the initial, a dot for the e, the blank, four dots for Goff.
  // "Élise" keeps one initial and gets four dots, so masking counts letters and not bytes.
  const Case kCases[] = {
      {true, 0, "L. ....", "É....", "refused: initial kept, blanks kept, the rest dots"},
      {true, 1, "Le Goff", "Élise", "publication allowed"},
      {false, 0, "Le Goff", "Élise", "masking switched off"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    g_bMaskRGPDRunners = c.maskSetting;
    m_runner.m_bPublicationAllowed = c.publicationAllowed;
    Build();
    std::vector<std::string> tail = kTail;
    tail[0] = c.last;
    tail[1] = c.first;
    EXPECT_EQ(m_broadcast.substr(0, Record(Concat(Concat(kHead, {"17"}), tail)).size()),
              Record(Concat(Concat(kHead, {"17"}), tail)));
    std::vector<std::string> full = kTail;
    full[0] = "Le Goff";
    EXPECT_EQ(m_reply, Record(Concat(Concat(kHead, {"1017"}), full)));
  }
}

TEST_F(ResultLinesTest, RelayMemberShownKeepsTheTeamsRecordButShowsTheMembersNameAndClub) {
  CTeam club;
  club.m_strName = "US Oyonnax";
  // Bib 10172 and sex 0 differ from the 1017 and 1 of the fixture's runner, so either of them in
  // the line would show that the wrong record was used.
  CRunner member(true);
  member.m_strLastName = "Martin";
  member.m_strFirstName = "Paul";
  member.m_pTeam = &club;
  member.m_nBib = 10172;
  member.m_wSex = 0;
  member.m_bPublicationAllowed = 0;
  // These ranks take the place of the runner's own 12, 3 and 5, which are used when the argument
  // is null.
  CFullRanges ranks;
  ranks.m_nGeneral = 2;
  ranks.m_nCategory = 1;
  ranks.m_nSex = 4;
  // A distance of 12.5 is written 12.500 and 4 passings as 4, where the defaults of 0 give -1.000
  // and an empty field.
  Build(&member, &ranks, "K5", "01:02:03", 103, 12.5, 4);
  // Ranks of the argument (general, category, sex), the team's bib, sex and category; the
  // member's names (masked by its own refusal) and club.
  const std::vector<std::string> head = {"07", "<ID>", "4", "12.500", "FRA", "10 km", "2", "1", "4"};
  const std::vector<std::string> tail = {"Martin", "Paul", "F", "SEF", "Seniors", "US Oyonnax",
                                         "01:02:03", "K5", "103", "", ""};
  EXPECT_EQ(m_reply, Record(Concat(Concat(head, {"1017"}), tail)));
  std::vector<std::string> masked = tail;
  masked[0] = "M.....";
  masked[1] = "P...";
  EXPECT_EQ(m_broadcast, Record(Concat(Concat(Concat(Concat(head, {"17"}), masked), {"#U25"}),
                                       Concat(UserFields(), {"", "AVG:[]"}))));
}

TEST_F(ResultLinesTest, FramingBytesInsideTextsNeverBreakTheLine) {
  // Imported names, clubs, races and user fields may hold the bytes that end fields
  // (backslash), podium entries ("§") and lines (CR, LF).
  m_runner.m_strLastName = "O\\Brien";
  m_runner.m_strFirstName = "Ann\r\nMarie";
  m_team.m_strName = "Club §1";
  m_race.m_strName = "Trail\\Nuit";
  m_runner.m_strNation = "IR\\L";
  m_runner.SetUserField(0, "a\\b");
  m_runner.SetUserField(4, "x§y\nz");
  CTeam marker;
  marker.m_strName = "Sud\\Est";
  m_runner.m_pMarker = &marker;
  Build(nullptr, nullptr, "D\\1", "0\\1");
  // The replacement depends on the field: a backslash becomes "¤" in the names, nation, time,
  // detector, user field and marker, but a blank in the race name. CR, LF and "§" become one blank
  // each.
  const std::vector<std::string> head = {"07",    "<ID>", "", "-1.000", "IR¤L",
                                         "Trail Nuit", "12", "3", "5"};
  const std::vector<std::string> tail = {"O¤Brien", "Ann  Marie", "F",   "SEF", "Seniors",
                                         "Club  1", "0¤1",        "D¤1", "3",   "",  ""};
  EXPECT_EQ(m_reply, Record(Concat(Concat(head, {"1017"}), tail)));
  EXPECT_EQ(m_broadcast,
            Record(Concat(Concat(Concat(Concat(head, {"17"}), tail), {"#U25"}),
                          Concat(UserFields({{0, "a¤b"}, {4, "x y z"}}), {"Sud¤Est", "AVG:[]"}))));
  // One line: 21 field ends in the reply, 21 + 1 + 25 + 2 in the broadcast; no CR, LF or "§".
  EXPECT_EQ(std::count(m_reply.begin(), m_reply.end(), '\\'), 21);
  EXPECT_EQ(std::count(m_broadcast.begin(), m_broadcast.end(), '\\'), 49);
  // A7 is the last byte of "§" in UTF-8. The "¤" put in for backslashes is C2 A4, so it shares
  // only the first byte and is not found here.
  for (const std::string* line : {&m_reply, &m_broadcast}) {
    EXPECT_EQ(line->find_first_of("\r\n\xA7"), std::string::npos) << *line;
  }
}

TEST_F(ResultLinesTest, StatusAndGapsCloseTheReply) {
  struct Case {
    int32_t status;
    double gapToFirst;
    int32_t lapsBehindFirst;
    double gapToPrevious;
    int32_t lapsBehindPrevious;
    const char* fields;  // fields 19 to 21
    const char* why;
  };
  // Sets the threshold to 3 and keeps the old value, which is put back after the loop; a failed
  // EXPECT does not leave the test, so that line is still reached.
  const int32_t threshold = g_nDeltaTimeRoundingThreshold.exchange(3);
  // 65.2 s is over the threshold of 3 and shows as 1m05s without its fraction, while 1.25 s is
  // under it and shows as 1s25. A gap of 0 leaves its field empty. In the third case the 3600 s
  // and 300 s are ignored because laps are given, and one lap takes the singular.
  const Case kCases[] = {
      {3, 65.2, 0, 12.0, 0, "3\\+ 1m05s\\+ 12s\\", "a new passage with gaps in time"},
      {0, 0, 0, 0, 0, "0\\\\\\", "an unknown number: no gaps"},
      {103, 3600, 2, 300, 1, "103\\2 Tours\\1 Tour\\", "laps behind replace the gaps"},
      {4, 1.25, 0, 0, 0, "4\\+ 1s25\\\\", "under the threshold the hundredths show"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    m_runner.m_gapToFirst = Seconds(c.gapToFirst);
    m_runner.m_nLapsBehindFirst = c.lapsBehindFirst;
    m_runner.m_gapToPrevious = Seconds(c.gapToPrevious);
    m_runner.m_nLapsBehindPrevious = c.lapsBehindPrevious;
    Build(nullptr, nullptr, "Arr", "00:41:12", c.status);
    const std::string end = "\\00:41:12\\Arr\\" + std::string(c.fields);
    EXPECT_EQ(m_reply.substr(m_reply.size() - end.size()), end);
    EXPECT_NE(m_broadcast.find(end + "#U25\\"), std::string::npos) << m_broadcast;
  }
  g_nDeltaTimeRoundingThreshold = threshold;
}

TEST_F(ResultLinesTest, PhoneMailAndDetectionPointsComeBeforeTheAverageWhenSwitchedOn) {
  m_runner.EditDetails().m_strPhone = "0601020304";
  m_runner.EditDetails().m_strEmail = "elise@example.org";
  g_bBroadcastRunnerPhoneAndMail = true;
  Build();
  // The 25 backslashes close the empty user fields, and the one written before TEL closes the
  // empty marker field that follows them.
  EXPECT_EQ(m_broadcast.substr(m_broadcast.find("#U25")),
            "#U25\\" + std::string(25, '\\') +
                "\\TEL:[0601020304]\\MAIL:[elise@example.org]\\AVG:[]\\");
  g_bHaveDetectorPoints = true;
  Build();
  EXPECT_EQ(m_broadcast.substr(m_broadcast.find("#U25")),
            "#U25\\" + std::string(25, '\\') +
                "\\TEL:[0601020304]\\MAIL:[elise@example.org]\\TOTAL-DET-POINTS:[0]\\"
                "DET-POINTS:[0]\\AVG:[]\\");
  g_bBroadcastRunnerPhoneAndMail = false;
  Build();
  EXPECT_EQ(m_broadcast.substr(m_broadcast.find("#U25")),
            "#U25\\" + std::string(25, '\\') + "\\TOTAL-DET-POINTS:[0]\\DET-POINTS:[0]\\AVG:[]\\");
}

TEST_F(ResultLinesTest, WithoutARaceTheRecordSaysNoRaceAndKeepsTheBib) {
  m_runner.m_pCourse = nullptr;
  m_runner.m_strNation = "BEL";
  Build(nullptr, nullptr, "", "", 0);
  const std::vector<std::string> head = {"07", "<ID>", "", "-1.000", "BEL", "No race", "12", "3", "5"};
  std::vector<std::string> tail = kTail;
  tail[6] = "";
  tail[7] = "";
  tail[8] = "0";
  EXPECT_EQ(m_reply, Record(Concat(Concat(head, {"1017"}), tail)));
  // With no race there is no offset to take off, so the monitors get 1017 as well.
  EXPECT_EQ(m_broadcast.substr(0, Record(Concat(Concat(head, {"1017"}), tail)).size()),
            Record(Concat(Concat(head, {"1017"}), tail)));
}

TEST(RaceClocksLine, RacesInNameOrderWithRunningTimesAndSafeNames) {
  CCourseList races;
  auto add = [&races](const char* name, double startSecondsAgo) {
    auto race = std::make_unique<CCourse>();
    race->m_strName = name;
    // A value of 0 leaves the start time unset, as for a race not started; a negative one puts the
    // start after now.
    if (startSecondsAgo != 0) race->m_startTime = Seconds(1'714'572'000.0 - startSecondsAgo);
    races.push_back(std::move(race));
  };
  // The races are added in an order unlike that of their names, so the line proves the sorting.
  // The list itself keeps this order, hence races[3] for 10 km and races[0] for Semi.
  add("Semi", 3723.45);      // started 1 h 02 min 03.45 s ago
  add("Marathon", -60);      // starts in a minute
  add("Kids\\Run", 0);       // not started
  add("10 km", 5);
  const CChrono now = Seconds(1'714'572'000.0);
  EXPECT_EQ(BuildRaceClocksLine(races, now),
            "NFO:8 10 km\\" + (now - races[3]->m_startTime).Format() +
                "\\Kids Run\\00:00:00.00\\Marathon\\??:??:??.??\\Semi\\" +
                (now - races[0]->m_startTime).Format());
  // Pins the format itself, since the line above was compared with the same Format call: 3723.45 s
  // is 3600 + 120 + 3.45.
  EXPECT_EQ((now - races[0]->m_startTime).Format(), "01:02:03.45");
  EXPECT_EQ(BuildRaceClocksLine({}, now), "NFO:8 ");
}

TEST(ProgramInfoLine, NameAndVersion) {
  EXPECT_EQ(BuildProgramInfoLine(), "NFO:30 Rimbo-Pro\\4.60-u2111");
}

TEST(BroadcastSettings, FirstLoadGivesTheDefaultsAndStoredValuesWin) {
  testkit::DataRoot root;
  g_strSettingsPath = GetCommonDataFolder() + "/Rimbo.ini";
  ResetBroadcastSettings();
  LoadBroadcastSettings();
  EXPECT_EQ(g_nDirectRecomputeInactive, 5);
  EXPECT_TRUE(g_bRoundTimes);
  EXPECT_TRUE(g_bMaskRGPDRunners);
  EXPECT_FALSE(g_bBroadcastGlobalDist);
  EXPECT_EQ(g_wBDTFlags, 1);
  EXPECT_EQ(g_nMaxBroadcastPodium, 15);
  EXPECT_TRUE(WriteSettingInt("Broadcast-Settings", "BDTFlags", 16));
  EXPECT_TRUE(WriteSettingBool("Broadcast-Settings", "BRoundTimes", false));
  EXPECT_TRUE(WriteSettingString("Broadcast-Settings", "UsedSplitTime", "Swim"));
  EXPECT_TRUE(WriteSettingInt("Broadcast-Settings", "MaxBroadcastPodiumPlus", 8));
  EXPECT_TRUE(WriteSettingInt("Settings", "DirectRecomputeInactive", 30));
  // Loading again replaces the globals with the stored values. DirectRecomputeInactive is in the
  // section Settings and the other four in Broadcast-Settings, so a load that read one section
  // alone would fail here.
  LoadBroadcastSettings();
  EXPECT_EQ(g_wBDTFlags, 16);
  EXPECT_FALSE(g_bRoundTimes);
  EXPECT_EQ(g_strUsedSplitTime, "Swim");
  EXPECT_EQ(g_nMaxBroadcastPodiumPlus, 8);
  EXPECT_EQ(g_nDirectRecomputeInactive, 30);
  // The globals outlive the test, so values and path are cleared for the tests that run later in
  // the same process.
  ResetBroadcastSettings();
  g_strSettingsPath.clear();
}

}  // namespace
