// rimbo32's detection server in a process of its own, for the timing program's link tests:
//   detection_server_host <competition.zel> <port> [--new <runners> <detector>]
// --new first writes a competition: one race "10 km" with the detector (none when "-") and
// runners 1 to <runners>. The host opens the competition, serves detections on the port (0:
// any free one) and prints "port <n>". SIGUSR1 suspends detections, SIGUSR2 resumes them.
// SIGTERM stops the link, saves, prints every passing ("passing <bib> <detector> <time>") and
// "commands <n>", and ends with 0.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "detections/servers.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/interm_chrono.h"
#include "model/runner.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

volatile std::sig_atomic_t g_nTerm = 0;
volatile std::sig_atomic_t g_nSuspend = 0;  // 1 suspend, 2 resume, 0 nothing asked

void OnSignal(int signal) {
  if (signal == SIGTERM) g_nTerm = 1;
  if (signal == SIGUSR1) g_nSuspend = 1;
  if (signal == SIGUSR2) g_nSuspend = 2;
}

bool WriteCompetition(const std::string& path, int32_t runners, const std::string& detector) {
  CRimboDoc doc;
  auto race = std::make_unique<CCourse>();
  race->m_strName = "10 km";
  if (detector != "-") {
    race->GetDetector(0).m_strId = detector;
    race->m_wDetectorCount = 1;
  }
  race->m_startTime.SetToStartOfToday();
  CCourse* added = race.get();
  doc.GetCourseList().push_back(std::move(race));
  for (int32_t bib = 1; bib <= runners; ++bib) {
    auto runner = std::make_unique<CRunner>(true);
    runner->m_nBib = bib;
    runner->m_strLastName = "DURAND";
    runner->m_strFirstName = "Anne";
    runner->m_pCourse = added;
    doc.AddRunner(std::move(runner));
  }
  return doc.SaveDocument(path, false);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <competition.zel> <port> [--new <runners> <detector>]\n",
                 argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  const int port = std::atoi(argv[2]);
  ui::headless::HeadlessBackend backend(ui::headless::HeadlessBackend::Mode::DefaultAnswers);
  ui::ScopedBackend scope(backend);
  if (argc >= 6 && std::string(argv[3]) == "--new" &&
      !WriteCompetition(path, std::atoi(argv[4]), argv[5])) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 3;
  }
  CRimboDoc doc;
  if (!doc.OnOpenDocument(path)) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return 4;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGUSR1, &action, nullptr);
  sigaction(SIGUSR2, &action, nullptr);

  StartDetectionProcessingThread();
  if (!StartDetectionServer(port)) return 5;
  std::printf("port %u\n", static_cast<unsigned>(GetDetectionServerPort()));
  std::fflush(stdout);

  while (!g_nTerm) {
    if (g_nSuspend != 0) {
      SetDetectionServerSuspended(g_nSuspend == 1);
      g_nSuspend = 0;
    }
    backend.RunPostedCalls();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  StopDetectionLink();
  backend.RunPostedCalls();
  if (!doc.SaveDocument(path, false)) std::fprintf(stderr, "cannot save %s\n", path.c_str());
  for (const auto& runner : doc.GetRunnerList())
    for (const auto& passing : runner->m_passings)
      std::printf("passing %d %s %s\n", runner->m_nBib, passing->m_strDetector.c_str(),
                  passing->m_time.Format().c_str());
  std::printf("commands %lld\n", static_cast<long long>(GetProcessedDetectionCommandCount()));
  std::fflush(stdout);
  return 0;
}
