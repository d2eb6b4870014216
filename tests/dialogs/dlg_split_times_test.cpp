/*
 * Plays a user against the set-up of a race's split times and against the command that opens it.
 * Each dialog test queues a script, which runs when the modal dialog opens; SplitTimesAddRace
 * builds the races and Run starts the dialog on m_race. The dialog edits working copies and writes
 * to the caller's array after OK; the command stores the definitions in the race. Three numberings
 * meet here: lines of the list, rows of the point boxes and detector indexes. The expected
 * sections are given in detector indexes.
 */
#include "dialogs/dlg_split_times.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/program_dialogs.h"
#include "dialogs/dlg_select_course.h"
#include "document/document_host.h"
#include "dialogs/dlg_team.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using DlgSplitTimes = CDlgSplitTimes;

// Detectors are listed in race order: the position in the vector becomes the detector index that a
// CIntermDesc refers to.
struct DetectorSpec {
  const char* id;
  uint16_t role;
  bool countsAsFinish = false;
};

CCourse& SplitTimesAddRace(CRimboDoc& doc, const char* name, std::vector<DetectorSpec> detectors) {
  doc.GetRaceList().push_back(std::make_unique<CCourse>());
  // The reference stays good when more races are added, since the list holds pointers and the race
  // itself does not move.
  CCourse& race = *doc.GetRaceList().back();
  race.m_strName = name;
  for (size_t i = 0; i < detectors.size(); ++i) {
    CDozDetector& detector = race.GetDetector(static_cast<int>(i));
    detector.m_strId = detectors[i].id;
    detector.m_wRole = detectors[i].role;
    detector.m_bUseLastPassingAsArrival = detectors[i].countsAsFinish ? 1 : 0;
  }
  race.m_wDetectorCount = static_cast<uint16_t>(detectors.size());
  // Gives each definition a known label, so that tests can tell an untouched one by its dash.
  for (CTriClassement& split : race.m_splits) split.Reset("-");
  return race;
}

// The main list showing races, one of them selected.
class RaceListWindows : public IDocumentWindows {
 public:
  bool HasMainView() const override { return true; }
  int32_t GetViewType() const override { return 1; }
  // Appends to items and reports the kind of the first selected item, or 0 when nothing is
  // selected.
  int32_t GetSelectedItems(std::vector<CItem*>& items) override {
    items.insert(items.end(), selection.begin(), selection.end());
    return selection.empty() ? 0 : selection.front()->GetItemKind();
  }
  std::vector<CItem*> selection;
};

// m_race refers to a race owned by m_doc and is set from it in the initialiser list, so m_doc has
// to be declared first. Its detectors are D at index 0, 20 at 1 and A at 2, which the expected
// sections rely on.
class SplitTimesTest : public ::testing::Test {
 protected:
  SplitTimesTest()
      : m_race(SplitTimesAddRace(m_doc, "Triathlon S",
                       {{"D", CDozDetector::kRoleStart},
                        {"20", CDozDetector::kRoleIntermediate},
                        {"A", CDozDetector::kRoleArrival}})) {
    m_doc.SetObjectDialogs(&m_dialogs);
  }
  ~SplitTimesTest() override { EXPECT_EQ(m_ui.UnusedAnswers(), ""); }

  static std::vector<std::string> Lines(const ui::Dialog& dlg, int32_t id) {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < dlg.GetCount(id); ++i) lines.push_back(dlg.GetString(id, i));
    return lines;
  }

  // Runs the set-up on the race's own definitions, as the split-times command does.
  bool Run(std::array<CTriClassement, CCourse::kSplitCount>& splits) {
    CDlgSplitTimes dlg;
    dlg.SetDoc(&m_doc);
    dlg.SetRace(&m_race);
    // The detectors are the race's own, given as first element and count, while splits is the
    // caller's copy; this is why a test can compare the copy with the race.
    dlg.SetArrays(&m_race.GetDetector(0), m_race.GetDetectorCount(), &splits);
    return dlg.DoModal() == ui::IDOK;
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
  CObjectDialogs m_dialogs;
  CCourse& m_race;
};

}  // namespace

TEST(SplitDefinitionLine, ShowsMarkLabelAndFederationTexts) {
  struct Case {
    int32_t ranked, shown, penalties;
    const char* type;
    const char* discipline;
    const char* expected;
  };
  // In the mark, = instead of - stands for included penalties, and > instead of < for a shown
  // runner rank. Without ranking the mark is gone, even with both other flags set, as in the fifth
  // row. The federation texts follow once one of them is set, and an empty type still leaves its
  // blank, as in ( BIKE).
  const Case cases[] = {
      {1, 1, 0, "", "", "03: o->\tVélo"},
      {1, 0, 0, "", "", "03: o-<\tVélo"},
      {1, 1, 1, "", "", "03: o=>\tVélo"},
      {1, 0, 1, "", "", "03: o=<\tVélo"},
      {0, 1, 1, "", "", "03: \tVélo"},
      {1, 1, 0, "RACE", "RUN", "03: o->\tVélo\t (RACE RUN)"},
      {0, 1, 0, "", "BIKE", "03: \tVélo\t ( BIKE)"},
  };
  for (const Case& c : cases) {
    CTriClassement definition;
    definition.Reset("Vélo");
    definition.m_bIncludeInRanking = c.ranked;
    definition.m_bShowRunnerRank = c.shown;
    definition.m_bIncludePenalties = c.penalties;
    definition.m_strFedTimeType = c.type;
    definition.m_strFedDiscipline = c.discipline;
    EXPECT_EQ(FormatDefinitionLine(3, definition), c.expected);
  }
}

// What the user sees on opening: caption with the race, 75 lines, the two detector boxes, every
// editing control greyed until a line is chosen.
TEST_F(SplitTimesTest, ShowsTheDefinitionsAndTheRaceDetectors) {
  m_race.m_splits[2].Reset("Vélo");
  auto splits = m_race.m_splits;
  m_ui.QueueDialog(DlgSplitTimes::IDD, [this](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Configuration du classement Temps Intermédiaires - Triathlon S");
    ASSERT_EQ(dlg.GetCount(DlgSplitTimes::IDC_LIST), 75);
    // Reset leaves a definition ranked, with the rank shown and without penalties, hence the mark
    // o->.
    EXPECT_EQ(dlg.GetString(DlgSplitTimes::IDC_LIST, 0), "01: o->\t-");
    EXPECT_EQ(dlg.GetString(DlgSplitTimes::IDC_LIST, 2), "03: o->\tVélo");
    EXPECT_EQ(dlg.GetString(DlgSplitTimes::IDC_LIST, 74), "75: o->\t-");
    // The finish is not offered as a start point, nor the start as an end point, so rows differ
    // from detector indexes: detector 1 is row 2 here and row 0 in the other box.
    EXPECT_EQ(Lines(dlg, DlgSplitTimes::IDC_FROM),
              (std::vector<std::string>{"<Aucun>", "Départ", "20"}));
    EXPECT_EQ(Lines(dlg, DlgSplitTimes::IDC_TO), (std::vector<std::string>{"20", "Arrivée"}));
    EXPECT_EQ(Lines(dlg, DlgSplitTimes::IDC_TIME_TYPE),
              (std::vector<std::string>{"", "RACE", "TRANSITION", "SPLIT"}));
    EXPECT_EQ(Lines(dlg, DlgSplitTimes::IDC_DISCIPLINE),
              (std::vector<std::string>{"", "SWIM", "BIKE", "RUN"}));
    const std::pair<int32_t, const char*> texts[] = {
        {DlgSplitTimes::IDC_IN_RANKING, "Prendre en compte dans le classement"},
        {DlgSplitTimes::IDC_SHOW_RANK, "Afficher le classement du coureur"},
        {DlgSplitTimes::IDC_PENALTIES, "Inclure les pénalités"},
        {DlgSplitTimes::IDC_REAL_TIME, "Temps réel (pour export Logica)"},
        {DlgSplitTimes::IDC_RESET, "Réinitialiser"},
        {DlgSplitTimes::IDC_IMPORT, "Importer..."},
        {ui::IDOK, "OK"},
        {ui::IDCANCEL, "Annuler"}};
    for (const auto& [id, text] : texts) EXPECT_EQ(dlg.GetItemText(id), text) << id;
    for (int32_t id : {DlgSplitTimes::IDC_LABEL, DlgSplitTimes::IDC_FROM, DlgSplitTimes::IDC_FROM_PASS, DlgSplitTimes::IDC_FROM_SPIN, DlgSplitTimes::IDC_TO,
                       DlgSplitTimes::IDC_TO_PASS, DlgSplitTimes::IDC_TO_SPIN, DlgSplitTimes::IDC_IN_RANKING, DlgSplitTimes::IDC_SHOW_RANK,
                       DlgSplitTimes::IDC_PENALTIES, DlgSplitTimes::IDC_REAL_TIME, DlgSplitTimes::IDC_TIME_TYPE, DlgSplitTimes::IDC_DISCIPLINE})
      EXPECT_FALSE(dlg.IsItemEnabled(id)) << id;
    // Passes count from 1, so the spin control cannot go down to 0.
    EXPECT_EQ(dlg.GetRange(DlgSplitTimes::IDC_FROM_SPIN).x, 1);
    EXPECT_EQ(dlg.GetRange(DlgSplitTimes::IDC_FROM_SPIN).y, 9999);
    EXPECT_EQ(dlg.GetRange(DlgSplitTimes::IDC_TO_SPIN).y, 9999);
    // Every control lies inside the dialog.
    const auto& tmpl = dlg.GetTemplate();
    for (const ui::ControlDesc& control : tmpl.controls) {
      EXPECT_GE(control.rect.left, 0) << control.text;
      EXPECT_LE(control.rect.right, tmpl.size.cx) << control.text;
      EXPECT_LE(control.rect.bottom, tmpl.size.cy) << control.text;
    }
    dlg.PressEscape();
  });
  EXPECT_FALSE(Run(splits));
}

// An intermediate detector that counts as finish gives the finish line its identifier.
TEST_F(SplitTimesTest, AnIntermediateCountingAsFinishNamesTheFinishLine) {
  CCourse& loop = SplitTimesAddRace(m_doc, "Boucles",
                          {{"D", CDozDetector::kRoleStart}, {"20", CDozDetector::kRoleIntermediate, true}});
  auto splits = loop.m_splits;
  m_ui.QueueDialog(DlgSplitTimes::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(Lines(dlg, DlgSplitTimes::IDC_TO), (std::vector<std::string>{"20", "Arrivée 20"}));
    dlg.PressEscape();
  });
  CDlgSplitTimes dlg;
  // Run is tied to m_race, so the dialog is set up by hand here; without document and race it
  // still fills its point boxes from the detectors it is given.
  dlg.SetArrays(&loop.GetDetector(0), loop.GetDetectorCount(), &splits);
  dlg.DoModal();
}

// Editing a line: the points, the passes and the flags go to the definition and its line; OK
// writes them back, and "Départ" greys the pass it sets to 1.
TEST_F(SplitTimesTest, EditsADefinitionAndWritesItBackOnOk) {
  auto splits = m_race.m_splits;
  m_ui.QueueDialog(DlgSplitTimes::IDD, [](ui::Dialog& dlg) {
    ASSERT_TRUE(dlg.UserSelect(DlgSplitTimes::IDC_LIST, 1));
    EXPECT_TRUE(dlg.IsItemEnabled(DlgSplitTimes::IDC_LABEL));
    EXPECT_EQ(dlg.GetCurSel(DlgSplitTimes::IDC_FROM), 0) << "<Aucun>";
    EXPECT_EQ(dlg.GetCurSel(DlgSplitTimes::IDC_TO), 1) << "Arrivée";
    // Neither a missing start point nor the finish takes a pass number; the boxes open once
    // detector 20 is chosen.
    EXPECT_FALSE(dlg.IsItemEnabled(DlgSplitTimes::IDC_FROM_PASS));
    EXPECT_FALSE(dlg.IsItemEnabled(DlgSplitTimes::IDC_TO_PASS));
    // The typed text has one backslash between Vélo and 1 and blanks around it: the ends are
    // trimmed and the backslash turns into a blank.
    dlg.UserType(DlgSplitTimes::IDC_LABEL, " Vélo\\1 ");
    EXPECT_EQ(dlg.GetString(DlgSplitTimes::IDC_LIST, 1), "02: o->\tVélo 1");
    EXPECT_EQ(dlg.GetCurSel(DlgSplitTimes::IDC_LIST), 1);
    // From the second pass at 20 to the finish.
    dlg.UserSelect(DlgSplitTimes::IDC_FROM, 2);
    EXPECT_TRUE(dlg.IsItemEnabled(DlgSplitTimes::IDC_FROM_PASS));
    EXPECT_TRUE(dlg.IsItemEnabled(DlgSplitTimes::IDC_FROM_SPIN));
    dlg.UserType(DlgSplitTimes::IDC_FROM_PASS, "2");
    EXPECT_EQ(dlg.GetPos(DlgSplitTimes::IDC_FROM_SPIN), 2);
    // Neither abc nor 0 is a pass number, so both leave the 2 in the definition, as the return to
    // this line shows.
    dlg.UserType(DlgSplitTimes::IDC_FROM_PASS, "abc");
    dlg.UserType(DlgSplitTimes::IDC_FROM_PASS, "0");
    // Clearing the ranking greys the shown rank and drops the mark.
    dlg.UserClick(DlgSplitTimes::IDC_IN_RANKING);
    EXPECT_FALSE(dlg.IsItemEnabled(DlgSplitTimes::IDC_SHOW_RANK));
    EXPECT_EQ(dlg.GetString(DlgSplitTimes::IDC_LIST, 1), "02: \tVélo 1");
    dlg.UserSelect(DlgSplitTimes::IDC_TIME_TYPE, 1);
    dlg.UserSelect(DlgSplitTimes::IDC_DISCIPLINE, 3);
    EXPECT_EQ(dlg.GetString(DlgSplitTimes::IDC_LIST, 1), "02: \tVélo 1\t (RACE RUN)");
    dlg.UserClick(DlgSplitTimes::IDC_PENALTIES);
    dlg.UserClick(DlgSplitTimes::IDC_REAL_TIME);

    // Line 3: "Départ" sets pass 1 and greys it; 20 as to point with pass 3.
    dlg.UserSelect(DlgSplitTimes::IDC_LIST, 2);
    dlg.UserSelect(DlgSplitTimes::IDC_FROM, 2);
    // 5 is typed first so that the 1 set by the start point is a visible change.
    dlg.UserType(DlgSplitTimes::IDC_FROM_PASS, "5");
    dlg.UserSelect(DlgSplitTimes::IDC_FROM, 1);
    EXPECT_EQ(dlg.GetItemText(DlgSplitTimes::IDC_FROM_PASS), "1");
    EXPECT_FALSE(dlg.IsItemEnabled(DlgSplitTimes::IDC_FROM_PASS));
    EXPECT_FALSE(dlg.IsItemEnabled(DlgSplitTimes::IDC_FROM_SPIN));
    dlg.UserSelect(DlgSplitTimes::IDC_TO, 0);
    EXPECT_TRUE(dlg.IsItemEnabled(DlgSplitTimes::IDC_TO_PASS));
    dlg.UserSetPos(DlgSplitTimes::IDC_TO_SPIN, 3);
    EXPECT_EQ(dlg.GetItemText(DlgSplitTimes::IDC_TO_PASS), "3");

    // Back on line 2: what was set is shown.
    dlg.UserSelect(DlgSplitTimes::IDC_LIST, 1);
    EXPECT_EQ(dlg.GetItemText(DlgSplitTimes::IDC_LABEL), "Vélo 1");
    EXPECT_EQ(dlg.GetCurSel(DlgSplitTimes::IDC_FROM), 2);
    EXPECT_EQ(dlg.GetItemText(DlgSplitTimes::IDC_FROM_PASS), "2");
    EXPECT_EQ(dlg.GetCheck(DlgSplitTimes::IDC_IN_RANKING), 0);
    EXPECT_EQ(dlg.GetCurSel(DlgSplitTimes::IDC_DISCIPLINE), 3);
    dlg.PressEnter();
  });
  ASSERT_TRUE(Run(splits));
  const CTriClassement& second = splits[1];
  EXPECT_EQ(second.m_strLabel, "Vélo 1");
  // Start detector, start pass, end detector, end pass: from 20 (index 1) on its second pass to
  // the finish, which stays -1 because the end point was not changed.
  EXPECT_EQ(second.m_section, CIntermDesc(1, 2, -1, 1));
  EXPECT_EQ(second.m_bIncludeInRanking, 0);
  EXPECT_EQ(second.m_bIncludePenalties, 1);
  EXPECT_EQ(second.m_bLogicaActualTime, 1);
  EXPECT_EQ(second.m_strFedTimeType, "RACE");
  EXPECT_EQ(second.m_strFedDiscipline, "RUN");
  // Row 1 of the start box is detector D, index 0, with pass 1; row 0 of the end box is detector
  // 20, index 1, with pass 3.
  EXPECT_EQ(splits[2].m_section, CIntermDesc(0, 1, 1, 3));
  EXPECT_EQ(splits[0].m_strLabel, "-");
}

TEST_F(SplitTimesTest, CancelKeepsTheDefinitions) {
  auto splits = m_race.m_splits;
  m_ui.QueueDialog(DlgSplitTimes::IDD, [](ui::Dialog& dlg) {
    dlg.UserSelect(DlgSplitTimes::IDC_LIST, 0);
    dlg.UserType(DlgSplitTimes::IDC_LABEL, "Natation");
    dlg.PressEscape();
  });
  EXPECT_FALSE(Run(splits));
  EXPECT_EQ(splits[0].m_strLabel, "-");
}

// The import takes another race's definitions into the working copies, their points moved to
// this race's detectors by identifier (-1 where this race lacks one); Cancel drops it all.
TEST_F(SplitTimesTest, ImportRemapsDetectorsAndCancelLeavesTheRaceAsItWas) {
  // The identifiers sit at other indexes than in m_race: X 0, 20 1, D 2 and A 3, against D 0, 20 1
  // and A 2. An import that copied the bare numbers would therefore fail.
  CCourse& other = SplitTimesAddRace(m_doc, "Duathlon",
                           {{"X", CDozDetector::kRoleIntermediate},
                            {"20", CDozDetector::kRoleIntermediate},
                            {"D", CDozDetector::kRoleStart},
                            {"A", CDozDetector::kRoleArrival}});
  other.m_splits[0].Reset("Course 1");
  other.m_splits[0].m_section = CIntermDesc(2, 1, 1, 2);
  other.m_splits[1].Reset("Vélo");
  other.m_splits[1].m_section = CIntermDesc(1, 2, 0, 1);
  other.m_splits[2].Reset("Course 2");
  other.m_splits[2].m_section = CIntermDesc(0, 1, 3, 1);
  // Traced by identifier: D goes from 2 to 0, A from 3 to 2, and X has no counterpart and becomes
  // -1. Detector 20 is index 1 in both races, and the passes stay as they were.
  const CIntermDesc expected[] = {{0, 1, 1, 2}, {1, 2, -1, 1}, {-1, 1, 2, 1}};

  for (bool ok : {false, true}) {
    auto splits = m_race.m_splits;
    m_ui.QueueDialog(DlgSplitTimes::IDD, [this, ok](ui::Dialog& dlg) {
      // Queued from inside the running script and before the click, because the chooser and the
      // question both run while UserClick is still busy.
      m_ui.QueueDialog(CDlgSelectCourse::IDD, [](ui::Dialog& chooser) {
        EXPECT_EQ(Lines(chooser, CDlgSelectCourse::IDC_LIST),
                  (std::vector<std::string>{"Duathlon"}));
        chooser.UserSelect(CDlgSelectCourse::IDC_LIST, 0);
        chooser.PressEnter();
      });
      m_ui.QueueAnswer(ui::IDYES, "ceux définis pour la course\n\tDuathlon\nEtes-vous certain ?");
      ASSERT_TRUE(dlg.UserClick(DlgSplitTimes::IDC_IMPORT));
      EXPECT_EQ(dlg.GetString(DlgSplitTimes::IDC_LIST, 0), "01: o->\tCourse 1");
      EXPECT_EQ(Lines(dlg, DlgSplitTimes::IDC_FROM),
                (std::vector<std::string>{"<Aucun>", "Départ", "20"}))
          << "each line once";
      EXPECT_EQ(m_race.m_splits[0].m_strLabel, "-") << "the race is untouched until OK";
      if (ok) {
        dlg.UserClick(ui::IDOK);
      } else {
        dlg.PressEscape();
      }
    });
    EXPECT_EQ(Run(splits), ok);
    if (!ok) {
      EXPECT_EQ(splits[0].m_strLabel, "-");
      continue;
    }
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(splits[i].m_section, expected[i]) << i;
    EXPECT_EQ(splits[1].m_strLabel, "Vélo");
  }
}

// A race chosen for the import and deleted before the answer gives nothing to import.
TEST_F(SplitTimesTest, ImportFromARaceDeletedMeanwhileKeepsTheDefinitions) {
  CCourse& other = SplitTimesAddRace(m_doc, "Duathlon", {{"20", CDozDetector::kRoleIntermediate}});
  other.m_splits[0].Reset("Course 1");
  std::unique_ptr<CCourse> deleted;
  auto splits = m_race.m_splits;
  m_ui.QueueDialog(DlgSplitTimes::IDD, [this, &deleted](ui::Dialog& dlg) {
    m_ui.QueueDialog(CDlgSelectCourse::IDD, [this, &deleted](ui::Dialog& chooser) {
      chooser.UserSelect(CDlgSelectCourse::IDC_LIST, 0);
      chooser.PressEnter();
      // The race, last in the list, is taken out but kept alive, so a dialog that still used it
      // would show Course 1 instead of reading freed memory.
      deleted = std::move(m_doc.GetRaceList().back());
      m_doc.GetRaceList().pop_back();
    });
    m_ui.QueueAnswer(ui::IDYES, "Duathlon");
    ASSERT_TRUE(dlg.UserClick(DlgSplitTimes::IDC_IMPORT));
    EXPECT_EQ(dlg.GetString(DlgSplitTimes::IDC_LIST, 0), "01: o->\t-");
    dlg.UserClick(ui::IDOK);
  });
  EXPECT_TRUE(Run(splits));
  ASSERT_NE(deleted, nullptr);
  EXPECT_EQ(splits[0].m_strLabel, "-");
}

TEST_F(SplitTimesTest, ImportWithoutAnotherRaceWithDetectorsSaysSo) {
  // A second race exists but has no detectors, so it does not count as a source.
  SplitTimesAddRace(m_doc, "Marche", {});
  auto splits = m_race.m_splits;
  m_ui.QueueDialog(DlgSplitTimes::IDD, [this](ui::Dialog& dlg) {
    m_ui.QueueAnswer(ui::IDOK, "Aucune autre course n'a été définie avec des détecteurs !");
    dlg.UserClick(DlgSplitTimes::IDC_IMPORT);
    dlg.PressEscape();
  });
  EXPECT_FALSE(Run(splits));
}

// The split-times command opens the set-up on the race selected in the list and stores the
// definitions after OK only; a race without detectors opens nothing.
TEST_F(SplitTimesTest, TheCommandEditsTheSelectedRace) {
  RaceListWindows windows;
  m_doc.SetWindows(&windows);
  windows.selection = {&m_race};
  m_ui.QueueDialog(DlgSplitTimes::IDD, [this](ui::Dialog& dlg) {
    dlg.UserSelect(DlgSplitTimes::IDC_LIST, 0);
    dlg.UserType(DlgSplitTimes::IDC_LABEL, "Natation");
    EXPECT_EQ(m_race.m_splits[0].m_strLabel, "-") << "nothing changes before OK";
    dlg.UserClick(ui::IDOK);
  });
  // Cleared first, so that the flag checked below can only come from the command.
  m_doc.SetModifiedFlag(false);
  EXPECT_TRUE(RunSplitTimesSetUp(m_doc));
  EXPECT_EQ(m_race.m_splits[0].m_strLabel, "Natation");
  EXPECT_TRUE(m_doc.IsModified());

  CCourse& walk = SplitTimesAddRace(m_doc, "Marche", {});
  windows.selection = {&walk};
  // No script is queued here, since no dialog is meant to open.
  EXPECT_FALSE(RunSplitTimesSetUp(m_doc));

  // A race deleted while its set-up is open gets nothing, and the competition is not modified.
  windows.selection = {&m_race};
  std::unique_ptr<CCourse> deleted;
  m_ui.QueueDialog(DlgSplitTimes::IDD, [this, &deleted](ui::Dialog& dlg) {
    auto& races = m_doc.GetRaceList();
    // Removes the race by address while its dialog is open. Ownership moves to deleted, so m_race
    // still refers to a living object, and the loop stops at once because erase makes the iterator
    // invalid.
    for (auto it = races.begin(); it != races.end(); ++it) {
      if (it->get() != &m_race) continue;
      deleted = std::move(*it);
      races.erase(it);
      break;
    }
    dlg.UserSelect(DlgSplitTimes::IDC_LIST, 1);
    dlg.UserType(DlgSplitTimes::IDC_LABEL, "Vélo");
    // OK is pressed all the same: the missing race alone keeps the edit from being stored.
    dlg.UserClick(ui::IDOK);
  });
  m_doc.SetModifiedFlag(false);
  EXPECT_FALSE(RunSplitTimesSetUp(m_doc));
  ASSERT_NE(deleted, nullptr);
  EXPECT_EQ(deleted->m_splits[1].m_strLabel, "-");
  EXPECT_FALSE(m_doc.IsModified());
  // windows is local to this test while m_doc belongs to the fixture, so the pointer is taken back
  // before it dangles.
  m_doc.SetWindows(nullptr);
}
