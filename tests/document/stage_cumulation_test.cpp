/*
 * Checks how results files of single stages are read into the runners' stage records, and how
 * those records then become one official time. The tests build a small competition in memory,
 * queue the answers to the boxes they expect, call the document, then read the records back.
 * Import fills the record at the stage's index; removal of a stage, the sum of the best stages and
 * the export fields work on these same records. Preparation and the menu command clear what a
 * timed race left behind before stages are cumulated. Answers must be queued before the call that
 * asks, since one left unused fails the test at its end.
 */
#include "document/stage_cumulation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/doc_fakes.h"
#include "document/rimbo_doc.h"
#include "document/runner_import.h"
#include "model/course.h"
#include "model/cumulation_entry.h"
#include "model/doz_detector.h"
#include "model/runner.h"
#include "model/tri_classement.h"
#include "services/globals.h"
#include "services/logging.h"
#include "testkit/testkit.h"
#include "ui/services.h"

namespace {

using doctest::FakeWindows;

// The minutes go to SetTime as they are, also the 70 and 99 used below, with the hours left at 0.
CChrono Minutes(int minutes, int seconds = 0) {
  CChrono time;
  time.SetTime(0, minutes, seconds, 0);
  return time;
}

// Members are destroyed in reverse order, so the document, declared last, goes while the windows
// and the user interface it uses still exist. Keep m_doc at the end.
class StageCumulationTest : public ::testing::Test {
 protected:
  StageCumulationTest() { m_doc.SetWindows(&m_windows); }
  void SetUp() override {
    CloseLogFile();
    // With this flag off the preparation tests expect English questions, yet the import tests
    // expect French texts all the same.
    g_bLangFR = false;
  }
  void TearDown() override {
    g_bLangFR = true;
    // The chooser outlives the test that installs it, and the one used below holds a reference to
    // a local string: left in place, it would dangle.
    SetImportColumnChooser({});
    // Makes every queued answer an expectation too: a box that did not come leaves its answer here
    // and fails the test.
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  CCourse& AddRace(const char* name) {
    m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    m_doc.GetRaceList().back()->m_strName = name;
    return *m_doc.GetRaceList().back();
  }
  // Needs a race in the list first, as the runner is put in the front one. Sex is 0 for M, 1 for F
  // and 2 for mixed; bib 0 means no bib.
  CRunner& AddRunner(const char* last, const char* first, int32_t bib, uint16_t sex,
                     uint16_t year) {
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    CRunner& runner = *m_doc.GetRunnerList().back();
    runner.m_strLastName = last;
    runner.m_strFirstName = first;
    runner.m_nBib = bib;
    runner.m_wSex = sex;
    runner.m_wBirthYear = year;
    runner.m_pCourse = m_doc.GetRaceList().front().get();
    return runner;
  }
  // Gives the first runner of that name, or null; most callers dereference the result unchecked,
  // so the name must be one that the test added.
  CRunner* Find(const char* last) const {
    for (const auto& runner : m_doc.GetRunnerList())
      if (runner->m_strLastName == last) return runner.get();
    return nullptr;
  }
  /// Durand 1, Moreau 2, Petit 3, and a runner without bib.
  void AddStageRunners() {
    AddRace("Etape");
    AddRunner("DURAND", "Paul", 1, 0, 1980);
    AddRunner("MOREAU", "Anne", 2, 1, 1985);
    AddRunner("PETIT", "Luc", 3, 0, 1990);
    AddRunner("SANSDOSSARD", "Eve", 0, 1, 1970);
  }
  // Stages count from 0 and columns from 1. The import takes column and name by reference and may
  // change them, hence the local copies; a test that checks what comes back calls
  // ImportStageResults itself.
  bool ImportStage(int32_t stage, int32_t column = 10) {
    int32_t timeColumn = column;
    std::string name = "TEMPS";
    return m_doc.ImportStageResults(nullptr, Fixture(), stage, timeColumn, name);
  }
  static std::string Fixture() {
    return (testkit::DataDir() / "document" / "stage-results.txt").string();
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_dir;
  doctest::LockWatchingBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  FakeWindows m_windows;
  CRimboDoc m_doc;
};

TEST_F(StageCumulationTest, ImportByNumberFillsTheStageRecords) {
  AddStageRunners();
  // Answers are queued in the order of the file's lines, 6 then 7, with the summary last.
  m_ui.QueueAnswer(ui::IDOK, "Coureur de dossard n°99 inconnu dans votre compétition.\n\tLigne n°6");
  m_ui.QueueAnswer(ui::IDOK, "Coureur de dossard n°1 déjà traité dans votre compétition.\n\tLigne n°7");
  m_ui.QueueAnswer(ui::IDOK,
                   "Synthèse des imports pour cumul\n\tTraités.(total).......... \t 5         \n"
                   "\tIgnorés (non trouvés).... \t 1         \n\tNon trouvés.............. \t 1  "
                   "       \n\tDisqualifiés............. \t 1         \n\tImportés................. "
                   "\t 2         \n");
  ASSERT_TRUE(ImportStage(0));
  const CFullChrono& durand = Find("DURAND")->m_stageResults[0];
  EXPECT_EQ(durand.m_time, Minutes(45)) << "the first line of a runner counts";
  EXPECT_EQ(durand.m_nRank, 1);
  EXPECT_EQ(durand.m_nStages, 1);
  EXPECT_EQ(Find("MOREAU")->m_stageResults[0].m_nRank, 2);
  const CFullChrono& petit = Find("PETIT")->m_stageResults[0];
  EXPECT_FALSE(petit.m_time.IsSet()) << "a stopped runner takes no time";
  // A stage without time still counts as one stage: the time and the count are separate facts, and
  // the best-stages sum needs both.
  EXPECT_EQ(petit.m_nStages, 1);
  // Asked with Find because the index operator makes a missing record, which would hide that none
  // was there.
  EXPECT_EQ(Find("SANSDOSSARD")->m_stageResults.Find(0), nullptr)
      << "a line without number matches nobody, not the runner without bib";
  EXPECT_TRUE(m_doc.IsModified());
  // No box came while the competition was locked: detections go on meanwhile.
  EXPECT_EQ(m_ui.lockHeldDuringQuestion, (std::vector<bool>{false, false, false}));
}

// Three refusals, for a file without a name column, for no time column and for a missing
// identifier column. In each the time of 45 minutes must survive, so the old stage may be cleared
// only once the file has been accepted.
TEST_F(StageCumulationTest, RefusedFileKeepsTheStageItReplaces) {
  AddStageRunners();
  Find("DURAND")->m_stageResults[0].m_time = Minutes(45);
  Find("DURAND")->m_stageResults[0].m_nStages = 1;
  const auto path = (m_dir / "bad.txt").string();
  testkit::WriteFile(path, "Prenom;Temps\r\nPaul;0:44:00\r\n");
  int32_t column = 2;
  std::string name = "Temps";
  m_ui.QueueAnswer(ui::IDOK, "Mandatory column not found in imported file: NOM\\LASTNAME");
  EXPECT_FALSE(m_doc.ImportStageResults(nullptr, path, 0, column, name));
  EXPECT_EQ(Find("DURAND")->m_stageResults[0].m_time, Minutes(45));

  // No column chosen: nothing changes either.
  column = -1;
  // Column -1 asks for the chooser, and none is installed here: the import gives up without a box.
  EXPECT_FALSE(m_doc.ImportStageResults(nullptr, Fixture(), 0, column, name));
  EXPECT_EQ(Find("DURAND")->m_stageResults[0].m_time, Minutes(45));
  EXPECT_EQ(name, "");

  m_doc.m_strIdentifierColumns = "LICENSE-NUMBER";
  // The variable still holds -1 from the case above; a valid column is needed to reach the
  // identifier check.
  column = 10;
  m_ui.QueueAnswer(ui::IDOK, "Erreur : information non trouvée dans le fichier : LICENSE-NUMBER");
  EXPECT_FALSE(m_doc.ImportStageResults(nullptr, Fixture(), 0, column, name));
  EXPECT_EQ(Find("DURAND")->m_stageResults[0].m_time, Minutes(45));
}

TEST_F(StageCumulationTest, TheUserChoosesTheTimeColumn) {
  AddStageRunners();
  std::string offered;
  SetImportColumnChooser([&](const std::vector<CImportColumnItem>& columns, const std::string& text)
                             -> const CImportColumnItem* {
    offered = text;
    // Index 8 is the ninth item, so the column comes back as 9, counted from 1. The pointer is
    // into the caller's list and is good only during the call.
    return &columns.at(8);  // INTERM1
  });
  int32_t column = -1;
  std::string name = "old";
  // A part of the box's text is enough for an answer to match.
  m_ui.QueueAnswer(ui::IDOK, "inconnu");
  m_ui.QueueAnswer(ui::IDOK, "déjà traité");
  m_ui.QueueAnswer(ui::IDOK, "Synthèse");
  ASSERT_TRUE(m_doc.ImportStageResults(nullptr, Fixture(), 0, column, name));
  EXPECT_EQ(offered, "INTERM*");
  EXPECT_EQ(column, 9);
  EXPECT_EQ(name, "INTERM1");
  // The same lines give 45 and 50 minutes when read from TEMPS, column 10: these shorter times
  // prove that the chosen column was used.
  EXPECT_EQ(Find("DURAND")->m_stageResults[0].m_time, Minutes(20));
  EXPECT_EQ(Find("MOREAU")->m_stageResults[0].m_time, Minutes(22));
}

TEST_F(StageCumulationTest, ImportByNameAndByMarker) {
  AddStageRunners();
  // By name, the key joins last name, first name, sex letter and birth year in upper case: Paul
  // Durand, sex 0, born 1980, is DURAND_PAUL_M_1980.
  m_doc.m_strIdentifierColumns = "NAME";
  m_ui.QueueAnswer(ui::IDOK, "Coureur d'identité GHOST_YANN_M_1975 inconnu");
  m_ui.QueueAnswer(ui::IDOK, "Coureur d'identité DURAND_PAUL_M_1980 déjà traité");
  m_ui.QueueAnswer(ui::IDOK, "Synthèse");
  ASSERT_TRUE(ImportStage(0));
  EXPECT_EQ(Find("MOREAU")->m_stageResults[0].m_time, Minutes(50));
  EXPECT_EQ(Find("SANSDOSSARD")->m_stageResults[0].m_time, Minutes(30)) << "no bib needed";

  // By marker: a runner found without bib takes the line's number when it is free.
  m_doc.DeleteContents();
  // The contents are gone, and with them the runners found above; the race comes back first
  // because AddRunner needs it.
  AddRace("Etape");
  CRunner& durand = AddRunner("DURAND", "Paul", 0, 0, 1980);
  durand.m_pMarker = m_doc.AddMarkerByName("Club A");
  // Holds bib 1 on purpose, the number that the line matched to Durand would otherwise give him.
  AddRunner("MOREAU", "Anne", 1, 1, 1985).m_pMarker = m_doc.AddMarkerByName("Club B");
  m_doc.m_strIdentifierColumns = "ORG";
  m_ui.QueueAnswer(ui::IDOK, "Coureur avec ORG='CLUB C' non trouvé");
  m_ui.QueueAnswer(ui::IDOK, "Coureur avec ORG='CLUB Z' non trouvé");
  m_ui.QueueAnswer(ui::IDOK, "Coureur avec ORG='CLUB A' déjà traité");
  m_ui.QueueAnswer(ui::IDOK, "Ignorés (non trouvés).... \t 1 ");
  ASSERT_TRUE(ImportStage(1));
  EXPECT_EQ(durand.m_stageResults[1].m_time, Minutes(45));
  EXPECT_EQ(durand.m_nBib, 2) << "bib 1 is taken: the next bib of the list";
  EXPECT_EQ(Find("MOREAU")->m_stageResults[1].m_time, Minutes(50));
}

TEST_F(StageCumulationTest, SexMismatchMayMakeTheRunnerMixed) {
  AddStageRunners();
  // The file has her as F, so M here makes the two disagree.
  Find("MOREAU")->m_wSex = 0;
  m_ui.QueueAnswer(ui::IDYES, "Incompatibilité de sexe pour coureur de dossard n°2 (MOREAU Anne)."
                              "\n\n\tFichier cumulé : M, Fichier importé : F");
  m_ui.QueueAnswer(ui::IDOK, "inconnu");
  m_ui.QueueAnswer(ui::IDOK, "déjà traité");
  m_ui.QueueAnswer(ui::IDOK, "Synthèse");
  ASSERT_TRUE(ImportStage(0));
  // Yes does not take over the file's sex: M against F becomes 2, mixed.
  EXPECT_EQ(Find("MOREAU")->m_wSex, 2);
  EXPECT_EQ(m_ui.lockHeldDuringQuestion, std::vector<bool>(4, false))
      << "the question is asked before the lock is taken to apply it";
}

TEST_F(StageCumulationTest, RemovingAStageMovesTheLaterOnesDown) {
  AddStageRunners();
  CRunner& runner = *Find("DURAND");
  for (int k = 0; k < 5; ++k) {
    runner.m_stageResults[static_cast<size_t>(k)].m_time = Minutes(k + 1);
    runner.m_stageResults[static_cast<size_t>(k)].m_nStages = 1;
  }
  // Index 75 lives in the same collection as the stages but holds the whole race, so the shift
  // must stop short of it.
  runner.m_stageResults[75].m_time = Minutes(99);
  m_doc.RemoveCumulationStage(0);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(runner.m_stageResults[static_cast<size_t>(k)].m_time, Minutes(k + 2)) << k;
  EXPECT_EQ(runner.m_stageResults.Find(4), nullptr);
  EXPECT_EQ(runner.m_stageResults[75].m_time, Minutes(99)) << "the whole race stays";
  // The times are now 2, 3, 4, 5; taking out index 2 drops the 4 and leaves 2, 3, 5.
  m_doc.RemoveCumulationStage(2);
  EXPECT_EQ(runner.m_stageResults[1].m_time, Minutes(3));
  EXPECT_EQ(runner.m_stageResults[2].m_time, Minutes(5));
}

TEST_F(StageCumulationTest, BestStagesMakeTheOfficialTime) {
  // A fixed clock gives the document and the test the same day when each works out today's
  // midnight.
  testkit::ScopedClock clock(2026, 6, 14, 15, 0, 0);
  AddStageRunners();
  CCourse& race = *m_doc.GetRaceList().front();
  race.m_startTime.SetTime(9, 0, 0, 0);
  // A count of 0 marks a stage as not run, whatever time its record holds.
  const auto set = [](CRunner& r, size_t k, int minutes, int32_t count) {
    r.m_stageResults[k].m_time = Minutes(minutes);
    r.m_stageResults[k].m_nStages = count;
  };
  CRunner& durand = *Find("DURAND");
  set(durand, 0, 30, 1);
  set(durand, 1, 20, 1);
  set(durand, 2, 25, 1);
  CRunner& moreau = *Find("MOREAU");
  set(moreau, 0, 10, 1);
  set(moreau, 1, 10, 0);  // counted nowhere: the stage was not run
  CRunner& petit = *Find("PETIT");
  petit.m_stageResults[0].m_nStages = 1;  // stopped: counted, no time
  set(petit, 1, 15, 1);
  // An old time that must be wiped: a runner short of stages may not keep a result from before.
  petit.SetRawTime(Minutes(70));

  // Durand has 30, 20 and 25 minutes: the best two are 20 + 25 = 45. Moreau has one counted stage
  // and Petit one timed stage, so neither gets a time.
  m_doc.CumulateBestStages(2);
  CChrono midnight;
  midnight.SetToStartOfToday();
  EXPECT_EQ(race.m_startTime, midnight) << "the start is cleared, then today's midnight";
  EXPECT_EQ(durand.GetOfficialTime() - race.m_startTime, Minutes(45));
  EXPECT_FALSE(moreau.GetRawTime().IsSet());
  EXPECT_FALSE(petit.GetRawTime().IsSet()) << "one timed stage is fewer than two";

  // Four is more than Durand's three stages, so the 45 minutes of the last call go, and the
  // midnight start with them.
  m_doc.CumulateBestStages(4);
  EXPECT_FALSE(durand.GetRawTime().IsSet());
  EXPECT_FALSE(race.HasStartTime()) << "nobody timed, no start given";
  m_doc.CumulateBestStages(0);
  EXPECT_FALSE(durand.GetRawTime().IsSet()) << "no stage counted is no time";
}

TEST_F(StageCumulationTest, CumulationFieldsNameEachStage) {
  AddStageRunners();
  for (const char* label : {"Etape 1", "CUMUL_2"}) {
    m_doc.GetCumulationEntries().push_back(std::make_unique<CCumulationEntry>());
    m_doc.GetCumulationEntries().back()->m_strStageLabel = label;
  }
  CRunner& runner = *Find("DURAND");
  CChrono time;
  time.SetTime(1, 2, 3, 450);
  runner.m_stageResults[0].m_time = time;
  runner.m_stageResults[0].m_nRank = 4;
  std::vector<std::string> fields;
  // Four strings a stage: time name, time, rank name, rank. Entry k reads stage record k; the
  // second stage has no record, so its values are empty but its names stay, which keeps the
  // columns aligned between runners. In whole seconds a started second counts: 1:02:03 and a
  // fraction reads 01:02:04.
  m_doc.GetCumulationFields(runner, false, fields);
  EXPECT_EQ(fields, (std::vector<std::string>{"CHRONO_<Etape 1>", "01:02:04", "RG_<Etape 1>", "4",
                                              "CHRONO_<CUMUL_2>", "", "RG_<CUMUL_2>", ""}));
  fields.clear();
  m_doc.m_bWholeSeconds = 0;
  // The flag turns the time's name into the bare label; the rank's name stays the same.
  m_doc.GetCumulationFields(runner, true, fields);
  ASSERT_EQ(fields.size(), 8u);
  EXPECT_EQ(fields[0], "Etape 1");
  EXPECT_EQ(fields[1], time.Format()) << "the fraction is kept";
  EXPECT_EQ(fields[2], "RG_<Etape 1>");
  std::vector<std::string> labels;
  m_doc.GetCumulationLabels(labels);
  EXPECT_EQ(labels, (std::vector<std::string>{"Etape 1", "CUMUL_2"}));
  m_doc.GetCumulationEntries().clear();
  fields.clear();
  m_doc.GetCumulationFields(runner, false, fields);
  EXPECT_TRUE(fields.empty());
}

TEST_F(StageCumulationTest, PreparationClearsTimesAndDetectors) {
  m_ui.QueueAnswer(ui::IDOK, "Your file does not contain any runner");
  EXPECT_FALSE(m_doc.PrepareCumulation());

  AddStageRunners();
  CCourse& race = *m_doc.GetRaceList().front();
  race.m_startTime.SetTime(9, 0, 0, 0);
  race.GetDetector(0).m_strId = "A";
  race.m_wDetectorCount = 1;
  race.m_splits[0].Reset("Swim");
  Find("DURAND")->SetRawTime(Minutes(30));
  // Answering no must leave the race as it was, detectors included.
  m_ui.QueueAnswer(ui::IDNO, "Some races in this file are defined with detection lines.");
  EXPECT_FALSE(m_doc.PrepareCumulation());
  EXPECT_EQ(race.m_wDetectorCount, 1);

  m_ui.QueueAnswer(ui::IDYES, "Some races in this file are defined with detection lines.");
  EXPECT_TRUE(m_doc.PrepareCumulation());
  EXPECT_EQ(race.m_wDetectorCount, 0);
  EXPECT_EQ(race.GetDetector(0).m_strId, CDozDetector().m_strId) << "a reset detector";
  EXPECT_FALSE(race.HasStartTime());
  EXPECT_FALSE(Find("DURAND")->GetRawTime().IsSet());
  // Not the state that Reset gives, where three of these flags are 1: after preparation the split
  // is neither ranked nor shown. The sum is 0 only if each 0-or-1 flag is off.
  const CTriClassement& split = race.m_splits[0];
  EXPECT_EQ(split.m_strLabel, "-");
  EXPECT_EQ(split.m_bIncludeInRanking + split.m_bShowRunnerRank + split.m_bSpare +
                split.m_bLogicaActualTime + split.m_bIncludePenalties,
            0);

  // A started race without detectors asks the other question.
  race.m_startTime.SetTime(9, 0, 0, 0);
  m_ui.QueueAnswer(ui::IDYES, "Some races in this file are started.");
  EXPECT_TRUE(m_doc.PrepareCumulation());
}

TEST_F(StageCumulationTest, CommandPreparesThenOpensTheDialog) {
  int dialogs = 0;
  // Plays the user who adds one stage in the dialog.
  SetCumulationDialog([&](CRimboDoc& doc) {
    ++dialogs;
    doc.GetCumulationEntries().push_back(std::make_unique<CCumulationEntry>());
  });
  m_ui.QueueAnswer(ui::IDOK, "Your file does not contain any runner");
  m_doc.OnCumulateResults();
  EXPECT_EQ(dialogs, 0) << "nothing to cumulate without runners";

  AddStageRunners();
  // No answer is queued: the race has neither start nor detectors, so the command goes to the
  // dialog without a question.
  m_doc.OnCumulateResults();
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(m_doc.IsModified());
  EXPECT_EQ(m_windows.splitMenuText, "Détails Temps Cumulés");
  // TearDown does not remove this dialog, which refers to the local counter, so the test must.
  SetCumulationDialog({});
}

// Fields are set away from their defaults first, so that one forgotten by Reset shows. Detector -1
// means none chosen, and passes count from 1.
TEST(CTriClassement, ResetGivesTheStartingState) {
  CTriClassement split;
  split.m_strLabel = "Bike";
  split.m_section.m_nFromDetector = 2;
  split.m_bLogicaActualTime = 1;
  split.m_strFedDiscipline = "V";
  split.Reset("Run");
  EXPECT_EQ(split.m_strLabel, "Run");
  EXPECT_EQ(split.m_section.m_nFromDetector, -1);
  EXPECT_EQ(split.m_section.m_nFromPass, 1);
  EXPECT_EQ(split.m_section.m_nToDetector, -1);
  EXPECT_EQ(split.m_section.m_nToPass, 1);
  EXPECT_EQ(std::vector<int32_t>({split.m_bIncludeInRanking, split.m_bShowRunnerRank,
                                  split.m_bSpare, split.m_bLogicaActualTime,
                                  split.m_bIncludePenalties}),
            std::vector<int32_t>({1, 1, 1, 0, 0}));
  EXPECT_EQ(split.m_strFedDiscipline, "");
  EXPECT_EQ(CTriClassement().m_strLabel, "");
}

// Orders set times from shortest to longest, with -1, 0 or 1 as the result; an unset time goes
// after a set one, so a runner without time does not head the list.
TEST(CompareTimePointers, SetTimesComeFirst) {
  const CChrono unset;
  const CChrono one = Minutes(1);
  const CChrono two = Minutes(2);
  EXPECT_EQ(CompareTimePointers(&one, &two), -1);
  EXPECT_EQ(CompareTimePointers(&two, &one), 1);
  EXPECT_EQ(CompareTimePointers(&one, &one), 0);
  EXPECT_EQ(CompareTimePointers(&one, &unset), -1);
}

}  // namespace
