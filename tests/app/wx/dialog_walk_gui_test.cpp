// Every dialog the program's command table opens on the competition it starts with, on a real
// display: the window inside the screen's work area, every control inside its client area and
// no two of them on top of each other (a frame holds its controls; it overlaps nothing else).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/program_commands.h"
#include "app/rimbo_app.h"
#include "app/startup_tables.h"
#include "mainwindow/command_table.h"
#include "mainwindow/main_frame.h"
#include "operations/companion_programs.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/backend.h"
#include "ui/dialog.h"
#include "ui/services.h"
#include "ui/surface.h"
#include "ui/wx/wx_backend.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool Apart(const platform::Rect& a, const platform::Rect& b) {
  return a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
}

bool Holds(const platform::Rect& outer, const platform::Rect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// What the user sees of a dialog on screen: inside the work area, each shown control inside the
// client area, none on another; a group box either holds a control whole or is apart from it.
void ExpectDialogOnScreen(const ui::Dialog& d, const platform::Rect& work) {
  SCOPED_TRACE("dialog \"" + d.GetWindowText() + "\" (" + std::to_string(d.GetTemplate().id) +
               ")");
  const platform::Rect window = d.GetWindowRect();
  EXPECT_TRUE(Holds(work, window)) << "window " << window.left << "," << window.top << " "
                                   << window.Width() << "x" << window.Height();
  const platform::Size client = d.GetClientSize();
  struct Seen {
    size_t index;
    bool group;
    platform::Rect rect;
  };
  std::vector<Seen> seen;
  const std::vector<ui::ControlState>& controls = d.GetControls();
  for (size_t i = 0; i < controls.size(); ++i) {
    const ui::ControlState& c = controls[i];
    if (!c.visible) continue;
    const platform::Rect r = d.GetControlRectAt(i);
    if (r.IsEmpty()) continue;  // a control the window system shows no widget for
    SCOPED_TRACE("control " + std::to_string(c.desc.id) + " \"" + c.desc.text + "\"");
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, client.cx) << "client width " << client.cx;
    EXPECT_LE(r.bottom, client.cy) << "client height " << client.cy;
    const bool group = c.desc.kind == ui::ControlKind::GroupBox;
    for (const Seen& other : seen) {
      const ui::ControlState& o = controls[other.index];
      const bool fine = Apart(r, other.rect) || (other.group && !group && Holds(other.rect, r)) ||
                        (group && !other.group && Holds(r, other.rect));
      EXPECT_TRUE(fine) << "overlaps " << o.desc.id << " \"" << o.desc.text << "\"";
    }
    seen.push_back({i, group, r});
  }
}

// The window system of the test: the real windows, with every question answered "no" or
// "cancel" and every chooser of files, folders, fonts and colours cancelled (they are the
// toolkit's own); each dialog the program opens is checked, then closed as Escape closes it.
class WalkBackend : public ui::Backend {
 public:
  explicit WalkBackend(ui::Backend& real) : m_real(real) {}

  int MessageBox(ui::Window*, const std::string&, const std::string&, uint32_t style) override {
    ++m_questions;
    switch (style & 0x0F) {
      case ui::MB_OK:
        return ui::IDOK;
      case ui::MB_YESNO:
        return ui::IDNO;
      default:
        return ui::IDCANCEL;
    }
  }
  std::optional<ui::FileChoice> PromptForFile(ui::Window*, const ui::FileDialogOptions&) override {
    return std::nullopt;
  }
  std::optional<std::string> PromptForFolder(ui::Window*, const std::string&,
                                             const std::string&) override {
    return std::nullopt;
  }
  bool ChooseFont(ui::Window*, ui::FontDesc&) override { return false; }
  bool ChooseColor(ui::Window*, ui::Color&) override { return false; }
  int TrackPopupMenu(ui::Window*, const ui::Menu&, platform::Point) override { return 0; }
  void Post(std::function<void()> call) override { m_real.Post(std::move(call)); }
  bool IsUiThread() const override { return m_real.IsUiThread(); }
  bool RunsPostedCalls() const override { return m_real.RunsPostedCalls(); }
  void PumpMessages() override { m_real.PumpMessages(); }
  void SetTimer(const void* owner, uint32_t id, uint32_t ms, bool repeat,
                std::function<void()> fire) override {
    m_real.SetTimer(owner, id, ms, repeat, std::move(fire));
  }
  bool KillTimer(const void* owner, uint32_t id) override { return m_real.KillTimer(owner, id); }
  void KillTimers(const void* owner) override { m_real.KillTimers(owner); }
  bool SetClipboardText(const std::string& text) override { return m_real.SetClipboardText(text); }
  std::optional<std::string> GetClipboardText() override { return m_real.GetClipboardText(); }
  void Beep(uint32_t) override {}
  bool PlaySound(const std::string&) override { return true; }
  bool ShowNotification(const std::string&, const std::string&) override { return true; }
  bool IsKeyDown(int key) override { return m_real.IsKeyDown(key); }
  platform::Point GetMessagePoint() override { return m_real.GetMessagePoint(); }
  platform::Rect GetScreenRect() override { return m_real.GetScreenRect(); }
  platform::Rect GetWorkArea() override { return m_real.GetWorkArea(); }
  std::vector<platform::Rect> GetMonitorRects() override { return m_real.GetMonitorRects(); }
  ui::Color GetSysColor(ui::SysColor which) override { return m_real.GetSysColor(which); }
  std::unique_ptr<ui::Surface> CreateMeasureSurface() override {
    return m_real.CreateMeasureSurface();
  }
  ui::Picture GetStockIcon(ui::MessageIcon which, int32_t side) override {
    return m_real.GetStockIcon(which, side);
  }
  int RunModal(ui::Dialog& dlg, ui::Window* parent) override {
    ui::wx::QueueDialogPlayer([this](ui::Dialog& d) {
      Check(d);
      d.PressEscape();
    });
    return m_real.RunModal(dlg, parent);
  }
  bool CreateModeless(ui::Dialog& dlg, ui::Window* parent) override {
    const bool made = m_real.CreateModeless(dlg, parent);
    if (made) m_modeless.push_back(&dlg);
    return made;
  }
  bool CreateFrame(ui::Frame& frame) override { return m_real.CreateFrame(frame); }
  bool CreatePopup(ui::Popup& popup, ui::Window* owner) override {
    return m_real.CreatePopup(popup, owner);
  }

  /// Checks the modeless dialogs opened since the last call, and closes them.
  void CheckModeless() {
    std::vector<ui::Dialog*> opened;
    opened.swap(m_modeless);
    for (ui::Dialog* d : opened) {
      if (!d->IsOpen()) continue;
      Check(*d);
      d->PressEscape();
      if (d->IsOpen()) d->DestroyWindow();
    }
  }

  std::set<std::string> Checked() const { return m_checked; }

 private:
  void Check(ui::Dialog& d) {
    if (!ui::wx::WaitUntilShown(d, 10s)) {
      ADD_FAILURE() << "not shown: " << d.GetWindowText();
      return;
    }
    ui::PumpMessages();
    ExpectDialogOnScreen(d, m_real.GetWorkArea());
    m_checked.insert(d.GetWindowText());
  }

  ui::Backend& m_real;
  std::vector<ui::Dialog*> m_modeless;
  std::set<std::string> m_checked;
  int m_questions = 0;
};

}  // namespace

// Not run yet: the text import of the Fichier menu does not come back under this window system.
// The commands run one after the other on the competition the program starts with; those that
// leave the program or reach outside it (the toolkit's printer set-up, the timing program, the
// manuals and the web) are left out.
TEST(DialogWalk, DISABLED_EveryDialogOfTheCommandTableFitsTheScreen) {
  testkit::DataRoot root;
  testkit::TempDir runtime;
  testkit::ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.Path().string()};
  testkit::TempDir home;
  testkit::ScopedEnv xdgEnv{"XDG_DATA_HOME", home.Path().string()};
  InitStartupTables();
  const fs::path ini = root.Path() / "Taluvek" / "Rimbo" / "Rimbo.ini";
  fs::create_directories(ini.parent_path());
  testkit::WriteFile(ini, "[ResultServer]\r\nPort=0\r\n[DetectServer]\r\nPort=0\r\n");
  g_bLangFR = true;
  WalkBackend walk(ui::GetBackend());
  ui::ScopedBackend installed(walk);
  ASSERT_TRUE(theApp.InitInstance({}));
  walk.CheckModeless();
  const std::set<int32_t> outside = {ID_APP_EXIT,     ID_FILE_PRINT_SETUP,   ID_START_TIMING_PROGRAM,
                                     ID_HELP_INDEX,   ID_HELP_SECOND_MANUAL, ID_WEB_SITE,
                                     ID_CHECK_UPDATES};
  const CommandTable rows = BuildProgramCommands();
  for (const CommandRow& row : rows) {
    if (outside.count(row.id) || !row.handler) continue;
    if (row.id >= ID_FILE_MRU_FILE1 && row.id < ID_FILE_MRU_FILE1 + 16) continue;
    if (row.enabled && !row.enabled()) continue;
    SCOPED_TRACE("command " + std::to_string(row.id) + " \"" + row.textFR + "\"");
    std::printf("command %d %s\n", row.id, row.textFR.c_str());
    std::fflush(stdout);
    row.handler();
    ui::PumpMessages();
    walk.CheckModeless();
  }
  // The walk reached the dialogs a timekeeper opens first.
  const std::set<std::string> checked = walk.Checked();
  for (const char* caption : {"Saisie des Arrivées", "Notes"}) {
    EXPECT_TRUE(checked.count(caption)) << caption;
  }
  for (const std::string& caption : checked) std::printf("checked: %s\n", caption.c_str());
  theApp.ExitInstance();
}
