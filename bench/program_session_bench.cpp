// The built rimbo32 run as a timekeeper runs it, and measured from outside as a user feels it:
// its own process on the display (run the bench under xvfb-run), the benches' competition of
// 60,000 runners, 20 races and 2,000 clubs opened from its command line and left as it opens
// (one runner row selected), an outside client on the detection link sending 600 lines a second
// (bibs and detectors of the competition, each time after its race's start), and the window
// pinged every 20 ms through the window system (the ping a window manager sends to see whether
// a window answers; the toolkit answers it on the window's thread).
//
// Each phase reports the link's p50, p99 and longest answer (aim: p99 under 5 ms, max under
// 50 ms), the window's longest wait for a ping (aim: under 50 ms; during a save or an open under
// 200 ms) and the program's resident memory (its largest in samples every 0.5 s, and its peak;
// aim: under 200 MB):
//   quiet    the program as it opened, the link alone;
//   Ctrl+S   the file saved over itself, from the key until the file is replaced and one
//            second more;
//   Ctrl+O   the same file opened again (the save it asks for first answered Yes, the path typed
//            in the file chooser), from the key until the window shows the file again and one
//            second more;
//   export   the program started again on the same competition with the background export
//            every 20 s (the text file of the data folder's Exports, uploaded to the test kit's
//            FTP server on loopback when it can start), the link beside it;
//   bursts   the program started again, the link sending arrivals in bursts of 2 s at 600 lines
//            a second with pauses just over the re-ranking's delay (5 s, then 15 ms more at each
//            pause, eight times over): each burst after the first begins while the re-ranking
//            that the pause let run holds the competition, or just after it.
//
// Environment: RIMBO_BENCH_SECONDS (the quiet and export phases, 40 unless set);
// RIMBO_BENCH_PART (quiet, save, open, export or bursts: those phases only, parted by commas;
// the save and the open run after the quiet phase of the same program).

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_competition.h"
#include "bench_data_root.h"
#include "bench_loopback_ftp.h"
#include "bench_steady_link.h"
#include "document/rimbo_doc.h"
#include "document/zel_file.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "operations/background_export.h"
#include "platform/files.h"
#include "platform/sockets.h"
#include "services/paths.h"
#include "services/settings.h"
#ifdef RIMBO_BENCH_FTP
#include "federation/test_servers.h"
#endif

// Last: the X headers define words (None, Status, Bool) as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kLinkP99AimMs = 5;
constexpr double kLinkMaxAimMs = 50;
constexpr double kWindowAimMs = 50;
constexpr double kWindowCommandAimMs = 200;
constexpr double kResidentAimMb = 200;
constexpr const char* kFtpLabel = "Bench loopback";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(q * values.size()))];
}

// ---------------------------------------------------------------------------------------------
// The competition file

// Each runner's race start, in seconds of the day, by bib: the lines' times come after it.
std::vector<int> g_startByBib;

bool WriteCompetition(const std::string& path, bool backgroundExport) {
  bench::Competition competition;
  CRimboDoc& doc = competition.m_doc;
  // A competition without a name asks for its parameters when it opens.
  doc.m_strCompetitionName = "Bench 60000";
  bench::SpreadOverClubs(doc, 2000);
  if (backgroundExport) {
    doc.m_bBgExportActive = 1;
    doc.m_nBgExportPeriod = 20;
    if (!EnableBackgroundExportPath(doc.m_strBgExportPath)) return false;
  }
  if (g_startByBib.empty()) {
    g_startByBib.assign(bench::kRunners + 1, 0);
    for (const auto& runner : doc.GetRunnerList())
      g_startByBib[static_cast<size_t>(runner->m_nBib)] = runner->m_pCourse->m_startTime.GetSecondsField();
  }
  std::string error;
  if (!WriteCompetitionFile(doc, path, error)) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// A TCP port nobody listens on now; 0 when none was found.
uint16_t FreePort() {
  std::error_code error;
  const int fd = platform::ListenTcp(0, error);
  if (fd < 0) return 0;
  const uint16_t port = static_cast<uint16_t>(platform::GetLocalPort(fd));
  ::close(fd);
  return port;
}

// ---------------------------------------------------------------------------------------------
// The program's process

class Program {
 public:
  Program(const std::string& file, const fs::path& work, const std::string& name) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (work / (name + ".out")).string();
    const std::string err = (work / (name + ".err")).string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = RIMBO32_PROGRAM;
    std::vector<char*> args = {program.data(), const_cast<char*>(file.c_str()), nullptr};
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, args.data(), environ) != 0)
      m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t Pid() const { return m_pid; }
  bool Running() const {
    int status = 0;
    return m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == 0;
  }

 private:
  pid_t m_pid = -1;
};

// Resident memory of a process now and its peak, in MB (from /proc/<pid>/status).
struct Resident {
  double now = 0;
  double peak = 0;
};

Resident ReadResident(pid_t pid) {
  Resident r;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) r.now = std::atof(line.c_str() + 6) / 1024.0;
    if (line.rfind("VmHWM:", 0) == 0) r.peak = std::atof(line.c_str() + 6) / 1024.0;
  }
  return r;
}

// The program's resident memory sampled every 0.5 s: the largest sample since Take.
class MemoryWatch {
 public:
  explicit MemoryWatch(pid_t pid)
      : m_thread([this, pid](std::stop_token stop) {
          while (!stop.stop_requested()) {
            const double now = ReadResident(pid).now;
            {
              std::lock_guard lock(m_mutex);
              m_largest = std::max(m_largest, now);
            }
            std::this_thread::sleep_for(500ms);
          }
        }) {}
  double Take() {
    std::lock_guard lock(m_mutex);
    const double largest = m_largest;
    m_largest = 0;
    return largest;
  }

 private:
  std::mutex m_mutex;
  double m_largest = 0;
  std::jthread m_thread;  // last
};

// ---------------------------------------------------------------------------------------------
// The windows, through the window system

// A connection of the bench's own to the display: the program's windows found by their title,
// the keys typed with xdotool as the program's tests type them.
class Desktop {
 public:
  Desktop() : m_display(XOpenDisplay(nullptr)) {}
  ~Desktop() {
    if (m_display != nullptr) XCloseDisplay(m_display);
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
  bool IsOpen() const { return m_display != nullptr; }

  // The visible top windows of `pid` whose title matches `pattern` (xdotool's search).
  static std::vector<unsigned long> Windows(pid_t pid, const std::string& pattern) {
    const std::string command = "xdotool search --all --onlyvisible --pid " + std::to_string(pid) +
                                " --name '" + pattern + "' 2>/dev/null";
    std::vector<unsigned long> found;
    if (FILE* out = ::popen(command.c_str(), "r")) {
      char line[64];
      while (std::fgets(line, sizeof line, out) != nullptr) {
        const unsigned long id = std::strtoul(line, nullptr, 10);
        if (id != 0) found.push_back(id);
      }
      ::pclose(out);
    }
    return found;
  }
  static std::optional<unsigned long> WaitWindow(pid_t pid, const std::string& pattern,
                                                 std::chrono::seconds deadline) {
    const Clock::time_point end = Clock::now() + deadline;
    while (Clock::now() < end) {
      const std::vector<unsigned long> found = Windows(pid, pattern);
      if (!found.empty()) return found.front();
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }
  static bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }
  // Gives a window the keyboard and types keys into it (xdotool's key names, parted by blanks).
  static bool PressKeys(unsigned long window, const std::string& keys) {
    return Run("xdotool windowfocus " + std::to_string(window)) &&
           Run("xdotool key --delay 50 " + keys);
  }
  static bool TypeText(const std::string& text) {
    return Run("xdotool type --delay 10 '" + text + "'");
  }

 private:
  ::Display* m_display;
};

// Pings a window every 20 ms as a window manager does (_NET_WM_PING): the toolkit answers on
// the window's thread, between two of its events. The next ping goes once the last one is
// answered; each wait is timed from the ping to its answer.
class WindowPing {
 public:
  explicit WindowPing(unsigned long window) : m_window(window) {
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
  }
  // The longest wait of the pings sent from `from` to `to`; one not answered yet counts until
  // now.
  double LongestBetween(Clock::time_point from, Clock::time_point to) {
    std::lock_guard lock(m_mutex);
    double longest = 0;
    for (const auto& [sent, ms] : m_waits)
      if (sent >= from && sent <= to) longest = std::max(longest, ms);
    if (m_pending && *m_pending >= from && *m_pending <= to)
      longest = std::max(longest, Ms(Clock::now() - *m_pending));
    return longest;
  }
  size_t Answered() {
    std::lock_guard lock(m_mutex);
    return m_waits.size();
  }
  // The waits over `overMs` of the pings sent from `from`: seconds after `from`, then the wait.
  std::vector<std::pair<double, double>> LongWaits(Clock::time_point from, double overMs) {
    std::lock_guard lock(m_mutex);
    std::vector<std::pair<double, double>> long_;
    for (const auto& [sent, ms] : m_waits)
      if (sent >= from && ms > overMs) long_.emplace_back(Ms(sent - from) / 1000, ms);
    return long_;
  }
  const std::string& Error() const { return m_error; }

 private:
  void Run(std::stop_token stop) {
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      m_error = "no display";
      return;
    }
    const Window root = DefaultRootWindow(display);
    // The answer comes to the root window, where a window manager listens.
    XSelectInput(display, root, SubstructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    long serial = 1;
    while (!stop.stop_requested()) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = m_window;
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(ping);
      event.xclient.data.l[1] = serial;
      event.xclient.data.l[2] = static_cast<long>(m_window);
      const Clock::time_point sent = Clock::now();
      {
        std::lock_guard lock(m_mutex);
        m_pending = sent;
      }
      XSendEvent(display, m_window, False, NoEventMask, &event);
      XFlush(display);
      bool answered = false;
      while (!answered && !stop.stop_requested()) {
        while (XPending(display) > 0) {
          XEvent reply;
          XNextEvent(display, &reply);
          if (reply.type == ClientMessage && reply.xclient.message_type == protocols &&
              static_cast<Atom>(reply.xclient.data.l[0]) == ping &&
              reply.xclient.data.l[1] == serial) {
            answered = true;
          }
        }
        if (answered) break;
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        ::poll(&p, 1, 5);
      }
      if (!answered) break;
      const Clock::time_point at = Clock::now();
      {
        std::lock_guard lock(m_mutex);
        m_waits.emplace_back(sent, Ms(at - sent));
        m_pending.reset();
      }
      ++serial;
      std::this_thread::sleep_until(sent + 20ms);
    }
    XCloseDisplay(display);
  }

  unsigned long m_window;
  std::mutex m_mutex;
  std::vector<std::pair<Clock::time_point, double>> m_waits;  // each ping: sent, wait
  std::optional<Clock::time_point> m_pending;
  std::string m_error;
  std::jthread m_thread;  // last
};

// ---------------------------------------------------------------------------------------------
// The detection link

// A timing program at a steady 600 lines a second (bench::SteadyLink): the passings of the
// competition's runners at its detectors, three of four at the arrival, each time after the
// runner's race start.
class TimingProgram {
 public:
  explicit TimingProgram(uint16_t port, bench::SteadyLink::Schedule schedule = {})
      : m_link(port, Line, std::move(schedule)) {}
  struct Figures {
    size_t lines = 0;
    double p50 = 0, p99 = 0, max = 0;
  };
  // The answers to the lines sent from `from` to `to`; a line unanswered counts until now.
  Figures Between(Clock::time_point from, Clock::time_point to) {
    const std::vector<double> values = m_link.SentBetween(from, to);
    Figures f;
    f.lines = values.size();
    f.p50 = Percentile(values, 0.5);
    f.p99 = Percentile(values, 0.99);
    f.max = values.empty() ? 0 : values.back();
    return f;
  }
  // How the answers went: results (a runner's line), information and errors.
  std::string Kinds() { return m_link.Kinds(); }

 private:
  static std::string Line(int64_t n) {
    static const char* kDetectors[] = {"A", "I2", "A", "A"};
    // Every bib in turn, in a mixed order.
    const int bib = static_cast<int>((n * 7919) % bench::kRunners) + 1;
    const int start = g_startByBib[static_cast<size_t>(bib)];
    const int seconds = (start + 1800 + static_cast<int>((n * 37) % 7200)) % 86400;
    char line[128];
    std::snprintf(line, sizeof line, "AddDozClock(%04d\t%s\t%d\t01\t%02d:%02d:%02d.%02d)\r\n",
                  static_cast<int>(n % 10000), kDetectors[n % 4], bib, seconds / 3600,
                  seconds / 60 % 60, seconds % 60, static_cast<int>(n % 100));
    return line;
  }

  bench::SteadyLink m_link;
};

// ---------------------------------------------------------------------------------------------
// The phases

struct Session {
  pid_t pid;
  TimingProgram& link;
  WindowPing& ping;
  MemoryWatch& memory;
};

bool g_overAim = false;

void Report(const char* what, Session& s, Clock::time_point from, Clock::time_point to,
            double windowAim, const std::string& extra = {}) {
  const TimingProgram::Figures link = s.link.Between(from, to);
  const double window = s.ping.LongestBetween(from, to);
  const double largest = s.memory.Take();
  const Resident resident = ReadResident(s.pid);
  const bool over = link.p99 > kLinkP99AimMs || link.max > kLinkMaxAimMs || window > windowAim ||
                    largest > kResidentAimMb;
  g_overAim = g_overAim || over;
  std::printf("  %-7s link p50 %5.2f ms  p99 %6.2f ms  max %6.1f ms  (%zu lines)  window's "
              "longest wait %6.1f ms  resident %4.0f MB (peak %4.0f MB)%s%s\n",
              what, link.p50, link.p99, link.max, link.lines, window, largest, resident.peak,
              extra.c_str(), over ? "  OVER AIM" : "");
  std::fflush(stdout);
}

void Quiet(Session& s, int seconds) {
  static_cast<void>(s.memory.Take());
  const Clock::time_point from = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  Report("quiet", s, from, Clock::now(), kWindowAimMs);
}

std::optional<ino_t> Inode(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return status.st_ino;
}

void Save(Session& s, unsigned long window, const std::string& file) {
  static_cast<void>(s.memory.Take());
  const std::optional<ino_t> before = Inode(file);
  const Clock::time_point from = Clock::now();
  if (!Desktop::PressKeys(window, "ctrl+s")) {
    std::printf("  Ctrl+S: the keys could not be typed\n");
    return;
  }
  const Clock::time_point end = from + 60s;
  while (Inode(file) == before && Clock::now() < end) std::this_thread::sleep_for(5ms);
  const Clock::time_point saved = Clock::now();
  std::this_thread::sleep_for(1s);
  char took[64];
  std::snprintf(took, sizeof took, "  file replaced after %.0f ms", Ms(saved - from));
  Report("Ctrl+S", s, from, Clock::now(), kWindowCommandAimMs, took);
}

void Open(Session& s, unsigned long window, const std::string& file) {
  static_cast<void>(s.memory.Take());
  // The first detection after the open marks the competition changed: " *" after its name.
  const std::string title = "^" + fs::path(file).filename().string() + "( \\*)? - Rimbo$";
  const Clock::time_point from = Clock::now();
  if (!Desktop::PressKeys(window, "ctrl+o")) {
    std::printf("  Ctrl+O: the keys could not be typed\n");
    return;
  }
  // The competition changed since its save: the program asks first, and Return saves it.
  std::optional<unsigned long> chooser;
  const Clock::time_point end = from + 60s;
  while (!chooser && Clock::now() < end) {
    chooser = Desktop::WaitWindow(s.pid, "^Ouvrir", 1s);
    if (chooser) break;
    const std::vector<unsigned long> boxes = Desktop::Windows(s.pid, "^Rimbo$");
    if (!boxes.empty()) Desktop::PressKeys(boxes.front(), "Return");
  }
  if (!chooser || !Desktop::PressKeys(*chooser, "ctrl+l") || !Desktop::TypeText(file) ||
      !Desktop::PressKeys(*chooser, "Return")) {
    std::printf("  Ctrl+O: the file chooser did not take the path\n");
    return;
  }
  const Clock::time_point typed = Clock::now();
  while (Clock::now() < end && (!Desktop::Windows(s.pid, "^Ouvrir").empty() ||
                                Desktop::Windows(s.pid, title).empty()))
    std::this_thread::sleep_for(20ms);
  const Clock::time_point opened = Clock::now();
  std::this_thread::sleep_for(1s);
  char took[96];
  std::snprintf(took, sizeof took, "  chooser closed to window shown %.0f ms",
                Ms(opened - typed));
  Report("Ctrl+O", s, from, Clock::now(), kWindowCommandAimMs, took);
}

// The program started on `file`, its window found and the splash gone; null when it did not.
std::optional<unsigned long> StartAndWait(Program& program, const std::string& file) {
  const std::string title = "^" + fs::path(file).filename().string() + " - Rimbo$";
  const std::optional<unsigned long> window = Desktop::WaitWindow(program.Pid(), title, 120s);
  if (!window) return std::nullopt;
  // The splash goes by itself.
  const Clock::time_point end = Clock::now() + 30s;
  while (!Desktop::Windows(program.Pid(), "^Rimbo$").empty() && Clock::now() < end)
    std::this_thread::sleep_for(100ms);
  return window;
}

// The bursts: 1,200 lines at 600 a second, then a pause of the re-ranking's delay (5 s, the
// default) and 15 ms more at each pause, 0 to 105 ms, so that the next burst's first lines meet
// the re-ranking at every point of its hold.
constexpr int64_t kBurstLines = 1200;
constexpr int kBursts = 9;
constexpr auto kLinePeriod = std::chrono::nanoseconds(1000000000 / 600);
constexpr auto kBurstLength = kLinePeriod * kBurstLines;

Clock::duration PauseAfter(int64_t burst) { return 5s + 15ms * (burst % 8); }

Clock::duration BurstSchedule(int64_t n) {
  const int64_t burst = n / kBurstLines;
  Clock::duration at = kBurstLength * burst + kLinePeriod * (n % kBurstLines);
  for (int64_t b = 0; b < burst; ++b) at += PauseAfter(b);
  return at;
}

Clock::duration BurstsLength() {
  return BurstSchedule(kBurstLines * kBursts - 1) + kLinePeriod + 2s;
}

bool Wanted(const std::string& parts, const char* part) {
  return parts.empty() || ("," + parts + ",").find("," + std::string(part) + ",") != std::string::npos;
}

enum class Run { kSession, kExport, kBursts };

void RunProgram(const bench::DataRoot& root, const std::string& file, const std::string& name,
                int seconds, const std::string& parts, Run run) {
  const uint16_t detectPort = FreePort();
  const uint16_t resultPort = FreePort();
  if (!WriteSettingInt("DetectServer", "Port", detectPort) ||
      !WriteSettingInt("ResultServer", "Port", resultPort)) {
    std::fprintf(stderr, "cannot write the settings\n");
    return;
  }
  Program program(file, root.Path(), name);
  const Clock::time_point started = Clock::now();
  const std::optional<unsigned long> window = StartAndWait(program, file);
  if (!window || !program.Running()) {
    std::printf("  the program did not show its window (see %s/%s.err)\n", root.Path().c_str(),
                name.c_str());
    return;
  }
  std::printf("  %s: window shown %.1f s after the start, resident %.0f MB\n", name.c_str(),
              Ms(Clock::now() - started) / 1000, ReadResident(program.Pid()).now);
  MemoryWatch memory(program.Pid());
  WindowPing ping(*window);
  if (run == Run::kBursts) {
    // The program as it opened and settled, the ranking the open made, no detection yet.
    std::this_thread::sleep_for(3s);
    static_cast<void>(memory.Take());
    const Clock::time_point from = Clock::now();
    TimingProgram link(detectPort, BurstSchedule);
    Session session{program.Pid(), link, ping, memory};
    std::this_thread::sleep_for(BurstsLength());
    char bursts[64];
    std::snprintf(bursts, sizeof bursts, "  %d bursts", kBursts);
    Report("bursts", session, from, Clock::now(), kWindowAimMs, bursts);
    // Each burst with the pause before it: where in the re-ranking's hold its first lines came.
    std::printf("   each burst's link max (ms), and the window's longest wait (ms):");
    for (int b = 0; b < kBursts; ++b) {
      const Clock::time_point begin = from + BurstSchedule(b * kBurstLines);
      const Clock::time_point end = begin + kBurstLength;
      std::printf(" %.1f/%.1f", link.Between(begin, end).max, ping.LongestBetween(begin, end));
    }
    std::printf("\n   the window's waits over %.0f ms (s after the first burst/ms):", kWindowAimMs);
    for (const auto& [at, ms] : ping.LongWaits(from, kWindowAimMs)) std::printf(" %.1f/%.0f", at, ms);
    std::printf("\n  answers: %s; %zu pings answered\n", link.Kinds().c_str(), ping.Answered());
    return;
  }
  TimingProgram link(detectPort);
  Session session{program.Pid(), link, ping, memory};
  // The link connected and the first answers in.
  std::this_thread::sleep_for(2s);
  if (run == Run::kExport) {
    static_cast<void>(memory.Take());
    const Clock::time_point from = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    Report("export", session, from, Clock::now(), kWindowAimMs);
  } else {
    if (Wanted(parts, "quiet")) Quiet(session, seconds);
    if (Wanted(parts, "save")) Save(session, *window, file);
    if (Wanted(parts, "open")) {
      Open(session, *window, file);
      if (const std::optional<unsigned long> again = Desktop::WaitWindow(
              program.Pid(), "^" + fs::path(file).filename().string() + " - Rimbo$", 5s)) {
        static_cast<void>(again);
      }
    }
  }
  std::printf("  answers: %s; %zu pings answered%s\n", link.Kinds().c_str(), ping.Answered(),
              ping.Error().empty() ? "" : (" (" + ping.Error() + ")").c_str());
}

}  // namespace

int main() {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "a display is needed: run it under xvfb-run\n");
    return 1;
  }
  if (!Desktop().IsOpen()) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  int seconds = 40;
  if (const char* text = std::getenv("RIMBO_BENCH_SECONDS")) seconds = std::max(5, std::atoi(text));
  const std::string parts = std::getenv("RIMBO_BENCH_PART") ? std::getenv("RIMBO_BENCH_PART") : "";
  const bench::DataRoot root;
  if (!root.Made()) return 1;
  // The toolkit's own files (recent files, file types) go into the run's folder too.
  setenv("XDG_DATA_HOME", root.Path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", root.Path().c_str(), 1);
  const std::string file = root.Path() + "/bench60000.zel";
  std::printf("rimbo32 on %d runners, %d races, 2,000 clubs, beside 600 detection lines a second, "
              "the window pinged every 20 ms (aims: link p99 under %.0f ms, max under %.0f ms; "
              "the window's wait under %.0f ms, %.0f ms during a save or an open; under %.0f MB)\n",
              bench::kRunners, bench::kRaces, kLinkP99AimMs, kLinkMaxAimMs, kWindowAimMs,
              kWindowCommandAimMs, kResidentAimMb);
  if (Wanted(parts, "quiet") || Wanted(parts, "save") || Wanted(parts, "open")) {
    if (!WriteCompetition(file, false)) return 1;
    RunProgram(root, file, "rimbo32", seconds, parts, Run::kSession);
  }
  if (Wanted(parts, "bursts")) {
    const std::string bursts = root.Path() + "/bench60000-bursts.zel";
    if (!WriteCompetition(bursts, false)) return 1;
    RunProgram(root, bursts, "rimbo32-bursts", seconds, parts, Run::kBursts);
  }
  if (Wanted(parts, "export")) {
    const std::string exporting = root.Path() + "/bench60000-export.zel";
#ifdef RIMBO_BENCH_FTP
    const std::string serverFolder = root.Path() + "/ftp";
    if (!platform::CreateFolders(serverFolder)) return 1;
    const std::string password = bench::RandomPassword();
    fedtest::FtpTestServer server(serverFolder, "bench", password);
    const bool uploads = server.Running() &&
                         bench::WriteLoopbackFtpServer(kFtpLabel, server.Port(), password) &&
                         WriteSettingBool("Settings", "ExportBg.BFtpExport", true) &&
                         WriteSettingString("Settings", "ExportBg.FtpServersList", kFtpLabel);
#else
    const bool uploads = false;
#endif
    if (!WriteSettingBool("Settings", "BExpBgActiveOnComputer", true) ||
        !WriteSettingBool("Settings", "BExportBgSoundActive", false) ||
        !WriteCompetition(exporting, true))
      return 1;
    std::printf("  the background export every 20 s%s\n",
                uploads ? ", uploaded to an FTP server on loopback" : " (no FTP server: no upload)");
    RunProgram(root, exporting, "rimbo32-export", seconds, parts, Run::kExport);
#ifdef RIMBO_BENCH_FTP
    if (uploads)
      std::printf("  uploads: %d\n", bench::CountUploads(server.Commands()));
    server.Stop();
#endif
  }
  if (g_overAim) std::printf("some figures are over their aim\n");
  return 0;
}
