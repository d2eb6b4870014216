/*
 * Pins how a race reads its excluded bibs, derives relay team numbers, measures sections between
 * detectors, fills list cells, copies itself and goes through an archive. The tests mostly set
 * public fields of a fresh CCourse and then call the method that reads them, so the excluded
 * ranges have to be parsed before a bib is checked. Detectors are known by the index at which they
 * were added, and timed sections and splits refer to those indices. Where a message box is
 * expected, its answer is queued on the headless UI before the call that raises it. The archive
 * tests write one archive and read its bytes back through a second one.
 */
#include "model/course.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <limits>

#include "model/relays.h"
#include "model/runner.h"
#include "services/globals.h"
#include "services/list_images.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

// Queued with the answer for both refusals of a list: a malformed range and too many ranges.
constexpr char kMalformed[] = "La liste des dossard";

// Appends byte by byte, so zero bytes inside a record are kept; building the string from a C
// literal would stop at the first zero.
std::string CourseBytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// Fills the next free slot and counts it, so the first detector added has index 0, the second
// index 1. The sections in the tests below depend on that order. A full table makes GetDetector
// throw.
void AddDetector(CCourse& race, const char* id, uint16_t role, double distance,
                 int32_t maxPassings = 1, int32_t lap = 0) {
  CDozDetector& d = race.GetDetector(race.m_wDetectorCount++);
  d.m_strId = id;
  d.m_wRole = role;
  d.m_dFirstDistance = distance;
  d.m_nMaxPassings = maxPassings;
  d.m_bUseLastPassingAsArrival = lap;
}

// Gives each test its own headless UI with an empty record of questions. m_ui is declared first
// because m_installed refers to it: members are destroyed in reverse order, so the backend is
// uninstalled before it goes away.
class CourseTest : public ::testing::Test {
 protected:
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
};

}  // namespace

TEST_F(CourseTest, NewRace) {
  CCourse race;
  EXPECT_EQ(race.GetItemKind(), CItem::kRace);
  EXPECT_EQ(race.m_strName, "");
  EXPECT_EQ(race.m_nRaceType, CCourse::kIndividual);
  EXPECT_EQ(race.m_nRelayNumbering, 2);
  EXPECT_EQ(race.m_loopInterval.FormatHMS(), "01:15:00");
  EXPECT_EQ(race.m_strLastLoopLabel, "Last.Loop");
  EXPECT_EQ(race.m_strBackyardTimeLabel, "Backyard.Time");
  EXPECT_FALSE(race.HasDetectors());
  EXPECT_FALSE(race.HasStartTime());
  // GetDetector reaches table slots that are not counted yet, which AddDetector relies on. Index
  // 49 is the last slot, here on a race whose detector count is still zero.
  EXPECT_EQ(race.GetDetector(49).m_strId, "ID");
  for (const CTriClassement& split : race.m_splits) {
    EXPECT_EQ(split.m_strLabel, "-");
    // Adding up the five flags checks them in one comparison; a single flag set by default would
    // make the sum 1.
    EXPECT_EQ(split.m_bIncludeInRanking + split.m_bShowRunnerRank + split.m_bSpare +
                  split.m_bLogicaActualTime + split.m_bIncludePenalties,
              0);
  }
  // The default timed section has no detector at either end, so its label names the start and the
  // arrival.
  EXPECT_EQ(race.GetTimedSectionLabel(), "Dep-Arr");
  EXPECT_EQ(race.m_pCategories, nullptr);
  EXPECT_FALSE(race.m_qualifyingTimes[24][2].IsSet());
}

TEST_F(CourseTest, ExcludedBibs) {
  struct Case {
    const char* text;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    const char* why;
  };
  // Blanks are dropped before digits are joined, so "1 2" reads as 12 and not as two bibs. A
  // slash, a semicolon and a comma all end a range. An empty piece still yields a range, 0-0,
  // which is why "5/" gives two.
  const Case kCases[] = {
      {"12/101-150/200-201/253", {{12, 12}, {101, 150}, {200, 201}, {253, 253}}, "the usual form"},
      {"150-101", {{101, 150}}, "a reversed range is swapped"},
      {" 1 2 ; 7 - 9 , 3", {{12, 12}, {7, 9}, {3, 3}}, "blanks skipped, three separators"},
      {"", {{0, 0}}, "empty: a range 0-0 that excludes nothing"},
      {"5/", {{5, 5}, {0, 0}}, "a trailing separator adds 0-0"},
      {"a5b", {{5, 5}}, "other characters are ignored"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // A new race for each text, so no ranges carry over from the row before.
    CCourse race;
    race.m_strExcludedBibs = c.text;
    ASSERT_TRUE(race.ParseExcludedBibs());
    EXPECT_EQ(race.GetExcludedRanges(), c.ranges);
  }
  // None of the odd but readable forms above may raise a message box.
  EXPECT_TRUE(m_ui.Questions().empty());

  CCourse race;
  race.m_strExcludedBibs = "12/101-150/200-201/253";
  ASSERT_TRUE(race.ParseExcludedBibs());
  struct Bib {
    int32_t bib;
    bool allowed;
  };
  // Both ends of a range are excluded: 101 and 150 are refused, while 151 is allowed again.
  for (const Bib& b : {Bib{12, false}, Bib{11, true}, Bib{101, false}, Bib{150, false},
                       Bib{151, true}, Bib{201, false}, Bib{253, false}, Bib{0, true}}) {
    SCOPED_TRACE(b.bib);
    EXPECT_EQ(race.IsBibAllowed(b.bib), b.allowed);
  }
  // This race never parsed a list, so there are no ranges that could refuse a bib.
  EXPECT_TRUE(CCourse().IsBibAllowed(12)) << "no list excludes nothing";
}

TEST_F(CourseTest, MalformedExcludedBibsKeepThePreviousRanges) {
  CCourse race;
  race.m_strExcludedBibs = "10-20";
  ASSERT_TRUE(race.ParseExcludedBibs());
  // Two dashes in one piece make the list malformed. The text in the field is already the new one,
  // but the ranges in force must still be those of "10-20".
  race.m_strExcludedBibs = "1-2-3";
  m_ui.QueueAnswer(ui::IDOK, kMalformed);
  EXPECT_FALSE(race.ParseExcludedBibs());
  EXPECT_EQ(m_ui.Questions().size(), 1u);
  ASSERT_EQ(race.GetExcludedRanges().size(), 1u);
  // Bib 15 lies inside 10-20, which shows that the kept range still takes effect and not just that
  // one range is stored.
  EXPECT_FALSE(race.IsBibAllowed(15));
}

// More ranges than the table holds used to run past its end.
TEST_F(CourseTest, TooManyExcludedRangesAreRefused) {
  std::string text;
  // Builds "1/2/3/.../500". Each bib stands alone, so the number of ranges equals the number of
  // bibs.
  for (int bib = 1; bib <= 500; ++bib) text += (bib > 1 ? "/" : "") + std::to_string(bib);
  CCourse race;
  race.m_strExcludedBibs = text;
  ASSERT_TRUE(race.ParseExcludedBibs()) << "500 ranges fit";
  EXPECT_EQ(race.GetExcludedRanges().size(), 500u);

  // One more piece exceeds the limit. The whole list is refused, not cut to its first 500 ranges,
  // and the ranges of the earlier parse stay.
  race.m_strExcludedBibs = text + "/501";
  m_ui.QueueAnswer(ui::IDOK, kMalformed);
  EXPECT_FALSE(race.ParseExcludedBibs());
  EXPECT_EQ(race.GetExcludedRanges().size(), 500u);
  // Bib 501 was named only in the refused text, so it must not be excluded.
  EXPECT_TRUE(race.IsBibAllowed(501));
}

// The dialogs check a typed list with the same reader, without a message of its own.
TEST(ExcludedBibText, ReadsWithoutAMessage) {
  struct Case {
    const char* text;
    bool ok;
  };
  for (const Case& c : {Case{"12/101-150/200-201/253", true}, Case{"150-101", true},
                        Case{"10-20-30", false}, Case{"a12", true}}) {
    SCOPED_TRACE(c.text);
    // The 7-7 range is a marker: a failed read must leave the caller's ranges as they were, so the
    // marker has to survive it.
    std::vector<std::pair<int32_t, int32_t>> ranges{{7, 7}};
    EXPECT_EQ(ParseExcludedBibText(c.text, ranges), c.ok);
    if (!c.ok) {
      EXPECT_EQ(ranges, (std::vector<std::pair<int32_t, int32_t>>{{7, 7}}));
    }
  }
  std::vector<std::pair<int32_t, int32_t>> ranges;
  ASSERT_TRUE(ParseExcludedBibText("150-101", ranges));
  EXPECT_EQ(ranges, (std::vector<std::pair<int32_t, int32_t>>{{101, 150}}));
}

TEST_F(CourseTest, RelayTeamBibs) {
  struct Case {
    int32_t mode;
    int32_t team;
  };
  // Traced with bib 12345: modes 0 and 1 drop the last one or two digits, 2 and 3 turn them into
  // zeros (12340, 12300), and 4, 5 and 6 keep the last two, three or four digits. The other two
  // modes return the bib unchanged.
  const Case kCases[] = {{0, 1234}, {1, 123},  {2, 12340},  {3, 12300}, {4, 45},
                         {5, 345},  {6, 2345}, {99, 12345}, {7, 12345}};
  CCourse race;
  // The race type is checked before the numbering mode: the default mode 2 would otherwise give
  // 12340.
  EXPECT_EQ(race.GetRelayTeamBib(12345), 0) << "not a relay";
  race.m_nRaceType = CCourse::kRelay;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mode);
    race.m_nRelayNumbering = c.mode;
    EXPECT_EQ(race.GetRelayTeamBib(12345), c.team);
  }
}

TEST_F(CourseTest, RelayTeamBibFromTheRelayFile) {
  testkit::DataRoot root;
  // Each line holds the team first and the member second, so member 123 leads to team 12. The
  // comment lines and the line with a single number must not disturb the lookup of the entries
  // around them.
  testkit::WriteFile(root.Path() / "Taluvek" / "Rimbo" / "relays.txt",
                     "12 121\n12 122\n# comment\n; other\n12 123\n40\n");
  CCourse race;
  race.m_nRaceType = CCourse::kRelay;
  // Mode 10 takes the team from the file instead of from the digits of the bib.
  race.m_nRelayNumbering = 10;
  EXPECT_EQ(race.GetRelayTeamBib(123), 12);
  EXPECT_EQ(race.GetRelayTeamBib(999), 999) << "a member the file does not name";
}

// An edit of the relay file counts at the next lookup, even one made within the same second as
// the reading: the modification time is compared to the nanosecond, and the size with it.
TEST_F(CourseTest, RelayFileEditedInTheSameSecondCounts) {
  struct Case {
    const char* edited;
    long nanoseconds;  // of the edit's modification time; the reading was at 100 ns
    int32_t team;
    const char* why;
  };
  // The reading sees "12 123" and its line break, 7 bytes. The first edit is also 7 bytes, so only
  // the time can reveal it; the second has 8 bytes and the same time, so only the size can.
  const Case kCases[] = {
      {"13 123\n", 900, 13, "same size, later within the second"},
      {"140 123\n", 100, 140, "same modification time to the nanosecond, other size"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    testkit::DataRoot root;
    const auto file = root.Path() / "Taluvek" / "Rimbo" / "relays.txt";
    // Sets the modification time by hand, because writing the file gives it the current time. The
    // first entry of the array is the access time, the second the modification time.
    const auto stamp = [&](long ns) {
      const timespec times[2] = {{1700000000, 0}, {1700000000, ns}};
      ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };
    testkit::WriteFile(file, "12 123\n");
    stamp(100);
    CCourse race;
    race.m_nRaceType = CCourse::kRelay;
    race.m_nRelayNumbering = 10;
    // This lookup makes the race read the file and remember its state; without it the edit below
    // would be a first reading and prove nothing.
    ASSERT_EQ(race.GetRelayTeamBib(123), 12);
    testkit::WriteFile(file, c.edited);
    stamp(c.nanoseconds);
    EXPECT_EQ(race.GetRelayTeamBib(123), c.team);
  }
}

TEST_F(CourseTest, DistancesAndSections) {
  CCourse race;
  race.m_dDistance = 10.0;
  AddDetector(race, "START", CDozDetector::kRoleStart, 0.0);
  AddDetector(race, "KM5", CDozDetector::kRoleIntermediate, 5.0);
  AddDetector(race, "FIN", CDozDetector::kRoleArrival, 0.0);
  // The default section covers the whole race, so the detectors do not matter and the race
  // distance is returned.
  EXPECT_DOUBLE_EQ(race.GetTimedDistance(), 10.0);
  // A section is start detector, start passing, end detector, end passing, and -1 stands for the
  // plain start or arrival. Detector 0 has the start role, so the result is the same as with -1.
  race.m_timedSection = CIntermDesc(0, 1, -1, 1);
  EXPECT_TRUE(race.IsFromStart()) << "a start-role detector counts as the start";
  EXPECT_DOUBLE_EQ(race.GetTimedDistance(), 10.0);
  race.m_timedSection = CIntermDesc(1, 1, 2, 1);
  EXPECT_FALSE(race.IsFromStart());
  EXPECT_TRUE(race.IsToArrival());
  EXPECT_TRUE(race.IsTimedFromDetector());
  // The arrival detector was added with distance 0 but counts at the race distance, so the section
  // from KM5 measures 10 - 5 = 5 km.
  EXPECT_DOUBLE_EQ(race.GetTimedDistance(), 5.0);
  EXPECT_DOUBLE_EQ(race.GetSplitDistance(CIntermDesc(-1, 1, 1, 1)), 5.0);
  EXPECT_DOUBLE_EQ(race.GetDistanceBetween(1, 1, -1, 1), 5.0);
  EXPECT_DOUBLE_EQ(race.GetDistanceBetween(0, 1, 2, 1), 10.0);
  EXPECT_DOUBLE_EQ(race.GetToSideDistance(7, 1), 0.0) << "out of range";
  EXPECT_DOUBLE_EQ(race.GetDetectorDistance("KM5", 1), 5.0);
  EXPECT_DOUBLE_EQ(race.GetDetectorDistance("FIN", 1), 10.0);
  EXPECT_DOUBLE_EQ(race.GetDetectorDistance("km5", 1), 0.0) << "identifiers are case-sensitive";
  EXPECT_EQ(race.GetDetectorIndex("FIN"), 2);
  EXPECT_EQ(race.FindDetector("NONE"), nullptr);
  EXPECT_EQ(race.GetTimedSectionLabel(), "KM5:1-FIN:1");
  // A split whose section equals the timed section lends it its label, which takes the place of
  // "KM5:1-FIN:1".
  race.m_splits[4].Reset(" Semi ");
  race.m_splits[4].m_section = race.m_timedSection;
  EXPECT_EQ(race.GetTimedSectionLabel(), "Semi");
  CIntermDesc section;
  // The search expects text already in the form it compares with: " SEMI " finds the split, while
  // "Semi", the label as displayed, does not.
  EXPECT_TRUE(race.FindSplitDefinition(" SEMI ", section));
  EXPECT_EQ(section, CIntermDesc(1, 1, 2, 1));
  EXPECT_FALSE(race.FindSplitDefinition("Semi", section));
  EXPECT_EQ(race.GetDetectorNamesText(), "START\\KM5\\FIN");
  race.ResetTimedSection();
  EXPECT_EQ(race.m_timedSection, CIntermDesc());

  // The three variables are filled by the call; index and id are then checked against the third
  // detector added.
  int32_t index = 0;
  std::string id;
  CChrono time;
  ASSERT_NE(race.FindArrivalDetector(index, id, time), nullptr);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(id, "FIN");
}

TEST_F(CourseTest, DurationFromTheName) {
  struct Case {
    const char* name;
    bool found;
    const char* duration;
    const char* why;
  };
  // The duration is hours, minutes and seconds run together without a leading zero, so six hours
  // read "60000". Upper and lower case h both count.
  const Case kCases[] = {
      {"Les 6h de Rimbo", true, "60000", "6h"},
      {"Ronde des 12H", true, "120000", "12H"},
      {"Les 16h et 12h", true, "60000", "6h inside 16h is found first"},
      {"24H Roller", true, "240000", "24H"},
      {"Marathon", false, "", "no duration"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CCourse race;
    race.m_strName = c.name;
    // The name is consulted for a race with a lap detector and no arrival, so this detector is
    // needed for the rows that expect a duration.
    AddDetector(race, "TOUR", CDozDetector::kRoleIntermediate, 1.0, 100, 1);
    // The marker "x" shows that a failed guess empties the text rather than leaving it alone.
    std::string duration = "x";
    EXPECT_EQ(race.GuessDurationFromName(duration), c.found);
    EXPECT_EQ(duration, c.duration);
  }
  // The name alone would give six hours, but the arrival detector rules out guessing.
  CCourse withArrival;
  withArrival.m_strName = "6h";
  AddDetector(withArrival, "TOUR", CDozDetector::kRoleIntermediate, 1.0, 100, 1);
  AddDetector(withArrival, "FIN", CDozDetector::kRoleArrival, 0.0);
  std::string duration;
  EXPECT_FALSE(withArrival.GuessDurationFromName(duration));
}

TEST_F(CourseTest, DistanceText) {
  struct Case {
    double km;
    const char* text;
  };
  // Three decimals after a comma, rounded and not cut: 9.9996 becomes 10,000.
  for (const Case& c : {Case{42.195, "42,195 km"}, Case{10.0, "10,000 km"}, Case{0.4, "0,400 km"},
                        Case{9.9996, "10,000 km"}}) {
    SCOPED_TRACE(c.text);
    CCourse race;
    race.m_dDistance = c.km;
    EXPECT_EQ(race.GetDistanceText(), c.text);
  }
}

TEST_F(CourseTest, CellsColoursAndOrder) {
  CCourse a, b;
  a.m_strName = "Semi";
  a.m_dDistance = 21.1;
  b.m_strName = "10 km";
  b.m_dDistance = 10;
  std::string text;
  ASSERT_TRUE(a.GetCellText(0, text));
  EXPECT_EQ(text, " Semi");
  // The list cell writes the distance with a point, unlike GetDistanceText, which uses a comma.
  ASSERT_TRUE(a.GetCellText(1, text));
  EXPECT_EQ(text, " 21.100 km");
  ASSERT_TRUE(a.GetCellText(8, text));
  EXPECT_EQ(text, "Pas encore partie");
  // Column 10 has no text, which the return value reports.
  EXPECT_FALSE(a.GetCellText(10, text));
  a.m_pCategories = std::make_unique<CCategoryTable>();
  AddDetector(a, "FIN", CDozDetector::kRoleArrival, 0.0);
  ASSERT_TRUE(a.GetCellText(8, text));
  EXPECT_EQ(text.substr(0, 50), "[Gestion Electronique]  [Catégories spécifiques]  ");

  // The last argument turns the order round: "Semi" sorts after "10 km" when it is true and before
  // it when it is false.
  EXPECT_GT(a.Compare(b, 0, true), 0);
  EXPECT_LT(a.Compare(b, 0, false), 0);
  EXPECT_GT(a.Compare(b, 1, true), 0) << "longer after shorter";

  // Both colours start at 1, a value that neither result uses, so the checks show that the call
  // writes ink and background alike.
  uint32_t ink = 1, back = 1;
  EXPECT_TRUE(a.GetCellColors(1, 0, false, ink, back));
  EXPECT_EQ(ink, 0x000000u);
  EXPECT_EQ(back, 0x00F5E6E6u);
  EXPECT_TRUE(a.GetCellColors(1, 0, true, ink, back));
  EXPECT_EQ(ink, 0xFFFFFFu);
  EXPECT_EQ(back, 0x000000u);

  // The icon in column 0 follows a precedence: none by default, 337 once a refusal time is set,
  // and 309 when all detections are ignored, even though the refusal time is still there.
  EXPECT_EQ(a.GetCellBitmapId(0), 0);
  a.m_strRefusalTime = "18:00:00";
  EXPECT_EQ(a.GetCellBitmapId(0), 337);
  a.m_bIgnoreAllDetections = 1;
  EXPECT_EQ(a.GetCellBitmapId(0), 309);
  EXPECT_EQ(a.GetCellBitmapId(9), 0);
  // The pictures have to be loaded before a cell can hand one out. The cell must return the very
  // image of the list for icon 309, not a copy.
  LoadListImages();
  const MaskedBitmap* image = nullptr;
  platform::Size size{};
  EXPECT_TRUE(a.GetCellImage(0, image, size));
  EXPECT_EQ(image, GetListImage(309));
  EXPECT_EQ(size, (platform::Size{14, 12}));
  // Column 9 flags a race that has detectors but no arrival among them; race a, whose detector is
  // an arrival, shows nothing there.
  CCourse noArrival;
  AddDetector(noArrival, "KM5", CDozDetector::kRoleIntermediate, 5.0);
  EXPECT_EQ(noArrival.GetCellBitmapId(9), 291);
}

TEST_F(CourseTest, ClassicDetectorRace) {
  CCourse race;
  AddDetector(race, "31", CDozDetector::kRoleArrival, 0.0);
  EXPECT_TRUE(race.IsClassicDetectorRace());
  EXPECT_TRUE(race.IsSingleClassicArrival());
  // Roles are bits that can be combined. With the start role added, the detector is still an
  // arrival but no longer a plain one.
  race.GetDetector(0).m_wRole = CDozDetector::kRoleArrival | CDozDetector::kRoleStart;
  EXPECT_FALSE(race.IsSingleClassicArrival());
  AddDetector(race, "32", CDozDetector::kRoleArrival, 0.0);
  EXPECT_FALSE(race.IsClassicDetectorRace());
}

TEST_F(CourseTest, CopyKeepsTheScheduledRefusal) {
  CCourse source;
  source.m_strName = "Trail";
  source.m_strExcludedBibs = "5-9";
  ASSERT_TRUE(source.ParseExcludedBibs());
  source.m_strRefusalTime = "20:00:00";
  source.m_pCategories = std::make_unique<CCategoryTable>();
  source.m_pCategories->SetName(0, 0, "Own");
  source.m_splits[3].Reset("Col");
  AddDetector(source, "KM5", CDozDetector::kRoleIntermediate, 5.0);
  CCourse copy;
  // The two races hold different refusal times, so the check below can tell a kept value from a
  // copied one.
  copy.m_strRefusalTime = "08:00:00";
  copy.CopyFrom(source);
  EXPECT_EQ(copy.m_strName, "Trail");
  EXPECT_EQ(copy.m_strRefusalTime, "08:00:00");
  // The parsed ranges travel with the copy; the list is not parsed again here.
  EXPECT_FALSE(copy.IsBibAllowed(7));
  ASSERT_NE(copy.m_pCategories, nullptr);
  // The copy must own a category table of its own. Sharing one would let an edit in one race
  // change the other.
  EXPECT_NE(copy.m_pCategories.get(), source.m_pCategories.get());
  EXPECT_EQ(copy.m_pCategories->GetName(0, 0), "Own");
  EXPECT_EQ(copy.m_splits[3].m_strLabel, "Col");
  EXPECT_EQ(copy.GetDetectorNamesText(), "KM5");
  CCourse plain;
  // A source without categories must also clear the table left by the earlier copy.
  copy.CopyFrom(plain);
  EXPECT_EQ(copy.m_pCategories, nullptr);
}

TEST_F(CourseTest, BaseRecordCurrentVersion) {
  CCourse race;
  // Writing trims the blanks at both ends and turns the backslash into a space, so the record
  // holds the five characters "10 km".
  race.m_strName = " 10\\km ";
  race.m_dDistance = 10.0;
  platform::Archive out;
  race.SerializeBase(out, CCourse::kVersionDoubleDistance);
  EXPECT_EQ(race.m_strName, "10 km") << "the name in memory changes too";
  // Name, 8-byte double 10.0, then the 12-byte unset time.
  EXPECT_EQ(out.GetBytes(), CourseBytes({5,    '1', '0', ' ', 'k', 'm', 0, 0, 0, 0, 0, 0, 0x24,
                                   0x40, 0,   0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0}));
  // Reading must consume exactly what was written; IsAtEnd below fails if the two sides disagree
  // on a field's size.
  platform::Archive in(out.GetBytes());
  CCourse back;
  back.SerializeBase(in, CCourse::kVersionDoubleDistance);
  EXPECT_EQ(back.m_strName, "10 km");
  EXPECT_DOUBLE_EQ(back.m_dDistance, 10.0);
  EXPECT_FALSE(back.HasStartTime());
  EXPECT_TRUE(in.IsAtEnd());
}

TEST_F(CourseTest, BaseRecordOlderVersionHasAFloatDistance) {
  // The bits of the float are taken so that the loop can store them low byte first, as the archive
  // expects.
  const uint32_t bits = std::bit_cast<uint32_t>(42.195f);
  std::string bytes = CourseBytes({3, '?', 'a', 'b'});
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
  // A 10-byte time record: the file predates the day count.
  bytes += CourseBytes({0x10, 0x0E, 0, 0, 0, 0, 0, 0, 0, 0});
  platform::Archive in(bytes);
  // Must come before the read: with the day count expected, the time would take 12 bytes and run
  // past the 10 that are there.
  in.SetDayCountPresent(false);
  CCourse race;
  race.SerializeBase(in, 0xEF10 - 1);
  // A name that begins with a question mark gets an X in front when it is read.
  EXPECT_EQ(race.m_strName, "X?ab");
  // 42.195 has no exact float form, hence the tolerance in place of an exact comparison.
  EXPECT_NEAR(race.m_dDistance, 42.195, 1e-5);
  // The time record starts with 0x10, 0x0E, low byte first: 0x0E10 is 3600 seconds.
  EXPECT_EQ(race.m_startTime.GetSecondsField(), 3600);
  EXPECT_TRUE(in.IsAtEnd());
}

TEST_F(CourseTest, NegativeStartTimeIsReportedAndCleared) {
  // Half a second below zero has no whole negative second, so a check of whole seconds alone would
  // miss it.
  for (double start : {-10.0, -0.5}) {
    SCOPED_TRACE(start);
    CCourse source;
    source.m_strName = "R";
    source.m_startTime.SetFromSeconds(start);
    ASSERT_TRUE(source.m_startTime.IsNegative());
    platform::Archive out;
    source.SerializeBase(out, CCourse::kVersionDoubleDistance);
    platform::Archive in(out.GetBytes());
    m_ui.QueueAnswer(ui::IDOK, "Invalid race start time detected (negative)");
    CCourse race;
    race.SerializeBase(in, CCourse::kVersionDoubleDistance);
    EXPECT_FALSE(race.HasStartTime());
  }
  // The UI outlives both rounds of the loop, so it has seen one question for each start time.
  EXPECT_EQ(m_ui.Questions().size(), 2u);
}

// A distance that is no number would reach the average and pace texts: the record is damaged.
TEST_F(CourseTest, BaseRecordWithANonFiniteDistanceIsRefused) {
  const double kInf = std::numeric_limits<double>::infinity();
  for (double distance : {std::nan(""), kInf, -kInf}) {
    for (bool old : {false, true}) {
      SCOPED_TRACE(std::to_string(distance) + (old ? " as a float" : " as a double"));
      platform::Archive out;
      out << std::string_view("R");
      // Older versions hold the distance as a 4-byte float, so a not-a-number or infinite value
      // has to be caught in both widths.
      if (old) {
        out << std::bit_cast<uint32_t>(static_cast<float>(distance));
      } else {
        out << distance;
      }
      // The time completes the record, so the read cannot fail merely for lack of bytes.
      CChrono().Serialize(out);
      platform::Archive in(out.GetBytes());
      CCourse race;
      // The marker shows that the bad distance is refused before it reaches the race.
      race.m_dDistance = 5.0;
      try {
        race.SerializeBase(
            in, old ? CCourse::kVersionDoubleDistance - 1 : CCourse::kVersionDoubleDistance);
        ADD_FAILURE() << "accepted";
      } catch (const platform::ArchiveError& e) {
        // The code tells a refused value from other archive errors, such as a record that ends too
        // early.
        EXPECT_EQ(e.GetCode(), platform::ArchiveError::Code::BadValue);
      }
      EXPECT_DOUBLE_EQ(race.m_dDistance, 5.0);
    }
  }
}

TEST_F(CourseTest, TruncatedBaseRecordFails) {
  // The name "abc" is complete, but only two of the eight bytes of the distance follow.
  platform::Archive in(CourseBytes({3, 'a', 'b', 'c', 0, 0}));
  CCourse race;
  EXPECT_THROW(race.SerializeBase(in, CCourse::kVersionDoubleDistance), platform::ArchiveError);
}

TEST_F(CourseTest, ObjectWithClassInformation) {
  CCourse race;
  race.m_strName = "Trail";
  platform::Archive out;
  // Writing through a CItem pointer stores the class information along with the object, which is
  // what lets the read below create it.
  out << static_cast<const CItem*>(&race);
  platform::Archive in(out.GetBytes());
  std::unique_ptr<CCourse> back;
  in >> back;
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetItemKind(), CItem::kRace);
  EXPECT_EQ(back->m_strName, "") << "the class record holds the item kind only";
}

TEST(CDozDetector, PassageDistances) {
  CDozDetector lap;
  EXPECT_EQ(lap.m_strId, "ID");
  lap.m_dFirstDistance = 1.5;
  // With laps of equal length one entry is enough: passing 3 lies at 1.5 + 2 x 2.0 = 5.5 km.
  lap.m_otherDistances = {2.0};
  lap.m_nMaxPassings = 10;
  CDozDetector table = lap;
  // Without equal laps, passing 1 uses the first distance and later ones the table, whose first
  // entry belongs to passing 2.
  table.m_bHaveLaps = 0;
  table.m_nMaxPassings = 3;
  table.m_otherDistances = {4.0, 6.5};
  CDozDetector start = lap;
  // Everything but the role is as in lap, so the 0 expected for passing 1, where lap gives 1.5,
  // comes from the role.
  start.m_wRole = CDozDetector::kRoleStart;
  struct Case {
    const CDozDetector* detector;
    int32_t pass;
    double km;
    const char* why;
  };
  const Case kCases[] = {
      {&lap, 1, 1.5, "first passing"},
      {&lap, 3, 5.5, "same lap distance: first + 2 laps"},
      {&lap, 0, 0.0, "no passing 0"},
      {&table, 2, 4.0, "table entry of pass 2"},
      {&table, 3, 6.5, "table entry of pass 3"},
      {&table, 4, 0.0, "beyond the maximum"},
      {&start, 1, 0.0, "not intermediate"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_DOUBLE_EQ(c.detector->GetPassageDistance(c.pass), c.km);
  }
}

// A detector count beyond the table (a damaged record) is clamped wherever it is read, and an
// index outside the detectors in use, negative ones included, names no detector.
TEST_F(CourseTest, DetectorCountBeyondTheTableIsClamped) {
  testkit::DataRoot root;
  CCourse race;
  race.m_startTime.SetTime(9, 0, 0, 0);
  AddDetector(race, "S", CDozDetector::kRoleStart, 0);
  AddDetector(race, "L", CDozDetector::kRoleIntermediate, 5, 9, 1);
  AddDetector(race, "A", CDozDetector::kRoleArrival, 10);
  // Only three slots were filled, but a count of 60 clamped to 50 puts the whole table in use, so
  // index 49 is valid and 50 is not.
  race.m_wDetectorCount = 60;
  EXPECT_EQ(race.GetDetectorCount(), CCourse::kMaxDetectors);
  struct Case {
    int32_t index;
    bool inUse;
  };
  for (const Case& c : {Case{0, true}, Case{49, true}, Case{50, false}, Case{59, false},
                        Case{-1, false}, Case{-2, false}, Case{-2147483647 - 1, false}}) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(race.GetDetectorInUse(c.index) != nullptr, c.inUse);
  }
  // GetDetector throws on an index outside the table, while GetDetectorInUse returns null for it;
  // callers with an unchecked index need the latter.
  EXPECT_THROW(race.GetDetector(50), std::out_of_range);
  EXPECT_THROW(race.GetDetector(-1), std::out_of_range);
  EXPECT_EQ(race.GetDetectorIndex("nowhere"), -1);
  EXPECT_EQ(race.GetCellBitmapId(9), 0) << "the arrival is among the detectors in use";

  // The runner's checks walk the detectors in use only.
  CRunner runner(true);
  runner.m_pCourse = &race;
  // Adds up to 18:00:00, nine hours after the start.
  runner.SetRawTime(race.m_startTime + race.m_startTime);
  std::string reason;
  EXPECT_TRUE(runner.CheckResult(reason)) << reason;
  EXPECT_EQ(runner.CheckDetections(reason), 1) << "no passing at the start: " << reason;
  // The section ends at detector 55, beyond the table, so the time between the passings must come
  // back unset.
  race.m_timedSection = CIntermDesc(-1, 1, 55, 1);
  EXPECT_EQ(runner.GetTimeBetweenPassings(-1, 1, 55, 1), CChrono());
}
