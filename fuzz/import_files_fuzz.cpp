// libFuzzer target: the files and lines the competition takes from outside, fed into an open
// competition: detection files (pushed into the competition as the import does), runner text
// imports, photo-finish event and result files, penalty description files, detection-link
// command lines, stage results for the cumulation, a second competition file merged into the
// open one and registration packages. The first byte chooses the reader, the rest is the file. Each must refuse or read what it gets, never crash, never read
// or write out of bounds, never take unbounded memory.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "detections/detection_commands.h"
#include "detections/detection_import.h"
#include "detections/split_results.h"
#include "document/merge_file.h"
#include "document/photo_finish.h"
#include "document/rimbo_doc.h"
#include "federation/spi_package.h"
#include "fuzz_input.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/doz_result_item.h"
#include "model/runner.h"
#include "services/doc_locker.h"

namespace {

// A competition of one started race with a start, an intermediate and a finish detector, and a
// few runners: what imports and commands meet on race day.
void SetUpCompetition(CRimboDoc& doc) {
  doc.DeleteAllObjects();
  auto race = std::make_unique<CCourse>();
  race->m_strName = "10 km";
  const char* ids[] = {"S", "I", "A"};
  const uint16_t roles[] = {CDozDetector::kRoleStart, CDozDetector::kRoleIntermediate,
                            CDozDetector::kRoleArrival};
  for (int i = 0; i < 3; ++i) {
    CDozDetector& detector = race->GetDetector(i);
    detector.m_strId = ids[i];
    detector.m_wRole = roles[i];
    detector.m_referenceTime.SetTime(9, 0, 0, 0);
  }
  race->m_wDetectorCount = 3;
  race->m_startTime.SetToStartOfToday();
  CCourse* added = race.get();
  doc.GetCourseList().push_back(std::move(race));
  for (int32_t bib = 1; bib <= 5; ++bib) {
    auto runner = std::make_unique<CRunner>(true);
    runner->m_nBib = bib;
    runner->m_strLastName = "DURAND";
    runner->m_strFirstName = "Luc";
    runner->m_pCourse = added;
    doc.AddRunner(std::move(runner));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CRimboDoc* doc = [] {
    setenv("RIMBO_DATA_ROOT", fuzz::WorkFolder().c_str(), 1);
    return new CRimboDoc();
  }();
  if (size == 0) return 0;
  const uint8_t kind = data[0] % 9;
  ++data;
  --size;
  SetUpCompetition(*doc);
  switch (kind) {
    case 0: {
      // Read, then pushed: the runners' marks, the passings, the recomputed ranks.
      const std::string path = fuzz::WriteInputFile(data, size, "passings.txt");
      static_cast<void>(doc->ImportDetectionFile(path, true));
      break;
    }
    case 1: {
      const std::string path = fuzz::WriteInputFile(data, size, "runners.txt");
      static_cast<void>(doc->ImportRunnersFromText(path, true, true));
      break;
    }
    case 2:
    case 3: {
      const std::string path =
          fuzz::WriteInputFile(data, size, kind == 2 ? "heats.evt" : "heat.lif");
      LynxImportReport report;
      if (kind == 2)
        static_cast<void>(doc->ImportLynxEventFile(path, report));
      else
        static_cast<void>(doc->ImportLynxResultFile(path, report));
      break;
    }
    case 4: {
      std::vector<std::string> warnings;
      std::vector<CPenaltyRule> rules = ParsePenaltyRules(fuzz::AsText(data, size), warnings);
      std::vector<std::string> reports;
      static_cast<void>(ApplyPenaltyRules(*doc, rules, reports));
      break;
    }
    case 5: {
      // One command per line, as the detection link splits them.
      std::string_view text = fuzz::AsText(data, size);
      while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string command(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::string reply;
        int32_t code = 0;
        int32_t status = 0;
        static_cast<void>(ExecuteDetectionCommand(command, reply, code, status));
      }
      break;
    }
    case 6: {
      // Stage results matched by bib, the time in the second column.
      const std::string path = fuzz::WriteInputFile(data, size, "stage.txt");
      int32_t timeColumn = 2;
      std::string timeName = "TEMPS";
      static_cast<void>(doc->ImportStageResults(nullptr, path, 0, timeColumn, timeName));
      break;
    }
    case 7: {
      const std::string path = fuzz::WriteInputFile(data, size, "other.zel");
      MergeCounters counters;
      std::string log;
      static_cast<void>(doc->MergeCompetitionFile(path, counters, log));
      break;
    }
    case 8: {
      const std::string path = fuzz::WriteInputFile(data, size, "registrations.spi");
      static_cast<void>(InitCompetitionFromSpiFile(*doc, path));
      break;
    }
    default:
      break;
  }
  fuzz::ClearWorkFolder();
  return 0;
}
