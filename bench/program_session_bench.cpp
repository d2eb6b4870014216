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
//            that the pause let run holds the competition, or just after it;
//   clicks   the program started again, every row selected with Ctrl+A, then the pointer
//            clicking column headers of the list as it opened (rank, name, detection check,
//            club), each twice (one way, then the other), the link beside it: for each click
//            the window's longest wait from the click until a second after its sort mark shows
//            (aim: under 100 ms), and the time until the mark shows (the click did sort);
//   unknown  the program started again, the link sending lines for bibs nobody wears (refused,
//            no runner created for them) at 600 a second: a detection's cost must not grow
//            with the competition (run it at 6,000 and at 60,000 runners and compare: a
//            competition file holds at most 65,535 runners).
//
// Environment: RIMBO_BENCH_SECONDS (the quiet, export and unknown phases, 40 unless set);
// RIMBO_BENCH_PART (quiet, save, open, export, bursts, clicks or unknown: those phases only,
// parted by commas; the save and the open run after the quiet phase of the same program);
// RIMBO_BENCH_RUNNERS (the competition's runners, 60,000 unless set, at most 65,535; still 20
// races, and a club for every 30 runners; the memory aim grows in proportion); RIMBO_BENCH_SHOT (a file
// name: the main window's pictures in the clicks phase are written as PPM files named from it,
// after Ctrl+A and after each click, to see where the clicks went).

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
#include <map>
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
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kLinkP99AimMs = 5;
constexpr double kLinkMaxAimMs = 50;
constexpr double kWindowAimMs = 50;
constexpr double kWindowCommandAimMs = 200;
constexpr double kResidentAimMb = 200;  // at 60,000 runners
constexpr double kClickAimMs = 100;
constexpr const char* kFtpLabel = "Bench loopback";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(q * values.size()))];
}

// ---------------------------------------------------------------------------------------------
// The competition file

// The competition's runners (bibs 1 to this) and each runner's race start, in seconds of the
// day, by bib: the lines' times come after it.
int g_runners = bench::kRunners;
std::vector<int> g_startByBib;

double ResidentAimMb() { return kResidentAimMb * std::max(1.0, g_runners / 60000.0); }

bool WriteCompetition(const std::string& path, bool backgroundExport) {
  bench::Competition competition(g_runners);
  CRimboDoc& doc = competition.m_doc;
  // A competition without a name asks for its parameters when it opens.
  doc.m_strCompetitionName = "Bench " + std::to_string(g_runners);
  bench::SpreadOverClubs(doc, std::max(1, g_runners / 30));
  if (backgroundExport) {
    doc.m_bBgExportActive = 1;
    doc.m_nBgExportPeriod = 20;
    if (!EnableBackgroundExportPath(doc.m_strBgExportPath)) return false;
  }
  if (g_startByBib.empty()) {
    g_startByBib.assign(static_cast<size_t>(g_runners) + 1, 0);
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

// Part of a window as the display shows it, read back: 0xRRGGBB a pixel, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  int Luma(int x, int y) const {
    const uint32_t c = At(x, y);
    return static_cast<int>((299 * (c >> 16 & 255) + 587 * (c >> 8 & 255) + 114 * (c & 255)) / 1000);
  }
  bool operator==(const Picture&) const = default;
  bool WritePpm(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (const uint32_t c : pixels) {
      const char rgb[] = {static_cast<char>(c >> 16 & 255), static_cast<char>(c >> 8 & 255),
                          static_cast<char>(c & 255)};
      out.write(rgb, 3);
    }
    return static_cast<bool>(out);
  }
};

// A picture's request outside the window (it shrank, or went) is answered with an error the
// bench takes as an empty picture rather than the end of the run.
int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

// A connection of the bench's own to the display: the program's windows found by their title,
// the keys typed with xdotool as the program's tests type them.
class Desktop {
 public:
  Desktop() : m_display(XOpenDisplay(nullptr)) { XSetErrorHandler(IgnoreXError); }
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
  // Puts the pointer at (x, y) of a window, as a user moves the mouse there.
  static bool MovePointer(unsigned long window, int x, int y) {
    return Run("xdotool mousemove --sync --window " + std::to_string(window) + " " +
               std::to_string(x) + " " + std::to_string(y));
  }
  // Presses the left button and lets it go, through the server's test extension as xdotool
  // does, but without a program's start between the click and its time.
  bool Click() const {
    if (XTestFakeButtonEvent(m_display, 1, True, CurrentTime) == 0 ||
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime) == 0)
      return false;
    XSync(m_display, False);
    return true;
  }

  // The window's size; zero when it is gone.
  std::pair<int, int> Size(unsigned long window) const {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(m_display, window, &attributes) == 0) return {0, 0};
    return {attributes.width, attributes.height};
  }
  // What the display shows of a window's rectangle; empty when it cannot be read.
  Picture Grab(unsigned long window, int x, int y, int width, int height) const {
    Picture picture;
    if (width <= 0 || height <= 0) return picture;
    XImage* image = XGetImage(m_display, window, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < width; ++column)
        picture.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFF);
    XDestroyImage(image);
    return picture;
  }
  Picture Grab(unsigned long window) const {
    const auto [width, height] = Size(window);
    return Grab(window, 0, 0, width, height);
  }

 private:
  ::Display* m_display;
};

// Pings a window every 20 ms as a window manager does (_NET_WM_PING): the toolkit answers on
// the window's thread, between two of its events. The next ping goes once the last one is
// answered; each wait is timed from the ping to its answer.
class WindowPing {
 public:
  explicit WindowPing(unsigned long window)
      : m_window(window), m_thread([this](std::stop_token stop) { Run(stop); }) {}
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
  enum class Bibs { kRunners, kNobodys };
  explicit TimingProgram(uint16_t port, bench::SteadyLink::Schedule schedule = {},
                         Bibs bibs = Bibs::kRunners)
      : m_link(port, bibs == Bibs::kRunners ? Line : NobodysLine, std::move(schedule)) {}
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
    const int bib = static_cast<int>((n * 7919) % g_runners) + 1;
    const int start = g_startByBib[static_cast<size_t>(bib)];
    const int seconds = (start + 1800 + static_cast<int>((n * 37) % 7200)) % 86400;
    char line[128];
    std::snprintf(line, sizeof line, "AddDozClock(%04d\t%s\t%d\t01\t%02d:%02d:%02d.%02d)\r\n",
                  static_cast<int>(n % 10000), kDetectors[n % 4], bib, seconds / 3600,
                  seconds / 60 % 60, seconds % 60, static_cast<int>(n % 100));
    return line;
  }

  // A passing at the arrival of a bib above the competition's, the same bibs whatever its
  // size up to 60,000 runners: 60,001 to 65,535 (the largest a bib is typed), in a mixed order.
  static std::string NobodysLine(int64_t n) {
    const int first = std::max(g_runners, 60000) + 1;
    const int count = std::max(65535 - first + 1, 1000);
    const int bib = first + static_cast<int>((n * 7919) % count);
    const int seconds = 9 * 3600 + static_cast<int>((n * 37) % 7200);
    char line[128];
    std::snprintf(line, sizeof line, "AddDozClock(%04d\tA\t%d\t01\t%02d:%02d:%02d.%02d)\r\n",
                  static_cast<int>(n % 10000), bib, seconds / 3600, seconds / 60 % 60,
                  seconds % 60, static_cast<int>(n % 100));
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
                    largest > ResidentAimMb();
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
  // Some 1 s at 60,000 runners on a quiet machine.
  const auto deadline = std::chrono::seconds(120 * std::max(1, g_runners / 60000));
  const std::optional<unsigned long> window = Desktop::WaitWindow(program.Pid(), title, deadline);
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

// The list's header as the main window shows it: the rows it takes and the right edge of each
// column, left to right. The header draws each column's edge as a dark line beside a light one
// over its height, a few rows short of its top and bottom; a run of such rows 14 to 40 high at
// the same place is an edge, and the header is the row where most of them begin. (The sorted
// column's shade may end its edge's run a row or two early.)
struct ListHeader {
  int top = 0;
  int bottom = 0;
  std::vector<int> edges;
};

std::optional<ListHeader> FindListHeader(const Picture& picture) {
  std::map<int, std::vector<int>> bands;  // the top of the runs: their x
  std::map<int, int> bottoms;             // the top of the runs: the lowest row they reach
  for (int x = 0; x + 2 < picture.width; ++x) {
    int run = 0;
    for (int y = 0; y <= picture.height; ++y) {
      // The dark line, the light one, then the next cell's ground (a header text keeps off
      // the edges; the sort mark may come up to the dark line's left).
      const bool edge = y < picture.height && x + 2 < picture.width &&
                        picture.Luma(x, y) + 20 <= picture.Luma(x + 1, y) &&
                        picture.Luma(x + 1, y) > picture.Luma(x + 2, y);
      if (edge) {
        ++run;
        continue;
      }
      if (run >= 14 && run <= 40) {
        bands[y - run].push_back(x);
        bottoms[y - run] = std::max(bottoms[y - run], y);
      }
      run = 0;
    }
  }
  const auto most = std::max_element(bands.begin(), bands.end(), [](const auto& a, const auto& b) {
    return a.second.size() < b.second.size();
  });
  if (most == bands.end() || most->second.size() < 4) return std::nullopt;
  return ListHeader{most->first, bottoms[most->first], most->second};
}

// The default view's columns the clicks go to, by their place from the left: the rank, the
// name, the detection check (the column of the detections' count and its warning picture, sorted
// by whether a runner's detections hold together) and the club.
struct HeaderTarget {
  const char* name;
  size_t place;
};
constexpr HeaderTarget kHeaderTargets[] = {
    {"rank", 0}, {"name", 1}, {"detection check", 5}, {"club", 9}};

// The rectangle of a column's header cell; the first column's left edge is taken 30 pixels
// left of its right one (its narrowest).
struct CellRect {
  int left, top, right, bottom;
};
std::optional<CellRect> HeaderCell(const ListHeader& header, size_t place) {
  if (place >= header.edges.size()) return std::nullopt;
  const int right = header.edges[place];
  const int left = place == 0 ? std::max(0, right - 30) : header.edges[place - 1] + 2;
  return CellRect{left, header.top, right, header.bottom};
}

void Clicks(Session& s, unsigned long window) {
  Desktop desktop;
  // The detection server's small status window opens over the top right of the main one, the
  // list's header included: moved down as a user moves it out of the way.
  for (const unsigned long status : Desktop::Windows(s.pid, "^Serveur"))
    Desktop::Run("xdotool windowmove --sync " + std::to_string(status) + " 0 700");
  static_cast<void>(s.memory.Take());
  const Clock::time_point from = Clock::now();
  // Every row selected, by the keys; the window answers again before the clicks begin.
  if (!Desktop::PressKeys(window, "ctrl+a")) {
    std::printf("  Ctrl+A: the keys could not be typed\n");
    return;
  }
  std::this_thread::sleep_for(2s);
  std::printf("  Ctrl+A  window's longest wait %6.1f ms\n", s.ping.LongestBetween(from, Clock::now()));
  const char* shots = std::getenv("RIMBO_BENCH_SHOT");
  const Picture whole = desktop.Grab(window);
  if (shots) whole.WritePpm(std::string(shots) + "-all.ppm");
  const std::optional<ListHeader> header = FindListHeader(whole);
  if (!header) {
    std::printf("  clicks: the list's header was not found in the window (%dx%d)\n", whole.width,
                whole.height);
    return;
  }
  std::printf("  the list's header at rows %d-%d, column edges at", header->top, header->bottom);
  for (const int x : header->edges) std::printf(" %d", x);
  std::printf("\n");
  const int y = (header->top + header->bottom) / 2;
  for (const HeaderTarget& target : kHeaderTargets) {
    const std::optional<CellRect> cell = HeaderCell(*header, target.place);
    if (!cell) {
      std::printf("  click on %s: its column is not shown\n", target.name);
      continue;
    }
    for (const char* turn : {"first", "second"}) {
      const auto grabCell = [&] {
        return desktop.Grab(window, cell->left, cell->top, cell->right - cell->left,
                            cell->bottom - cell->top);
      };
      const Picture before = grabCell();
      if (!Desktop::MovePointer(window, (cell->left + cell->right) / 2, y)) {
        std::printf("  click on %s: the pointer could not be moved\n", target.name);
        return;
      }
      if (!desktop.Click()) {
        std::printf("  click on %s: the button could not be pressed\n", target.name);
        return;
      }
      // The button let go: the list sorts on its release.
      const Clock::time_point clicked = Clock::now();
      // The sort mark drawn in the clicked column's header (or turned round) is the sign that
      // the click sorted the rows.
      std::optional<Clock::time_point> marked;
      while (!marked && Clock::now() < clicked + 10s) {
        if (grabCell() != before) marked = Clock::now();
        else std::this_thread::sleep_for(2ms);
      }
      std::this_thread::sleep_for(1s);
      if (shots)
        desktop.Grab(window).WritePpm(std::string(shots) + "-" + std::to_string(target.place) +
                                      "-" + turn + ".ppm");
      // The ping sent last before the click may be the one that waits for it.
      const double wait = s.ping.LongestBetween(clicked - 25ms, Clock::now());
      const bool over = wait > kClickAimMs || !marked;
      g_overAim = g_overAim || over;
      // The link's lines sent from the click until the mark showed: whether the sort held them.
      const double linkMax = s.link.Between(clicked - 25ms, marked.value_or(clicked) + 25ms).max;
      if (marked) {
        std::printf("  click on %-15s (%s): window's longest wait %6.1f ms, sort mark shown "
                    "%6.1f ms after the click, the link's longest answer meanwhile %5.1f ms%s\n",
                    target.name, turn, wait, Ms(*marked - clicked), linkMax,
                    over ? "  OVER AIM" : "");
      } else {
        std::printf("  click on %-15s (%s): window's longest wait %6.1f ms, NO sort mark within "
                    "10 s: the click did not sort\n",
                    target.name, turn, wait);
      }
      std::fflush(stdout);
    }
  }
  Report("clicks", s, from, Clock::now(), kClickAimMs);
}

bool Wanted(const std::string& parts, const char* part) {
  return parts.empty() || ("," + parts + ",").find("," + std::string(part) + ",") != std::string::npos;
}

enum class Run { kSession, kExport, kBursts, kClicks, kUnknown };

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
  TimingProgram link(detectPort, {},
                     run == Run::kUnknown ? TimingProgram::Bibs::kNobodys
                                          : TimingProgram::Bibs::kRunners);
  Session session{program.Pid(), link, ping, memory};
  // The link connected and the first answers in.
  std::this_thread::sleep_for(2s);
  if (run == Run::kClicks) {
    Clicks(session, *window);
  } else if (run == Run::kUnknown) {
    static_cast<void>(memory.Take());
    const Clock::time_point from = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    Report("unknown", session, from, Clock::now(), kWindowAimMs);
  } else if (run == Run::kExport) {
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
  if (const char* text = std::getenv("RIMBO_BENCH_RUNNERS")) g_runners = std::max(100, std::atoi(text));
  const std::string parts = std::getenv("RIMBO_BENCH_PART") ? std::getenv("RIMBO_BENCH_PART") : "";
  const bench::DataRoot root;
  if (!root.Made()) return 1;
  // The toolkit's own files (recent files, file types) go into the run's folder too.
  setenv("XDG_DATA_HOME", root.Path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", root.Path().c_str(), 1);
  const std::string base = root.Path() + "/bench" + std::to_string(g_runners);
  const std::string file = base + ".zel";
  std::printf("rimbo32 on %d runners, %d races, %d clubs, beside 600 detection lines a second, "
              "the window pinged every 20 ms (aims: link p99 under %.0f ms, max under %.0f ms; "
              "the window's wait under %.0f ms, %.0f ms during a save or an open, %.0f ms for a "
              "header click; under %.0f MB)\n",
              g_runners, bench::kRaces, std::max(1, g_runners / 30), kLinkP99AimMs, kLinkMaxAimMs,
              kWindowAimMs, kWindowCommandAimMs, kClickAimMs, ResidentAimMb());
  if (Wanted(parts, "quiet") || Wanted(parts, "save") || Wanted(parts, "open")) {
    if (!WriteCompetition(file, false)) return 1;
    RunProgram(root, file, "rimbo32", seconds, parts, Run::kSession);
  }
  if (Wanted(parts, "bursts")) {
    const std::string bursts = base + "-bursts.zel";
    if (!WriteCompetition(bursts, false)) return 1;
    RunProgram(root, bursts, "rimbo32-bursts", seconds, parts, Run::kBursts);
  }
  if (Wanted(parts, "clicks")) {
    const std::string clicks = base + "-clicks.zel";
    if (!WriteCompetition(clicks, false)) return 1;
    RunProgram(root, clicks, "rimbo32-clicks", seconds, parts, Run::kClicks);
  }
  if (Wanted(parts, "unknown")) {
    // Refused: no runner is created for a bib nobody wears.
    const std::string unknown = base + "-unknown.zel";
    if (!WriteSettingBool("Settings", "BAutoCreateRunners", false) ||
        !WriteCompetition(unknown, false))
      return 1;
    RunProgram(root, unknown, "rimbo32-unknown", seconds, parts, Run::kUnknown);
    if (!WriteSettingBool("Settings", "BAutoCreateRunners", true)) return 1;
  }
  if (Wanted(parts, "export")) {
    const std::string exporting = base + "-export.zel";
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
