/*
 * Checks that a team gives the right list texts, region code, colours and order, and that its
 * record survives writing and reading; exit-lane items and the lane file reader are checked here
 * too. Most tests fill an object's fields directly, call one method and compare the result, so no
 * document or window is needed. The sort test goes further: it sets a named result through its
 * accessor and runs the real team sort, which shows that accessor and sort use the same stored
 * value. The record tests compare exact bytes, so a change in field order or width fails here
 * before it makes stored files unreadable.
 */
#include "model/team.h"

#include <gtest/gtest.h>

#include "model/coul_item.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "model/team_sort.h"
#include "services/globals.h"
#include "testkit/testkit.h"

namespace {

// Builds the expected record bytes. Taking ints lets a list hold 0xFF and 0 beside characters, and
// the string keeps its zero bytes because they are appended one by one.
std::string TeamBytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

CChrono Minutes(int32_t minutes) {
  CChrono t;
  t.SetTime(0, minutes, 0, 0);
  return t;
}

}  // namespace

TEST(CTeam, NewTeamIsRankedWithoutMembers) {
  CTeam team;
  EXPECT_EQ(team.GetItemKind(), CItem::kTeam);
  EXPECT_EQ(team.m_bInTeamRanking, 1);
  EXPECT_EQ(team.TriathlonSex(), 0xFFFF);
  EXPECT_EQ(team.TriathlonTeamValid(), 1);
  EXPECT_EQ(team.m_bNumberedTeam, 0);
  EXPECT_EQ(team.m_pParentTeam, nullptr);
  // The text starts non-empty, so the empty result for a count of zero shows that the cell was
  // really cleared. Column 4 is the last one: column 5 returns false.
  std::string text = "x";
  EXPECT_TRUE(team.GetCellText(2, text));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(team.GetCellText(3, text));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(team.GetCellText(4, text));
  EXPECT_EQ(text, "Oui");
  EXPECT_FALSE(team.GetCellText(5, text));
}

TEST(CTeam, CellTexts) {
  CTeam team;
  team.m_strName = "AC Rimbo";
  team.m_strFedCode = "075012";
  team.m_wMembers = 1;
  team.m_wClassifiedMembers = 3;
  team.m_bInTeamRanking = 0;
  std::string text;
  ASSERT_TRUE(team.GetCellText(0, text));
  // The name cell carries one leading blank that is not part of m_strName.
  EXPECT_EQ(text, " AC Rimbo");
  ASSERT_TRUE(team.GetCellText(1, text));
  EXPECT_EQ(text, "075012");
  ASSERT_TRUE(team.GetCellText(2, text));
  EXPECT_EQ(text, "1 Coureur");
  ASSERT_TRUE(team.GetCellText(3, text));
  EXPECT_EQ(text, "3 arrivés");
  ASSERT_TRUE(team.GetCellText(4, text));
  EXPECT_EQ(text, "Non");
  // The two counts swap roles, so singular and plural are both seen in each column: 1 gives
  // "Coureur" and "arrivé", 3 gives "Coureurs" and "arrivés".
  team.m_wMembers = 3;
  team.m_wClassifiedMembers = 1;
  ASSERT_TRUE(team.GetCellText(2, text));
  EXPECT_EQ(text, "3 Coureurs");
  ASSERT_TRUE(team.GetCellText(3, text));
  EXPECT_EQ(text, "1 arrivé");
}

TEST(CTeam, RegionCode) {
  struct Case {
    const char* code;
    const char* zip;
    const char* region;
    const char* why;
  };
  // The length of the federation code decides. "012345" skips its first character and gives "12",
  // "69123" gives "69", and "1234" has no rule of its own, so the ZIP code "75001" supplies "75".
  const Case kCases[] = {
      {"012345", "75001", "12", "six characters: second and third"},
      {"69123", "75001", "69", "five characters: first two"},
      {"13", "75001", "13", "two characters: the code itself"},
      {"1234", "75001", "75", "four characters: the ZIP code's first two"},
      {"1234", "", "", "no ZIP code either"},
      {"", "75012", "75", "no federation code: the postal code's first two digits"},
      {"", "9", "9", "a one-character ZIP code"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CTeam team;
    team.m_strFedCode = c.code;
    team.m_strZipCode = c.zip;
    // Preset so that the case with neither a usable code nor a ZIP code proves the old value is
    // overwritten with an empty one.
    std::string region = "old";
    team.GetRegionCode(region);
    EXPECT_EQ(region, c.region);
  }
}

TEST(CTeam, CompareByColumn) {
  CTeam a, b;
  a.m_strName = "ac Nord";
  b.m_strName = "Zebra";
  // Names compare by character code: 'a' (0x61) is above 'Z' (0x5A), so "ac Nord" comes after
  // "Zebra".
  EXPECT_GT(a.Compare(b, 0, true), 0) << "lower case after every upper-case name";
  EXPECT_LT(a.Compare(b, 0, false), 0) << "descending reverses";

  a.m_wMembers = 5;
  b.m_wMembers = 2;
  // The count column runs backwards even when ascending is asked for: 5 against 2 gives a negative
  // result, so the larger team comes first.
  EXPECT_LT(a.Compare(b, 2, true), 0) << "more members first";
  b.m_wMembers = 5;
  EXPECT_GT(a.Compare(b, 2, true), 0) << "equal counts fall back to the names";

  a.m_strFedCode = "B";
  b.m_strFedCode = "A";
  EXPECT_GT(a.Compare(b, 1, true), 0);
  // Called with a null context, so the order has to come from the two teams alone.
  EXPECT_GT(CompareTeamClassified(nullptr, a, b), 0);

  a.m_bInTeamRanking = 0;
  EXPECT_LT(a.Compare(b, 4, true), 0) << "flag 0 before 1";
}

TEST(CTeam, Colors) {
  // Read from the global so that the even rows follow it, but the odd row expects a fixed
  // 0x00F5E6E6. With 10 (0x0A) taken from each channel, that fits only a background of 0x00FFF0F0;
  // changing the default means changing that case.
  const uint32_t background = g_clrListBackground;
  struct Case {
    bool inRanking;
    int row;
    bool selected;
    uint32_t text;
    uint32_t back;
    const char* why;
  };
  // In a selected row the background takes the colour the text would have had, grey or black, and
  // the odd row's darkening no longer applies.
  const Case kCases[] = {
      {true, 0, false, 0x000000, background, "ranked, even row"},
      {true, 1, false, 0x000000, 0x00F5E6E6, "odd row darkened by 10 a channel"},
      {false, 0, false, 0x808080, background, "not ranked: grey"},
      {false, 3, true, 0xFFFFFF, 0x808080, "selected: white on grey"},
      {true, 3, true, 0xFFFFFF, 0x000000, "selected: white on black"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CTeam team;
    team.m_bInTeamRanking = c.inRanking ? 1 : 0;
    // 1 is none of the expected colours, so both outputs must have been written.
    uint32_t text = 1, back = 1;
    EXPECT_TRUE(team.GetCellColors(c.row, 0, c.selected, text, back));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(back, c.back);
  }
}

TEST(CTeam, ResetResultsKeepsCountsAndFlag) {
  CTeam team;
  team.m_wMembers = 4;
  team.m_wClassifiedMembers = 2;
  team.m_wStartedMembers = 3;
  team.m_countersD = {1, 2, 3};
  team.m_bInTeamRanking = 0;
  team.m_groupRanks = {1, 2, 3};
  // High indexes are used here and for the tie-break times, so a reset that clears just the first
  // entries fails.
  team.m_valuesB[8] = 9;
  team.m_tieBreakTimes[14].SetTime(1, 0, 0, 0);
  team.ResetResults();
  EXPECT_EQ(team.m_wMembers, 4);
  EXPECT_EQ(team.m_wClassifiedMembers, 2);
  EXPECT_EQ(team.m_wStartedMembers, 3);
  EXPECT_EQ(team.m_countersD[2], 3);
  EXPECT_EQ(team.m_bInTeamRanking, 0);
  EXPECT_EQ(team.m_groupRanks[0], 0);
  EXPECT_EQ(team.m_valuesB[8], 0);
  EXPECT_FALSE(team.m_tieBreakTimes[14].IsSet());
}

TEST(CTeam, NamedResultsAreWhatTheTeamSortsRead) {
  // Two teams of block 1, "A" worse than "B" by the named result: B goes first, whatever the
  // names say. Every block-0 and block-2 value is left equal.
  struct Case {
    int32_t kind;
    // Passed to the sort context. It is 0 where the main result decides; the other values pick
    // which arrival time separates teams with equal points.
    int32_t tieBreak;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*set)(CTeam& team, bool worse);
    const char* why;
  };
  // Lower is better for times and points, higher for passings. Zero points means none were given,
  // so 0 goes after 50 although it is the smaller number.
  const Case cases[] = {
      {5, 0, [](CTeam& t, bool w) { t.TeamTime(1) = Minutes(w ? 20 : 10); }, "team time"},
      {8, 0, [](CTeam& t, bool w) { t.TeamPoints(1) = w ? 9 : 5; }, "points"},
      {8, 0, [](CTeam& t, bool w) { t.TeamPoints(1) = w ? 0 : 50; }, "no points go last"},
      {11, 0, [](CTeam& t, bool w) { t.FirstArrivalTime(1) = Minutes(w ? 20 : 10); },
       "first arrival"},
      {14, 0, [](CTeam& t, bool w) { t.LastArrivalTime(1) = Minutes(w ? 20 : 10); },
       "last arrival"},
      {17, 0, [](CTeam& t, bool w) { t.LastButOneArrivalTime(1) = Minutes(w ? 20 : 10); },
       "last but one arrival"},
      {20, 0, [](CTeam& t, bool w) { t.PassingsTotal(1) = w ? 3 : 7; }, "more passings first"},
      {8, 0x200,
       [](CTeam& t, bool w) {
         // Both teams get the same points, otherwise the sort would decide before it reached the
         // tie-break.
         t.TeamPoints(1) = 5;
         t.SecondArrivalTime(1) = Minutes(w ? 20 : 10);
       },
       "equal points, second arrival"},
      {8, 0x300,
       [](CTeam& t, bool w) {
         t.TeamPoints(1) = 5;
         t.ThirdArrivalTime(1) = Minutes(w ? 20 : 10);
       },
       "equal points, third arrival"},
      {8, 0x300,
       [](CTeam& t, bool w) {
         t.TeamPoints(1) = 5;
         // Team A keeps an unset time, which must sort after B's 30 minutes and not count as the
         // earliest.
         if (!w) t.ThirdArrivalTime(1) = Minutes(30);
       },
       "equal points, an unset third arrival last"},
      {8, 0xE00,
       [](CTeam& t, bool w) {
         t.TeamPoints(1) = 5;
         t.LastButOneArrivalTime(1) = Minutes(w ? 20 : 10);
       },
       "equal points, last but one arrival"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CTeamList teams;
    // The worse team goes in first, so a sort that leaves the list as it was fails.
    teams.push_back(std::make_unique<CTeam>());
    teams.back()->m_strName = "A";
    c.set(*teams.back(), true);
    teams.push_back(std::make_unique<CTeam>());
    teams.back()->m_strName = "B";
    c.set(*teams.back(), false);
    const CSortContext context(nullptr, CSortContext::kTeamRanking, c.tieBreak);
    CRunnerList runners;
    // The runner list is empty, so the order can come from the teams' stored values alone. The
    // return value 2 matches the number of teams.
    ASSERT_EQ(SortTeams(runners, teams, c.kind, &context), 2);
    EXPECT_EQ(teams.front()->m_strName, "B");
  }
}

TEST(CTeam, RecordWrittenAndReadBack) {
  CTeam team;
  team.m_strName = "  AC\\Rimbo ";
  team.m_strManager = "M";
  team.m_strAddress = "";
  team.m_strZipCode = "75";
  team.m_strTown = "Paris";
  platform::Archive out;
  team.Serialize(out);
  EXPECT_EQ(team.m_strName, "AC Rimbo") << "the stored name replaces the one in memory";
  // Each string is a length byte followed by its characters, in the order name, manager, address,
  // ZIP code, town. The name loses its outer blanks and its backslash becomes a blank, hence
  // length 8; the empty address is a single 0.
  EXPECT_EQ(out.GetBytes(), TeamBytes({8, 'A', 'C', ' ', 'R', 'i', 'm', 'b', 'o', 1,  'M',
                                   0, 2,   '7', '5', 5,   'P', 'a', 'r', 'i', 's'}));

  // A name written by an older program with a backslash in it.
  platform::Archive in(TeamBytes({5, ' ', 'A', '\\', 'B', ' ', 0, 0, 0, 1, 'T'}));
  CTeam back;
  back.Serialize(in);
  // Reading cleans the name as writing does: the five stored characters come back as three.
  EXPECT_EQ(back.m_strName, "A B");
  EXPECT_EQ(back.m_strTown, "T");
  EXPECT_TRUE(in.IsAtEnd());

  // The name "AB" is whole, but the next length announces one character and the data ends there.
  platform::Archive truncated(TeamBytes({2, 'A', 'B', 1}));
  CTeam broken;
  EXPECT_THROW(broken.Serialize(truncated), platform::ArchiveError);
}

TEST(CTeam, ObjectWithClassInformation) {
  CTeam team;
  team.m_strName = "Rimbo";
  platform::Archive out;
  // Written through the base class pointer, so the stream itself must say which class to create
  // when it is read.
  out << static_cast<const CItem*>(&team);
  platform::Archive in(out.GetBytes());
  std::unique_ptr<CTeam> back;
  in >> back;
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->m_strName, "Rimbo");
  EXPECT_EQ(back->GetItemKind(), CItem::kTeam);
}

TEST(CCoulItem, RecordAndEquality) {
  CCoulItem item;
  EXPECT_EQ(item.m_wBib, 0);
  item.m_wLane = 3;
  item.m_wSeries = 2;
  item.m_wBib = 0x0102;
  item.m_wPlace = CCoulItem::kNone;
  item.m_bEntered = 0x10001;
  platform::Archive out;
  item.Serialize(out);
  // Lane, series, bib, place and entered flag take two bytes each, low byte first: bib 0x0102 is
  // written as 2, 1. The flag 0x10001 is wider than its slot and keeps its low half, 1, 0.
  EXPECT_EQ(out.GetBytes(), TeamBytes({3, 0, 2, 0, 2, 1, 0xFF, 0xFF, 1, 0}));

  platform::Archive in(TeamBytes({3, 0, 2, 0, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF}));
  CCoulItem back;
  back.Serialize(in);
  EXPECT_EQ(back.m_bEntered, 0xFFFF) << "read back as an unsigned 16-bit number";
  // True although the lane, series and bib hold ordinary numbers, so a caller must test this
  // before using them.
  EXPECT_TRUE(back.IsEndOfSeries());
  EXPECT_TRUE(back == item) << "the entered flag is not compared";
  back.m_wPlace = 4;
  EXPECT_FALSE(back == item);
}

TEST(ReadLaneFile, ItemsAndEndsOfSeries) {
  std::vector<std::unique_ptr<CCoulItem>> items;
  std::string bad = "x";
  ASSERT_TRUE(ReadLaneFile((testkit::DataDir() / "model" / "COUL-R.VQZ").string(), items, bad));
  // Success empties the text that was passed in as "x".
  EXPECT_EQ(bad, "");
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0]->m_wLane, 1);
  EXPECT_EQ(items[0]->m_wPlace, 1);
  EXPECT_EQ(items[0]->m_wBib, 12);
  EXPECT_EQ(items[1]->m_wBib, CCoulItem::kNone) << "a negative bib: no runner";
  EXPECT_EQ(items[2]->m_wBib, 34);
  EXPECT_TRUE(items[3]->IsEndOfSeries());
}

TEST(ReadLaneFile, LineWithThreeNumbersStopsTheImport) {
  std::vector<std::unique_ptr<CCoulItem>> items;
  std::string bad;
  EXPECT_FALSE(
      ReadLaneFile((testkit::DataDir() / "model" / "COUL-three-numbers.VQZ").string(), items, bad));
  EXPECT_EQ(bad, "1 1 2");
  // The item read before the faulty line stays in the list; a caller that wants all or nothing
  // must clear it.
  EXPECT_EQ(items.size(), 1u);
  items.clear();
  EXPECT_FALSE(ReadLaneFile("/nonexistent/COUL-R.VQZ", items, bad));
  // The text still held "1 1 2" from the previous call. A false result with an empty text means
  // the file could not be read, and with a text it gives the line that was refused.
  EXPECT_EQ(bad, "");
}
