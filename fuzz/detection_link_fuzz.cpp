// libFuzzer target: the bytes a detection system sends on the detection link, through a real
// loopback connection to the program's detection server: its line framing (partial lines, a
// line of its LF alone, overlong lines) and the commands it queues for the processing thread,
// run against an open competition. Each input is one connection: sent, then closed for
// writing, then read to its end.

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "detections/servers.h"
#include "document/rimbo_doc.h"
#include "fuzz_input.h"
#include "model/course.h"
#include "model/runner.h"
#include "platform/files.h"
#include "platform/sockets.h"

namespace {

uint16_t StartLink() {
  setenv("RIMBO_DATA_ROOT", fuzz::WorkFolder().c_str(), 1);
  auto* doc = new CRimboDoc();
  auto race = std::make_unique<CCourse>();
  race->m_strName = "10 km";
  race->GetDetector(0).m_strId = "A";
  race->m_wDetectorCount = 1;
  race->m_startTime.SetToStartOfToday();
  CCourse* added = race.get();
  doc->GetCourseList().push_back(std::move(race));
  for (int32_t bib = 1; bib <= 3; ++bib) {
    auto runner = std::make_unique<CRunner>(true);
    runner->m_nBib = bib;
    runner->m_strLastName = "DURAND";
    runner->m_pCourse = added;
    doc->AddRunner(std::move(runner));
  }
  // The starts have the exit stop the link before the objects it reaches are destroyed: when
  // libFuzzer ends the run, commands may still be running.
  if (!StartDetectionServer(0)) std::abort();
  StartDetectionProcessingThread();
  return static_cast<uint16_t>(GetDetectionServerPort());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint16_t port = StartLink();
  std::error_code error;
  platform::UniqueFd link(platform::ConnectTcpLoopback(port, error));
  if (link.Get() < 0) std::abort();
  // The server may close first (a line of its LF alone, an overlong line): a refused send is
  // part of the game.
  static_cast<void>(platform::SendAll(link.Get(), fuzz::AsText(data, size), error));
  ::shutdown(link.Get(), SHUT_WR);
  std::vector<char> answers(4096);
  for (;;) {
    std::vector<platform::PollEntry> entries{{link.Get(), true, false}};
    if (platform::WaitForEvents(entries, 10000, error) <= 0) break;
    const auto got = platform::ReceiveSome(link.Get(), answers.data(), answers.size(), error);
    if (!got || *got == 0) break;
  }
  return 0;
}
