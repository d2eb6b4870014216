#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The joystick port's push-button box, as the Linux joystick driver shows it (/dev/input/js*).

namespace platform {

/// One joystick's buttons: bit n is set while button n+1 is held down.
class JoystickDevice {
 public:
  virtual ~JoystickDevice() = default;
  /// The buttons held down now or pressed since the last read (a short tap), or nothing when
  /// the device cannot be read (unplugged, no rights).
  virtual std::optional<uint32_t> ReadButtons() = 0;
};

/// Device path of a joystick id: "/dev/input/js0" for id 0.
std::string JoystickDevicePath(int32_t joystickId);

/// A Linux joystick device read without blocking. It opens the device at the first read and
/// again after a failure, so that a box unplugged and plugged back in is read again; the
/// driver reports the buttons already held down when the device is opened.
class LinuxJoystick final : public JoystickDevice {
 public:
  explicit LinuxJoystick(std::string path);
  ~LinuxJoystick() override;
  LinuxJoystick(const LinuxJoystick&) = delete;
  LinuxJoystick& operator=(const LinuxJoystick&) = delete;

  std::optional<uint32_t> ReadButtons() override;

 private:
  bool Open();
  void Close();

  std::string m_path;
  int m_fd = -1;
  uint32_t m_buttons = 0;
  // Bytes of an event that arrived in part (the driver writes whole events; a pipe may not).
  unsigned char m_partial[8] = {};
  size_t m_partialLen = 0;
};

}  // namespace platform
