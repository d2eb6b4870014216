#include "operations/last_detected.h"

#include <unordered_map>
#include <utility>

#include "controls/app_message_box.h"
#include "document/doc_format.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"

namespace {

// The main window's command that opens the log window.
constexpr int32_t kOpenLogWindowCommand = 33920;
// More lines than a message box shows well go to the log window.
constexpr size_t kMaxBoxLines = 25;

// Per race, the runner kept at each detector with its time.
struct Kept {
  const CRunner* runner = nullptr;
  CChrono time;
};

struct RaceDetectors {
  std::vector<Kept> kept;
  /// No two detectors share an identifier: a passing's search ends at its first match.
  bool uniqueIds = true;
};

}  // namespace

CChrono GetLastPassingAtDetector(const CRunner& runner, std::string_view detectorId) {
  for (auto it = runner.m_passings.rbegin(); it != runner.m_passings.rend(); ++it)
    if ((*it)->m_strDetector == detectorId) return (*it)->m_time;
  return CChrono();
}

std::vector<std::string> BuildLastDetectedLines(const CCourseList& races,
                                                const CRunnerList& runners, bool french) {
  // One walk over the runners: each runner's last passing at each detector of its race is
  // weighed against the one kept so far. The runners come in list order, so only a strictly
  // later time replaces the kept one.
  std::unordered_map<const CCourse*, RaceDetectors> kept;
  for (const auto& race : races) {
    if (!race->HasStartTime()) continue;
    RaceDetectors& entry = kept[race.get()];
    const int count = race->GetDetectorCount();
    entry.kept.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      for (int j = i + 1; j < count; ++j)
        if (race->GetDetector(i).m_strId == race->GetDetector(j).m_strId) entry.uniqueIds = false;
  }
  std::vector<CChrono> last;
  for (const auto& runner : runners) {
    const auto found = kept.find(runner->m_pCourse);
    if (found == kept.end() || runner->m_passings.empty()) continue;
    const CCourse& race = *found->first;
    std::vector<Kept>& detectors = found->second.kept;
    const bool uniqueIds = found->second.uniqueIds;
    last.assign(detectors.size(), CChrono());
    const size_t n = detectors.size();
    size_t next = 0;
    for (const auto& passing : runner->m_passings) {
      // Passings mostly come in the order of the detectors: the search starts after the
      // detector of the previous one. Every detector of that identifier is given the time.
      for (size_t k = 0; k < n; ++k) {
        const size_t d = (next + k) % n;
        if (passing->m_strDetector != race.GetDetector(static_cast<int>(d)).m_strId) continue;
        last[d] = passing->m_time;
        next = d;
        if (uniqueIds) break;
      }
    }
    for (size_t d = 0; d < detectors.size(); ++d) {
      if (!last[d].IsSet()) continue;
      if (detectors[d].runner == nullptr || last[d] > detectors[d].time)
        detectors[d] = {runner.get(), last[d]};
    }
  }
  std::vector<std::string> lines;
  for (const auto& race : races) {
    const char* name = race->m_strName.c_str();
    if (!race->HasStartTime()) {
      lines.push_back(french ? FormatString("Course %s : pas encore démarrée...", name)
                             : FormatString("Race %s not started yet", name));
      continue;
    }
    lines.push_back(french ? FormatString("Course %s : ", name) : FormatString("Race %s : ", name));
    const std::vector<Kept>& detectors = kept[race.get()].kept;
    for (size_t d = 0; d < detectors.size(); ++d) {
      const char* id = race->GetDetector(static_cast<int>(d)).m_strId.c_str();
      const Kept& k = detectors[d];
      if (k.runner == nullptr) {
        lines.push_back(french
                            ? FormatString("-- Detecteur %s : aucun coureur sur ce détecteur", id)
                            : FormatString("-- Detector %s : no runner on this detector", id));
        continue;
      }
      const std::string time = k.time.Format();
      const std::string runnerName = k.runner->GetFullName(false);
      lines.push_back(french ? FormatString("-- Detecteur %s : dernier coureur à %s : %d - %s", id,
                                            time.c_str(), k.runner->m_nBib, runnerName.c_str())
                             : FormatString("-- Detector %s : last runner at %s : %d - %s", id,
                                            time.c_str(), k.runner->m_nBib, runnerName.c_str()));
    }
  }
  return lines;
}

void CRimboDoc::OnLocateLastDetected() {
  std::vector<std::string> lines;
  {
    // The detection thread appends passings meanwhile.
    CDocLocker lock("OnLocateLastDetected");
    lines = BuildLastDetectedLines(m_courses, m_runners, g_bLangFR);
  }
  const std::string separator(50, '-');
  LogMessage(LOG_WINDOW, "%s", "%s", separator.c_str());
  for (const std::string& line : lines) LogMessage(LOG_WINDOW, "%s", "%s", line.c_str());
  LogMessage(LOG_WINDOW, "%s", "%s", separator.c_str());
  if (lines.size() > kMaxBoxLines) {
    if (m_pWindows) m_pWindows->PostCommand(kOpenLogWindowCommand);
    return;
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  static_cast<void>(AppMessageBox(text, 0, 0, 0));
}
