#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export_fixture.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "services/window_helpers.h"

namespace {

using optest::Hms;

class ItraExportTest : public optest::ExportTest {};

TEST_F(ItraExportTest, ClassifiedThenGaveUpWithoutDisqualifiedOrNonStarters) {
  CCourse* trail = AddRace("Trail");
  trail->m_nBibOffset = 1000;
  CCourse* other = AddRace("Course Enfants");
  // Registered in an order that the ranking changes.
  CRunner* late = AddRunner(trail, 1031, "Berthier", "Anne", 1, Hms(1, 10, 0));
  late->m_wBirthYear = 1984;
  late->m_strNation = "FRA";
  late->EditDetails().m_strTown = "Rennes";
  CRunner* first = AddRunner(trail, 1023, "Dupont", "Jean", 0, Hms(1, 2, 3, 400));
  first->m_wBirthYear = 1979;
  first->m_wBirthMonth = 4;
  first->m_wBirthDay = 7;
  first->m_strNation = "FRA";
  first->EditDetails().m_strTown = "Vitré";
  CRunner* gaveUp = AddRunner(trail, 1040, "Morel", "Luc", 0);
  gaveUp->m_bStopped = 1;
  gaveUp->m_strNation = "BEL";
  CRunner* dsq = AddRunner(trail, 1041, "Faure", "Paul", 0, Hms(0, 59, 0));
  dsq->m_bDisqualified = 1;
  AddRunner(trail, 1042, "Absent", "Léa", 1);
  AddRunner(other, 7, "Petit", "Tom", 0, Hms(0, 5, 0));
  // An official time before the race start.
  CRunner* early = AddRunner(trail, 1050, "Avance", "Zoé", 2);
  early->m_rawTime = trail->m_startTime - Hms(0, 1, 0);
  early->m_strNation.clear();

  m_ui.QueueAnswer(ui::IDOK, "Export terminé");
  std::string error = "old";
  ASSERT_EQ(m_doc.ExportItra(PathOf("itra.txt"), trail, error), 1);
  EXPECT_EQ(error, "");
  EXPECT_EQ(Read("itra.txt"),
            "Ranking\tTime\tFamily name\tFirst name\tGender\tBirthdate\tNationality\tBib number"
            "\tCity\r\n"
            "1\t??:??:??\tAvance\tZoé\tX\t\t\t50\t\r\n"
            "2\t01:02:04\tDupont\tJean\tM\t1979-04-07\tFRA\t23\tVitré\r\n"
            "3\t01:10:00\tBerthier\tAnne\tF\t1984\tFRA\t31\tRennes\r\n"
            "DNF\t\tMorel\tLuc\tM\t\tBEL\t40\t\r\n");
  // The document's runners stay where they were, and they are ranked.
  EXPECT_EQ(m_doc.GetRunnerList().size(), 7u);
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(ItraExportTest, TheRunnersAreRankedAgainOnlyWhenTheirClubsWereSwappedBack) {
  CCourse* trail = AddRace("Trail");
  // Registered in an order that a ranking of the competition changes.
  CRunner* slow = AddRunner(trail, 1, "Lent", "Paul", 0, Hms(1, 30, 0));
  CRunner* fast = AddRunner(trail, 2, "Rapide", "Jean", 0, Hms(1, 0, 0));
  const auto order = [this] {
    std::vector<int32_t> bibs;
    for (const auto& runner : m_doc.GetRunnerList()) bibs.push_back(runner->m_nBib);
    return bibs;
  };
  // No swap: the export ranks its copy, the competition's list stays as the user left it.
  m_ui.QueueAnswer(ui::IDOK, "Export terminé");
  std::string error;
  ASSERT_EQ(m_doc.ExportItra(PathOf("itra.txt"), trail, error), 1);
  EXPECT_EQ(order(), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(m_doc.IsModified());

  // Clubs swapped with the markers: swapped back for the export, then ranked again.
  m_doc.InvertTeamsAndMarkers();
  ASSERT_EQ(m_doc.GetTeamSwapMode(), 1);
  m_ui.QueueAnswer(ui::IDOK, "Export terminé");
  ASSERT_EQ(m_doc.ExportItra(PathOf("itra2.txt"), trail, error), 1);
  EXPECT_EQ(m_doc.GetTeamSwapMode(), 0);
  EXPECT_EQ(order(), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(fast->m_wGeneralRank, 1);
  EXPECT_EQ(slow->m_wGeneralRank, 2);
}

TEST_F(ItraExportTest, FileThatCannotBeCreatedIsReportedAndNothingChanges) {
  CCourse* trail = AddRace("Trail");
  AddRunner(trail, 1, "Dupont", "Jean", 0, Hms(1, 0, 0));
  const std::string path = PathOf("missing-folder/itra.txt");
  m_ui.QueueAnswer(ui::IDOK, "Erreur création de fichier");
  std::string error;
  EXPECT_EQ(m_doc.ExportItra(path, trail, error), 0);
  EXPECT_EQ(error, "Erreur création de fichier\n" + path);
  EXPECT_FALSE(m_doc.IsModified());
}

TEST_F(ItraExportTest, CancelKeepsWhatWasWrittenAndSaysTheExportWasCancelled) {
  CCourse* trail = AddRace("Trail");
  for (int i = 1; i <= 25; ++i)
    AddRunner(trail, i, "Coureur" + std::to_string(i), "X", 0, Hms(1, 0, i));
  int updates = 0;
  CDlgProgress::SetUpdateObserver([&](CDlgProgress& progress) {
    if (progress.GetPos() == 0) return;  // the window just opened
    ++updates;
    EXPECT_EQ(progress.GetWindowText(), "Export en cours");
    EXPECT_EQ(progress.GetItemText(CDlgProgress::IDC_STATUS), "10 / 25");
    EXPECT_EQ(progress.GetItemText(CDlgProgress::IDC_PERCENT), "40%");
    progress.UserClick(ui::IDCANCEL);
  });
  m_ui.QueueAnswer(ui::IDOK, "Export annulé");
  std::string error;
  EXPECT_EQ(m_doc.ExportItra(PathOf("itra.txt"), trail, error), 1);
  EXPECT_EQ(updates, 1);
  const std::string text = Read("itra.txt");
  // The header and the nine runners before the tenth, where Cancel was seen.
  size_t lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  EXPECT_EQ(lines, 10u);
  EXPECT_NE(text.find("9\t01:00:09\tCoureur9"), std::string::npos);
  EXPECT_EQ(text.find("Coureur10"), std::string::npos);
}

TEST_F(ItraExportTest, CommandRefusesRacesNotStartedOrRelaysAndAddsTheExtension) {
  CCourse* trail = AddRace("Trail");
  AddRunner(trail, 1, "Dupont", "Jean", 0, Hms(1, 0, 0));
  m_doc.SetPathName("/data/Trail 2026.zel");

  trail->m_startTime.Clear();
  m_ui.QueueAnswer(ui::IDOK, "La course n'est pas démarrée !");
  m_doc.OnExportItra();

  trail->m_startTime = Hms(9, 0, 0);
  trail->m_nRaceType = CCourse::kRelay;
  m_ui.QueueAnswer(ui::IDOK, "La course est de type relais !");
  m_doc.OnExportItra();
  EXPECT_TRUE(m_ui.FileChoosers().empty());

  trail->m_nRaceType = CCourse::kIndividual;
  m_ui.QueueFile(PathOf("resultats"));
  m_ui.QueueAnswer(ui::IDOK, "Export terminé");
  m_doc.OnExportItra();
  ASSERT_EQ(m_ui.FileChoosers().size(), 1u);
  EXPECT_EQ(m_ui.FileChoosers()[0].fileName, "ITRA-Trail 2026-Trail.txt");
  EXPECT_NE(Read("resultats.txt").find("1\t01:00:00\tDupont"), std::string::npos);

  // A name with any extension is used as typed.
  m_ui.QueueFile(PathOf("resultats.itra"));
  m_ui.QueueAnswer(ui::IDOK, "Export terminé");
  m_doc.OnExportItra();
  EXPECT_FALSE(Read("resultats.itra").empty());
}

}  // namespace

namespace {

TEST_F(ItraExportTest, RaceShowingAnIntermediatePointIsRankedOnTheWholeRaceAndShowsItAgain) {
  CCourse* trail = AddRace("Trail", optest::Hms(9, 0, 0));
  trail->m_wDetectorCount = 2;
  trail->GetDetector(0).m_strId = "COL";
  trail->GetDetector(0).m_wRole = CDozDetector::kRoleIntermediate;
  trail->GetDetector(1).m_strId = "ARR";
  trail->GetDetector(1).m_wRole = CDozDetector::kRoleArrival;
  for (int d = 0; d < 2; ++d) trail->GetDetector(d).m_referenceTime = trail->m_startTime;
  // The climber leads at the pass, the runner wins at the finish.
  CRunner* climber = AddRunner(trail, 1, "Grimpeur", "A", 0);
  climber->m_passings.push_back(std::make_unique<CIntermChrono>(optest::Hms(10, 0, 0), "COL", 1));
  climber->m_passings.push_back(std::make_unique<CIntermChrono>(optest::Hms(12, 0, 0), "ARR", 1));
  CRunner* runner = AddRunner(trail, 2, "Coureur", "B", 0);
  runner->m_passings.push_back(std::make_unique<CIntermChrono>(optest::Hms(10, 10, 0), "COL", 2));
  runner->m_passings.push_back(std::make_unique<CIntermChrono>(optest::Hms(11, 30, 0), "ARR", 2));
  const CIntermDesc atThePass(-1, 1, 0, 1);
  trail->m_timedSection = atThePass;
  trail->RecomputeRunnerResults(m_doc.GetRunnerList());
  m_doc.RecomputeRunnerRanks();
  ASSERT_EQ(climber->m_wGeneralRank, 1);

  m_ui.QueueAnswer(ui::IDOK, "Export terminé");
  std::string error;
  ASSERT_EQ(m_doc.ExportItra(PathOf("itra.txt"), trail, error), 1);
  EXPECT_EQ(Read("itra.txt"),
            "Ranking\tTime\tFamily name\tFirst name\tGender\tBirthdate\tNationality\tBib number"
            "\tCity\r\n"
            "1\t02:30:00\tCoureur\tB\tM\t\tFRA\t2\t\r\n"
            "2\t03:00:00\tGrimpeur\tA\tM\t\tFRA\t1\t\r\n");
  EXPECT_EQ(trail->m_timedSection, atThePass);
  EXPECT_EQ(climber->m_wGeneralRank, 1);
  EXPECT_EQ(climber->GetOfficialTime(), optest::Hms(10, 0, 0));
}

}  // namespace
