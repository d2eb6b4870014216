/*
 * Takes one print preview through a session on screen: shown, moved to the next page, zoomed in
 * and closed, by command ids rather than by clicks. After each step events are handled for a fixed
 * time, then the screen is saved as a picture in the working directory. The printout's record of
 * calls is read last, once closing has added its end step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "demo_printout.h"
#include "testkit/testkit.h"
#include "ui/preview_window.h"
#include "ui/wx/wx_backend.h"

namespace {

using namespace std::chrono_literals;
using ui::PreviewWindow;

std::string PreviewPicture(const char* name) {
  return (std::filesystem::current_path() / name).string();
}

void ExpectPng(const std::string& path) {
  const std::string bytes = testkit::ReadFile(path);
  ASSERT_GT(bytes.size(), 1000u) << path;
  // A PNG file starts with the byte 0x89, so the letters are at offsets 1 to 3.
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
}

TEST(WxPreview, NextZoomAndCloseOnScreen) {
  demo::DemoPrintout printout;
  PreviewWindow preview(printout, false, 100);
  ASSERT_TRUE(preview.Start());
  ui::wx::ShowPreviewWindow(preview);
  // Let the window come up and paint.
  ui::wx::ProcessEventsUntil([] { return false; }, 800ms);
  EXPECT_TRUE(ui::wx::SaveScreenPicture(PreviewPicture("wx_preview_page1.png")));
  ExpectPng(PreviewPicture("wx_preview_page1.png"));

  EXPECT_TRUE(preview.OnCommand(PreviewWindow::ID_PREVIEW_NEXT));
  // The condition is never true, so events are handled for the whole 400 ms before the picture is
  // taken.
  ui::wx::ProcessEventsUntil([] { return false; }, 400ms);
  EXPECT_EQ(preview.GetPage(), 2);
  EXPECT_TRUE(ui::wx::SaveScreenPicture(PreviewPicture("wx_preview_next.png")));

  EXPECT_TRUE(preview.OnCommand(PreviewWindow::ID_PREVIEW_ZOOMIN));
  ui::wx::ProcessEventsUntil([] { return false; }, 400ms);
  EXPECT_EQ(preview.GetZoom(), 1);
  EXPECT_TRUE(ui::wx::SaveScreenPicture(PreviewPicture("wx_preview_zoom.png")));

  EXPECT_TRUE(preview.OnCommand(PreviewWindow::ID_PREVIEW_CLOSE));
  ui::wx::ProcessEventsUntil([] { return false; }, 400ms);
  EXPECT_FALSE(preview.IsOpen());
  EXPECT_TRUE(ui::wx::SaveScreenPicture(PreviewPicture("wx_preview_closed.png")));
  // The pages drawn on screen by the printout itself, then its end step.
  ASSERT_GE(printout.calls.size(), 3u);
  EXPECT_EQ(printout.calls.front(), "begin");
  EXPECT_NE(std::find(printout.calls.begin(), printout.calls.end(), "page 2"),
            printout.calls.end());
  EXPECT_EQ(printout.calls.back(), "end");
}

}  // namespace
