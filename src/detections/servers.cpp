#include "detections/servers.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "detections/detection_commands.h"
#include "detections/detection_push.h"
#include "detections/detection_queue.h"
#include "detections/result_server.h"
#include "detections/server_loop.h"
#include "detections/server_socket.h"
#include "platform/files.h"
#include "platform/monotonic_clock.h"
#include "platform/process.h"
#include "platform/sockets.h"
#include "platform/thread_priority.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/log_filter.h"
#include "services/logging.h"
#include "services/text_utils.h"
#include "ui/services.h"

namespace {

constexpr const char* kServersPrefix = "Dtn>";

static_assert(kMaxTimingProgramsPerAddress < kMaxDetectionClientsPerAddress,
              "an address full of connections always has one that is no timing program");
static_assert(kDetectionPlacesBeyondTimingPrograms > 0 &&
                  kDetectionPlacesBeyondTimingPrograms < kMaxDetectionClients,
              "timing programs never fill every place");

// Log lines held back by a key: within the quiet time after the first line of a key is
// written, `budget` lines of it are written and the next ones counted; the next one written
// after it carries their count. Past the entries kept, the quiet ones are forgotten; if none
// is, either every entry is forgotten (lines of many kinds, each to be seen) or lines of new
// keys share one entry (keys without end, as the addresses of a flood). The memory stays
// bounded whatever a flood sends.
class CLimitedLines {
 public:
  enum class WhenFull { kForgetAll, kShareOne };
  enum class Outcome { kWritten, kFirstHeldBack, kHeldBack };
  CLimitedLines(std::chrono::milliseconds quiet, size_t maxEntries, WhenFull whenFull,
                const char* countFr, const char* countEn, int32_t budget = 1)
      : m_quiet(quiet),
        m_maxEntries(maxEntries),
        m_whenFull(whenFull),
        m_countFr(countFr),
        m_countEn(countEn),
        m_budget(budget) {}
  bool Pass(const std::string& key, std::string& message) {
    return Take(key, message, false, false) == Outcome::kWritten;
  }
  // As Pass, telling the first line held back within the quiet time from the next ones.
  Outcome Count(const std::string& key, std::string& message) {
    return Take(key, message, false, false);
  }
  // A line always written: it carries the count of the key's lines held back (`late`: this
  // one was, and is written now), and the quiet time of the key starts again from it.
  void Note(const std::string& key, std::string& message, bool late) {
    (void)Take(key, message, true, late);
  }
  void Clear() {
    std::scoped_lock lock(m_lock);
    m_entries.clear();
  }

 private:
  struct Entry {
    std::chrono::steady_clock::time_point since;  // the first line written of the quiet time
    int32_t written = 1;
    int32_t skipped = 0;
  };
  Outcome Take(const std::string& key, std::string& message, bool always, bool late) {
    const auto now = platform::GetMonotonicClock().Now();
    std::scoped_lock lock(m_lock);
    std::string_view kept = key;
    if (m_entries.size() >= m_maxEntries && !m_entries.contains(key)) {
      std::erase_if(m_entries, [&](const auto& e) { return now - e.second.since >= m_quiet; });
      if (m_entries.size() >= m_maxEntries) {
        if (m_whenFull == WhenFull::kForgetAll)
          m_entries.clear();
        else
          kept = {};
      }
    }
    auto [it, added] = m_entries.try_emplace(std::string(kept), Entry{now, 1, 0});
    if (added) return Outcome::kWritten;
    Entry& entry = it->second;
    const bool quiet = now - entry.since < m_quiet;
    if (!always && quiet && entry.written >= m_budget) {
      ++entry.skipped;
      return entry.skipped == 1 ? Outcome::kFirstHeldBack : Outcome::kHeldBack;
    }
    if (late && entry.skipped > 0) --entry.skipped;
    if (entry.skipped != 0) {
      char count[96];
      std::snprintf(count, sizeof count, " [%d %s]", static_cast<int>(entry.skipped),
                    g_bLangFR ? m_countFr : m_countEn);
      message += count;
    }
    if (always || !quiet)
      entry = Entry{now, 1, 0};
    else
      ++entry.written;
    return Outcome::kWritten;
  }

  const std::chrono::milliseconds m_quiet;
  const size_t m_maxEntries;
  const WhenFull m_whenFull;
  const char* const m_countFr;
  const char* const m_countEn;
  const int32_t m_budget;
  std::mutex m_lock;
  std::unordered_map<std::string, Entry> m_entries;
};

// Identical log lines of one source within a second: the first is written, the others are
// counted, and the next one written after the second carries their count. A client that sends
// the same faulty line 100,000 times must not fill the disk with the same error.
class CRepeatedLines {
 public:
  bool Pass(std::string& message) { return m_lines.Pass(message, message); }
  void Clear() { m_lines.Clear(); }

 private:
  CLimitedLines m_lines{std::chrono::seconds(1), 64, CLimitedLines::WhenFull::kForgetAll,
                        "lignes identiques non écrites", "identical lines not written"};
};

// Lines about the connections of one address (connected, closed, refused), each kind on its
// own: at most one a minute for each address, the next one carrying the count of those not
// written. Past a few hundred addresses within the minute, the others share one entry: a flood
// from thousands of addresses writes a few hundred lines, not one for each. The lines of a
// timing program are always written (Note), with the count of those held back before them.
class CAddressLines {
 public:
  bool Pass(const std::string& key, std::string& message) { return m_lines.Pass(key, message); }
  void Note(const std::string& key, std::string& message, bool late) {
    m_lines.Note(key, message, late);
  }
  void Clear() { m_lines.Clear(); }

 private:
  CLimitedLines m_lines{std::chrono::minutes(1), 256, CLimitedLines::WhenFull::kShareOne,
                        "lignes de connexion non écrites en une minute",
                        "connection lines not written within a minute"};
};

// Lines of the timing programs' connections and ends (each kind on its own): the first few of
// an address within a minute, the next one after it carrying the count of those not written. A
// timing computer runs one or two programs; a host that connects in a loop, each time with a
// detection the push takes, writes a few lines a minute.
class CTimingProgramLines {
 public:
  bool Pass(const std::string& key, std::string& message) { return m_lines.Pass(key, message); }
  void Clear() { m_lines.Clear(); }

 private:
  CLimitedLines m_lines{std::chrono::minutes(1),
                        256,
                        CLimitedLines::WhenFull::kShareOne,
                        "lignes de programmes de chronométrage non écrites en une minute",
                        "timing program lines not written within a minute",
                        kTimingProgramLinesPerAddressMinute};
};

// The lines that the commands of the connections of one address log, whatever their level:
// kDetectionLinesPerAddressMinute within a minute, then one line saying that the next ones are
// counted; the next one written after the minute carries their count. Past a few hundred
// addresses within the minute, the others share one budget.
class CAddressErrorLines {
 public:
  bool Pass(const std::string& address, std::string& message) {
    switch (m_lines.Count(address, message)) {
      case CLimitedLines::Outcome::kWritten:
        return true;
      case CLimitedLines::Outcome::kFirstHeldBack: {
        char line[160];
        std::snprintf(line, sizeof line,
                      g_bLangFR ? "%s %d lignes des commandes de %s en une minute : les "
                                  "suivantes sont comptées"
                                : "%s %d lines of the commands from %s within a minute: the next "
                                  "ones are counted",
                      kServersPrefix, static_cast<int>(kDetectionLinesPerAddressMinute),
                      address.substr(0, 64).c_str());
        message = line;
        return true;
      }
      case CLimitedLines::Outcome::kHeldBack:
        break;
    }
    return false;
  }
  void Clear() { m_lines.Clear(); }

 private:
  CLimitedLines m_lines{std::chrono::minutes(1),
                        256,
                        CLimitedLines::WhenFull::kShareOne,
                        "lignes des commandes non écrites en une minute",
                        "lines of the commands not written within a minute",
                        kDetectionLinesPerAddressMinute};
};

// A logged line of a connection's command is cut to kMaxLoggedDetectionMessage, its length
// told: a client that sends long lines of its own making fills no log with them.
void CutLoggedMessage(std::string& message) {
  if (message.size() <= kMaxLoggedDetectionMessage) return;
  const size_t size = message.size();
  message.resize(kMaxLoggedDetectionMessage);
  char tail[48];
  std::snprintf(tail, sizeof tail, g_bLangFR ? "... [%zu octets]" : "... [%zu bytes]", size);
  message += tail;
}

}  // namespace

namespace {

// The address of a peer given as "address:port".
std::string PeerAddress(std::string_view peer) {
  const size_t colon = peer.rfind(':');
  return std::string(colon == std::string_view::npos ? peer : peer.substr(0, colon));
}

// Whether the command line carries a detection.
bool IsDetectionLine(std::string_view line) {
  constexpr std::string_view kWord = "adddoz";
  if (line.size() < kWord.size()) return false;
  for (size_t i = 0; i < kWord.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) != kWord[i]) return false;
  return true;
}

// Whether the command line is one of the questions the timing program asks as it opens its
// link (Vantorix asks them all, in this order), read as the interpreter reads a command word.
bool IsLinkOpeningLine(std::string_view line) {
  for (const std::string_view word : {"GetMode", "GetCompetitionName", "GetFilename", "GetVersion",
                                      "GetPrintableVersion", "GetDetectorList"})
    if (StartsWithNoCase(line, word)) return true;
  return false;
}

}  // namespace

// One connection of a detection system.
struct DetectionClient {
  DetectionClient(int fd, std::string peer)
      : m_strPeer(std::move(peer)), m_strAddress(PeerAddress(m_strPeer)), m_socket(fd) {}
  DetectionClient(const DetectionClient&) = delete;
  DetectionClient& operator=(const DetectionClient&) = delete;
  ~DetectionClient() {
    // A pause left behind would hold the commands of the next client at the same address.
    if (!m_bPaused) return;
    ui::ReportRuleBreach("detection client of " + m_strAddress + " forgotten while paused");
    PauseDetectionSender(this, false);
  }

  const std::string m_strPeer;
  const std::string m_strAddress;
  // The network thread's own: bytes read and not yet cut into queued commands (the lines held
  // back while the client has its fill of commands queued, and the line being received).
  std::string m_strRaw;
  // The network thread's own: when bytes last came, whether a whole line ever came, and since
  // when the line being received is unfinished. Durations are read on the steady clock: the
  // time of day may be stepped on race morning.
  std::chrono::steady_clock::time_point m_lastRead = platform::GetMonotonicClock().Now();
  bool m_bSentLine = false;
  // The network thread's own: it asked what a timing program asks as it opens its link
  // (IsLinkOpeningLine); a stranger's newcomer never takes its place.
  bool m_bOpenedLink = false;
  std::optional<std::chrono::steady_clock::time_point> m_unfinishedSince;
  // The lines its commands log (the processing thread, or the user-interface thread).
  CRepeatedLines m_repeats;

  // Guarded by the client-list lock: the socket (closed under it), and what is sent on it.
  platform::UniqueFd m_socket;
  bool m_bConnected = true;
  bool m_bCloseAsked = false;
  // One of its detections stored or changed something: a timing program, never closed to make
  // room while another can go (kMaxTimingProgramsPerAddress), unless the places timing programs
  // may hold are all taken by the only one of their address. A line that merely starts like a
  // detection, or a repeat of a passing held already, protects nothing. m_lastChange: when its
  // last such detection came, on the steady clock; the longest quiet of an address gives its
  // protection to a new one.
  bool m_bTimingProgram = false;
  std::chrono::steady_clock::time_point m_lastChange;
  // Its connection line was written; one held back (a flood from its address) is written
  // when it becomes a timing program: the timekeeper sees every timing program come and go.
  bool m_bArrivalLogged = false;
  // Commands of this client queued or being processed: the object lives until they are done,
  // so that a command never finds another client at the same address.
  int32_t m_nPending = 0;
  std::string m_strOut;  // answers waiting to leave
  // One thread at a time sends on the socket, without the client-list lock: the flag is its
  // right to, and m_strSending the answers it took from m_strOut (both changed only under the
  // lock), m_nSent the bytes of them that left already.
  bool m_bSending = false;
  std::string m_strSending;
  size_t m_nSent = 0;
  // Since when its answers wait and the socket took none of them, on the steady clock.
  std::optional<std::chrono::steady_clock::time_point> m_unreadSince;
  // Its unread answers as counted in the server's total, and whether it is paused for them:
  // not read, its queued commands waiting (kMaxDetectionUnreadAnswers).
  size_t m_nCountedUnsent = 0;
  bool m_bPaused = false;
};

namespace {
constexpr size_t kReadBlock = 64 * 1024;
// Beyond its fill of queued commands a client's socket is not read: TCP then holds the sender
// back, and the commands waiting in the program stay bounded. Past the total, only clients with
// a few commands queued are read: the steady ones go on, the floods wait.
constexpr int32_t kMaxQueuedTotal = 20000;
constexpr int32_t kSteadyClientQueue = 16;
// The bytes of the lines queued, all clients together, beyond which only the steady clients are
// read, as past the number above: the lines of paused clients wait as long as they do.
constexpr size_t kMaxQueuedBytesTotal = 8 * 1024 * 1024;
// The room an answer buffer keeps once its answers left; a backlog's is given back.
constexpr size_t kKeptAnswerRoom = 64 * 1024;
// Once the answers and lines held for the clients reached the first size, the free memory goes
// back to the system when they are under the second again: the heap keeps what a flood took
// otherwise, long after it went.
constexpr size_t kHeldBacklogBytes = 4 * 1024 * 1024;
constexpr size_t kHeldBacklogGoneBytes = 256 * 1024;

std::atomic<int64_t> g_unfinishedLineLimitMs{kDetectionUnfinishedLineLimit.count()};
std::atomic<size_t> g_unreadAnswersTotal{kMaxDetectionUnreadAnswersTotal};

std::atomic<bool> g_bSuspended{false};
std::atomic<bool> g_bArrivalsRepair{false};

CConnectionsChangedHandler g_clientsChanged;

void TellClientsChanged(bool connected) { g_clientsChanged.Tell(connected); }

class CDetectionServer : public CServerLoop {
 public:
  CDetectionServer()
      : CServerLoop("detection server", "Detection server", "Serveur de détections") {}
  ~CDetectionServer() override { StopLoop(false); }

  bool Start(int port);
  void Stop() { StopLoop(true); }
  // Exit: no more lines are read (those read are queued first); answers still leave.
  void StopReading();
  // Waits until the answers in hand have left, or the limit.
  void FlushAnswers(std::chrono::milliseconds limit);
  int32_t CountClients();
  int32_t CloseAll();
  size_t UnreadAnswerBytes();
  // The client-list side of a command: its reply and its release (`bytes`: its line's size).
  // `paused`: the command ran while its client was paused (DetectionCommand::m_bSenderPaused).
  void Send(const DetectionClient* client, const std::string& reply, bool paused);
  void Release(const DetectionClient* client, size_t bytes);
  // Counts a queued command of the client (`bytes`: its line's size); false when the client
  // has its fill.
  bool Hold(DetectionClient* client, size_t bytes);
  // The processing thread's: whether a line of a command of `address` is written.
  bool PassErrorLine(const std::string& address, std::string& message) {
    return m_errorLines.Pass(address, message);
  }
  // A detection of the client stored or changed something: it is a timing program from now on
  // (its connection told then if its line was held back), within its address's share.
  void MarkTimingProgram(const DetectionClient* client);

 private:
  // Under the client-list lock: whether the client's socket is read now.
  bool MayReadLocked(const DetectionClient& client) const;
  // Queues the complete lines read from the client, up to its fill (every one when `all`);
  // false when a line ends the connection.
  bool CutLines(DetectionClient& client, bool all);
  void Starting() override;
  void Stopped(bool tell) override;
  int Watch(std::vector<platform::PollEntry>& entries) override;
  void Serve(std::span<const platform::PollEntry> entries) override;
  void Admit(int fd, std::string peer) override;
  void AcceptFailed(const std::error_code& error) override;
  void Refuse(int fd);
  // Closes a connection for which no place can be made; logged once for each address.
  void RefuseForRoom(int fd, const std::string& peer, bool addressFull);
  // Reads what waits; false when the connection ends.
  bool ReadClient(DetectionClient& client);
  // Sends what the socket takes; false when the connection failed. Nothing when another
  // thread is sending on it (that one wakes the network thread for what it leaves).
  bool SendPending(DetectionClient& client);
  // Under the client-list lock: takes the right to send on the client's socket, with the
  // answers waiting; false while another thread has it.
  static bool BeginSendLocked(DetectionClient& client);
  // Without the client-list lock, by the thread that has the right: sends what the socket takes
  // (`sent` bytes); false when the connection failed.
  static bool SendTaken(DetectionClient& client, size_t& sent);
  // Under the client-list lock: gives the right back, and closes the socket of a client that
  // was disconnected meanwhile; true when a client was resumed (RecountLocked).
  bool EndSendLocked(DetectionClient& client, size_t sent);
  // Under the client-list lock, once the client's answers or its connection changed: counts its
  // unread answers in the total, and pauses or resumes it (every client when the total crossed
  // its bound); true when a client was resumed, to be read again.
  bool RecountLocked(DetectionClient& client);
  // Under the client-list lock: pauses or resumes the client as its unread answers and the
  // total call for; true when it was resumed.
  bool PauseIfDueLocked(DetectionClient& client);
  // Under the client-list lock: notes a backlog of answers and lines held for the clients.
  void NoteHeldLocked();
  // Under the client-list lock: whether answers wait to leave, and how many bytes.
  static bool HasUnsentLocked(const DetectionClient& client);
  static size_t UnsentBytesLocked(const DetectionClient& client);
  void Disconnect(DetectionClient* client, bool tell);
  // Under the client-list lock: forgets a client that left and has no command left.
  void EraseIfDone(const DetectionClient* client);
  // Under the client-list lock: whether a detection from the address stored something since
  // the server started.
  bool HasStandingLocked(const std::string& address) const { return m_standing.contains(address); }

  // The client list, connected clients and those that left with commands still pending.
  std::mutex m_clientsLock;
  std::vector<std::unique_ptr<DetectionClient>> m_clients;
  int32_t m_nPendingTotal = 0;
  size_t m_nQueuedBytes = 0;       // the lines of the commands pending
  size_t m_nUnsentTotal = 0;       // the connected clients' unread answers
  bool m_bBacklogHeld = false;     // the memory goes back once they are gone (kHeldBacklogBytes)
  std::condition_variable m_sent;  // the network thread sent what it could (exit)
  // Exit: StopReading asks, the network thread queues what it read and answers.
  std::atomic<bool> m_bStopReading{false};
  bool m_bReadingStopped = false;  // under the client-list lock
  std::condition_variable m_readingStopped;
  bool m_bAcceptFailureLogged = false;
  CRepeatedLines m_refusals;     // the network thread's lines of refused connections
  CAddressLines m_addressLines;  // the lines of connections, their ends and refusals, by address
  CTimingProgramLines m_timingLines;  // the lines of timing programs' connections and ends
  CAddressErrorLines m_errorLines;    // the lines of the connections' commands, by address
  // Under the client-list lock: the addresses a detection of which stored or changed something
  // since the server started, the first kMaxAddressesWithStanding of them. They keep it when
  // their connections end: a timing program that comes back takes a stranger's place.
  std::unordered_set<std::string> m_standing;
  // The network thread's own, from one wait to the next: the clients watched, whether each
  // is read, and whether lines held back are queued without waiting.
  std::vector<DetectionClient*> m_watched;
  std::vector<bool> m_readable;
  bool m_bCutNow = false;
};

bool CDetectionServer::Start(int port) {
  std::error_code error;
  std::string text;
  if (StartLoop(port, text, error)) return true;
  // The caller tells the user (a box, or standard error for a command-line run).
  LogMessage(LOG_WINDOW | LOG_ERROR, "%s (port %d: %s)", "%s (port %d : %s)", text.c_str(), port,
             error.message().c_str());
  return false;
}

void CDetectionServer::Starting() {
  m_bStopReading = false;
  // A server started again tells of its connections afresh.
  m_addressLines.Clear();
  m_timingLines.Clear();
  m_errorLines.Clear();
  m_refusals.Clear();
  std::scoped_lock lock(m_clientsLock);
  m_bReadingStopped = false;
  m_standing.clear();
}

void CDetectionServer::Stopped(bool tell) {
  size_t dropped = 0;
  {
    std::scoped_lock lock(m_clientsLock);
    for (auto& client : m_clients) {
      if (!client->m_bConnected) continue;
      client->m_bConnected = false;
      // A thread sending on it closes it when its send returns.
      if (!client->m_bSending) client->m_socket = platform::UniqueFd();
      // Its queued commands run, unanswered.
      (void)RecountLocked(*client);
      ++dropped;
    }
    std::erase_if(m_clients, [](const auto& c) { return c->m_nPending == 0 && !c->m_bSending; });
  }
  for (size_t i = 0; tell && i < dropped; ++i) TellClientsChanged(false);
}

int32_t CDetectionServer::CountClients() {
  std::scoped_lock lock(m_clientsLock);
  return static_cast<int32_t>(std::count_if(m_clients.begin(), m_clients.end(),
                                            [](const auto& c) { return c->m_bConnected; }));
}

int32_t CDetectionServer::CloseAll() {
  int32_t count = 0;
  {
    std::scoped_lock lock(m_clientsLock);
    for (auto& client : m_clients) {
      if (!client->m_bConnected || client->m_bCloseAsked) continue;
      client->m_bCloseAsked = true;
      ++count;
    }
  }
  if (count) Wake();
  return count;
}

void CDetectionServer::EraseIfDone(const DetectionClient* client) {
  std::erase_if(m_clients, [client](const auto& c) {
    return c.get() == client && !c->m_bConnected && c->m_nPending == 0 && !c->m_bSending;
  });
}

size_t CDetectionServer::UnreadAnswerBytes() {
  std::scoped_lock lock(m_clientsLock);
  size_t bytes = 0;
  for (const auto& client : m_clients)
    if (client->m_bConnected) bytes += UnsentBytesLocked(*client);
  return bytes;
}

bool CDetectionServer::MayReadLocked(const DetectionClient& client) const {
  if (m_bStopReading) return false;
  // Its lines would only wait with those queued.
  if (client.m_bPaused) return false;
  if (client.m_nPending >= kMaxQueuedPerDetectionClient) return false;
  return (m_nPendingTotal < kMaxQueuedTotal && m_nQueuedBytes < kMaxQueuedBytesTotal) ||
         client.m_nPending < kSteadyClientQueue;
}

bool CDetectionServer::RecountLocked(DetectionClient& client) {
  const size_t unsent = client.m_bConnected ? UnsentBytesLocked(client) : 0;
  const size_t bound = g_unreadAnswersTotal.load();
  const bool wasFull = m_nUnsentTotal >= bound;
  m_nUnsentTotal = m_nUnsentTotal - client.m_nCountedUnsent + unsent;
  client.m_nCountedUnsent = unsent;
  NoteHeldLocked();
  if (wasFull == (m_nUnsentTotal >= bound))
    return PauseIfDueLocked(client);
  bool resumed = false;
  for (const auto& c : m_clients) resumed = PauseIfDueLocked(*c) || resumed;
  return resumed;
}

bool CDetectionServer::PauseIfDueLocked(DetectionClient& client) {
  // A client that left is never paused: its queued commands run, unanswered.
  const size_t unsent = client.m_nCountedUnsent;
  const bool due =
      unsent >= kMaxDetectionUnreadAnswers ||
      (unsent >= kDetectionUnreadAnswersShare && m_nUnsentTotal >= g_unreadAnswersTotal.load());
  if (due == client.m_bPaused) return false;
  client.m_bPaused = due;
  PauseDetectionSender(&client, due);
  return !due;
}

void CDetectionServer::NoteHeldLocked() {
  if (m_nUnsentTotal + m_nQueuedBytes >= kHeldBacklogBytes) m_bBacklogHeld = true;
}

void CDetectionServer::MarkTimingProgram(const DetectionClient* client) {
  std::string untold;  // the address of a timing program whose connection was not told
  {
    std::scoped_lock lock(m_clientsLock);
    DetectionClient* marked = nullptr;
    for (const auto& c : m_clients)
      if (c.get() == client) marked = c.get();
    if (marked == nullptr) return;
    // The address keeps it whatever becomes of this connection.
    if (m_standing.size() < kMaxAddressesWithStanding) m_standing.insert(marked->m_strAddress);
    if (!marked->m_bConnected) return;
    const auto now = platform::GetMonotonicClock().Now();
    marked->m_lastChange = now;
    if (marked->m_bTimingProgram) return;
    // One address holds a handful of timing programs, and they never fill every place: the
    // newest takes the protection of the longest quiet of its address, or, past the places they
    // may hold, of the address that holds the most, never the only one of an address (the timing
    // program of a computer that runs one). Of equals, the longest quiet, then the first
    // connected: the choice never rests on a container's order. That one stays connected,
    // unprotected; with none to take it from, the newest stays unprotected itself.
    std::unordered_map<std::string_view, int32_t> programs;
    int32_t total = 0;
    for (const auto& c : m_clients) {
      if (!c->m_bConnected || c->m_bCloseAsked || !c->m_bTimingProgram) continue;
      ++programs[c->m_strAddress];
      ++total;
    }
    const bool addressFull = programs[marked->m_strAddress] >= kMaxTimingProgramsPerAddress;
    const bool placesFull = total >= kMaxDetectionClients - kDetectionPlacesBeyondTimingPrograms;
    if (addressFull || placesFull) {
      const auto gives = [&](const DetectionClient* c) {
        if (!c->m_bConnected || c->m_bCloseAsked || !c->m_bTimingProgram) return false;
        return addressFull ? c->m_strAddress == marked->m_strAddress
                           : programs[c->m_strAddress] > 1;
      };
      DetectionClient* giver = nullptr;
      for (const auto& c : m_clients) {
        if (!gives(c.get())) continue;
        if (giver == nullptr || std::pair(-programs[c->m_strAddress], c->m_lastChange) <
                                    std::pair(-programs[giver->m_strAddress], giver->m_lastChange))
          giver = c.get();
      }
      if (giver == nullptr) return;
      giver->m_bTimingProgram = false;
    }
    marked->m_bTimingProgram = true;
    if (!marked->m_bArrivalLogged) untold = marked->m_strAddress;
    marked->m_bArrivalLogged = true;
  }
  if (untold.empty()) return;
  CScopedLogFilter filter([this, &untold](uint16_t, std::string& message) {
    if (!m_timingLines.Pass("arrived " + untold, message)) return false;
    m_addressLines.Note(untold, message, true);
    return true;
  });
  LogMessage(LOG_WINDOW, "%s Connection of a timing program (%s), told at its first detection",
             "%s Connexion d'un programme de chronométrage (%s), signalée à sa première détection",
             kServersPrefix, untold.c_str());
}

bool CDetectionServer::Hold(DetectionClient* client, size_t bytes) {
  std::scoped_lock lock(m_clientsLock);
  ++client->m_nPending;
  ++m_nPendingTotal;
  m_nQueuedBytes += bytes;
  NoteHeldLocked();
  return MayReadLocked(*client);
}

void CDetectionServer::StopReading() {
  std::unique_lock lock(m_clientsLock);
  if (!IsRunning() || m_bReadingStopped) return;
  m_bStopReading = true;
  Wake();
  m_readingStopped.wait(lock, [this] { return m_bReadingStopped || !IsRunning(); });
}

void CDetectionServer::FlushAnswers(std::chrono::milliseconds limit) {
  std::unique_lock lock(m_clientsLock);
  m_sent.wait_for(lock, limit, [this] {
    return !IsRunning() || std::none_of(m_clients.begin(), m_clients.end(), [](const auto& c) {
      return c->m_bConnected && HasUnsentLocked(*c);
    });
  });
}

void CDetectionServer::Send(const DetectionClient* client, const std::string& reply, bool paused) {
  DetectionClient* sender = nullptr;
  bool wake = false;
  {
    std::scoped_lock lock(m_clientsLock);
    for (const auto& c : m_clients) {
      if (c.get() != client) continue;
      if (!c->m_bConnected || c->m_bCloseAsked) break;
      if ((paused && c->m_bPaused) ||
          UnsentBytesLocked(*c) + reply.size() + 2 > kMaxDetectionReplyBytes) {
        // Its answers wait unread while the processing stops (its commands run to store what
        // they carry, the answers would only pile up), or beyond what one command can give:
        // the network thread ends the connection.
        c->m_bCloseAsked = true;
        wake = true;
        break;
      }
      c->m_strOut += reply;
      c->m_strOut += "\r\n";
      // Paused before its next command is taken.
      wake = RecountLocked(*c);
      // Sent at once when the socket takes it, with the lock released: a send shares the
      // socket with the network thread's reads, and the network thread must never wait for the
      // lock meanwhile. What the socket does not take waits for the network thread, which
      // sends the rest as the socket drains.
      if (BeginSendLocked(*c))
        sender = c.get();
      else
        wake = true;
      break;
    }
  }
  // The client lives on while this command is pending.
  if (sender != nullptr) {
    size_t sent = 0;
    const bool sentOk = SendTaken(*sender, sent);
    std::scoped_lock lock(m_clientsLock);
    // A client paused for its unread answers is read again once they drained.
    const bool resumed = EndSendLocked(*sender, sent);
    if (!sentOk && sender->m_bConnected) sender->m_bCloseAsked = true;
    wake = wake || resumed || !sentOk || (sender->m_bConnected && HasUnsentLocked(*sender));
  }
  if (wake) Wake();
}

bool CDetectionServer::BeginSendLocked(DetectionClient& client) {
  if (client.m_bSending || !client.m_bConnected) return false;
  client.m_bSending = true;
  if (client.m_nSent >= client.m_strSending.size()) {
    client.m_strSending.clear();
    client.m_nSent = 0;
    client.m_strSending.swap(client.m_strOut);
    if (client.m_strOut.capacity() > kKeptAnswerRoom) client.m_strOut = std::string();
  }
  return true;
}

bool CDetectionServer::SendTaken(DetectionClient& client, size_t& sent) {
  sent = 0;
  if (client.m_nSent >= client.m_strSending.size()) return true;
  std::error_code error;
  const std::string_view rest = std::string_view(client.m_strSending).substr(client.m_nSent);
  const auto taken = platform::SendSome(client.m_socket.Get(), rest, error);
  if (!taken) return false;
  sent = *taken;
  return true;
}

bool CDetectionServer::EndSendLocked(DetectionClient& client, size_t sent) {
  client.m_nSent += sent;
  client.m_bSending = false;
  if (!HasUnsentLocked(client))
    client.m_unreadSince.reset();
  else if (sent > 0 || !client.m_unreadSince)
    client.m_unreadSince = platform::GetMonotonicClock().Now();
  if (!client.m_bConnected) {
    client.m_socket = platform::UniqueFd();
    client.m_strOut = std::string();
    client.m_strSending = std::string();
    client.m_nSent = 0;
  } else if (client.m_nSent >= client.m_strSending.size() &&
             client.m_strSending.capacity() > kKeptAnswerRoom) {
    // A backlog's room goes back to the heap once its answers left.
    client.m_strSending = std::string();
    client.m_nSent = 0;
  }
  return RecountLocked(client);
}

bool CDetectionServer::HasUnsentLocked(const DetectionClient& client) {
  return client.m_nSent < client.m_strSending.size() || !client.m_strOut.empty();
}

size_t CDetectionServer::UnsentBytesLocked(const DetectionClient& client) {
  return client.m_strOut.size() + (client.m_strSending.size() - client.m_nSent);
}

void CDetectionServer::Release(const DetectionClient* client, size_t bytes) {
  bool wake = false;
  {
    std::scoped_lock lock(m_clientsLock);
    for (const auto& c : m_clients) {
      if (c.get() != client) continue;
      if (c->m_nPending > 0) {
        --c->m_nPending;
        --m_nPendingTotal;
        const bool bytesFull = m_nQueuedBytes >= kMaxQueuedBytesTotal;
        m_nQueuedBytes -= std::min(bytes, m_nQueuedBytes);
        // The network thread reads the client again (or every client) from here on.
        wake = c->m_bConnected && (c->m_nPending == kMaxQueuedPerDetectionClient - 1 ||
                                   m_nPendingTotal == kMaxQueuedTotal - 1 ||
                                   (bytesFull && m_nQueuedBytes < kMaxQueuedBytesTotal) ||
                                   c->m_nPending == kSteadyClientQueue - 1);
      }
      break;
    }
    EraseIfDone(client);
  }
  if (wake) Wake();
}

void CDetectionServer::Refuse(int fd) {
  platform::UniqueFd socket(fd);
  char line[96];
  std::snprintf(line, sizeof line, "ERR:%d Connections disabled during arrivals repair\r\n", 1000);
  std::error_code error;
  (void)platform::SendSome(fd, line, error);
  ::shutdown(fd, SHUT_WR);
  // Whatever the client sent is read first, so that closing does not reset the connection
  // before the refusal reaches it.
  char scratch[512];
  while (platform::ReceiveSome(fd, scratch, sizeof scratch, error).value_or(0) > 0) {
  }
  LogMessage(LOG_WINDOW | LOG_WARNING, "%s Connection refused during the arrivals repair",
             "%s Connexion refusée pendant la réparation des arrivées", kServersPrefix);
}

void CDetectionServer::AcceptFailed(const std::error_code& error) {
  if (m_bAcceptFailureLogged) return;
  m_bAcceptFailureLogged = true;
  LogMessage(LOG_WINDOW | LOG_ERROR, "%s Cannot accept a connection: %s",
             "%s Impossible d'accepter une connexion : %s", kServersPrefix,
             error.message().c_str());
}

void CDetectionServer::Admit(int fd, std::string peer) {
  m_bAcceptFailureLogged = false;
  if (g_bArrivalsRepair) {
    Refuse(fd);
    return;
  }
  if (!LeavesDescriptorsInReserve(fd, kDescriptorsKeptForFiles)) {
    // Closed at once: the log and the saves must never run out of descriptors.
    platform::UniqueFd close(fd);
    CScopedLogFilter filter(
        [this](uint16_t, std::string& message) { return m_refusals.Pass(message); });
    LogMessage(LOG_WINDOW | LOG_ERROR,
               "%s Connection refused: descriptors kept for the program's files",
               "%s Connexion refusée : descripteurs gardés pour les fichiers du programme",
               kServersPrefix);
    return;
  }
  bool madeRoom = false;
  bool refused = false;
  bool addressFull = false;
  DetectionClient* admitted = nullptr;  // only this thread ends it
  {
    std::scoped_lock lock(m_clientsLock);
    // Idle connections must never keep a timing program out, nor a stranger's newcomer close
    // one. One address holds at most its share of the places, its timing programs counted: a
    // host that crowds the server closes its own connections, nobody else's. At the limit of all
    // places, a newcomer from an address none of whose detections stored anything (a
    // stranger's, as far as the server can tell) takes the place of a connection of the address
    // that holds the most, never the last of an address nor one that asked what a timing
    // program asks as it opens its link: the timing program of a computer, waiting for its
    // first finisher or connected again, stays however quiet, and with every place so held the
    // newcomer is refused. A newcomer from an address whose detections stored something (a
    // timing program that comes back) always finds a place, the last of an address too. Of
    // those that may go, one that did not open the link first, then one of the address that
    // holds the most, then one of an address that stored nothing, then one that never sent a
    // line, then the longest idle. It ends on the next turn.
    // A timing program is closed only when nothing else can go, never the last of its address;
    // since timing programs hold a handful of places an address and never every place
    // (MarkTimingProgram), that does not happen to the newcomer of a timing program.
    const std::string address = PeerAddress(peer);
    const bool ours = HasStandingLocked(address);
    std::unordered_map<std::string_view, int32_t> held;
    int32_t connected = 0;
    for (const auto& c : m_clients) {
      if (!c->m_bConnected || c->m_bCloseAsked) continue;
      ++connected;
      ++held[c->m_strAddress];
    }
    const auto found = held.find(address);
    const int32_t ofAddress = found == held.end() ? 0 : found->second;
    const auto rank = [this, &held](const DetectionClient* c) {
      const int32_t of = held[c->m_strAddress];
      return std::tuple(c->m_bTimingProgram, c->m_bOpenedLink, of <= 1, -of,
                        HasStandingLocked(c->m_strAddress), c->m_bSentLine, c->m_lastRead);
    };
    const auto idler = [&rank](const DetectionClient* c, const DetectionClient* than) {
      return than == nullptr || rank(c) < rank(than);
    };
    DetectionClient* longestIdle = nullptr;
    DetectionClient* longestIdleOfAddress = nullptr;
    for (const auto& c : m_clients) {
      if (!c->m_bConnected || c->m_bCloseAsked) continue;
      const bool last = held[c->m_strAddress] <= 1;
      if (c->m_bTimingProgram && last) continue;
      if (c->m_strAddress == address && !c->m_bTimingProgram &&
          idler(c.get(), longestIdleOfAddress))
        longestIdleOfAddress = c.get();
      if (!ours && (last || c->m_bOpenedLink)) continue;
      if (idler(c.get(), longestIdle)) longestIdle = c.get();
    }
    DetectionClient* closed = nullptr;
    if (ofAddress >= kMaxDetectionClientsPerAddress) {
      addressFull = true;
      closed = longestIdleOfAddress;
      refused = closed == nullptr;
    } else if (connected >= kMaxDetectionClients) {
      closed = longestIdle;
      refused = closed == nullptr;
    }
    if (closed != nullptr) {
      closed->m_bCloseAsked = true;
      madeRoom = true;
    }
    if (!refused) {
      m_clients.push_back(std::make_unique<DetectionClient>(fd, peer));
      admitted = m_clients.back().get();
    }
  }
  if (refused) {
    RefuseForRoom(fd, peer, addressFull);
    return;
  }
  if (madeRoom) {
    CScopedLogFilter filter(
        [this](uint16_t, std::string& message) { return m_refusals.Pass(message); });
    if (addressFull)
      LogMessage(LOG_WINDOW | LOG_WARNING,
                 "%s %d connections from one address: its longest idle closed to make room",
                 "%s %d connexions d'une même adresse : sa plus inactive fermée pour faire de la "
                 "place",
                 kServersPrefix, static_cast<int>(kMaxDetectionClientsPerAddress));
    else
      LogMessage(LOG_WINDOW | LOG_WARNING,
                 "%s %d detection systems connected: the longest idle closed to make room",
                 "%s %d systèmes de détections connectés : le plus inactif fermé pour faire "
                 "de la place",
                 kServersPrefix, static_cast<int>(kMaxDetectionClients));
  }
  // A host that connects in a loop writes a line a minute. Whether this one is a timing program
  // is known only at its first detection taken: a line held back is written then.
  const std::string address = PeerAddress(peer);
  bool told = false;
  {
    CScopedLogFilter filter([this, &address, &told](uint16_t, std::string& message) {
      told = m_addressLines.Pass(address, message);
      return told;
    });
    LogMessage(LOG_WINDOW, "%s Connection of a detection system (%s)",
               "%s Connexion d'un système de détections (%s)", kServersPrefix, address.c_str());
  }
  if (told) {
    std::scoped_lock lock(m_clientsLock);
    admitted->m_bArrivalLogged = true;
  }
  TellClientsChanged(true);
}

void CDetectionServer::RefuseForRoom(int fd, const std::string& peer, bool addressFull) {
  platform::UniqueFd close(fd);
  const std::string address = PeerAddress(peer);
  CScopedLogFilter filter([this, &address](uint16_t, std::string& message) {
    return m_addressLines.Pass("refused " + address, message);
  });
  if (addressFull)
    LogMessage(LOG_WINDOW | LOG_WARNING,
               "%s Connection from %s refused: its %d connections are timing programs",
               "%s Connexion de %s refusée : ses %d connexions sont des programmes de "
               "chronométrage",
               kServersPrefix, address.c_str(), static_cast<int>(kMaxDetectionClientsPerAddress));
  else
    LogMessage(LOG_WINDOW | LOG_WARNING,
               "%s Connection from %s refused: each of the %d places is a timing program, the "
               "last connection of its address or one that opened the link",
               "%s Connexion de %s refusée : chacune des %d places est un programme de "
               "chronométrage, la dernière connexion de son adresse ou une qui a ouvert la "
               "liaison",
               kServersPrefix, address.c_str(), static_cast<int>(kMaxDetectionClients));
}

bool CDetectionServer::CutLines(DetectionClient& client, bool all) {
  std::string& raw = client.m_strRaw;
  size_t start = 0;
  bool more = true;
  bool alive = true;
  while (more || all) {
    const size_t lf = raw.find('\n', start);
    if (lf == std::string::npos) break;
    if (lf == start) {  // a line of its LF alone ends the connection
      alive = false;
      break;
    }
    if (lf - start > kMaxDetectionLine) break;
    auto command = std::make_unique<DetectionCommand>();
    command->m_pClient = &client;
    command->m_strCommand = raw.substr(start, lf - start);
    if (IsLinkOpeningLine(command->m_strCommand)) client.m_bOpenedLink = true;
    start = lf + 1;
    more = Hold(&client, command->m_strCommand.size());
    QueueDetectionCommand(std::move(command));
  }
  raw.erase(0, start);
  if (start > 0) client.m_bSentLine = true;
  if (raw.empty() || raw.find('\n') != std::string::npos)
    client.m_unfinishedSince.reset();  // nothing received, or lines held back
  else if (!client.m_unfinishedSince || start > 0)
    client.m_unfinishedSince = platform::GetMonotonicClock().Now();
  if (!alive) return false;
  const size_t lf = raw.find('\n');
  if ((lf == std::string::npos ? raw.size() : lf) > kMaxDetectionLine) {
    // Once a minute for each address: a host that sends long lines in a loop writes no more.
    CScopedLogFilter filter([this, &client](uint16_t, std::string& message) {
      return m_addressLines.Pass("overlong " + client.m_strAddress, message);
    });
    LogMessage(LOG_WINDOW | LOG_ERROR, "%s Line of more than %d bytes from %s: connection closed",
               "%s Ligne de plus de %d octets reçue de %s : connexion fermée", kServersPrefix,
               static_cast<int>(kMaxDetectionLine), client.m_strPeer.c_str());
    return false;
  }
  return true;
}

bool CDetectionServer::ReadClient(DetectionClient& client) {
  // The lines read already go first: the socket is read again only once they are queued.
  if (!CutLines(client, false)) return false;
  if (client.m_strRaw.find('\n') != std::string::npos) return true;
  static thread_local std::vector<char> block(kReadBlock);
  std::error_code error;
  const auto got = platform::ReceiveSome(client.m_socket.Get(), block.data(), block.size(), error);
  if (!got)
    return error.value() == EAGAIN || error.value() == EWOULDBLOCK || error.value() == EINTR;
  if (*got == 0) return false;  // a partial line is dropped
  client.m_lastRead = platform::GetMonotonicClock().Now();
  client.m_strRaw.append(block.data(), *got);
  return CutLines(client, false);
}

bool CDetectionServer::SendPending(DetectionClient& client) {
  {
    std::scoped_lock lock(m_clientsLock);
    if (!BeginSendLocked(client)) return true;
  }
  size_t sent = 0;
  const bool sentOk = SendTaken(client, sent);
  std::scoped_lock lock(m_clientsLock);
  EndSendLocked(client, sent);
  return sentOk;
}

void CDetectionServer::Disconnect(DetectionClient* client, bool tell) {
  bool timingProgram = false;
  {
    std::scoped_lock lock(m_clientsLock);
    timingProgram = client->m_bTimingProgram;
  }
  {
    // A timing program's end is told for the first few of its address within a minute; the
    // others' once a minute for their address.
    const std::string key = "closed " + client->m_strAddress;
    CScopedLogFilter filter([this, &key, timingProgram](uint16_t, std::string& message) {
      if (!timingProgram) return m_addressLines.Pass(key, message);
      if (!m_timingLines.Pass(key, message)) return false;
      m_addressLines.Note(key, message, false);
      return true;
    });
    LogMessage(LOG_WINDOW, "%s Detection system disconnected (%s)",
               "%s Système de détections déconnecté (%s)", kServersPrefix,
               client->m_strAddress.c_str());
  }
  {
    std::scoped_lock lock(m_clientsLock);
    client->m_bConnected = false;
    // A thread sending on it closes it when its send returns.
    if (!client->m_bSending) {
      client->m_socket = platform::UniqueFd();
      client->m_strOut = std::string();
      client->m_strSending = std::string();
      client->m_nSent = 0;
    }
    // Its queued commands run, unanswered.
    (void)RecountLocked(*client);
    EraseIfDone(client);
  }
  if (tell) TellClientsChanged(false);
}

int CDetectionServer::Watch(std::vector<platform::PollEntry>& entries) {
  m_watched.clear();
  m_readable.clear();
  std::vector<DetectionClient*> ended;
  if (m_bStopReading) {
    std::vector<DetectionClient*> reading;
    bool tell = false;
    {
      std::scoped_lock lock(m_clientsLock);
      if (!m_bReadingStopped) {
        for (const auto& client : m_clients)
          if (client->m_bConnected) reading.push_back(client.get());
        tell = true;
      }
    }
    // Every line read so far is queued, whatever the clients' fill: it is run before exit.
    for (DetectionClient* client : reading) (void)CutLines(*client, true);
    if (tell) {
      {
        std::scoped_lock lock(m_clientsLock);
        m_bReadingStopped = true;
      }
      m_readingStopped.notify_all();
    }
  }
  bool cutNow = false;
  const auto now = platform::GetMonotonicClock().Now();
  const std::chrono::milliseconds lineLimit(g_unfinishedLineLimitMs.load());
  int unfinishedClosed = 0;
  int unreadClosed = 0;
  bool backlogGone = false;
  {
    std::scoped_lock lock(m_clientsLock);
    if (m_bBacklogHeld && m_nUnsentTotal + m_nQueuedBytes < kHeldBacklogGoneBytes) {
      m_bBacklogHeld = false;
      backlogGone = true;
    }
    for (const auto& client : m_clients) {
      if (!client->m_bConnected) continue;
      if (client->m_bCloseAsked) {
        ended.push_back(client.get());
        continue;
      }
      // While another thread sends on it, that one wakes the network thread for the rest.
      const bool pending = HasUnsentLocked(*client) && !client->m_bSending;
      // A quiet client stays, however long: only a line begun and never ended is a fault.
      if (client->m_unfinishedSince && now - *client->m_unfinishedSince >= lineLimit) {
        ++unfinishedClosed;
        ended.push_back(client.get());
        continue;
      }
      // A client that reads slowly stays; one whose socket takes nothing for as long goes.
      if (!client->m_bSending && client->m_unreadSince &&
          now - *client->m_unreadSince >= lineLimit) {
        ++unreadClosed;
        ended.push_back(client.get());
        continue;
      }
      const bool read = MayReadLocked(*client);
      // A client not read now is not watched unless answers wait for it: its end is seen
      // when it is read again.
      entries.push_back({.fd = read || pending ? client->m_socket.Get() : -1,
                         .wantRead = read,
                         .wantWrite = pending});
      m_watched.push_back(client.get());
      m_readable.push_back(read);
      cutNow = cutNow || (read && client->m_strRaw.find('\n') != std::string::npos);
    }
  }
  if (unfinishedClosed > 0)
    LogMessage(LOG_WINDOW | LOG_WARNING,
               "%s %d detection systems closed: a line unfinished for %d s",
               "%s %d systèmes de détections fermés : une ligne inachevée depuis %d s",
               kServersPrefix, unfinishedClosed, static_cast<int>(lineLimit.count() / 1000));
  if (unreadClosed > 0)
    LogMessage(LOG_WINDOW | LOG_WARNING,
               "%s %d detection systems closed: their answers unread for %d s",
               "%s %d systèmes de détections fermés : leurs réponses non lues depuis %d s",
               kServersPrefix, unreadClosed, static_cast<int>(lineLimit.count() / 1000));
  for (DetectionClient* client : ended) Disconnect(client, true);
  // The pages a flood's answers and lines took go back to the system: a timing laptop with
  // little memory would swap for them otherwise.
  if (backlogGone) platform::ReleaseFreeMemory();
  m_bCutNow = cutNow;
  // Lines held back from a client that may be read again are queued without waiting; the
  // limit is looked at again within half of it (a second at most).
  if (cutNow) return 0;
  return static_cast<int>(std::clamp<int64_t>(lineLimit.count() / 2, 1, 1000));
}

void CDetectionServer::Serve(std::span<const platform::PollEntry> entries) {
  std::vector<DetectionClient*> ended;
  for (size_t i = 0; i < m_watched.size(); ++i) {
    const platform::PollEntry& entry = entries[i];
    DetectionClient& client = *m_watched[i];
    bool alive = true;
    if (m_readable[i] && (entry.readable || entry.failed || m_bCutNow)) alive = ReadClient(client);
    if (alive && (entry.writable || (entry.failed && !m_readable[i]))) alive = SendPending(client);
    if (!alive) ended.push_back(&client);
  }
  for (DetectionClient* client : ended) Disconnect(client, true);
  if (m_bStopReading) m_sent.notify_all();
}

CDetectionServer g_detectionServer;

// Set on the detection-processing thread: a long job it runs itself never waits for its queue.
thread_local bool t_bProcessingThread = false;

// The detection-processing thread: takes the queued commands in arrival order.
class CDetectionProcessor {
 public:
  void Start() {
    std::scoped_lock lock(m_lock);
    if (m_thread.joinable()) return;
    m_thread = std::jthread([this](std::stop_token st) { Run(st); });
  }
  void Stop() {
    std::jthread thread;
    {
      std::scoped_lock lock(m_lock);
      thread = std::move(m_thread);
    }
    if (thread.joinable()) {
      thread.request_stop();
      thread.join();
    }
  }
  bool IsRunning() {
    std::scoped_lock lock(m_lock);
    return m_thread.joinable();
  }
  int64_t GetCount() const { return m_nCount; }
  /// A command taken from the queue and not yet processed whole.
  bool IsBusy() const { return m_bBusy; }

 private:
  void Run(std::stop_token st) noexcept {
    (void)platform::SetCurrentThreadPriority(platform::ThreadPriority::Lowest);
    t_bProcessingThread = true;
    // An answer never waits on the disk for its log lines.
    KeepThreadLogLinesInMemory();
    LogMessage(LOG_WINDOW, "DetectionProcessingThread started",
               "DetectionProcessingThread démarré");
    using Clock = std::chrono::steady_clock;
    Clock::time_point hundredStart = Clock::now();
    while (auto command = WaitDetectionCommand(st)) {
      m_bBusy = true;
      try {
        const auto begin = Clock::now();
        std::string text = command->m_strCommand;
        ProcessDetectionCommand(std::move(command));
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
        if (g_bDebugMode) {
          const size_t first = text.find_first_not_of("\r\n");
          const size_t last = text.find_last_not_of("\r\n");
          text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
          CutLoggedMessage(text);
          LogMessage(LOG_WINDOW, "[DS: %d] DetectionProcessingThread processed in %dms (%s)",
                     "[DS: %d] DetectionProcessingThread a traité la détection en %dms (%s)",
                     GetQueuedDetectionCommandCount(), static_cast<int>(ms), text.c_str());
        }
        const int64_t count = ++m_nCount;
        if (count == 1) hundredStart = Clock::now();
        if (count % 100 == 0) {
          const auto elapsed = std::max<int64_t>(
              1, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - hundredStart)
                     .count());
          const double rate = 100000.0 / static_cast<double>(elapsed);
          char line[96];
          std::snprintf(
              line, sizeof line,
              g_bLangFR ? "** %d ** Traitement de %.3f dps" : "** %d ** Processing %.3f dps",
              static_cast<int>(count), rate);
          LogMessage(LOG_WINDOW, "%s", "%s", line);
          hundredStart = Clock::now();
        }
      } catch (const std::exception& e) {
        LogMessage(LOG_ERROR, "DetectionProcessingThread: %s", "DetectionProcessingThread : %s",
                   e.what());
      }
      m_bBusy = false;
    }
  }

  std::mutex m_lock;
  std::jthread m_thread;
  std::atomic<int64_t> m_nCount{0};
  std::atomic<bool> m_bBusy{false};
};

CDetectionProcessor g_processor;

}  // namespace

void StopDetectionLinkAtExit() {
  // The threads of the link reach the competition, the log and objects built while they ran;
  // the exit destroys those in the reverse order of their construction. The link is stopped
  // before any object built before its start goes; the program's own exit stopped it already.
  static std::once_flag registered;
  std::call_once(registered, [] {
    // What the commands reach that is built on first use is built now, before the hook: the
    // window system of a program that installed none.
    static_cast<void>(ui::IsUiThread());
    std::atexit([] {
      // The window is gone, or going: nobody is told of the clients that leave.
      SetDetectionClientsChangedHandler({});
      SetResultMonitorsChangedHandler({});
      StopDetectionLink();
    });
  });
}

bool StartDetectionServer(int port) {
  StopDetectionLinkAtExit();
  return g_detectionServer.Start(port);
}
void StopDetectionServer() { g_detectionServer.Stop(); }

void StopServers() {
  StopResultServer();
  StopDetectionServer();
}

void StopDetectionLink() {
  g_detectionServer.StopReading();
  StopDetectionProcessingThread();
  g_detectionServer.FlushAnswers(std::chrono::seconds(5));
  StopServers();
}

bool IsDetectionServerRunning() { return g_detectionServer.IsRunning(); }
uint16_t GetDetectionServerPort() { return g_detectionServer.GetPort(); }
int32_t GetDetectionClientCount() { return g_detectionServer.CountClients(); }
size_t GetDetectionUnreadAnswerBytes() { return g_detectionServer.UnreadAnswerBytes(); }
int32_t CloseAllDetectionClients() { return g_detectionServer.CloseAll(); }

void SetDetectionClientsChangedHandler(std::function<void(bool connected)> handler) {
  g_clientsChanged.Set(std::move(handler));
}

void SetDetectionUnfinishedLineLimit(std::chrono::milliseconds limit) {
  g_unfinishedLineLimitMs = limit.count();
}

void SetDetectionUnreadAnswersTotal(size_t bytes) { g_unreadAnswersTotal = bytes; }

void SetDetectionServerSuspended(bool suspended) { g_bSuspended = suspended; }
bool IsDetectionServerSuspended() { return g_bSuspended; }
void SetArrivalsRepairRunning(bool running) { g_bArrivalsRepair = running; }
bool IsArrivalsRepairRunning() { return g_bArrivalsRepair; }

int BuildDetectionReply(DetectionCommand& command) {
  // The lines a connection's command logs are cut and held until the command is done. Those
  // of a command that changed the competition are written whole: a timing program's passings
  // of a mass finish all reach the log. Those of any other command, whatever their level,
  // have their repeats folded and are counted in their address's budget: whatever a stranger
  // sends, the log grows by a bounded amount a minute.
  struct HeldLine {
    uint16_t flags;
    std::string message;
  };
  std::vector<HeldLine> held;
  std::optional<CScopedLogFilter> filter;
  if (command.m_pClient != nullptr)
    filter.emplace([&held](uint16_t flags, std::string& message) {
      CutLoggedMessage(message);
      if (held.size() < kMaxHeldDetectionLines) held.push_back({flags, message});
      return false;
    });
  std::string copy = command.m_strCommand;
  int32_t code = 0;
  int32_t status = 0;
  CDetectionChangeWatch changes;
  const int result =
      ExecuteDetectionCommand(copy, command.m_strReply, code, status, command.m_bBibNumbers);
  filter.reset();
  if (DetectionClient* client = command.m_pClient) {
    const bool changed = changes.Changed();
    for (HeldLine& line : held) {
      if (!changed && (!client->m_repeats.Pass(line.message) ||
                       !g_detectionServer.PassErrorLine(client->m_strAddress, line.message)))
        continue;
      WriteHeldLogLine(line.flags, line.message);
    }
  }
  command.m_strReply =
      BuildDetectionAnswer(command.m_strCommand, result, code, status, command.m_strReply);
  // Only a detection the push took that stored or changed something makes a timing program of
  // its sender: a line that merely starts like one, refused, or the repeat of a passing held
  // already protects nothing.
  if (command.m_pClient != nullptr && IsDetectionLine(command.m_strCommand) &&
      command.m_strReply.starts_with("RES:") && changes.Changed())
    g_detectionServer.MarkTimingProgram(command.m_pClient);
  SendDetectionReply(command);
  return result;
}

void SendDetectionReply(const DetectionCommand& command) {
  if (!g_detectionServer.IsRunning() || command.m_strReply.empty() || !command.m_pClient) return;
  g_detectionServer.Send(command.m_pClient, command.m_strReply, command.m_bSenderPaused);
}

void ProcessDetectionCommand(std::unique_ptr<DetectionCommand> command) {
  if (!command) return;
  int result = 0;
  if (!command->m_strCommand.empty()) result = BuildDetectionReply(*command);
  if (command->m_pClient)
    g_detectionServer.Release(command->m_pClient, command->m_strCommand.size());
  // The sender that asked to hear the outcome (the program's own lines) is told last.
  if (command->m_onDone) command->m_onDone(*command, result);
}

void StartDetectionProcessingThread() {
  StopDetectionLinkAtExit();
  g_processor.Start();
  // A long job's short holds let the queued commands in, not only the one waiting.
  SetDocLockWorkProbe([] {
    return !t_bProcessingThread && (g_processor.IsBusy() || GetQueuedDetectionCommandCount() > 0) &&
           g_processor.IsRunning();
  });
}
void StopDetectionProcessingThread() { g_processor.Stop(); }
bool IsDetectionProcessingThreadRunning() { return g_processor.IsRunning(); }
int64_t GetProcessedDetectionCommandCount() { return g_processor.GetCount(); }
