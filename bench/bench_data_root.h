#pragma once

// A data root of the benchmark's own: the settings, the run's log and the files it writes go
// there, never into the user's. Removed with everything in it at the end of the run.

#include <cstdlib>

#include <filesystem>
#include <string>
#include <system_error>

#include <benchmark/benchmark.h>

#include "platform/files.h"
#include "services/paths.h"
#include "services/settings.h"

namespace bench {

class DataRoot {
 public:
  DataRoot() {
    char root[] = "/tmp/rimbo-bench-XXXXXX";
    if (mkdtemp(root) == nullptr) return;
    m_path = root;
    setenv("RIMBO_DATA_ROOT", root, 1);
    (void)platform::CreateFolders(GetCommonDataFolder());
    g_strSettingsPath = GetCommonDataFolder() + "/Rimbo.ini";
  }
  ~DataRoot() {
    if (m_path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  DataRoot(const DataRoot&) = delete;
  DataRoot& operator=(const DataRoot&) = delete;

  /// False when the folder could not be made: the benchmark must not run on the user's data.
  bool Made() const { return !m_path.empty(); }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

/// The whole main() of a benchmark that needs nothing but a data root of its own.
inline int RunInOwnDataRoot(int argc, char** argv) {
  const DataRoot root;
  if (!root.Made()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
