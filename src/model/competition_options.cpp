#include "model/competition_options.h"

namespace {

std::atomic<const ICompetitionOptions*> g_pCompetitionOptions{nullptr};

}  // namespace

std::atomic<double> g_dMinDetectionDelta{60.0};
std::atomic<int32_t> g_bAveragesAsPace{0};

const ICompetitionOptions* GetCompetitionOptions() { return g_pCompetitionOptions.load(); }

void SetCompetitionOptions(const ICompetitionOptions* options) {
  g_pCompetitionOptions.store(options);
}
