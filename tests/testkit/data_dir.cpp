// The one file of the test kit that knows where the checkout lies: the other test sources do not
// change from one checkout to another, and a clean clone takes their objects from the compiler
// cache.

#include <filesystem>

#include "testkit/testkit.h"

namespace testkit {

std::filesystem::path DataDir() { return std::filesystem::path(RIMBO_TEST_DATA_DIR); }

}  // namespace testkit
