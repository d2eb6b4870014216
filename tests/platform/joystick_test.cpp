/*
 * Feeds joystick events through a named pipe and checks the button mask that LinuxJoystick makes
 * of them, with bit n set for button n, counted from 0. A test sends events and then calls
 * ReadButtons, which applies what has arrived to the state kept from earlier reads. No value at
 * all means that the device could not be read.
 */
#include "platform/joystick.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/joystick.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

// A named pipe stands in for the driver's device: the joystick reads the same 8-byte events.
class FakeDriver {
 public:
  // The pipe is made and opened here, so a driver must be constructed before the joystick that
  // reads its path.
  explicit FakeDriver(std::string path) : m_path(std::move(path)) {
    EXPECT_EQ(mkfifo(m_path.c_str(), 0600), 0);
    Plug();
  }
  ~FakeDriver() { Unplug(); }

  const std::string& Path() const { return m_path; }
  // Read and write at once: opening never waits for the reader.
  void Plug() { m_fd = ::open(m_path.c_str(), O_RDWR | O_NONBLOCK); }
  // Closing the pipe's one writing end gives the reader an end of file, which plays the part of a
  // pulled plug. Setting -1 makes a second call, such as the destructor's, do nothing.
  void Unplug() {
    if (m_fd >= 0) {
      ::close(m_fd);
      m_fd = -1;
    }
  }
  void Send(const std::vector<js_event>& events) {
    SendBytes(reinterpret_cast<const char*>(events.data()), events.size() * sizeof(js_event));
  }
  void SendBytes(const char* bytes, size_t size) {
    ASSERT_EQ(::write(m_fd, bytes, size), static_cast<ssize_t>(size));
  }

 private:
  std::string m_path;
  int m_fd = -1;
};

// With init set, the event carries the flag that the Linux driver puts on the events describing
// the state at opening.
js_event Button(uint8_t number, bool down, bool init = false) {
  js_event e{};
  e.type = static_cast<uint8_t>(JS_EVENT_BUTTON | (init ? JS_EVENT_INIT : 0));
  e.number = number;
  e.value = down ? 1 : 0;
  return e;
}

js_event Axis(uint8_t number, int16_t value, bool init = false) {
  js_event e{};
  e.type = static_cast<uint8_t>(JS_EVENT_AXIS | (init ? JS_EVENT_INIT : 0));
  e.number = number;
  e.value = value;
  return e;
}

}  // namespace

TEST(JoystickDevicePath, NamesTheLinuxDevice) {
  EXPECT_EQ(platform::JoystickDevicePath(0), "/dev/input/js0");
  EXPECT_EQ(platform::JoystickDevicePath(1), "/dev/input/js1");
}

TEST(LinuxJoystick, ReadsTheButtonsHeldWhenOpened) {
  testkit::TempDir dir;
  FakeDriver driver((dir / "js0").string());
  // The driver starts every reader with the state of each axis and button.
  driver.Send({Axis(0, -32767, true), Button(0, true, true), Button(1, false, true),
               Button(2, true, true)});
  platform::LinuxJoystick joystick(driver.Path());
  // Buttons 0 and 2 are held, so the mask is 1 + 4 = 5. Button 1 is reported as up, and the axis
  // event must not set a bit.
  EXPECT_EQ(joystick.ReadButtons(), 5u);
  EXPECT_EQ(joystick.ReadButtons(), 5u) << "no new event leaves the state as it was";
}

TEST(LinuxJoystick, FollowsPressesAndReleases) {
  testkit::TempDir dir;
  FakeDriver driver((dir / "js0").string());
  platform::LinuxJoystick joystick(driver.Path());
  EXPECT_EQ(joystick.ReadButtons(), 0u);

  // A tap on button 1 shorter than the time between two reads is seen held once, then released.
  driver.Send({Button(0, true), Button(0, false), Button(2, true)});
  EXPECT_EQ(joystick.ReadButtons(), 5u) << "a press and release between two reads is a press";
  EXPECT_EQ(joystick.ReadButtons(), 4u) << "and is over at the next read";

  driver.Send({Button(31, true), Axis(1, 1200)});
  // Button 31 is the top bit, 0x80000000, and button 2, still held from before, adds 4.
  EXPECT_EQ(joystick.ReadButtons(), 0x80000004u);

  driver.Send({Button(32, true), Button(200, true)});
  EXPECT_EQ(joystick.ReadButtons(), 0x80000004u) << "buttons beyond the 32-bit mask are ignored";

  driver.Send({Button(2, false), Button(31, false)});
  EXPECT_EQ(joystick.ReadButtons(), 0u);
}

TEST(LinuxJoystick, KeepsAnEventThatArrivesInParts) {
  testkit::TempDir dir;
  FakeDriver driver((dir / "js0").string());
  platform::LinuxJoystick joystick(driver.Path());
  const js_event press = Button(1, true);
  const char* bytes = reinterpret_cast<const char*>(&press);
  // An event is 8 bytes with its type and number last, so these 5 cannot be acted on yet. They
  // must be kept until the other 3 come, or later events would be read out of step.
  driver.SendBytes(bytes, 5);
  EXPECT_EQ(joystick.ReadButtons(), 0u);
  driver.SendBytes(bytes + 5, 3);
  EXPECT_EQ(joystick.ReadButtons(), 2u);
}

TEST(LinuxJoystick, FailsWhileUnpluggedAndReadsAgainOncePluggedBack) {
  testkit::TempDir dir;
  FakeDriver driver((dir / "js0").string());
  platform::LinuxJoystick joystick(driver.Path());
  driver.Send({Button(0, true)});
  EXPECT_EQ(joystick.ReadButtons(), 1u);

  driver.Unplug();
  EXPECT_EQ(joystick.ReadButtons(), std::nullopt);
  // A second read fails the same way, so the old mask does not come back while the device is gone.
  EXPECT_EQ(joystick.ReadButtons(), std::nullopt);

  // Plugged back with button 1 released and button 2 held meanwhile.
  driver.Plug();
  // Sending needs the pipe open again, hence Plug first. Event number 1 gives 1 << 1 = 2, and the
  // bit held before the unplugging must be gone.
  driver.Send({Button(0, false, true), Button(1, true, true)});
  EXPECT_EQ(joystick.ReadButtons(), 2u);
}

TEST(LinuxJoystick, MissingDeviceFails) {
  testkit::TempDir dir;
  platform::LinuxJoystick joystick((dir / "js7").string());
  // Constructing on a path that does not exist is allowed, and the failure shows at the read.
  EXPECT_EQ(joystick.ReadButtons(), std::nullopt);
}
