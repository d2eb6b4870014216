/*
 * Drives CDlgCumulateFiles with simulated clicks and checks the imported stage times, the
 * cumulated times and the entries kept in the competition. The fixture builds a competition of
 * five runners and writes four stage files from kStageMinutes; tests import them with Add and
 * compare the results with the same table. Questions are answered from a queue that must be filled
 * before the click that raises them, and TearDown fails if an answer is left over. A fixed clock
 * makes the import moments predictable. The helpers for moments, keys and scoring are tested on
 * their own, without a dialog.
 */
#include "federation/dlg_cumulate_files.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/doc_fakes.h"
#include "document/rimbo_doc.h"
#include "document/runner_import.h"
#include "document/zel_file.h"
#include "model/course.h"
#include "model/cumulation_entry.h"
#include "model/runner.h"
#include "platform/clock.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/temp_files.h"
#include "testkit/testkit.h"
#include "ui/list_control.h"
#include "ui/services.h"

namespace {

using D = CDlgCumulateFiles;

// The hour stays 0 while the minutes can pass 59, as with 61 in kStageMinutes or 57 + 58 = 115 in
// the scoring test, so SetTime has to take them as a plain total.
CChrono Minutes(int minutes) {
  CChrono time;
  time.SetTime(0, minutes, 0, 0);
  return time;
}

// Seconds keep their default, which is why the stored moments expected below end in 00.
platform::LocalTime CumulateFilesAt(int year, int month, int day, int hour, int minute) {
  platform::LocalTime t;
  t.year = year, t.month = month, t.day = day, t.hour = hour, t.minute = minute;
  return t;
}

// The fields are read as local time, so an expected "14h05" does not depend on the time zone of
// the machine.
std::chrono::system_clock::time_point TimePoint(const platform::LocalTime& t) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(platform::FromLocalTime(t)));
}

// Stage times in minutes of bibs 1 to 5, one row per stage.
constexpr std::array<std::array<int, 5>, 4> kStageMinutes = {{{50, 52, 54, 56, 58},
                                                              {48, 55, 53, 60, 57},
                                                              {51, 50, 59, 55, 61},
                                                              {49, 53, 52, 58, 60}}};
// The second stage has no town on purpose: its label then falls back to CUMUL_2.
const char* const kTowns[] = {"Brest", "", "Quimper", "Vannes"};

// With the error code passed in, a folder that does not exist gives an empty set instead of an
// exception.
std::set<std::string> TempFiles() {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(GetTempBaseFolder(), ec))
    names.insert(f.path().string());
  return names;
}

class CumulateFilesTest : public ::testing::Test {
 protected:
  // The body runs once all members are built, so m_windows and m_clock are ready to be handed out.
  CumulateFilesTest() {
    m_doc.SetWindows(&m_windows);
    platform::SetClock(&m_clock);
  }
  void SetUp() override {
    CloseLogFile();
    // The queued questions are in French, so the language must be set before a dialog is created.
    g_bLangFR = true;
    // The stage's time column.
    SetImportColumnChooser([](const std::vector<CImportColumnItem>& columns,
                              const std::string&) -> const CImportColumnItem* {
      // Returns a pointer into the caller's own list, so it is valid only as long as that list is.
      for (const CImportColumnItem& c : columns)
        if (c.m_strTitle == "Temps" || c.m_strTitle == "Time") return &c;
      ADD_FAILURE() << "no time column";
      return nullptr;
    });
    // The race comes before the runners because each of them keeps a raw pointer to it. The list
    // owns it through a unique_ptr, so the pointer survives a growing list.
    m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    m_doc.GetRaceList().back()->m_strName = "Cumul";
    for (int32_t bib = 1; bib <= 5; ++bib) {
      m_doc.AddRunner(std::make_unique<CRunner>(true));
      CRunner& r = *m_doc.GetRunnerList().back();
      r.m_strLastName = "COUREUR" + std::to_string(bib);
      r.m_strFirstName = "Jean";
      r.m_nBib = bib;
      r.m_pCourse = m_doc.GetRaceList().front().get();
    }
    // Every description differs from the "Autre" of the stage files, so one overwritten by an
    // import would show. The literal is split after \xA7 because the d, e, f and a that follow are
    // hex digits and would be read as part of the escape.
    for (size_t i = 0; i < m_doc.m_userFieldDescs.size(); ++i)
      m_doc.m_userFieldDescs[i].FromString("Champ " + std::to_string(i + 1) + "\xA7" "defaut");
    for (size_t s = 0; s < kStageMinutes.size(); ++s) m_stages.push_back(WriteStage(s));
  }
  void TearDown() override {
    SetImportColumnChooser({});
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }
  // Runs before m_clock is destroyed, so the platform is not left with a dangling clock.
  ~CumulateFilesTest() override { platform::SetClock(nullptr); }

  // A stage competition file made by the program's own writer.
  std::string WriteStage(size_t stage) {
    // A separate document, so that writing a stage leaves m_doc untouched.
    CRimboDoc doc;
    doc.m_strCompetitionName = "Etape " + std::to_string(stage + 1);
    // Stages 0 to 3 are dated 20261120 to 20261123; the appended index has to stay a single digit.
    doc.m_strCompetitionDate = "2026112" + std::to_string(stage);
    doc.m_strTown = kTowns[stage];
    doc.m_userFieldDescs[0].FromString("Autre\xA7" "x");
    doc.GetRaceList().push_back(std::make_unique<CCourse>());
    CCourse& race = *doc.GetRaceList().back();
    race.m_strName = "Etape";
    race.m_startTime.SetTime(9, 0, 0, 0);
    for (int32_t bib = 1; bib <= 5; ++bib) {
      doc.AddRunner(std::make_unique<CRunner>(true));
      CRunner& r = *doc.GetRunnerList().back();
      r.m_strLastName = "COUREUR" + std::to_string(bib);
      r.m_strFirstName = "Jean";
      r.m_nBib = bib;
      r.m_pCourse = &race;
      // The official time is a time of day: bib 1 in the first stage gets 09:00 + 50 minutes =
      // 09:50. The import has to take the start off again to give the 50 minutes that StageTime is
      // compared with.
      r.SetOfficialTime(race.m_startTime + Minutes(kStageMinutes[stage][bib - 1]));
    }
    const std::string path = (m_dir / ("etape" + std::to_string(stage + 1) + ".zel")).string();
    std::string error;
    EXPECT_TRUE(WriteCompetitionFile(doc, path, error)) << error;
    return path;
  }

  /// "Ajouter..." with the file chosen, the import's summary and "not now".
  void Add(D& dlg, size_t stage) {
    // Queued in the order in which they come up. The final No leaves the cumulated times alone, so
    // a test decides itself when to cumulate. A failed assertion at the end leaves only this
    // helper, not the calling test.
    m_ui.QueueFile(m_stages[stage]);
    m_ui.QueueAnswer(ui::IDOK, "Synthèse des imports pour cumul");
    m_ui.QueueAnswer(ui::IDNO, "Souhaitez-vous cumuler maintenant ?");
    ASSERT_TRUE(dlg.UserClick(D::IDC_ADD));
  }
  // An unknown bib gives a default CChrono and no failure of its own.
  CChrono Cumulated(int32_t bib) const {
    for (const auto& r : m_doc.GetRunnerList())
      if (r->m_nBib == bib) return r->GetOfficialTime();
    return {};
  }
  // The stage is a zero-based position among the imported entries, not the number of a file; it
  // shifts when an earlier entry is removed.
  CChrono StageTime(int32_t bib, size_t stage) const {
    for (const auto& r : m_doc.GetRunnerList())
      if (r->m_nBib == bib) return r->m_stageResults[stage].m_time;
    return {};
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_dir;
  // The test's own temporary folder: the stage's text file is looked for there alone.
  testkit::TempDir m_tmp;
  // Needs m_tmp, so it must stay declared after it; destruction runs the other way round.
  testkit::ScopedEnv m_env{"TMPDIR", m_tmp.Path().string()};
  platform::FixedClock m_clock{TimePoint(CumulateFilesAt(2026, 11, 22, 14, 5))};
  doctest::LockWatchingBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  doctest::FakeWindows m_windows;
  CRimboDoc m_doc;
  std::vector<std::string> m_stages;
};

}  // namespace

// The current time is a parameter, so no clock has to be installed. Yesterday means the previous
// calendar day, not the last 24 hours: 14:05 on the 21st is almost 28 hours before 18:00 on the
// 22nd and still gives "Hier". Seconds are dropped, so 140512 shows as 14h05.
TEST(CumulateFilesShortMoment, TodayYesterdayAnotherDayAndEmpty) {
  const platform::LocalTime now = CumulateFilesAt(2026, 11, 22, 18, 0);
  const platform::LocalTime newYear = CumulateFilesAt(2027, 1, 1, 8, 0);
  struct Case {
    const char* moment;
    platform::LocalTime now;
    bool fr;
    const char* shown;
    const char* why;
  } const kCases[] = {
      {"20261122140512", now, true, "14h05", "today: the time alone"},
      {"20261121140500", now, true, "Hier 14h05", "yesterday in French"},
      {"20261121140500", now, false, "Yesterday 14h05", "yesterday in English"},
      {"20261120140500", now, true, "20/11 14h05", "another day: day and month"},
      {"20251122140500", now, true, "22/11 14h05", "the same day a year before is another day"},
      {"20261231235900", newYear, true, "Hier 23h59", "yesterday across the new year"},
      {"", now, true, "", "never imported"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ShortImportMoment(c.moment, c.now, c.fr), c.shown);
  }
}

// Three fixed keys take items 0 to 2 and #Un takes n + 2, so #U7 is 9 and #U25 is 27, the last.
// The whole text has to fit: #U7x gives -1, not item 9.
TEST(CumulateFilesKeys, StoredKeyAndComboItem) {
  struct Case {
    const char* key;
    int32_t item;
  } const kCases[] = {{"NUMBER", 0}, {"NAME", 1}, {"ORG", 2},  {"#U1", 3},
                      {"#U7", 9},    {"#U25", 27}, {"#U26", -1}, {"#U0", -1},
                      {"#U", -1},    {"CLUB", -1}, {"#U7x", -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(MatchingKeyItem(c.key), c.item);
    if (c.item >= 0) {
      EXPECT_EQ(MatchingKeyOfItem(c.item), c.key);
    }
  }
  // 28 is the first index past the last item; both ends give an empty key.
  EXPECT_EQ(MatchingKeyOfItem(28), "");
  EXPECT_EQ(MatchingKeyOfItem(-1), "");
}

// The first argument is the item chosen in the scoring list. Items 0 to 2 drop that many stages,
// so 1 of 4 leaves 3, while item 3 keeps the single best stage whatever the total. An item of -1
// counts nothing.
TEST(CumulateFilesScoring, BestStageCount) {
  EXPECT_EQ(BestStageCount(0, 4), 4);
  EXPECT_EQ(BestStageCount(1, 4), 3);
  EXPECT_EQ(BestStageCount(2, 4), 2);
  EXPECT_EQ(BestStageCount(2, 2), 0) << "two stages, two dropped: nothing to sum";
  EXPECT_EQ(BestStageCount(3, 7), 1);
  EXPECT_EQ(BestStageCount(-1, 4), 0);
}

TEST_F(CumulateFilesTest, AddingStagesShowsTheirRowsAndLeavesTheCompetitionAsItWas) {
  // Copied before the imports, since each stage file brings its own description of the first user
  // field.
  const auto descriptors = m_doc.m_userFieldDescs;
  // Makes sure that TempFiles looks into this test's own folder; otherwise the check for leftovers
  // below would prove nothing.
  ASSERT_EQ(GetTempBaseFolder(), m_tmp.Path().string() + "/Rimbo");
  D dlg(m_doc);
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.GetWindowText(), "Cumul de courses");
  EXPECT_FALSE(dlg.IsItemEnabled(D::IDC_CUMULATE)) << "nothing to cumulate yet";
  for (size_t s = 0; s < 3; ++s) Add(dlg, s);
  ui::ListControl& list = dlg.GetList(D::IDC_LIST);
  ASSERT_EQ(list.GetItemCount(), 3);
  const char* const labels[] = {"Brest", "CUMUL_2", "Quimper"};
  for (int32_t row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(list.GetCellText(row, D::kFile), m_stages[static_cast<size_t>(row)]);
    EXPECT_EQ(list.GetCellText(row, D::kCompetition), "Etape " + std::to_string(row + 1));
    EXPECT_FALSE(list.GetCellText(row, D::kResult).empty());
    EXPECT_EQ(list.GetCellText(row, D::kImported), "14h05");
    EXPECT_EQ(list.GetCellText(row, D::kLabel), labels[row]);
  }
  EXPECT_EQ(StageTime(3, 2), Minutes(59)) << "the third stage's time of bib 3";
  EXPECT_TRUE(dlg.IsItemEnabled(D::IDC_CUMULATE));
  EXPECT_FALSE(dlg.IsItemEnabled(D::IDC_REMOVE)) << "no row selected";
  for (size_t i = 0; i < descriptors.size(); ++i)
    EXPECT_EQ(m_doc.m_userFieldDescs[i].ToString(), descriptors[i].ToString()) << i;
  EXPECT_EQ(TempFiles(), std::set<std::string>()) << "the stage's text file is deleted";
  EXPECT_TRUE(m_doc.IsModified());
  // No question came while the competition was locked.
  for (bool held : m_ui.lockHeldDuringQuestion) EXPECT_FALSE(held);
}

TEST_F(CumulateFilesTest, ScoringSumsTheBestStagesOfEachRunner) {
  D dlg(m_doc);
  ASSERT_TRUE(dlg.Create());
  Add(dlg, 0);
  Add(dlg, 1);
  // Two stages, both dropped: nothing is summed.
  m_ui.QueueAnswer(ui::IDYES, "Souhaitez-vous cumuler maintenant ?");
  // Changing the scoring raises the question, and Yes cumulates at once. Two stages less two
  // dropped leaves none, so the official time stays unset.
  ASSERT_TRUE(dlg.UserSelect(D::IDC_SCORING, 2));
  EXPECT_FALSE(Cumulated(1).IsSet());
  Add(dlg, 2);
  Add(dlg, 3);
  // Importing has already marked the competition; clearing the flag lets the last check speak for
  // the cumulating alone.
  m_doc.SetModifiedFlag(false);
  ASSERT_TRUE(dlg.UserClick(D::IDC_CUMULATE));
  // A cumulated time is stored as the race start plus the sum, so the expected values need the
  // start as well.
  const CChrono start = m_doc.GetRaceList().front()->m_startTime;
  // By hand: the two best of the four stages.
  const int bestTwo[] = {48 + 49, 50 + 52, 52 + 53, 55 + 56, 57 + 58};
  // Bib 3 ran 54, 53, 59 and 52 minutes; its two best, 52 + 53, give 105.
  for (int32_t bib = 1; bib <= 5; ++bib)
    EXPECT_EQ(Cumulated(bib), start + Minutes(bestTwo[bib - 1])) << bib;
  EXPECT_EQ(m_doc.m_cumulateFilesChoice[0], 2);

  m_ui.QueueAnswer(ui::IDYES, "Souhaitez-vous cumuler maintenant ?");
  ASSERT_TRUE(dlg.UserSelect(D::IDC_SCORING, 3));
  const int best[] = {48, 50, 52, 55, 57};
  for (int32_t bib = 1; bib <= 5; ++bib)
    EXPECT_EQ(Cumulated(bib), start + Minutes(best[bib - 1])) << bib;
  EXPECT_EQ(m_doc.m_cumulateFilesChoice[0], 3);
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(CumulateFilesTest, KeyOfUserFieldSevenAndAChangedKeyMarksTheCompetition) {
  m_doc.m_strIdentifierColumns = "#U7";
  D dlg(m_doc);
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.GetCurSel(D::IDC_KEY), 9);
  // Three fixed keys and 25 user fields.
  EXPECT_EQ(dlg.GetCount(D::IDC_KEY), 28);
  // Checked before the selection, to show that opening the dialog changes nothing by itself.
  EXPECT_FALSE(m_doc.IsModified());
  ASSERT_TRUE(dlg.UserSelect(D::IDC_KEY, 1));
  EXPECT_EQ(m_doc.m_strIdentifierColumns, "NAME");
  EXPECT_TRUE(m_doc.IsModified()) << "else the key is lost at closing";
  EXPECT_TRUE(m_ui.Questions().empty()) << "a key change asks nothing";
}

TEST_F(CumulateFilesTest, UpdateOfAGoneFileOrARefusedImportKeepsTheEntry) {
  D dlg(m_doc);
  ASSERT_TRUE(dlg.Create());
  Add(dlg, 0);
  Add(dlg, 1);
  ui::ListControl& list = dlg.GetList(D::IDC_LIST);
  ASSERT_TRUE(list.UserClickRow(1));
  EXPECT_TRUE(dlg.IsItemEnabled(D::IDC_UPDATE));

  // The file is gone: told with its path.
  std::filesystem::rename(m_stages[1], m_dir / "ailleurs.zel");
  m_ui.QueueAnswer(ui::IDYES, "Vraiment mettre à jour cet import ?");
  m_ui.QueueAnswer(ui::IDOK, "Le fichier n'existe pas :\n\t" + m_stages[1]);
  ASSERT_TRUE(dlg.UserClick(D::IDC_UPDATE));

  // The import refuses the file (the matching column is missing): the moment stays.
  std::filesystem::rename(m_dir / "ailleurs.zel", m_stages[1]);
  // The clock moves before the refused import, so a moment written in spite of the refusal would
  // show as the 23rd.
  m_clock.Set(TimePoint(CumulateFilesAt(2026, 11, 23, 9, 30)));
  m_doc.m_strIdentifierColumns = "DOSSIER";
  m_ui.QueueAnswer(ui::IDYES, "Vraiment mettre à jour cet import ?");
  m_ui.QueueAnswer(ui::IDOK, "information non trouvée");
  ASSERT_TRUE(dlg.UserClick(D::IDC_UPDATE));
  EXPECT_EQ(m_doc.GetCumulationEntries()[1]->m_strAddedOn, "20261122140500");
  // The stored moment is unchanged, but the list words it against the new date, so "14h05" has
  // become "Hier 14h05".
  EXPECT_EQ(list.GetCellText(1, D::kImported), "Hier 14h05");

  // And one that succeeds renews it.
  m_doc.m_strIdentifierColumns = "NUMBER";
  m_ui.QueueAnswer(ui::IDYES, "Vraiment mettre à jour cet import ?");
  m_ui.QueueAnswer(ui::IDOK, "Synthèse des imports pour cumul");
  m_ui.QueueAnswer(ui::IDNO, "Souhaitez-vous cumuler maintenant ?");
  ASSERT_TRUE(dlg.UserClick(D::IDC_UPDATE));
  EXPECT_EQ(m_doc.GetCumulationEntries()[1]->m_strAddedOn, "20261123093000");
  EXPECT_EQ(list.GetCellText(1, D::kImported), "09h30");
}

TEST_F(CumulateFilesTest, RemovingAStageMovesTheLaterStagesDown) {
  D dlg(m_doc);
  ASSERT_TRUE(dlg.Create());
  for (size_t s = 0; s < 3; ++s) Add(dlg, s);
  ui::ListControl& list = dlg.GetList(D::IDC_LIST);
  ASSERT_TRUE(list.UserClickRow(0));
  // After No nothing more is asked; only a confirmed removal goes on to the question about
  // cumulating.
  m_ui.QueueAnswer(ui::IDNO, "Vraiment supprimer cet import ?");
  ASSERT_TRUE(dlg.UserClick(D::IDC_REMOVE));
  EXPECT_EQ(list.GetItemCount(), 3) << "No keeps it";
  m_ui.QueueAnswer(ui::IDYES, "Vraiment supprimer cet import ?");
  m_ui.QueueAnswer(ui::IDNO, "Souhaitez-vous cumuler maintenant ?");
  ASSERT_TRUE(dlg.UserClick(D::IDC_REMOVE));
  ASSERT_EQ(list.GetItemCount(), 2);
  // The label belongs to the entry, not to the row: CUMUL_2 keeps its number although it is now
  // first.
  EXPECT_EQ(list.GetCellText(0, D::kLabel), "CUMUL_2");
  EXPECT_EQ(list.GetCellText(1, D::kLabel), "Quimper");
  for (int32_t bib = 1; bib <= 5; ++bib) {
    SCOPED_TRACE(bib);
    // Position 0 now holds the second stage and position 1 the third: bib 3 goes from 54 and 53 to
    // 53 and 59.
    EXPECT_EQ(StageTime(bib, 0), Minutes(kStageMinutes[1][static_cast<size_t>(bib - 1)]));
    EXPECT_EQ(StageTime(bib, 1), Minutes(kStageMinutes[2][static_cast<size_t>(bib - 1)]));
  }
  // The selection does not pass to the row that moves up.
  EXPECT_FALSE(dlg.IsItemEnabled(D::IDC_REMOVE));
}

TEST_F(CumulateFilesTest, AClickInTheLabelColumnEditsTheLabelOnly) {
  D dlg(m_doc);
  ASSERT_TRUE(dlg.Create());
  Add(dlg, 0);
  ui::ListControl& list = dlg.GetList(D::IDC_LIST);
  // Presses just inside the left edge of the cell, at half its height.
  const auto clickCell = [&](int32_t column) {
    const platform::Rect cell = list.GetCellRect(0, column);
    return list.UserPressAt({cell.left + 3, (cell.top + cell.bottom) / 2});
  };
  ASSERT_TRUE(clickCell(D::kResult));
  EXPECT_TRUE(list.IsRowSelected(0));
  // The editor can be found while hidden, so visibility is what tells whether editing has begun.
  // The same pointer is read again after the second click.
  const ui::InPlaceEditor* editor = list.FindEditor(CListCtrlEdit::kDefaultId);
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->visible) << "the result is not edited in place";
  ASSERT_TRUE(clickCell(D::kLabel));
  EXPECT_TRUE(editor->visible);
  EXPECT_EQ(editor->text, "Brest");
  m_doc.SetModifiedFlag(false);
  // The typed text goes after the existing "Brest", and Enter then stores "Brest 1" in the entry.
  ASSERT_TRUE(list.UserEditorType(CListCtrlEdit::kDefaultId, " 1"));
  ASSERT_TRUE(list.UserEditorEvent(CListCtrlEdit::kDefaultId, ui::InPlaceEnd::Enter));
  EXPECT_EQ(m_doc.GetCumulationEntries()[0]->m_strStageLabel, "Brest 1");
  EXPECT_EQ(list.GetCellText(0, D::kLabel), "Brest 1");
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(CumulateFilesTest, AFileThatIsNoCompetitionAddsNoStage) {
  const std::string path = (m_dir / "texte.zel").string();
  testkit::WriteFile(path, "ceci n'est pas une compétition");
  D dlg(m_doc);
  ASSERT_TRUE(dlg.Create());
  // Add is not used here: it would also queue the summary and the cumulate question, which never
  // come for a refused file and would fail TearDown.
  m_ui.QueueFile(path);
  m_ui.QueueAnswer(ui::IDOK, "Error reading file");
  ASSERT_TRUE(dlg.UserClick(D::IDC_ADD));
  EXPECT_EQ(m_doc.GetCumulationCount(), 0);
  EXPECT_EQ(dlg.GetList(D::IDC_LIST).GetItemCount(), 0);
}

TEST_F(CumulateFilesTest, TheHelpButtonExplainsTheKeyInUse) {
  struct Case {
    const char* key;
    const char* fr;
    const char* en;
  } const kCases[] = {
      {"NUMBER", "Les dossards doivent donc être uniques", "Bibs must therefore be unique"},
      {"NAME", "même nom, prénom, sexe et date de naissance",
       "same surname, first name, sex and birth date"},
      {"#U3", "participant mixte", "mixed-sex participant"},
  };
  for (const bool fr : {true, false}) {
    g_bLangFR = fr;
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.key);
      // Set before the dialog is created, with a new dialog for each key, so the help is checked
      // against the key the competition brings along.
      m_doc.m_strIdentifierColumns = c.key;
      D dlg(m_doc);
      ASSERT_TRUE(dlg.Create());
      m_ui.QueueAnswer(ui::IDOK, fr ? c.fr : c.en);
      ASSERT_TRUE(dlg.UserClick(D::IDC_KEY_HELP));
    }
  }
  // The language is program-wide and TearDown does not restore it.
  g_bLangFR = true;
}
