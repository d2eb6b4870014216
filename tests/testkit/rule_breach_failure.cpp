// Linked into every test program: a rule of threads and locks broken under the window system
// without a display (a box shown while the competition is held, a change of the competition
// inside a pump of a hold) fails the test that broke it, whichever thread broke it. The checks
// that cost a walk of the competition, never made on race day, run in every test.

#include <gtest/gtest.h>

#include <string>

#include "services/rule_checks.h"
#include "ui/headless/headless_backend.h"

namespace {

void FailRunningTest(const std::string& what) { ADD_FAILURE() << "Rule broken: " << what; }

// Installed before main() runs: the tests of every program are checked from their first.
const bool g_installed = [] {
  ui::headless::SetRuleBreachFailure(&FailRunningTest);
  static_cast<void>(SetThoroughRuleChecks(true));
  return true;
}();

}  // namespace
