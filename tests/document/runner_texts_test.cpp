/*
 * Checks the texts, pictures, colours and sort order a runner gives for list columns, and the
 * texts it gives for template and print keywords. A fixture builds one document with its races, a
 * team and eight runners stored under a descriptive kind, and most tests walk a table of cases
 * that look up a runner by that kind and compare its answer. Many answers also depend on state
 * that is not passed in the call: the language flag, the user field labels and the settings of the
 * document. The fixture therefore sets these before a test starts, and a test changes what it
 * needs before asking.
 */
#include "model/runner_texts.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/ori_desc.h"
#include "model/runner.h"
#include "model/sponsor.h"
#include "model/team.h"
#include "services/globals.h"
#include "services/list_images.h"
#include "testkit/testkit.h"

namespace {

// Serves both for times of day, such as a 09:40:12 arrival, and for durations, such as a
// one-minute penalty. The last argument is in milliseconds, so 340 shows as .34 in a text with
// hundredths.
CChrono RunnerTextsAt(int h, int m, int s, int ms = 0) {
  CChrono time;
  time.SetTime(h, m, s, ms);
  return time;
}

CChrono RunnerTextsSeconds(double s) {
  CChrono time;
  time.SetFromSeconds(s);
  return time;
}

// A competition of three races started at 09:00: a 10 km race without detectors, a relay whose
// team bibs lie 1000 above the members', and a trail timed at a start, an intermediate and an
// arrival detector. Runners: one of each kind the runner list shows differently.
class RunnerTextsTest : public ::testing::Test {
 protected:
  // Races come before runners because Add stores the race pointer it is given. Tests change single
  // fields of this set, so a new value here can alter expectations in several tables at once.
  void SetUp() override {
    // Labels of user fields live outside the fixture, so one left by another test could match a
    // #U_<label> keyword or mark a bonus field.
    ResetOriDescs();
    g_bLangFR = true;
    m_doc.m_bHasDetections = 1;
    // With birth years in use, the category column compares the runner's year with the category's
    // range and may show a warning. It is off here so that the 1985 birth year gives no picture;
    // ListPicturesOfRaceAndCategory turns it on.
    m_doc.m_categories.SetUseBirthYears(false);
    // Sex codes are 0 for men, 1 for women and 2 for mixed. No runner is given a category, so the
    // expected SEM and SEF rely on a new runner being in category 7.
    for (uint16_t sex = 0; sex < 3; ++sex) {
      m_doc.m_categories.SetAbbreviation(sex, 7, sex == 1 ? "SEF" : "SEM");
      m_doc.m_categories.SetName(sex, 7, sex == 1 ? "Senior Femmes" : "Senior Hommes");
    }
    m_plain = AddRace("10 km");
    m_relay = AddRace("Relais");
    m_relay->m_nRaceType = CCourse::kRelay;
    // Bib 1002 stays n°1002 in the list, but the NUMBER keyword takes the offset away: 1002 - 1000
    // = 2, printed as n°002.
    m_relay->m_nBibOffset = 1000;
    m_trail = AddRace("Trail");
    const struct {
      const char* id;
      uint16_t role;
    } detectors[] = {{"Dep", CDozDetector::kRoleStart},
                     {"I1", CDozDetector::kRoleIntermediate},
                     {"Arr", CDozDetector::kRoleArrival}};
    for (int i = 0; i < 3; ++i) {
      m_trail->GetDetector(i).m_strId = detectors[i].id;
      m_trail->GetDetector(i).m_wRole = detectors[i].role;
    }
    m_trail->m_wDetectorCount = 3;
    m_team.m_strName = "AC Paris";
    m_team.m_strFedCode = "075123";

    CRunner& finished = Add("finished", "Martin", "Paul", 12, 0, m_plain);
    // Raw times are times of day. With the 09:00:00 start, 09:40:12.34 becomes a race time of
    // 00:40:12.34.
    finished.m_rawTime = RunnerTextsAt(9, 40, 12, 340);
    finished.m_wGeneralRank = 3;
    finished.m_wCategoryRank = 2;
    finished.m_wSexRank = 3;
    finished.m_bPaid = 1;
    finished.m_pTeam = &m_team;
    finished.EditDetails().m_strLicense = "A123";
    finished.m_wBirthYear = 1985;
    finished.m_wBirthMonth = 3;
    finished.m_wBirthDay = 12;
    finished.m_strNation = "FRA";

    CRunner& disqualified = Add("disqualified", "Durand", "Alice", 7, 1, m_plain);
    disqualified.m_rawTime = RunnerTextsAt(9, 35, 0);
    disqualified.m_bDisqualified = 1;
    disqualified.m_bInvited = 1;
    // The half second tells truncation from rounding up: the penalty must show as 00:01:00, not
    // 00:01:01.
    disqualified.m_manualPenalty = RunnerTextsAt(0, 1, 0, 500);

    CRunner& stopped = Add("stopped", "Petit", "Léa", 8, 1, m_plain);
    // A woman on purpose: the colour test needs a runner whose status and sex ask for different
    // colours.
    stopped.m_bStopped = 1;
    stopped.m_handicap = RunnerTextsAt(0, 2, 0, 750);

    CRunner& relay = Add("relay member", "Roux", "Marc", 1002, 2, m_relay);
    relay.m_rawTime = RunnerTextsAt(10, 5, 0);
    relay.m_wGeneralRank = 1;
    relay.m_bOfInterest = 1;
    relay.m_bRefusesDetections = 1;

    CRunner& masked = Add("masked", "Bernard", "Luc", 20, 0, m_plain);
    // This runner carries two independent states: refused publication, used by the masking tests,
    // and not started, used by the DNS and column 18 cases.
    masked.m_bPublicationAllowed = 0;
    masked.m_bStarted = 0;

    CRunner& timed = Add("detectors", "Garcia", "Ana", 30, 1, m_trail);
    // Two seconds after the 09:00 race start, which is the "at or after the reference" case of
    // column 17.
    Pass(timed, "Dep", RunnerTextsAt(9, 0, 2));
    Pass(timed, "I1", RunnerTextsAt(9, 20, 0));
    Pass(timed, "Arr", RunnerTextsAt(9, 45, 0));
    timed.m_rawTime = RunnerTextsAt(9, 45, 0);

    CRunner& faulty = Add("detector fault", "Lopez", "Ivan", 31, 0, m_trail);
    // No start passing and two arrivals. The total is three, as for the valid runner above, so
    // column 16 gives the same text "3" for both and differs by the picture alone.
    Pass(faulty, "I1", RunnerTextsAt(9, 21, 0));
    Pass(faulty, "Arr", RunnerTextsAt(9, 46, 0));
    Pass(faulty, "Arr", RunnerTextsAt(9, 47, 0));

    // The null race covers the fallback answers: "<err>" for the timed section, an empty race time
    // and "Pas de course !!!" for the race name.
    Add("no race", "Sans", "Course", 40, 0, nullptr);
  }
  void TearDown() override { ResetOriDescs(); }

  // The document's list takes ownership. The returned pointer stays valid when more races are
  // added, because the list moves the owning pointers and not the races themselves.
  CCourse* AddRace(const char* name) {
    auto race = std::make_unique<CCourse>();
    race->m_strName = name;
    race->m_startTime = RunnerTextsAt(9, 0, 0);
    m_doc.GetCourseList().push_back(std::move(race));
    return m_doc.GetCourseList().back().get();
  }
  // The fixture's map owns the runner; the document is not told about it. Using the same kind
  // twice would destroy the first runner and leave references to it dangling.
  CRunner& Add(const char* kind, const char* last, const char* first, int32_t bib, uint16_t sex,
               CCourse* race) {
    auto runner = std::make_unique<CRunner>(true);
    runner->m_strLastName = last;
    runner->m_strFirstName = first;
    runner->m_nBib = bib;
    runner->m_wSex = sex;
    runner->m_pCourse = race;
    // Taken before the move below, after which the local pointer is null.
    CRunner& ref = *runner;
    m_runners[kind] = std::move(runner);
    return ref;
  }
  // Passings are stored in call order and carry the bib the runner has at that moment, so the bib
  // must be set first.
  static void Pass(CRunner& runner, const char* id, const CChrono& time) {
    runner.m_passings.push_back(std::make_unique<CIntermChrono>(time, id, runner.m_nBib));
  }
  // An unknown kind throws here, whereas operator[] would insert a null runner. Tests that need to
  // change a runner go through m_runners instead, since this gives const access.
  const CRunner& R(const std::string& kind) { return *m_runners.at(kind); }

  // Members are destroyed in reverse order, so the runners go before the team and the document
  // whose races they point to. The data root comes first so that it is in place before the
  // document is built and outlives it.
  testkit::DataRoot m_root;
  CRimboDoc m_doc;
  CCourse* m_plain = nullptr;
  CCourse* m_relay = nullptr;
  CCourse* m_trail = nullptr;
  CTeam m_team;
  std::map<std::string, std::unique_ptr<CRunner>> m_runners;
};

std::string Cell(const CRunner& runner, int32_t column) {
  // The marker makes a call that succeeds without writing its text stand out from one that writes
  // an empty text. The check below is an EXPECT because a fatal ASSERT cannot be used in a
  // function that returns a value.
  std::string text = "unset";
  EXPECT_TRUE(runner.GetCellText(column, text));
  return text;
}

}  // namespace

// Asks for the same cell in three ways, as text, as bitmap number and as image with its size, and
// requires the answers to agree. The image call must succeed exactly when the bitmap number is 0
// or more.
TEST_F(RunnerTextsTest, ListColumnTextsAndPictures) {
  // Bitmap -1: the cell gives no picture; 0: an empty 16 x 16 place.
  struct Case {
    const char* runner;
    int32_t column;
    const char* text;
    int32_t bitmap;
    const char* why;
  };
  // Padding is part of the contract: rank 3 gives "003 " in column 0, but rank 2 gives "  2 SEM "
  // in column 23, with blanks and not zeros. Handicap and penalty drop their fractions
  // (00:02:00.750 becomes 00:02:00), while the race time in column 19 keeps hundredths.
  const Case kCases[] = {
      {"finished", 0, "003 ", -1, "general rank on three digits and a blank"},
      {"disqualified", 0, "", -1, "no rank, no text"},
      {"finished", 1, "Martin Paul", -1, "last name first"},
      {"masked", 1, "Bernard Luc", -1, "the list is not a publication: names unmasked"},
      {"finished", 2, "n°012 ", -1, "bib with prefix"},
      {"relay member", 2, "n°1002 ", -1, "the list shows the bib as stored, offset included"},
      {"disqualified", 4, "D", -1, "disqualified mark"},
      {"stopped", 5, "A", -1, "abandon mark"},
      {"finished", 5, "", -1, "no abandon"},
      {"finished", 6, "X", -1, "paid"},
      {"disqualified", 6, "", -1, "not paid"},
      {"disqualified", 8, "$", -1, "invited but not paid"},
      {"finished", 10, "", 326, "publication allowed: green tick"},
      {"masked", 10, "", -1, "publication refused: no picture at all"},
      {"finished", 11, "A123", -1, "licence"},
      {"finished", 14, "Dep-Arr", -1, "timed section of the race"},
      {"no race", 14, "<err>", -1, "no race to ask"},
      {"detectors", 15, "1", -1, "one passing at the arrival that ends the timed section"},
      {"finished", 15, "-", -1, "a race without detectors: no passing at the finish"},
      {"masked", 15, "-", -1, "no passings"},
      {"no race", 15, "", -1, "no race"},
      {"detectors", 16, "3", 0, "three passings, valid"},
      {"detector fault", 16, "3", 291, "two arrival passings: warning"},
      {"finished", 16, "", 0, "no passings: empty"},
      {"detectors", 17, "09:00:02.00", 294, "start passing at or after the reference"},
      {"finished", 17, "", 0, "no start passing"},
      {"finished", 18, "", 310, "started"},
      {"masked", 18, "", 309, "did not start"},
      {"finished", 19, "00:40:12.34", 0, "race time"},
      {"relay member", 19, "01:05:00.00", 309, "refuses detections"},
      {"masked", 19, "", 0, "no official time"},
      {"no race", 19, "", 0, "no race"},
      {"finished", 20, "-", -1, "no handicap"},
      {"stopped", 20, "00:02:00", -1, "handicap in whole seconds, truncated"},
      {"disqualified", 21, "00:01:00", -1, "manual penalty truncated"},
      {"disqualified", 22, "-", -1, "no automatic penalty"},
      {"finished", 23, "  2 SEM ", -1, "category rank and abbreviation"},
      {"disqualified", 23, "SEF ", -1, "no category rank"},
      {"finished", 24, "  3 M ", -1, "sex rank and label"},
      {"finished", 25, "SEM", 0, "category abbreviation"},
      {"stopped", 26, "F", -1, "sex initial"},
      {"relay member", 26, "X", -1, "mixed"},
      {"finished", 27, "85", -1, "two-digit birth year"},
      {"finished", 28, "12/03/1985", -1, "day first in French"},
      {"finished", 29, "FRA", -1, "nation"},
      {"finished", 31, "AC Paris", -1, "team"},
      {"disqualified", 31, "", -1, "no team"},
      {"finished", 32, "10 km", 0, "race name"},
      {"no race", 32, "Pas de course !!!", -1, "no race: no picture answer"},
      {"finished", 37, "", -1, "no detection points"},
      {"relay member", 38, "", 338, "of interest"},
      {"finished", 38, "", 0, "not of interest"},
      {"finished", 64, "", -1, "beyond the user fields"},
  };
  // Has to run before the loop, which compares against the loaded images and requires them to be
  // non-null.
  LoadListImages();
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.runner) + ", column " + std::to_string(c.column) + ": " + c.why);
    const CRunner& runner = R(c.runner);
    EXPECT_EQ(Cell(runner, c.column), c.text);
    EXPECT_EQ(runner.GetCellBitmapId(c.column), c.bitmap);
    const MaskedBitmap* image = nullptr;
    platform::Size size{};
    EXPECT_EQ(runner.GetCellImage(c.column, image, size), c.bitmap >= 0);
    // A picture is the list image of its bitmap; an empty place keeps 16 x 16.
    EXPECT_EQ(image, c.bitmap > 0 ? GetListImage(c.bitmap) : nullptr);
    if (c.bitmap > 0) {
      // Fatal because the next line dereferences the image. A failure here ends the whole test, so
      // later cases are not run.
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(size, image->GetSize());
    } else if (c.bitmap == 0) {
      EXPECT_EQ(size, (platform::Size{16, 16}));
    }
  }
}

TEST_F(RunnerTextsTest, ListPicturesOfRaceAndCategory) {
  m_trail->m_strRefusalTime = "12:00:00";
  EXPECT_EQ(R("detectors").GetCellBitmapId(32), 337) << "scheduled refusal";
  // The refusal time set above is still there, so this also shows that ignoring all detections
  // takes precedence over a scheduled refusal.
  m_trail->m_bIgnoreAllDetections = 1;
  EXPECT_EQ(R("detectors").GetCellBitmapId(32), 309) << "ignores all detections";
  m_plain->m_bIgnoreAllDetections = 1;
  EXPECT_EQ(R("finished").GetCellBitmapId(32), 0) << "no detectors: no refusal picture";

  m_doc.m_categories.SetUseBirthYears(true);
  // Born in 1985, the runner falls in category 3 (1980 to 1989) but is still in category 7 (1900
  // to 1979), hence the warning picture. Moving the runner to category 3 below removes it.
  m_doc.m_categories.SetYears(0, 3, 1980, 1989);
  m_doc.m_categories.SetYears(0, 7, 1900, 1979);
  EXPECT_EQ(R("finished").GetCellBitmapId(25), 291) << "the birth year belongs to another category";
  m_runners["finished"]->m_wCategory = 3;
  m_doc.m_categories.SetAbbreviation(0, 3, "M0");
  EXPECT_EQ(R("finished").GetCellBitmapId(25), 0) << "the runner's own category";
  EXPECT_EQ(Cell(R("finished"), 25), "M0");
}

TEST_F(RunnerTextsTest, ListColumnsWithoutDetectionFlag) {
  // The passings stay on the runners; just the document flag changes. The texts "Dep-Arr" and "1"
  // and the warning 291 seen in the column table must then give way.
  m_doc.m_bHasDetections = 0;
  EXPECT_EQ(Cell(R("detectors"), 14), "?");
  EXPECT_EQ(Cell(R("detectors"), 15), "");
  EXPECT_EQ(R("detector fault").GetCellBitmapId(16), 0) << "no warning without detections";
}

TEST_F(RunnerTextsTest, SectionEndCountsLapsWithoutArrivalDetector) {
  // A lap race: the lap detector stands in for the missing arrival detector.
  CDozDetector& lap = m_trail->GetDetector(2);
  lap.m_strId = "Tour";
  lap.m_wRole = CDozDetector::kRoleIntermediate;
  lap.m_bUseLastPassingAsArrival = 1;
  lap.m_nMaxPassings = 5;
  CRunner& runner = *m_runners["detectors"];
  // The earlier passings name detectors of the old set-up, including "Arr", which no longer
  // exists. Starting empty makes the count depend on the lap passings alone.
  runner.m_passings.clear();
  Pass(runner, "Tour", RunnerTextsAt(9, 10, 0));
  Pass(runner, "Tour", RunnerTextsAt(9, 20, 0));
  EXPECT_EQ(Cell(runner, 15), "2");
  runner.m_passings.clear();
  EXPECT_EQ(Cell(runner, 15), "-");
}

TEST_F(RunnerTextsTest, UserFieldColumns) {
  CRunner& runner = *m_runners["finished"];
  // A field's column is its index plus 39, so index 0 is column 39 and index 24, the last of 25,
  // is column 63. Column 64 is the first one past them.
  runner.SetUserField(0, "Marathon");
  runner.SetUserField(24, "last");
  EXPECT_EQ(Cell(runner, 39), "Marathon");
  EXPECT_EQ(Cell(runner, 63), "last");
  EXPECT_EQ(Cell(runner, 40), "");
  EXPECT_EQ(runner.GetCellBitmapId(39), -1);
}

TEST_F(RunnerTextsTest, RowColoursBySexAndStatus) {
  struct Case {
    const char* runner;
    uint32_t text;
    uint32_t selectedBack;
    const char* why;
  };
  // Colours are written with blue in the high byte and red in the low one: 0x800000 is navy and
  // 0xC000FF is full red with some blue. For a woman the selected background is a deeper shade
  // than the normal text; for the others here the two are equal.
  const Case kCases[] = {
      {"finished", 0x800000, 0x800000, "man: navy"},
      {"detectors", 0xC000FF, 0x8000C0, "woman: pink"},
      {"relay member", 0x008000, 0x008000, "mixed: green"},
      {"stopped", 0x808080, 0x808080, "a stopped woman is grey, not pink"},
      {"disqualified", 0x808080, 0x808080, "disqualified: grey"},
  };
  const uint32_t background = g_clrListBackground;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Neither start value is an expected colour, so an output left unwritten on the first call
    // fails the comparison.
    uint32_t text = 1, back = 1;
    EXPECT_TRUE(R(c.runner).GetCellColors(2, 5, false, text, back));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(back, background);
    // The first argument is the row. Row 3 is odd, so 10 (0x0A) is taken from each channel:
    // 0x00F5E6E6 corresponds to a list background of 0x00FFF0F0. Changing that background means
    // changing the constant below.
    EXPECT_TRUE(R(c.runner).GetCellColors(3, 5, false, text, back));
    EXPECT_EQ(back, 0x00F5E6E6u) << "odd rows darker by 10 on each channel";
    EXPECT_TRUE(R(c.runner).GetCellColors(3, 5, true, text, back));
    EXPECT_EQ(text, 0xFFFFFFu);
    EXPECT_EQ(back, c.selectedBack) << "selected rows are not darkened";
  }
}

// Expected texts are built with the chrono's own formatters. The test therefore pins the "+ "
// prefix and which formatter is chosen, not the wording of the duration.
TEST_F(RunnerTextsTest, GapTexts) {
  CRunner& runner = *m_runners["finished"];
  EXPECT_EQ(runner.GetGapToFirstText(), "") << "no gap";
  runner.m_gapToFirst = RunnerTextsSeconds(4.5);
  EXPECT_EQ(runner.GetGapToFirstText(), "+ " + RunnerTextsSeconds(4.5).FormatLetters())
      << "at the threshold and beyond: whole letters";
  // Below the threshold the fraction is kept. The values used place that threshold above 2.5 and
  // at most at 4.5 seconds.
  runner.m_gapToFirst = RunnerTextsSeconds(2.5);
  EXPECT_EQ(runner.GetGapToFirstText(), "+ " + RunnerTextsSeconds(2.5).FormatLettersFraction());
  // The 2.5 second gap is still set, so this shows that a lap count replaces the time gap.
  runner.m_nLapsBehindFirst = 1;
  EXPECT_EQ(runner.GetGapToFirstText(), "1 Tour");
  runner.m_gapToFirstOfSex = RunnerTextsSeconds(100);
  runner.m_nLapsBehindFirstOfSex = -2;
  EXPECT_EQ(runner.GetGapToFirstOfSexText(), "-2 Tours") << "plural by the count without sign";
  runner.m_gapToPrevious = RunnerTextsSeconds(1);
  EXPECT_EQ(runner.GetGapToPreviousText(), "+ " + RunnerTextsSeconds(1).FormatLettersFraction());
  EXPECT_EQ(runner.GetGapToFirstOfCategoryText(), "");
}

TEST_F(RunnerTextsTest, TemplateKeywords) {
  // Club names plain here; a new competition prints them with their region (tested below).
  m_doc.m_bPrintOriginInClubName = 0;
  // A label and its value share an index: label 4 is "PBT", so #U_<PBT> reads field 4. Numbered
  // keywords count from 1 instead, so #U3 reads index 2.
  GetOriDesc(1).m_strLabel = "Club";
  GetOriDesc(4).m_strLabel = "PBT";
  CRunner& finished = *m_runners["finished"];
  finished.SetUserField(2, "third");
  finished.SetUserField(4, "2:59:59");
  finished.EditDetails().m_strZipCode = "75012";
  CRunner& timed = *m_runners["detectors"];
  // A race's split definition and a runner's split result are matched by index, here 3. The 600 ms
  // make rounding visible: 00:20:00.600 must print as 00:20:01.
  CTriClassement& split = m_trail->m_splits[3];
  split.m_strLabel = "10km";
  split.m_bIncludeInRanking = 1;
  timed.m_splitResults[3].m_time = RunnerTextsAt(0, 20, 0, 600);
  timed.m_splitResults[3].m_nRank = 4;
  // This split has a time, so its empty text can come from nothing but the exclusion from the
  // rankings. The "late" split below is the opposite: included, but without a time.
  m_trail->m_splits[5].m_strLabel = "hidden";
  m_trail->m_splits[5].m_bIncludeInRanking = 0;
  timed.m_splitResults[5].m_time = RunnerTextsAt(0, 30, 0);
  m_trail->m_splits[6].m_strLabel = "late";
  m_trail->m_splits[6].m_bIncludeInRanking = 1;

  struct Case {
    const char* runner;
    const char* key;
    const char* text;
    const char* why;
  };
  // Three rules for whole seconds meet here. A split time is rounded (20:00.600 gives 20:01), a
  // race time counts a started second (40:12.34 gives 40:13), and handicaps and penalties are
  // truncated (1:00.500 gives 1:00). PASS-1 and PASS+1 shift the count, and a result of zero
  // prints as empty: 1 - 1 gives "", while 0 + 1 gives "1".
  const Case kCases[] = {
      {"finished", "[fname]", "Paul", "brackets removed, key upper-cased"},
      {"finished", "FNAME", "Paul", "bare key"},
      {"finished", "[FNAME", "", "an opening bracket alone matches nothing"},
      {"finished", "NAME", "Paul Martin", "first name first"},
      {"masked", "NAME", "Luc Bernard", "templates do not mask"},
      {"finished", "#U3", "third", "user field 3 is index 2"},
      {"finished", "#u3", "third", "the upper key is compared"},
      {"finished", "#U_<PBT>", "2:59:59", "label of the definition"},
      {"finished", "#U_<pbt>", "", "the label's case counts"},
      {"finished", "#U_<Nope>", "", "no such label: empty, no further search"},
      {"finished", "#U26", "", "beyond the 25 fields"},
      {"detectors", "CHRONO_<10km>", "00:20:01", "split time in whole seconds, rounded"},
      {"detectors", "RG_<10km>", "4", "split rank"},
      {"detectors", "RG_<late>", "-", "no time at that split"},
      {"detectors", "CHRONO_<late>", "", "no time at that split"},
      {"detectors", "CHRONO_<hidden>", "", "not in the rankings"},
      {"detectors", "chrono_<10km>", "", "split keys are compared as given"},
      {"finished", "CHRONO_<10km>", "", "a race without detectors has no split keys"},
      {"no race", "RG_<10km>", "", "no race"},
      {"finished", "CHRONO", "00:40:13", "race time in whole seconds, a started second counts"},
      {"no race", "CHRONO", "<err>", "race time of a runner without race"},
      {"finished", "RG-GAL", "3", "plain rank"},
      {"finished", "RG-GAL-EME", "3ème", "ordinal rank"},
      {"stopped", "RG-GAL-OR-STATUS", "ABD", "stopped beats disqualified and rank"},
      {"disqualified", "STATUS", "DSQ", "disqualified"},
      {"masked", "STATUS", "DNS", "did not start"},
      {"finished", "STATUS", "", "a starter has no status"},
      {"finished", "RG-CAT-OR-STATUS", "2", "category rank of a starter"},
      {"masked", "STARTED", "DNS", "non-starter"},
      {"finished", "NATION-OR-EMPTY", "", "the competition's own nation"},
      {"finished", "FLAG", "@FRA", "flag"},
      {"relay member", "NUMBER", "n°002", "bib within the relay"},
      {"finished", "BIRTHDATE", "12/03/1985", "day first in French"},
      {"finished", "CAT-ABRV-AND-SEX", "SEMM", "abbreviation and sex label together"},
      {"detectors", "CAT-FULL", "Senior Femmes", "category name"},
      {"detectors", "SEX-PRONOUN", "elle", "French pronoun"},
      {"finished", "SEX_PRONOUN", "il", "second spelling"},
      {"finished", "TEAM", "AC Paris", "team without region"},
      {"finished", "TEAM-CODE", "075123", "federation code"},
      {"disqualified", "TEAM-CODE", "", "no team"},
      {"finished", "ZIPCODE", "75012", "template-only keyword"},
      {"finished", "INDEX", "", "a print keyword, not a template one"},
      {"finished", "PAID", "Oui", "yes"},
      {"finished", "INVITED", "Non", "no"},
      {"disqualified", "PAID-OR-INVITED", "Oui", "invited"},
      {"stopped", "HANDICAP", "00:02:00", "handicap truncated"},
      {"disqualified", "MANUAL-PENALTY", "00:01:00", "penalty in whole seconds"},
      {"disqualified", "PENALTY", "00:01:00", "sum of both penalties"},
      {"finished", "AUTO-PENALTY", "", "none"},
      {"finished", "DISTANCE", "", "no distance known"},
      {"finished", "PASS", "1", "one passing without detectors"},
      {"finished", "PASS-1", "", "one passing less is none"},
      {"masked", "PASS+1", "1", "no passings"},
      {"finished", "DET-POINTS", "", "no points"},
      {"finished", "RACE", "10 km", "race"},
      {"no race", "RACE", "", "no race"},
      {"finished", "UNKNOWN", "", "outside the vocabulary"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.runner) + " " + c.key + ": " + c.why);
    EXPECT_EQ(R(c.runner).GetTemplateKeywordText(c.key, m_doc.m_categories), c.text);
  }
}

TEST_F(RunnerTextsTest, TemplateKeywordsFollowCompetitionOptions) {
  // With whole seconds off, the same time that printed as 00:40:13 now keeps its hundredths.
  m_doc.m_bWholeSeconds = 0;
  m_doc.m_bPrintOriginInClubName = 1;
  // Once the competition's nation differs from the runner's FRA, the "-OR-EMPTY" keywords must
  // show the nation and the flag.
  m_doc.m_strNation = "BEL";
  g_bLangFR = false;
  const CRunner& finished = R("finished");
  const auto text = [&](const char* key) {
    return finished.GetTemplateKeywordText(key, m_doc.m_categories);
  };
  EXPECT_EQ(text("CHRONO"), "00:40:12.34");
  EXPECT_EQ(text("TEAM"), "[75] AC Paris");
  EXPECT_EQ(text("NATION-OR-EMPTY"), "FRA");
  EXPECT_EQ(text("FLAG-OR-EMPTY"), "@FRA");
  EXPECT_EQ(text("BIRTHDATE"), "03/12/1985");
  EXPECT_EQ(text("SEX-PRONOUN"), "he");
  // The flag is global, and a test outside the fixture does not set it. The checks above are
  // non-fatal, so this line is reached even when one of them fails.
  g_bLangFR = true;
}

TEST_F(RunnerTextsTest, PrintKeywordsMaskNamesOfRunnersWhoRefusePublication) {
  RunnerTextOptions options = RunnerTextOptions::FromDocument();
  // Masking takes both this option and a runner who refuses publication; either one alone leaves
  // the name whole. The mask keeps the first letter and puts a dot for each other one, so Bernard
  // becomes B and six dots.
  options.m_bMaskNames = true;
  std::string text;
  ASSERT_TRUE(GetRunnerKeywordText(R("masked"), "NAME", kRunnerPrintKeyword, options, text));
  EXPECT_EQ(text, "B...... L..");
  ASSERT_TRUE(GetRunnerKeywordText(R("masked"), "FNAME", kRunnerPrintKeyword, options, text));
  EXPECT_EQ(text, "L..");
  ASSERT_TRUE(GetRunnerKeywordText(R("finished"), "NAME", kRunnerPrintKeyword, options, text));
  EXPECT_EQ(text, "Martin Paul") << "publication allowed";
  options.m_bMaskNames = false;
  ASSERT_TRUE(GetRunnerKeywordText(R("masked"), "NAME", kRunnerPrintKeyword, options, text));
  EXPECT_EQ(text, "Bernard Luc") << "the competition does not ask for masking";
}

TEST_F(RunnerTextsTest, PrintLineTexts) {
  CRunner& finished = *m_runners["finished"];
  // INDEX prints this value, not a position in the list.
  finished.m_wTeamRankingValue = 5;
  finished.SetUserField(0, "first");
  const auto texts = GetRunnerPrintTexts(finished, RunnerTextOptions::FromDocument());
  // The marker tells a keyword that is absent from the line from one that is present with an empty
  // text, such as #U25.
  const auto find = [&](const std::string& key) -> std::string {
    for (const auto& [keyword, text] : texts)
      if (keyword == key) return text;
    return "<missing>";
  };
  EXPECT_EQ(texts.front().first, "INDEX");
  EXPECT_EQ(find("INDEX"), "5");
  EXPECT_EQ(find("PASS"), "1");
  EXPECT_EQ(find("TOTAL-DET-POINTS"), "0") << "prints show zero points";
  EXPECT_EQ(find("DET-POINTS"), "0");
  EXPECT_EQ(find("#U1"), "first");
  EXPECT_EQ(find("#U25"), "");
  EXPECT_EQ(find("SEX-PRONOUN"), "<missing>") << "template-only keyword";
  EXPECT_EQ(find("RG-GAL-OR-STATUS"), "3");

  // The print race's split definitions.
  m_trail->m_splits[0].m_strLabel = "5km";
  m_trail->m_splits[0].m_bIncludeInRanking = 1;
  finished.m_splitResults[0].m_time = RunnerTextsAt(0, 20, 0);
  finished.m_splitResults[0].m_nRank = 2;
  RunnerTextOptions options = RunnerTextOptions::FromDocument();
  // The definitions come from this race, while time and rank come from the runner's own results at
  // the same index. That lets a runner of the 10 km answer a split keyword of the trail.
  options.m_pSplitRace = m_trail;
  std::string text;
  ASSERT_TRUE(GetRunnerKeywordText(finished, "RG_<5km>", kRunnerPrintKeyword, options, text));
  EXPECT_EQ(text, "2");
  // Without the split race the keyword is not recognised at all, which the return value reports;
  // an empty text alone would not show it.
  EXPECT_FALSE(GetRunnerKeywordText(finished, "RG_<5km>", kRunnerPrintKeyword,
                                    RunnerTextOptions::FromDocument(), text))
      << "the runner's own race has no detectors";
}

TEST_F(RunnerTextsTest, ListColumnOrders) {
  // As text "10" sorts before "9", as numbers after it, so this pair reveals which comparison the
  // user field column uses.
  m_runners["finished"]->SetUserField(0, "10");
  m_runners["disqualified"]->SetUserField(0, "9");
  struct Case {
    int32_t column;
    const char* first;
    const char* second;
    int32_t sign;
    const char* why;
  };
  // The direction is a rule of the column and not the same throughout: column 15 puts more
  // passings first, column 16 fewer. Unset values count too: the disqualified runner has no birth
  // year and so comes before 1985. Where cells are equal, the tie falls to the bib or to the
  // general order, depending on the column.
  const Case kCases[] = {
      {0, "finished", "disqualified", -1, "general order: a disqualified runner goes after"},
      {1, "masked", "finished", -1, "names: Bernard before Martin"},
      {2, "finished", "disqualified", 1, "bibs: 12 after 7"},
      {4, "disqualified", "finished", 1, "marks: empty first, then the general order"},
      {6, "finished", "disqualified", 1, "paid mark after an empty cell"},
      {8, "disqualified", "stopped", 1, "$ after an empty cell"},
      {10, "masked", "finished", -1, "publication refused first"},
      {15, "detectors", "finished", -1, "more passings first"},
      {16, "detectors", "detector fault", -1, "a valid runner before a faulty one"},
      {16, "finished", "detectors", -1, "fewer passings first"},
      {17, "finished", "detectors", -1, "no start passing first"},
      {18, "masked", "finished", -1, "not started first"},
      {24, "relay member", "finished", -1, "higher sex code first"},
      {27, "disqualified", "finished", -1, "smaller birth year first"},
      {31, "finished", "disqualified", -1, "a runner with a team first"},
      {37, "finished", "disqualified", 1, "equal points: bibs"},
      {38, "finished", "relay member", -1, "not of interest first"},
      {39, "disqualified", "finished", -1, "user field: 9 before 10 as numbers"},
      {40, "disqualified", "finished", -1, "empty user fields: bibs"},
      {99, "finished", "disqualified", -1, "other columns: empty texts, general order"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("column " + std::to_string(c.column) + ": " + c.why);
    const int32_t result = R(c.first).Compare(R(c.second), c.column, true);
    // Reduces the result to -1, 0 or 1, because the sign is what matters and not its size.
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
    const int32_t reversed = R(c.first).Compare(R(c.second), c.column, false);
    EXPECT_EQ((reversed > 0) - (reversed < 0), -c.sign) << "descending order";
  }
}

TEST_F(RunnerTextsTest, BibColumnDescendingOrdersEqualBibsByDescendingName) {
  // Gives two runners bib 12 so that the name has to decide. Descending order reverses this second
  // criterion as well, not just the bib.
  m_runners["masked"]->m_nBib = 12;
  EXPECT_GT(R("masked").Compare(R("finished"), 2, false), 0) << "Bernard after Martin";
  EXPECT_GT(R("disqualified").Compare(R("finished"), 2, false), 0) << "bib 7 after bib 12";
  EXPECT_EQ(R("finished").Compare(m_team, 2, true), 0) << "a team is not a runner";
}

TEST_F(RunnerTextsTest, DetectionPointsInListAndKeywords) {
  // The runner passed I1 once, for 5 points, and the field labelled "Det.Bonus" adds 3, which
  // makes 8. The faulty runner also passed I1 but has no bonus, so it compares with 5 points
  // against 8 and goes after.
  m_trail->GetDetector(1).m_nPoints = 5;
  GetOriDesc(2).m_strLabel = "Det.Bonus";
  CRunner& runner = *m_runners["detectors"];
  runner.SetUserField(2, "3");
  EXPECT_EQ(Cell(runner, 37), "8") << "points of the passings and the bonus";
  EXPECT_EQ(runner.GetTemplateKeywordText("DET-POINTS", m_doc.m_categories), "8");
  EXPECT_EQ(runner.GetTemplateKeywordText("TOTAL_DET-POINTS", m_doc.m_categories), "8");
  EXPECT_GT(R("detector fault").Compare(runner, 37, true), 0) << "fewer points after";
}

// Stands outside the fixture because the fixture would create a document.
TEST(RunnerTextOptions, WithoutDocumentTheSettingsOfANewCompetitionApply) {
  testkit::DataRoot root;
  // A precondition: with a current document, its settings would be used in place of the defaults.
  // It is fatal because the checks below would then mean nothing.
  ASSERT_EQ(g_pCurrentDoc, nullptr);
  CRunner runner(true);
  // Matching the default nation makes NATION-OR-EMPTY empty, as it is for a runner of the
  // competition's own nation.
  runner.m_strNation = g_strDefaultNation;
  runner.m_handicap = RunnerTextsAt(0, 0, 30, 500);
  EXPECT_EQ(Cell(runner, 25), "-") << "a fresh categories table";
  EXPECT_EQ(Cell(runner, 14), "?") << "no detections";
  CCategoryTable table;
  EXPECT_EQ(runner.GetTemplateKeywordText("NATION-OR-EMPTY", table), "");
  EXPECT_EQ(runner.GetTemplateKeywordText("HANDICAP", table), "00:00:30");
}

TEST_F(RunnerTextsTest, PrintLineNamesEachKeywordOnce) {
  m_trail->m_splits[0].m_strLabel = "5km";
  m_trail->m_splits[0].m_bIncludeInRanking = 1;
  // This runner's own race has the split, so its keywords appear without a split race being set in
  // the options.
  const auto texts = GetRunnerPrintTexts(R("detectors"), RunnerTextOptions::FromDocument());
  std::map<std::string, int> seen;
  for (const auto& [keyword, text] : texts) ++seen[keyword];
  for (const auto& [keyword, count] : seen) EXPECT_EQ(count, 1) << keyword;
  // The loop above would also pass if the split keywords were left out, so their presence is
  // checked separately.
  EXPECT_EQ(seen.count("CHRONO_<5km>"), 1u);
  EXPECT_EQ(seen.count("RG_<5km>"), 1u);
}
