/*
 * Holds one program-wide switch, atomic so that threads may read it while another changes it.
 */
#include "services/rule_checks.h"

#include <atomic>

namespace {
std::atomic<bool> g_thorough{false};
}  // namespace

bool ThoroughRuleChecks() { return g_thorough.load(std::memory_order_relaxed); }

bool SetThoroughRuleChecks(bool on) { return g_thorough.exchange(on); }
