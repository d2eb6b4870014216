/*
 * Compares two text files for publishers, Videotex and SportInfo, byte for byte with the expected
 * content, then drives the command that asks for a file name and offers to open the result. The
 * fixture fills a document and ranks it; Write hands the race and the document's current
 * generation to WritePublisherText, and the file is read back from the test's folder. Ranks are
 * computed from the times, so they are recomputed after the runners are added and again when a
 * test clears the times. The command tests queue the file name and the answer before the call.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "export_fixture.h"
#include "model/category_table.h"
#include "operations/publisher_texts.h"
#include "platform/files.h"

namespace {

using optest::Hms;

// One race of four runners listed out of ranking order, one of another race and one without a
// time. Categories: "JU" (2 letters), "SEN" (3) and "VETER" (5).
class PublisherTextsTest : public optest::ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    // The abbreviations are held by sex as well as by category, so they are set for the sex values
    // 0, 1 and 2.
    for (uint16_t sex = 0; sex < 3; ++sex) {
      m_doc.m_categories.SetAbbreviation(sex, 3, "JU");
      m_doc.m_categories.SetAbbreviation(sex, 7, "SEN");
      m_doc.m_categories.SetAbbreviation(sex, 8, "VETER");
    }
    m_race = AddRace("10 km");
    m_race->m_dDistance = 10.0;
    CCourse* other = AddRace("5 km");
    // The accent and the ";" are there on purpose: one has to be converted, the other is the field
    // separator of the Videotex file.
    m_club = AddClub("AC Vénissieux; Lyon");
    // Bibs 1, 2, 3 and 4 finish in that order but are added as 3, 1, 2, 4. Bib 9 of the other race
    // has the best time, 20 minutes, so it would come first if races were mixed.
    Add(m_race, 3, "Durand", "Paul", 0, 8, Hms(0, 50, 0), m_club);
    Add(m_race, 1, "Abcdefghijklmnopqrst", "Jean-François", 0, 7, Hms(0, 40, 0), nullptr);
    Add(other, 9, "Autre", "Course", 0, 7, Hms(0, 20, 0), nullptr);
    Add(m_race, 7, "Sans", "Temps", 0, 7, CChrono(), nullptr);
    Add(m_race, 2, "Élise", "Noël", 1, 7, Hms(0, 45, 0), m_club);
    Add(m_race, 4, "Petit", "Léo", 0, 3, Hms(0, 55, 30), nullptr);
    // Has to follow the last Add, since the ranks depend on the times given there.
    m_doc.RecomputeRunnerRanks();
  }

  // Category and club are set on the runner after AddRunner has made it; a null `club` is a runner
  // without club.
  void Add(CCourse* race, int32_t bib, const std::string& last, const std::string& first,
           uint16_t sex, uint16_t category, const CChrono& time, CTeam* club) {
    CRunner* runner = AddRunner(race, bib, last, first, sex, time);
    runner->m_wCategory = category;
    runner->m_pTeam = club;
  }

  RunnerExportOutcome Write(PublisherText kind, const std::string& name) {
    return WritePublisherText(m_doc, kind, PathOf(name), m_race, m_doc.GetRaceGeneration());
  }

  CCourse* m_race = nullptr;
  CTeam* m_club = nullptr;
};

TEST_F(PublisherTextsTest, CategoryCodeKeepsThreeLettersAndTheSexLetter) {
  struct Case {
    uint16_t category;
    uint16_t sex;
    const char* code;
  };
  // "JU" has two letters and gets no sex letter; "SEN" becomes "SENM"; "VETER" is cut to "VET"
  // before the M of sex 0 or the F of sex 1.
  for (const Case& c : {Case{3, 0, "JU"}, Case{7, 0, "SENM"}, Case{8, 0, "VETM"},
                        Case{8, 1, "VETF"}}) {
    SCOPED_TRACE(c.code);
    CRunner runner(true);
    runner.m_wCategory = c.category;
    runner.m_wSex = c.sex;
    EXPECT_EQ(MakePublisherCategoryCode(runner, m_doc.GetCategories()), c.code);
  }
}

TEST_F(PublisherTextsTest, VideotexFileFollowsTheRankingByTime) {
  const RunnerExportOutcome outcome = Write(PublisherText::kVideotex, "scratch.txt");
  EXPECT_EQ(outcome.status, RunnerExportOutcome::kWritten);
  // Five runners are in the race, but the one without a time gets no line. In the club's name the
  // ";" turns into a blank beside the one already there, hence the two blanks in "AC VENISSIEUX
  // LYON".
  EXPECT_EQ(outcome.lines, 4);
  // Upper case without accents; the ";" of the club's name would make a sixth field.
  EXPECT_EQ(Read("scratch.txt"),
            "1;00:40:00;ABCDEFGHIJKLMNOPQRST JEAN-FRANCOIS;SENM;\r\n"
            "2;00:45:00;ELISE NOEL;SENF;AC VENISSIEUX  LYON\r\n"
            "3;00:50:00;DURAND PAUL;VETM;AC VENISSIEUX  LYON\r\n"
            "4;00:55:30;PETIT LEO;JU;\r\n");
}

TEST_F(PublisherTextsTest, SportInfoFileHasThirteenQuotedFields) {
  // Tests the cut at 15 bytes: "AC", a blank, a blank for the quote, the ten letters of VENISSIEUX
  // and a blank for the closing quote make exactly 15.
  m_club->m_strName = "AC \"Vénissieux\" de la Métropole";
  const RunnerExportOutcome outcome = Write(PublisherText::kSportInfo, "sportinfo.txt");
  // The speed is the distance over the time: 10 km in 40 minutes give 15.00, in 45 minutes 13.33,
  // and in 55:30, or 0.925 hours, 10.81.
  EXPECT_EQ(outcome.status, RunnerExportOutcome::kWritten);
  // Names cut to 14 bytes, the club to 15 with its quotes made blanks, "INDIVIDUEL" without
  // club; field 8 counts the race's classified runners, field 9 those of the runner's sex and
  // category: the only senior woman has 1.
  EXPECT_EQ(Read("sportinfo.txt"),
            "\"1\",\"00:40:00\",\"1\",\"ABCDEFGHIJKLMN\",\"JEAN-FRANCOIS\",\"SENM\",\"1\",\"4\",\"1\","
            "\"INDIVIDUEL\",\"15.00KM/H\",\"\",\"GEST. RIMBO\"\r\n"
            "\"2\",\"00:45:00\",\"2\",\"ELISE\",\"NOEL\",\"SENF\",\"1\",\"4\",\"1\","
            "\"AC  VENISSIEUX \",\"13.33KM/H\",\"\",\"GEST. RIMBO\"\r\n"
            "\"3\",\"00:50:00\",\"3\",\"DURAND\",\"PAUL\",\"VETM\",\"1\",\"4\",\"1\","
            "\"AC  VENISSIEUX \",\"12.00KM/H\",\"\",\"GEST. RIMBO\"\r\n"
            "\"4\",\"00:55:30\",\"4\",\"PETIT\",\"LEO\",\"JU\",\"1\",\"4\",\"1\","
            "\"INDIVIDUEL\",\"10.81KM/H\",\"\",\"GEST. RIMBO\"\r\n");
}

TEST_F(PublisherTextsTest, RanksComeBackAfterTheRun) {
  // Keeps the runners' addresses in list order, so the later comparison checks the order itself
  // and not just equal contents.
  const std::vector<CRunner*> before = [&] {
    std::vector<CRunner*> order;
    for (const auto& r : m_doc.GetRunnerList()) order.push_back(r.get());
    return order;
  }();
  // An ASSERT, because an unchanged order proves nothing unless the export really ran.
  ASSERT_EQ(Write(PublisherText::kVideotex, "a.txt").status, RunnerExportOutcome::kWritten);
  std::vector<CRunner*> after;
  for (const auto& r : m_doc.GetRunnerList()) after.push_back(r.get());
  EXPECT_EQ(after, before) << "the standard ranking and its order are back";
  // A file that cannot be made changes no ranking either.
  const RunnerExportOutcome failed = WritePublisherText(
      m_doc, PublisherText::kVideotex, PathOf("missing/dir/a.txt"), m_race,
      m_doc.GetRaceGeneration());
  EXPECT_EQ(failed.status, RunnerExportOutcome::kCreateFailed);
  after.clear();
  for (const auto& r : m_doc.GetRunnerList()) after.push_back(r.get());
  EXPECT_EQ(after, before);
}

TEST_F(PublisherTextsTest, CommandOffersTheEditorOrSaysNoRunnerWasWritten) {
  // Leaves the 10 km, added first, as the one race, and the runner of the other race is taken out
  // with it below.
  m_doc.GetCourseList().resize(1);
  static_cast<void>(
      m_doc.TakeRunnersOut([&](const CRunner& r) { return r.m_pCourse != m_race; }));
  m_ui.QueueFile(PathOf("sportinfo"));
  // "No" ends the command without an editor. The count is 4 although five runners remain, since
  // one has no time.
  m_ui.QueueAnswer(ui::IDNO, "4 coureurs ont été exportés.");
  ExportPublisherText(m_doc, PublisherText::kSportInfo);
  EXPECT_TRUE(platform::FileExists(PathOf("sportinfo"))) << "the name is kept as chosen";

  for (const auto& r : m_doc.GetRunnerList()) r->m_rawTime.Clear();
  // The ranks still come from the times just cleared, so they are computed again before the second
  // export.
  m_doc.RecomputeRunnerRanks();
  m_ui.QueueFile(PathOf("vide.txt"));
  m_ui.QueueAnswer(ui::IDOK, "Mais aucun coureur n'a été exporté");
  ExportPublisherText(m_doc, PublisherText::kVideotex);
  EXPECT_EQ(Read("vide.txt"), "");

  // An empty start time means a race that has not started. The command must say so before it asks
  // for a file, so the count of file choosers stays at the two from above.
  m_race->m_startTime.Clear();
  m_ui.QueueAnswer(ui::IDOK, "La course n'est pas encore partie !");
  ExportPublisherText(m_doc, PublisherText::kVideotex);
  EXPECT_EQ(m_ui.FileChoosers().size(), 2u) << "no file asked for a race not started";
}

// "Yes" to the question opens the file in the user's editor ($VISUAL, given the path as its own
// argument, blanks and all).
TEST_F(PublisherTextsTest, YesOpensTheFileInTheEditor) {
  const std::filesystem::path script = m_dir / "editor.sh";
  const std::filesystem::path opened = m_dir / "opened.txt";
  const std::filesystem::path partial = m_dir / "partial";
  // The script writes its argument to one name and then moves it to another in the same folder, so
  // `opened` cannot be seen half written. printf '%s' adds no line end, which lets the content be
  // compared with the path as it is.
  testkit::WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + partial.string() +
                                 "\"\nmv \"" + partial.string() + "\" \"" + opened.string() +
                                 "\"\n");
  // The script is started as a program and needs the right to execute.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  testkit::ScopedEnv visual("VISUAL", script.string());
  m_doc.GetCourseList().resize(1);
  static_cast<void>(
      m_doc.TakeRunnersOut([&](const CRunner& r) { return r.m_pCourse != m_race; }));
  // The blank in the name is the point of the test: a path split at blanks would reach the script
  // as a first argument ending in "sport".
  const std::string file = PathOf("sport info.txt");
  m_ui.QueueFile(file);
  m_ui.QueueAnswer(ui::IDYES, "Voulez-vous le visualiser");
  ExportPublisherText(m_doc, PublisherText::kSportInfo);
  // The editor runs on its own; its note appears whole once it has run.
  for (int i = 0; i < 1000 && !std::filesystem::exists(opened); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait gives up after 1000 pauses of 10 ms, about ten seconds; if the note is not there by
  // then, this comparison fails.
  EXPECT_EQ(testkit::ReadFile(opened), file);
}

}  // namespace
