#include "services/joystick_poller.h"

#include <chrono>
#include <utility>

#include "platform/thread_priority.h"

namespace {

// A read error is most often an unplugged box: look again less often until it answers.
constexpr std::chrono::milliseconds kPollPeriod{100};
constexpr std::chrono::milliseconds kRetryPeriod{500};

constexpr int kReadError = 1;

}  // namespace

bool IsJoystickPresent(int32_t joystickId) {
  platform::LinuxJoystick device(platform::JoystickDevicePath(joystickId));
  return device.ReadButtons().has_value();
}

CJoystickPoller::CJoystickPoller(int32_t joystickId)
    : CJoystickPoller(joystickId, std::make_unique<platform::LinuxJoystick>(
                                      platform::JoystickDevicePath(joystickId))) {}

CJoystickPoller::CJoystickPoller(int32_t joystickId,
                                 std::unique_ptr<platform::JoystickDevice> device)
    : m_joystickId(joystickId), m_device(std::move(device)) {}

CJoystickPoller::~CJoystickPoller() { Stop(); }

int CJoystickPoller::Start() {
  int32_t expected = STATE_IDLE;
  if (!m_state.compare_exchange_strong(expected, STATE_STARTED)) {
    return -1;
  }
  m_thread = std::jthread(&CJoystickPoller::ThreadProc, this);
  return 0;
}

void CJoystickPoller::Stop() {
  // A thread that has not yet entered its loop is stopped too: the poller may be destroyed
  // right after, and its thread must never outlive it.
  if (!m_thread.joinable()) {
    return;
  }
  m_state = STATE_STOPPING;
  m_thread.request_stop();
  m_thread.join();
  m_thread = std::jthread();
  m_state = STATE_IDLE;
}

int CJoystickPoller::AddWindow(CJoystickSink* window) {
  if (window == nullptr) {
    return 0;
  }
  std::scoped_lock lock(m_listLock);
  // One slot stays free, as it always has: at most kCapacity - 1 receivers.
  if (m_count + 1 >= kCapacity) {
    return 0;
  }
  m_windows[static_cast<size_t>(m_count)] = window;
  ++m_count;
  return 1;
}

int CJoystickPoller::RemoveWindow(CJoystickSink* window) {
  std::scoped_lock lock(m_listLock);
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_windows[static_cast<size_t>(i)] != window) {
      continue;
    }
    for (int32_t j = i + 1; j < m_count; ++j) {
      m_windows[static_cast<size_t>(j - 1)] = m_windows[static_cast<size_t>(j)];
    }
    --m_count;
    m_windows[static_cast<size_t>(m_count)] = nullptr;
    return 1;
  }
  return 0;
}

int CJoystickPoller::ThreadProc(std::stop_token stop, CJoystickPoller* pPoller) {
  if (pPoller == nullptr) {
    return -1;
  }
  // Refused without the rights to raise a priority: the poller then runs at normal priority.
  (void)platform::SetCurrentThreadPriority(platform::ThreadPriority::Highest);
  return pPoller->Run(std::move(stop));
}

int CJoystickPoller::Run(std::stop_token stop) {
  int32_t expected = STATE_STARTED;
  if (!m_state.compare_exchange_strong(expected, STATE_RUNNING)) {
    return 0;  // stopped before the loop began
  }
  while (m_state.load() == STATE_RUNNING && !stop.stop_requested()) {
    const int result = Poll();
    std::unique_lock lock(m_waitLock);
    m_wake.wait_for(lock, stop, result == 0 ? kPollPeriod : kRetryPeriod, [] { return false; });
  }
  m_state = STATE_IDLE;
  return 0;
}

int CJoystickPoller::Poll() {
  const std::optional<uint32_t> read = m_device ? m_device->ReadButtons() : std::nullopt;
  if (!read) {
    return kReadError;
  }
  const uint32_t now = *read;
  if (now == m_lastButtons) {
    return 0;
  }
  const uint32_t before = m_lastButtons;
  m_lastButtons = now;
  const bool first = m_joystickId == 0;
  // Presses go first when some buttons went down and others up between two reads.
  if (const uint32_t pressed = now & ~before; pressed != 0) {
    PostToLatestWindow(first ? WM_TK_JOYBUTTONDOWN : WM_TK_JOY2BUTTONDOWN, pressed, now);
  }
  if (const uint32_t released = before & ~now; released != 0) {
    PostToLatestWindow(first ? WM_TK_JOYBUTTONUP : WM_TK_JOY2BUTTONUP, released, now);
  }
  return 0;
}

void CJoystickPoller::PostToLatestWindow(uint32_t message, uint32_t wParam, uint32_t lParam) {
  // The receiver is called under the list's lock: a receiver being removed is either called
  // before RemoveWindow returns or not at all, never after it has gone. Receivers only post.
  std::scoped_lock lock(m_listLock);
  for (int32_t i = m_count - 1; i >= 0; --i) {
    CJoystickSink* window = m_windows[static_cast<size_t>(i)];
    if (window != nullptr) {
      window->PostJoystickMessage(message, wParam, lParam);
      return;
    }
  }
}
