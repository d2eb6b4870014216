/*
 * Checks how a runner's data replaces the $TK#...#TK$ placeholders of a rich-text model. The
 * fixture puts one race and three runners into the document, and Merge sends a short model through
 * MergeRunnerIntoModel, whose result is compared character by character. Tests change the runner,
 * the race or the document first and merge afterwards, because a merge uses the values present at
 * that moment. The last test goes through files instead, from a model on disk to a written copy.
 */
#include "printing/rtf_merge.h"

#include <gtest/gtest.h>

#include <string>

#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/cumulation_entry.h"
#include "model/runner.h"
#include "platform/files.h"
#include "print_fixture.h"
#include "services/globals.h"
#include "testkit/testkit.h"

namespace {

class RtfMerge : public printtest::PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    m_doc.LoadCategories();
    m_race = AddRace("10 km");
    m_race->m_startTime.SetTime(10, 0, 0, 0);
    m_runner = AddRunner(m_race, 7);
    m_runner->m_strFirstName = "Marie";
    m_runner->m_strLastName = "Dupont";
    m_runner->m_wSex = 1;
    m_runner->m_wBirthYear = 1990;
    m_runner->m_wGeneralRank = 1;
    m_runner->m_wCategoryRank = 3;
    m_runner->m_wSexRank = 1;
    CChrono finish;
    // A time of day, not a duration: with the start at 10:00:00, a finish at 10:41:05 merges as
    // 00:41:05.
    finish.SetTime(10, 41, 5, 0);
    m_runner->SetRawTime(finish);
    // Bib 8 gets the same finish and bib 9 gets none, so the arrived count is 2 although three
    // runners are entered.
    CRunner* other = AddRunner(m_race, 8);
    other->SetRawTime(finish);
    AddRunner(m_race, 9);  // registered, not arrived
  }

  // Without a runner the model is merged for m_runner, and without a lookup document m_doc serves
  // as both documents of the context.
  std::string Merge(std::string_view model, const CRunner* runner = nullptr,
                    const CRimboDoc* lookup = nullptr) {
    const RunnerMergeContext context{m_doc, lookup != nullptr ? lookup : &m_doc,
                                     m_doc.GetRunnerList()};
    return MergeRunnerIntoModel(context, runner != nullptr ? *runner : *m_runner, model);
  }

  // SetUp fills both pointers again for every test, so a test may alter the race and the runner
  // without touching the next one.
  CCourse* m_race = nullptr;
  CRunner* m_runner = nullptr;
};

TEST_F(RtfMerge, PlaceholdersOfTheRunner) {
  struct Case {
    const char* model;
    const char* merged;
    const char* why;
  };
  // The form after the closing dollar depends on the keyword: _2_ names a relay leg, _LAP_ a
  // detector and <Semi> a split label. Expected texts are themselves rich text, so the rank "1ère"
  // appears as 1\'e8re. Whatever cannot be resolved as a placeholder stays in the copy letter for
  // letter, while a valid one without data becomes empty.
  const Case kCases[] = {
      {"{\\rtf1 Bravo !}", "{\\rtf1 Bravo !}", "no dollar: copied as it is"},
      {"$TK#FIRSTNAME#TK$ $TK#LASTNAME#TK$", "Marie Dupont", "the two names"},
      {"$TK#YEAR#TK$/$TK#YEAR#TK$_1_", "1990/1990", "year, with a leg outside a relay race"},
      {"$TK#FIRSTNAME#TK$_2_!", "Marie!", "a leg outside a relay race: the runner's own name"},
      {"$TK#FIRSTNAME#TK$__!", "Marie!", "an empty suffix: the runner's own data"},
      {"$TK#FIRSTNAME#TK$_x_", "$TK#FIRSTNAME#TK$_x_", "a suffix that is no number is kept"},
      {"$TK#FIRSTNAME#TK$_2", "$TK#FIRSTNAME#TK$_2", "a suffix never closed is kept"},
      {"[$TK#YCH#TK$][$TK#RLYNP#TK$]", "[][]", "member-only keywords without a suffix: empty"},
      {"$TK#SCRATCH#TK$ $TK#RG#TK$ $TK#SHRG#TK$", "1\\'e8re 1\\'e8re 1",
       "general rank with the feminine suffix, escaped; the short form plain"},
      {"$TK#RANGEINCAT#TK$|$TK#SHRGCAT#TK$", "3\\'e8me SE F|3",
       "category rank, category and sex label"},
      {"$TK#RANGEINSEX#TK$", "1\\'e8re F", "sex rank and sex label"},
      {"$TK#CHRONO#TK$ $TK#CH#TK$", "00:41:05 00:41:05", "race time in whole seconds"},
      {"$TK#COURSE#TK$: $TK#ARRIVED#TK$", "10 km: 2", "race name and arrived count"},
      {"$TK#NPASS#TK$_LAP_.", ".", "no passing on the detector: empty"},
      {"$TK#NPASS#TK$.", "$TK#NPASS#TK$.", "a detector keyword without its suffix is kept"},
      {"$TK#NPASS#TK$<Tour>", "$TK#NPASS#TK$<Tour>", "the passing count takes no split"},
      {"$TK#ICH#TK$_LAP_|", "|", "no passing at the detector: empty time"},
      {"$TK#IRG#TK$<Semi>|", "|", "no split of that label: empty rank"},
      {"$TK#NA{\\b ME}#TK$", "$TK#NA{\\b ME}#TK$", "a placeholder cut by a control word is kept"},
      {"$TK#name#TK$ $TK#NOPE#TK$ $$TK#SEX#TK$", "$TK#name#TK$ $TK#NOPE#TK$ $F",
       "lower case and unknown keywords are kept; a dollar before a placeholder"},
      {"$TK#U0#TK$$TK#U26#TK$$TK#U01#TK$", "$TK#U0#TK$$TK#U26#TK$$TK#U01#TK$",
       "user fields are numbered 1 to 25"},
      {"price: 5$", "price: 5$", "a dollar at the end"},
      {"$TK#ADDRSTATE#TK$,$TK#ADDRCOUNTRY#TK$,$TK#AVG#TK$x", ",,14.60x",
       "empty address texts; 10 km in 41:05"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Merge(c.model), c.merged);
  }
}

TEST_F(RtfMerge, NamesYearAndEnglish) {
  m_runner->m_strFirstName.clear();
  m_runner->m_wBirthYear = 0;
  // The blank between the two names stays when the first name is empty, and a birth year of 0 is
  // written as 0, not left out.
  EXPECT_EQ(Merge("[$TK#NAME#TK$][$TK#YEAR#TK$]"), "[ Dupont][0]");
  m_runner->m_wSex = 0;
  EXPECT_EQ(Merge("$TK#SCRATCH#TK$"), "1er");
  // The language flag is global and outlives the test, so it is set back to French below;
  // EXPECT_EQ does not leave the function on failure, so that line is still reached.
  g_bLangFR = false;
  EXPECT_EQ(Merge("$TK#SCRATCH#TK$"), "1");
  g_bLangFR = true;
  // Rank 0 means not ranked and gives no text at all, not even a suffix.
  m_runner->m_wGeneralRank = 0;
  EXPECT_EQ(Merge("[$TK#SCRATCH#TK$]"), "[]");
}

TEST_F(RtfMerge, RunnerDataIsEscaped) {
  // A name typed with rich-text syntax must stay a name: it can neither break the file nor
  // bring in a field or an object.
  m_runner->m_strFirstName = "{Dupont}\\";
  // Each brace and backslash gains a backslash, the control character \x01 and the tab vanish, and
  // the accented letter becomes \'e0.
  m_runner->m_strLastName = "{\\field{\\*\\fldinst x}}\x01\tà";
  EXPECT_EQ(Merge("$TK#NAME#TK$"), "\\{Dupont\\}\\\\ \\{\\\\field\\{\\\\*\\\\fldinst x\\}\\}\\'e0");
  // \x7F is dropped like the lower control characters, while \xff, the highest byte, still gets a
  // hex escape.
  EXPECT_EQ(EscapeRtfText("\x7F\xff"), "\\'ff");
}

TEST_F(RtfMerge, RelayMembersAreFoundByLeg) {
  m_race->m_nRaceType = CCourse::kRelay;
  m_race->m_nRelayNumbering = 2;  // member bib = team bib + leg
  m_runner->m_nBib = 100;
  m_runner->m_strFirstName = "Equipe";
  // Bib 102 is team bib 100 plus leg 2. No runner has bib 103, so leg 3 exercises the fallback
  // below.
  CRunner* second = AddRunner(m_race, 102);
  second->m_strFirstName = "Luc";
  second->m_wBirthYear = 2001;
  EXPECT_EQ(Merge("$TK#FIRSTNAME#TK$_2_ ($TK#YEAR#TK$_2_)"), "Luc (2001)");
  EXPECT_EQ(Merge("$TK#FIRSTNAME#TK$_3_|$TK#YCH#TK$_3_|"), "Equipe||")
      << "a member not found: the team's own name, member-only values empty";
  EXPECT_EQ(Merge("[$TK#YNP#TK$_2_]"), "[0]") << "a member without passings";
}

TEST_F(RtfMerge, CumulatedStageLabelsMatchThroughEscapes) {
  EXPECT_EQ(UnescapeRtfHex("Proc\\'e9d\\'e9"), "Procédé");
  // An escape followed by two characters that are not hex digits disappears with them; one with a
  // single character left at the end of the text stays as it is.
  EXPECT_EQ(UnescapeRtfHex("a\\'zz|\\'e"), "a|\\'e");
  m_doc.GetCumulationEntries().push_back(std::make_unique<CCumulationEntry>());
  m_doc.GetCumulationEntries().back()->m_strStageLabel = "Montée";
  CChrono stage;
  stage.SetTime(0, 50, 1, 0);
  m_runner->m_stageResults[0].m_time = stage;
  // The model spells the label with a hex escape while the entry holds the plain accented letter,
  // so the two match only once the escape is undone.
  EXPECT_EQ(Merge("$TK#INTERMCHRONO#TK$<Mont\\'e9e>"), "00:50:01");
  EXPECT_EQ(Merge("[$TK#INTERMCHRONO#TK$<Autre>]"), "[]");
}

TEST_F(RtfMerge, PlaceholderFarIntoALargeModelIsReplaced) {
  // The model is merged as one stream: a placeholder across byte 15,000 is found, and the
  // copy holds every expansion.
  std::string model(14990, 'a');
  // The placeholder is 12 characters long and starts at offset 14,990, so it covers offsets 14,990
  // to 15,001.
  model += "$TK#NAME#TK$";
  std::string expected(14990, 'a');
  expected += "Marie Dupont";
  for (int i = 0; i < 3000; ++i) {
    model += "$TK#ADDRCODE#TK$$TK#SEX#TK$";
    expected += "F";
  }
  m_runner->EditDetails().m_strZipCode = "75001-75002-75003";
  // The expected text leaves the postal code out; its 17 characters, written 3000 times, add
  // 51,000 to the length.
  EXPECT_EQ(Merge(model).size(), expected.size() + 3000 * 17);
  // With the postal code emptied, its placeholders leave nothing behind and the whole text can be
  // compared.
  m_runner->SetDetail(&CRunnerDetails::m_strZipCode, {});
  EXPECT_EQ(Merge(model), expected);
}

TEST_F(RtfMerge, ModelFileAgainstAGoldenCopy) {
  const std::filesystem::path data = testkit::DataDir() / "printing";
  const std::filesystem::path out = m_dir / "sheet.rtf";
  const RunnerMergeContext context{m_doc, &m_doc, m_doc.GetRunnerList()};
  // ASSERT stops here on failure, since the comparison below needs the written copy.
  ASSERT_TRUE(MergeRunnerIntoModelFile(context, *m_runner,
                                       (data / "certificate-model.rtf").string(), out.string()));
  EXPECT_EQ(testkit::ReadFile(out), testkit::ReadFile(data / "certificate-model.merged.rtf"));
  // A model that cannot be opened must give false and leave no output file behind.
  EXPECT_FALSE(MergeRunnerIntoModelFile(context, *m_runner, (m_dir / "none.rtf").string(),
                                        (m_dir / "x.rtf").string()));
  EXPECT_FALSE(std::filesystem::exists(m_dir / "x.rtf"));
}

}  // namespace
