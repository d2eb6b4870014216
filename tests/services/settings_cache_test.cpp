#include "services/settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "services/paths.h"
#include "testkit/testkit.h"

namespace {

// Reads come from the settings file parsed once; every change of the file is seen.
class SettingsCache : public ::testing::Test {
 protected:
  void SetUp() override {
    m_ini = GetCommonDataFolder() + "/Rimbo.ini";
    g_strSettingsPath = m_ini;
    // Each read looks at the file, so that another program's change is seen at once.
    SetSettingsRecheckInterval(0);
  }
  void TearDown() override {
    SetSettingsRecheckInterval(kSettingsRecheckIntervalMs);
    g_strSettingsPath.clear();
  }
  // Makes the file look an hour old, so that reads keep its parsed copy.
  void Age() {
    const timespec times[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, m_ini.c_str(), times, 0), 0);
  }

  testkit::DataRoot m_root;
  std::string m_ini;
};

TEST_F(SettingsCache, ChangesOfTheFileAreSeen) {
  ASSERT_TRUE(WriteSettingInt("DetectServer", "Port", 8283));
  Age();
  EXPECT_EQ(GetSettingInt("DetectServer", "Port", 0), 8283);
  EXPECT_EQ(GetSettingInt("DetectServer", "Port", 0), 8283) << "from the kept copy";

  // Another program rewrites the file in place with the same size.
  testkit::WriteFile(m_ini, "[DetectServer]\r\nPort=8284\r\n");
  EXPECT_EQ(GetSettingInt("DetectServer", "Port", 0), 8284);
  Age();
  EXPECT_EQ(GetSettingInt("DetectServer", "Port", 0), 8284);

  // Another program replaces the file.
  const std::string other = m_ini + ".new";
  testkit::WriteFile(other, "[DetectServer]\r\nPort=9000\r\n[Settings]\r\nX=ab\r\n");
  std::filesystem::rename(other, m_ini);
  EXPECT_EQ(GetSettingInt("DetectServer", "Port", 0), 9000);
  EXPECT_EQ(GetSettingString("Settings", "X", ""), "ab");

  // This program writes: the next read sees it at once.
  Age();
  EXPECT_EQ(GetSettingString("Settings", "X", ""), "ab");
  ASSERT_TRUE(WriteSettingString("Settings", "X", "cd"));
  EXPECT_EQ(GetSettingString("Settings", "X", ""), "cd");
  ASSERT_TRUE(DeleteSetting("Settings", "X"));
  EXPECT_EQ(GetSettingString("Settings", "X", "gone"), "gone");

  // The file removed: every value is absent.
  std::filesystem::remove(m_ini);
  EXPECT_EQ(GetSettingInt("DetectServer", "Port", 7), 7);
}

// Without a settings file the legacy store answers, through the same cache: its own writes,
// another program's edit in place and a file put in its place are all seen at the next read.
TEST_F(SettingsCache, TheLegacyStoreIsCachedTheSameWay) {
  g_strSettingsPath.clear();
  const std::string store = GetLegacyStorePath();
  ASSERT_TRUE(WriteSettingInt("DetectServer", "Port", 8283));
  ASSERT_TRUE(WriteSettingString("Settings", "Name", "Crêtes"));
  EXPECT_EQ(GetSettingInt("DetectServer", "Port", 0), 8283);
  EXPECT_EQ(GetSettingString("Settings", "Name", ""), "Crêtes");
  EXPECT_EQ(GetSettingInt("DetectServer", "Port", 0), 8283) << "from the kept copy";

  std::string text = testkit::ReadFile(store);
  const size_t at = text.find("dword:0000205b");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, 14, "dword:0000205c");
  const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, store.c_str(), old, 0), 0);
  EXPECT_EQ(GetSettingInt("DetectServer", "Port", 0), 8283);
  testkit::WriteFile(store, text);  // in place, the same size
  EXPECT_EQ(GetSettingInt("DetectServer", "Port", 0), 8284);

  testkit::WriteFile(store + ".new", "[Software\\Taluvek\\Rimbo\\DetectServer]\r\nPort=dword:00000050\r\n");
  std::filesystem::rename(store + ".new", store);
  EXPECT_EQ(GetSettingInt("DetectServer", "Port", 0), 80);
  EXPECT_EQ(GetSettingString("Settings", "Name", "none"), "none");
  ASSERT_TRUE(DeleteSetting("DetectServer", "Port"));
  EXPECT_EQ(GetSettingInt("DetectServer", "Port", 7), 7);
}

// A read takes the kept values without parsing the file again, the file looked at on every
// read included; a write of this program keeps the file as written, so that the reads after it
// do not parse it either; another writer's change is parsed once, at the first read after it.
TEST_F(SettingsCache, ReadsDoNotParseTheFileAgain) {
  struct Store {
    bool legacy;
    const char* why;
  };
  for (const Store& store : {Store{false, "settings file"}, Store{true, "legacy store"}}) {
    SCOPED_TRACE(store.why);
    if (store.legacy) g_strSettingsPath.clear();
    ASSERT_TRUE(WriteSettingInt("DetectServer", "Port", 8283));
    ASSERT_TRUE(WriteSettingString("Settings", "Name", "Crêtes"));
    const uint64_t written = GetSettingsFileParses();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(GetSettingInt("DetectServer", "Port", 0), 8283);
      EXPECT_EQ(GetSettingString("Settings", "Name", ""), "Crêtes");
      EXPECT_EQ(GetSettingInt("Settings", "Absent", 7), 7);
    }
    EXPECT_EQ(GetSettingsFileParses(), written) << "the reads after this program's writes";

    // Another writer replaces the file with one of the same size.
    const std::string file = store.legacy ? GetLegacyStorePath() : m_ini;
    std::string text = testkit::ReadFile(file);
    const std::string from = store.legacy ? "dword:0000205b" : "Port=8283";
    const std::string to = store.legacy ? "dword:0000205c" : "Port=8284";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, from.size(), to);
    testkit::WriteFile(file + ".new", text);
    std::filesystem::rename(file + ".new", file);
    EXPECT_EQ(GetSettingInt("DetectServer", "Port", 0), 8284);
    EXPECT_EQ(GetSettingsFileParses(), written + 1);
    EXPECT_EQ(GetSettingString("Settings", "Name", ""), "Crêtes");
    EXPECT_EQ(GetSettingInt("DetectServer", "Port", 0), 8284);
    EXPECT_EQ(GetSettingsFileParses(), written + 1) << "the other writer's file, kept";
  }
}

// Names held in the same buffer from one read to the next, with other bytes in it: each read
// answers for the names it is given now, whatever was read from that buffer before.
TEST_F(SettingsCache, NamesReusingABufferGetTheirOwnValues) {
  SetSettingsRecheckInterval(kSettingsRecheckIntervalMs);
  ASSERT_TRUE(WriteSettingInt("DetectServer", "Port", 8283));
  ASSERT_TRUE(WriteSettingInt("DetectServer", "Beep", 1));
  ASSERT_TRUE(WriteSettingInt("DetectServeR", "Pass", 3));
  char section[] = "DetectServer";
  char key[] = "Port";
  for (int i = 0; i < 2; ++i) EXPECT_EQ(GetSettingInt(section, key, 0), 8283);
  std::memcpy(key, "Beep", 4);
  EXPECT_EQ(GetSettingInt(section, key, 0), 1);
  std::memcpy(key, "Pass", 4);
  EXPECT_EQ(GetSettingInt(section, key, 0), 3) << "the first section of the name, case ignored";
  std::memcpy(key, "Nope", 4);
  EXPECT_EQ(GetSettingInt(section, key, 7), 7);
  section[0] = 'X';
  std::memcpy(key, "Port", 4);
  EXPECT_EQ(GetSettingInt(section, key, 5), 5);
  section[0] = 'D';
  EXPECT_EQ(GetSettingInt(section, key, 0), 8283);
  ASSERT_TRUE(WriteSettingInt("DetectServer", "Port", 9000));
  EXPECT_EQ(GetSettingInt(section, key, 0), 9000) << "a write changes the answer";
}

// With the program's interval, another program's change is seen once the interval has passed,
// and this program's own writes at the next read.
TEST_F(SettingsCache, AnotherProgramsChangeIsSeenWithinTheInterval) {
  SetSettingsRecheckInterval(kSettingsRecheckIntervalMs);
  ASSERT_TRUE(WriteSettingInt("DetectServer", "Port", 8283));
  EXPECT_EQ(GetSettingInt("DetectServer", "Port", 0), 8283);
  testkit::WriteFile(m_ini, "[DetectServer]\r\nPort=8284\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(kSettingsRecheckIntervalMs + 100));
  EXPECT_EQ(GetSettingInt("DetectServer", "Port", 0), 8284);
  ASSERT_TRUE(WriteSettingInt("DetectServer", "Port", 8285));
  EXPECT_EQ(GetSettingInt("DetectServer", "Port", 0), 8285);
}

// Threads read while another writes: each read gives a value that was stored, whole.
TEST_F(SettingsCache, ReadersAndAWriterAtOnce) {
  ASSERT_TRUE(WriteSettingInt("Settings", "N", 0));
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!done) {
        const int32_t value = GetSettingInt("Settings", "N", -1);
        if (value < 0 || value > 50) ++bad;
      }
    });
  }
  for (int32_t i = 1; i <= 50; ++i) ASSERT_TRUE(WriteSettingInt("Settings", "N", i));
  done = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(GetSettingInt("Settings", "N", -1), 50);
}

// Reads and writes from a destructor run at a thread's exit, after the thread's own view of the
// kept values has ended, as the main window saves its place when the program ends: the values
// are right and nothing freed is touched (the address-checked build sees the latter).
struct SettingsAtThreadExit {
  int* port = nullptr;
  int* left = nullptr;
  ~SettingsAtThreadExit() {
    if (port == nullptr) return;
    *port = GetSettingInt("DetectServer", "Port", 0);
    static_cast<void>(WriteSettingInt("Main", "Left", 42));
    *left = GetSettingInt("Main", "Left", 0);
  }
};

TEST_F(SettingsCache, ReadAndWrittenAtAThreadsExitAfterItsViewEnded) {
  ASSERT_TRUE(WriteSettingInt("DetectServer", "Port", 8283));
  SetSettingsRecheckInterval(kSettingsRecheckIntervalMs);
  Age();
  int port = 0;
  int left = 0;
  std::thread([&] {
    // Made before the thread's first read, so ended after the view that read makes.
    thread_local SettingsAtThreadExit atExit;
    atExit.port = &port;
    atExit.left = &left;
    EXPECT_EQ(GetSettingInt("DetectServer", "Port", 0), 8283);
    EXPECT_EQ(GetSettingInt("DetectServer", "Port", 0), 8283) << "from the thread's view";
  }).join();
  EXPECT_EQ(port, 8283);
  EXPECT_EQ(left, 42);
  EXPECT_EQ(GetSettingInt("Main", "Left", 0), 42);
}

}  // namespace
