// The split-time commands: the ranking file of a race at its splits, the stage cumulation and
// the reset of the cumulated times.

#include "operations/split_rankings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "model/interm_chrono.h"
#include "services/doc_locker.h"
#include "services/paths.h"

namespace {

using optest::Hms;

class SplitRankingsTest : public optest::ExportTest {
 protected:
  // A triathlon started at 9:00: T1 after the swim, ARR the finish; a passing's time is read
  // on the race clock from the start. Splits: 0 the swim (rank shown), 1 the whole race (rank
  // not shown), 2 the swim again but left out of the rankings.
  CCourse* AddTriathlon(const std::string& name) {
    CCourse* race = AddRace(name);
    race->m_wDetectorCount = 2;
    race->GetDetector(0).m_strId = "T1";
    race->GetDetector(0).m_wRole = CDozDetector::kRoleIntermediate;
    race->GetDetector(1).m_strId = "ARR";
    race->GetDetector(1).m_wRole = CDozDetector::kRoleArrival;
    for (int k = 0; k < 2; ++k) race->GetDetector(k).m_referenceTime.Clear();
    race->m_splits[0].Reset("Natation");
    race->m_splits[0].m_section = CIntermDesc(-1, 1, 0, 1);
    race->m_splits[1].Reset("Total");
    race->m_splits[1].m_bShowRunnerRank = 0;
    race->m_splits[2].Reset("Cache");
    race->m_splits[2].m_section = CIntermDesc(-1, 1, 0, 1);
    race->m_splits[2].m_bIncludeInRanking = 0;
    return race;
  }
  // A runner passing T1 and (when set) ARR that long after the start.
  CRunner* AddAthlete(CCourse* race, int32_t bib, const std::string& last, uint16_t sex,
                      const CChrono& t1, const CChrono& finish) {
    CRunner* runner = AddRunner(race, bib, last, "A", sex);
    runner->m_strNation = m_doc.GetNation();
    if (t1.IsSet()) runner->m_passings.push_back(std::make_unique<CIntermChrono>(t1, "T1", bib));
    if (finish.IsSet())
      runner->m_passings.push_back(std::make_unique<CIntermChrono>(finish, "ARR", bib));
    return runner;
  }
  void Recompute(CCourse* race) {
    CDocLocker lock("test");
    m_doc.RecomputeRaceResults(*race);
  }
};

TEST_F(SplitRankingsTest, RankingFileHoldsTheRankedSplitsOfTheRacesNumberedRunners) {
  CCourse* race = AddTriathlon("Tri");
  CRunner* martin = AddAthlete(race, 1, "MARTIN", 0, Hms(0, 20, 0), Hms(1, 0, 0));
  martin->EditDetails().m_strLicense = "L1";
  martin->m_pTeam = AddClub("ASPTT");
  CRunner* durand = AddAthlete(race, 2, "DURAND", 1, Hms(0, 18, 0), Hms(1, 5, 0));
  durand->m_strNation = "BEL";
  AddAthlete(race, 3, "LENT", 0, Hms(0, 25, 0), CChrono());
  AddAthlete(race, 0, "SANS", 0, Hms(0, 10, 0), Hms(0, 50, 0));
  // Another race, without detectors: the command chooses the triathlon without asking.
  AddRunner(AddRace("Autre"), 9, "AILLEURS", "B", 0, Hms(0, 40, 0));
  Recompute(race);
  race->m_timedSection = CIntermDesc(-1, 1, 1, 1);
  const CIntermDesc own = race->m_timedSection;
  m_ui.QueueAnswer(ui::IDOK, "exptri.txt");
  OnExportTriClt(m_doc);
  // Bib 0, a runner without a finish and the other race are left out; the Nat of the
  // competition's nation is empty; "Total" shows no rank; "Cache" has no columns.
  EXPECT_EQ(testkit::ReadFile(GetDataFolder() + "/exptri.txt"),
            "Clt\tNom - Prénom\tNat\tLicence\tDoss.\tClt\tCat\tTemps\tMoy.\tNatation\t"
            "Clt Natation\tTotal\tClt Total\tClub\r\n"
            "2\tMARTIN A\t\tL1\tn°001\t2\t-M\t01:00:00\t?'??\t00:20:00\t3\t01:00:00\t\t"
            "ASPTT\r\n"
            "3\tDURAND A\tBEL\t\tn°002\t1\t-F\t01:05:00\t?'??\t00:18:00\t2\t01:05:00\t\t"
            "Non Licencié\r\n");
  EXPECT_EQ(race->m_timedSection, own) << "the race is back on its own section";
  EXPECT_EQ(martin->m_splitResults[0].m_nRank, 3);
  EXPECT_EQ(m_ui.Questions().back().style & ui::MB_ICONMASK, ui::MB_ICONINFORMATION);
}

// A failed write reaches the user; the race is still put back.
TEST_F(SplitRankingsTest, RankingFileThatCannotBeWrittenIsReported) {
  CCourse* race = AddTriathlon("Tri");
  AddAthlete(race, 1, "MARTIN", 0, Hms(0, 20, 0), Hms(1, 0, 0));
  Recompute(race);
  std::filesystem::create_directories(GetDataFolder() + "/exptri.txt/blocked");
  m_ui.QueueAnswer(ui::IDOK, "Erreur");
  OnExportTriClt(m_doc);
  EXPECT_EQ(race->m_timedSection, CIntermDesc());
}

class StageCumulationCommandTest : public SplitRankingsTest {
 protected:
  // One stage: the race's runners timed, then cumulated through the command.
  void RunStage() {
    m_ui.QueueAnswer(ui::IDYES, "Cette commande va ajouter les temps enregistrés");
    OnCumulate(m_doc);
  }
};

TEST_F(StageCumulationCommandTest, StagesAddUpAndAMissingSplitKeepsTheEarlierTime) {
  CCourse* race = AddTriathlon("Tri");
  CRunner* runner = AddAthlete(race, 1, "MARTIN", 0, Hms(0, 20, 0), Hms(1, 0, 0));
  Recompute(race);
  RunStage();
  EXPECT_FALSE(race->HasStartTime()) << "the race clock stops";
  EXPECT_TRUE(runner->m_passings.empty());
  EXPECT_FALSE(runner->GetRawTime().IsSet());
  EXPECT_TRUE(m_doc.IsModified());

  // The second stage, without a passing at T1.
  race->m_startTime = Hms(9, 0, 0);
  runner->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(1, 5, 0), "ARR", 1));
  Recompute(race);
  RunStage();
  const CFullChrono& whole = runner->m_stageResults[CCourse::kSplitCount];
  EXPECT_EQ(whole.m_time, Hms(2, 5, 0));
  EXPECT_EQ(whole.m_nStages, 2);
  EXPECT_EQ(runner->m_stageResults[0].m_time, Hms(0, 20, 0)) << "the first stage's swim stays";
  EXPECT_EQ(runner->m_stageResults[0].m_nStages, 1);
  EXPECT_EQ(race->m_timedSection, CIntermDesc());

  // No at the question: nothing changes.
  race->m_startTime = Hms(9, 0, 0);
  m_ui.QueueAnswer(ui::IDNO, "Cette commande va ajouter les temps enregistrés");
  OnCumulate(m_doc);
  EXPECT_TRUE(race->HasStartTime());
}

TEST_F(StageCumulationCommandTest, OnlyTheChosenRacesRunnersAreCumulatedAndTheResetClearsAll) {
  CCourse* race = AddTriathlon("Tri");
  CRunner* runner = AddAthlete(race, 1, "MARTIN", 0, Hms(0, 20, 0), Hms(1, 0, 0));
  CCourse* other = AddTriathlon("Autre");
  CRunner* elsewhere = AddAthlete(other, 2, "DURAND", 1, Hms(0, 30, 0), Hms(1, 30, 0));
  elsewhere->m_stageResults[0].m_time = Hms(0, 31, 0);
  elsewhere->m_stageResults[0].m_nStages = 1;
  Recompute(race);
  Recompute(other);
  {
    CDocLocker lock("test");
    CumulateRaceStage(m_doc, *race);
  }
  EXPECT_EQ(runner->m_stageResults[CCourse::kSplitCount].m_time, Hms(1, 0, 0));
  EXPECT_EQ(elsewhere->m_stageResults[0].m_time, Hms(0, 31, 0)) << "another race untouched";
  EXPECT_EQ(elsewhere->m_stageResults[0].m_nStages, 1);
  EXPECT_EQ(elsewhere->m_passings.size(), 2u);
  EXPECT_TRUE(other->HasStartTime());

  // The reset clears every runner's records, whatever race is chosen.
  other->m_wDetectorCount = 0;
  m_ui.QueueAnswer(ui::IDOK, "remettre à zéro les temps cumulés");
  OnResetCumul(m_doc);
  EXPECT_TRUE(runner->m_stageResults.IsEmpty());
  EXPECT_TRUE(elsewhere->m_stageResults.IsEmpty());
}

}  // namespace
