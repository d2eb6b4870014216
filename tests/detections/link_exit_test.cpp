// The program may end without stopping the detection link (an exit from deep inside, a library
// that ends the process): the link's threads must be stopped before the objects they reach are
// destroyed. Under the address sanitizer (CI's checked build) a read of freed memory during the
// exit fails the test; in the plain build the run log's lines, written meanwhile under a name
// already freed, leave a stray file in the working folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "detections/loopback_client.h"
#include "detections/servers.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "testkit/testkit.h"

namespace {

// Built before the link starts, as the program's competition is: destroyed at the exit only
// after the link has stopped.
void OpenCompetition() {
  static testkit::DataRoot root;
  static CRimboDoc doc;
  auto race = std::make_unique<CCourse>();
  race->m_strName = "10 km";
  race->GetDetector(0).m_strId = "A";
  race->m_wDetectorCount = 1;
  race->m_startTime.SetToStartOfToday();
  CCourse* added = race.get();
  doc.GetCourseList().push_back(std::move(race));
  for (int32_t bib = 1; bib <= 3; ++bib) {
    auto runner = std::make_unique<CRunner>(true);
    runner->m_nBib = bib;
    runner->m_strLastName = "DURAND";
    runner->m_pCourse = added;
    doc.AddRunner(std::move(runner));
  }
}

// The working folder of the exiting process: one per test run, named after the test's process
// (the exiting one is its child).
std::filesystem::path ExitFolder(pid_t testProcess) {
  return std::filesystem::temp_directory_path() /
         ("rimbo-link-exit-" + std::to_string(testProcess));
}

// Detections still being processed, their client gone, and the program ends.
[[noreturn]] void ExitWhileDetectionsRun() {
  std::error_code error;
  std::filesystem::create_directories(ExitFolder(getppid()), error);
  std::filesystem::current_path(ExitFolder(getppid()), error);
  if (error) std::exit(4);
  OpenCompetition();
  StartDetectionProcessingThread();
  if (!StartDetectionServer(0)) std::exit(2);
  {
    detection_test::LoopbackClient client(GetDetectionServerPort());
    std::string lines;
    for (int i = 0; i < 2000; ++i)
      lines += "AddDozTime " + std::to_string(1 + i % 3) + " A 10:12:13.45\n";
    if (!client.Send(lines) || !client.ReadLine()) std::exit(3);
  }
  std::exit(0);
}

TEST(LinkExitTest, ExitWithDetectionsRunningStopsTheLinkBeforeItsObjectsGo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::filesystem::path folder = ExitFolder(getpid());
  EXPECT_EXIT(ExitWhileDetectionsRun(), ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(std::filesystem::is_empty(folder)) << "the exit wrote into " << folder;
  std::filesystem::remove_all(folder);
}

}  // namespace
