// A setting read as the detection path does it (GetSettingInt from the settings file), beside a
// lookup in a hash map of the same keys: just after the file was written (under 2 seconds old),
// once it is older, and from the legacy store (the program's settings when no settings file is
// named). Goal: a read within 5 times the hash lookup.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "bench_data_root.h"
#include "platform/files.h"
#include "services/paths.h"
#include "services/settings.h"

namespace {

// A settings file of the size a program in use has: 40 sections of 12 keys.
void WriteSettingsFile(bool old) {
  std::string text;
  for (int s = 0; s < 40; ++s) {
    text += "[Section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 12; ++k)
      text += "Key" + std::to_string(k) + "=" + std::to_string(s * 100 + k) + "\r\n";
  }
  text += "[DetectServer]\r\nPort=8283\r\nBeep=1\r\n";
  std::FILE* file = std::fopen(g_strSettingsPath.c_str(), "wb");
  if (file == nullptr) std::exit(1);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  if (old) {
    const timespec times[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    utimensat(AT_FDCWD, g_strSettingsPath.c_str(), times, 0);
  }
}

double g_fresh = 0, g_old = 0, g_map = 0, g_legacy = 0;

void BM_SettingReadFreshFile(benchmark::State& state) {
  WriteSettingsFile(false);
  for (auto _ : state) benchmark::DoNotOptimize(GetSettingInt("DetectServer", "Beep", 0));
  g_fresh = 1;
}

void BM_SettingReadOldFile(benchmark::State& state) {
  WriteSettingsFile(true);
  for (auto _ : state) benchmark::DoNotOptimize(GetSettingInt("DetectServer", "Beep", 0));
  g_old = 1;
}

// The program's own settings: without a settings file, the legacy store's file.
void BM_SettingReadLegacyStore(benchmark::State& state) {
  const std::string file = g_strSettingsPath;
  g_strSettingsPath.clear();
  for (int s = 0; s < 40; ++s) {
    for (int k = 0; k < 12; ++k) {
      if (!WriteSettingInt("Section" + std::to_string(s), "Key" + std::to_string(k), k)) {
        state.SkipWithError("cannot write the legacy store");
      }
    }
  }
  if (!WriteSettingInt("DetectServer", "Beep", 1)) state.SkipWithError("cannot write");
  for (auto _ : state) benchmark::DoNotOptimize(GetSettingInt("DetectServer", "Beep", 0));
  g_strSettingsPath = file;
}

void BM_HashMapLookup(benchmark::State& state) {
  std::unordered_map<std::string, int> values;
  for (int s = 0; s < 40; ++s)
    for (int k = 0; k < 12; ++k)
      values["Section" + std::to_string(s) + "\nKey" + std::to_string(k)] = s * 100 + k;
  values["DetectServer\nBeep"] = 1;
  const std::string key = "DetectServer\nBeep";
  for (auto _ : state) benchmark::DoNotOptimize(values.find(key)->second);
  g_map = 1;
}

BENCHMARK(BM_SettingReadFreshFile)->Unit(benchmark::kNanosecond)->MinTime(0.5);
BENCHMARK(BM_SettingReadOldFile)->Unit(benchmark::kNanosecond)->MinTime(0.5);
BENCHMARK(BM_SettingReadLegacyStore)->Unit(benchmark::kNanosecond)->MinTime(0.5);
BENCHMARK(BM_HashMapLookup)->Unit(benchmark::kNanosecond)->MinTime(0.5);

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const double ns = run.GetAdjustedRealTime();
      const std::string name = run.benchmark_name();
      if (name.find("Fresh") != std::string::npos) g_fresh = ns;
      if (name.find("Old") != std::string::npos) g_old = ns;
      if (name.find("HashMap") != std::string::npos) g_map = ns;
      if (name.find("Legacy") != std::string::npos) g_legacy = ns;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const bench::DataRoot root;
  if (!root.Made()) return 1;
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (g_map > 0) {
    std::printf("\nA setting read: %.0f ns from a file under 2 s old (%.1fx a hash lookup), %.0f ns "
                "from an older one (%.1fx), %.0f ns from the legacy store (%.1fx); hash lookup "
                "%.1f ns (goal: within 5x)\n",
                g_fresh, g_fresh / g_map, g_old, g_old / g_map, g_legacy, g_legacy / g_map, g_map);
  }
  return 0;
}
