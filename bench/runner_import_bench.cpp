// Importing a registration file of 20,000 lines into a competition that already holds 20,000
// runners: half the lines update a runner found by its identifier, half create one; every line
// names its club and race. Updates of identified runners are switched on.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "services/globals.h"

namespace {

constexpr int kExisting = 20000;
constexpr int kLines = 20000;
constexpr int kClubs = 600;
constexpr int kRaces = 20;

const char* const kLastNames[] = {"MARTIN", "BERNARD", "THOMAS", "PETIT",  "ROBERT",
                                  "RICHARD", "DURAND", "DUBOIS", "MOREAU", "LAURENT"};
const char* const kFirstNames[] = {"Paul", "Anne", "Luc", "Marie", "Jean", "Zoé", "Hélène", "Éric"};

// A folder of its own for the data root (the run log) and the file.
struct Workspace {
  Workspace() {
    folder = std::filesystem::temp_directory_path() / ("rimbo-import-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    setenv("RIMBO_DATA_ROOT", folder.string().c_str(), 1);
    file = (folder / "registrations.txt").string();
    std::ofstream out(file, std::ios::binary);
    out << "ID\tNOM\tPRENOM\tSEXE\tNAISSANCE\tCLUB\tCOURSE\tNUMERO\tVILLE\tEMAIL\r\n";
    std::mt19937 random(20000);
    for (int i = 0; i < kLines; ++i) {
      // Even lines update runner i, odd lines bring runners the competition does not have.
      const int id = (i % 2 == 0) ? i : kExisting + i;
      char line[512];
      std::snprintf(line, sizeof line, "R%06d\t%s %d\t%s\t%c\t%d\tClub %d\tRace %d\t%d\tTown %d\tr%d@example.org\r\n",
                    id, kLastNames[random() % 10], id, kFirstNames[random() % 8],
                    random() % 2 ? 'M' : 'F', 1950 + static_cast<int>(random() % 55),
                    static_cast<int>(random() % (kClubs + 50)), static_cast<int>(random() % kRaces),
                    id + 1, static_cast<int>(random() % 500), id);
      out << line;
    }
  }
  ~Workspace() {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
  std::filesystem::path folder;
  std::string file;
};

// The competition before the import: 20,000 identified runners in 20 races and 600 clubs.
void FillCompetition(CRimboDoc& doc) {
  doc.DeleteContents();
  for (int c = 0; c < kClubs; ++c) {
    doc.GetTeamList().push_back(std::make_unique<CTeam>());
    doc.GetTeamList().back()->m_strName = "Club " + std::to_string(c);
  }
  for (int r = 0; r < kRaces; ++r) {
    doc.GetRaceList().push_back(std::make_unique<CCourse>());
    doc.GetRaceList().back()->m_strName = "Race " + std::to_string(r);
  }
  for (int i = 0; i < kExisting; ++i) {
    doc.AddRunner(std::make_unique<CRunner>(true));
    CRunner& runner = *doc.GetRunnerList().back();
    char id[16];
    std::snprintf(id, sizeof id, "R%06d", i);
    runner.EditDetails().m_strRunnerId = id;
    runner.m_strLastName = "RUNNER " + std::to_string(i);
    runner.m_strFirstName = "X";
    runner.m_nBib = i + 1;
    runner.m_pCourse = doc.GetRaceList()[static_cast<size_t>(i % kRaces)].get();
    runner.m_pTeam = doc.GetTeamList()[static_cast<size_t>(i % kClubs)].get();
  }
}

void BM_ImportRunnersFromText(benchmark::State& state) {
  static Workspace workspace;
  g_bUpdateImportedIdentifiedRunners = true;
  CRimboDoc doc;
  int32_t added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FillCompetition(doc);
    state.ResumeTiming();
    added = doc.ImportRunnersFromText(workspace.file, true, true);
    benchmark::DoNotOptimize(added);
  }
  if (added != kLines / 2 || doc.GetRunnerList().size() != kExisting + kLines / 2)
    state.SkipWithError("the import did not add one runner for every odd line");
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ImportRunnersFromText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
