#include "timer/timing_link.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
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
  // The detection lines waiting when the peer last answered out of order, kept over the
  // connection made again. Until each is settled (answered, or declined or deleted by the
  // timekeeper) the lines go one at a time: each is written once the one before is answered, so
  // that any answer is the answer to the one line waiting. The connection made again ends the
  // rule with it: lines the timekeeper keeps back for later never hold the whole run.
  std::vector<std::string> suspect;
  bool oneAtATime = false;
  std::deque<WrittenLine> queued;  // taken to send, not yet written (one at a time)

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

// The blank- or tab-parted tokens of a detection line, between "AddDozClock(" and ")".
std::vector<std::string_view> DetectionTokens(std::string_view line) {
  line.remove_prefix(std::min(line.size(), std::string_view("AddDozClock(").size()));
  if (const size_t close = line.find(')'); close != std::string_view::npos)
    line = line.substr(0, close);
  std::vector<std::string_view> tokens;
  while (!line.empty()) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const size_t end = std::min(line.find_first_of(" \t"), line.size());
    tokens.push_back(line.substr(0, end));
    line.remove_prefix(end);
  }
  return tokens;
}

// A number as rimbo32 reads a bib ("007" is 7); nothing when the text is none.
std::optional<int64_t> BibNumber(std::string_view text) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The detector and bib a detection line carries (three, four or five tokens, as the server
// reads them).
struct Named {
  std::string_view detector;
  std::optional<int64_t> bib;
};

Named NamedByDetection(std::string_view line) {
  const std::vector<std::string_view> tokens = DetectionTokens(line);
  if (tokens.size() == 3) return {tokens[0], BibNumber(tokens[1])};
  if (tokens.size() == 4 || tokens.size() == 5) return {tokens[1], BibNumber(tokens[2])};
  return {};
}

// The detector and bib a result line ("RES:1 07\id\...") names: its fields 10 and 18.
Named NamedByResult(std::string_view line) {
  const size_t blank = line.find(' ');
  if (line.substr(0, 4) != "RES:" || blank == std::string_view::npos) return {};
  line.remove_prefix(blank + 1);
  std::vector<std::string_view> fields;
  for (size_t at = line.find('\\'); at != std::string_view::npos && fields.size() < 18;
       at = line.find('\\')) {
    fields.push_back(line.substr(0, at));
    line.remove_prefix(at + 1);
  }
  if (fields.size() < 18) return {};
  return {fields[17], BibNumber(fields[9])};
}

bool Names(const Named& answer, std::string_view detection) {
  const Named sent = NamedByDetection(detection);
  return answer.bib && sent.bib && *answer.bib == *sent.bib &&
         (answer.detector.empty() || answer.detector == sent.detector);
}

// Whether a result line answers a later detection than the oldest one waiting: the server
// skipped an answer, and taking this one for the oldest would lose a detection. A result that
// names none of the lines waiting (a chip the competition's table turned into another bib, a
// detector the settings renamed) is taken for the oldest, as the order says.
bool AnswersALaterDetection(std::string_view line, const std::deque<WrittenLine>& written) {
  const Named answer = NamedByResult(line);
  if (!answer.bib || written.empty() || Names(answer, written.front().text)) return false;
  return std::any_of(std::next(written.begin()), written.end(), [&](const WrittenLine& later) {
    return later.detection && Names(answer, later.text);
  });
}

void PostUnanswered(std::vector<std::string> lines, bool forNow = false) {
  ui::PostToUiThread([lines = std::move(lines), forNow]() mutable {
    if (!g_pLinkWindow) return;
    if (forNow) g_pLinkWindow->OnLinkRefusedForNow();
    g_pLinkWindow->OnLinkUnanswered(std::move(lines));
  });
}

void PostStoppedOutOfOrder() {
  ui::PostToUiThread([] {
    if (g_pLinkWindow) g_pLinkWindow->OnLinkStoppedOutOfOrder();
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

// How the reading of a connection ended: closed, the peer answered out of order (the
// connection is made again, its lines then written one at a time), or it did so again while
// they went one at a time (the link stops, nothing more is sent automatically).
enum class ReadEnd { kClosed, kProtocolError, kStoppedOutOfOrder };

// Writes `text` and CRLF whole on the connection, `link.mutex` held: the line joins the
// written ones before its first byte leaves (the answer may come back at once). False when it
// could not leave whole within kLinkSendDeadlineMs: the connection is then shut.
bool WriteLineLocked(TimingLink& link, const std::string& text, bool detection) {
  std::string line = text + "\r\n";
  link.written.push_back({text, detection, ++link.lastNumber});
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
  }
  return !failed;
}

// `lines` settled, `link.mutex` held: they leave the lines that waited at the last answer out of
// order; once none of those is left, the lines go as they come again.
void SettleLocked(TimingLink& link, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::erase(link.suspect, line);
  if (link.suspect.empty()) link.oneAtATime = false;
}

// After an answer, `link.mutex` held: while the lines go one at a time, the next one taken to
// send is written once none waits; once the lines the peer lost are answered, all of them, and
// the lines go as they come again.
void WriteQueuedLocked(TimingLink& link) {
  while (!link.queued.empty() && (!link.oneAtATime || link.written.empty())) {
    WrittenLine next = std::move(link.queued.front());
    link.queued.pop_front();
    if (!WriteLineLocked(link, next.text, next.detection)) {
      // Back to the front: it comes back unsent with the others when the connection ends.
      link.queued.push_front(std::move(next));
      return;
    }
  }
}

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
// information line, or by a result naming a later detection waiting, stays waiting too: the
// peer has lost the order of the answers. The connection is made again and its lines then go
// one at a time until the detections that were waiting are settled, each answer taken for the
// one line waiting whatever it names; should the peer lose the order again meanwhile, the link
// stops.
ReadEnd TakeReplyLine(std::string line, UnreadableReplies& unreadable) {
  while (!line.empty() && line.back() == '\n') line.pop_back();
  while (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return ReadEnd::kClosed;
  if (!IsDecodedReply(line)) {
    if (unreadable.shown) {
      ++unreadable.skipped;
      return ReadEnd::kClosed;
    }
    unreadable.shown = true;
    PostLine(std::move(line));
    return ReadEnd::kClosed;
  }
  TellSkippedReplies(unreadable);
  if (IsAnswer(line)) {
    TimingLink& link = Link();
    std::unique_lock lock(link.mutex);
    if (!link.written.empty()) {
      const bool information = !AnswersDetection(line);
      if (link.written.front().detection &&
          (information || AnswersALaterDetection(line, link.written))) {
        const bool again = link.oneAtATime;
        if (!again) {
          link.suspect.clear();
          for (const WrittenLine& waiting : link.written)
            if (waiting.detection) link.suspect.push_back(waiting.text);
        }
        lock.unlock();
        std::string why =
            information
                ? LangText(" : réponse d'information à une détection (erreur de protocole)",
                           ": an information reply to a detection (protocol error)")
                : LangText(" : réponse à une autre détection que la plus ancienne (erreur de "
                           "protocole)",
                           ": a reply to another detection than the oldest (protocol error)");
        why += again ? LangText(", de nouveau : liaison arrêtée, les détections restent à "
                                "envoyer",
                                ", again: link stopped, the detections stay to send")
                     : LangText(", la détection reste à envoyer, reconnexion, une ligne à la "
                                "fois",
                                ", the detection stays to send, reconnecting, one line at a "
                                "time");
        PostLog("$$$ " + EscapeLinkText(line) + why);
        return again ? ReadEnd::kStoppedOutOfOrder : ReadEnd::kProtocolError;
      }
      WrittenLine answered = std::move(link.written.front());
      link.written.pop_front();
      if (link.oneAtATime) SettleLocked(link, {answered.text});
      WriteQueuedLocked(link);
      lock.unlock();
      if (answered.detection) {
        if (IsNotStored(line))
          PostUnanswered({std::move(answered.text)}, true);
        else
          PostDetectionTaken();
      }
    }
  }
  PostLine(std::move(line));
  return ReadEnd::kClosed;
}

// Reads reply lines until the connection ends, the link is closed or the peer answers a
// detection out of order.
ReadEnd ReceiveTimingLinkLines(int fd) {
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
      if (!dropping) {
        end = TakeReplyLine(std::move(pending), unreadable);
        if (end != ReadEnd::kClosed) break;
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
      link.queued.clear();
      // Made again after the peer lost the order of its answers: one line at a time until the
      // lines it lost are settled, or this connection ends.
      link.oneAtATime = !link.suspect.empty();
      // Reports of an earlier connection that no window took never hold this one back.
      link.posted = std::make_shared<std::atomic<int32_t>>(0);
      link.drained.Clear();
    }
    link.connected = true;
    PostState(kLinkConnected);
    const ReadEnd end = ReceiveTimingLinkLines(fd);
    std::vector<std::string> unanswered;
    {
      std::lock_guard lock(link.mutex);
      link.fd = -1;
      for (std::deque<WrittenLine>* lines : {&link.written, &link.queued})
        for (WrittenLine& line : *lines)
          if (line.detection) unanswered.push_back(std::move(line.text));
      link.written.clear();
      link.queued.clear();
      link.oneAtATime = false;
      // Only a fault on this connection keeps lines in question for the next one: those of an
      // earlier fault that are still neither answered nor settled (the timekeeper keeps them for
      // later) no longer hold the lines one at a time, nor make a first fault stop the link.
      if (end != ReadEnd::kProtocolError) link.suspect.clear();
    }
    ::close(fd);
    link.connected = false;
    if (end == ReadEnd::kStoppedOutOfOrder && !link.stop) PostStoppedOutOfOrder();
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
  {
    std::lock_guard lock(link.mutex);
    link.suspect.clear();
  }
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
  {
    std::lock_guard lock(link.mutex);
    if (link.fd < 0) return false;
    if (link.oneAtATime && (!link.written.empty() || !link.queued.empty())) {
      // Written once the lines before it are answered.
      link.queued.push_back({std::string(text), IsDetectionLine(text), 0});
    } else if (!WriteLineLocked(link, std::string(text), IsDetectionLine(text))) {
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

void SettleTimingLinkLines(const std::vector<std::string>& lines) {
  TimingLink& link = Link();
  std::lock_guard lock(link.mutex);
  if (link.suspect.empty()) return;
  SettleLocked(link, lines);
  // The lines taken while one waited leave now, as they come.
  if (!link.oneAtATime && link.fd >= 0) WriteQueuedLocked(link);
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

uint64_t GetLastWrittenLine() {
  TimingLink& link = Link();
  std::lock_guard lock(link.mutex);
  return link.lastNumber;
}

int32_t GetUnansweredDetectionCount() {
  TimingLink& link = Link();
  std::lock_guard lock(link.mutex);
  const auto detections = [](const std::deque<WrittenLine>& lines) {
    return std::count_if(lines.begin(), lines.end(),
                         [](const WrittenLine& line) { return line.detection; });
  };
  return static_cast<int32_t>(detections(link.written) + detections(link.queued));
}

}  // namespace vantorix
