/*
 * Drives a main frame as a user would, through menu commands, keys, moves and the close button,
 * with the headless backend in place of a window system. SetUp fills the menus, tool bar, status
 * panes and key table and then creates the frame; TestFrame overrides the frame's hooks to record
 * what reaches them. The tests compare that record with what the frame reports about itself.
 */
#include "ui/frame.h"

#include <gtest/gtest.h>

#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using namespace std::chrono_literals;

enum : int32_t {
  ID_FILE_OPEN = 57601,
  ID_VIEW_RUNNERS = 32771,
  ID_SERVER_INFO = 32500,
  // Appears in the key table only, with no menu item or tool.
  ID_HIDDEN_RELOAD = 32303,
};

class TestFrame : public ui::Frame {
 public:
  // While set, OnCloseRequest refuses to close the frame.
  bool busy = false;
  std::vector<int32_t> commands;
  int placements = 0;
  int ticks = 0;

 protected:
  bool OnCommand(int32_t id) override {
    // Commands the frame refuses never get here, so the list holds just those that ran.
    commands.push_back(id);
    return true;
  }
  bool OnCloseRequest() override { return !busy; }
  void OnPlacementChanged() override { ++placements; }
  void OnTimer(uint32_t) override { ++ticks; }
};

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Menu bar;
    bar.AppendSubMenu("&Fichier", {{.id = ID_FILE_OPEN, .text = "&Ouvrir...\tCtrl+O"}});
    bar.AppendSubMenu("&Voir", {{.id = ID_VIEW_RUNNERS, .text = "Coureurs", .checked = true},
                                {.id = ID_SERVER_INFO, .text = "Clients\tCtrl+K"}});
    frame.SetMenuBar(std::move(bar));
    frame.SetToolBar({{.id = ID_FILE_OPEN, .tip = "Ouvrir"},
                      {.kind = ui::ToolKind::Separator},
                      {.id = ID_VIEW_RUNNERS, .tip = "Coureurs", .kind = ui::ToolKind::Check}});
    frame.SetStatusPanes({{.id = 0}, {.id = 59142, .width = 160}, {.id = 59143, .width = 80}});
    frame.SetAccelerators({{ui::ACC_CTRL, 'O', ID_FILE_OPEN},
                           {ui::ACC_CTRL, 'K', ID_SERVER_INFO},
                           {ui::ACC_CTRL | ui::ACC_ALT, ui::KEY_F1, ID_HIDDEN_RELOAD}});
    ASSERT_TRUE(frame.Create());
  }
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed{backend};
  // Declared last, so it is destroyed first, while the backend is still installed.
  TestFrame frame;
};

TEST_F(FrameTest, CommandsComeFromMenusToolsAndAccelerators) {
  EXPECT_TRUE(frame.UserCommand(ID_FILE_OPEN));
  EXPECT_TRUE(frame.UserKey(ui::ACC_CTRL, 'K'));
  EXPECT_TRUE(frame.UserKey(ui::ACC_CTRL | ui::ACC_ALT, ui::KEY_F1)) << "accelerator-only command";
  EXPECT_FALSE(frame.UserKey(ui::ACC_SHIFT, 'K'));
  EXPECT_FALSE(frame.UserCommand(12345));
  // One call switches the command off everywhere: in the menu, for its key and on its tool bar
  // button.
  frame.EnableCommand(ID_FILE_OPEN, false);
  EXPECT_FALSE(frame.UserCommand(ID_FILE_OPEN));
  EXPECT_FALSE(frame.UserKey(ui::ACC_CTRL, 'O')) << "a disabled command is not run by its key";
  EXPECT_FALSE(frame.GetToolBar()[0].enabled);
  // Three of the calls above ran; the wrong modifier, the unknown id and the two disabled attempts
  // left no entry.
  EXPECT_EQ(frame.commands, (std::vector<int32_t>{ID_FILE_OPEN, ID_SERVER_INFO, ID_HIDDEN_RELOAD}));
  frame.CheckCommand(ID_VIEW_RUNNERS, false);
  EXPECT_FALSE(frame.IsCommandChecked(ID_VIEW_RUNNERS));
  EXPECT_FALSE(frame.GetToolBar()[2].checked);
  EXPECT_TRUE(frame.SetMenuItemText(ID_SERVER_INFO, "Serveur"));
  EXPECT_EQ(frame.GetMenuBar().FindItem(ID_SERVER_INFO)->text, "Serveur");
  EXPECT_FALSE(frame.SetMenuItemText(4, "x"));
}

TEST_F(FrameTest, CloseMayBeRefused) {
  frame.busy = true;
  EXPECT_FALSE(frame.UserClose());
  EXPECT_TRUE(frame.IsOpen());
  frame.busy = false;
  EXPECT_TRUE(frame.UserClose());
  EXPECT_FALSE(frame.IsOpen());
  EXPECT_FALSE(frame.UserCommand(ID_SERVER_INFO)) << "a closed frame runs nothing";
}

TEST_F(FrameTest, RestoredRectSurvivesMaximising) {
  frame.UserMoveResize({10, 10, 1270, 994});
  frame.UserMaximize(true);
  // Comes while maximised, so it must not replace the restored rectangle set two lines earlier.
  frame.UserMoveResize({0, 0, 1280, 1024});
  EXPECT_TRUE(frame.IsMaximized());
  EXPECT_EQ(frame.GetRestoredRect(), (platform::Rect{10, 10, 1270, 994}));
  frame.UserMaximize(false);
  EXPECT_FALSE(frame.IsMaximized());
  // Two moves and two changes of the maximised state, each reported once.
  EXPECT_EQ(frame.placements, 4);
}

TEST_F(FrameTest, StatusPanesAndTimers) {
  EXPECT_TRUE(frame.SetStatusText(1, "12 Coureurs (2 sel)"));
  EXPECT_EQ(frame.GetStatusText(1), "12 Coureurs (2 sel)");
  // SetUp made three panes, 0 to 2.
  EXPECT_FALSE(frame.SetStatusText(3, "x"));
  frame.SetTimer(8283, 200);
  backend.AdvanceTime(1000ms);
  // 1000 ms at 200 ms a tick gives five calls, even though time moves in one jump.
  EXPECT_EQ(frame.ticks, 5);
  frame.GetClientList().SetItemCount(3);
  EXPECT_EQ(frame.GetClientList().GetItemCount(), 3);
}

}  // namespace
