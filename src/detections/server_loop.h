#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/sockets.h"

// The network thread of the program's servers (the detection server, the result server): one
// thread waits on the listening socket, a wake-up and every connection, accepts what comes and
// serves the connections that are ready. Each server says what it does with a connection: whom
// it takes (its cap), what it reads and what it queues for sending.
//
// Every accepted connection probes its peer when idle, so that a peer that vanished without
// closing (cable pulled, computer off) is found within about two minutes, and sends short
// lines at once.

/// Who hears that a connection came or went: called on the user-interface thread.
class CConnectionsChangedHandler {
 public:
  void Set(std::function<void(bool connected)> handler);
  /// Posts the call to the user-interface thread; nothing when no handler is set.
  void Tell(bool connected);

 private:
  std::mutex m_lock;
  std::function<void(bool)> m_handler;
};

class CServerLoop {
 public:
  /// `name` goes in the message of a listening step that failed ("... for <name>"); the two
  /// others begin the log line of a wait that failed.
  CServerLoop(const char* name, const char* logNameEn, const char* logNameFr)
      : m_name(name), m_logNameEn(logNameEn), m_logNameFr(logNameFr) {}
  CServerLoop(const CServerLoop&) = delete;
  CServerLoop& operator=(const CServerLoop&) = delete;
  /// A server stops its loop in its own destructor (StopLoop): the loop calls the server.
  virtual ~CServerLoop() = default;

  bool IsRunning() const { return m_bRunning; }
  uint16_t GetPort() const { return m_wPort; }
  /// Has the network thread look at the connections again now.
  void Wake() { m_wake.Signal(); }

 protected:
  /// Opens the listening socket on `port` of every address and starts the network thread;
  /// true when it runs (or ran already). On failure, `text` is the message of the step that
  /// failed and `error` why.
  bool StartLoop(int port, std::string& text, std::error_code& error);
  /// Ends the network thread, has the server drop its connections (Stopped), and closes the
  /// listening socket.
  void StopLoop(bool tell);

  /// Under the start lock, the listening socket open, before the network thread starts.
  virtual void Starting() {}
  /// Under the start lock, the network thread ended: every connection goes.
  virtual void Stopped(bool tell) = 0;
  /// The network thread, before each wait: adds an entry to `entries` for each connection it
  /// watches (after those of the loop) and returns the longest wait in milliseconds (-1: no
  /// limit).
  virtual int Watch(std::vector<platform::PollEntry>& entries) = 0;
  /// The network thread, after the wait: the entries the server added, with their results.
  virtual void Serve(std::span<const platform::PollEntry> entries) = 0;
  /// The network thread: a connection accepted (non-blocking); the server keeps or closes it.
  virtual void Admit(int fd, std::string peer) = 0;
  /// The network thread: an accept failed for want of descriptors or memory; the listening
  /// socket rests a moment.
  virtual void AcceptFailed(const std::error_code& /*error*/) {}

 private:
  void Run(std::stop_token stop) noexcept;
  // Accepts every waiting connection; false after a failure that calls for a pause.
  bool AcceptWaiting();

  const char* const m_name;
  const char* const m_logNameEn;
  const char* const m_logNameFr;
  std::mutex m_lifeLock;  // start and stop
  std::atomic<bool> m_bRunning{false};
  std::atomic<uint16_t> m_wPort{0};
  std::unique_ptr<platform::UniqueFd> m_listen;
  platform::WakeEvent m_wake;
  std::jthread m_thread;
};
