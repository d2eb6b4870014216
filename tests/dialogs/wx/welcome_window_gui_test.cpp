#include <gtest/gtest.h>
#include <wx/image.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "dialogs/dlg_accueil.h"
#include "dialogs/wx/dialog_checks.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"

namespace {

using namespace std::chrono_literals;

std::string PicturePath(const char* name) {
  return (std::filesystem::current_path() / name).string();
}

// Pixels of a region of the picture that `accept` takes.
int CountPixels(const wxImage& image, const wxRect& region,
                const std::function<bool(int r, int g, int b)>& accept) {
  int n = 0;
  const wxRect inside = region.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
  for (int y = inside.GetTop(); y <= inside.GetBottom(); ++y) {
    for (int x = inside.GetLeft(); x <= inside.GetRight(); ++x) {
      if (accept(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y))) ++n;
    }
  }
  return n;
}

class WelcomeWindowGui : public ::testing::Test {
 protected:
  ~WelcomeWindowGui() override { g_bLangFR = true; }
  testkit::DataRoot m_root;
};

}  // namespace

// The welcome window on a real display, as the program opens it (modeless, before anything
// else): its picture from edge to edge, the product in purple, the subtitle in black, the badge,
// in both languages; never a black window.
TEST_F(WelcomeWindowGui, ShowsItsPictureAndTextsFromEdgeToEdge) {
  for (const bool french : {true, false}) {
    SCOPED_TRACE(french);
    g_bLangFR = french;
    CDlgAccueil splash;
    ASSERT_TRUE(splash.Create());
    ASSERT_TRUE(ui::wx::WaitUntilShown(splash, 10s));
    ui::PumpMessages();
    const platform::Size size = splash.GetPictureSize();
    ASSERT_EQ(size, (platform::Size{480, 300}));
    const platform::Rect window = splash.GetWindowRect();
    EXPECT_EQ(window.Width(), size.cx);
    EXPECT_EQ(window.Height(), size.cy);
    EXPECT_EQ(splash.GetClientSize(), size);
    EXPECT_EQ(splash.GetControlClientRect(CDlgAccueil::IDC_SURFACE),
              (platform::Rect{0, 0, size.cx, size.cy}));
    ExpectControlsInside(splash);
    EXPECT_TRUE(splash.IsTopmost());

    const std::string path = PicturePath(french ? "welcome_window.png" : "welcome_window_en.png");
    ASSERT_TRUE(ui::wx::SaveWindowPicture(splash, path));
    wxImage image;
    ASSERT_TRUE(image.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
    ASSERT_EQ(image.GetWidth(), size.cx);
    ASSERT_EQ(image.GetHeight(), size.cy);
    const wxRect whole(0, 0, size.cx, size.cy);
    const int area = size.cx * size.cy;
    EXPECT_LT(CountPixels(image, whole, [](int r, int g, int b) { return r + g + b < 30; }),
              area / 10)
        << "the window is painted, not black";
    // The running-track lanes in the left third: dark and light reds.
    EXPECT_GT(CountPixels(image, wxRect(0, 0, size.cx / 4, size.cy),
                          [](int r, int g, int b) { return r > 100 && g < 90 && b < 90; }),
              area / 20);
    // "Rimbo" in purple in the upper part of the right two thirds.
    const auto purple = [](int r, int g, int b) { return r < 140 && g < 60 && b > 110; };
    EXPECT_GT(CountPixels(image, wxRect(size.cx / 3, 0, size.cx * 2 / 3, size.cy / 3), purple),
              200);
    // The subtitle's three lines in black below it.
    const auto black = [](int r, int g, int b) { return r < 60 && g < 60 && b < 60; };
    for (int line = 0; line < 3; ++line) {
      SCOPED_TRACE(line);
      const int top = size.cy / 3 - 10 + line * 28;
      EXPECT_GT(CountPixels(image, wxRect(size.cx / 3, top, size.cx * 2 / 3, 28), black), 40);
    }
    // The badge's gold medal at the bottom right.
    EXPECT_GT(CountPixels(image, wxRect(size.cx - 80, size.cy - 70, 80, 70),
                          [](int r, int g, int b) { return r > 180 && g > 130 && b < 90; }),
              200);
    splash.DestroyWindow();
  }
}
