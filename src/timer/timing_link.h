#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The link to rimbo32's detection server: one TCP connection carrying CRLF-ended command lines
// out and LF-ended reply lines back. One connection thread connects (retrying between
// attempts), then reads the replies; it reports only by posting to the user-interface thread,
// where the link window receives each line and each state.
//
// The lines travel in plain text without login, as rimbo32's server and the other detection
// systems speak them; everything read back is untrusted and bounded.

namespace vantorix {

/// States the connection thread reports.
inline constexpr int32_t kLinkAttemptStarts = 1;
inline constexpr int32_t kLinkConnected = 2;
/// An attempt failed or the connection ended. A detection answered by an information line
/// ("NFO:"), or by a result naming a later detection waiting, is a fault of the peer (it lost
/// the order of its answers): traced, the connection is ended and made again, and its lines
/// then go one at a time, each once the one before is answered, until the detections that were
/// waiting are settled (answered, or declined or deleted by the timekeeper:
/// SettleTimingLinkLines), and at the latest until that connection ends. A second such fault
/// meanwhile stops the link (OnLinkStoppedOutOfOrder).
inline constexpr int32_t kLinkEnded = 3;

/// A reply line longer than this (without its LF) is dropped; the link stays up.
inline constexpr size_t kMaxLinkReplyLine = 4095;
/// Reply lines handed to the window and not yet taken, at most: beyond, the link is not read
/// until the window catches up.
inline constexpr int32_t kMaxPostedLinkReports = 200;
/// A line that has not wholly left in this time closes the connection.
inline constexpr int32_t kLinkSendDeadlineMs = 5000;
/// A peer that stops acknowledging (a pulled cable) ends the connection after this long.
inline constexpr int32_t kLinkUserTimeoutMs = 10000;
/// The connect time-out used when the settings give none, or one below 1.
inline constexpr int32_t kDefaultConnectTimeoutSeconds = 2;
/// A line written and not answered within this time shows the link as not answering; the
/// connection is kept and the line waits for its answer. Its age counts from its writing, so
/// a server that answers every line late, one after the other, shows as not answering too.
inline constexpr int32_t kLinkAnswerLimitMs = 15000;

/// Receives, on the user-interface thread, what the connection thread reports.
class ITimingLinkWindow {
 public:
  virtual ~ITimingLinkWindow() = default;
  /// One reply line, its LF and CR removed; never empty. Of the lines that are no reply the
  /// decoder reads, only a connection's first comes here.
  virtual void OnLinkLine(std::string line) = 0;
  /// kLinkAttemptStarts, kLinkConnected or kLinkEnded. `retrying` tells, with kLinkEnded,
  /// that an attempt failed and another follows: it is what the thread knew as it told the
  /// state, since by the time the window hears it the thread may have ended.
  virtual void OnLinkState(int32_t state, bool retrying) = 0;
  /// Detection lines ("AddDozClock(...)") the server did not store: those of a connection that
  /// ended, written after the last line the server answered (it may not have processed them;
  /// told before the state kLinkEnded of that connection), and one it answered "ERR:301"
  /// (detections suspended) or "ERR:102" (no competition yet), told before that answer.
  virtual void OnLinkUnanswered(std::vector<std::string> lines) { (void)lines; }
  /// The detection line told next (OnLinkUnanswered) was refused for now, detections
  /// suspended ("ERR:301") or the competition without a race yet ("ERR:102"): it may be sent
  /// again at any moment. Told just before.
  virtual void OnLinkRefusedForNow() {}
  /// A detection line was answered by the server as taken or judged ("RES:", or "ERR:" but
  /// 301 and 102); told before that answer.
  virtual void OnLinkDetectionTaken() {}
  /// The peer answered out of order again on the connection made again for it: the link
  /// stopped, and makes no connection by itself. Told before the lines it did not store
  /// (OnLinkUnanswered) and the state kLinkEnded, which then tells no other attempt.
  virtual void OnLinkStoppedOutOfOrder() {}
};

/// The window that receives the reports (null: none); user-interface thread only.
void SetTimingLinkWindow(ITimingLinkWindow* window);

/// Starts the connection thread for `host` and `port`, waiting `reconnectSeconds` between
/// attempts (below 1: no wait); nothing while a thread runs.
void StartTimingLinkThread(std::string host, int32_t port, int32_t reconnectSeconds);
/// Ends the link: stops the attempt, the wait or the connection at once and waits for the
/// thread's end. The thread posts no state 2 after it. Nothing when no thread runs.
void CloseTimingLink();
/// Sends `text` and CRLF, the whole line or nothing (user-interface thread). A line that left
/// only in part closes the connection. False when there is no connection or the line could not
/// leave within kLinkSendDeadlineMs. While the lines go one at a time, one taken while another
/// waits for its answer is written after it (true): should the connection end first, it comes
/// back unanswered.
bool SendTimingLinkLine(std::string_view text);

/// The timekeeper settled these detection lines without sending them (declined to send the
/// stored ones, deleted them): those among the lines that waited when the peer last answered
/// out of order no longer hold the lines one at a time, and once none is left the lines go as
/// they come again.
void SettleTimingLinkLines(const std::vector<std::string>& lines);

/// Whether a connection is up.
bool IsTimingLinkConnected();
/// Whether the thread runs without a connection (attempting or waiting to retry).
bool IsTimingLinkRetrying();
/// Whether the connection is not read because the window has kMaxPostedLinkReports reports to
/// take: the peer waits until the window took half of them.
bool IsTimingLinkWaitingForWindow();
/// Lines sent since the program started.
int32_t GetTimingLinkSendCount();
/// The number of the oldest line written on the connection and not yet answered (the lines
/// are numbered from 1 as they are written, over the program's life); 0 when none waits.
uint64_t GetOldestUnansweredLine();
/// The number of the last line written (0 before the first).
uint64_t GetLastWrittenLine();
/// Detection lines written on the connection, or taken to write, and not yet answered.
int32_t GetUnansweredDetectionCount();

}  // namespace vantorix
