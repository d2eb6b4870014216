// The results for the athletics federation's software: the eLog individual file of one race of
// the competition of 60,000 runners (every runner of the list is visited), and the Logica relay
// file of 5,000 teams of 6 whose members are read from a relay-runner file of 30,000 runners.
// Each run is the whole writer once its questions are answered; the relay run reads the
// relay-runner file each time, as the command does.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench_competition.h"
#include "document/rimbo_doc.h"
#include "model/competition_options.h"
#include "model/interm_chrono.h"
#include "operations/export_logica.h"
#include "services/doc_locker.h"
#include "services/globals.h"

namespace {

using bench::Seconds;
using bench::TheCompetition;

constexpr int kTeams = 5000;
constexpr int kLegs = 6;

// The process id in the name keeps two benchmark processes running at once from writing over each
// other's files.
std::filesystem::path TempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("rimbo_logica_" + std::to_string(getpid()) + "_" + name);
}

// The lock is held only for the reading and released on return, before the writer is called with
// the number.
uint32_t Generation(CRimboDoc& doc) {
  CDocLocker lock("bench");
  return doc.GetRaceGeneration();
}

void BM_ELogIndividualExport(benchmark::State& state) {
  CRimboDoc& doc = TheCompetition().m_doc;
  CCourse* race = doc.GetRaceList().front().get();
  const std::string path = TempPath("elog.txt").string();
  int32_t lines = 0;
  for (auto _ : state) {
    const RunnerExportOutcome outcome =
        WriteLogicaFile(doc, path, race, Generation(doc), true, nullptr);
    // Leaving the loop after the error still reaches the removal of the file below.
    if (outcome.status != RunnerExportOutcome::kWritten) {
      state.SkipWithError("the eLog file was not written");
      break;
    }
    lines = outcome.lines;
  }
  state.counters["lines"] = lines;
  // The rate counts all the runners visited, while the counter "lines" holds only what the last
  // run wrote for the one race.
  state.SetItemsProcessed(state.iterations() * bench::kRunners);
  std::filesystem::remove(path);
}
BENCHMARK(BM_ELogIndividualExport)->Unit(benchmark::kMillisecond)->UseRealTime();

// The relay competition: one race of 5,000 teams timed at five relay points and the finish,
// one split definition per leg; the 30,000 members in a file of their own.
class RelayCompetition {
 public:
  // Writes the members' file first, in a scope of its own, so that this document is destroyed
  // before the relay competition becomes the current one.
  RelayCompetition() : m_membersPath(TempPath("members.zel")) {
    {
      CRimboDoc members;
      members.GetCourseList().push_back(std::make_unique<CCourse>());
      CCourse* race = members.GetCourseList().back().get();
      race->m_strName = "Relayeurs";
      for (int t = 1; t <= kTeams; ++t) {
        for (int m = 1; m <= kLegs; ++m) {
          members.AddRunner(std::make_unique<CRunner>(true));
          CRunner& r = *members.GetRunnerList().back();
          r.m_pCourse = race;
          // Team number times ten plus leg: team 12, leg 3 gives 123. With six legs the last digit
          // never carries over, so the numbers are unique, and the team's passings below carry the
          // same ones.
          r.m_nBib = t * 10 + m;
          r.m_strLastName = "MEMBRE" + std::to_string(t);
          r.m_strFirstName = "Relayeur " + std::to_string(m);
          r.m_wSex = static_cast<uint16_t>((t + m) % 2);
          r.SetCategory(static_cast<uint16_t>(7 + (t * m) % 4));
        }
      }
      // A failed save is only noted here; the benchmark checks it before its loop and stops with
      // an error.
      m_saved = members.SaveDocument(m_membersPath.string(), false);
    }
    g_pCurrentDoc = &m_doc;
    SetCompetitionOptions(&m_doc);
    m_doc.GetCourseList().push_back(std::make_unique<CCourse>());
    m_race = m_doc.GetCourseList().back().get();
    m_race->m_strName = "Ekiden";
    m_race->m_nRaceType = CCourse::kRelay;
    m_race->m_dDistance = 42.195;
    m_race->m_nRelayNumbering = 0;
    m_race->m_startTime = Seconds(9 * 3600);
    m_race->m_strRelayMembersFile = m_membersPath.string();
    for (int d = 0; d < kLegs; ++d) {
      CDozDetector& detector = m_race->GetDetector(d);
      detector.m_strId = d + 1 < kLegs ? "R" + std::to_string(d + 1) : "ARR";
      detector.m_wRole =
          d + 1 < kLegs ? CDozDetector::kRoleIntermediate : CDozDetector::kRoleArrival;
      // Distances add up from the start: 7.0325 at R1, 14.065 at R2, the full 42.195 at ARR.
      detector.m_dFirstDistance = 42.195 * (d + 1) / kLegs;
      detector.m_referenceTime = m_race->m_startTime;
      CTriClassement& split = m_race->m_splits[static_cast<size_t>(d)];
      split.m_strLabel = "Relais " + std::to_string(d + 1);
      // Each leg runs from the previous detector to its own, with -1 for the open end: leg 1 is
      // (-1, 0), leg 3 is (1, 2), leg 6 is (4, -1).
      split.m_section = CIntermDesc(d - 1, 1, d + 1 < kLegs ? d : -1, 1);
    }
    m_race->m_wDetectorCount = kLegs;
    for (int t = 1; t <= kTeams; ++t) {
      m_doc.AddRunner(std::make_unique<CRunner>(true));
      CRunner& team = *m_doc.GetRunnerList().back();
      team.m_pCourse = m_race;
      team.m_nBib = t;
      team.m_strLastName = "EQUIPE " + std::to_string(t);
      team.m_strFirstName = "-";
      double at = 0;
      for (int d = 0; d < kLegs; ++d) {
        // Leg times come from a formula, not a random draw, and lie between 1,200 and 2,099 s.
        // Team 1 takes 1,237 s, then 1,248 s, so it passes R1 at 9:20:37 and R2 at 9:41:25.
        at += 1200.0 + (t * 37 + d * 11) % 900;
        team.m_passings.push_back(std::make_unique<CIntermChrono>(
            m_race->m_startTime + Seconds(at), m_race->GetDetector(d).m_strId, t * 10 + d + 1));
      }
      // Called once all six passings are in, so that the results rest on the complete set.
      team.RecomputeResults();
    }
  }
  ~RelayCompetition() {
    // Cleared only if it still points here: the global would otherwise outlive the document, while
    // another competition made current since is left alone.
    if (g_pCurrentDoc == &m_doc) g_pCurrentDoc = nullptr;
    std::filesystem::remove(m_membersPath);
  }

  CRimboDoc m_doc;
  // Not owned: it points into the race list of m_doc and is valid only as long as that race stays
  // there.
  CCourse* m_race = nullptr;
  std::filesystem::path m_membersPath;
  bool m_saved = false;
};

void BM_LogicaRelayExport(benchmark::State& state) {
  // Built at the first call and kept until the program ends, so the members' file is still there
  // when the library calls this function again.
  static RelayCompetition relay;
  if (!relay.m_saved) {
    state.SkipWithError("the relay-runner file was not written");
    return;
  }
  const std::string path = TempPath("logica-relay.txt").string();
  int32_t lines = 0;
  for (auto _ : state) {
    // Read inside the timed loop on purpose, so the cost of loading 30,000 members is part of each
    // figure.
    std::unique_ptr<CRimboDoc> loaded = relay.m_doc.LoadDocument(relay.m_membersPath.string());
    if (!loaded) {
      state.SkipWithError("the relay-runner file was not read");
      break;
    }
    // Takes over the loaded document and frees it at the end of each iteration, which is timed
    // too. It must outlive the writer's call, which gets only its address.
    LogicaMemberSource members(std::move(loaded));
    const RunnerExportOutcome outcome = WriteLogicaFile(
        relay.m_doc, path, relay.m_race, Generation(relay.m_doc), false, &members);
    if (outcome.status != RunnerExportOutcome::kWritten) {
      state.SkipWithError("the Logica relay file was not written");
      break;
    }
    lines = outcome.lines;
  }
  state.counters["teams"] = lines;
  // Counts members, 30,000 per run, so the rate is per relay runner and not per team.
  state.SetItemsProcessed(state.iterations() * kTeams * kLegs);
  std::filesystem::remove(path);
}
BENCHMARK(BM_LogicaRelayExport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
