#include "timer/timing_link.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/clock.h"
#include "platform/sockets.h"
#include "timer/reply_decoder.h"
#include "timer/timer_services.h"
#include "timer/trace_log.h"
#include "ui/services.h"

namespace vantorix {

namespace {

// A line written on the current connection and not yet answered.
struct WrittenLine {
  std::string text;
  bool detection = false;
  uint64_t number = 0;
};

// The reports of one connection posted to the window and not yet taken.
using PostedCount = std::shared_ptr<std::atomic<int32_t>>;

struct TimingLink {
  // The socket of the connection (-1 when none) and the lines written on it; the sends of the
  // user-interface thread and the end of the connection meet here.
  std::mutex mutex;
  int fd = -1;
  std::deque<WrittenLine> written;
  uint64_t lastNumber = 0;  // of the last line written

  std::atomic<bool> running{false};
  std::atomic<bool> connected{false};
  std::atomic<bool> stop{false};
  // Reports of the current connection posted to the window and not yet taken: the reading
  // waits while the window has its fill, so that a peer flooding the link never piles up
  // memory or delays the exit. Each connection counts its own: the reports of an earlier one
  // that the window takes later never lower this one's count. Only the connection thread
  // replaces it.
  PostedCount posted = std::make_shared<std::atomic<int32_t>>(0);
  platform::WakeEvent drained;  // the window took half its fill
  std::atomic<bool> waitingForWindow{false};  // the reading stands still until `drained`
  platform::WakeEvent wake;
  std::thread thread;

  // User-interface thread only.
  int32_t sendCount = 0;
  uint32_t referenceTick = 0;

  ~TimingLink() {
    stop = true;
    wake.Signal();
    if (thread.joinable()) thread.join();
  }
};

TimingLink& Link() {
  static TimingLink link;
  return link;
}

// User-interface thread only.
ITimingLinkWindow* g_pLinkWindow = nullptr;

void PostState(int32_t state, bool retrying = false) {
  ui::PostToUiThread([state, retrying] {
    if (g_pLinkWindow) g_pLinkWindow->OnLinkState(state, retrying);
  });
}

// A report the window takes when it can; counted until it does. Once the program closes the
// reports waiting are dropped unread: the close itself waits behind them.
void PostCounted(std::function<void()> report) {
  PostedCount posted = Link().posted;
  ++*posted;
  ui::PostToUiThread([report = std::move(report), posted = std::move(posted)] {
    if (--*posted == kMaxPostedLinkReports / 2) Link().drained.Signal();
    if (!ui::IsClosingForQuestions()) report();
  });
}

void PostLine(std::string line) {
  PostCounted([line = std::move(line)]() mutable {
    if (g_pLinkWindow) g_pLinkWindow->OnLinkLine(std::move(line));
  });
}

void PostLog(std::string text) {
  PostCounted([text = std::move(text)] { LogLine(0, text); });
}

bool IsDetectionLine(std::string_view text) { return text.substr(0, 12) == "AddDozClock("; }

// An answer of the server to one line: anything but its refusal of the connection.
bool IsAnswer(std::string_view line) { return line.substr(0, 8) != "ERR:1000"; }

// A detection is answered by a result or a refusal, never by an information line.
bool AnswersDetection(std::string_view line) { return line.substr(0, 4) != "NFO:"; }

// An answer by which the server stored nothing and judged nothing: detections suspended (301)
// or no competition open yet (102). The detection is to be sent again later.
bool IsNotStored(std::string_view line) {
  for (const std::string_view code : {"ERR:301", "ERR:102"}) {
    if (line.substr(0, code.size()) == code &&
        (line.size() == code.size() || line[code.size()] == ' '))
      return true;
  }
  return false;
}

void PostUnanswered(std::vector<std::string> lines, bool noRace = false) {
  ui::PostToUiThread([lines = std::move(lines), noRace]() mutable {
    if (!g_pLinkWindow) return;
    if (noRace) g_pLinkWindow->OnLinkRefusedAsNoRace();
    g_pLinkWindow->OnLinkUnanswered(std::move(lines));
  });
}

void PostDetectionTaken() {
  ui::PostToUiThread([] {
    if (g_pLinkWindow) g_pLinkWindow->OnLinkDetectionTaken();
  });
}

// Waits `seconds` (below 1: not at all) unless the link is closed meanwhile.
void WaitBeforeNextAttempt(int32_t seconds) {
  TimingLink& link = Link();
  if (seconds < 1) return;
  std::vector<platform::PollEntry> wait{{link.wake.Fd(), true}};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!link.stop) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    std::error_code error;
    if (platform::WaitForEvents(wait, static_cast<int>(left), error) < 0) break;
  }
}

// Attempts until one connects or the link is closed; the connected socket or -1.
int ConnectTimingLink(const std::string& host, int32_t port, int32_t reconnectSeconds,
                      int32_t timeoutSeconds) {
  TimingLink& link = Link();
  while (!link.stop) {
    PostState(kLinkAttemptStarts);
    std::error_code error;
    const int fd = platform::ConnectTcp(host, static_cast<uint16_t>(port), timeoutSeconds,
                                        &link.wake, error);
    if (fd >= 0) return fd;
    if (link.stop) break;
    PostState(kLinkEnded, true);
    WaitBeforeNextAttempt(reconnectSeconds);
  }
  return -1;
}

// What the reading of one connection keeps about the lines that are no answer.
struct UnreadableReplies {
  bool shown = false;    // the first one went to the window
  int32_t skipped = 0;   // those not traced since
};

// How the reading of a connection ended.
enum class ReadEnd { kClosed, kProtocolError };

void TellSkippedReplies(UnreadableReplies& unreadable) {
  if (unreadable.skipped == 0) return;
  PostLog("$$$ " + std::to_string(unreadable.skipped) +
          LangText(" réponses illisibles non tracées", " unreadable replies not traced"));
  unreadable.skipped = 0;
}

// Hands a complete reply line to the window. Only a line the decoder reads is an answer: it
// retires the oldest written line, in sending order. Anything else leaves the written lines
// waiting (a detection answered by garbage is offered again when the connection ends) and
// is traced once a connection; those that follow are only counted. A detection answered by an
// information line stays waiting too: the peer has lost the order of the answers, and the
// connection is to be made again (false then).
bool TakeReplyLine(std::string line, UnreadableReplies& unreadable, bool& protocolErrorTraced) {
  while (!line.empty() && line.back() == '\n') line.pop_back();
  while (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return true;
  if (!IsDecodedReply(line)) {
    if (unreadable.shown) {
      ++unreadable.skipped;
      return true;
    }
    unreadable.shown = true;
    PostLine(std::move(line));
    return true;
  }
  TellSkippedReplies(unreadable);
  if (IsAnswer(line)) {
    TimingLink& link = Link();
    std::unique_lock lock(link.mutex);
    if (!link.written.empty()) {
      if (link.written.front().detection && !AnswersDetection(line)) {
        lock.unlock();
        if (!protocolErrorTraced) {
          protocolErrorTraced = true;
          PostLog("$$$ " + EscapeLinkText(line) +
                  LangText(" : réponse d'information à une détection (erreur de protocole), "
                           "la détection reste à envoyer, reconnexion",
                           ": an information reply to a detection (protocol error), the "
                           "detection stays to send, reconnecting"));
        }
        return false;
      }
      WrittenLine answered = std::move(link.written.front());
      link.written.pop_front();
      lock.unlock();
      if (answered.detection) {
        if (IsNotStored(line))
          PostUnanswered({std::move(answered.text)}, line.substr(0, 7) == "ERR:102");
        else
          PostDetectionTaken();
      }
    }
  }
  PostLine(std::move(line));
  return true;
}

// Reads reply lines until the connection ends, the link is closed or the peer answers a
// detection out of order.
ReadEnd ReceiveTimingLinkLines(int fd, bool& protocolErrorTraced) {
  TimingLink& link = Link();
  std::vector<platform::PollEntry> entries{{fd, true}, {link.wake.Fd(), true}};
  std::string pending;
  bool dropping = false;  // inside a line that was too long
  UnreadableReplies unreadable;
  char block[4096];
  ReadEnd end = ReadEnd::kClosed;
  while (!link.stop && end == ReadEnd::kClosed) {
    std::error_code error;
    // The window has its fill of lines: the peer waits (TCP holds it back) until it took them.
    if (*link.posted >= kMaxPostedLinkReports) {
      std::vector<platform::PollEntry> wait{{link.drained.Fd(), true}, {link.wake.Fd(), true}};
      link.waitingForWindow = true;
      const bool waited = platform::WaitForEvents(wait, -1, error) >= 0;
      link.waitingForWindow = false;
      if (!waited) break;
      link.drained.Clear();
      continue;
    }
    if (platform::WaitForEvents(entries, -1, error) < 0) break;
    if (link.stop) break;
    if (!entries[0].readable && !entries[0].failed) continue;
    const auto got = platform::ReceiveSome(fd, block, sizeof block, error);
    if (!got) {
      if (error == std::errc::resource_unavailable_try_again) continue;
      break;
    }
    if (*got == 0) break;
    std::string_view data(block, *got);
    while (!data.empty()) {
      const size_t lf = data.find('\n');
      const std::string_view piece = data.substr(0, lf);
      if (!dropping) pending.append(piece);
      if (pending.size() > kMaxLinkReplyLine) {
        if (!dropping)
          PostLog("$$$ Ligne trop longue ignorée (" + std::to_string(kMaxLinkReplyLine) +
                  " octets au plus)");
        dropping = true;
        pending.clear();
      }
      if (lf == std::string_view::npos) break;
      if (!dropping && !TakeReplyLine(std::move(pending), unreadable, protocolErrorTraced)) {
        end = ReadEnd::kProtocolError;
        break;
      }
      pending.clear();
      dropping = false;
      data.remove_prefix(lf + 1);
    }
  }
  TellSkippedReplies(unreadable);
  return end;
}

void TimingLinkThread(std::string host, int32_t port, int32_t reconnectSeconds,
                      int32_t timeoutSeconds) {
  TimingLink& link = Link();
  bool protocolErrorTraced = false;  // once for the link's run
  bool again = true;
  while (again && !link.stop) {
    again = false;
    int fd = ConnectTimingLink(host, port, reconnectSeconds, timeoutSeconds);
    if (fd < 0) break;
    platform::SetNonBlocking(fd);
    platform::SetTcpDeadPeerLimit(fd, kLinkUserTimeoutMs);
    // A bib's line leaves with its key, even while the server has not yet acknowledged the
    // line before (a busy server, a few bibs typed in a row, the stored ones sent again).
    platform::SetTcpNoDelay(fd);
    {
      std::lock_guard lock(link.mutex);
      if (link.stop) {
        ::close(fd);
        break;
      }
      link.fd = fd;
      link.written.clear();
      // Reports of an earlier connection that no window took never hold this one back.
      link.posted = std::make_shared<std::atomic<int32_t>>(0);
      link.drained.Clear();
    }
    link.connected = true;
    PostState(kLinkConnected);
    const ReadEnd end = ReceiveTimingLinkLines(fd, protocolErrorTraced);
    std::vector<std::string> unanswered;
    {
      std::lock_guard lock(link.mutex);
      link.fd = -1;
      for (WrittenLine& line : link.written)
        if (line.detection) unanswered.push_back(std::move(line.text));
      link.written.clear();
    }
    ::close(fd);
    link.connected = false;
    if (!unanswered.empty()) PostUnanswered(std::move(unanswered));
    again = end == ReadEnd::kProtocolError && !link.stop;
    PostState(kLinkEnded, again);
    // A peer that answers out of order is not hammered: at least a second between attempts.
    if (again) WaitBeforeNextAttempt(std::max(reconnectSeconds, 1));
  }
  link.running = false;
}

}  // namespace

void SetTimingLinkWindow(ITimingLinkWindow* window) { g_pLinkWindow = window; }

void StartTimingLinkThread(std::string host, int32_t port, int32_t reconnectSeconds) {
  TimingLink& link = Link();
  if (link.running) return;
  if (link.thread.joinable()) link.thread.join();
  // Read at each start of the link and written back, a value below 1 made the default.
  int32_t timeout = ReadSettingInt("Connection", "TimeoutConnectSeconds",
                                   kDefaultConnectTimeoutSeconds);
  if (timeout < 1) timeout = kDefaultConnectTimeoutSeconds;
  if (!WriteSettingInt("Connection", "TimeoutConnectSeconds", timeout))
    LogLine(0, "Erreur d'écriture de " + GetSettingsFile());
  link.stop = false;
  link.wake.Clear();
  link.running = true;
  link.thread = std::thread(TimingLinkThread, std::move(host), port, reconnectSeconds, timeout);
}

void CloseTimingLink() {
  TimingLink& link = Link();
  if (!link.thread.joinable()) return;
  link.stop = true;
  {
    std::lock_guard lock(link.mutex);
    if (link.fd >= 0) platform::ShutdownSocket(link.fd);
  }
  link.wake.Signal();
  link.thread.join();
}

bool SendTimingLinkLine(std::string_view text) {
  TimingLink& link = Link();
  std::string line(text);
  line += "\r\n";
  {
    std::lock_guard lock(link.mutex);
    if (link.fd < 0) return false;
    // Before the first byte leaves: the answer may come back at once.
    link.written.push_back({std::string(text), IsDetectionLine(text), ++link.lastNumber});
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kLinkSendDeadlineMs);
    std::string_view rest(line);
    bool failed = false;
    while (!rest.empty()) {
      std::error_code error;
      const auto sent = platform::SendSome(link.fd, rest, error);
      if (!sent) {
        failed = true;
        break;
      }
      rest.remove_prefix(*sent);
      if (rest.empty()) break;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        failed = true;
        break;
      }
      std::vector<platform::PollEntry> wait{{link.fd, false, true}};
      platform::WaitForEvents(wait, static_cast<int>(left), error);
    }
    if (failed) {
      // Never answered: the server drops a line left unended when the connection ends.
      link.written.pop_back();
      platform::ShutdownSocket(link.fd);
      return false;
    }
  }
  ++link.sendCount;
  if (link.sendCount == 1) {
    link.referenceTick = platform::TickCount();
  } else if ((link.sendCount - 1) % 100 == 0) {
    const uint32_t elapsed = platform::TickCount() - link.referenceTick;
    if (elapsed > 0) {
      const double speed = 100000.0 / elapsed;
      char text[128];
      if (g_bLangFR)
        std::snprintf(text, sizeof text,
                      "**** Vitesse d'envoi des 100 dernières détections : %.3f dps", speed);
      else
        std::snprintf(text, sizeof text,
                      "**** Average sending speed of last 100 detections: %.3f dps", speed);
      LogLine(0, text);
    }
    link.referenceTick = platform::TickCount();
  }
  return true;
}

bool IsTimingLinkConnected() { return Link().connected; }

bool IsTimingLinkRetrying() { return Link().running && !Link().connected; }

bool IsTimingLinkWaitingForWindow() { return Link().waitingForWindow; }

int32_t GetTimingLinkSendCount() { return Link().sendCount; }

uint64_t GetOldestUnansweredLine() {
  TimingLink& link = Link();
  std::lock_guard lock(link.mutex);
  return link.written.empty() ? 0 : link.written.front().number;
}

int32_t GetUnansweredDetectionCount() {
  TimingLink& link = Link();
  std::lock_guard lock(link.mutex);
  return static_cast<int32_t>(
      std::count_if(link.written.begin(), link.written.end(),
                    [](const WrittenLine& line) { return line.detection; }));
}

}  // namespace vantorix
