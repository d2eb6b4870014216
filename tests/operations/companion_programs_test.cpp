#include "operations/companion_programs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "detections/loopback_client.h"
#include "platform/files.h"
#include "platform/named_mutex.h"
#include "platform/program_requests.h"
#include "platform/single_instance.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

namespace fs = std::filesystem;

// A program of the system as it runs: its lock held and its requests served, as its single
// copy serves them.
class RunningProgram {
 public:
  explicit RunningProgram(const CompanionProgram& program)
      : m_lock(program.lockName), m_instance(program.requestName) {
    EXPECT_TRUE(m_lock.TryLock());
    std::error_code error;
    EXPECT_TRUE(m_instance.TryLock(error)) << error.message();
    EXPECT_EQ(platform::GetProgramRequestSocket(program.requestName),
              platform::SingleInstance::SocketPath(program.requestName))
        << "the main program sends where the program serves";
    m_instance.Serve([this](const std::string& request) {
      std::scoped_lock lock(m_mutex);
      m_requests.push_back(request);
      return true;
    });
  }
  // The next request, waiting for it a generous while; nothing when none came.
  std::optional<std::string> Request() {
    std::optional<std::string> received;
    detection_test::WaitFor([&] {
      std::scoped_lock lock(m_mutex);
      if (m_requests.empty()) return false;
      received = m_requests.front();
      m_requests.erase(m_requests.begin());
      return true;
    });
    return received;
  }
  bool HasRequest() {
    std::scoped_lock lock(m_mutex);
    return !m_requests.empty();
  }

 private:
  platform::ComputerLock m_lock;
  std::mutex m_mutex;
  std::vector<std::string> m_requests;
  platform::SingleInstance m_instance;  // last: its serving thread ends first
};

class CompanionProgramsTest : public ::testing::Test {
 protected:
  CompanionProgramsTest() { g_bLangFR = true; }
  ~CompanionProgramsTest() override {
    g_bLangFR = m_bWasFrench;
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  // A stand-in program: it notes each start with its number of arguments.
  void StandIn(const char* name) {
    const fs::path path = m_folder / name;
    testkit::WriteFile(
        path, "#!/bin/sh\necho \"$#\" >> \"" + (m_folder / name).string() + ".started\"\n");
    fs::permissions(path, fs::perms::owner_all);
  }
  // The starts noted by the stand-in, once it has noted one.
  std::string Starts(const char* name) {
    const fs::path path = m_folder / (std::string(name) + ".started");
    EXPECT_TRUE(
        detection_test::WaitFor([&] { return fs::exists(path) && fs::file_size(path) > 0; }));
    return testkit::ReadFile(path);
  }
  bool Started(const char* name) const {
    return fs::exists(m_folder / (std::string(name) + ".started"));
  }
  std::string Folder() const { return m_folder.Path().string(); }

  const bool m_bWasFrench = g_bLangFR;
  testkit::DataRoot m_root;
  testkit::TempDir m_runtime;
  testkit::ScopedEnv m_env{"XDG_RUNTIME_DIR", m_runtime.Path().string()};
  testkit::TempDir m_folder;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
};

TEST_F(CompanionProgramsTest, TheTimingProgramStartsOnceWithoutArguments) {
  StandIn("Vantorix");
  StartTimingPrograms(Folder());
  EXPECT_EQ(Starts("Vantorix"), "0\n");
  EXPECT_TRUE(m_ui.Questions().empty());
}

TEST_F(CompanionProgramsTest, TheChipReaderBesideTheProgramComesFirst) {
  StandIn("brunnock");
  StandIn("Vantorix");
  StartTimingPrograms(Folder());
  EXPECT_EQ(Starts("brunnock"), "0\n");
  EXPECT_FALSE(Started("Vantorix"));
}

TEST_F(CompanionProgramsTest, ARunningProgramIsAskedToComeToTheFront) {
  {
    // The reader runs: it is asked, even with the timing program beside it.
    StandIn("Vantorix");
    RunningProgram reader(kChipReaderProgram);
    StartTimingPrograms(Folder());
    EXPECT_EQ(reader.Request(), "popfront");
    EXPECT_FALSE(Started("Vantorix"));
  }
  {
    // No reader file: the running timing program is asked.
    RunningProgram timing(kTimingProgram);
    StartTimingPrograms(Folder());
    EXPECT_EQ(timing.Request(), "popfront");
    EXPECT_FALSE(timing.HasRequest()) << "one request";
  }
  EXPECT_FALSE(Started("Vantorix"));
  EXPECT_FALSE(Started("brunnock"));
  EXPECT_TRUE(m_ui.Questions().empty());
}

TEST_F(CompanionProgramsTest, NeitherProgramThereIsToldToTheUser) {
  m_ui.QueueAnswer(ui::IDOK, "Le programme Vantorix est introuvable");
  StartTimingPrograms(Folder());
  // A program file that cannot run.
  testkit::WriteFile(m_folder / "Vantorix", "not a program\n");
  fs::permissions(m_folder / "Vantorix", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(StartCompanionProgram(kTimingProgram, Folder()), CompanionStart::StartFailed);
  m_ui.QueueAnswer(ui::IDOK, "Le programme Vantorix n'a pas pu être démarré.");
  StartTimingPrograms(Folder());
}

}  // namespace
