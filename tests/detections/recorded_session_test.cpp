// A session of the detection link replayed line by line: the answers and what they leave in the
// competition are pinned by a digest taken from the program before its runner lookup kept an
// index of bibs, so a change of the lookup that changes one answer shows.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "detections/detection_commands.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "detections/detection_fixture.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

// Taken from the program before the change; taken again when a passing the competition held
// already came to be answered with the runner's time instead of 00:00:00 (the 49 answers of
// status 0 changed in their time field alone, nothing else); and again when those answers came
// to count the passings as the first answer does, capped at the detector's maximum (41 answers
// of status 0 changed in their passings field alone, each to a smaller count).
constexpr size_t kRecordedRunners = 463;
constexpr uint64_t kRecordedDigest = 12172611953358589951ull;

CChrono RecordedSessionTime(int h, int m, int s, int ms = 0) {
  CChrono time;
  time.SetTime(h, m, s, ms);
  return time;
}

// FNV-1a over every answer and code, in order.
struct Digest {
  uint64_t value = 1469598103934665603ull;
  void Add(const std::string& text) {
    for (const char c : text) {
      value ^= static_cast<unsigned char>(c);
      value *= 1099511628211ull;
    }
    value ^= 0xFF;
    value *= 1099511628211ull;
  }
};

// The program-wide settings of the link as the other detection tests start them.
class RecordedSessionTest : public detection_test::DetectionFixture {
 protected:
  void SetUp() override {
    DetectionFixture::SetUp();
    m_doc.SetWindows(nullptr);
    g_dMinDetectionDelta = 60.0;
    g_wDefaultChipBib = 0;
    CChrono midnight;
    midnight.SetToStartOfToday();
    const char* ids[] = {"S", "I1", "A"};
    const uint16_t roles[] = {CDozDetector::kRoleStart, CDozDetector::kRoleIntermediate,
                              CDozDetector::kRoleArrival};
    for (int r = 0; r < 3; ++r) {
      auto race = std::make_unique<CCourse>();
      race->m_strName = "Course " + std::to_string(r);
      race->m_dDistance = 10.0 + 5 * r;
      race->m_startTime = midnight + RecordedSessionTime(9, 0, 0);
      for (int d = 0; d < 3; ++d) {
        CDozDetector& detector = race->GetDetector(d);
        detector.m_strId = ids[d];
        detector.m_wRole = roles[d];
        detector.m_dFirstDistance = race->m_dDistance * d / 2.0;
        detector.m_referenceTime = RecordedSessionTime(9, 0, 0);
      }
      race->m_wDetectorCount = 3;
      m_doc.GetRaceList().push_back(std::move(race));
    }
    std::mt19937 random(2026);
    for (int bib = 1; bib <= 400; ++bib) {
      auto runner = std::make_unique<CRunner>(true);
      // Bibs 7, 77 and 177 are given twice (the second runner comes later in the file).
      runner->m_nBib = bib > 397 ? (bib == 398 ? 7 : bib == 399 ? 77 : 177) : bib;
      runner->m_pCourse = m_doc.GetRaceList()[random() % 3].get();
      runner->m_strLastName = "NOM" + std::to_string(random() % 1000);
      runner->m_strFirstName = bib > 397 ? "Double" : "Luc";
      m_doc.AddRunner(std::move(runner));
    }
  }

  ui::headless::HeadlessBackend m_backend;
  ui::ScopedBackend m_scoped{m_backend};
};

TEST_F(RecordedSessionTest, AnswersOfAFiveThousandLineSessionAreUnchanged) {
  std::mt19937 random(4242);
  const char* detectors[] = {"S", "I1", "A", "X"};
  const char* kinds[] = {"AddDozClock", "AddDozTime"};
  Digest digest;
  for (int n = 0; n < 5000; ++n) {
    // Between lines the list changes as it does during a race: re-sorted by name or by bib,
    // a runner deleted, a runner added.
    if (n % 500 == 250) {
      CDocLocker lock("test");
      static_cast<void>(
          m_doc.SortRunners(n % 1000 == 250 ? RunnerSortByName : RunnerSortByBib, nullptr));
    }
    if (n == 1800) {
      CDocLocker lock("test");
      const CRunner* leaving = m_doc.GetRunnerList()[10].get();
      static_cast<void>(
          m_doc.TakeRunnersOut([leaving](const CRunner& r) { return &r == leaving; }));
    }
    if (n == 2600) {
      auto runner = std::make_unique<CRunner>(true);
      runner->m_nBib = 450;
      runner->m_pCourse = m_doc.GetRaceList()[1].get();
      runner->m_strLastName = "AJOUT";
      static_cast<void>(m_doc.InsertObject(std::move(runner)));
    }
    // Mostly registered bibs, some unknown ones (created on the spot), the shared ones.
    const unsigned pick = random() % 100;
    const int bib = pick < 3 ? 7 + 70 * static_cast<int>(random() % 3)
                    : pick < 6 ? 400 + static_cast<int>(random() % 80)
                               : 1 + static_cast<int>(random() % 397);
    const int seconds = 9 * 3600 + 60 + static_cast<int>(random() % 7000);
    char line[160];
    std::snprintf(line, sizeof line, "%s(%04d\t%s\t%d\t01\t%02d:%02d:%02d.%02d)\r",
                  kinds[random() % 2], n % 10000, detectors[random() % 4], bib, seconds / 3600,
                  seconds / 60 % 60, seconds % 60, static_cast<int>(random() % 100));
    std::string command = line;
    std::string reply;
    int32_t code = 0, status = 0;
    const int result = ExecuteDetectionCommand(command, reply, code, status);
    // The line's serial number (time stamp and a program-wide count) is the same field
    // whatever the lookup did: left out.
    if (reply.rfind("RES:", 0) == 0) {
      const size_t from = reply.find('\\');
      const size_t to = from == std::string::npos ? from : reply.find('\\', from + 1);
      if (to != std::string::npos) reply.erase(from + 1, to - from - 1);
    }
    digest.Add(std::to_string(result) + " " + std::to_string(code) + " " +
               std::to_string(status) + " " + reply);
  }
  // What the session left: every runner's bib, name and passings, in the list's order.
  CDocLocker lock("test");
  for (const auto& runner : m_doc.GetRunnerList()) {
    std::string state = std::to_string(runner->m_nBib) + " " + runner->m_strLastName + " " +
                        runner->m_strFirstName;
    for (const auto& passing : runner->m_passings)
      state += " " + passing->m_strDetector + "@" + passing->m_time.Format();
    digest.Add(state);
  }
  EXPECT_EQ(m_doc.GetRunnerList().size(), kRecordedRunners);
  EXPECT_EQ(digest.value, kRecordedDigest);
}

}  // namespace
