#include "dialogs/dlg_runner_diploma_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/rimbo_doc.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/recording_surface.h"
#include "ui/services.h"

namespace {

using namespace std::chrono_literals;
using DlgRunnerDiplomaScreen = CDlgRunnerDiplomaScreen;

void Put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A 24-bit .bmp file of 4 x 2 red pixels, written field by field: file header, 40-byte
// information header, two rows of 12 bytes, bottom row first.
std::string RedBannerFile() {
  std::string bmp = "BM";
  Put32(bmp, 14 + 40 + 24);
  Put32(bmp, 0);
  Put32(bmp, 14 + 40);
  Put32(bmp, 40);
  Put32(bmp, 4);   // width
  Put32(bmp, 2);   // height, bottom-up
  Put16(bmp, 1);   // planes
  Put16(bmp, 24);  // bits per pixel
  Put32(bmp, 0);   // BI_RGB
  Put32(bmp, 24);
  Put32(bmp, 2835);
  Put32(bmp, 2835);
  Put32(bmp, 0);
  Put32(bmp, 0);
  for (int pixel = 0; pixel < 8; ++pixel) bmp += std::string("\x00\x00\xFF", 3);  // B, G, R
  return bmp;
}

// The backdrop on a 1280 x 1024 screen, with a stand-in station that records its opening.
class DiplomaScreenTest : public ::testing::Test {
 protected:
  DiplomaScreenTest() {
    m_ui.SetScreen({0, 0, 1280, 1024}, {0, 0, 1280, 1000}, {{0, 0, 1280, 1024}});
    SetCertificateStation([this](CRimboDoc& doc, const std::function<void()>& redrawBackdrop) {
      EXPECT_EQ(&doc, &m_doc);
      ++m_stations;
      m_topmostUnderStation = m_screen != nullptr && m_screen->IsTopmost();
      // The station's set-up closing asks for the backdrop again, while it is still open.
      ASSERT_TRUE(redrawBackdrop);
      redrawBackdrop();
      EXPECT_FALSE(m_screen != nullptr && m_screen->HasEnded());
    });
  }
  ~DiplomaScreenTest() override {
    SetCertificateStation({});
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  // Opens the backdrop; `look` sees it painted before the station's moment comes.
  void Run(const std::function<void(ui::Dialog&, const ui::RecordingSurface&)>& look) {
    DlgRunnerDiplomaScreen screen(&m_doc);
    m_screen = &screen;
    const int stations = m_stations;
    m_ui.QueueDialog(DlgRunnerDiplomaScreen::IDD, [&](ui::Dialog& d) {
      ui::RecordingSurface surface({1280, 1024});
      d.PaintArea(DlgRunnerDiplomaScreen::IDC_SURFACE, surface);
      look(d, surface);
      EXPECT_EQ(m_stations, stations) << "the station waits for the timer";
      m_ui.AdvanceTime(99ms);
      EXPECT_EQ(m_stations, stations);
      m_ui.AdvanceTime(1ms);
    });
    EXPECT_EQ(screen.DoModal(), ui::IDCANCEL);
    m_screen = nullptr;
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_dir;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
  DlgRunnerDiplomaScreen* m_screen = nullptr;
  int m_stations = 0;
  bool m_topmostUnderStation = true;
};

}  // namespace

// Without banners: a white, topmost window of the screen's size, its buttons hidden; after
// 100 ms the station opens over it (no longer topmost) and its end closes the backdrop.
TEST_F(DiplomaScreenTest, PlainWhiteScreenThenTheStationThenClosed) {
  Run([](ui::Dialog& d, const ui::RecordingSurface& surface) {
    EXPECT_TRUE(d.GetTemplate().popup);
    EXPECT_EQ(d.GetWindowRect(), (platform::Rect{0, 0, 1280, 1024}));
    EXPECT_TRUE(d.IsTopmost());
    EXPECT_FALSE(d.IsItemVisible(ui::IDOK));
    EXPECT_FALSE(d.IsItemVisible(ui::IDCANCEL));
    const std::vector<ui::DrawOp> fills = surface.OpsOf("fill");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, (platform::Rect{0, 0, 1280, 1024}));
    EXPECT_EQ(fills[0].color, ui::Rgb(255, 255, 255));
    EXPECT_TRUE(surface.OpsOf("picture").empty());
  });
  EXPECT_EQ(m_stations, 1);
  EXPECT_FALSE(m_topmostUnderStation);
}

// The banners at the top and the bottom of the screen, centred at their own height; a banner
// file that does not exist is left out without a message.
TEST_F(DiplomaScreenTest, DrawsTheBannersAndSkipsAMissingFile) {
  const std::string top = (m_dir.Path() / "haut.bmp").string();
  testkit::WriteFile(top, RedBannerFile());
  ASSERT_TRUE(WriteSettingString("RunnerDiploma", "TopImageFile", top));
  ASSERT_TRUE(WriteSettingString("RunnerDiploma", "BottomImageFile", top));
  Run([](ui::Dialog&, const ui::RecordingSurface& surface) {
    const std::vector<ui::DrawOp> pictures = surface.OpsOf("picture");
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].rect, (platform::Rect{638, 0, 642, 2}));
    EXPECT_EQ(pictures[1].rect, (platform::Rect{638, 1022, 642, 1024}));
  });
  ASSERT_TRUE(WriteSettingString("RunnerDiploma", "BottomImageFile",
                                 (m_dir.Path() / "absent.jpg").string()));
  Run([](ui::Dialog&, const ui::RecordingSurface& surface) {
    const std::vector<ui::DrawOp> pictures = surface.OpsOf("picture");
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].rect.top, 0);
  });
  EXPECT_EQ(m_stations, 2);
}
