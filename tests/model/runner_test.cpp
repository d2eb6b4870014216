/*
 * Tests the runner record itself: defaults, copying, the stored form in several file versions,
 * user fields, names, bibs, qualification and category. The storage tests build the expected bytes
 * by hand with small helpers and compare them with what the runner writes, or feed them to it and
 * check its fields. Others check that texts and result tables take room only once written and that
 * copies share nothing. User field definitions are program-wide, so a test sets them before it
 * builds the runner that should take their defaults.
 */
#include "model/runner.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/category_table.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/runner_texts.h"
#include "model/serial_classes.h"
#include "model/team.h"
#include "services/default_data_files.h"
#include "services/globals.h"
#include "services/settings.h"
#include "testkit/testkit.h"

namespace {

CChrono RunnerAt(int h, int m, int s) {
  CChrono time;
  time.SetTime(h, m, s, 0);
  return time;
}

// Lets the time write its own bytes, so the record tests do not depend on its layout. The day
// count flag must match that of the archive the bytes are later read from.
std::string TimeBytes(CChrono time, bool dayCount = true) {
  platform::Archive out;
  out.SetDayCountPresent(dayCount);
  time.Serialize(out);
  return out.GetBytes();
}

// One length byte and then the characters, so it suits short texts only: "Anne" becomes 4 followed
// by its four letters.
std::string Text(std::string_view text) {
  return std::string(1, static_cast<char>(text.size())) + std::string(text);
}

// Low byte first: 0x0102 is stored as 02 01.
std::string Word(uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// Low byte first, four bytes: 70000 is 0x11170 and is stored as 70 11 01 00. The cast to unsigned
// keeps the shifts free of sign bits for a negative value.
std::string Long(int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
          static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}

// The additional-information definitions are program-wide: each test starts from empty ones.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetOriDescs(); }
  void TearDown() override { ResetOriDescs(); }
  testkit::DataRoot m_root;
};

}  // namespace

TEST_F(RunnerTest, NewRunnerTakesItsDefaults) {
  // Indexes 0 and 24 are the two ends of the user field table. The defaults are set first because
  // the constructor copies them into the new runner; a runner built with true takes none.
  GetOriDesc(0).m_strDefault = "oui";
  GetOriDesc(24).m_strDefault = "25";
  const CRunner runner;
  EXPECT_EQ(runner.GetItemKind(), CItem::kRunner);
  EXPECT_EQ(runner.m_strNation, "FRA");
  EXPECT_EQ(runner.m_wCategory, 7);
  EXPECT_EQ(runner.m_bStarted, 1);
  EXPECT_EQ(runner.m_bPublicationAllowed, 1);
  EXPECT_EQ(runner.m_bDisqualified + runner.m_bStopped + runner.m_bPaid, 0);
  EXPECT_FALSE(runner.GetRawTime().IsSet());
  EXPECT_EQ(runner.GetUserField(0), "oui");
  EXPECT_EQ(runner.GetUserFieldInt(24), 25);
  const CRunner empty(true);
  EXPECT_EQ(empty.GetUserField(0), "");
}

TEST_F(RunnerTest, CopyDeepCopiesPassingsAndStagesOnlyWhenAsked) {
  CRunner source;
  source.m_strLastName = "Durand";
  source.m_passings.push_back(std::make_unique<CIntermChrono>(RunnerAt(10, 0, 0), "X", 5));
  source.m_stageCounters[3] = 9;
  source.m_nSpareValue = 77;
  CRunner copy;
  // The second argument leaves the stage counters and the spare value at zero in the copy; without
  // it, as for full below, the counters come along.
  copy.CopyFrom(source, true);
  EXPECT_EQ(copy.m_strLastName, "Durand");
  ASSERT_EQ(copy.m_passings.size(), 1u);
  // The copy must own passings of its own: changing or destroying one runner may not touch the
  // other's.
  EXPECT_NE(copy.m_passings[0].get(), source.m_passings[0].get());
  EXPECT_EQ(copy.m_passings[0]->m_nNumber, 5);
  EXPECT_EQ(copy.m_stageCounters[3], 0);
  EXPECT_EQ(copy.m_nSpareValue, 0);
  CRunner full;
  full.CopyFrom(source);
  EXPECT_EQ(full.m_stageCounters[3], 9);
}

TEST_F(RunnerTest, BaseRecordStoredInTheCurrentForm) {
  CRunner runner;
  // The backslash and the outer blanks are there to be cleaned: the record holds "Le Bris".
  runner.m_strLastName = " Le\\Bris ";
  runner.m_strFirstName = "Anne";
  runner.m_wSex = 2;
  runner.m_bOfInterest = 1;
  // Above 65535, so the bib only survives if it is stored in 32 bits.
  runner.m_nBib = 70000;
  runner.m_wCategory = 5;
  runner.EditDetails().m_strLicense = "L1";
  runner.m_wBirthYear = 1985;
  runner.EditDetails().m_strAddress1 = "1\true";
  runner.EditDetails().m_strZipCode = "29000";
  runner.EditDetails().m_strTown = "Quimper";
  runner.SetRawTime(RunnerAt(10, 0, 0));
  platform::Archive out;
  runner.SerializeBase(out, 0xEF80);
  // The sex word carries the sex in its low byte and the interest flag in its high byte, so 2 and
  // 1 give 0x0102. The category is stored as 40 + 5 = 45. The empty text is the second address
  // line, which keeps its place in the record.
  const std::string expected = Text("Le Bris") + Text("Anne") + Word(0x0102) + Long(70000) +
                               Word(45) + Text("L1") + Word(1985) + Text("1 rue") + Text("") +
                               Text("29000") + Text("Quimper") + TimeBytes(RunnerAt(10, 0, 0));
  EXPECT_EQ(out.GetBytes(), expected);
  EXPECT_EQ(runner.Details().m_strAddress1, "1 rue") << "the tab goes in the runner too";

  // Loading goes through the same SerializeBase and must undo the packing: 45 becomes category 5
  // again, and 0x0102 splits into sex 2 and interest 1.
  platform::Archive in(out.GetBytes());
  CRunner back;
  back.SerializeBase(in, 0xEF80);
  EXPECT_EQ(back.m_strLastName, "Le Bris");
  EXPECT_EQ(back.m_wSex, 2);
  EXPECT_EQ(back.m_bOfInterest, 1);
  EXPECT_EQ(back.m_nBib, 70000);
  EXPECT_EQ(back.m_wCategory, 5);
  EXPECT_EQ(back.m_wBirthYear, 1985);
  EXPECT_EQ(back.Details().m_strTown, "Quimper");
  EXPECT_EQ(back.GetRawTime(), RunnerAt(10, 0, 0));
}

// Older competition files: 16-bit bibs before 0xEF67, the inverted sex before 0xEF75, the
// category word's three forms and two-digit birth years.
TEST_F(RunnerTest, BaseRecordOfEveryFileVersion) {
  // One record as a given version wrote it, with the values the runner should hold after loading.
  // The low byte of sexWord is the sex code and the high byte the interest flag.
  struct Case {
    const char* why;
    uint16_t version;
    uint16_t sexWord;
    uint16_t category;
    uint16_t birthYear;
    uint16_t wantSex;
    int32_t wantInterest;
    uint16_t wantCategory;
    uint16_t wantYear;
    bool full;  // the record holds licence, year and address
  };
  // Before 0xEF75 the sex byte is turned round: 2 and 1 read as 0, and 0 reads as 1. A category
  // word of 45 gives 5 and 25 gives 6, so the two long forms do not number alike. Below 20 the
  // word is the category itself and no licence, year or address follows. Year 85 becomes 1985, but
  // 0 means no year and is not turned into 1900.
  const Case cases[] = {
      {"0xEF74 codes the sex the other way round", 0xEF74, 0x0102, 45, 1985, 0, 1, 5, 1985, true},
      {"from 0xEF75 the sex byte is the sex", 0xEF75, 0x0102, 45, 1985, 2, 1, 5, 1985, true},
      {"an older file's female is sex byte 0", 0xEF60, 0x0000, 25, 85, 1, 0, 6, 1985, true},
      {"a category word below 20 ends the record", 0xEF60, 0x0001, 7, 0, 0, 0, 7, 1999, false},
      {"birth year 0 stays 0", 0xEF80, 0x0000, 40, 0, 0, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string bytes = Text("\xA0Martin\xA0") + Text("Paul") + Word(c.sexWord);
    // The bib is two bytes wide before 0xEF67 and four from then on. 123456 does not fit in two
    // bytes, so a wrong width would show at once.
    bytes += c.version < 0xEF67 ? Word(1234) : Long(123456);
    bytes += Word(c.category);
    if (c.full) {
      // The tab in the address must come back as a blank, and the quote marks in the zip code must
      // vanish: 2'9"000 reads as 29000.
      bytes += Text("LIC") + Word(c.birthYear) + Text("a\tb") + Text("") + Text("2'9\"000") +
               Text("Brest");
    }
    // All versions in the table are above 0xEF10, so the day count is present in each case. The
    // writing helper and the reading archive get the same flag, or the time would be read with the
    // wrong length.
    const bool dayCount = c.version >= 0xEF10;
    bytes += TimeBytes(RunnerAt(10, 0, 0), dayCount);
    platform::Archive in(bytes);
    in.SetDayCountPresent(dayCount);
    CRunner runner;
    // Values put in beforehand: the short record has no year and no town, so 1999 and "kept" must
    // still be there after loading.
    runner.m_wBirthYear = 1999;
    runner.EditDetails().m_strTown = "kept";
    runner.SerializeBase(in, c.version);
    // Shows that the loader took exactly the bytes of this version. One field too many or too few
    // would also shift the time at the end.
    EXPECT_TRUE(in.IsAtEnd());
    EXPECT_EQ(runner.m_strLastName, "Martin") << "non-breaking spaces are trimmed";
    EXPECT_EQ(runner.m_wSex, c.wantSex);
    EXPECT_EQ(runner.m_bOfInterest, c.wantInterest);
    EXPECT_EQ(runner.m_nBib, c.version < 0xEF67 ? 1234 : 123456);
    EXPECT_EQ(runner.m_wCategory, c.wantCategory);
    EXPECT_EQ(runner.m_wBirthYear, c.wantYear);
    EXPECT_EQ(runner.Details().m_strTown, c.full ? "Brest" : "kept");
    if (c.full) {
      EXPECT_EQ(runner.Details().m_strZipCode, "29000");
      EXPECT_EQ(runner.Details().m_strAddress1, "a b");
    }
    EXPECT_EQ(runner.GetRawTime(), RunnerAt(10, 0, 0));
  }
}

TEST_F(RunnerTest, UserFieldsTextKeepsFieldsInPlace) {
  CRunner runner(true);
  runner.SetUserField(0, "a");
  // The literal is cut in two because a hex escape takes in every hex digit that follows, and "c"
  // is one.
  runner.SetUserField(1,
                      "b\xB5"
                      "c");  // a separator typed in a field
  runner.SetUserField(2, "d");
  // The table ends at index 24, so this write is dropped without an error. Reading outside the
  // table is harmless too: 25 gives an empty text and -1 the number 0.
  runner.SetUserField(25, "never");
  const std::string text = runner.GetUserFieldsText();
  CRunner back(true);
  back.SetUserFieldsFromText(text);
  EXPECT_EQ(back.GetUserField(0), "a");
  // The typed separator became a blank in the text. Left as it was, it would have split field 1
  // and pushed "d" to index 3.
  EXPECT_EQ(back.GetUserField(1), "b c");
  EXPECT_EQ(back.GetUserField(2), "d") << "the field after the separator did not shift";
  EXPECT_EQ(back.GetUserField(25), "");
  EXPECT_EQ(back.GetUserFieldInt(-1), 0);
}

// The text of the user fields as files hold it: every field ends with the separator, an empty
// field takes no memory, a last field may lack its separator, fields past the table are dropped.
TEST_F(RunnerTest, UserFieldsReadFromTheirTextByPlace) {
  const std::string sep = "\xB5";
  struct Case {
    std::string text;
    std::vector<std::pair<int, std::string>> want;  // every other field reads empty
  };
  // Twenty-five separators, the text of a table whose fields are all empty. Its first 24 lead up
  // to the last field, index 24; whatever follows all 25 has no field to go to.
  std::string past;
  for (int i = 0; i < 25; ++i) past += sep;
  const Case cases[] = {
      {"", {}},
      {sep + sep + sep, {}},
      {"a" + sep, {{0, "a"}}},
      {sep + "b", {{1, "b"}}},
      {"a" + sep + sep + "c" + sep, {{0, "a"}, {2, "c"}}},
      {past.substr(0, 24) + "last" + sep + "beyond" + sep, {{24, "last"}}},
      {past + "beyond", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CRunner runner(true);
    // An earlier value, to show that reading a text replaces the whole table and does not merge
    // into it.
    runner.SetUserField(3, "before");
    runner.SetUserFieldsFromText(c.text);
    // Comparing the number of entries proves that the fields not listed in the case hold nothing,
    // without reading each of them.
    EXPECT_EQ(runner.m_userFields.GetEntries().size(), c.want.size());
    for (const auto& [index, text] : c.want) EXPECT_EQ(runner.GetUserField(index), text);
    if (c.want.empty()) {
      EXPECT_EQ(runner.GetUserField(3), "") << "the fields held before are forgotten";
    }
  }
}

// Split and stage results and user fields are kept only for the entries a runner has: an entry
// never written reads empty, a written one reads back, emptied user fields are forgotten, and
// copies and clearing treat the stored entries as the whole table.
TEST_F(RunnerTest, ResultTablesKeepOnlyTheEntriesWritten) {
  CRunner runner(true);
  // Reading through a const reference picks the const operator[], which stores nothing. The
  // non-const one hands out an entry to write to, so a mere check should go through view.
  const CRunner& view = runner;
  EXPECT_FALSE(view.m_splitResults[75].m_time.IsSet());
  EXPECT_EQ(view.m_stageResults[0].m_nStages, 0);
  EXPECT_EQ(view.m_stageCounters[75], 0);
  EXPECT_TRUE(runner.m_splitResults.IsEmpty()) << "reading stores nothing";
  EXPECT_TRUE(runner.m_stageResults.IsEmpty());

  runner.m_splitResults[74].m_time = RunnerAt(0, 20, 0);
  runner.m_splitResults[74].m_nRank = 3;
  runner.m_stageResults[10].m_nStages = 2;
  runner.m_stageCounters[10] = 5;
  EXPECT_EQ(view.m_splitResults[74].m_nRank, 3);
  EXPECT_EQ(view.m_splitResults[74].m_time, RunnerAt(0, 20, 0));
  EXPECT_FALSE(view.m_splitResults[73].m_time.IsSet()) << "a neighbour stays empty";
  EXPECT_EQ(runner.m_splitResults.GetEntries().size(), 1u);
  // Index 75 is the last one of the result tables, as the reads above show; 76 is refused with an
  // exception, unlike a user field index, which is ignored.
  EXPECT_THROW(runner.m_splitResults[76], std::out_of_range);

  // User fields: an empty text is no entry; trimming a field to nothing forgets it.
  runner.SetUserField(3, "  ");
  runner.SetUserField(4, " x ");
  runner.SetUserField(5, "y");
  runner.SetUserField(5, "");
  // Fields 3 and 4 are left. The blanks in field 3 count as a text until TrimTexts empties it;
  // field 5 was forgotten when "" was written.
  EXPECT_EQ(runner.m_userFields.GetEntries().size(), 2u);
  runner.TrimTexts();
  EXPECT_EQ(runner.GetUserField(4), "x");
  EXPECT_EQ(runner.GetUserField(3), "");
  EXPECT_EQ(runner.m_userFields.GetEntries().size(), 1u);
  // The text always has 25 separators, however few fields are stored: four for the empty fields 0
  // to 3, then x with its own and twenty more for fields 5 to 24.
  EXPECT_EQ(runner.GetUserFieldsText(), "\xB5\xB5\xB5\xB5x" + std::string(21, '\xB5'));

  CRunner copy(true);
  copy.CopyFrom(runner);
  EXPECT_EQ(copy.m_splitResults[74].m_nRank, 3);
  EXPECT_EQ(copy.m_stageCounters[10], 5);
  EXPECT_EQ(copy.GetUserField(4), "x");
  // ClearTimes must empty the tables of this runner only; the copy was made before and still holds
  // its stage result.
  runner.ClearTimes();
  EXPECT_TRUE(runner.m_stageResults.IsEmpty());
  EXPECT_TRUE(runner.m_stageCounters.IsEmpty());
  EXPECT_EQ(view.m_stageCounters[10], 0);
  EXPECT_EQ(copy.m_stageResults[10].m_nStages, 2) << "the copy keeps its own";
}

// "$" and a split label show the runner's time of that split; labels compare without case.
TEST_F(RunnerTest, UserFieldOfASplitLabelShowsTheSplitTime) {
  CCourse race;
  race.m_splits[0].Reset("Swim");
  race.m_splits[2].Reset("Bike");
  CRunner runner;
  // The runner only borrows the race, a local object here, and the pointer is set back to null at
  // the end. Label lookup needs it, since the splits belong to the race.
  runner.m_pCourse = &race;
  runner.m_splitResults[0].m_time = RunnerAt(0, 20, 0);
  runner.m_splitResults[2].m_time = RunnerAt(1, 2, 3);
  struct Case {
    const char* label;
    const char* text;
    const char* why;
  };
  const Case kCases[] = {
      {"$Bike", "01:02:03.00", "as written"},
      {"$bike", "01:02:03.00", "lower case"},
      {"$BIKE", "01:02:03.00", "upper case"},
      {"$sWiM", "00:20:00.00", "another split"},
      {"$Run", "stored", "no such split: the stored value"},
      {"Bike", "stored", "no dollar: the stored value"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    GetOriDesc(4).m_strLabel = c.label;
    // The stored value differs from any time, so the result tells whether the split or the field
    // was shown.
    runner.SetUserField(4, "stored");
    EXPECT_EQ(runner.GetUserFieldText(4, false), c.text);
  }
  // The last case left a label without the dollar, so it is set again. With true as second
  // argument, the time comes without its hundredths.
  GetOriDesc(4).m_strLabel = "$BIKE";
  EXPECT_EQ(runner.GetUserFieldText(4, true), "01:02:03");
  runner.m_pCourse = nullptr;
}

TEST_F(RunnerTest, DefinitionsTextRoundTripAndLookUp) {
  GetOriDesc(0).m_strLabel = "PBT";
  // As above, the literal is cut because "2" would be taken into the hex escape. This character
  // separates the parts of the definitions text, so a typed one is turned into a blank.
  GetOriDesc(3).m_strLabel =
      "Club\xA7"
      "2";
  GetOriDesc(3).m_strDefault = "x";
  GetOriDesc(24).m_strAllowed = "a;b";
  const std::string text = OriDescsToText();
  // Without this reset the checks below would find the old definitions and pass even if nothing
  // had been read from the text.
  ResetOriDescs();
  OriDescsFromText(text);
  EXPECT_EQ(GetOriDesc(0).m_strLabel, "PBT");
  EXPECT_EQ(GetOriDesc(3).m_strLabel, "Club 2");
  EXPECT_EQ(GetOriDesc(3).m_strDefault, "x");
  EXPECT_EQ(GetOriDesc(24).m_strAllowed, "a;b");
  EXPECT_EQ(FindUserFieldIndex("pbt"), 0);
  EXPECT_EQ(FindUserFieldIndex("nothing"), -1);

  // The personal best is the user field whose label is PBT, here index 0. Its text is parsed at
  // each call, so a word like "fast" gives an unset time and no error.
  CRunner runner(true);
  runner.SetUserField(0, "1:23:45.67");
  EXPECT_EQ(runner.GetPersonalBestTime().Format(), "01:23:45.67");
  runner.SetUserField(0, "fast");
  EXPECT_FALSE(runner.GetPersonalBestTime().IsSet());
}

TEST_F(RunnerTest, TimesNamesAndBibs) {
  CCourse race;
  CRunner runner;
  runner.SetRawTime(RunnerAt(10, 0, 0));
  runner.SetHandicap(RunnerAt(0, 2, 0));
  runner.m_manualPenalty = RunnerAt(0, 0, 30);
  runner.m_autoPenalty = RunnerAt(0, 5, 0);
  // 10:00:00 less the handicap of 2 minutes plus the manual 30 seconds is 09:58:30. The automatic
  // penalty of 5 minutes does not enter the sum for this runner, which has no race.
  EXPECT_EQ(runner.GetOfficialTime(), RunnerAt(9, 58, 30));
  EXPECT_FALSE(runner.HasOfficialTime()) << "no race, no official time";
  // SetOfficialTime works backwards: 09:58:30 plus 2 minutes less 30 seconds must give the raw
  // 10:00:00 again.
  runner.SetOfficialTime(RunnerAt(9, 58, 30));
  EXPECT_EQ(runner.GetRawTime(), RunnerAt(10, 0, 0));

  runner.m_nBib = 1042;
  // The race's offset is taken off the bib and the rest padded to three digits: 1042 - 1000 = 42
  // shows as 042. With an offset of 2000 the difference would be negative, so the whole bib is
  // shown.
  race.m_nBibOffset = 1000;
  runner.m_pCourse = &race;
  EXPECT_EQ(runner.GetBibText(), g_strBibPrefix + "042");
  EXPECT_EQ(runner.GetRawBibText(), g_strBibPrefix + "1042");
  race.m_nBibOffset = 2000;
  EXPECT_EQ(runner.GetBibText(), g_strBibPrefix + "1042");

  runner.m_strLastName = "Le Bris";
  // A lone dash counts as no first name and is left out of the full name.
  runner.m_strFirstName = "-";
  EXPECT_EQ(runner.GetFullNameFirstLast(false), "Le Bris");
  // When publication is refused, a call with true shortens the last name to its initial; a name of
  // a single letter stays as it is. A call with false still gives the full name.
  runner.m_bPublicationAllowed = 0;
  EXPECT_EQ(runner.GetLastNameText(true), "L. ....");
  EXPECT_EQ(runner.GetLastNameText(false), "Le Bris");
  runner.m_strLastName = "X";
  EXPECT_EQ(runner.GetLastNameText(true), "X");

  // The name is chosen to hold an apostrophe, an accent, a hyphen and a blank: the file base name
  // drops the marks and the blank, removes the accent and writes capitals.
  runner.m_strLastName = "D'Éon-Le";
  runner.m_strFirstName = "Jean Paul";
  runner.m_wBirthYear = 1985;
  runner.m_wBirthMonth = 3;
  runner.m_wBirthDay = 7;
  EXPECT_EQ(runner.GetFileBaseName(3), "DEONLE_JEANPAUL_M_07/03/1985");
  // The pattern uses the French letters: JJ for the day, MM for the month and AAAA for the year.
  EXPECT_EQ(runner.FormatBirthDate("JJ.MM.AAAA"), "07.03.1985");
  EXPECT_EQ(runner.GetBirthDateIso(), "1985-03-07");
  EXPECT_EQ(runner.GetTeamName(), "Non Licencié");
}

TEST_F(RunnerTest, QualificationOfIndividualLicensees) {
  CCourse race;
  race.m_startTime = RunnerAt(9, 0, 0);
  CTeam team;
  team.m_strFedCode = "29999";
  CRunner runner;
  runner.m_pCourse = &race;
  runner.m_pTeam = &team;
  runner.m_wSex = 0;
  runner.m_wCategory = 7;
  runner.EditDetails().m_strLicense = "123";
  // The limit is indexed by category and then sex, matching the runner's 7 and 0. Raw times of
  // 09:50 and 10:30 are 50 and 90 minutes after the start, one inside the hour and one beyond it.
  race.m_qualifyingTimes[7][0] = RunnerAt(1, 0, 0);
  runner.SetRawTime(RunnerAt(9, 50, 0));
  EXPECT_FALSE(runner.IsQualified(""));
  // With team code 29999 the good time alone is not enough; this setting lets it count. With code
  // 999 below, the runner qualifies although the setting is off.
  EXPECT_TRUE(WriteSettingInt("Settings", "BQualifIndLicensed", 1));
  EXPECT_TRUE(runner.IsQualified(""));
  EXPECT_FALSE(runner.IsQualified("BEL")) << "another nation";
  team.m_strFedCode = "999";
  EXPECT_TRUE(WriteSettingInt("Settings", "BQualifIndLicensed", 0));
  EXPECT_TRUE(runner.IsQualified(""));
  runner.SetRawTime(RunnerAt(10, 30, 0));
  EXPECT_FALSE(runner.IsQualified(""));
  // The mark is checked apart from the time: the runner is still at 90 minutes, which was just
  // refused.
  runner.m_bQualifiedMark = 1;
  EXPECT_TRUE(runner.IsQualified("")) << "beyond the time, the organiser's decision";
}

TEST_F(RunnerTest, CategoryFromBirthYear) {
  CCategoryTable table;
  table.SetUseBirthYears(true);
  table.SetYears(0, 0, 2008, 2011);
  table.SetYears(0, 1, 2000, 2011);
  CRunner runner;
  runner.m_wCategory = 0;
  // CheckCategory answers -1 without a birth year, 0 when the year fits the category, and 2 when
  // no range of the table holds the year.
  EXPECT_EQ(runner.CheckCategory(table), -1) << "no birth year";
  runner.m_wBirthYear = 2010;
  EXPECT_EQ(runner.CheckCategory(table), 0);
  runner.m_wCategory = 1;
  // Returns 1 because the category changed: 2010 lies in the range of category 0, not in category
  // 1. For 1950 there is nothing to change to, so the call below returns 0.
  EXPECT_EQ(runner.UpdateCategoryFromBirthYear(table), 1);
  EXPECT_EQ(runner.m_wCategory, 0);
  runner.m_wBirthYear = 1950;
  EXPECT_EQ(runner.CheckCategory(table), 2);
  EXPECT_EQ(runner.UpdateCategoryFromBirthYear(table), 0);
}

TEST_F(RunnerTest, ClassRegistrationBuildsADefaultRunner) {
  // Set before create() is called, since the default is copied when the runner is built.
  GetOriDesc(2).m_strDefault = "M";
  const platform::SerialClass* cls = FindSerialClass("CRunner");
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->schema, 10);
  // The registry gives back a pointer to the common base class, so the cast is what proves that a
  // runner was made.
  std::unique_ptr<platform::SerialObject> made = cls->create();
  auto* runner = dynamic_cast<CRunner*>(made.get());
  ASSERT_NE(runner, nullptr);
  EXPECT_EQ(runner->GetUserField(2), "M") << "same runner as the constructor with argument 0";
  EXPECT_EQ(&runner->GetRuntimeClass(), &CRunner::classCRunner);
}

TEST_F(RunnerTest, ExtractionGivesTheRunnerOrNull) {
  platform::Archive out;
  CRunner runner(true);
  // Objects come back in the order they were written: the runner, the null, then the team that is
  // asked for as a runner.
  out.WriteObject(&runner);
  out.WriteObject(nullptr);
  const CTeam team;
  out.WriteObject(&team);

  platform::Archive in(out.GetBytes());
  std::unique_ptr<CRunner> back;
  // Starts with a runner in it, so the check shows that a stored null really clears the pointer.
  std::unique_ptr<CRunner> none = std::make_unique<CRunner>(true);
  in >> back >> none;
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetItemKind(), CItem::kRunner);
  EXPECT_EQ(none, nullptr);
  std::unique_ptr<CRunner> wrong;
  EXPECT_THROW(in >> wrong, platform::ArchiveError) << "a team is no runner";
  EXPECT_EQ(wrong, nullptr);
}

// The texts most runners leave empty hold nothing until written: they read empty, a write makes
// the text, emptying it (by a write or a trim) gives the room back, and a copy has texts of its
// own.
TEST_F(RunnerTest, RarelyUsedTextsAreHeldOnlyOnceWritten) {
  // A pointer to member names the text to test, so that one loop body covers every text in the
  // table.
  struct Case {
    const char* name;
    LazyText CRunnerDetails::*text;
  };
  const Case kCases[] = {
      {"licence", &CRunnerDetails::m_strLicense},
      {"licence type", &CRunnerDetails::m_strLicenseType},
      {"address 1", &CRunnerDetails::m_strAddress1},
      {"address 2", &CRunnerDetails::m_strAddress2},
      {"zip code", &CRunnerDetails::m_strZipCode},
      {"town", &CRunnerDetails::m_strTown},
      {"state", &CRunnerDetails::m_strState},
      {"country", &CRunnerDetails::m_strCountry},
      {"phone", &CRunnerDetails::m_strPhone},
      {"awards", &CRunnerDetails::m_strAwards},
      {"runner id", &CRunnerDetails::m_strRunnerId},
      {"email", &CRunnerDetails::m_strEmail},
      {"pass", &CRunnerDetails::m_strCompetitionPass},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CRunner runner(true);
    const CRunner& view = runner;
    // The brackets are needed: a call or a dot binds tighter than ".*", so without them IsHeld
    // would be looked up on the member pointer.
    EXPECT_FALSE((view.Details().*c.text).IsHeld());
    EXPECT_EQ(view.Details().*c.text, "");
    EXPECT_TRUE((view.Details().*c.text).empty());
    EXPECT_EQ(std::string(view.Details().*c.text), "");
    EXPECT_FALSE(runner.HasDetails()) << "reading makes no block";
    // SetDetail with an empty text must not create the details block, whereas EditDetails has to,
    // as it returns something to write to.
    runner.SetDetail(c.text, "");
    EXPECT_FALSE(runner.HasDetails()) << "an empty text makes no block";

    runner.EditDetails().*c.text = "Gap";
    EXPECT_TRUE((view.Details().*c.text).IsHeld());
    EXPECT_EQ(view.Details().*c.text, "Gap");
    EXPECT_EQ((view.Details().*c.text) + "-05", "Gap-05");

    CRunner copy(true);
    // Copied while the text is held; the write to the copy that follows would show in view if both
    // shared one block.
    copy.CopyFrom(runner);
    EXPECT_EQ(copy.Details().*c.text, "Gap");
    copy.EditDetails().*c.text = "Embrun";
    EXPECT_EQ(view.Details().*c.text, "Gap") << "the copy's text is its own";

    runner.EditDetails().*c.text = "";
    EXPECT_FALSE((view.Details().*c.text).IsHeld()) << "an emptied text gives its room back";
    // Blanks are a text like any other, so this one is held until TrimTexts cuts it to nothing.
    copy.EditDetails().*c.text = "   ";
    copy.TrimTexts();
    EXPECT_EQ(copy.Details().*c.text, "");
    EXPECT_FALSE((copy.Details().*c.text).IsHeld())
        << "a text trimmed to nothing gives its room back";
  }
  CRunner runner(true);
  EXPECT_EQ(runner.Details().m_freeTexts[2], "");
  EXPECT_FALSE(runner.Details().m_freeTexts[2].IsHeld());
  runner.EditDetails().m_freeTexts[2] = "t3";
  // The source must be empty after the move, which the language does not promise for a moved-from
  // object in general; here it is a rule of LazyText.
  LazyText moved = std::move(runner.EditDetails().m_freeTexts[2]);
  EXPECT_EQ(moved, "t3");
  EXPECT_FALSE(runner.Details().m_freeTexts[2].IsHeld()) << "a move hands the text over";
}

// A runner that has no split result, stage result or user field holds no table for them; a
// write makes the table, the last entry forgotten gives it back, copies are deep.
TEST_F(RunnerTest, ResultTablesAreMadeOnTheFirstWrite) {
  CRunner runner(true);
  const CRunner& view = runner;
  EXPECT_TRUE(view.m_splitResults.GetEntries().empty());
  EXPECT_EQ(view.GetUserField(24), "");
  EXPECT_TRUE(runner.m_userFields.IsEmpty());
  EXPECT_EQ(view.m_stageResults[75].m_nStages, 0);
  EXPECT_FALSE(view.m_stageResults[75].m_time.IsSet());
  EXPECT_TRUE(runner.m_stageResults.IsEmpty()) << "reading stores nothing";

  // Written at the last index of each table, 24 and 75, where a table one entry too short would
  // fail.
  runner.SetUserField(24, "far");
  runner.m_stageResults[75].m_nStages = 4;
  runner.m_splitResults[75].m_nRank = 6;
  CRunner copy(true);
  copy.CopyFrom(runner);
  // All three tables of the copy are changed before the original is read again, so a shared table
  // would show up as "changed" or 1.
  copy.SetUserField(24, "changed");
  copy.m_stageResults[75].m_nStages = 1;
  copy.m_splitResults[75].m_nRank = 1;
  EXPECT_EQ(view.GetUserField(24), "far") << "the copy's tables are its own";
  EXPECT_EQ(view.m_stageResults[75].m_nStages, 4);
  EXPECT_EQ(view.m_splitResults[75].m_nRank, 6);

  runner.SetUserField(24, "");
  // A user field goes by writing an empty text, a result entry by Erase. Either way the table is
  // empty again once its last entry is gone.
  runner.m_stageResults.Erase(75);
  EXPECT_TRUE(runner.m_userFields.IsEmpty());
  EXPECT_TRUE(runner.m_stageResults.IsEmpty());
  EXPECT_EQ(view.GetUserField(24), "");

  // Work lists of the exports: empty until filled, and clearing empties them.
  int marker = 0;
  EXPECT_TRUE(runner.Details().m_workList1.empty());
  EXPECT_EQ(runner.Details().m_workList1.begin(), runner.Details().m_workList1.end());
  runner.EditDetails().m_workList1.push_back(&marker);
  ASSERT_EQ(runner.Details().m_workList1.size(), 1u);
  EXPECT_EQ(runner.Details().m_workList1.front(), &marker);
  runner.EditDetails().m_workList1.clear();
  EXPECT_TRUE(runner.Details().m_workList1.empty());
}

namespace {

// The variables shipped for the designer's "Insert variable" menu are the keywords a template
// print fills, every one of them and nothing else, each with what the menu says of it.
TEST(CRunner, ShippedTemplateVariablesAreTheTemplateKeywords) {
  const std::string text = GetDefaultDataFileText("TarnFields.txt");
  ASSERT_FALSE(text.empty());
  std::set<std::string> shipped;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
    const std::string line = text.substr(start, end - start);
    // Steps over CR and LF. Because the line end is demanded first, the loop always moves on, and
    // a last line without one fails the test.
    start = end + 2;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    SCOPED_TRACE(line);
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos);
    // At least one character must follow the tab.
    EXPECT_GT(line.size(), tab + 1) << "a description";
    const std::string variable = line.substr(0, tab);
    // More than two characters means that there is a name between the brackets. The test stops
    // here otherwise, since the substr below relies on that length.
    ASSERT_TRUE(variable.size() > 2 && variable.front() == '[' && variable.back() == ']');
    // insert reports false for a name already present, so a variable listed twice fails here; the
    // comparison of sets at the end could not see it.
    EXPECT_TRUE(shipped.insert(variable.substr(1, variable.size() - 2)).second) << "once";
  }
  const std::vector<std::string> keywords = GetRunnerKeywords(kRunnerTemplateKeyword);
  EXPECT_EQ(shipped, std::set<std::string>(keywords.begin(), keywords.end()));
  // Two empty sets would be equal as well, so a few known names are asked for by hand.
  EXPECT_TRUE(shipped.count("FNAME") && shipped.count("CHRONO") && shipped.count("SEX_PRONOUN"));
}

}  // namespace
