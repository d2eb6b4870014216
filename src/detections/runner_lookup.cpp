// Which runner record receives a detection: the runner registered under the number, the relay
// team a member's number stands for, a runner created on the spot, or the same runner moved to
// the race that has the detector.

#include <cstdio>
#include <memory>

#include "controls/app_message_box.h"
#include "detections/detection_push.h"
#include "detections/doz_import_context.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/detection_status.h"
#include "model/doz_result_item.h"
#include "model/interm_chrono.h"
#include "model/passings_aside.h"
#include "model/runner.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/res_strings.h"
#include "ui/ui_types.h"

namespace {

// The lookup's log lines go to the log window, and to the import log for a file import.
uint16_t LookupLogBase(const CDozImportContext& context) {
  return context.m_bDirect != 0 ? LOG_WINDOW : static_cast<uint16_t>(LOG_WINDOW | LOG_IMPORT);
}

std::string RunnerLookupLastFirst(const CRunner& runner) {
  return runner.m_strLastName + " " + runner.m_strFirstName;
}

}  // namespace

// Walks the races in list order and stops at the first relay with one chip per member whose team
// for this number is registered in that same race. `teamBib` and `team` are filled only with a
// non-null return; otherwise they come back as 0 and null.
CCourse* CRimboDoc::FindRelayTeamForMember(int32_t member, int32_t& teamBib, CRunner*& team,
                                           CDozImportContext& context) {
  static_cast<void>(context);
  teamBib = 0;
  team = nullptr;
  for (const auto& race : m_courses) {
    // A relay with a shared chip is skipped: FindRunnerForDetection accepts its team's own number
    // directly.
    if (race->m_nRaceType != CCourse::kRelay || race->m_bRelaySharedChip != 0) continue;
    const int32_t bib = race->GetRelayTeamBib(member);
    if (bib == 0) continue;
    CRunner* found = FindRunnerForBib(m_runners, bib);
    // The team's bib may be unregistered or belong to a runner of another race; the search then
    // goes on with the next relay instead of crediting that runner.
    if (found != nullptr && found->m_pCourse == race.get()) {
      teamBib = bib;
      team = found;
      return race.get();
    }
  }
  return nullptr;
}

// Takes the first race that passes, so the order of the list decides when several have the
// detector. It rules out relays only, where FindCreationRace accepts nothing but kIndividual.
CCourse* CRimboDoc::FindRaceForDetection(const CDozResultItem& item, CDozImportContext& context) {
  static_cast<void>(context);
  for (const auto& race : m_courses) {
    if (race->m_nRaceType == CCourse::kRelay) continue;
    // The flag that forbids creating runners also keeps existing ones from being moved into the
    // race.
    if (race->m_bIgnoreAllDetections != 0 || race->m_bForbidRunnerCreation != 0) continue;
    if (!race->IsBibAllowed(item.m_nStoredNumber)) continue;
    if (race->FindDetector(item.m_strDetectorId) != nullptr) return race.get();
  }
  return nullptr;
}

// Reached when the registered runner's race lacks the detector and no relay team takes the number.
// Both refusals come before the first change, so a refused detection leaves the runner, the item
// and the modified flag as they were.
int32_t CRimboDoc::ChangeRunnerRaceForDetection(CDozResultItem& item, CRunner& runner,
                                                CDozImportContext& context) {
  const uint16_t base = LookupLogBase(context);
  if (g_bDetectionsCannotChangeRunnerRace) {
    const std::string line = LogMessage(
        base | LOG_ERROR,
        "Detection refused for runner #%d. Detections cannot change runner race and unknown "
        "detector in runner race: %s",
        "Détection refusée pour le coureur #%d. Les détections ne peuvent changer la course du "
        "coureur, et détecteur inconnu dans la course du coureur : %s",
        item.m_nNumber, item.m_strDetectorId.c_str());
    if (context.m_bDirect != 0) ShowDetectionStatus(context.m_strStatusPrefix + line);
    return IR_RUNNER_DOES_NOT_ACCEPT;
  }
  CCourse* race = FindRaceForDetection(item, context);
  if (race == nullptr) {
    const std::string line = LogMessage(
        base | LOG_ERROR,
        "No acceptable race was found for automatic changing runner race. Detector [%s] for bib "
        "number #%d",
        "Aucune course acceptable n'a été trouvée le changement automatique de course du "
        "coureur. Détecteur [%s] pour le dossard n°%d",
        item.m_strDetectorId.c_str(), item.m_nStoredNumber);
    if (context.m_bDirect != 0) ShowDetectionStatus(context.m_strStatusPrefix + line);
    return IR_RUNNER_DOES_NOT_ACCEPT;
  }
  runner.m_pCourse = race;
  ++context.m_nRaceChanges;
  SetModifiedFlag(true);
  const std::string name = RunnerLookupLastFirst(runner);
  const std::string line = LogMessage(base | LOG_WARNING, "Automatic race change for runner %d (%s)",
                                      "Changement automatique de course pour le coureur %d (%s)",
                                      runner.m_nBib, name.c_str());
  if (context.m_bDirect != 0) ShowDetectionStatus(context.m_strStatusPrefix + line);
  // Passings on detectors the new race does not have would make every later detection of the
  // runner unjudgeable (a start detection is checked against all of them): they are set aside,
  // counted nowhere until a race that has their detector is chosen again, and each is logged.
  for (size_t i = 0; i < runner.m_passings.size();) {
    if (race->FindDetector(runner.m_passings[i]->m_strDetector) != nullptr) {
      ++i;
      continue;
    }
    // Taken out before the erase, which then destroys an empty pointer and not the passing. The
    // next passing slides into index i, so i does not advance: with A, B, C and only B's detector
    // missing, B goes at i = 1 and C is tested at i = 1 next.
    std::unique_ptr<CIntermChrono> passing = std::move(runner.m_passings[i]);
    runner.m_passings.erase(runner.m_passings.begin() + static_cast<std::ptrdiff_t>(i));
    LogMessage(base | LOG_WARNING,
               "Runner %d (%s) changes race: passing kept, not counted, detector %s, time %s",
               "Changement de course du coureur %d (%s) : passage conservé, non compté, "
               "détecteur %s, temps %s",
               runner.m_nBib, name.c_str(), passing->m_strDetector.c_str(),
               passing->m_time.Format().c_str());
    // Comes last, since the passing is handed over here and the log line above still reads it.
    SetPassingAside(runner, std::move(passing));
  }
  const uint16_t category = runner.GetCategory();
  static_cast<void>(runner.UpdateCategoryFromBirthYear(m_categories));
  if (runner.GetCategory() != category) {
    LogMessage(base | LOG_WARNING, "Automatic category change for runner %d (%s)",
               "Changement automatique de catégorie pour le coureur %d (%s)", runner.m_nBib,
               name.c_str());
  }
  // This path does not go through `give`, so the item gets its number here, and only on success.
  item.m_nNumber = item.m_nStoredNumber;
  return kRunnerFound;
}

namespace {

// A race in which a runner may be created for the number: a regular race that takes detections
// and new runners and does not exclude the number, with the detector (a runner) or without any
// detector (a relay member, whose passings go to the team).
CCourse* FindCreationRace(const CCourseList& races, const CDozResultItem& item, bool member) {
  for (const auto& race : races) {
    if (race->m_nRaceType != CCourse::kIndividual) continue;
    if (race->m_bIgnoreAllDetections != 0 || race->m_bForbidRunnerCreation != 0) continue;
    if (!race->IsBibAllowed(item.m_nStoredNumber)) continue;
    // A member needs a race with no detector at all: its next detection then fails the detector
    // test in FindRunnerForDetection and goes on to the team. In a race that had the detector, the
    // member would receive the passing instead of the team.
    if (member ? !race->HasDetectors() : race->FindDetector(item.m_strDetectorId) != nullptr)
      return race.get();
  }
  return nullptr;
}

}  // namespace

// Expects a number that no runner has and a race that FindCreationRace accepted; it checks
// neither. The runner belongs to m_runners, and the returned pointer, never null, only refers to
// it.
CRunner* CRimboDoc::CreateRunnerForDetection(const CDozResultItem& item, CCourse& race,
                                             CDozImportContext& context) {
  auto created = std::make_unique<CRunner>(false);
  created->m_strLastName = "?" + LoadResString(32969, "Dossard");
  char first[24];
  // The name shows m_nNumber while the bib below is m_nStoredNumber: an item with 1207 and 45
  // gives "#1207" with bib 45. This has to run before `give` overwrites m_nNumber with the bib.
  std::snprintf(first, sizeof first, "#%d", item.m_nNumber);
  created->m_strFirstName = first;
  created->m_nBib = item.m_nStoredNumber;
  created->m_pCourse = &race;
  // Read before the move, which leaves `created` empty; the runner itself stays at the same
  // address.
  CRunner* runner = created.get();
  m_runners.push_back(std::move(created));
  NoteRunnerAdded(m_runners, *runner);
  SetModifiedFlag(true);
  if (m_pWindows != nullptr) m_pWindows->AddItemRow(*runner);
  ++context.m_nRunnersAdded;

  const std::string name = RunnerLookupLastFirst(*runner);
  if (context.m_bQuiet == 0) {
    const std::string text = FormatResString(
        33025,
        "Aucun coureur de dossard n° %d n'a été trouvé dans votre compétition !\nInsertion "
        "automatique d'un coureur fictif : %s. Course : %s\n",
        item.m_nNumber, name.c_str(), race.m_strName.c_str());
    static_cast<void>(AppMessageBox(text, ui::MB_ICONWARNING | ui::MBX_REMEMBER_MESSAGE, 966));
  }
  // The text is formatted first and passed through "%s", so a percent sign in a runner's or race's
  // name is not read as a format.
  const std::string line =
      LogMessage(LookupLogBase(context), "%s", "%s",
                 FormatResString(33026, "-- Création coureur fictif n°%d : %s. Course : %s",
                                 runner->m_nBib, name.c_str(), race.m_strName.c_str())
                     .c_str());
  if (context.m_bDirect != 0) ShowDetectionStatus(context.m_strStatusPrefix + line);
  return runner;
}

// Tests the number itself, then the registered runner, then a relay team, then creation.
// `registered` is the runner who had the number on entry, `runner` the one who receives the
// detection; for a relay member they differ. Callers must go by the return code: after a refused
// race change `runner` is set all the same.
int32_t CRimboDoc::FindRunnerForDetection(CDozResultItem& item, CRunner*& runner,
                                          CRunner*& registered, CDozImportContext& context) {
  runner = nullptr;
  registered = nullptr;
  const uint16_t base = LookupLogBase(context);
  const int32_t number = item.m_nStoredNumber;
  const char* detector = item.m_strDetectorId.c_str();
  // Only shows the line: LogMessage has already written it when its result is passed here, so a
  // file import still logs the refusal.
  const auto refuse = [&](const std::string& line) {
    if (context.m_bDirect != 0) ShowDetectionStatus(context.m_strStatusPrefix + line);
  };
  // m_nNumber becomes the receiver's bib while m_nStoredNumber stays: for member 305 of team 30,
  // the item leaves with 30 and 305.
  const auto give = [&](CRunner& to) {
    runner = &to;
    item.m_nNumber = to.m_nBib;
    return kRunnerFound;
  };

  // A maximum of 0 means no limit; with 500, bib 500 passes and 501 is rejected. This refusal is
  // logged but not shown as a status.
  if (m_wMaxBibNumber != 0 && number > m_wMaxBibNumber) {
    LogMessage(base | LOG_ERROR,
               "$$$$$$ Runner with bib number incompatible with competition: #%d",
               "$$$$$$ Coureur de dossard incompatible avec la compétition: n°%d", number);
    return IR_BIB_NUMBER_REJECTED;
  }
  // A chip that the table translates to 0 (or a number below 1) names nobody: crediting it to
  // the first runner without a bib, or creating a runner "#0", would put a stranger's time on
  // the results.
  if (number <= 0) {
    refuse(LogMessage(base | LOG_ERROR,
                      "Detection refused: #%d is not a bib number. Detector [%s]",
                      "Détection refusée : %d n'est pas un numéro de dossard. Détecteur [%s]",
                      number, detector));
    return kNoRunnerForDetection;
  }

  registered = FindRunnerForBib(m_runners, number);
  if (registered != nullptr) {
    CCourse* race = registered->m_pCourse;
    // Without a race the acceptance step refuses it (-1): the lookup has nothing to test.
    if (race == nullptr) return give(*registered);
    if (race->m_nRaceType == CCourse::kRelay) {
      if (race->m_bRelaySharedChip != 0) return give(*registered);
      refuse(LogMessage(
          base | LOG_ERROR,
          "A detection cannot be sent directly to a relay team with one chip per runner. "
          "Detector [%s] for bib number #%d",
          "Une détection ne peut être envoyée directement à une équipe de relais avec une puce "
          "par coureur. Détecteur [%s] pour le dossard inconnu n°%d",
          detector, number));
      return IR_RUNNER_DOES_NOT_ACCEPT;
    }
    if (race->HasDetectors() && race->FindDetector(item.m_strDetectorId) != nullptr)
      return give(*registered);
    int32_t teamBib = 0;
    CRunner* team = nullptr;
    // Tried before a race change: a relay member in a race without detectors would otherwise be
    // refused or moved out of it.
    if (FindRelayTeamForMember(number, teamBib, team, context) != nullptr) return give(*team);
    runner = registered;
    return ChangeRunnerRaceForDetection(item, *registered, context);
  }

  const auto creationDisabled = [&] {
    refuse(LogMessage(base | LOG_ERROR,
                      "Automatic runner creation is disabled. Detector [%s] for unknown bib "
                      "number #%d",
                      "Création automatique de coureurs désactivée. Détecteur [%s] pour le "
                      "dossard inconnu n°%d",
                      detector, number));
    return kNoRunnerForDetection;
  };
  int32_t teamBib = 0;
  CRunner* team = nullptr;
  if (CCourse* relay = FindRelayTeamForMember(number, teamBib, team, context)) {
    // With a members file the team is credited without creating a runner for the member, and
    // `registered` stays null.
    if (!relay->m_strRelayMembersFile.empty()) return give(*team);
    if (!g_bAutoCreateRunners) return creationDisabled();
    CCourse* race = FindCreationRace(m_courses, item, true);
    if (race == nullptr) {
      const std::string line = LogMessage(
          base | LOG_ERROR,
          "No acceptable race was found for runner automatic creation. Detector [%s] for bib "
          "number #%d",
          "Aucune course acceptable n'a été trouvée pour la création automatique d'un coureur. "
          "Détecteur [%s] pour le dossard n°%d",
          detector, number);
      LogMessage(base | LOG_ERROR, "Note: runner of relay races should be in a race without any detector...",
                 "Note : Les coureurs de courses de type relais doivent être dans des courses sans "
                 "détecteur");
      refuse(line);
      return kNoRunnerForDetection;
    }
    // The new member only takes up the number; the detection goes to the team. `team` stays valid
    // while m_runners grows, since the list holds pointers, and `registered` stays null.
    static_cast<void>(CreateRunnerForDetection(item, *race, context));
    return give(*team);
  }
  // Checked before the race search, so with creation off the log names the setting and not a
  // missing race.
  if (!g_bAutoCreateRunners) return creationDisabled();
  CCourse* race = FindCreationRace(m_courses, item, false);
  if (race == nullptr) {
    refuse(LogMessage(base | LOG_ERROR,
                      "No acceptable race was found for runner automatic creation. Detector [%s] "
                      "for bib number #%d",
                      "Aucune course acceptable n'a été trouvée pour la création automatique du "
                      "coureur. Détecteur [%s] pour le dossard n°%d",
                      detector, number));
    return kNoRunnerForDetection;
  }
  return give(*CreateRunnerForDetection(item, *race, context));
}
