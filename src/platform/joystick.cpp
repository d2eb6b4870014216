#include "platform/joystick.h"

#include <fcntl.h>
#include <linux/joystick.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

static_assert(sizeof(js_event) == 8, "the driver's event record is 8 bytes");

std::string JoystickDevicePath(int32_t joystickId) {
  return "/dev/input/js" + std::to_string(joystickId);
}

LinuxJoystick::LinuxJoystick(std::string path) : m_path(std::move(path)) {}

LinuxJoystick::~LinuxJoystick() { Close(); }

bool LinuxJoystick::Open() {
  m_fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  m_buttons = 0;
  m_partialLen = 0;
  return m_fd >= 0;
}

void LinuxJoystick::Close() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
}

std::optional<uint32_t> LinuxJoystick::ReadButtons() {
  if (m_fd < 0 && !Open()) {
    return std::nullopt;
  }
  // Drain every event queued since the last read; the last one of each button gives its state,
  // and a button pressed in between counts as held for this read: a tap shorter than the time
  // between two reads is a press all the same.
  unsigned char buffer[64 * sizeof(js_event)];
  uint32_t pressed = 0;
  for (;;) {
    std::memcpy(buffer, m_partial, m_partialLen);
    const ssize_t n = ::read(m_fd, buffer + m_partialLen, sizeof(buffer) - m_partialLen);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return m_buttons | pressed;
    }
    if (n <= 0) {
      // ENODEV when the box is unplugged; end of file when the other end of a pipe went away.
      Close();
      return std::nullopt;
    }
    const size_t total = m_partialLen + static_cast<size_t>(n);
    size_t pos = 0;
    for (; pos + sizeof(js_event) <= total; pos += sizeof(js_event)) {
      js_event event;
      std::memcpy(&event, buffer + pos, sizeof(event));
      if ((event.type & ~JS_EVENT_INIT) != JS_EVENT_BUTTON || event.number >= 32) {
        continue;  // axes, and buttons the 32-bit mask cannot hold
      }
      const uint32_t bit = uint32_t{1} << event.number;
      m_buttons = event.value != 0 ? (m_buttons | bit) : (m_buttons & ~bit);
      if (event.value != 0) pressed |= bit;
    }
    m_partialLen = total - pos;
    std::memcpy(m_partial, buffer + pos, m_partialLen);
  }
}

}  // namespace platform
