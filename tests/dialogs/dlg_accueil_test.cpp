#include "dialogs/dlg_accueil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/recording_surface.h"
#include "ui/services.h"

namespace {

class AccueilTest : public ::testing::Test {
 protected:
  ~AccueilTest() override { g_bLangFR = true; }

  testkit::ScopedClock m_clock{2026, 12, 14};
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
};

}  // namespace

// The window: the background's size, in the middle of the screen, above every window; still
// shown just before 13 seconds, hidden (not destroyed) at 13 seconds on the test clock.
TEST_F(AccueilTest, CentredOnTopAndHiddenAtThirteenSeconds) {
  m_ui.FollowClock(&m_clock.Clock());
  CDlgAccueil splash;
  ASSERT_TRUE(splash.Create());
  EXPECT_EQ(splash.GetTemplate().id, 150);
  EXPECT_TRUE(splash.GetTemplate().popup);
  const platform::Size size = splash.GetPictureSize();
  EXPECT_EQ(size, (platform::Size{480, 300}));
  const platform::Rect r = splash.GetWindowRect();
  EXPECT_EQ(r, (platform::Rect{(1280 - 480) / 2, (1024 - 300) / 2, (1280 + 480) / 2,
                               (1024 + 300) / 2}));
  // The painted surface covers the window from edge to edge: no margin around the picture.
  EXPECT_EQ(splash.GetClientSize(), size);
  EXPECT_EQ(splash.GetControlClientRect(CDlgAccueil::IDC_SURFACE),
            (platform::Rect{0, 0, size.cx, size.cy}));
  EXPECT_TRUE(splash.IsTopmost());
  EXPECT_TRUE(splash.IsWindowVisible());
  m_ui.AdvanceTime(std::chrono::milliseconds(12999));
  EXPECT_TRUE(splash.IsWindowVisible());
  m_ui.AdvanceTime(std::chrono::milliseconds(1));
  EXPECT_FALSE(splash.IsWindowVisible());
  EXPECT_TRUE(splash.IsOpen());
  EXPECT_FALSE(m_ui.HasTimer(&splash, CDlgAccueil::kHideTimer));
  splash.DestroyWindow();
}

// The texts drawn: the build, the product, the subtitle in the user's language (three lines in
// English too) and the version.
TEST_F(AccueilTest, PaintsTheTextsInTheUsersLanguage) {
  for (const bool french : {true, false}) {
    SCOPED_TRACE(french);
    g_bLangFR = french;
    CDlgAccueil splash;
    ASSERT_TRUE(splash.Create());
    const std::string subtitle = splash.GetSubtitle();
    EXPECT_EQ(subtitle, french ? "gestion\nde courses\nà pied" : "race\nmanagement\nsoftware");
    EXPECT_EQ(std::count(subtitle.begin(), subtitle.end(), '\n'), 2);
    ui::RecordingSurface surface({480, 300});
    splash.Paint(surface);
    std::string all;
    for (const std::string& t : surface.Texts()) all += t + "|";
    for (const char* text : {"u2111", "Rimbo", "4.60"})
      EXPECT_NE(all.find(text), std::string::npos) << text << " in " << all;
    for (const char* line : {french ? "gestion" : "race", french ? "à pied" : "software"})
      EXPECT_NE(all.find(line), std::string::npos) << line << " in " << all;
    splash.DestroyWindow();
  }
}
