#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/files.h"
#include "platform/sockets.h"

// One running copy of a program per user. The first start takes the user's lock of the program
// (a lock file in the runtime folder) and serves an owner-only Unix socket beside it; a later
// start sends its request there ("bring to front", "open this file") and ends once the first
// answers that it took it. A later start that gets no answer in time goes on by itself: a first
// copy that hangs must not keep the user from working.

namespace platform {

/// The request of a plain second start: bring the first copy's window to the front.
inline constexpr std::string_view kBringToFrontRequest = "front";
/// The request of a second start given a file: "open", a tab, the file's path.
std::string MakeOpenFileRequest(std::string_view path);
/// The path of an "open" request; nothing for another request.
std::optional<std::string> GetOpenFileRequestPath(std::string_view request);

/// How long a later start waits for the first copy's answer.
inline constexpr std::chrono::milliseconds kInstanceAnswerWait{3000};

enum class InstanceAnswer {
  Taken,     ///< the first copy took the request: the later start ends
  Refused,   ///< the first copy refused it (another user, a request it does not know)
  NoAnswer,  ///< no copy serves the socket, or none answered in time: go on alone
};

/// Whether a request is served: only from the user the program runs as. `peerUid` is the
/// sender's user id as the system gives it for the connection (nothing when it gave none).
bool IsOwnUserRequest(std::optional<uid_t> peerUid, uid_t ownUid);

class SingleInstance {
 public:
  /// Runs on the serving thread for each request of the program's user; true when taken.
  using Handler = std::function<bool(const std::string& request)>;

  /// The lock "<runtime folder>/<program>.instance.lock" and the socket
  /// "<runtime folder>/<program>.instance.sock" of the program.
  explicit SingleInstance(std::string_view programName);
  /// Stops serving, removes the socket it made and frees the lock.
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  /// Takes the user's lock without waiting. When taken, this is the first copy: a socket left
  /// by a copy that died is removed and the socket is made owner-only and listened on, so that
  /// later starts queue their requests until Serve. False when another copy holds the lock (or
  /// there is no runtime folder, with `error` set).
  bool TryLock(std::error_code& error);
  bool IsLocked() const { return m_lock.Get() >= 0; }
  /// Answers the requests on a thread of its own, each through `handler`; once, after TryLock.
  void Serve(Handler handler);

  /// A later start: sends `request` to the copy of `programName` that holds the lock, and
  /// waits up to `wait` for its answer.
  static InstanceAnswer SendRequest(std::string_view programName, std::string_view request,
                                    std::chrono::milliseconds wait = kInstanceAnswerWait);

  /// The paths of the program's lock and socket; empty without a runtime folder.
  static std::string LockPath(std::string_view programName);
  static std::string SocketPath(std::string_view programName);

 private:
  void Run(std::stop_token stop);
  void Answer(int connection);

  std::string m_name;
  UniqueFd m_lock;
  UniqueFd m_listener;
  Handler m_handler;
  WakeEvent m_wake;
  std::jthread m_thread;  // last: joins before the members it uses go
};

}  // namespace platform
