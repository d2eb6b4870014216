// The timing program's bib entry in its real window (the wx backend; run it under xvfb-run):
// the bib's digits and the Return key pressed through the X server's test extension, as a
// keyboard presses them, timed from the Return key until the whole "AddDozClock" line was read
// by a peer on loopback. The line takes the program's whole key path: the X server, the
// toolkit, the dialog's Enter, the detection's record and the link's socket.
//
// The keys are written to the X server and the call returns at once, as a keyboard leaves the
// program alone: the toolkit's own input simulator would hold the window's thread in a pause
// after each key, and the key would wait for it. The bibs follow each other as fast as the
// window takes them, so that a line never waits behind the acknowledgement of the one before.
//
// After the table the program prints the 50th and 99th percentiles and the longest of that
// time (goal: p50 under 10 ms, p99 under 30 ms).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench_line_peer.h"
#include "timer/timer_services.h"
#include "timer/timing_link.h"
#include "timer/winkestrum_app.h"
#include "timer/winkestrum_dlg.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"

// Last: the X headers define words (None, Status, Bool) as macros.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using bench_line_peer::Clock;
using bench_line_peer::Peer;
using vantorix::CWinKestrumDlg;

// Presses keys through the X server's test extension on a connection of its own: the server
// makes of them the key events a keyboard makes, and the call does not wait for the program.
class Keyboard {
 public:
  Keyboard() : m_display(XOpenDisplay(nullptr)) {
    int ignored = 0;
    if (m_display != nullptr &&
        !XTestQueryExtension(m_display, &ignored, &ignored, &ignored, &ignored)) {
      XCloseDisplay(m_display);
      m_display = nullptr;
    }
  }
  ~Keyboard() {
    if (m_display != nullptr) XCloseDisplay(m_display);
  }
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  bool IsOpen() const { return m_display != nullptr; }
  // Down and up, written out to the server.
  void Press(KeySym key) {
    const KeyCode code = XKeysymToKeycode(m_display, key);
    XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    XFlush(m_display);
  }

 private:
  Display* m_display;
};

Peer* g_peer = nullptr;
Keyboard* g_keyboard = nullptr;
CWinKestrumDlg* g_main = nullptr;
std::vector<double> g_latencyMs;
int32_t g_nextBib = 1;
bool g_lost = false;

void BM_ReturnKeyToPeer(benchmark::State& state) {
  for (auto _ : state) {
    const std::string bib = std::to_string(g_nextBib++);
    for (const char digit : bib) g_keyboard->Press(XK_0 + (digit - '0'));
    // The digits are in the edit before the Return key is timed.
    if (!ui::wx::ProcessEventsUntil(
            [&] { return g_main->GetItemText(CWinKestrumDlg::IDC_BIB) == bib; },
            std::chrono::seconds(10))) {
      g_lost = true;
      state.SkipWithError("the digits never reached the edit");
      break;
    }
    const size_t expected = g_peer->Count() + 1;
    const auto start = Clock::now();
    g_keyboard->Press(XK_Return);
    if (!ui::wx::ProcessEventsUntil([&] { return g_peer->Count() >= expected; },
                                    std::chrono::seconds(10))) {
      g_lost = true;
      state.SkipWithError("the line never reached the peer");
      break;
    }
    const auto took = g_peer->At(expected - 1) - start;
    g_latencyMs.push_back(std::chrono::duration<double, std::milli>(took).count());
  }
}
BENCHMARK(BM_ReturnKeyToPeer)->Iterations(1000)->Unit(benchmark::kMicrosecond);

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * values.size()));
  return values[at];
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "a display is needed: run it under xvfb-run\n");
    return 1;
  }
  int wxArgc = 1;
  char name[] = "vantorix_key_bench";
  char* wxArgv[] = {name, nullptr};
  if (!ui::wx::Initialize(wxArgc, wxArgv)) return 1;
  benchmark::Initialize(&argc, argv);
  Keyboard keyboard;
  if (!keyboard.IsOpen()) {
    std::fprintf(stderr, "the display has no test extension for the keys\n");
    return 1;
  }
  g_keyboard = &keyboard;
  char root[] = "/tmp/vantorix-key-bench-XXXXXX";
  if (mkdtemp(root) == nullptr) return 1;
  setenv("RIMBO_DATA_ROOT", root, 1);
  setenv("XDG_RUNTIME_DIR", root, 1);
  vantorix::SetProgramFolder(root);
  int result = 0;
  {
    Peer peer;
    g_peer = &peer;
    const std::string data = std::string(root) + "/Taluvek/Vantorix";
    std::filesystem::create_directories(data);
    vantorix::SetSettingsFile(data + "/Vantorix.ini");
    // The bibs repeat no check of duplicates; the beep is off (a display without a sound card).
    if (!vantorix::WriteSettingInt("DirectConnection", "Port", peer.Port()) ||
        !vantorix::WriteSettingInt("Settings", "BForbidDuplicates", 0) ||
        !vantorix::WriteSettingInt("Settings", "BBeepTime", 0))
      return 1;
    vantorix::CWinKestrumApp app;
    // Runs inside the main window's own loop, once it is on screen.
    ui::PostToUiThread([&] {
      CWinKestrumDlg* main = app.GetMainWnd();
      g_main = main;
      if (main == nullptr) {
        result = 1;
        return;
      }
      static_cast<void>(main->UserClick(CWinKestrumDlg::IDC_DIRECT_CONNECTION));
      if (!ui::wx::ProcessEventsUntil([] { return vantorix::IsTimingLinkConnected(); },
                                      std::chrono::seconds(10))) {
        std::fprintf(stderr, "no connection to the peer\n");
        result = 1;
      } else {
        // Without a window manager the keyboard goes where the pointer is.
        const platform::Rect bib = main->GetControlRect(CWinKestrumDlg::IDC_BIB);
        const platform::Point at =
            main->ClientToScreen({(bib.left + bib.right) / 2, (bib.top + bib.bottom) / 2});
        {
          wxUIActionSimulator pointer;
          pointer.MouseMove(at.x, at.y);
          pointer.MouseClick();
        }
        ui::wx::ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(300));
        benchmark::RunSpecifiedBenchmarks();
        if (g_lost) result = 1;
      }
      main->EndDialog(ui::IDCANCEL);
    });
    static_cast<void>(app.InitInstance());
    static_cast<void>(app.ExitInstance());
    g_main = nullptr;
  }
  benchmark::Shutdown();
  if (!g_latencyMs.empty()) {
    std::printf("Return key to line read: p50 %.3f ms, p99 %.3f ms, max %.3f ms over %zu detections "
                "(goal: p50 under 10 ms, p99 under 30 ms)\n",
                Percentile(g_latencyMs, 0.50), Percentile(g_latencyMs, 0.99),
                Percentile(g_latencyMs, 1.0), g_latencyMs.size());
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  ui::wx::Shutdown();
  return result;
}
