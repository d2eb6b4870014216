/*
 * Checks the texts and colours that column keywords give for a runner, both in a printed line and
 * in the page model's cell table. The fixture builds one race on the shared document, and its
 * helper turns a keyword into text by formatting a one-column layout. The tests fill runner and
 * document fields by hand, then change document flags between checks, so the order of statements
 * inside a test matters. The last test compares text lists built in full with lists limited to a
 * layout.
 */
#include "printing/column_keywords.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/cumulation_entry.h"
#include "print_fixture.h"
#include "printing/print_items.h"

namespace {

// Serves both as a time of day (start, arrival) and as a duration (penalties, split and stage
// times); the milliseconds matter only to the rounding checks.
CChrono ColumnKeywordsAt(int h, int m, int s, int ms = 0) {
  CChrono time;
  time.SetTime(h, m, s, ms);
  return time;
}

// A race of 10 km started at 09:00 and timed at a split "km10"; a home nation of FRA.
class ColumnKeywordsTest : public printtest::PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    m_doc.m_strNation = "FRA";
    m_doc.m_bWholeSeconds = 1;
    m_race = AddRace("10 km");
    m_race->m_startTime = ColumnKeywordsAt(9, 0, 0);
    m_race->GetDetector(0).m_strId = "I1";
    m_race->m_wDetectorCount = 1;
    m_race->m_splits[0].m_strLabel = "km10";
    m_race->m_splits[0].m_bIncludeInRanking = 1;
  }

  // The texts a one-column layout of that keyword prints for the runner.
  std::string Text(const CRunner& runner, const std::string& keyword) {
    // Width 10, alignment -1 (left) and a final 0, which marks a data column and not a rule.
    const CPrintColumnList layout = {{keyword, "T", 10, -1, 0}};
    CPrintLine line;
    FormatColumnText(m_doc, MakePrintTextOptions(m_doc, nullptr), &runner, layout, &line);
    // An unknown keyword must still produce an item with empty text, since at(0) throws when the
    // line holds none.
    return line.GetItems().at(0).text;
  }

  CCourse* m_race = nullptr;
};

TEST_F(ColumnKeywordsTest, KeywordTextsOfRunners) {
  CRunner& man = *AddRunner(m_race, 1);
  man.m_strNation = "FRA";
  man.m_wSex = 0;
  // 09:40:12.34 less the 09:00 start is 40:12.34, and the manual penalty of 1:00.50 makes
  // 41:12.84. The automatic 30.25 s stays out of CHRONO and shows only in the penalty texts.
  man.m_rawTime = ColumnKeywordsAt(9, 40, 12, 340);
  man.m_manualPenalty = ColumnKeywordsAt(0, 1, 0, 500);
  man.m_autoPenalty = ColumnKeywordsAt(0, 0, 30, 250);
  man.m_splitResults[0].m_time = ColumnKeywordsAt(0, 20, 0, 600);
  man.m_splitResults[0].m_nRank = 2;

  CRunner& woman = *AddRunner(m_race, 2);
  woman.m_strNation = "BEL";
  woman.m_wSex = 1;
  // Stopped yet holding rank 4: RG-GAL still prints the rank, while the -OR-STATUS form must
  // prefer ABD.
  woman.m_bStopped = 1;
  woman.m_wGeneralRank = 4;

  CRunner& nonStarter = *AddRunner(m_race, 3);
  nonStarter.m_bStarted = 0;
  // The three ranks are non-zero on purpose, so DNS proves that the status replaces a rank instead
  // of filling a blank.
  nonStarter.m_wGeneralRank = 9;
  nonStarter.m_wSexRank = 8;
  nonStarter.m_wCategoryRank = 7;

  struct Case {
    const CRunner* runner;
    const char* keyword;
    const char* text;
  };
  // With whole seconds, race and split times go up (41:12.84 gives 41:13, 20:00.60 gives 20:01)
  // but penalties drop their fraction (1:30.75 gives 1:30). Keywords are case-sensitive: "name"
  // prints nothing.
  const std::vector<Case> cases = {
      {&man, "NATION-OR-EMPTY", ""},
      {&man, "FLAG-OR-EMPTY", ""},
      {&man, "NATION", "FRA"},
      {&man, "FLAG", "@FRA"},
      {&woman, "NATION-OR-EMPTY", "BEL"},
      {&woman, "FLAG-OR-EMPTY", "@BEL"},
      {&woman, "RG-GAL-OR-STATUS", "ABD"},
      {&woman, "STATUS", "ABD"},
      {&woman, "STOPPED", "ABD"},
      {&woman, "STARTED", ""},
      {&woman, "RG-GAL", "4"},
      {&nonStarter, "STATUS", "DNS"},
      {&nonStarter, "RG-GAL-OR-STATUS", "DNS"},
      {&nonStarter, "RG-SEX-OR-STATUS", "DNS"},
      {&nonStarter, "RG-CAT-OR-STATUS", "DNS"},
      {&nonStarter, "STARTED", "DNS"},
      {&man, "STATUS", ""},
      // Rounding to the second on.
      {&man, "CHRONO", "00:41:13"},  // with the manual penalty
      {&man, "MANUAL-PENALTY", "00:01:00"},
      {&man, "AUTO-PENALTY", "00:00:30"},
      {&man, "PENALTY", "00:01:30"},
      {&man, "CHRONO_<km10>", "00:20:01"},
      {&man, "RG_<km10>", "2"},
      {&woman, "CHRONO_<km10>", ""},
      {&woman, "RG_<km10>", "-"},
      // Passings: none at all.
      {&woman, "PASS+1", "1"},
      {&woman, "PASS-1", ""},
      {&man, "UNKNOWN-KEYWORD", ""},
      {&man, "name", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(*c.runner, c.keyword), c.text) << c.keyword << " of bib " << c.runner->m_nBib;
  }

  // Rounding off.
  m_doc.m_bWholeSeconds = 0;
  EXPECT_EQ(Text(man, "CHRONO"), "00:41:12.84");
  EXPECT_EQ(Text(man, "MANUAL-PENALTY"), "00:01:00.50");
  // 60.50 s manual plus 30.25 s automatic.
  EXPECT_EQ(Text(man, "PENALTY"), "00:01:30.75");
  EXPECT_EQ(Text(man, "CHRONO_<km10>"), "00:20:00.60");
}

TEST_F(ColumnKeywordsTest, PassingsAroundOne) {
  // A race timed without detectors: an arrived runner has passed once.
  CCourse* plain = AddRace("Sans puce", 5.0);
  plain->m_startTime = ColumnKeywordsAt(9, 0, 0);
  CRunner& runner = *AddRunner(plain, 5);
  runner.m_rawTime = ColumnKeywordsAt(9, 40, 0);
  EXPECT_EQ(Text(runner, "PASS"), "1");
  // One passing less one is 0, which prints as blank and not as "0".
  EXPECT_EQ(Text(runner, "PASS-1"), "");
  EXPECT_EQ(Text(runner, "PASS+1"), "2");
  EXPECT_EQ(Text(runner, "DISTANCE"), "5.0 km");
}

TEST_F(ColumnKeywordsTest, MaskedNamesAndTheirHeading) {
  CRunner& runner = *AddRunner(m_race, 6);
  runner.m_strLastName = "Bernard";
  runner.m_strFirstName = "Luc";
  runner.m_bPublicationAllowed = 0;
  m_doc.m_bHideNamesRefusingPublication = 1;
  // Each name keeps its first letter and gets one dot for each further letter: "Bernard" has
  // seven, hence six dots.
  EXPECT_EQ(Text(runner, "NAME"), "B...... L..");
  m_doc.m_bHideNamesRefusingPublication = 0;
  EXPECT_EQ(Text(runner, "NAME"), "Bernard Luc");

  // With a null runner the column titles are printed, even for a keyword that does not exist.
  const CPrintColumnList layout = {{"NAME", "Nom - Prénom", 25, -1, 0},
                                   {"NOT-A-KEYWORD", "Autre", 5, 0, 0}};
  // Starts from a colour other than black, so the check for 0 below shows that the formatting call
  // sets it.
  CPrintLine heading(ui::Rgb(1, 2, 3));
  FormatColumnText(m_doc, MakePrintTextOptions(m_doc, nullptr), nullptr, layout, &heading);
  ASSERT_EQ(heading.GetItems().size(), 2u);
  EXPECT_EQ(heading.GetItems()[0].text, "Nom - Prénom");
  EXPECT_EQ(heading.GetItems()[1].text, "Autre");
  EXPECT_EQ(heading.GetColor(), 0u) << "heading rows are black";
}

TEST_F(ColumnKeywordsTest, LineColoursBySex) {
  CRunner& runner = *AddRunner(m_race, 7);
  const struct {
    uint16_t sex;
    ui::Color color;
  } cases[] = {{0, ui::Rgb(0, 0, 128)}, {1, ui::Rgb(128, 0, 128)}, {2, ui::Rgb(0, 128, 0)}};
  const CPrintColumnList layout = {{"NAME", "Nom", 25, -1, 0}};
  // The colour switch is a global shared with other tests, so its value is kept here and put back
  // at the end.
  const bool kept = g_bColorPrinting;
  g_bColorPrinting = true;
  for (const auto& c : cases) {
    runner.m_wSex = c.sex;
    CPrintLine line;
    FormatColumnText(m_doc, MakePrintTextOptions(m_doc, nullptr), &runner, layout, &line);
    EXPECT_EQ(line.GetItems().at(0).color, c.color) << "sex " << c.sex;
    // The line table gets the same colour.
    FormatColumnText(m_doc, MakePrintTextOptions(m_doc, nullptr), &runner, layout, nullptr);
    // Index 0 is read on every pass, so this holds only if each call writes its cell there anew.
    EXPECT_EQ(GetPageModel().GetPrintCells().at(0).color, c.color) << "sex " << c.sex;
  }
  g_bColorPrinting = false;
  // The runner is still at sex 2, green in the last pass; with the switch off the colour must be
  // 0, black.
  EXPECT_EQ(PrintLineColor(&runner, false), 0u);
  g_bColorPrinting = kept;
}

// Computing only the keywords of the layout prints what the whole text list gives, the first
// entry of a keyword winning; stage pairs come after the splits of the same name.
TEST_F(ColumnKeywordsTest, LayoutTextsEqualTheWholeTextList) {
  auto stage = std::make_unique<CCumulationEntry>();
  // Same label as the fixture's split, so CHRONO_<km10> has two candidates: 15:00 from the split
  // and 50:00 from the stage.
  stage->m_strStageLabel = "km10";
  m_doc.GetCumulationEntries().push_back(std::move(stage));
  auto stage2 = std::make_unique<CCumulationEntry>();
  stage2->m_strStageLabel = "Etape2";
  m_doc.GetCumulationEntries().push_back(std::move(stage2));

  CRunner& runner = *AddRunner(m_race, 8);
  runner.m_rawTime = ColumnKeywordsAt(9, 30, 0);
  runner.m_wGeneralRank = 1;
  runner.m_splitResults[0].m_time = ColumnKeywordsAt(0, 15, 0);
  runner.m_splitResults[0].m_nRank = 1;
  // Stage results go by the position of the entries pushed above: 0 is "km10", 1 is "Etape2".
  runner.m_stageResults[0].m_time = ColumnKeywordsAt(0, 50, 0);
  runner.m_stageResults[0].m_nRank = 3;
  runner.m_stageResults[1].m_time = ColumnKeywordsAt(1, 10, 0);
  runner.m_stageResults[1].m_nRank = 5;
  // The index counts from 0 while the keyword counts from 1, so field 4 is read back as #U5.
  runner.SetUserField(4, "XL");

  const RunnerTextOptions options = MakePrintTextOptions(m_doc, nullptr);
  const CLineInfoList all = MakeRunnerLineInfos(m_doc, runner, options);
  EXPECT_EQ(all.front().m_strKeyword, "INDEX");
  CPrintColumnList layout;
  for (const CLineInfo& info : all) layout.push_back({info.m_strKeyword, "", 5, -1, 0});
  // A user field written with a leading zero and a label; the loop below normalizes each keyword
  // before looking it up.
  layout.push_back({"#U05 Taille", "", 3, -1, 0});
  const CLineInfoList some = MakeRunnerLineInfos(m_doc, runner, options, &layout);
  for (const CPrintColumnInfo& column : layout) {
    const std::string keyword = NormalizeColumnKeyword(column.m_strKeyword);
    // Stops the test on a missing keyword, because the comparison below dereferences both
    // pointers.
    ASSERT_NE(FindLineInfo(all, keyword), nullptr) << keyword;
    ASSERT_NE(FindLineInfo(some, keyword), nullptr) << keyword;
    EXPECT_EQ(*FindLineInfo(some, keyword), *FindLineInfo(all, keyword)) << keyword;
  }
  EXPECT_EQ(*FindLineInfo(some, "CHRONO_<km10>"), "00:15:00") << "the split wins";
  EXPECT_EQ(*FindLineInfo(some, "CHRONO_<Etape2>"), "01:10:00");
  EXPECT_EQ(*FindLineInfo(some, "RG_<Etape2>"), "5");
  EXPECT_EQ(*FindLineInfo(some, "#U5"), "XL");
}

}  // namespace
