// The exports a user runs take the competition lock only to copy the competition: a detection
// that arrives while their file is written is stored at once, and the file is the one the
// competition gave when the export started.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "export_fixture.h"
#include "model/interm_chrono.h"
#include "operations/club_exports.h"
#include "operations/customer_exports.h"
#include "operations/export_logica.h"
#include "operations/export_text_options.h"
#include "operations/publisher_texts.h"
#include "operations/races_json.h"
#include "operations/runner_exports.h"
#include "operations/team_exports.h"
#include "services/doc_locker.h"

namespace {

using optest::Hms;

// One export run by the test: true when it wrote the file at `path`.
using WriteExport = std::function<bool(const std::string& path, CCourse* race)>;

struct ExportCase {
  const char* name;
  const char* lockLabel;
  // The export shows a progress window.
  bool progress;
  WriteExport write;
  // The file shows the detection (the clubs and the races do not).
  bool showsDetections = true;
};

class ExportWhileDetectingTest : public optest::ExportTest {
 protected:
  bool Written(const RunnerExportOutcome& outcome) {
    return outcome.status == RunnerExportOutcome::kWritten;
  }
  std::vector<ExportCase> Cases() {
    const auto generation = [this] { return m_doc.GetRaceGeneration(); };
    return {
        {"detections file", "OnExportAsDozInput", true,
         [=, this](const std::string& path, CCourse* race) {
           return Written(WriteDetectionsFile(m_doc, path, race, generation(), "ARR"));
         }},
        {"FFS results", "OnExportFFS", true,
         [=, this](const std::string& path, CCourse* race) {
           int32_t withoutRace = 0;
           return Written(WriteFfsFile(m_doc, path, race, generation(), 0x10, withoutRace));
         }},
        {"UCI results", "TumiExportUciStuff", true,
         [=, this](const std::string& path, CCourse* race) {
           return Written(ExportUciResults(m_doc, path, race, generation(), false));
         }},
        {"UCI results with sprints", "TumiExportUciStuff", true,
         [=, this](const std::string& path, CCourse* race) {
           return Written(ExportUciResults(m_doc, path, race, generation(), true));
         }},
        {"press results", "TumiExportPressStuff", true,
         [=, this](const std::string& path, CCourse* race) {
           return Written(ExportGermanResults(m_doc, path, race, generation(), true, ""));
         }},
        {"Videotex text", "On3615Scratch", true,
         [=, this](const std::string& path, CCourse* race) {
           return Written(
               WritePublisherText(m_doc, PublisherText::kVideotex, path, race, generation()));
         }},
        {"SportInfo text", "OnSportInfo", true,
         [=, this](const std::string& path, CCourse* race) {
           return Written(
               WritePublisherText(m_doc, PublisherText::kSportInfo, path, race, generation()));
         }},
        {"Logica file", "ExportAnyLogica", true,
         [=, this](const std::string& path, CCourse* race) {
           return Written(WriteLogicaFile(m_doc, path, race, generation(), false, nullptr));
         }},
        {"eLog file", "ExportAnyLogica", true,
         [=, this](const std::string& path, CCourse* race) {
           return Written(WriteLogicaFile(m_doc, path, race, generation(), true, nullptr));
         }},
        {"Triathlon Liga", "TumiExportTriathlonLiga", false,
         [=, this](const std::string& path, CCourse* race) {
           return Written(WriteTriathlonLiga(m_doc, path, {race}, generation()));
         }},
        {"ITRA results", "OnExportItra", true,
         [this](const std::string& path, CCourse* race) {
           m_ui.QueueAnswer(ui::IDOK, "Export terminé");
           std::string error;
           return m_doc.ExportItra(path, race, error) == 1;
         }},
        {"FFPM results", "OnExportPM", false,
         [this](const std::string& path, CCourse* race) {
           std::string error;
           return m_doc.ExportPM(path, race, "", 0, error) == 1;
         }},
        {"FFTRI results", "OnExportFFTri", false,
         [this](const std::string& path, CCourse* race) {
           std::string error;
           return m_doc.ExportFFTri(path, race, "E", "R", "P", "D", 0x20000, error) == 1;
         }},
        {"club synthesis", "OnTeamResults", false,
         [this](const std::string& path, CCourse*) {
           m_ui.QueueFile(path);
           m_ui.QueueAnswer(ui::IDOK, "Export terminé");
           OnTeamResults(m_doc);
           return true;
         }},
        {"team ranking", "OnExportTeamClt", false,
         [this](const std::string& path, CCourse*) {
           m_ui.QueueFile(path);
           OnExportTeamClt(m_doc);
           return true;
         }},
        {"short team ranking", "TumiExportTeamClt", false,
         [this](const std::string& path, CCourse*) {
           m_ui.QueueFile(path);
           TumiExportTeamClt(m_doc);
           return true;
         }},
        {"clubs text", "OnExportTextTeams", false,
         [this](const std::string& path, CCourse*) {
           m_ui.QueueFile(path);
           m_ui.QueueAnswer(ui::IDOK, "Export terminé");
           ExportTextTeams(m_doc);
           return true;
         },
         false},
        {"races JSON", "ExportJsonRaces", false,
         [this](const std::string& path, CCourse*) {
           m_ui.QueueFile(path);
           m_ui.QueueAnswer(ui::IDOK, "Export JSON terminé");
           ExportJsonRaces(m_doc);
           return true;
         },
         false},
    };
  }
};

// For each export: the progress window (when it has one) is up before the copy, the copy is
// taken under the export's lock, a detection sent while the file is written reaches the
// competition at once, and the file is the one written without it, byte for byte; the next
// export has it.
TEST_F(ExportWhileDetectingTest, DetectionArrivingWhileTheFileIsWrittenIsStoredAtOnce) {
  m_doc.m_wTeamRunnerCount = 2;
  m_doc.m_nSubstituteCount = 0;
  m_doc.m_bExtraRunnersAsTeams = 0;
  for (const ExportCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
    m_doc.GetCourseList().clear();
    m_doc.GetTeamList().clear();
    CCourse* race = AddRace("Trail", Hms(9, 0, 0));
    race->m_dDistance = 12.5;
    optest::AddDetectors(*race, 2);
    m_doc.m_bHasDetections = 1;
    CTeam* north = AddClub("AC Nord");
    CTeam* south = AddClub("US Sud");
    CRunner* a = AddRunner(race, 1, "Alpin", "Anne", 1);
    a->m_pTeam = north;
    a->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 20, 0), "CP1", 1));
    a->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(10, 0, 0), "ARR", 1));
    CRunner* b = AddRunner(race, 2, "Berger", "Bruno", 0);
    b->m_pTeam = north;
    b->m_bStarted = 1;
    b->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 25, 0), "CP1", 2));
    CRunner* c3 = AddRunner(race, 3, "Cordier", "Carl", 0);
    c3->m_pTeam = south;
    c3->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(10, 20, 0), "ARR", 3));
    CRunner* d = AddRunner(race, 4, "Dumas", "Dora", 1);
    d->m_pTeam = south;
    d->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(10, 30, 0), "ARR", 4));

    const auto write = [&](const std::string& name) {
      EXPECT_TRUE(c.write(PathOf(name), race)) << name;
      return Read(name);
    };
    const std::string before = write("before.txt");
    ASSERT_FALSE(before.empty());

    int32_t positions = 0;
    CDlgProgress::SetUpdateObserver([&](CDlgProgress&) { ++positions; });
    int32_t positionsAtCopy = -1;
    std::string copiedUnder;
    std::optional<int32_t> pushed;
    std::string during;
    {
      const optest::StagesGuard stages(
          {[&] {
             positionsAtCopy = positions;
             if (const auto holder = GetDocLockHolder()) copiedUnder = holder->operation;
           },
           [&] { pushed = optest::PushFromAnotherThread(m_doc, 2, "ARR", Hms(10, 10, 0)); }});
      during = write("during.txt");
    }
    CDlgProgress::SetUpdateObserver({});
    if (c.progress) {
      EXPECT_GE(positionsAtCopy, 1) << "the progress window shows before the copy";
    }
    EXPECT_EQ(copiedUnder, c.lockLabel) << "the copy is taken under the export's lock";
    ASSERT_TRUE(pushed.has_value()) << "the file is written with the lock free";
    EXPECT_EQ(*pushed, 1);
    EXPECT_EQ(b->m_passings.size(), 2u) << "the detection reached the competition at once";
    EXPECT_EQ(during, before) << "the file is the competition at the copy";
    if (c.showsDetections) {
      EXPECT_NE(write("after.txt"), before) << "the next export has the detection";
    }
  }
}

}  // namespace

namespace {

// The exports that put the races with detectors on their whole course and recompute them take
// the competition lock for the copy only: the recomputing is done on the copy. The file is the
// one the recomputed competition gives, even when the competition's results and ranks are not
// recomputed yet; a race timed on part of its course is put back on its whole course in the
// competition itself, as these exports always left it.
// The exports of one line per runner written from a recomputed copy (RunRunnerExport).
const std::set<std::string> kRunnerExports = {"OnExportAsDozInput", "OnExportFFS",
                                              "TumiExportUciStuff", "TumiExportPressStuff",
                                              "On3615Scratch",      "OnSportInfo",
                                              "ExportAnyLogica"};

TEST_F(ExportWhileDetectingTest, FileHasTheResultsTheRecomputingGives) {
  for (const ExportCase& c : Cases()) {
    if (!kRunnerExports.contains(c.lockLabel)) continue;
    for (const bool partial : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (partial ? ", race timed to CP1" : ""));
      static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
      m_doc.GetCourseList().clear();
      CCourse* race = AddRace("Trail", Hms(9, 0, 0));
      race->m_dDistance = 12.5;
      optest::AddDetectors(*race, 1);
      m_doc.m_bHasDetections = 1;
      // Arrived in the reverse order of their bibs, their passings stored without the results
      // recomputed: the competition's times and ranks are those of before.
      for (int32_t bib = 1; bib <= 4; ++bib) {
        CRunner* runner = AddRunner(race, bib, "Coureur" + std::to_string(bib), "X", 0);
        runner->m_passings.push_back(
            std::make_unique<CIntermChrono>(Hms(9, 40, 0) - Hms(0, bib, 0), "CP1", bib));
        runner->m_passings.push_back(
            std::make_unique<CIntermChrono>(Hms(10, 30, 0) - Hms(0, bib, 0), "ARR", bib));
      }
      if (partial) race->m_timedSection.m_nToDetector = 1;
      ASSERT_TRUE(c.write(PathOf("stale.txt"), race));
      EXPECT_EQ(race->m_timedSection, CIntermDesc()) << "the race is on its whole course again";
      // Without a view to re-rank it later, the competition is recomputed and ranked afresh
      // at once, as the export always left it: the first arrived ranks first.
      EXPECT_EQ(m_doc.GetRunnerList().front()->m_nBib, 4);
      EXPECT_EQ(m_doc.GetRunnerList().front()->m_wGeneralRank, 1);
      ASSERT_TRUE(m_doc.RecomputeDetectorRaces());
      ASSERT_TRUE(c.write(PathOf("recomputed.txt"), race));
      EXPECT_EQ(Read("stale.txt"), Read("recomputed.txt"));
    }
  }
}

// Their progress window offers Cancel: pressed while the lines are written, it leaves the
// previous file as it was, no file of part of the runners, and the export is not written.
TEST_F(ExportWhileDetectingTest, CancelLeavesThePreviousFile) {
  for (const ExportCase& c : Cases()) {
    if (!kRunnerExports.contains(c.lockLabel)) continue;
    SCOPED_TRACE(c.name);
    static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
    m_doc.GetCourseList().clear();
    CCourse* race = AddRace("Trail", Hms(9, 0, 0));
    for (int32_t bib = 1; bib <= 4; ++bib)
      AddRunner(race, bib, "Coureur" + std::to_string(bib), "X", 0, Hms(1, 0, bib));
    testkit::WriteFile(m_dir / "export.txt", "previous\r\n");
    bool offered = false;
    int32_t cancelledAt = -1;
    CDlgProgress::SetUpdateObserver([&](CDlgProgress& progress) {
      offered = offered || progress.IsCancelEnabled();
      if (progress.GetPos() == 0 || cancelledAt >= 0) return;  // the window just opened
      cancelledAt = progress.GetPos();
      progress.UserClick(ui::IDCANCEL);
    });
    EXPECT_FALSE(c.write(PathOf("export.txt"), race));
    CDlgProgress::SetUpdateObserver({});
    EXPECT_TRUE(offered);
    EXPECT_EQ(cancelledAt, 25) << "Cancel pressed at the first runner";
    EXPECT_EQ(Read("export.txt"), "previous\r\n");
    EXPECT_TRUE(c.write(PathOf("export.txt"), race)) << "not cancelled, the file is written";
    EXPECT_NE(Read("export.txt"), "previous\r\n");
  }
}

}  // namespace
