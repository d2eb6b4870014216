/*
 * Carries out the commands that edit handicaps, penalties, detections, detectors, split times,
 * alerts and broadcast options. Most commands receive their dialog as a callback: they gather
 * values, run the dialog outside the document lock, then take the lock to apply the outcome. Since
 * detections arrive and runners or races can disappear while a dialog is open, several commands
 * look their object up again before writing. The detection corrections call the same runner
 * methods twice, first with false to count and then with true to change. Document edits end by
 * setting the modified flag, with results recomputed and views refreshed where the command calls
 * for it.
 */
#include "detections/doc_detection_commands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "controls/app_message_box.h"
#include "detections/desktop_alerts.h"
#include "detections/doz_recompute.h"
#include "detections/result_lines.h"
#include "detections/result_server.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/competition_options.h"
#include "model/course.h"
#include "model/item.h"
#include "model/runner.h"
#include "platform/clock.h"
#include "services/res_strings.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/settings.h"
#include "ui/services.h"

namespace {

bool IsLabelStart(char c) {
  // The character functions of the C library are undefined for negative values, which a plain char
  // above 127 can have, hence the cast.
  const auto u = static_cast<unsigned char>(c);
  return std::isalpha(u) != 0 || c == '_';
}

bool IsLabelChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) != 0 || c == '_';
}

// The attributes let the compiler check printf arguments through this call. Both texts must
// therefore take the same arguments in the same order.
__attribute__((format_arg(1))) __attribute__((format_arg(2))) const char* DocDetectionCommandsLang(const char* en,
                                                                               const char* fr) {
  return g_bLangFR ? fr : en;
}

// Returns the field itself, so callers can assign through it. The flag chooses between the manual
// penalty and the handicap, which lets one set of functions serve both commands.
CChrono& ValueOf(CRunner& runner, bool penalty) {
  return penalty ? runner.m_manualPenalty : runner.m_handicap;
}

const CChrono& ValueOf(const CRunner& runner, bool penalty) {
  return penalty ? runner.m_manualPenalty : runner.m_handicap;
}

// The terms of a normalised expression: "+A", "-B".
std::vector<std::string> SplitTerms(const std::string& normalized) {
  std::vector<std::string> terms;
  size_t start = 0;
  while (start < normalized.size()) {
    // The byte A3 separates terms, written by NormalizeSplitExpression. An expression with "+A",
    // that byte and "-B" is cut into those two terms, each with its sign.
    size_t end = normalized.find('\xA3', start);
    if (end == std::string::npos) end = normalized.size();
    // A piece needs a sign and at least one more character, so that callers can drop the first
    // character and still have a label.
    if (end > start + 1) terms.push_back(normalized.substr(start, end - start));
    start = end + 1;
  }
  return terms;
}

// Whether the runner has a time at every split the expression names: a runner who did not pass
// where a term ends would otherwise get a value built from the terms it has, silently.
bool HasEverySplit(const CRunner& runner, const std::vector<std::string>& terms) {
  // Split definitions belong to the race, so a runner without one can't satisfy any term.
  if (runner.m_pCourse == nullptr) return false;
  for (const std::string& term : terms) {
    CIntermDesc section;
    // The first character is the sign, which is not part of the label.
    if (!runner.m_pCourse->FindSplitDefinition(std::string_view(term).substr(1), section))
      return false;
    CChrono time;
    int32_t count = 0;
    int32_t number = 0;
    std::string detector;
    std::string error;
    // Just the success of the call matters here. The time and the other outputs are discarded,
    // since the value itself comes from ComputeSplitExpression.
    if (!runner.ComputeSplitTime(section, time, count, detector, number, error)) return false;
  }
  return true;
}

void RefreshMainView(CRimboDoc& doc) {
  if (IDocumentWindows* windows = doc.GetWindows(); windows && windows->HasMainView())
    windows->RefreshView(false);
}

}  // namespace

// Rewrites free text as signed labels joined by the byte A3. A missing sign counts as plus, so "A
// - B" gives "+A" and "-B", and "A B" gives "+A" and "+B". Blank text gives an empty result.
std::string NormalizeSplitExpression(std::string_view text) {
  std::string result;
  size_t i = 0;
  const auto skipBlanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  for (;;) {
    skipBlanks();
    if (i >= text.size()) break;
    char sign = '+';
    if (text[i] == '+' || text[i] == '-') sign = text[i++];
    skipBlanks();
    // Parsing stops at the first thing that can't begin a label, and the terms already read are
    // kept: "A + 3" logs the error and returns "+A".
    if (i >= text.size() || !IsLabelStart(text[i])) {
      LogMessage(LOG_WINDOW | LOG_ERROR, "Invalid split time label for handicap/penalty",
                 "Label de temps intermédiaire invalide pour un handicap ou une pénalité");
      break;
    }
    const size_t start = i;
    while (i < text.size() && IsLabelChar(text[i])) ++i;
    if (!result.empty()) result += '\xA3';
    result += sign;
    result.append(text.substr(start, i - start));
  }
  return result;
}

// Fills the dialog from the selection. One runner gives a title with name and bib and the runner's
// own value. Several give a title with their number, and a value or race start just where all of
// them agree. An empty selection returns the defaults.
HandicapDialogValues PrepareHandicapDialog(const std::vector<CRunner*>& runners, bool penalty) {
  HandicapDialogValues v;
  if (runners.empty()) return v;
  v.nRunnerCount = static_cast<int32_t>(runners.size());
  const CRunner& first = *runners.front();
  if (runners.size() == 1) {
    char title[512];
    // snprintf cuts a longer name at the end of the buffer and still terminates it.
    std::snprintf(title, sizeof title, "%s %s [%d]", first.m_strFirstName.c_str(),
                  first.m_strLastName.c_str(), first.m_nBib);
    v.strTitle = title;
    const CChrono& value = ValueOf(first, penalty);
    // An unset value is shown as an empty field, not as a zero time.
    v.strValue = value.IsSet() ? value.Format() : std::string();
    if (first.m_pCourse != nullptr) v.raceStart = first.m_pCourse->m_startTime;
    return v;
  }
  char title[64];
  std::snprintf(title, sizeof title,
                DocDetectionCommandsLang("%d selected runners", "%d coureurs sélectionnés"),
                static_cast<int>(runners.size()));
  v.strTitle = title;
  bool sameValue = true;
  bool sameStart = true;
  const CChrono& value = ValueOf(first, penalty);
  // A runner without a race counts as having a default start, so runners who all lack a race agree
  // with each other.
  const CChrono start = first.m_pCourse ? first.m_pCourse->m_startTime : CChrono();
  for (const CRunner* runner : runners) {
    // Each runner is compared with the first. One differing value, set or not, is enough to leave
    // the field empty.
    if (!(ValueOf(*runner, penalty) == value)) sameValue = false;
    const CChrono s = runner->m_pCourse ? runner->m_pCourse->m_startTime : CChrono();
    if (!(s == start)) sameStart = false;
  }
  if (sameValue && value.IsSet()) v.strValue = value.Format();
  if (sameStart) v.raceStart = start;
  return v;
}

// Writes the entered value to each runner, either replacing the present one or adding to it. The
// text may be a time or an expression of split labels. The increment is checked before any runner
// is touched, so an InvalidIncrement outcome means nothing has changed.
HandicapOutcome ApplyHandicapValues(const std::vector<CRunner*>& runners,
                                    const HandicapDialogValues& values, bool penalty) {
  CChrono increment;
  if (values.bIncrement &&
      (values.strIncrement.empty() || !increment.ParseHundredths(values.strIncrement))) {
    return HandicapOutcome::InvalidIncrement;
  }
  CChrono value;
  // A time is tried first, and other text that isn't empty is then read as a split expression.
  const bool isTime = value.ParseAuto(values.strValue);
  if (!values.strValue.empty() && !isTime) {
    const std::string expression = NormalizeSplitExpression(values.strValue);
    const std::vector<std::string> terms = SplitTerms(expression);
    for (CRunner* runner : runners) {
      CChrono plus;
      CChrono minus;
      int32_t count = 0;
      // The conditions run in this order so that a runner is skipped as soon as one fails. A
      // skipped runner keeps the old value while the others are still handled.
      if (terms.empty() || !runner->ComputeSplitExpression(expression, plus, minus, count) ||
          !HasEverySplit(*runner, terms)) {
        continue;
      }
      // The terms with plus and with minus are summed apart. If A is 12:00 and B is 10:30, the
      // expression "A - B" gives 1:30.
      const CChrono difference = plus - minus;
      CChrono& target = ValueOf(*runner, penalty);
      target = values.bAssign ? difference : target + difference;
    }
    return HandicapOutcome::Applied;
  }
  // Reached with empty text that did not parse. Clearing makes the value unset, so in assign mode
  // an empty field removes the existing handicap or penalty.
  if (!isTime) value.Clear();
  for (CRunner* runner : runners) {
    CChrono& target = ValueOf(*runner, penalty);
    target = values.bAssign ? value : target + value;
    // The step is added after each runner, so the order of the selection matters: a value of 10 s
    // with a step of 5 s gives 10, 15 and 20 s to three runners.
    if (values.bIncrement) value = value + increment;
  }
  return HandicapOutcome::Applied;
}

// Prepares the dialog, restores its last two options, runs it, saves those options, asks for
// confirmation when adding, and then applies the values under the lock. Returns true once values
// were applied, and false on a cancel or an invalid increment.
bool RunRunnerHandicapCommand(CRimboDoc& doc, const std::vector<CRunner*>& runners, bool penalty,
                              const std::function<bool(HandicapDialogValues&)>& runDialog) {
  if (runners.empty() || !runDialog) return false;
  // Penalties and handicaps keep their options in separate sections, so one command does not alter
  // the defaults of the other.
  const char* section = penalty ? "Penalty" : "Handicap";
  HandicapDialogValues values = PrepareHandicapDialog(runners, penalty);
  values.bIncrement = GetSettingBool(section, "BLastIncrementValues", false) != 0;
  values.bAssign = GetSettingBool(section, "BAssignValues", true) != 0;
  if (!runDialog(values)) return false;
  // Saved before the question below. The choice made in the dialog is therefore remembered even if
  // that question is cancelled, and an answer of No is not stored.
  if (!WriteSettingBool(section, "BLastIncrementValues", values.bIncrement))
    ReportSettingNotSaved(section, "BLastIncrementValues");
  if (!WriteSettingBool(section, "BAssignValues", values.bAssign))
    ReportSettingNotSaved(section, "BAssignValues");
  if (!values.bAssign) {
    const char* question =
        penalty ? DocDetectionCommandsLang("Do you really want to add the penalty to the existing one?",
                       "Souhaitez-vous vraiment ajouter la pénalité saisie\nà la pénalité "
                       "existante ?")
                : DocDetectionCommandsLang("Do you really want to add the handicap to the existing one?",
                       "Souhaitez-vous vraiment ajouter le handicap saisi\nau handicap existant ?");
    // Adding can't be told from replacing once it is done, so it is confirmed. Yes adds, No
    // replaces the existing value instead, and Cancel leaves the runners as they are.
    const int answer = AppMessageBox(question, ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION);
    if (answer == ui::IDCANCEL) return false;
    if (answer == ui::IDNO) values.bAssign = true;
  }
  {
    CDocLocker lock(penalty ? "OnRunnerPenalty" : "OnRunnerHandicap");
    if (ApplyHandicapValues(runners, values, penalty) == HandicapOutcome::InvalidIncrement) {
      // The message waits until the lock is free again.
    } else {
      // The results are recomputed before the view is refreshed, so the view draws the new values.
      // All of it stays under the same lock as the change.
      doc.DozRecompute();
      doc.UpdateRankingsTimestamp();
      doc.SetModifiedFlag(true);
      RefreshMainView(doc);
      return true;
    }
  }
  // The invalid increment is the one path that gets here. The lock was released at the end of the
  // block above, so detections can go on while the box is open.
  static_cast<void>(AppMessageBox(
      DocDetectionCommandsLang("Error: increment value is invalid!", "Erreur : incrément invalide !"),
      ui::MB_ICONWARNING));
  return false;
}

// Splits refer to detectors by index, and an edit of the table can shift those. The names noted
// here, in the order of the splits, let RebindSplitDetectors find the detectors again afterwards.
// An index with no detector in use gives an empty name.
std::vector<std::pair<std::string, std::string>> SaveSplitDetectorNames(const CCourse& race) {
  std::vector<std::pair<std::string, std::string>> names;
  const auto nameOf = [&race](int32_t index) {
    const CDozDetector* detector = race.GetDetectorInUse(index);
    return detector ? detector->m_strId : std::string();
  };
  for (const CTriClassement& split : race.m_splits)
    names.emplace_back(nameOf(split.m_section.m_nFromDetector),
                       nameOf(split.m_section.m_nToDetector));
  return names;
}

// Restores the indices by name, pairing splits and names by position. If detector B moves from
// index 1 to 0, a split that began at B gets 0. An empty name gives -1, and entries beyond the
// shorter list are left alone.
void RebindSplitDetectors(CCourse& race,
                          const std::vector<std::pair<std::string, std::string>>& names) {
  const auto indexOf = [&race](const std::string& name) {
    return name.empty() ? -1 : race.GetDetectorIndex(name);
  };
  for (size_t i = 0; i < race.m_splits.size() && i < names.size(); ++i) {
    race.m_splits[i].m_section.m_nFromDetector = indexOf(names[i].first);
    race.m_splits[i].m_section.m_nToDetector = indexOf(names[i].second);
  }
}

std::string BuildStartCheckQuestion(int32_t earlyRunners, int32_t extraStarts) {
  // The empty text tells the caller that there is nothing to correct, and so nothing to ask.
  if (earlyRunners == 0 && extraStarts == 0) return {};
  char line[256];
  std::string body = DocDetectionCommandsLang("Analyze of start detections:",
                                              "Analyse des détections de départ :");
  body += "\n\n";
  if (earlyRunners != 0) {
    std::snprintf(line, sizeof line,
                  DocDetectionCommandsLang(" - %d runner(s) have start detections recorded prior the race departure.",
                       " - %d coureur(s) ont des temps de départ antérieurs à l'heure de départ "
                       "de la course."),
                  earlyRunners);
    body += line;
  }
  body += "\n\n";
  if (extraStarts != 0) {
    std::snprintf(line, sizeof line,
                  DocDetectionCommandsLang(" - %d extra start detection(s) have be found.",
                       " - %d détection(s) de départ inutile(s) ont été trouvée(s)."),
                  extraStarts);
    body += line;
  }
  // The blank lines around the second paragraph are added even when it is missing. Trimming keeps
  // them from piling up before the closing question.
  const size_t first = body.find_first_not_of('\n');
  const size_t last = body.find_last_not_of('\n');
  body = first == std::string::npos ? std::string() : body.substr(first, last - first + 1);
  body += DocDetectionCommandsLang("\n\nDo you want to correct this?",
                                   "\n\nSouhaitez-vous corriger ces anomalies ?");
  // The remark on alignment makes sense just when some starts lie before the race departure.
  if (earlyRunners != 0) {
    body += DocDetectionCommandsLang("\n\nStart line detections will be aligned on race departure time if needed.",
                 "\n\nLes détections de départ seront alignées sur l'heure de départ de la "
                 "course si besoin.");
  }
  return body;
}

// An empty text means both counts are zero. Otherwise both lines appear, even if one of them shows
// 0.
std::string BuildCleanDetectionsQuestion(int32_t extraStarts, int32_t extraArrivals) {
  if (extraStarts == 0 && extraArrivals == 0) return {};
  char text[512];
  std::snprintf(text, sizeof text,
                DocDetectionCommandsLang("%d extra detection(s) on start detection lines\n%d extra detection(s) on "
                     "arrival detection lines\nDo you want to remove them?",
                     "%d détection(s) de départ inutiles\n%d détection(s) d'arrivée "
                     "inutiles\nSouhaitez-vous les supprimer ?"),
                extraStarts, extraArrivals);
  return text;
}

// Adds up what each correction would do, passing false so that the passings stay as they are. The
// four figures are taken independently on uncorrected data. When corrections are applied one after
// the other, an earlier one may change what a later one finds.
DetectionCorrectionCounts CountDetectionCorrections(const std::vector<CRunner*>& runners) {
  DetectionCorrectionCounts c;
  for (CRunner* runner : runners) {
    c.nUselessStarts += runner->RemoveUselessStartDetections(false);
    c.nEarlyStarts += runner->AlignEarlyStartDetection(false);
    c.nUselessArrivals += runner->RemoveUselessArrivalDetections(false);
    c.nExtraIntermediates += runner->RemoveExtraIntermediateDetections(false);
  }
  return c;
}

// Runs the chosen corrections on each runner, then recomputes the ranks and re-sorts the list once
// for the whole group. The return value is the sum of what the corrections report, not a number of
// runners.
int32_t ApplyDetectionCorrections(CRimboDoc& doc, const std::vector<CRunner*>& runners,
                                  const DetectionCorrectionChoice& choice) {
  int32_t changed = 0;
  {
    CDocLocker lock("OnRunnerDetectionsCorrection");
    for (CRunner* runner : runners) {
      if (choice.bRemoveUselessStarts) changed += runner->RemoveUselessStartDetections(true);
      if (choice.bAlignEarlyStarts) changed += runner->AlignEarlyStartDetection(true);
      if (choice.bRemoveUselessArrivals) changed += runner->RemoveUselessArrivalDetections(true);
      if (choice.bRemoveExtraIntermediates)
        changed += runner->RemoveExtraIntermediateDetections(true);
    }
    // The wait cursor lasts until the end of this block, thus through the recomputation and the
    // sort.
    ui::WaitCursor wait;
    doc.RecomputeRunnerRanks();
    if (IDocumentWindows* windows = doc.GetWindows(); windows && windows->HasMainView())
      windows->ReSortList();
    doc.SetModifiedFlag(true);
  }
  return changed;
}

// Finds the race meant by the selection: the selected race itself in view 1, or the race of the
// selected runner in view 0. Other combinations give null, as does a race without detectors.
CCourse* GetRaceToEdit(int32_t viewType, CItem* selected) {
  if (selected == nullptr) return nullptr;
  CCourse* race = nullptr;
  // The kind is checked before the cast, because a static_cast to the wrong class would be
  // undefined behaviour.
  if (viewType == 1 && selected->GetItemKind() == CItem::kRace) {
    race = static_cast<CCourse*>(selected);
  } else if (viewType == 0 && selected->GetItemKind() == CItem::kRunner) {
    race = static_cast<CRunner*>(selected)->m_pCourse;
  }
  return race != nullptr && race->HasDetectors() ? race : nullptr;
}

BroadcastOptions GetBroadcastOptions() {
  BroadcastOptions o;
  o.wTimeKind = g_wBDTFlags;
  {
    // The label is a string, and copying it while another thread writes it could read freed
    // memory, so this copy is made under the lock.
    CDocLocker lock("GetBroadcastOptions");
    o.strSplitLabel = g_strUsedSplitTime;
  }
  o.wDisplayKind = g_wBDDFlags;
  o.wStartReference = g_wBDSFlags;
  o.bGlobalDistance = g_bBroadcastGlobalDist;
  o.bRoundTimes = g_bRoundTimes;
  o.bDisplayDetectedRunner = g_bDisplayDetectedRunner;
  o.bMaskRGPDRunners = g_bMaskRGPDRunners;
  o.nRecomputeDelay = g_nDirectRecomputeInactive;
  o.bSuspended = IsResultServerSuspended();
  o.nMaxPodium = g_nMaxBroadcastPodium;
  o.nMaxPodiumPlus = g_nMaxBroadcastPodiumPlus;
  return o;
}

// Updates the running program first and the stored settings second, so the options take effect
// even if saving fails. The return value speaks of the saving alone.
bool ApplyBroadcastOptions(const BroadcastOptions& o) {
  g_nDirectRecomputeInactive = o.nRecomputeDelay;
  g_bBroadcastGlobalDist = o.bGlobalDistance;
  g_wBDTFlags = o.wTimeKind;
  g_wBDDFlags = o.wDisplayKind;
  g_wBDSFlags = o.wStartReference;
  {
    CDocLocker lock("OnResultMonitorOptions");
    g_strUsedSplitTime = o.strSplitLabel;
  }
  g_bRoundTimes = o.bRoundTimes;
  g_bDisplayDetectedRunner = o.bDisplayDetectedRunner;
  g_bMaskRGPDRunners = o.bMaskRGPDRunners;
  g_nMaxBroadcastPodium = o.nMaxPodium;
  g_nMaxBroadcastPodiumPlus = o.nMaxPodiumPlus;
  // The suspension is not among the settings written below, so it holds for the current run.
  SetResultServerSuspended(o.bSuspended);

  constexpr const char* kSection = "Broadcast-Settings";
  bool ok = true;
  // Each write is evaluated as an argument before this is called. After a failure the remaining
  // settings are still written, and just the first failure is reported.
  const auto check = [&ok](bool written, const char* section, const char* key) {
    if (!written && ok) {
      ReportSettingNotSaved(section, key);
      ok = false;
    }
  };
  // This delay is kept in the general section, unlike the other options.
  check(WriteSettingInt("Settings", "DirectRecomputeInactive", o.nRecomputeDelay), "Settings",
        "DirectRecomputeInactive");
  check(WriteSettingBool(kSection, "BroadcastGlobalDist", o.bGlobalDistance), kSection,
        "BroadcastGlobalDist");
  check(WriteSettingInt(kSection, "BDTFlags", o.wTimeKind), kSection, "BDTFlags");
  check(WriteSettingInt(kSection, "BDDFlags", o.wDisplayKind), kSection, "BDDFlags");
  check(WriteSettingInt(kSection, "BDSFlags", o.wStartReference), kSection, "BDSFlags");
  check(WriteSettingString(kSection, "UsedSplitTime", o.strSplitLabel), kSection,
        "UsedSplitTime");
  check(WriteSettingBool(kSection, "BRoundTimes", o.bRoundTimes), kSection, "BRoundTimes");
  check(WriteSettingBool(kSection, "BDisplayDetectedRunner", o.bDisplayDetectedRunner), kSection,
        "BDisplayDetectedRunner");
  check(WriteSettingBool(kSection, "BMaskRGPDRunners", o.bMaskRGPDRunners), kSection,
        "BMaskRGPDRunners");
  check(WriteSettingInt(kSection, "MaxBroadcastPodium", o.nMaxPodium), kSection,
        "MaxBroadcastPodium");
  check(WriteSettingInt(kSection, "MaxBroadcastPodiumPlus", o.nMaxPodiumPlus), kSection,
        "MaxBroadcastPodiumPlus");
  return ok;
}

// Document operations over many runners.

namespace {

// Calls one runner method on each runner of the list and sums the results. A null race takes in
// the runners of every race. The pointer to member lets the three document operations below share
// this loop.
int32_t SumOverRunners(const CRunnerList& runners, const CCourse* race,
                       int32_t (CRunner::*operation)(bool), bool apply) {
  int32_t sum = 0;
  for (const auto& runner : runners) {
    if (race != nullptr && runner->m_pCourse != race) continue;
    sum += ((*runner).*operation)(apply);
  }
  return sum;
}

}  // namespace

// With apply false this just counts, and with true it corrects. The same holds for the two
// cleaning functions that follow, so a caller can announce a figure before it changes anything.
int32_t CRimboDoc::AlignEarlyStartDetections(bool apply, const CRunnerList& runners,
                                             const CCourse* race) {
  return SumOverRunners(runners, race, &CRunner::AlignEarlyStartDetection, apply);
}

int32_t CRimboDoc::CleanStartLineDetections(bool apply, const CRunnerList& runners,
                                            const CCourse* race) {
  return SumOverRunners(runners, race, &CRunner::RemoveUselessStartDetections, apply);
}

int32_t CRimboDoc::CleanFinishLineDetections(bool apply, const CRunnerList& runners,
                                             const CCourse* race) {
  return SumOverRunners(runners, race, &CRunner::RemoveUselessArrivalDetections, apply);
}

// Works in two passes: the anomalies are counted under the lock, the user is asked without it, and
// the correction runs under a new lock. The second pass examines the passings again, so those that
// arrived during the question are treated too.
void CRimboDoc::OnCheckStartTimes() {
  if (GetRaceList().empty()) return;
  int32_t early = 0;
  int32_t extra = 0;
  {
    CDocLocker lock("OnCheckStartTimes");
    early = AlignEarlyStartDetections(false, GetRunnerList(), nullptr);
    extra = CleanStartLineDetections(false, GetRunnerList(), nullptr);
  }
  const std::string question = BuildStartCheckQuestion(early, extra);
  if (question.empty()) {
    static_cast<void>(AppMessageBox(DocDetectionCommandsLang("No abnormal detection on start detection lines.",
                                         "Aucune anomalie détectée sur les temps de départ."),
                                    ui::MB_ICONINFORMATION));
    return;
  }
  if (AppMessageBox(question, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES) return;
  // This lock lasts to the end of the function, so no detection can slip in between the
  // corrections, the recomputation and the refresh.
  CDocLocker lock("OnCheckStartTimes");
  AlignEarlyStartDetections(true, GetRunnerList(), nullptr);
  CleanStartLineDetections(true, GetRunnerList(), nullptr);
  DozRecompute();
  SetModifiedFlag(true);
  RefreshMainView(*this);
}

// Follows the same two passes as the start check, here for surplus detections on the start and
// arrival lines. The lock is not held while a box is open.
void CRimboDoc::OnCleanDetections() {
  if (GetRaceList().empty()) return;
  int32_t starts = 0;
  int32_t arrivals = 0;
  {
    CDocLocker lock("OnCleanDetections");
    starts = CleanStartLineDetections(false, GetRunnerList(), nullptr);
    arrivals = CleanFinishLineDetections(false, GetRunnerList(), nullptr);
  }
  const std::string question = BuildCleanDetectionsQuestion(starts, arrivals);
  if (question.empty()) {
    static_cast<void>(
        AppMessageBox(DocDetectionCommandsLang("No extra detection on start or arrival detection lines.",
                           "Aucune anomalie détectée sur les détections de départ ou d'arrivée."),
                      ui::MB_ICONINFORMATION));
    return;
  }
  if (AppMessageBox(question, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDNO) return;
  CDocLocker lock("OnCleanDetections");
  // The counts shown earlier are not reused: each call looks for surplus detections again in the
  // present data.
  CleanStartLineDetections(true, GetRunnerList(), nullptr);
  CleanFinishLineDetections(true, GetRunnerList(), nullptr);
  DozRecompute();
  SetModifiedFlag(true);
  RefreshMainView(*this);
}

// Commands on the main view's selection.

namespace {

void MarkRaceChanged(CCourse& race) { race.m_dwChangeStamp = platform::TickCount(); }

// Needs a main view with exactly one item selected. With none or several, the race to edit would
// be ambiguous and the result is null.
CCourse* SelectedRaceToEdit(CRimboDoc& doc) {
  IDocumentWindows* windows = doc.GetWindows();
  if (windows == nullptr || !windows->HasMainView()) return nullptr;
  std::vector<CItem*> items;
  windows->GetSelectedItems(items);
  if (items.size() != 1) return nullptr;
  return GetRaceToEdit(windows->GetViewType(), items.front());
}

void TellRaceNotStarted() {
  static_cast<void>(AppMessageBox(
      LoadResString(32855, "La course de ce coureur n'est pas démarrée\nOpération impossible..."),
      ui::MB_ICONWARNING));
}

}  // namespace

// Returns borrowed pointers to runners of the document, in the order of the selection. They can go
// stale if a runner is deleted, which is why the detection commands look them up again after their
// dialogs. Views other than 0 give an empty list.
std::vector<CRunner*> GetSelectedRunners(CRimboDoc& doc) {
  std::vector<CRunner*> runners;
  IDocumentWindows* windows = doc.GetWindows();
  if (windows == nullptr || !windows->HasMainView() || windows->GetViewType() != 0)
    return runners;
  std::vector<CItem*> items;
  windows->GetSelectedItems(items);
  for (CItem* item : items)
    if (item->GetItemKind() == CItem::kRunner) runners.push_back(static_cast<CRunner*>(item));
  return runners;
}

// An empty text stands for a runner without a race or a race without a start time, and
// ShowRunnerStartAndTime turns it into a message.
std::string FormatRunnerStartAndTime(const CRunner& runner) {
  if (runner.m_pCourse == nullptr || !runner.m_pCourse->HasStartTime()) return {};
  const CChrono& start = runner.m_pCourse->m_startTime;
  std::string text = "Démarrage course: " + start.FormatLongDate() + " à " +
                     start.FormatClockTimeFraction() + "\nTemps coureur: ";
  const CChrono& raw = runner.GetRawTime();
  if (raw.IsSet()) {
    text += raw.FormatLongDate() + " à " + raw.FormatClockTimeFraction();
  } else {
    text += "<aucun temps>";
  }
  return text;
}

void CRimboDoc::ShowRunnerStartAndTime() {
  const std::vector<CRunner*> runners = GetSelectedRunners(*this);
  if (runners.size() != 1) return;
  const std::string text = FormatRunnerStartAndTime(*runners.front());
  if (text.empty()) {
    TellRaceNotStarted();
    return;
  }
  static_cast<void>(AppMessageBox(text, ui::MB_OK));
}

// Copies by value the passings whose detector is known to the race. The others are left out of the
// dialog, and MergeEditedPassings keeps them because they are absent from the opened list.
std::vector<CIntermChrono> CopyRacePassings(const CRunner& runner) {
  std::vector<CIntermChrono> copies;
  if (runner.m_pCourse == nullptr) return copies;
  for (const auto& passing : runner.m_passings)
    if (runner.m_pCourse->FindDetector(passing->m_strDetector) != nullptr) copies.push_back(*passing);
  return copies;
}

namespace {

bool SamePassing(const CIntermChrono& a, const CIntermChrono& b) {
  // Two passings count as the same when time, detector and number agree. A change to any other
  // field would not be seen as an edit.
  return a.m_time == b.m_time && a.m_strDetector == b.m_strDetector && a.m_nNumber == b.m_nNumber;
}

// What `from` holds beyond `less`, each passing of `less` cancelling one equal passing.
std::vector<CIntermChrono> PassingsBeyond(const std::vector<CIntermChrono>& from,
                                          const std::vector<CIntermChrono>& less) {
  // Each entry can cancel one passing at most, which keeps duplicates right: two equal passings
  // against one leave one over.
  std::vector<bool> used(less.size(), false);
  std::vector<CIntermChrono> beyond;
  for (const CIntermChrono& passing : from) {
    bool matched = false;
    for (size_t i = 0; i < less.size() && !matched; ++i) {
      if (!used[i] && SamePassing(passing, less[i])) used[i] = matched = true;
    }
    if (!matched) beyond.push_back(passing);
  }
  return beyond;
}

// The runner at that address with that bib, still in the competition.
CRunner* FindRunnerAgain(CRimboDoc& doc, const CRunner* address, int32_t bib) {
  // The address is compared without being followed, so a deleted runner does no harm. The bib is
  // checked too, because a new runner may have been created at the same address.
  for (const auto& runner : doc.GetRunnerList())
    if (runner.get() == address && runner->m_nBib == bib) return runner.get();
  return nullptr;
}

}  // namespace

// Applies the user's edits as a difference instead of replacing the list, so passings recorded
// during the dialog survive. If A and B were opened, A and C came back and the runner now holds A,
// B and D, then B is removed, C is added and D stays.
void MergeEditedPassings(CRunner& runner, const std::vector<CIntermChrono>& opened,
                         const std::vector<CIntermChrono>& edited) {
  const std::vector<CIntermChrono> removed = PassingsBeyond(opened, edited);
  const std::vector<CIntermChrono> added = PassingsBeyond(edited, opened);
  std::vector<bool> gone(removed.size(), false);
  std::vector<std::unique_ptr<CIntermChrono>> kept;
  kept.reserve(runner.m_passings.size() + added.size());
  for (auto& passing : runner.m_passings) {
    bool drop = false;
    for (size_t i = 0; i < removed.size() && !drop; ++i) {
      // A removal is used up by the first passing it matches, so one deleted duplicate does not
      // take its twins along.
      if (!gone[i] && SamePassing(*passing, removed[i])) gone[i] = drop = true;
    }
    // Moving leaves empty pointers behind in the runner's list. It must not be read again until
    // the kept list replaces it at the end.
    if (!drop) kept.push_back(std::move(passing));
  }
  for (const CIntermChrono& passing : added) kept.push_back(std::make_unique<CIntermChrono>(passing));
  // Stable: equal times keep their order, the runner's own passings first.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const std::unique_ptr<CIntermChrono>& a, const std::unique_ptr<CIntermChrono>& b) {
                     return CompareChronoRecords(a->m_time, b->m_time) < 0;
                   });
  runner.m_passings = std::move(kept);
}

// Lets the user edit the passings of the single selected runner. The race must have detectors and
// a start time. Returns true once the edits were merged, and false if the dialog was cancelled or
// the runner is no longer there.
bool RunRunnerDetectionsCommand(CRimboDoc& doc, const RunnerDetectionsDialog& runDialog) {
  const std::vector<CRunner*> runners = GetSelectedRunners(doc);
  if (runners.size() != 1 || !runDialog) return false;
  CRunner* const runner = runners.front();
  if (runner->m_pCourse == nullptr || !runner->m_pCourse->HasDetectors()) return false;
  if (!runner->m_pCourse->HasStartTime()) {
    TellRaceNotStarted();
    return false;
  }
  // Noted before the dialog opens, since the pointer alone can't prove afterwards that it is still
  // the same runner.
  const int32_t bib = runner->m_nBib;
  std::vector<CIntermChrono> opened;
  {
    // The detection thread adds passings to the runner: copied under the lock.
    CDocLocker lock("OnRunnerDetections");
    opened = CopyRacePassings(*runner);
  }
  // The dialog works on a second copy. The opened one stays unchanged as the baseline from which
  // the merge tells what the user did.
  std::vector<CIntermChrono> edited = opened;
  bool applied = false;
  if (runDialog(*runner, edited)) {
    CDocLocker lock("OnRunnerDetections");
    if (CRunner* again = FindRunnerAgain(doc, runner, bib)) {
      MergeEditedPassings(*again, opened, edited);
      // The runner's own results come first, because the ranks computed next depend on them.
      again->RecomputeResults();
      doc.RecomputeRunnerRanks();
      doc.SetModifiedFlag(true);
      if (again->m_pCourse != nullptr) MarkRaceChanged(*again->m_pCourse);
      applied = true;
    }
  }
  // Done after a cancel as well, since live detections may have changed the runner while the
  // dialog was open.
  if (IDocumentWindows* windows = doc.GetWindows(); windows && windows->HasMainView())
    windows->RefreshView(true);
  return applied;
}

// Shows how many corrections are possible for the selected runners, then applies those chosen.
// Returns whether the dialog was accepted, not whether something was changed.
bool RunDetectionsCorrectionCommand(
    CRimboDoc& doc,
    const std::function<bool(const DetectionCorrectionCounts&, DetectionCorrectionChoice&)>&
        runDialog) {
  const std::vector<CRunner*> runners = GetSelectedRunners(doc);
  if (runners.empty() || !runDialog) return false;
  DetectionCorrectionCounts counts;
  {
    CDocLocker lock("OnRunnerDetectionsCorrection");
    counts = CountDetectionCorrections(runners);
  }
  DetectionCorrectionChoice choice;
  const bool ok = runDialog(counts, choice);
  if (ok) {
    // The lock is recursive: the runners looked up again stay while the corrections run.
    CDocLocker lock("OnRunnerDetectionsCorrection");
    std::vector<CRunner*> present;
    // Keeps just the runners still in the document, in their former order. The old pointers are
    // compared but not followed, as some may belong to deleted runners.
    for (CRunner* runner : runners) {
      for (const auto& candidate : doc.GetRunnerList()) {
        if (candidate.get() == runner) {
          present.push_back(runner);
          break;
        }
      }
    }
    static_cast<void>(ApplyDetectionCorrections(doc, present, choice));
  }
  if (IDocumentWindows* windows = doc.GetWindows(); windows && windows->HasMainView())
    windows->RefreshView(true);
  return ok;
}

// Edits the detector table of the selected race through a copy. The splits are tied to the
// detectors by name before the dialog and by index again afterwards. Returns false on a cancel or
// if the race is gone, in which case nothing is written here.
bool RunDefineDetectorsCommand(
    CRimboDoc& doc, const std::function<bool(CCourse&, DetectorsDialogValues&)>& runDialog) {
  CCourse* race = SelectedRaceToEdit(doc);
  if (race == nullptr || !runDialog) return false;
  DetectorsDialogValues values;
  std::vector<std::pair<std::string, std::string>> names;
  {
    CDocLocker lock("OnDefineDetectors");
    names = SaveSplitDetectorNames(*race);
    // All slots are copied, not just those in use, so the dialog can fill further ones and the
    // loop below can write the whole table back.
    for (int i = 0; i < CCourse::kMaxDetectors; ++i) values.detectors.push_back(race->GetDetector(i));
    values.nCount = race->GetDetectorCount();
    values.dDistance = race->m_dDistance;
    // The minimum interval is a program-wide value, so a change made for this race holds for the
    // others too.
    values.dMinDetectionInterval = g_dMinDetectionDelta;
  }
  if (!runDialog(*race, values)) return false;
  {
    CDocLocker lock("OnDefineDetectors");
    // The race may have been deleted while the dialog was open.
    const auto& races = doc.GetRaceList();
    if (std::none_of(races.begin(), races.end(),
                     [race](const auto& candidate) { return candidate.get() == race; }))
      return false;
    if (values.newRaceStart) race->m_startTime = *values.newRaceStart;
    // The count from the dialog is held between 0 and the capacity of the table, because it is
    // stored in an unsigned 16-bit field: a count of -1 becomes 0 and not 65535.
    const int32_t count = std::clamp<int32_t>(values.nCount, 0, CCourse::kMaxDetectors);
    for (int i = 0; i < CCourse::kMaxDetectors && i < static_cast<int>(values.detectors.size());
         ++i) {
      race->GetDetector(i) = values.detectors[static_cast<size_t>(i)];
    }
    race->m_wDetectorCount = static_cast<uint16_t>(count);
    // The passings its former detectors refused are offered to the new ones.
    if (values.bModified) race->NoteDetectorsChanged();
    g_dMinDetectionDelta = values.dMinDetectionInterval;
    MarkRaceChanged(*race);
    // Has to follow the writes of the table and the count, as the names are looked up in the new
    // table.
    RebindSplitDetectors(*race, names);
    doc.SetModifiedFlag(true);
  }
  if (IDocumentWindows* windows = doc.GetWindows(); windows && windows->HasMainView()) {
    // With a race that has not started, just view 1 is refreshed.
    if (race->HasStartTime()) {
      windows->RefreshView(false);
    } else if (windows->GetViewType() == 1) {
      windows->RefreshView(true);
    }
  }
  return true;
}

// Applies a new race start while the detectors dialog is still in use. Returns true if the start
// was written, and false if none was asked for or the race has left the document.
bool ApplyDetectorsRaceStart(CRimboDoc& doc, CCourse& race, DetectorsDialogValues& values) {
  if (!values.newRaceStart) return false;
  const CChrono start = *values.newRaceStart;
  // Taking the start out of the values makes sure RunDefineDetectorsCommand does not write it a
  // second time when the dialog closes.
  values.newRaceStart.reset();
  CDocLocker lock("OnDefineDetectors");
  const auto& races = doc.GetRaceList();
  if (std::none_of(races.begin(), races.end(),
                   [&race](const auto& candidate) { return candidate.get() == &race; }))
    return false;
  race.m_startTime = start;
  MarkRaceChanged(race);
  doc.SetModifiedFlag(true);
  return true;
}

// Edits a copy of all 75 split definitions, so a cancel needs no undo. After the dialog the whole
// array is replaced at once, provided the race is still in the document.
bool RunDefineSplitTimesCommand(
    CRimboDoc& doc,
    const std::function<bool(CCourse&, std::array<CTriClassement, 75>&)>& runDialog) {
  CCourse* race = SelectedRaceToEdit(doc);
  if (race == nullptr || !runDialog) return false;
  std::array<CTriClassement, 75> splits;
  {
    CDocLocker lock("OnDefineSplitTimes");
    splits = race->m_splits;
  }
  if (!runDialog(*race, splits)) return false;
  CDocLocker lock("OnDefineSplitTimes");
  // The race may have been deleted while the dialog was open.
  const auto& races = doc.GetRaceList();
  if (std::none_of(races.begin(), races.end(),
                   [race](const auto& candidate) { return candidate.get() == race; }))
    return false;
  race->m_splits = splits;
  MarkRaceChanged(*race);
  doc.SetModifiedFlag(true);
  return true;
}

// Passes the podium text and the watched bibs through a dialog. The bibs travel as one line of
// text, so 12 and 7 become "12 7", and are parsed back afterwards. Nothing is stored unless the
// dialog is accepted.
bool RunAlertsCommand(const std::function<bool(AlertsDialogValues&)>& runDialog) {
  AlertsDialogValues values;
  {
    CDocLocker lock("OnAlerts");
    values.strPodium = g_strAlertPodium;
    for (int32_t bib : g_arrAlertNumbers) {
      if (!values.strBibs.empty()) values.strBibs += ' ';
      values.strBibs += std::to_string(bib);
    }
  }
  if (!runDialog || !runDialog(values)) return false;
  std::vector<int32_t> bibs;
  // Parsed into a local list before the lock is taken, so that the lock covers just the
  // replacement of the shared values.
  ParseBibList(values.strBibs, bibs);
  CDocLocker lock("OnAlerts");
  g_strAlertPodium = values.strPodium;
  g_arrAlertNumbers = std::move(bibs);
  return true;
}
