// Must not compile: the result of a settings write is dropped without saying so. Built only by
// the test that expects the build to refuse it.
#include "services/settings.h"

void RememberPort() { WriteSettingInt("ResultServer", "Port", 7931); }
