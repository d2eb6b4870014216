// rimbo32 itself in real windows (the wx backend; run it under xvfb-run) on the bench
// competition of 60,000 runners in 20 races, its runners spread over 2,000 clubs, opened from
// its file as the timekeeper opens it.
//
// 1. Every command of the program's table that the competition allows and that opens a window
//    is run as its menu item runs it, and timed from the command until its window is on screen,
//    painted, and the event loop is idle; then the window is closed with Escape (the close box,
//    then the toolkit's cancel, when Escape leaves it open). Aim: under 200 ms each.
// 2. The runner list as the user works it, each press timed until the list is painted again and
//    the loop is idle: Page Down, a sort by name and by time (header clicks), the race filter to
//    one race and back to all races; first on a quiet link, then beside a timing program sending
//    600 detection lines a second to the detection port on loopback. Aim: every press under
//    100 ms (the maximum is reported, not only the median).
// 3. (RIMBO_BENCH_PART=menus, on its own) Every command of "Imprimer" and of "Fichier >
//    Exporter..." beside the same timing program, every question answered as Enter answers it
//    and every file chooser with a new file of the run's folder: per command its time (until it
//    returned; a preview until painted), the link's p99 and maximum over the lines sent
//    meanwhile, and when a progress window showed and whether it offered Cancel. Aim: no
//    command leaves the link unanswered over 50 ms; one over 1 s shows its progress with Cancel.
//
// 4. (RIMBO_BENCH_PART=export, on its own) The background export as the program's own export
//    thread runs it every 20 s (the text file of the data folder's Exports, the default content)
//    and its transfer thread uploads it to an FTP server on loopback (the test kit's
//    ftp_server.py), beside the same timing program and the runner list on screen: the link's
//    p50, p99 and maximum over RIMBO_BENCH_SECONDS (60 unless set) with the export switched off,
//    then on, the uploads, the competition lock's long holds and the resident memory.
//    RIMBO_BENCH_ZEL_COPY=1 has each run save the competition file's copy first. Aim: p99
//    under 5 ms and max under 50 ms beside the export.
//
// Commands that are not windows, that change the whole competition, or that hand over to a
// file, another program or the network are listed with the reason they are not opened.
// Environment: RIMBO_BENCH_PRESSES (presses of each kind, default 40); RIMBO_BENCH_LEAVE_OUT
// (command ids not to run, between commas); RIMBO_BENCH_ONLY (part 3: only the commands whose
// menu path holds this text); RIMBO_BENCH_PART (list, windows, menus or export: that part only).

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app_commands.h"
#include "app/program_commands.h"
#include "app/rimbo_app.h"
#include "app/startup_tables.h"
#include "bench_answering_backend.h"
#include "bench_competition.h"
#include "bench_data_root.h"
#include "bench_export_watch.h"
#include "bench_loopback_ftp.h"
#include "bench_steady_link.h"
#include "controls/command_table.h"
#include "controls/dlg_progress.h"
#include "document/zel_file.h"
#include "federation/ftp_transfer.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_view.h"
#include "model/team.h"
#include "operations/split_rankings.h"
#include "operations/background_export.h"
#include "operations/companion_programs.h"
#include "operations/maintenance.h"
#include "operations/object_commands.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/sockets.h"
#include "printing/print_frame.h"
#include "printing/print_preview.h"
#include "printing/user_defined_print.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/settings.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"
#include "ui/wx/wx_internal.h"
#include "ui/wx/wx_list.h"
#ifdef RIMBO_BENCH_FTP
#include "federation/test_servers.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kClubs = 2000;
constexpr double kDialogAimMs = 200;
constexpr double kPressAimMs = 100;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// ---------------------------------------------------------------------------------------------
// The competition file

// The bench competition with 2,000 clubs and a name (a competition without one asks for its
// parameters when it opens), written where the program opens it. The document made here
// and the globals it sets never meet the program's: it is made in a child process.
bool WriteBenchFileHere(const std::string& path) {
  bench::Competition competition;
  CRimboDoc& doc = competition.m_doc;
  doc.m_strCompetitionName = "Bench 60000";
  bench::SpreadOverClubs(doc, kClubs);
  std::string error;
  if (!WriteCompetitionFile(doc, path, error)) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

bool WriteBenchFile(const std::string& path) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) std::_Exit(WriteBenchFileHere(path) ? 0 : 1);
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A TCP port nobody listens on now; 0 when none was found.
uint16_t FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) == 0) {
    port = ntohs(at.sin_port);
  }
  close(fd);
  return port;
}

// ---------------------------------------------------------------------------------------------
// Watching the windows

// When each top-level window was last painted (a paint of any of its children counts).
std::map<wxWindow*, Clock::time_point> g_painted;

class PaintFilter : public wxEventFilter {
 public:
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_PAINT) {
      if (auto* w = wxDynamicCast(event.GetEventObject(), wxWindow)) {
        const Clock::time_point now = Clock::now();
        g_painted[w] = now;
        if (wxWindow* top = wxGetTopLevelParent(w)) g_painted[top] = now;
      }
    }
    return Event_Skip;
  }
};

bool PaintedSince(wxWindow* w, Clock::time_point since) {
  const auto it = g_painted.find(w);
  return it != g_painted.end() && it->second >= since;
}

std::set<wxWindow*> ShownTopLevels() {
  std::set<wxWindow*> shown;
  for (wxWindow* w : wxTopLevelWindows) {
    if (w->IsShown() && !w->IsBeingDeleted()) shown.insert(w);
  }
  return shown;
}

// One command's run: the windows it shows are timed (the first one) and closed.
struct CommandWatch {
  bool armed = false;
  Clock::time_point start;
  std::set<wxWindow*> before;
  std::optional<double> ms;
  std::string title;
  bool fileChooser = false;
  // Windows shown, from when: one the toolkit draws itself (a file chooser) sends no paint.
  std::map<wxWindow*, Clock::time_point> seen;
  // Per window: when closing began and how far it went (1 Escape, 2 close box, 3 cancelled).
  std::map<wxWindow*, std::pair<Clock::time_point, int>> closing;
};
CommandWatch g_command;

// One press in the list: done at the first idle after the list's window painted again.
struct PressWatch {
  bool armed = false;
  Clock::time_point start;
  wxWindow* window = nullptr;
  std::optional<double> ms;
};
PressWatch g_press;

void SendEscape(wxWindow* w) {
  wxKeyEvent key(wxEVT_CHAR_HOOK);
  key.m_keyCode = WXK_ESCAPE;
  key.SetEventObject(w);
  w->GetEventHandler()->ProcessEvent(key);
}

// Escape first, as the timekeeper would; a window still there a second later gets its close
// box, then the toolkit's own cancel.
void CloseStep(wxWindow* w, Clock::time_point now) {
  auto [it, added] = g_command.closing.try_emplace(w, now, 0);
  auto& [since, stage] = it->second;
  if (!added && now - since < 1s) return;
  since = now;
  ++stage;
  wxTheApp->CallAfter([w, stage = stage] {
    if (ShownTopLevels().count(w) == 0) return;
    if (stage == 1) {
      SendEscape(w);
    } else if (stage == 2) {
      w->Close();
    } else if (auto* dialog = dynamic_cast<wxDialog*>(w); dialog && dialog->IsModal()) {
      dialog->EndModal(wxID_CANCEL);
    } else {
      w->Destroy();
    }
  });
}

// The system's file chooser runs the toolkit's own loop, where no idle event comes and no key
// reaches it from here: it is cancelled from the heartbeat as soon as it is modal.
void CancelFileChoosers() {
  if (!g_command.armed) return;
  for (wxWindow* w : wxTopLevelWindows) {
    auto* chooser = dynamic_cast<wxDialog*>(w);
    if (chooser == nullptr || !chooser->IsModal() ||
        !(w->IsKindOf(wxCLASSINFO(wxFileDialog)) || w->IsKindOf(wxCLASSINFO(wxDirDialog))))
      continue;
    g_command.fileChooser = true;
    g_command.title = platform::Utf8ToCp1252(w->GetLabel().utf8_string());
    chooser->EndModal(wxID_CANCEL);
    return;
  }
}

void OnIdle(wxIdleEvent& event) {
  event.Skip();
  const Clock::time_point now = Clock::now();
  if (g_press.armed && !g_press.ms && PaintedSince(g_press.window, g_press.start)) {
    g_press.ms = Ms(now - g_press.start);
  }
  if (!g_command.armed) return;
  for (wxWindow* w : ShownTopLevels()) {
    if (g_command.before.count(w)) continue;
    const Clock::time_point seen = g_command.seen.try_emplace(w, now).first->second;
    const bool chooser = w->IsKindOf(wxCLASSINFO(wxFileDialog)) || w->IsKindOf(wxCLASSINFO(wxDirDialog));
    if (chooser && g_command.title.empty()) {
      g_command.fileChooser = true;
      g_command.title = platform::Utf8ToCp1252(w->GetLabel().utf8_string());
    }
    if (!chooser && !PaintedSince(w, g_command.start)) {
      if (now - seen > 2s) CloseStep(w, now);
      continue;
    }
    if (!g_command.ms && !chooser) {
      g_command.ms = Ms(now - g_command.start);
      g_command.title = platform::Utf8ToCp1252(w->GetLabel().utf8_string());
    }
    CloseStep(w, now);
  }
}

bool NewWindowsLeft() {
  for (wxWindow* w : ShownTopLevels()) {
    if (!g_command.before.count(w)) return true;
  }
  return false;
}

bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  return ui::wx::ProcessEventsUntil(done, deadline);
}

// Lets the program settle: a short wait with every window it shows on its own closed.
void Settle(std::chrono::milliseconds quiet) {
  g_command = {};
  g_command.armed = true;
  g_command.start = Clock::now();
  // The main window stays; the toolkit's "top window" may be another one (the splash).
  g_command.before = {ui::wx::WxWindowOf(g_pMainFrame)};
  const Clock::time_point end = Clock::now() + quiet;
  RunUntil([&] { return Clock::now() >= end && !NewWindowsLeft(); }, 60s);
  g_command.armed = false;
}

// ---------------------------------------------------------------------------------------------
// The commands

// Commands that are not opened, each with its reason; every other row of the table is run.
struct NotOpened {
  int32_t id;
  const char* why;
};
const NotOpened kNotOpened[] = {
    {ID_FILE_NEW, "replaces the competition"},
    {ID_FILE_OPEN, "the system's file chooser, then reads a file"},
    {ID_FILE_SAVE, "writes the file, no window (the save is timed apart)"},
    {ID_FILE_SAVE_AS, "the system's file chooser, then writes a file"},
    {ID_FILE_IMPORT_TEXT, "the system's file chooser, then reads a file"},
    {ID_FILE_MERGE, "the system's file chooser, then reads a file"},
    {ID_IMPORT_LYNX, "the system's file chooser, then reads a file"},
    {ID_IMPORT_DETECTIONS, "the system's file chooser, then reads detections"},
    // The system's choosers run the toolkit's own loop, which nothing here can close.
    {ID_EXPORT_CLUB_SYNTHESIS, "the system's file chooser first, then writes a file"},
    {ID_EXPORT_TEAM_RANKING, "the system's file chooser first, then writes a file"},
    {ID_EXPORT_TEXT_TEAMS, "the system's file chooser first, then writes a file"},
    {ID_EXPORT_TEAMS, "the system's file chooser first, then writes a file"},
    {ID_EXPORT_SPORT_INFO, "the system's file chooser first, then writes a file"},
    {ID_EXPORT_VIDEOTEX, "the system's file chooser first, then writes a file"},
    {ID_EXPORT_JSON_RACES, "the system's file chooser first, then writes a file"},
    {ID_EXPORT_TRI_CLT, "the system's file chooser first, then writes a file"},
    {ID_COPY_TO_EXPORT_DISK, "saves the competition, then copies it to a disk"},
    {ID_APP_EXIT, "ends the program"},
    {ID_FILE_PRINT_SETUP, "the toolkit's printer set-up (no printer here)"},
    {ID_CHOOSE_PRINT_FONT, "the toolkit's font chooser (its own loop, not closed from here)"},
    {ID_PRINT_RACE_LIST, "prints at once, no window"},
    {ID_PRINT_CLUB_LIST, "prints at once, no window"},
    {ID_PRECOMPUTE_PAGES, "a switch, no window"},
    {ID_TOOLTIPS, "a switch, no window"},
    {ID_OBJ_DEL, "deletes the selected runner after a question"},
    {ID_VIEW_RUNNERS, "a list operation (timed below), no window"},
    {ID_VIEW_RACES, "changes the list shown, no window"},
    {ID_VIEW_CLUBS, "changes the list shown, no window"},
    {ID_VIEW_REFRESH, "a list operation, no window"},
    {ID_VIEW_LIST_TOP, "a list operation, no window"},
    {ID_VIEW_LIST_BOTTOM, "a list operation, no window"},
    {ID_NEXT_RUNNER_IN_ERROR, "a list operation, no window"},
    {ID_PREVIOUS_RUNNER_IN_ERROR, "a list operation, no window"},
    {ID_SELECT_ALL_ITEMS, "changes the selection, no window"},
    {ID_SELECT_CATEGORY_PODIUMS, "changes the selection, no window"},
    {ID_RELOAD_LOCALIZATION, "reads the texts again, no window"},
    {ID_NOTHING, "does nothing"},
    {ID_RESET_NUMBERS, "clears every bib after a question, no dialog"},
    {ID_DELETE_NO_NUMBERS, "deletes runners after a question, no dialog"},
    {ID_RESET_TIMES, "clears every time after a question, no dialog"},
    {ID_MARK_ALL_STARTED, "marks every runner after a question, no dialog"},
    {ID_MARK_NONE_STARTED, "marks every runner after a question, no dialog"},
    {ID_RECOMPUTE_CATEGORIES, "changes every category after a question, no dialog"},
    {ID_DELETE_PUSHED_TIMES, "deletes the pushed times after a question, no dialog"},
    {ID_INVERT_TEAMS_MARKERS, "changes every club at once, no window"},
    {ID_INVERT_TEAMS_NATIONS, "changes every club at once, no window"},
    {ID_START_TIMING_PROGRAM, "starts the timing program, another process"},
    {ID_HELP_INDEX, "opens the documentation in another program"},
    {ID_HELP_SECOND_MANUAL, "opens the documentation in another program"},
    {ID_WEB_SITE, "opens the web site in another program"},
    {ID_CHECK_UPDATES, "asks the publisher's server over the network"},
};

// Command ids left out of this run (RIMBO_BENCH_LEAVE_OUT, ids between commas): a window that
// takes minutes keeps the rest of the table and the list's figures from being measured.
bool LeftOutThisRun(int32_t id) {
  const char* list = std::getenv("RIMBO_BENCH_LEAVE_OUT");
  if (list == nullptr) return false;
  const std::string ids = std::string(",") + list + ",";
  return ids.find("," + std::to_string(id) + ",") != std::string::npos;
}

const char* WhyNotOpened(int32_t id) {
  if (LeftOutThisRun(id)) return "left out of this run (RIMBO_BENCH_LEAVE_OUT)";
  if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + kRecentFileCount)
    return "opens another competition";
  for (const NotOpened& n : kNotOpened) {
    if (n.id == id) return n.why;
  }
  return nullptr;
}

struct CommandResult {
  int32_t id = 0;
  std::string text;
  std::string outcome;  // the window's title, or why nothing was timed
  std::optional<double> ms;
};

std::string RowText(const CommandRow& row) {
  std::string text = row.menu.empty() ? std::string("(key)") : row.menu;
  text += " > " + StripMnemonic(row.textFR);
  if (row.key != 0) text += " [" + GetKeyText(row.modifiers, row.key) + "]";
  return text;
}

// The first runner of the list selected, as a click on it does: the commands that work on the
// selected runner then have one.
void SelectFirstRunner() {
  if (g_pMainView != nullptr && g_pMainFrame != nullptr)
    g_pMainFrame->GetClientList().UserClickRow(0);
}

CommandResult RunCommand(CMainFrame& frame, const CommandRow& row) {
  CommandResult result{row.id, RowText(row), {}, {}};
  if (const char* why = WhyNotOpened(row.id)) {
    result.outcome = std::string("not opened: ") + why;
    return result;
  }
  frame.UpdateCommandStates();
  if (!frame.IsCommandEnabled(row.id)) {
    result.outcome = "not allowed on this competition (disabled)";
    return result;
  }
  SelectFirstRunner();
  Settle(100ms);
  g_command = {};
  g_command.before = ShownTopLevels();
  g_command.armed = true;
  g_command.start = Clock::now();
  // As the menu item runs it: the row's handler, the item enabled just before.
  bool ran = static_cast<bool>(row.handler);
  if (ran) row.handler();
  const Clock::time_point returned = Clock::now();
  // A window shown without a loop of its own (a modeless one) shows after the command.
  RunUntil(
      [&] {
        return !NewWindowsLeft() &&
               (g_command.ms || g_command.fileChooser || Clock::now() - returned > 1500ms);
      },
      120s);
  g_command.armed = false;
  if (!ran) {
    result.outcome = "not run (no handler)";
  } else if (g_command.ms) {
    result.ms = g_command.ms;
    result.outcome = "\"" + g_command.title + "\"";
  } else if (g_command.fileChooser) {
    result.outcome = "not timed: the system's file chooser (\"" + g_command.title + "\"), closed";
  } else {
    char text[96];
    std::snprintf(text, sizeof text, "no window (the command took %.0f ms)",
                  Ms(returned - g_command.start));
    result.outcome = text;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// The detection link

// The lines of the steady client: every runner in turn at the start, two intermediates and the
// arrival.
std::string SteadyLine(int64_t n) {
  static const char* kDetectors[] = {"S", "I1", "I2", "A"};
  const int bib = static_cast<int>(n % bench::kRunners) + 1;
  const int seconds = 9 * 3600 + static_cast<int>(n % 36000);
  char line[128];
  std::snprintf(line, sizeof line, "AddDozClock(%04d\t%s\t%d\t01\t%02d:%02d:%02d.%02d)\r\n",
                static_cast<int>(n % 10000), kDetectors[(n / 7) % 4], bib, seconds / 3600,
                seconds / 60 % 60, seconds % 60, static_cast<int>(n % 100));
  return line;
}

using bench::SteadyLink;

// ---------------------------------------------------------------------------------------------
// The list

ui::wx::WxListView* ListBelow(wxWindow* window) {
  if (window == nullptr) return nullptr;
  if (auto* view = dynamic_cast<ui::wx::WxListView*>(window); view && view->IsShownOnScreen())
    return view;
  for (wxWindow* child : window->GetChildren()) {
    if (ui::wx::WxListView* view = ListBelow(child)) return view;
  }
  return nullptr;
}

// The main window's list: the list window on screen.
ui::wx::WxListView* OnScreenList() {
  return ListBelow(ui::wx::WxWindowOf(g_pMainFrame));
}

// The race filter of the main window's tool bar.
wxChoice* RaceFilterBox() {
  auto* frame = dynamic_cast<wxFrame*>(ui::wx::WxWindowOf(g_pMainFrame));
  wxToolBar* bar = frame ? frame->GetToolBar() : nullptr;
  if (bar == nullptr) return nullptr;
  for (wxWindow* child : bar->GetChildren()) {
    if (auto* choice = dynamic_cast<wxChoice*>(child)) return choice;
  }
  return nullptr;
}

// One press: from the press until the list painted again and the loop is idle.
std::optional<double> TimePress(wxWindow* list, const std::function<void()>& press) {
  Settle(20ms);
  g_press = {};
  g_press.window = list;
  g_press.armed = true;
  g_press.start = Clock::now();
  press();
  list->Refresh(false);  // a press that changed nothing still shows when the loop is idle
  RunUntil([] { return g_press.ms.has_value(); }, 5s);
  g_press.armed = false;
  return g_press.ms;
}

struct Series {
  std::string name;
  std::vector<double> ms;
};

void PrintSeries(const Series& s) {
  std::vector<double> sorted = s.ms;
  std::sort(sorted.begin(), sorted.end());
  if (sorted.empty()) {
    std::printf("  %-36s no press timed\n", s.name.c_str());
    return;
  }
  const double median = sorted[sorted.size() / 2];
  const double max = sorted.back();
  std::printf("  %-36s %4zu presses  median %7.1f ms  max %7.1f ms%s\n", s.name.c_str(),
              sorted.size(), median, max, max > kPressAimMs ? "  OVER 100 ms" : "");
}

int32_t ColumnTitled(ui::ListControl& list, const std::vector<std::string>& titles) {
  for (const std::string& title : titles) {
    for (int32_t i = 0; i < list.GetColumnCount(); ++i) {
      if (list.GetColumn(i).title == title) return i;
    }
  }
  return -1;
}

std::vector<Series> TimeListPresses(int presses) {
  std::vector<Series> out;
  ui::wx::WxListView* view = OnScreenList();
  wxChoice* filter = RaceFilterBox();
  ui::ListControl& list = g_pMainFrame->GetClientList();
  if (view == nullptr) {
    std::printf("  no list window found\n");
    return out;
  }
  view->SetFocus();
  list.UserClickRow(0);
  Series pageDown{"Page Down", {}};
  for (int i = 0; i < presses; ++i) {
    const auto ms = TimePress(view, [view] {
      wxKeyEvent key(wxEVT_KEY_DOWN);
      key.m_keyCode = WXK_PAGEDOWN;
      key.SetEventObject(view);
      view->GetEventHandler()->ProcessEvent(key);
    });
    if (ms) pageDown.ms.push_back(*ms);
  }
  out.push_back(pageDown);
  const int32_t name = ColumnTitled(list, {"Nom - Prénom", "Nom", "Name"});
  const int32_t time = ColumnTitled(list, {"Temps", "Time", "Temps Officiel"});
  for (const auto& [title, column] : {std::pair{"sort by name (header click)", name},
                                      std::pair{"sort by time (header click)", time}}) {
    Series sort{title, {}};
    if (column < 0) {
      sort.name += " (no such column)";
      out.push_back(sort);
      continue;
    }
    for (int i = 0; i < presses / 2; ++i) {
      const auto ms = TimePress(view, [&list, column] { list.UserClickHeader(column); });
      if (ms) sort.ms.push_back(*ms);
    }
    out.push_back(sort);
  }
  Series oneRace{"race filter to one race", {}};
  Series allRaces{"race filter back to all races", {}};
  if (filter != nullptr && filter->GetCount() > 1) {
    const auto choose = [filter](int index) {
      filter->SetSelection(index);
      wxCommandEvent e(wxEVT_CHOICE, filter->GetId());
      e.SetInt(index);
      e.SetEventObject(filter);
      filter->GetEventHandler()->ProcessEvent(e);
    };
    for (int i = 0; i < presses / 2; ++i) {
      const int race = 1 + i % static_cast<int>(filter->GetCount() - 1);
      if (const auto ms = TimePress(view, [&] { choose(race); })) oneRace.ms.push_back(*ms);
      if (const auto ms = TimePress(view, [&] { choose(0); })) allRaces.ms.push_back(*ms);
    }
  } else {
    oneRace.name += " (no filter box)";
  }
  out.push_back(oneRace);
  out.push_back(allRaces);
  return out;
}

// ---------------------------------------------------------------------------------------------
// The print and export commands beside the link

constexpr double kLinkAimMs = 50;
constexpr double kProgressAimMs = 1000;

// The commands of "Imprimer" and of "Fichier > Exporter...", but the printer's set-up and font
// (the toolkit's own choosers) and the page-number switch.
bool IsPrintOrExport(const CommandRow& row) {
  if (row.id == ID_FILE_PRINT_SETUP || row.id == ID_CHOOSE_PRINT_FONT ||
      row.id == ID_PRECOMPUTE_PAGES)
    return false;
  return row.menu.rfind("Imprimer", 0) == 0 || row.menu == "Fichier > Exporter...";
}

struct MenuRun {
  std::string text;
  std::string outcome;
  double ms = 0;
  double linkP99 = 0;
  double linkMax = 0;
  size_t lines = 0;
  // When a progress window first moved (from the command), and whether it offered Cancel.
  std::optional<double> progressAt;
  bool cancel = false;
  std::string holds;  // the competition lock's long holds meanwhile
};

// The competition lock's holders, looked at every millisecond: the longest hold seen of each
// operation since the last Take.
class LockWatch {
 public:
  // The thread is made in place, the members it uses before it.
  LockWatch()
      : m_thread([this](std::stop_token stop) {
          while (!stop.stop_requested()) {
            if (const std::optional<DocLockHolder> holder = GetDocLockHolder()) {
              const double held = Ms(Clock::now() - holder->since);
              std::lock_guard lock(m_mutex);
              double& longest = m_longest[holder->operation];
              longest = std::max(longest, held);
            }
            std::this_thread::sleep_for(1ms);
          }
        }) {}
  /// The holds over `atLeastMs`, longest first ("OnBeginPrinting 160 ms"), and forgets them all.
  std::string Take(double atLeastMs) {
    std::map<std::string, double> seen;
    {
      std::lock_guard lock(m_mutex);
      seen.swap(m_longest);
    }
    std::vector<std::pair<double, std::string>> holds;
    for (const auto& [operation, ms] : seen) {
      if (ms >= atLeastMs) holds.emplace_back(ms, operation);
    }
    std::sort(holds.rbegin(), holds.rend());
    std::string out;
    for (const auto& [ms, operation] : holds) {
      char text[160];
      std::snprintf(text, sizeof text, "%s%s %.0f ms", out.empty() ? "" : ", ",
                    operation.empty() ? "(unnamed)" : operation.c_str(), ms);
      out += text;
    }
    return out;
  }

 private:
  std::mutex m_mutex;
  std::map<std::string, double> m_longest;
  std::jthread m_thread;  // last
};

// The progress windows seen during one command.
std::optional<Clock::time_point> g_progressSeen;
bool g_progressCancel = false;

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + part;
  return out;
}

// The link's answers to the lines sent from `start` to `end`, once they are all answered.
void MeasureLink(MenuRun& run, const SteadyLink& link, Clock::time_point start,
                 Clock::time_point end) {
  RunUntil([&] { return link.AnsweredUpTo(end); }, 30s);
  const std::vector<double> latencies = link.SentBetween(start, end);
  run.lines = latencies.size();
  if (latencies.empty()) return;
  run.linkP99 = latencies[static_cast<size_t>(0.99 * static_cast<double>(latencies.size() - 1))];
  run.linkMax = latencies.back();
}

// One command as its menu item runs it, every question answered as Enter answers it, timed
// until it returned and the window it leaves (a preview) is painted; that window is closed.
MenuRun RunMenuCommand(CMainFrame& frame, const CommandRow& row, bench::AnsweringBackend& answers,
                       const SteadyLink& link, LockWatch& holds) {
  MenuRun run{RowText(row), {}, 0, 0, 0, 0, std::nullopt, false, {}};
  if (LeftOutThisRun(row.id)) {
    run.outcome = "not run: left out of this run (RIMBO_BENCH_LEAVE_OUT)";
    return run;
  }
  if (const char* only = std::getenv("RIMBO_BENCH_ONLY");
      only != nullptr && *only != 0 && run.text.find(only) == std::string::npos) {
    run.outcome = "not run: not named by RIMBO_BENCH_ONLY";
    return run;
  }
  frame.UpdateCommandStates();
  if (!frame.IsCommandEnabled(row.id) || !row.handler) {
    run.outcome = "not allowed on this competition (disabled)";
    return run;
  }
  SelectFirstRunner();
  Settle(300ms);
  answers.Asked().clear();
  static_cast<void>(holds.Take(0));
  g_progressSeen.reset();
  g_progressCancel = false;
  const std::set<wxWindow*> before = ShownTopLevels();
  const Clock::time_point start = Clock::now();
  row.handler();
  Clock::time_point end = Clock::now();
  // A window the command leaves on screen (the preview) counts once it is painted.
  RunUntil(
      [&] {
        for (wxWindow* w : ShownTopLevels()) {
          if (before.count(w) == 0 && !PaintedSince(w, start)) return false;
        }
        return true;
      },
      60s);
  for (wxWindow* w : ShownTopLevels()) {
    if (before.count(w) == 0) {
      end = std::max(end, g_painted[w]);
      run.outcome += std::string(run.outcome.empty() ? "" : ", ") + "window \"" +
                     platform::Utf8ToCp1252(w->GetLabel().utf8_string()) + "\" closed";
      w->Close();
    }
  }
  run.ms = Ms(end - start);
  MeasureLink(run, link, start, end);
  if (g_progressSeen) run.progressAt = Ms(*g_progressSeen - start);
  run.cancel = g_progressCancel;
  const std::string asked = Joined(answers.Asked());
  if (!asked.empty()) run.outcome = asked + (run.outcome.empty() ? "" : "; " + run.outcome);
  run.holds = holds.Take(kLinkAimMs / 2);
  // What the windows closed left behind goes before the next command.
  Settle(300ms);
  return run;
}

void PrintMenuRun(const MenuRun& r) {
  const bool linkOver = r.linkMax > kLinkAimMs;
  const bool command = r.text.rfind("(no command", 0) != 0;
  const bool progressMissing = command && r.ms > kProgressAimMs &&
                               (!r.progressAt || *r.progressAt > kProgressAimMs || !r.cancel);
  char progress[48] = "-";
  if (r.progressAt)
    std::snprintf(progress, sizeof progress, "at %.0f ms%s", *r.progressAt,
                  r.cancel ? " +Cancel" : "");
  std::printf("  %-62.62s %9.0f ms  p99 %7.1f  max %7.1f ms  %5zu lines  progress %-18s%s%s\n",
              platform::Cp1252ToUtf8(r.text).c_str(), r.ms, r.linkP99, r.linkMax, r.lines,
              progress, linkOver ? "  LINK OVER 50 ms" : "",
              progressMissing ? "  NO PROGRESS/CANCEL" : "");
  if (!r.outcome.empty())
    std::printf("  %62s   %s\n", "", platform::Cp1252ToUtf8(r.outcome).c_str());
  if (!r.holds.empty())
    std::printf("  %62s   lock held: %s\n", "", platform::Cp1252ToUtf8(r.holds).c_str());
  std::fflush(stdout);
}

// Ends the run when the program stays in one step for minutes (a window nobody can close):
// what was printed so far stands.
class Watchdog {
 public:
  Watchdog() {
    m_thread = std::jthread([this](std::stop_token stop) {
      std::mutex mutex;
      std::condition_variable_any wake;
      std::unique_lock lock(mutex);
      while (!stop.stop_requested()) {
        wake.wait_for(lock, stop, 1s, [] { return false; });
        if (Clock::now() - Clock::time_point(Clock::duration(m_step.load())) > 20min) {
          std::fprintf(stderr, "stuck for 20 minutes in: %s\n", m_what.load());
          std::_Exit(2);
        }
      }
    });
  }
  void Step(const char* what) {
    m_what = what;
    m_step = Clock::now().time_since_epoch().count();
  }

 private:
  std::atomic<Clock::rep> m_step{Clock::now().time_since_epoch().count()};
  std::atomic<const char*> m_what{"start"};
  std::jthread m_thread;  // last
};

void RunMenuCommands(const std::string& folder, uint16_t detectPort, Watchdog& watchdog) {
  std::printf(
      "Print and export commands beside 600 detection lines a second: each command until it "
      "returned (a preview until painted), the link's answers to the lines sent meanwhile (aim: "
      "max under %.0f ms; a command over %.0f ms shows its progress with Cancel)\n",
      kLinkAimMs, kProgressAimMs);
  const std::string files = folder + "/menu_files";
  if (!platform::CreateFolders(files)) {
    std::printf("  cannot make %s\n", files.c_str());
    return;
  }
  bench::AnsweringBackend answers(ui::GetBackend(), files);
  const ui::ScopedBackend scoped(answers);
  CDlgProgress::SetUpdateObserver([](CDlgProgress& progress) {
    if (!g_progressSeen) g_progressSeen = Clock::now();
    g_progressCancel = g_progressCancel || progress.IsCancelEnabled();
  });
  SteadyLink link(detectPort, SteadyLine);
  LockWatch holds;
  Settle(2000ms);
  std::vector<MenuRun> runs;
  {
    // The link beside the idle window, for comparison.
    MenuRun idle{"(no command: the window idle 3 s)", {}, 3000, 0, 0, 0, std::nullopt, false, {}};
    static_cast<void>(holds.Take(0));
    const Clock::time_point start = Clock::now();
    Settle(3000ms);
    const Clock::time_point end = Clock::now();
    MeasureLink(idle, link, start, end);
    idle.holds = holds.Take(kLinkAimMs / 2);
    PrintMenuRun(idle);
  }
  for (const CommandRow& row : g_pMainFrame->GetCommandTable()) {
    if (!IsPrintOrExport(row)) continue;
    if (row.id >= ID_PRINT_PERSO_LIST && row.id < ID_PRINT_PERSO_LIST + kMaxPrintPersoEntries) {
      g_pMainFrame->UpdateCommandStates();
      if (!g_pMainFrame->IsCommandEnabled(row.id)) continue;
    }
    watchdog.Step(row.textFR.c_str());
    runs.push_back(RunMenuCommand(*g_pMainFrame, row, answers, link, holds));
    PrintMenuRun(runs.back());
  }
  CDlgProgress::SetUpdateObserver({});
  link.Stop();
  link.Report();
  int over = 0;
  for (const MenuRun& r : runs) over += r.linkMax > kLinkAimMs ? 1 : 0;
  std::printf("\n  %zu commands, %d left the link over %.0f ms\n\n", runs.size(), over,
              kLinkAimMs);
}

#ifdef RIMBO_BENCH_FTP
// ---------------------------------------------------------------------------------------------
// The background export

constexpr double kExportLinkP99AimMs = 5;
constexpr const char* kFtpLabel = "Bench loopback";

// The program's export settings as a timekeeper sets them: the loopback server as the only FTP
// server of the export, the export's path confirmed on this computer, every 20 s.
bool ConfigureBackgroundExport(int port, const std::string& password, bool withCopy,
                               const std::string& copyPath) {
  if (!bench::WriteLoopbackFtpServer(kFtpLabel, port, password)) return false;
  std::string exportPath;
  {
    CDocLocker lock("BenchExportSettings");
    g_pCurrentDoc->m_nBgExportPeriod = 20;
    g_pCurrentDoc->m_bBgExportActive = 0;
    exportPath = g_pCurrentDoc->m_strBgExportPath;
    g_bExportBgSoundActive = false;
    g_bExpBgActiveOnComputer = true;
    if (withCopy) {
      g_strZelCopyPath = copyPath;
      g_bExportAsZelFile = true;
    }
  }
  return EnableBackgroundExportPath(exportPath) &&
         WriteSettingBool("Settings", "ExportBg.BFtpExport", true) &&
         WriteSettingString("Settings", "ExportBg.FtpServersList", kFtpLabel);
}

void SetBackgroundExportActive(bool active) {
  CDocLocker lock("BenchExportSettings");
  g_pCurrentDoc->m_bBgExportActive = active ? 1 : 0;
}

void RunBackgroundExport(const std::string& folder, uint16_t detectPort, Watchdog& watchdog) {
  int seconds = 60;
  if (const char* text = std::getenv("RIMBO_BENCH_SECONDS")) seconds = std::max(5, std::atoi(text));
  const char* copyText = std::getenv("RIMBO_BENCH_ZEL_COPY");
  const bool withCopy = copyText != nullptr && std::atoi(copyText) != 0;
  std::printf(
      "The background export every 20 s%s, uploaded to an FTP server on loopback, beside 600 "
      "detection lines a second, the runner list on screen: %d s without, then %d s with (aim: "
      "p99 under %.0f ms, max under %.0f ms)\n",
      withCopy ? " with the competition file's copy" : "", seconds, seconds, kExportLinkP99AimMs,
      kLinkAimMs);
  const std::string serverFolder = folder + "/ftp";
  if (!platform::CreateFolders(serverFolder)) return;
  const std::string password = bench::RandomPassword();
  fedtest::FtpTestServer server(serverFolder, "bench", password);
  if (!server.Running()) {
    std::printf("  the FTP server did not start (is pyftpdlib installed?)\n");
    return;
  }
  if (!ConfigureBackgroundExport(server.Port(), password, withCopy, folder + "/Copy.zel")) return;
  g_pMainFrame->UserCommand(ID_VIEW_RUNNERS);
  Settle(1000ms);
  // The copy an export writes from, taken on the quiet program: what its hold costs alone.
  std::printf("  the export's copy of the competition alone, quiet link:");
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<CRimboDoc> copy;
    const bench::ExportRun run =
        bench::TimeExport([&] { copy = g_pCurrentDoc->TakeWorkingCopy("BenchCopy"); });
    std::printf(" %.1f ms (lock held %.1f ms)", run.totalMs, run.longestLockMs);
  }
  std::printf("\n");
  SteadyLink link(detectPort, SteadyLine);
  LockWatch holds;
  Settle(2000ms);
  const auto phase = [&](const char* what, bool active) {
    watchdog.Step(what);
    SetBackgroundExportActive(active);
    static_cast<void>(holds.Take(0));
    const int uploadsBefore = bench::CountUploads(server.Commands());
    MenuRun run{what, {}, 0, 0, 0, 0, std::nullopt, false, {}};
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::seconds(seconds);
    RunUntil([&] { return Clock::now() >= end; }, std::chrono::seconds(seconds + 30));
    SetBackgroundExportActive(false);
    MeasureLink(run, link, start, end);
    const std::vector<double> latencies = link.SentBetween(start, end);
    const double p50 = latencies.empty() ? 0 : latencies[latencies.size() / 2];
    run.holds = holds.Take(kLinkAimMs / 2);
    std::printf("  %-9s p50 %6.2f ms  p99 %6.2f ms  max %7.1f ms  %6zu lines  uploads %d%s  "
                "resident %.0f MB\n",
                what, p50, run.linkP99, run.linkMax, run.lines,
                bench::CountUploads(server.Commands()) - uploadsBefore,
                active && (run.linkP99 > kExportLinkP99AimMs || run.linkMax > kLinkAimMs)
                    ? "  OVER AIM"
                    : "",
                bench::ResidentMb());
    if (!run.holds.empty())
      std::printf("  %9s lock held: %s\n", "", platform::Cp1252ToUtf8(run.holds).c_str());
    std::fflush(stdout);
  };
  phase("without", false);
  phase("with", true);
  // The last upload goes before the server stops.
  RunUntil([] { return CountQueuedFtpJobs() == 0; }, 30s);
  link.Stop();
  link.Report();
  g_bExportAsZelFile = false;
  server.Stop();
  std::printf("\n");
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const char* partText = std::getenv("RIMBO_BENCH_PART");
  // The background export's copies are made as the program itself makes them: its heap on huge
  // pages (the program restarts itself with them when it starts).
  if (partText != nullptr && std::string(partText) == "export") platform::UseHugePagesForHeap(argv);
  int presses = 40;
  if (const char* text = std::getenv("RIMBO_BENCH_PRESSES")) presses = std::max(2, std::atoi(text));
  const bench::DataRoot root;
  if (!root.Made()) return 1;
  // The program's own settings: its servers on free ports of this run.
  const uint16_t detectPort = FreePort();
  const uint16_t resultPort = FreePort();
  const std::string settingsFolder = root.Path() + "/Taluvek/Rimbo";
  if (!platform::CreateFolders(settingsFolder) ||
      !platform::ReplaceFileAtomically(settingsFolder + "/Rimbo.ini",
                                       "[ResultServer]\r\nPort=" + std::to_string(resultPort) +
                                           "\r\n[DetectServer]\r\nPort=" +
                                           std::to_string(detectPort) + "\r\n")) {
    std::fprintf(stderr, "cannot write the settings\n");
    return 1;
  }
  const std::string path = root.Path() + "/bench60000.zel";
  std::printf("Writing the competition: %d runners, %d races, %d clubs...\n", bench::kRunners,
              bench::kRaces, kClubs);
  if (!WriteBenchFile(path)) return 1;

  if (!ui::wx::Initialize(argc, argv)) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return 1;
  }
  // The file types the program registers at start go into the run's folder, once the toolkit
  // has read its own settings from the real one.
  setenv("XDG_DATA_HOME", root.Path().c_str(), 1);
  Watchdog watchdog;
  InitStartupTables();
  SetPreviewPresenter([](ui::PreviewWindow& preview) { ui::wx::ShowPreviewWindow(preview); });
  wxEvtHandler::AddFilter(new PaintFilter);
  wxTheApp->Bind(wxEVT_IDLE, &OnIdle);
  // Idle events keep coming while a command waits in a window of its own.
  wxTimer heartbeat;
  heartbeat.Bind(wxEVT_TIMER, [](wxTimerEvent&) { CancelFileChoosers(); });
  heartbeat.Start(10);

  const Clock::time_point openStart = Clock::now();
  if (!theApp.InitInstance({platform::Utf8ToCp1252(path)}) || g_pMainFrame == nullptr) {
    std::fprintf(stderr, "the program did not start\n");
    return 1;
  }
  wxWindow* main = ui::wx::WxWindowOf(g_pMainFrame);
  RunUntil([&] { return main && main->IsShownOnScreen() && PaintedSince(main, openStart); }, 60s);
  const double openMs = Ms(Clock::now() - openStart);
  // The splash goes by itself; the window takes commands once it is gone.
  RunUntil([] { return g_pMainFrame->IsWindowEnabled() && ShownTopLevels().size() == 1; }, 30s);
  Settle(1000ms);
  const size_t runners = g_pCurrentDoc ? g_pCurrentDoc->GetRunnerList().size() : 0;
  std::printf("Program started with the file open in %.0f ms (%zu runners)\n\n", openMs, runners);

  // The list first, quiet, then beside the link: some windows change what the main window
  // shows (the print preview takes its place).
  const std::string part = std::getenv("RIMBO_BENCH_PART") ? std::getenv("RIMBO_BENCH_PART") : "";
  if (part != "windows" && part != "menus" && part != "export") {
  std::printf("The runner list, each press until painted and idle (aim %.0f ms every press)\n",
              kPressAimMs);
  g_pMainFrame->UserCommand(ID_VIEW_RUNNERS);
  watchdog.Step("the list, quiet link");
  std::printf(" quiet link:\n");
  for (const Series& s : TimeListPresses(presses)) PrintSeries(s);
  std::printf(" beside 600 detection lines a second:\n");
  {
    watchdog.Step("the list beside the link");
    SteadyLink link(detectPort, SteadyLine);
    Settle(2000ms);
    for (const Series& s : TimeListPresses(presses)) PrintSeries(s);
    link.Stop();
    link.Report();
  }
  std::printf("\n");
  std::fflush(stdout);
  }
  if (part == "menus") {
    RunMenuCommands(root.Path(), detectPort, watchdog);
  } else if (part == "export") {
#ifdef RIMBO_BENCH_FTP
    RunBackgroundExport(root.Path(), detectPort, watchdog);
#else
    std::printf("The background export part needs the test kit's FTP server (built with the "
                "tests)\n");
#endif
  } else if (part != "list") {
  // The windows of the command table.
  std::printf("Windows of the command table, from the command until shown and idle (aim %.0f ms)\n",
              kDialogAimMs);
  std::vector<CommandResult> results;
  int perso = 0;
  for (const CommandRow& row : g_pMainFrame->GetCommandTable()) {
    if (row.id >= ID_PRINT_PERSO_LIST && row.id < ID_PRINT_PERSO_LIST + kMaxPrintPersoEntries) {
      // The competition's own prints: none defined in the bench competition.
      g_pMainFrame->UpdateCommandStates();
      if (!g_pMainFrame->IsCommandEnabled(row.id)) {
        ++perso;
        continue;
      }
    }
    watchdog.Step(row.textFR.c_str());
    results.push_back(RunCommand(*g_pMainFrame, row));
    const CommandResult& r = results.back();
    if (r.ms) {
      std::printf("  %8.1f ms%s  %s: %s\n", *r.ms, *r.ms > kDialogAimMs ? " OVER" : "     ",
                  platform::Cp1252ToUtf8(r.text).c_str(), platform::Cp1252ToUtf8(r.outcome).c_str());
    } else {
      std::printf("  %8s  %5s  %s: %s\n", "-", "", platform::Cp1252ToUtf8(r.text).c_str(),
                  platform::Cp1252ToUtf8(r.outcome).c_str());
    }
    std::fflush(stdout);
  }
  if (perso > 0)
    std::printf("  %8s  %5s  %s (%d entries): none defined (disabled)\n", "-", "",
                platform::Cp1252ToUtf8("Imprimer > Impression Personnalisée").c_str(), perso);
  double worst = 0;
  std::string worstText;
  int timed = 0, over = 0;
  for (const CommandResult& r : results) {
    if (!r.ms) continue;
    ++timed;
    if (*r.ms > kDialogAimMs) ++over;
    if (*r.ms > worst) {
      worst = *r.ms;
      worstText = r.text;
    }
  }
  std::printf("\n  %d windows timed, %d over %.0f ms; slowest %.1f ms (%s)\n\n", timed, over,
              kDialogAimMs, worst, platform::Cp1252ToUtf8(worstText).c_str());

  }
  std::fflush(stdout);
  watchdog.Step("the end");
  heartbeat.Stop();
  const int code = theApp.ExitInstance();
  ui::wx::Shutdown();
  return code;
}
