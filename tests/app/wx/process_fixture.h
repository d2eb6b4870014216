// A program of the system (rimbo32, Vantorix, Lumadrex) run as its own process on the test's
// display and driven as a person drives it: keys and clicks through xdotool, pictures of its
// windows read from the display, its files waited for. Each test has its own data root, runtime
// folder and desktop folders, and a stand-in `lp` on PATH that notes each print job's arguments.
// Nothing here waits a fixed time: every wait looks again until what it waits for is there or
// the deadline passes.

#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/encoding.h"
#include "testkit/testkit.h"
#include "ui/menu.h"
#include "window_pixels.h"

extern char** environ;

// The folders of window_pixels.h under the names the tests use.
#define RIMBO_APPS_FOLDER (::rimbo_process_test::AppsFolder())
#define RIMBO_PICTURE_FOLDER (::rimbo_process_test::PictureFolder())

// Under the address sanitizer the toolkit's windows and menus take the keyboard too late for
// keys sent from outside to be followed reliably: a test that drives them by keys is skipped
// there, and the plain build runs it whole.
#if defined(__SANITIZE_ADDRESS__)
#define RIMBO_SKIP_KEYS_UNDER_SANITIZER() \
  GTEST_SKIP() << "windows driven by outside keys under the address sanitizer"
#else
#define RIMBO_SKIP_KEYS_UNDER_SANITIZER() static_cast<void>(0)
#endif

namespace rimbo_process_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr auto kDeadline = 60s;

// Starts a program with its output in files (its standard input read from `input` when one is
// given); the process id, -1 when it could not start.
inline pid_t Spawn(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err,
                   int input = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for the end of a child; its exit code (128 + signal), nothing on the deadline.
inline std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds deadline) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return std::nullopt;
  pollfd p{fd, POLLIN, 0};
  const int ready = poll(&p, 1, static_cast<int>(deadline.count()));
  close(fd);
  if (ready != 1) return std::nullopt;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return std::nullopt;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A program run to its end, its output kept in `out`; its exit code.
inline int RunTool(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err) {
  const pid_t pid = Spawn(argv, out, err);
  if (pid < 0) return -1;
  return WaitExit(pid, kDeadline).value_or(-1);
}

// Looks again and again until `done` holds or the deadline passes: the other process gives no
// signal of its own when it has written a line or shown a window.
inline bool Eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds deadline = kDeadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// The processor time a process has used so far, all its threads counted, and whether one of
// them is ready to run (woken, waiting for a processor); nothing when it is gone.
struct ProcessorUse {
  int64_t nanoseconds = 0;
  bool ready = false;
};
inline std::optional<ProcessorUse> ProcessorUseOf(pid_t pid) {
  std::error_code ec;
  const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
  ProcessorUse use;
  bool any = false;
  for (const fs::directory_entry& task : fs::directory_iterator(tasks, ec)) {
    const std::string times = testkit::ReadFile(task.path() / "schedstat");
    const std::string stat = testkit::ReadFile(task.path() / "stat");
    const size_t name_end = stat.rfind(')');
    if (times.empty() || name_end == std::string::npos || name_end + 2 >= stat.size()) continue;
    use.nanoseconds += std::strtoll(times.c_str(), nullptr, 10);
    use.ready = use.ready || stat[name_end + 2] == 'R';
    any = true;
  }
  if (!any) return std::nullopt;
  return use;
}

// Resident memory of a process in kilobytes; 0 when unknown.
inline int64_t ResidentKb(pid_t pid) {
  std::istringstream status(testkit::ReadFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  return 0;
}

// The process of the X server of this display, from the lock file it keeps; -1 when unknown.
inline pid_t DisplayServer() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] != ':') return -1;
  const int number = std::atoi(display + 1);
  const std::string lock =
      testkit::ReadFile(fs::path("/tmp") / (".X" + std::to_string(number) + "-lock"));
  const long pid = std::strtol(lock.c_str(), nullptr, 10);
  return pid > 0 ? static_cast<pid_t>(pid) : -1;
}

// Waits until the program `pid` and the display's X server have both been idle for `quiet`:
// none of their threads ready to run, and together less than a tenth of a processor used (a
// caret's blink or a clock's tick is not work). Keys and clicks sent before have then been
// taken and whatever they opened, filled or drew is done, as far as it does not wait on a
// timer longer than `quiet`. False when they never settle before the deadline or the program
// is gone.
inline bool WaitProcessIdle(pid_t pid, std::chrono::milliseconds quiet = 300ms,
                            std::chrono::milliseconds deadline = kDeadline) {
  using Clock = std::chrono::steady_clock;
  const pid_t server = DisplayServer();
  const auto sample = [&]() -> std::optional<ProcessorUse> {
    std::optional<ProcessorUse> use = ProcessorUseOf(pid);
    if (!use) return std::nullopt;
    if (server > 0) {
      if (const std::optional<ProcessorUse> x = ProcessorUseOf(server)) {
        use->nanoseconds += x->nanoseconds;
        use->ready = use->ready || x->ready;
      }
    }
    return use;
  };
  const auto end = Clock::now() + deadline;
  std::optional<ProcessorUse> start = sample();
  auto since = Clock::now();
  while (start) {
    std::this_thread::sleep_for(50ms);
    const std::optional<ProcessorUse> now = sample();
    if (!now) return false;
    const auto at = Clock::now();
    const int64_t used = now->nanoseconds - start->nanoseconds;
    const int64_t wall = std::chrono::duration_cast<std::chrono::nanoseconds>(at - since).count();
    if (now->ready || used * 10 > wall) {
      // Busy: the quiet time starts again from here.
      start = now;
      since = at;
    } else if (at - since >= quiet) {
      return true;
    }
    if (at >= end) return false;
  }
  return false;
}

// What a printed PDF reads as, in the order it was drawn: pdftotext's lines in the program's
// Windows-1252, each run of blanks one blank; empty when the file cannot be read.
inline std::string PdfText(const fs::path& pdf, const fs::path& work) {
  const fs::path text = work / "pdftotext.txt";
  if (RunTool({"pdftotext", "-raw", "-enc", "UTF-8", pdf.string(), text.string()},
              work / "pdftotext.out", work / "pdftotext.err") != 0) {
    return {};
  }
  std::string collapsed;
  for (const char ch : platform::Utf8ToCp1252(testkit::ReadFile(text))) {
    const bool blank = ch == ' ' || ch == '\t';
    if (blank && !collapsed.empty() && collapsed.back() == ' ') continue;
    collapsed += blank ? ' ' : ch;
  }
  return collapsed;
}

// Where the first line of `text` that begins with `start` begins; npos when none does.
inline size_t LineStarting(const std::string& text, const std::string& start, size_t from = 0) {
  size_t at = from;
  if (at > 0 && at <= text.size() && text[at - 1] != '\n') {
    at = text.find('\n', at);
    if (at == std::string::npos) return at;
    ++at;
  }
  while (at < text.size()) {
    if (text.compare(at, start.size(), start) == 0) return at;
    at = text.find('\n', at);
    if (at == std::string::npos) break;
    ++at;
  }
  return std::string::npos;
}

// Whether the lines of `text` beginning with each of `starts` come in that order.
inline bool LinesInOrder(const std::string& text, const std::vector<std::string>& starts) {
  size_t at = 0;
  for (const std::string& start : starts) {
    at = LineStarting(text, start, at);
    if (at == std::string::npos) return false;
    ++at;
  }
  return true;
}

// The IPv4 address `host` (host order, INADDR_ANY or INADDR_LOOPBACK) and `port`.
inline sockaddr_in Ipv4Address(uint32_t host, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(host);
  return a;
}

// A TCP port nobody listens on now, for a program under test to listen on. It is taken below
// the range the system hands out for port 0 and for outgoing connections: a port from that
// range can become another test's client port, meanwhile, before the program binds it (the
// program then tells the user its server cannot listen, in a box before its main window). Each
// port is handed out once per test program; the test programs running beside it pick at random.
inline uint16_t FreePort() {
  int low = 32768;
  std::istringstream range(testkit::ReadFile("/proc/sys/net/ipv4/ip_local_port_range"));
  range >> low;
  const int top = std::clamp(low, 2048, 65536);
  const int bottom = std::max(1024, top - 12000);
  static std::mt19937 random(static_cast<unsigned>(getpid()) * 2654435761u ^
                             static_cast<unsigned>(std::time(nullptr)));
  static std::vector<uint16_t> given;
  std::uniform_int_distribution<int> pick(bottom, top - 1);
  for (int attempt = 0; attempt < 500; ++attempt) {
    const auto port = static_cast<uint16_t>(pick(random));
    if (std::find(given.begin(), given.end(), port) != given.end()) continue;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    const sockaddr_in a = Ipv4Address(INADDR_ANY, port);
    const bool free = bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (free) {
      given.push_back(port);
      return port;
    }
  }
  return 0;
}

inline bool Listens(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in a = Ipv4Address(INADDR_LOOPBACK, port);
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

inline std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d", &t);
  return text;
}

// A picture of the display as 8-bit RGB: PPM of the whole screen or of one window.
struct Picture {
  int width = 0;
  int height = 0;
  std::string rgb;
  // The red, green and blue of a pixel.
  const unsigned char* At(int x, int y) const {
    return reinterpret_cast<const unsigned char*>(&rgb[(size_t(y) * width + x) * 3]);
  }
  // A pixel darker than the window's greys: drawn text.
  bool Dark(int x, int y) const {
    const unsigned char* p = At(x, y);
    return p[0] < 90 && p[1] < 90 && p[2] < 90;
  }
  int64_t DarkPixels(int top) const {
    int64_t n = 0;
    for (int y = std::max(top, 0); y < height; ++y) {
      for (int x = 0; x < width; ++x) n += Dark(x, y) ? 1 : 0;
    }
    return n;
  }
  // Whether the window was painted: one not painted yet reads black.
  bool Painted() const { return DarkPixels(0) < int64_t(width) * height / 2; }
};

// The lines of text of a picture: bands of rows holding a pixel that `inked` takes for text,
// `margin` columns at each side left out; rows at most `gap` apart make one band (the rows of an
// accent above its capital counted with it). The top and bottom row of each band.
template <typename Inked>
std::vector<std::pair<int, int>> TextBands(const Picture& p, Inked&& inked, int margin, int gap) {
  std::vector<std::pair<int, int>> bands;
  for (int y = 0; y < p.height; ++y) {
    bool ink = false;
    for (int x = margin; x < p.width - margin && !ink; ++x) ink = inked(x, y);
    if (!ink) continue;
    if (!bands.empty() && y - bands.back().second <= gap)
      bands.back().second = y;
    else
      bands.push_back({y, y});
  }
  return bands;
}

// Pixels of a list's rows' text and selection (dark blue on the lists' light background), below
// the menu bar and the header.
inline int64_t InkedRows(const Picture& p) {
  int64_t n = 0;
  for (int y = p.height / 8; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const unsigned char* q = p.At(x, y);
      if (q[0] < 90 && q[1] < 90) ++n;
    }
  }
  return n;
}

// Where the first item that `match` accepts stands among a menu's items, separators passed
// over (the keys that reach it from the first item); -1 when none does.
template <typename Match>
inline int MenuPlace(const std::vector<ui::MenuItem>& items, Match&& match) {
  int place = 0;
  for (const ui::MenuItem& item : items) {
    if (item.separator) continue;
    if (match(item)) return place;
    ++place;
  }
  return -1;
}

// The keys from the top of `items` to the item of command `id` (Down to it, Right into a
// submenu, separators passed over); false when no item runs it.
inline bool MenuPathTo(const std::vector<ui::MenuItem>& items, int32_t id, std::string& keys) {
  int place = 0;
  for (const ui::MenuItem& item : items) {
    if (item.separator) continue;
    std::string here;
    for (int i = 0; i < place; ++i) here += " Down";
    if (item.IsSubMenu()) {
      std::string inner;
      if (MenuPathTo(item.subMenu, id, inner)) {
        keys = here + " Right" + inner;
        return true;
      }
    } else if (item.id == id) {
      keys = here;
      return true;
    }
    ++place;
  }
  return false;
}

// Alt and the letter that opens a menu of the bar; empty when its title marks none.
inline std::string MenuOpenKey(const ui::MenuItem& top) {
  const size_t amp = top.text.find('&');
  if (amp == std::string::npos || amp + 1 >= top.text.size()) return {};
  return std::string("alt+") +
         static_cast<char>(std::tolower(static_cast<unsigned char>(top.text[amp + 1])));
}

// The Up keys that reach the first item `match` accepts from the top of a menu, which goes
// round: the items above it that the program disables are passed over. Empty when none does.
template <typename Match>
inline std::string UpsTo(const std::vector<ui::MenuItem>& items, Match&& match) {
  const int place = MenuPlace(items, std::forward<Match>(match));
  if (place < 0) return {};
  const int shown = static_cast<int>(std::count_if(
      items.begin(), items.end(), [](const ui::MenuItem& item) { return !item.separator; }));
  std::string keys;
  for (int i = place; i < shown; ++i) keys += " Up";
  return keys;
}

// The keys that run command `id` from a menu bar: Alt and the menu's letter, then Down to the
// item (separators passed over; every item above it must be enabled) and Right into a submenu.
// Empty when the bar holds no such command.
inline std::string MenuKeysIn(const ui::Menu& bar, int32_t id) {
  for (const ui::MenuItem& top : bar.Items()) {
    std::string path;
    if (!MenuPathTo(top.subMenu, id, path)) continue;
    const std::string open = MenuOpenKey(top);
    return open.empty() ? std::string() : open + path + " Return";
  }
  return {};
}

// The keys that run a command of a menu of the bar counted from the menu's end: Up from the
// first item wraps to the last, so the items above it that the program disables are passed
// over. Empty when no menu of the bar holds the command among its own items.
inline std::string MenuKeysFromEndIn(const ui::Menu& bar, int32_t id) {
  for (const ui::MenuItem& top : bar.Items()) {
    const std::string ups =
        UpsTo(top.subMenu, [id](const ui::MenuItem& item) { return item.id == id; });
    if (ups.empty()) continue;
    const std::string open = MenuOpenKey(top);
    return open.empty() ? std::string() : open + ups + " Return";
  }
  return {};
}

// PATH with the folder of the stand-in programs first.
inline std::string PathWithStandIns(const fs::path& bin) {
  const char* path = std::getenv("PATH");
  return bin.string() + ":" + (path ? path : "/usr/bin:/bin");
}

class ProgramProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    // The stand-in for the print queue: one line a job, its arguments parted by tabs.
    const fs::path lp = m_bin.Path() / "lp";
    testkit::WriteFile(lp, "#!/bin/sh\nIFS=\"$(printf '\\t')\"\nprintf '%s\\n' \"$*\" >> \"" +
                               LpRecord().string() + "\"\n");
    fs::permissions(lp, fs::perms::owner_all);
  }

  void TearDown() override {
    // A child the test did not see end is still running (or a zombie): it goes now.
    int status = 0;

    for (pid_t pid : m_children) {
      if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        (void)WaitExit(pid, kDeadline);
      }
    }
  }


  // Starts program `program` ("rimbo32", "Vantorix", "Lumadrex") of build/apps; its output goes
  // to `name`.out and `name`.err in the work folder. The process id, -1 when it did not start.
  pid_t StartProgram(const std::string& program, const std::string& name,
                     const std::vector<std::string>& args = {}) {
    const fs::path path = fs::path(RIMBO_APPS_FOLDER) / program;
    EXPECT_TRUE(fs::exists(path)) << program << " is not built in " << RIMBO_APPS_FOLDER;
    // The toolkit names the windows' class after the program file (xdotool matches it in any
    // case).
    m_windowClass = program;
    std::vector<std::string> argv = {path.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = Spawn(argv, m_work / (name + ".out"), m_work / (name + ".err"));
    if (pid > 0) m_children.push_back(pid);
    return pid;
  }

  // The print jobs handed to `lp` so far, each its arguments.
  std::vector<std::vector<std::string>> LpCalls() const {
    std::vector<std::vector<std::string>> calls;
    std::istringstream lines(testkit::ReadFile(LpRecord()));
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string>& args = calls.emplace_back();
      std::istringstream fields(line);
      for (std::string field; std::getline(fields, field, '\t');) args.push_back(field);
    }
    return calls;
  }

  // Waits until `count` print jobs reached `lp`; false on the deadline.
  bool WaitLpCalls(size_t count) {
    return Eventually([&] { return LpCalls().size() >= count; });
  }

  // Waits until a file is there and not empty; false on the deadline.
  static bool WaitFile(const fs::path& path) {
    return Eventually([&] {
      std::error_code ec;
      return fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0;
    });
  }

  // The visible windows of a process whose title matches `pattern`.
  std::vector<std::string> Windows(pid_t pid, const std::string& pattern) {
    const fs::path out = m_work / "xdotool.txt";
    RunTool({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name",
             pattern},
            out, m_work / "xdotool.err");
    std::vector<std::string> ids;
    std::istringstream lines(testkit::ReadFile(out));
    for (std::string id; std::getline(lines, id);)
      if (!id.empty()) ids.push_back(id);
    return ids;
  }

  // What a program shows and where its threads wait, for the message of a step whose window
  // did not come: a program that waits on itself and one whose window was missed look alike.
  std::string ProgramState(pid_t pid) {
    std::string text = kill(pid, 0) == 0 ? "running" : "ended";
    const fs::path names = m_work / "window-names.txt";
    RunTool({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name",
             ".", "getwindowname", "%@"},
            names, m_work / "window-names.err");
    text += "; its windows shown:\n" + testkit::ReadFile(names) + "its threads (name: waiting in):\n";
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
      std::string name = testkit::ReadFile(task.path() / "comm");
      if (!name.empty() && name.back() == '\n') name.pop_back();
      text += name + ": " + testkit::ReadFile(task.path() / "wchan") + "\n";
    }
    const fs::path stacks = m_work / "stacks.txt";
    RunTool({"gdb", "-p", std::to_string(pid), "-batch", "-ex", "thread apply all bt"}, stacks,
            m_work / "stacks.err");
    text += testkit::ReadFile(stacks);
    return text;
  }

  // The windows of the program larger than the toolkit's 1x1 helpers: a menu that opens is a
  // new one among them.
  std::vector<std::string> ProgramWindows() {
    const fs::path list = m_work / "all-windows.txt";
    // Menus carry no process id, only the program's class.
    RunTool({"xdotool", "search", "--onlyvisible", "--classname", m_windowClass}, list,
            m_work / "all-windows.err");
    std::vector<std::string> found;
    std::istringstream lines(testkit::ReadFile(list));
    for (std::string w; std::getline(lines, w);) {
      if (w.empty()) continue;
      const fs::path out = m_work / "xwininfo.txt";
      if (RunTool({"xwininfo", "-id", w}, out, m_work / "xwininfo.err") != 0) continue;
      const std::string info = testkit::ReadFile(out);
      const size_t at = info.find("-geometry ");
      int width = 0, height = 0;
      if (at != std::string::npos &&
          std::sscanf(info.c_str() + at + 10, "%dx%d", &width, &height) == 2 && width > 20 &&
          height > 20)
        found.push_back(w);
    }
    return found;
  }

  // A window of the program that is not among `before` (a menu or a window opened since);
  // empty when there is none.
  std::string NewWindowSince(const std::vector<std::string>& before) {
    for (const std::string& w : ProgramWindows())
      if (std::find(before.begin(), before.end(), w) == before.end()) return w;
    return {};
  }

  // NewWindowSince, waited for; empty on the deadline.
  std::string WaitNewWindow(const std::vector<std::string>& before,
                            std::chrono::milliseconds deadline = kDeadline) {
    std::string found;
    static_cast<void>(
        Eventually([&] { return !(found = NewWindowSince(before)).empty(); }, deadline));
    return found;
  }

  // The menu (a new window of the program) that `keys` typed into `window` open, the keys
  // typed again, at most three times, while none shows; empty when none came.
  std::string KeysOpenMenu(const std::string& window, const std::string& keys, int delayMs = 50) {
    std::string menu;
    for (int attempt = 0; attempt < 3 && menu.empty(); ++attempt) {
      const std::vector<std::string> before = ProgramWindows();
      if (!PressKeys(window, keys, delayMs)) return {};
      menu = WaitNewWindow(before, 10s);
    }
    return menu;
  }

  // Waits until program `pid` and the display have settled (WaitProcessIdle): what was typed
  // or clicked before has been taken and drawn. A program that never settles is left to the
  // checks that follow.
  static void WaitIdle(pid_t pid, std::chrono::milliseconds quiet = 300ms) {
    static_cast<void>(WaitProcessIdle(pid, quiet, 20s));
  }

  // Whether the program still shows the window.
  bool Showing(const std::string& window) {
    const std::vector<std::string> now = ProgramWindows();
    return std::find(now.begin(), now.end(), window) != now.end();
  }

  // The modal box (a chooser) that `open` brings up as a new window of the program, `open`
  // tried at most three times: on a loaded machine its keys may be lost. Empty when none came.
  std::string OpenNewModalBox(const std::function<bool()>& open) {
    std::string box;
    for (int attempt = 0; attempt < 3 && box.empty(); ++attempt) {
      const std::vector<std::string> before = ProgramWindows();
      if (!open()) return {};
      Eventually(
          [&] {
            for (const std::string& w : ProgramWindows())
              if (std::find(before.begin(), before.end(), w) == before.end() && IsModalBox(w))
                box = w;
            return !box.empty();
          },
          10s);
    }
    return box;
  }

  // Escape typed into a window of the program until it is gone, at most three times; whether
  // it went. A box the toolkit is still mapping refuses the keyboard (the typing tool ends on
  // the display's error): that try is lost, not the test, and the next one comes a moment later.
  bool EscapeCloses(const std::string& window) {
    for (int attempt = 0; attempt < 3 && Showing(window); ++attempt) {
      if (!PressKeys(window, "Escape")) {
        std::this_thread::sleep_for(500ms);
        continue;
      }
      Eventually([&] { return !Showing(window); }, 5s);
    }
    return !Showing(window);
  }

  // Escape typed to the menu the program shows (it holds the keyboard) until it is gone, at
  // most three times; whether it went.
  bool EscapeClosesMenu(const std::string& menu) {
    for (int attempt = 0; attempt < 3 && Showing(menu); ++attempt) {
      if (!TypeKeys("Escape")) return false;
      Eventually([&] { return !Showing(menu); }, 5s);
    }
    return !Showing(menu);
  }

  // Whether a window is a modal box (a message box), not a window of its own.
  bool IsModalBox(const std::string& window) {
    const fs::path out = m_work / "xprop.txt";
    return RunTool({"xprop", "-id", window, "_NET_WM_STATE"}, out, m_work / "xprop.err") == 0 &&
           testkit::ReadFile(out).find("_NET_WM_STATE_MODAL") != std::string::npos;
  }

  // Gives a window the keyboard, then types keys into it as the user does: key names parted
  // by blanks, one after the other, `delayMs` apart.
  bool PressKeys(const std::string& window, const std::string& keys, int delayMs = 50) {
    return Focus(window) && TypeKeys(keys, delayMs);
  }

  // A click of a pointer button at a point of a window (pixels from its top left corner), the
  // pointer moved there first.
  bool ClickIn(const std::string& window, int x, int y, int button = 1) {
    const fs::path out = m_work / "click.txt", err = m_work / "click.err";
    return RunTool({"xdotool", "mousemove", "--window", window, std::to_string(x),
                    std::to_string(y), "click", std::to_string(button)},
                   out, err) == 0;
  }

  // Gives a window the keyboard.
  bool Focus(const std::string& window) {
    const fs::path out = m_work / "keys.txt", err = m_work / "keys.err";
    return RunTool({"xdotool", "windowfocus", window}, out, err) == 0;
  }

  // Keys typed to whatever holds the keyboard (a menu that is open holds it): key names parted
  // by blanks, `delayMs` apart.
  bool TypeKeys(const std::string& keys, int delayMs = 50) {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", std::to_string(delayMs)};
    std::istringstream words(keys);
    for (std::string key; words >> key;) argv.push_back(key);
    return RunTool(argv, m_work / "keys.txt", m_work / "keys.err") == 0;
  }

  // A text typed to whatever holds the keyboard, one character every `delayMs`.
  bool TypeText(const std::string& text, int delayMs = 40) {
    return RunTool({"xdotool", "type", "--delay", std::to_string(delayMs), text},
                   m_work / "type.txt", m_work / "type.err") == 0;
  }

  // A secret (a password) typed to whatever holds the keyboard as TypeText types a text: the
  // typing tool reads it on its standard input, so that it shows on no command line and in no
  // file.
  bool TypeSecret(const std::string& secret, int delayMs = 40) {
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) != 0) return false;
    const pid_t pid = Spawn({"xdotool", "type", "--delay", std::to_string(delayMs), "--file", "-"},
                            m_work / "type.txt", m_work / "type.err", pipe[0]);
    close(pipe[0]);
    const bool written =
        pid > 0 && write(pipe[1], secret.data(), secret.size()) == ssize_t(secret.size());
    close(pipe[1]);
    return pid > 0 && WaitExit(pid, kDeadline) == std::optional<int>(0) && written;
  }

  // Gives a window the keyboard, then types a text into it (TypeText).
  bool EnterText(const std::string& window, const std::string& text, int delayMs = 40) {
    return Focus(window) && TypeText(text, delayMs);
  }

  // The screen or one window ("root") as a picture; the PNG file too when `png` is given. The
  // pixels are read from the server as the screen shows them (xwd, composing a window from the
  // screen's several visuals, gave black for every window opened over a full-screen one).
  std::optional<Picture> Grab(const std::string& window, const fs::path& png = {}) {
    Picture p;
    if (!ReadWindowPixels(window, p.width, p.height, p.rgb)) return std::nullopt;
    if (!png.empty()) {
      const fs::path ppm = m_work / "grab.ppm";
      testkit::WriteFile(ppm, "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) +
                                  "\n255\n" + p.rgb);
      if (RunTool({"pnmtopng", ppm.string()}, png, m_work / "grab.err") != 0) return std::nullopt;
    }
    return p;
  }

  // The first visible window of the process whose title matches `pattern`, waited for; empty
  // when none came.
  std::string WaitWindow(pid_t pid, const std::string& pattern) {
    std::vector<std::string> found;
    return Eventually([&] { return !(found = Windows(pid, pattern)).empty(); }) ? found.front()
                                                                                : std::string();
  }

  // Types `keys` into `window` until a window matching `pattern` shows, at most three times:
  // on a loaded machine a key sent while the program is busy may be lost. Keys that open a
  // menu of the bar ("alt+i Up Up Return") wait for the menu to show before they walk it, since
  // a key typed before the menu is mapped reaches the list below instead; a menu or window a
  // failed try left open is closed before the next. The window, or empty.
  std::string KeysOpenWindow(pid_t pid, const std::string& window, const std::string& keys,
                             const std::string& pattern) {
    const std::vector<std::string> initial = ProgramWindows();
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (attempt > 0) CloseWindowsSince(initial);
      if (!PressMenuKeys(window, keys)) return {};
      std::vector<std::string> found;
      if (Eventually([&] { return !(found = Windows(pid, pattern)).empty(); }, 20s))
        return found.front();
    }
    return {};
  }

  // `keys` typed into `window`; when they start with a menu's key ("alt+...") and go on, the
  // rest is typed once the menu shows (or after 5 s) into the menu, which holds the keyboard.
  bool PressMenuKeys(const std::string& window, const std::string& keys) {
    std::istringstream words(keys);
    std::string first;
    words >> first;
    std::string rest;
    std::getline(words, rest);
    if (first.rfind("alt+", 0) != 0 || rest.find_first_not_of(' ') == std::string::npos)
      return PressKeys(window, keys);
    const std::vector<std::string> before = ProgramWindows();
    if (!PressKeys(window, first)) return false;
    static_cast<void>(WaitNewWindow(before, 5s));
    return TypeKeys(rest);
  }

  // The window matching `pattern` that an item of a menu of the bar opens: Escape typed into
  // `window` (a menu a lost key left open goes), `menuKeys` open the menu, and `itemKeys` are
  // typed into it once it shows and holds the keyboard, the toolkit's menus being slow to take
  // it. Tried at most three times; the window, or empty.
  std::string MenuItemOpensWindow(pid_t pid, const std::string& window, const std::string& menuKeys,
                                  const std::string& itemKeys, const std::string& pattern) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!PressKeys(window, "Escape")) return {};
      const std::vector<std::string> before = ProgramWindows();
      if (!PressKeys(window, menuKeys, 100)) return {};
      if (WaitNewWindow(before, 10s).empty()) continue;
      WaitIdle(pid);
      if (!TypeKeys(itemKeys, 150)) return {};
      std::vector<std::string> found;
      if (Eventually([&] { return !(found = Windows(pid, pattern)).empty(); }, 20s))
        return found.front();
    }
    return {};
  }

  // Escape typed until the program shows no window beyond `initial` (a menu or a window that a
  // lost key opened), at most three times.
  void CloseWindowsSince(const std::vector<std::string>& initial) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (NewWindowSince(initial).empty()) return;
      static_cast<void>(
          RunTool({"xdotool", "key", "Escape"}, m_work / "keys.txt", m_work / "keys.err"));
      static_cast<void>(Eventually([&] { return NewWindowSince(initial).empty(); }, 3s));
    }
  }

  // Types `keys` into `window` until no window matching `pattern` is left, at most three times.
  bool KeysCloseWindow(pid_t pid, const std::string& window, const std::string& keys,
                       const std::string& pattern) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      static_cast<void>(PressKeys(window, keys));
      if (Eventually([&] { return Windows(pid, pattern).empty(); }, 20s)) return true;
    }
    return false;
  }

  // Saves a picture of the window once it is painted (an unpainted window is black).
  bool SavePainted(const std::string& window, const std::string& name) {
    const fs::path png = fs::path(RIMBO_PICTURE_FOLDER) / name;
    return WaitPainted(window, png) && testkit::ReadFile(png).substr(1, 3) == "PNG";
  }

  // The window's picture once it is painted (the PNG file too when `png` is given); nothing
  // on the deadline.
  std::optional<Picture> WaitPainted(const std::string& window, const fs::path& png = {}) {
    std::optional<Picture> picture;
    if (!Eventually([&] { return (picture = Grab(window, png)) && picture->Painted(); }))
      return std::nullopt;
    return picture;
  }

  // The session's close request ends the program with status 0.
  void ExpectEndOnRequest(pid_t pid) {
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(WaitExit(pid, kDeadline), std::optional<int>(0));
  }

  // The session's close request ends the program cleanly, with no layout or toolkit complaint
  // on its error output `name`.err.
  void ExpectCleanEnd(pid_t pid, const std::string& name) {
    ASSERT_NO_FATAL_FAILURE(ExpectEndOnRequest(pid));
    const std::string err = testkit::ReadFile(m_work / (name + ".err"));
    EXPECT_EQ(WithoutToolkitMnemonicWarnings(err).find("assert"), std::string::npos) << err;
  }

  // The toolkit itself sometimes warns, when Alt reaches the menu bar, that the bar is no
  // window while it shows the mnemonics: a line of the toolkit's, not of the program.
  static std::string WithoutToolkitMnemonicWarnings(const std::string& err) {
    std::string kept;
    size_t start = 0;
    while (start < err.size()) {
      size_t end = err.find('\n', start);
      end = end == std::string::npos ? err.size() : end + 1;
      const std::string_view line(err.data() + start, end - start);
      if (line.find("gtk_window_set_mnemonics_visible") == std::string_view::npos)
        kept.append(line);
      start = end;
    }
    return kept;
  }

  fs::path LpRecord() const { return m_bin.Path() / "lp-calls.txt"; }

  testkit::TempDir m_work;
  testkit::TempDir m_data;
  testkit::TempDir m_runtime;  // made owner-only, as a session's runtime folder is
  testkit::TempDir m_bin;      // the stand-in programs, first on PATH
  testkit::ScopedEnv m_dataEnv{"RIMBO_DATA_ROOT", m_data.Path().string()};
  testkit::ScopedEnv m_runtimeEnv{"XDG_RUNTIME_DIR", m_runtime.Path().string()};
  // Start-up registers the file types in the user's folders: those of the test.
  testkit::ScopedEnv m_xdgData{"XDG_DATA_HOME", (m_work.Path() / "xdg-data").string()};
  testkit::ScopedEnv m_xdgConfig{"XDG_CONFIG_HOME", (m_work.Path() / "xdg-config").string()};
  testkit::ScopedEnv m_path{"PATH", PathWithStandIns(m_bin.Path())};
  std::vector<pid_t> m_children;
  // The window class of the program started last.
  std::string m_windowClass = "rimbo32";
};

}  // namespace rimbo_process_test
