#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/joystick.h"

// Button messages of the push-button box on the joystick port: wParam holds the buttons that
// changed, lParam every button held down now (bit n = button n+1).
inline constexpr uint32_t WM_TK_JOYBUTTONDOWN = 1690;
inline constexpr uint32_t WM_TK_JOYBUTTONUP = 1691;
inline constexpr uint32_t WM_TK_JOY2BUTTONDOWN = 1692;
inline constexpr uint32_t WM_TK_JOY2BUTTONUP = 1693;

/// A receiver of the poller's button messages: it stands where a window would be given. It is
/// called on the poller's thread, so it only posts the message on to the user-interface thread
/// (the main frame does it through ui::) and never touches a window itself. It must outlive
/// the poller it is added to.
class CJoystickSink {
 public:
  virtual ~CJoystickSink() = default;
  virtual void PostJoystickMessage(uint32_t message, uint32_t wParam, uint32_t lParam) = 0;
};

/// True when the joystick's device is there and its buttons can be read.
[[nodiscard]] bool IsJoystickPresent(int32_t joystickId);

/// Watches the buttons of one joystick on a thread of its own, every 100 ms, and posts every
/// change of the button state to the receiver added last.
class CJoystickPoller {
 public:
  /// States of the poller.
  enum : int32_t { STATE_IDLE = 0, STATE_STARTED = 1, STATE_RUNNING = 2, STATE_STOPPING = 3 };
  static constexpr int32_t kCapacity = 20;

  /// A poller of the Linux joystick device of this id (0 is the first joystick).
  explicit CJoystickPoller(int32_t joystickId);
  /// A poller reading the given device; the id only chooses the messages (0 or another).
  CJoystickPoller(int32_t joystickId, std::unique_ptr<platform::JoystickDevice> device);
  ~CJoystickPoller();
  CJoystickPoller(const CJoystickPoller&) = delete;
  CJoystickPoller& operator=(const CJoystickPoller&) = delete;

  /// Starts the polling thread: 0, or -1 when the poller was started already.
  int Start();
  /// Stops the polling thread and waits until it has ended; nothing when none runs.
  void Stop();
  /// Adds a receiver: 1, or 0 for a null one or when the list is full (19 receivers at most).
  int AddWindow(CJoystickSink* window);
  /// Removes a receiver: 1, or 0 when it was not there. Once it returns, nothing more is
  /// posted to that receiver, which may then go.
  int RemoveWindow(CJoystickSink* window);

  /// One read of the buttons, posting what changed: 0, or the read's error (nothing posted, the
  /// state kept). The polling thread calls it; a test may call it on a poller that is not started.
  int Poll();

  int32_t GetState() const { return m_state.load(); }
  int32_t GetJoystickId() const { return m_joystickId; }

 private:
  static int ThreadProc(std::stop_token stop, CJoystickPoller* pPoller);
  int Run(std::stop_token stop);
  void PostToLatestWindow(uint32_t message, uint32_t wParam, uint32_t lParam);

  const int32_t m_joystickId;
  uint32_t m_lastButtons = 0;  // used by the polling thread only
  std::unique_ptr<platform::JoystickDevice> m_device;
  std::mutex m_listLock;
  std::array<CJoystickSink*, kCapacity> m_windows{};
  int32_t m_count = 0;
  std::atomic<int32_t> m_state{STATE_IDLE};
  std::mutex m_waitLock;
  std::condition_variable_any m_wake;
  std::jthread m_thread;  // last: joined before the members it uses are destroyed
};
