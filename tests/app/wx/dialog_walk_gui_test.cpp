// Every dialog the program's command table opens on a competition under way, and every dialog
// template the program declares, on a real display: the window inside the screen's work area,
// every control inside its client area and no two of them on top of each other (a frame holds
// its controls; it overlaps nothing else).

#include <gtest/gtest.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/program_commands.h"
#include "app/rimbo_app.h"
#include "app/startup_tables.h"
#include "controls/command_table.h"
#include "dialogs/dlg_qualif.h"
#include "dialogs/dlg_team.h"
#include "document/rimbo_doc.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_view.h"
#include "model/chrono.h"
#include "model/course.h"
#include "model/runner.h"
#include "operations/companion_programs.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "timing/dlg_times.h"
#include "testkit/testkit.h"
#include "ui/backend.h"
#include "ui/dialog.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"
#include "ui/surface.h"
#include "ui/wx/wx_backend.h"
#include "ui/wx/wx_internal.h"

#include "dialog_layout_check.h"
#include "runner_with_passings.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using layout_check::ExpectDialogOnScreen;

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
      Close(d);
    });
    return m_real.RunModal(dlg, parent);
  }
  bool CreateModeless(ui::Dialog& dlg, ui::Window* parent) override {
    const bool made = m_real.CreateModeless(dlg, parent);
    if (made) m_modeless.push_back({&dlg, wxWeakRef<wxWindow>(ui::wx::WxWindowOf(&dlg))});
    return made;
  }
  bool CreateFrame(ui::Frame& frame) override { return m_real.CreateFrame(frame); }
  bool CreatePopup(ui::Popup& popup, ui::Window* owner) override {
    return m_real.CreatePopup(popup, owner);
  }

  /// Checks the modeless dialogs opened since the last call, and closes them.
  void CheckModeless() {
    std::vector<Modeless> opened;
    opened.swap(m_modeless);
    for (const Modeless& m : opened) {
      // Gone with its window already (a splash closing by itself): nothing left to check.
      if (!m.window || m.window->IsBeingDeleted()) continue;
      ui::Dialog* d = m.dialog;
      if (!d->IsOpen()) continue;
      Check(*d);
      Close(*d);
      if (d->IsOpen()) d->DestroyWindow();
    }
  }

  std::set<std::string> Checked() const { return m_checked; }

 private:
  // Escape, as a person leaves a dialog; a question with no Annuler (Oui/Non) is answered "Non".
  // The race chooser is answered OK: the dialog asked for the race comes next.
  static void Close(ui::Dialog& d) {
    if (d.GetWindowText() == "Sélection de course" && d.UserClick(ui::IDOK)) return;
    d.PressEscape();
    if (d.IsOpen() && !d.HasEnded() && d.HasControl(ui::IDNO)) d.UserClick(ui::IDNO);
  }

  void Check(ui::Dialog& d) {
    if (!ui::wx::WaitUntilShown(d, 10s)) {
      std::string texts;
      for (const ui::ControlState& c : d.GetControls()) texts += " \"" + c.text + "\"";
      ADD_FAILURE() << "not shown: " << d.GetWindowText() << texts;
      return;
    }
    ui::PumpMessages();
    ExpectDialogOnScreen(d, m_real.GetWorkArea());
    m_checked.insert(d.GetWindowText());
  }

  ui::Backend& m_real;
  struct Modeless {
    ui::Dialog* dialog;
    wxWeakRef<wxWindow> window;
  };
  std::vector<Modeless> m_modeless;
  std::set<std::string> m_checked;
  int m_questions = 0;
};


// A competition under way: a 10 km timed by detectors at the start, halfway and the finish, bib
// 12 seen at each of them (twice at the start and the finish); a 5 km timed by hand, three
// runners arrived and a fourth still running. The dialogs that want a race, a runner or
// detections open on it.
void SaveCompetitionUnderWay(const fs::path& file) {
  CRimboDoc doc;
  doc.m_strCompetitionName = "Foulées du Lac";
  apptest::AddRunnerWithPassings(doc);
  doc.GetCourseList().push_back(std::make_unique<CCourse>());
  doc.GetCourseList().back()->m_strName = "5 km";
  doc.GetCourseList().back()->m_startTime.SetTime(9, 0, 0, 0);
  for (int32_t bib = 101; bib <= 104; ++bib) {
    auto hand = std::make_unique<CRunner>(true);
    hand->m_pCourse = doc.GetCourseList().back().get();
    hand->m_nBib = bib;
    hand->m_strLastName = "COUREUR" + std::to_string(bib);
    // 104 is still running: the finish console opens for him.
    if (bib < 104) {
      CChrono arrival;
      arrival.SetTime(9, 30, bib - 100, 0);
      hand->SetRawTime(arrival);
    }
    doc.AddRunner(std::move(hand));
  }
  ASSERT_TRUE(doc.SaveDocument(file.string(), false));
}

}  // namespace

// The commands run one after the other on a competition under way, the runner list showing with
// bib 12 selected before each; those that leave the program, start a new competition or reach
// outside it (the toolkit's printer set-up, the timing program, the manuals and the web) are
// left out.
TEST(DialogWalk, EveryDialogOfTheCommandTableFitsTheScreen) {
  testkit::DataRoot root;
  testkit::TempDir runtime;
  testkit::ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.Path().string()};
  testkit::TempDir home;
  testkit::ScopedEnv xdgEnv{"XDG_DATA_HOME", home.Path().string()};
  testkit::TempDir work;
  const fs::path competition = work.Path() / "foulees.zel";
  ASSERT_NO_FATAL_FAILURE(SaveCompetitionUnderWay(competition));
  InitStartupTables();
  const fs::path ini = root.Path() / "Taluvek" / "Rimbo" / "Rimbo.ini";
  fs::create_directories(ini.parent_path());
  testkit::WriteFile(ini, "[ResultServer]\r\nPort=0\r\n[DetectServer]\r\nPort=0\r\n");
  g_bLangFR = true;
  WalkBackend walk(ui::GetBackend());
  ui::ScopedBackend installed(walk);
  ASSERT_TRUE(theApp.InitInstance({competition.string()}));
  walk.CheckModeless();
  const std::set<int32_t> outside = {ID_APP_EXIT,          ID_FILE_NEW,   ID_FILE_PRINT_SETUP,
                                     ID_START_TIMING_PROGRAM, ID_HELP_INDEX, ID_HELP_SECOND_MANUAL,
                                     ID_WEB_SITE,          ID_CHECK_UPDATES};
  const CommandTable rows = BuildProgramCommands();
  const auto runnersView = std::find_if(rows.begin(), rows.end(), [](const CommandRow& row) {
    return row.id == ID_VIEW_RUNNERS;
  });
  ASSERT_NE(runnersView, rows.end());
  for (const CommandRow& row : rows) {
    if (outside.count(row.id) || !row.handler) continue;
    if (row.id >= ID_FILE_MRU_FILE1 && row.id < ID_FILE_MRU_FILE1 + 16) continue;
    SCOPED_TRACE("command " + std::to_string(row.id) + " \"" + row.textFR + "\"");
    ASSERT_NE(g_pCurrentDoc, nullptr);
    ASSERT_NE(g_pMainView, nullptr);
    runnersView->handler();
    ui::PumpMessages();
    {
      CDocLocker lock("DialogWalk");
      CRunner* runner = g_pCurrentDoc->FindRunnerByNumber(12);
      ASSERT_NE(runner, nullptr);
      g_pMainView->SelectObjects({runner});
    }
    if (row.enabled && !row.enabled()) continue;
    std::printf("command %d %s\n", row.id, row.textFR.c_str());
    std::fflush(stdout);
    row.handler();
    ui::PumpMessages();
    walk.CheckModeless();
  }
  // The walk reached the dialogs a timekeeper opens first, and a runner's detections.
  const std::set<std::string> checked = walk.Checked();
  for (const char* caption :
       {"Saisie des Arrivées", "Notes", "Coureur", "Paramètres de la compétition"}) {
    EXPECT_TRUE(checked.count(caption)) << caption;
  }
  EXPECT_TRUE(std::any_of(checked.begin(), checked.end(), [](const std::string& caption) {
    return caption.find("tections du coureur") != std::string::npos;
  }));
  for (const std::string& caption : checked) std::printf("checked: %s\n", caption.c_str());
  theApp.ExitInstance();
}

// Every template the program declares, laid out as the template stands (before a dialog's own
// code fills, hides or moves anything), one after the other on the real display: those the walk
// above cannot reach without a team, a relay, an import file or a link under way are checked
// here too.
TEST(DialogTemplates, EveryDeclaredTemplateFitsTheScreen) {
  InitStartupTables();
  g_bLangFR = true;
  const std::vector<ui::DialogTemplateMaker>& makers = ui::DeclaredDialogTemplates();
  ASSERT_FALSE(makers.empty());
  const platform::Rect work = ui::GetBackend().GetWorkArea();
  std::set<int32_t> seen;
  for (ui::DialogTemplateMaker make : makers) {
    ui::DialogTemplate t = make();
    const int32_t id = t.id;
#if defined(__SANITIZE_ADDRESS__)
    // A web page's engine leaves threads that the leak checker's tracer crashes on at exit; its
    // window is laid out in the other builds.
    if (std::any_of(t.controls.begin(), t.controls.end(), [](const ui::ControlDesc& c) {
          return c.kind == ui::ControlKind::WebView;
        }))
      continue;
#endif
    SCOPED_TRACE("template " + std::to_string(id) + " \"" + t.caption + "\"");
    seen.insert(id);
    ui::Dialog d(std::move(t));
    ASSERT_TRUE(d.Create(nullptr));
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    ui::PumpMessages();
    ExpectDialogOnScreen(d, work);
    d.DestroyWindow();
    ui::PumpMessages();
  }
  std::printf("%zu templates laid out\n", makers.size());
  // Among them a team's dialog, which the walk does not reach, and the finish console.
  for (int32_t id : {CDlgTeam::IDD, CDlgTimes::IDD, CDlgQualif::IDD})
    EXPECT_TRUE(seen.count(id)) << id;
}
