#include <gtest/gtest.h>

#include "ui/wx/wx_backend.h"

namespace {

// wxWidgets starts once for the whole test program, on the main thread.
class WxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "detections_gui_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(ui::wx::Initialize(argc, argv)) << "no display: run under xvfb-run";
    ui::wx::DisableAnimations();
  }
  void TearDown() override { ui::wx::Shutdown(); }
};

[[maybe_unused]] ::testing::Environment* const g_wx =
    ::testing::AddGlobalTestEnvironment(new WxEnvironment);

}  // namespace
