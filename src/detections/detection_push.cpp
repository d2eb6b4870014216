// Live detections: the acceptance rules that turn a detection into a runner's passage, and the
// push that answers the sender and feeds the result monitors.

#include "detections/detection_push.h"

#include <atomic>
#include <cstdio>

#include "detections/desktop_alerts.h"
#include "detections/detection_queue.h"
#include "detections/doz_import_context.h"
#include "detections/live_ranking.h"
#include "detections/result_lines.h"
#include "detections/result_server.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/detection_status.h"
#include "model/doz_detector.h"
#include "model/doz_result_item.h"
#include "model/passings_aside.h"
#include "model/runner.h"
#include "model/start_reference.h"
#include "platform/clock.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/res_strings.h"
#include "ui/services.h"

namespace {

std::string LastFirst(const CRunner& runner) {
  return runner.m_strLastName + " " + runner.m_strFirstName;
}

thread_local CDetectionChangeWatch* t_pChangeWatch = nullptr;

}  // namespace

CDetectionChangeWatch::CDetectionChangeWatch() : m_pPrevious(t_pChangeWatch) {
  t_pChangeWatch = this;
}

CDetectionChangeWatch::~CDetectionChangeWatch() { t_pChangeWatch = m_pPrevious; }

void CDetectionChangeWatch::NoteChange() {
  for (CDetectionChangeWatch* watch = t_pChangeWatch; watch != nullptr; watch = watch->m_pPrevious)
    watch->m_bChanged = true;
}

void BuildRunnerReply(const CRunner& runner, std::string_view detector, const CChrono& raceTime,
                      int32_t passings, int32_t code, std::string& reply) {
  const std::string timeText = g_bRoundTimes ? raceTime.FormatHMS() : raceTime.Format();
  BuildRunnerResultLine(false, runner, nullptr, detector, timeText, code, 0.0, passings, nullptr,
                        nullptr, reply);
}

void BuildNoRunnerReply(int32_t number, std::string_view detector, int32_t code,
                        std::string& reply) {
  CRunner runner;
  runner.m_strLastName = "?Dossard";
  char first[24];
  std::snprintf(first, sizeof first, "#%d", number);
  runner.m_strFirstName = first;
  runner.m_nBib = number;
  BuildRunnerResultLine(false, runner, nullptr, detector, g_bRoundTimes ? "00:00:00" : "00:00:00.0",
                        code, 0.0, 1, nullptr, nullptr, reply);
}

void CRimboDoc::ShowDetectionStatus(const std::string& text) {
  // During a burst the status bar shows one text in five: painting it for every detection
  // would slow the detection-processing thread down.
  static std::atomic<int32_t> s_calls{0};
  int32_t calls = s_calls.load(std::memory_order_relaxed);
  calls = calls >= 64000 ? 0 : calls + 1;
  s_calls.store(calls, std::memory_order_relaxed);
  if (GetQueuedDetectionCommandCount() > 10 && calls % 5 != 0) return;
  ShowStatusText(text);
}

int32_t CRimboDoc::AcceptDetection(CDozResultItem& item, CRunner*& runner, int32_t& passings,
                                   CChrono& raceTime, CDozImportContext& context) {
  std::optional<CRacePassingCounts::RunnerChange> counted;
  return AcceptDetectionCounted(item, runner, passings, raceTime, context, counted);
}

int32_t CRimboDoc::AcceptDetectionCounted(
    CDozResultItem& item, CRunner*& runner, int32_t& passings, CChrono& raceTime,
    CDozImportContext& context, std::optional<CRacePassingCounts::RunnerChange>& counted) {
  runner = nullptr;
  passings = 0;
  raceTime.Clear();
  const uint16_t base = context.m_bDirect != 0 ? LOG_WINDOW : LOG_IMPORT;
  const auto status = [&](const std::string& line) {
    if (context.m_bDirect != 0) ShowDetectionStatus(context.m_strStatusPrefix + line);
  };
  const auto discard = [&](int32_t code) {
    ++context.m_nDiscarded;
    return code;
  };
  const int32_t received = item.m_nStoredNumber;

  if (m_wMaxBibNumber != 0 && received > m_wMaxBibNumber) {
    LogMessage(LOG_WINDOW | LOG_ERROR,
               "$$$$$$ Runner with bib number incompatible with competition: #%d",
               "$$$$$$ Coureur de dossard incompatible avec la compétition: n°%d", received);
    return IR_BIB_NUMBER_REJECTED;
  }

  CRunner* registered = nullptr;
  const int32_t found = FindRunnerForDetection(item, runner, registered, context);
  if (found != kRunnerFound) return discard(found);
  if (runner == nullptr) {
    status(LogMessage(base | LOG_ERROR, "Import detection for runner not found: #%d",
                      "Import de détection pour coureur de dossard inconnu: %d", received));
    return discard(IR_RUNNER_NOT_FOUND);
  }
  CRunner& who = *runner;
  // From here on only this runner's passings change (and the reference times of its race's
  // detectors): the race's passings counts kept for the result monitors follow them, until the
  // caller is done with the runner.
  counted.emplace(m_passingCounts, who);
  // A detection the runner's mark refuses is kept, counted nowhere: clearing the mark (a
  // wrong DNF) gives it back.
  const auto keepAside = [&]() {
    SetPassingAside(who, std::make_unique<CIntermChrono>(item.m_time, item.m_strDetectorId,
                                                     item.m_nStoredNumber));
    SetModifiedFlag(true);
    if (m_pWindows != nullptr) m_pWindows->MarkItemChanged(who);
    return discard(IR_RUNNER_DOES_NOT_ACCEPT);
  };
  if (who.m_bRefusesDetections != 0) {
    status(LogMessage(base | LOG_ERROR,
                      "Detection refused for runner #%d. Runner does not accept detections: "
                      "kept, not counted",
                      "Détection refusée pour le coureur #%d. Le coureur n'accepte pas les "
                      "détections : conservée, non comptée",
                      who.m_nBib));
    return keepAside();
  }
  if (who.m_bStopped != 0 || who.m_bDisqualified != 0) {
    status(LogMessage(base | LOG_ERROR,
                      "Detection refused for runner #%d. Runner stopped (DNF) or disqualified "
                      "(DSQ): kept, not counted",
                      "Détection refusée pour le coureur #%d. Coureur ayant abandonné (DNF) ou "
                      "disqualifié (DSQ) : conservée, non comptée",
                      who.m_nBib));
    return keepAside();
  }
  CCourse* race = who.m_pCourse;
  if (race == nullptr) return discard(IR_RUNNER_COURSE_NULL);
  if (context.m_bDirect != 0 && FillUnsetReferences(*race) != 0) {
    // A live detection is a time of day: a detector added after the start counts from the
    // start, as those the start set. A detection file keeps the times as its detectors wrote
    // them.
    LogMessage(LOG_WINDOW | LOG_WARNING,
               "Race [%s]: the detectors without reference time count from the start %s",
               "Course [%s] : les détecteurs sans heure de référence comptent depuis le départ %s",
               race->m_strName.c_str(), GetStartReference(race->m_startTime).Format().c_str());
  }
  const CDozDetector* inRace = race->FindDetector(item.m_strDetectorId);
  if (g_bRefuseDetectionsForDNS && inRace != nullptr &&
      (inRace->m_wRole & CDozDetector::kRoleStartMark) == 0 && !who.IsMarkedStarted()) {
    status(LogMessage(base | LOG_ERROR, "Detection refused for runner #%d. Runner did not start (DNS)",
                      "Détection refusée pour le coureur #%d. Coureur marqué comme non-partant "
                      "(DNS)",
                      item.m_nNumber));
    return discard(IR_RUNNER_DOES_NOT_ACCEPT);
  }
  if (g_bRefuseDetectionsForArrived && who.IsArrived(true)) {
    status(LogMessage(base | LOG_ERROR, "Detection refused for runner #%d. Runner is arrived",
                      "Détection refusée pour le coureur #%d. Coureur arrivé", who.m_nBib));
    return discard(IR_RUNNER_DOES_NOT_ACCEPT);
  }
  if (!race->HasDetectors()) return discard(IR_DAGID_NOT_FOUND);
  if (!race->HasStartTime() && g_bRefuseDetectionsForNonStartedRaces) {
    status(LogMessage(base | LOG_ERROR, "Non started race [%s] does not accept detections",
                      "La course [%s] n'est pas démarrée et n'accepte pas les détections",
                      race->m_strName.c_str()));
    return discard(-9);
  }
  if (race->m_bIgnoreAllDetections != 0) {
    status(LogMessage(base | LOG_ERROR, "Race [%s] does not accept detections",
                      "La course [%s] n'accepte pas les détections", race->m_strName.c_str()));
    return discard(-9);
  }

  CIntermChrono* passing = nullptr;
  const CDozDetector* detector = nullptr;
  CChrono replaced;
  int32_t count = 0;
  const int32_t added = who.AddDetection(item, &passing, &detector, replaced, count);
  passings = count;
  const std::string name = LastFirst(who);
  const char* id = item.m_strDetectorId.c_str();
  // A time before the race's start stays among the runner's passings, so that nothing the
  // detectors saw is lost, but it is no race time: the runner is not classified on it.
  const auto skipBeforeStart = [&]() {
    const CChrono reference = detector->m_referenceTime;
    status(LogMessage(base | LOG_ERROR,
                      ".. Detector %s : Time %s (%s) before the start of race [%s] for runner #%d "
                      "(%s): kept, not a race time",
                      ".. Détecteur %s : Temps %s (%s) antérieur au départ de la course [%s] pour "
                      "le coureur %d (%s) : conservé, ce n'est pas un temps de course",
                      id, (item.m_time - reference).Format().c_str(), item.m_time.Format().c_str(),
                      race->m_strName.c_str(), who.m_nBib, name.c_str()));
    passings = who.CountDetections(item.m_strDetectorId, true);
    raceTime.Clear();
    SetModifiedFlag(true);
    if (m_pWindows != nullptr) m_pWindows->MarkItemChanged(who);
    return discard(IR_RUNNER_TIME_SKIPPED);
  };
  switch (added) {
    case IR_RUNNER_NEW_TIME: {
      const CChrono reference = detector->m_referenceTime;
      raceTime = item.m_time - reference - who.GetHandicap();
      const std::string line = LogMessage(
          base, ".. Detector %s : Add time %s (%s) for runner #%d (%s)",
          ".. Détecteur %s : Ajout temps %s (%s) pour le coureur %d (%s)", id,
          (item.m_time - reference).Format().c_str(), item.m_time.Format().c_str(), who.m_nBib,
          name.c_str());
      if (context.m_bDirect != 0) ShowDetectionStatus(context.m_strStatusPrefix + line);
      if (!race->HasStartTime()) {
        // The start follows from the detection's own time and the detector's reference time,
        // never from the moment the detection is handled: a detection file imported an hour
        // later starts the race where the live detection would have. The moment it is handled
        // only tells the day of the detection, a moment past: a start detected at 23:59:58 and
        // handled at 00:00:05 starts the race in the evening. A file's detections are of its
        // last change, not of the moment it is imported: the evening's file imported the next
        // evening starts the race on the evening it was run. The reference counts on the day
        // the detection's times count from (the day before for a time of 24 h and more).
        const CClockReading handled =
            FileClockReading(context.m_nFileModified, CClockReading::Now());
        const CClockReading seen = PastClockReading(handled, CTimeOfDay(item.m_time));
        CChrono halfDay;
        halfDay.SetTime(12, 0, 0, 0);
        const CClockReading day(seen.Get() - item.m_time + halfDay);
        const int32_t index = race->GetDetectorIndex(item.m_strDetectorId);
        if (detector->IsStart() && !reference.IsSet() && index >= 0) {
          for (int32_t d = 0; d < race->GetDetectorCount(); ++d) {
            CDozDetector& other = race->GetDetector(d);
            if (!other.m_referenceTime.IsSet()) other.m_referenceTime = item.m_time;
          }
          race->m_startTime = ClockReadingAtTimeOfDay(day, CTimeOfDay(item.m_time)).Get();
        } else {
          race->m_startTime = ClockReadingAtTimeOfDay(day, CTimeOfDay(reference)).Get();
        }
        ++context.m_nRacesStarted;
        if (context.m_bDirect != 0) {
          LogMessage(LOG_IMPORT | LOG_WARNING, "Automatic start of race %s",
                     "Démarrage automatique de la course %s", race->m_strName.c_str());
        }
        LogMessage(LOG_WINDOW | LOG_WARNING, "Automatic start of race %s",
                   "Démarrage automatique de la course %s", race->m_strName.c_str());
        // The new start changes every race time: this runner's among them.
        who.SortPassings();
        raceTime = item.m_time - detector->m_referenceTime - who.GetHandicap();
      }
      if (detector->IsBeforeRaceStart(item.m_time)) return skipBeforeStart();
      passings = who.CountDetections(item.m_strDetectorId, true);
      SetModifiedFlag(true);
      if (m_pWindows != nullptr) m_pWindows->MarkItemChanged(who);
      return IR_RUNNER_NEW_TIME;
    }
    case IR_RUNNER_TIME_CORRECTED: {
      const CChrono reference = detector->m_referenceTime;
      raceTime = item.m_time - reference - who.GetHandicap();
      const std::string line = LogMessage(
          base, ".. Detector %s : Time corrected for %d (%s), %s -> %s (%s)",
          ".. Détecteur %s : Temps corrigé pour le coureur %d (%s), %s -> %s (%s)", id, who.m_nBib,
          name.c_str(), (replaced - reference).Format().c_str(),
          (item.m_time - reference).Format().c_str(), item.m_time.Format().c_str());
      if (passing != nullptr) passing->m_time = item.m_time;
      if (context.m_bDirect != 0) ShowDetectionStatus(context.m_strStatusPrefix + line);
      if (detector->IsBeforeRaceStart(item.m_time)) return skipBeforeStart();
      SetModifiedFlag(true);
      if (m_pWindows != nullptr) m_pWindows->MarkItemChanged(who);
      return IR_RUNNER_TIME_CORRECTED;
    }
    case IR_RUNNER_TIME_UNCHANGED:
      // A passing the competition holds already (a resend after a lost connection, a replay
      // after a crash) is answered with the runner's time and count as they stand at that
      // detector: the sender shows that answer to the timekeeper. The count is the one the
      // first answer gave (capped at the detector's most passings): a resend never shows a
      // count that changed while nothing did.
      if (passing != nullptr && detector != nullptr && passing->m_time.IsSet() &&
          !detector->IsBeforeRaceStart(passing->m_time))
        raceTime = passing->m_time - detector->m_referenceTime - who.GetHandicap();
      passings = who.CountDetections(item.m_strDetectorId, true);
      return IR_RUNNER_TIME_UNCHANGED;
    case IR_RUNNER_START_MARK:
      LogMessage(base, ".. Detector %s : Start mark for runner #%d (%s %s)",
                 ".. Détecteur %s : Marque de départ pour le coureur %d (%s %s)", id, who.m_nBib,
                 who.m_strLastName.c_str(), who.m_strFirstName.c_str());
      SetModifiedFlag(true);
      return IR_RUNNER_START_MARK;
    case IR_DAGID_NOT_FOUND: {
      LogMessage(
          base | LOG_ERROR, "%s", "%s",
          FormatResString(33014, "Détecteur %s inconnu dans la course du coureur %d (%s %s)", id,
                          who.m_nBib, who.m_strLastName.c_str(), who.m_strFirstName.c_str())
              .c_str());
      // Sounds belong to the user-interface thread; a live detection comes on another.
      ui::PostToUiThread([] { ui::MessageBeep(0xFFFFFFFFu); });
      return discard(IR_DAGID_NOT_FOUND);
    }
    case IR_RUNNER_MAX_PASS: {
      status(LogMessage(
          base | LOG_WARNING, "%s", "%s",
          FormatResString(33017,
                          "Temps rejeté pour le coureur %d (%s %s). Max atteint sur ce détecteur",
                          who.m_nBib, who.m_strLastName.c_str(), who.m_strFirstName.c_str())
              .c_str()));
      return discard(IR_RUNNER_MAX_PASS);
    }
    case IR_RUNNER_COURSE_NULL:
    case IR_RUNNER_DOES_NOT_ACCEPT:
      return discard(added);
    default:
      return IR_UNKNOWN_CODE;
  }
}

int32_t CRimboDoc::PushDetection(CDozResultItem& item, std::string& reply, int32_t& status) {
  const uint32_t started = platform::TickCount();
  status = IR_UNKNOWN_CODE;
  CDocLocker lock("PushDetection");
  CDozImportContext context;
  context.m_bQuiet = 1;
  context.m_bDirect = 1;
  CRunner* runner = nullptr;
  int32_t passings = 0;
  CChrono raceTime;
  // Everything the detection does to its runner, its recomputation included, is one change of
  // its passings: the recomputation gives back the passings a mark ended meanwhile kept aside.
  std::optional<CRacePassingCounts::RunnerChange> counted;
  // Whether accepting it changed the competition (held meanwhile): the link protects its sender.
  const uint64_t stamp = m_nChangeStamp.load();
  int32_t code = AcceptDetectionCounted(item, runner, passings, raceTime, context, counted);
  if (m_nChangeStamp.load() != stamp) CDetectionChangeWatch::NoteChange();
  switch (code) {
    case kNoRunnerForDetection:
      if (g_bHaveUrTimeDetectors) {
        BuildNoRunnerReply(item.m_nStoredNumber, item.m_strDetectorId, 0, reply);
        status = 0;
        return 1;
      }
      break;
    case IR_BIB_NUMBER_REJECTED:
      // A refusal: the sender must see it as one ("ERR:"), not as an empty success.
      status = IR_BIB_NUMBER_REJECTED;
      return 0;
    case IR_RUNNER_DOES_NOT_ACCEPT:
      if (g_bHaveUrTimeDetectors) {
        if (runner != nullptr) {
          BuildRunnerReply(*runner, item.m_strDetectorId, raceTime, passings, code, reply);
        } else {
          BuildNoRunnerReply(item.m_nStoredNumber, item.m_strDetectorId, 0, reply);
        }
        status = IR_RUNNER_DOES_NOT_ACCEPT;
        return 1;
      }
      break;
    case IR_RUNNER_COURSE_NULL:
      status = IR_GAL_ERROR;
      return 0;
    case IR_RUNNER_TIME_SKIPPED:
      // Kept among the runner's passings but refused as a race time, as the finish console
      // refuses a time before the start: the sender sees a refusal ("ERR:").
      if (runner != nullptr) runner->RecomputeResults();
      status = IR_RUNNER_TIME_SKIPPED;
      return 0;
    default:
      break;
  }
  if (runner == nullptr || runner->m_pCourse == nullptr) {
    status = code == IR_RUNNER_DOES_NOT_ACCEPT ? IR_DET_UNKNOWN_DETECTOR : IR_DET_UNKNOWN_RUNNER;
    return 0;
  }

  CRunner& who = *runner;
  who.RecomputeResults();
  static_cast<void>(who.UpdatePersonalRecordFlag());
  // Done with the runner's passings: the live ranking below reads the race's counts.
  counted.reset();
  if (m_pWindows != nullptr) m_pWindows->RestartRecomputeTimer(g_nDirectRecomputeInactive * 1000);

  const CDozDetector* detector = who.m_pCourse->FindDetector(item.m_strDetectorId);
  if (detector == nullptr) {
    status = IR_DET_UNKNOWN_DETECTOR;
    return 0;
  }
  const std::string name = LastFirst(who);
  // A detection that changed nothing (a chip reader repeats its reads) added no passing: no
  // maximum is passed.
  const bool unchanged = code == IR_RUNNER_TIME_UNCHANGED;
  if (!unchanged && detector->IsArrival() && passings > 1) {
    LogMessage(LOG_WINDOW | LOG_WARNING,
               "Extra detection on arrival détector for runner #%d (%s)",
               "Nombre max de détections dépassé sur détecteur d'arrivée pour le coureur %d (%s)",
               who.m_nBib, name.c_str());
    code = IR_RUNNER_MAX_PASS;
  }
  if (!unchanged && detector->IsIntermediate() && passings > detector->m_nMaxPassings) {
    LogMessage(LOG_WINDOW | LOG_WARNING,
               "Extra detection on intermediate detector for runner #%d (%s)",
               "Nombre max de détections dépassé sur détecteur intermétiaire pour le coureur %d "
               "(%s)",
               who.m_nBib, name.c_str());
    code = IR_RUNNER_MAX_PASS;
  }
  if (m_pWindows != nullptr) m_pWindows->MarkItemChanged(who);

  if ((detector->m_wRole & CDozDetector::kRoleStartMark) != 0) {
    BuildRunnerReply(who, item.m_strDetectorId, CChrono(), 1, code, reply);
    status = -20;
    return 1;
  }
  if (detector->IsStart() || (detector->IsIntermediate() && detector->m_bSendToResultMonitor == 0) ||
      (code != IR_RUNNER_TIME_CORRECTED && code != IR_RUNNER_NEW_TIME) ||
      GetResultMonitorCount() == 0 || IsResultServerSuspended()) {
    BuildRunnerReply(who, item.m_strDetectorId, raceTime, passings, code, reply);
    status = -20;
    return 1;
  }

  RankDetectionLive(*this, who, item, passings, code, reply, BroadcastToResultMonitors,
                    ShowDesktopAlert);
  // The live ranking answers only in the monitors' layouts it knows; the sender still gets the
  // runner's line, since its answers are paired with its lines in order.
  if (reply.empty()) {
    BuildRunnerReply(who, item.m_strDetectorId, raceTime, passings, code, reply);
    status = -20;
  }
  LogMessage(LOG_WINDOW, "PushDetection total time: %dms", "PushDetection total time: %dms",
             static_cast<int32_t>(platform::TickCount() - started));
  return 1;
}
