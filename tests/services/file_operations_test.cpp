#include "services/file_operations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using namespace std::chrono_literals;

// The desktop's opener is a script of the test that ends with the status given.
class ShellOpenTest : public ::testing::Test {
 protected:
  void Opener(int status) {
    testkit::WriteFile(m_bin / "xdg-open", "#!/bin/sh\nexit " + std::to_string(status) + "\n");
    std::filesystem::permissions(m_bin / "xdg-open", std::filesystem::perms::owner_all);
  }
  void SetUp() override { g_bLangFR = true; }

  testkit::DataRoot m_root;
  testkit::TempDir m_bin;
  testkit::ScopedEnv m_path{"PATH", m_bin.Path().string() + ":/usr/bin:/bin"};
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_backend{m_ui};
};

}  // namespace

// Nothing on the desktop could open it: xdg-open says so by its status, which is waited for
// off the user-interface thread and told there.
TEST_F(ShellOpenTest, AnOpenerThatFailsIsToldOnTheUserInterfaceThread) {
  Opener(3);
  EXPECT_TRUE(ShellOpen("/data/results.html")) << "the opener started";
  ASSERT_TRUE(m_ui.WaitForPostedCalls(1, 30s)) << "the failure was never posted";
  m_ui.QueueAnswer(ui::IDOK, "Impossible d'ouvrir /data/results.html");
  EXPECT_EQ(m_ui.RunPostedCalls(), 1u);
  EXPECT_EQ(m_ui.UnusedAnswers(), "");
}

TEST_F(ShellOpenTest, AMissingOpenerIsToldAtOnce) {
  testkit::ScopedEnv noOpener("PATH", m_bin.Path().string());
  m_ui.QueueAnswer(ui::IDOK, "xdg-utils");
  EXPECT_FALSE(ShellOpen("/data/results.html"));
  EXPECT_EQ(m_ui.UnusedAnswers(), "");
}
