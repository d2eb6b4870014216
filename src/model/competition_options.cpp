/*
 * Keeps a process-wide options pointer and a per-thread override that wins while it is not null;
 * neither owns its object.
 */
#include "model/competition_options.h"

namespace {

std::atomic<const ICompetitionOptions*> g_pCompetitionOptions{nullptr};
thread_local const ICompetitionOptions* t_pThreadOptions = nullptr;

}  // namespace

std::atomic<double> g_dMinDetectionDelta{60.0};
std::atomic<int32_t> g_bAveragesAsPace{0};

const ICompetitionOptions* GetCompetitionOptions() {
  return t_pThreadOptions != nullptr ? t_pThreadOptions : g_pCompetitionOptions.load();
}

void SetCompetitionOptions(const ICompetitionOptions* options) {
  g_pCompetitionOptions.store(options);
}

const ICompetitionOptions* SetThreadCompetitionOptions(const ICompetitionOptions* options) {
  // The caller hands this back later to restore the choice, so overrides can nest.
  const ICompetitionOptions* previous = t_pThreadOptions;
  t_pThreadOptions = options;
  return previous;
}
