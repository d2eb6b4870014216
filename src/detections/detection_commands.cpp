#include "detections/detection_commands.h"

#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "detections/chip_table.h"
#include "detections/detection_files.h"
#include "detections/detection_push.h"
#include "detections/result_lines.h"
#include "detections/servers.h"
#include "document/doc_format.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/doz_result_item.h"
#include "model/runner.h"
#include "model/start_reference.h"
#include "platform/clock.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/res_strings.h"
#include "services/text_encoding.h"
#include "services/text_utils.h"
#include "ui/services.h"

namespace {

constexpr const char* kPrefix = "Dtn>";
// Tokens of a detection record and of "SetDNF", and the time token of the race commands.
constexpr size_t kMaxToken = 255;
constexpr size_t kMaxRaceName = 1023;
constexpr size_t kMaxDetectorIds = 300;

enum class Cmd {
  AddDozClock,
  AddDozTime,
  Ping,
  Lock,
  Unlock,
  Expedition,
  GetMode,
  GetVersion,
  GetPrintableVersion,
  SetDnf,
  GetCompetitionName,
  GetFilename,
  GetDetectorList,
  GetRaceList,
  StartRace,
  SetRaceTime,
  EnableDetections,
  DisableDetections,
};

struct CommandWord {
  std::string_view word;
  int32_t code;
  Cmd cmd;
  bool hasArguments;
};

// In the order in which they are tried; the first nine work on any competition.
constexpr std::array<CommandWord, 18> kWords = {{
    {"AddDozClock", 1, Cmd::AddDozClock, true},
    {"AddDozTime", 1, Cmd::AddDozTime, true},
    {"Ping", 20, Cmd::Ping, false},
    {"OstrelleLock", 21, Cmd::Lock, false},
    {"OstrelleUnlock", 22, Cmd::Unlock, false},
    {"expedition", 23, Cmd::Expedition, false},
    {"GetMode", 24, Cmd::GetMode, false},
    {"GetVersion", 27, Cmd::GetVersion, false},
    {"GetPrintableVersion", 28, Cmd::GetPrintableVersion, false},
    {"SetDNF", 9, Cmd::SetDnf, true},
    {"GetCompetitionName", 5, Cmd::GetCompetitionName, false},
    {"GetFilename", 6, Cmd::GetFilename, false},
    {"GetDetectorList", 7, Cmd::GetDetectorList, false},
    {"GetRaceList", 8, Cmd::GetRaceList, false},
    {"StartRace", 10, Cmd::StartRace, true},
    {"SetRaceTime", 14, Cmd::SetRaceTime, true},
    {"EnableDetections", 12, Cmd::EnableDetections, true},
    {"DisableDetections", 13, Cmd::DisableDetections, true},
}};
constexpr size_t kFirstCompetitionCommand = 9;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The white-space separated tokens of the text; false when one is longer than the limit.
bool Tokenize(std::string_view text, std::vector<std::string_view>& tokens) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !IsSpace(text[i])) ++i;
    if (i > start) {
      if (i - start > kMaxToken) return false;
      tokens.push_back(text.substr(start, i - start));
    }
  }
  return true;
}

std::string InvalidTimeText(std::string_view time) {
  return FillFormatArgument(LoadResString(33112, "Temps invalide <%s>"), time);
}

std::string ChipNotFoundText(std::string_view chip) {
  return FillFormatArgument(LoadResString(33029, "Puce [%s] non trouvée dans la table de correspondance !"),
                 chip);
}

void RepaintMainWindow() {
  // The refresh re-ranks: it waits while a progress window pumps in the middle of an operation.
  ui::PostDocumentCall([] {
    if (g_pCurrentDoc && g_pCurrentDoc->GetWindows()) g_pCurrentDoc->GetWindows()->RefreshView(true);
  });
}

// `"name" time` of the race commands; false when it does not read.
bool ReadRaceArguments(std::string_view arguments, bool withTime, std::string& name,
                       std::string& time) {
  size_t i = 0;
  while (i < arguments.size() && IsSpace(arguments[i])) ++i;
  if (i >= arguments.size() || arguments[i] != '"') return false;
  const size_t close = arguments.find('"', i + 1);
  if (close == std::string_view::npos) return false;
  name = std::string(arguments.substr(i + 1, close - i - 1));
  if (name.empty() || name.size() > kMaxRaceName) return false;
  if (!withTime) return true;
  i = close + 1;
  while (i < arguments.size() && IsSpace(arguments[i])) ++i;
  const size_t start = i;
  while (i < arguments.size() && !IsSpace(arguments[i])) ++i;
  time = std::string(arguments.substr(start, i - start));
  return !time.empty() && time.size() <= kMaxToken;
}

CCourse* FindRaceNoCase(CRimboDoc& doc, std::string_view name) {
  for (const auto& race : doc.GetRaceList()) {
    if (EqualsNoCase(race->m_strName, name)) return race.get();
  }
  return nullptr;
}

// The detector's whole hours below the limit hour get the after-midnight shift.
bool IsBelowMidnightLimit(const CRimboDoc& doc, const CChrono& time) {
  const int64_t hours =
      static_cast<int64_t>(std::floor(static_cast<double>(time.GetSignedMilliseconds()) / 3.6e6));
  return hours < doc.m_nMidnightLimitHour;
}

CChrono OneDay() {
  CChrono day;
  day.SetTime(24, 0, 0, 0);
  return day;
}

void ShiftAfterMidnight(const CRimboDoc& doc, CChrono& time) {
  if (doc.m_bAfterMidnight && IsBelowMidnightLimit(doc, time)) time = time + OneDay();
}

}  // namespace

int32_t ShiftEarlyPassingsOverMidnight(CRimboDoc& doc, bool apply) {
  int32_t count = 0;
  for (const auto& runner : doc.GetRunnerList()) {
    const CCourse* race = runner->m_pCourse;
    if (race == nullptr || !race->HasStartTime()) continue;
    bool shifted = false;
    for (const auto& passing : runner->m_passings) {
      const CDozDetector* detector = race->FindDetector(passing->m_strDetector);
      if (detector == nullptr || !detector->IsBeforeRaceStart(passing->m_time) ||
          !IsBelowMidnightLimit(doc, passing->m_time) ||
          detector->IsBeforeRaceStart(passing->m_time + OneDay()))
        continue;
      ++count;
      if (!apply) continue;
      LogMessage(LOG_WINDOW | LOG_WARNING,
                 "Runner #%d (%s %s): passing %s at %s taken after midnight, at %s",
                 "Coureur %d (%s %s) : passage %s à %s pris après minuit, à %s", runner->m_nBib,
                 runner->m_strLastName.c_str(), runner->m_strFirstName.c_str(),
                 passing->m_strDetector.c_str(), passing->m_time.Format().c_str(),
                 (passing->m_time + OneDay()).Format().c_str());
      passing->m_time = passing->m_time + OneDay();
      shifted = true;
    }
    if (!shifted) continue;
    runner->SortPassings();
    runner->RecomputeResults();
    static_cast<void>(runner->UpdatePersonalRecordFlag());
  }
  if (apply && count != 0) {
    doc.RecomputeRunnerRanks();
    doc.SetModifiedFlag(true);
  }
  return count;
}

namespace {

// StartRace and SetRaceTime differ in their texts and in how they set the times.
int StartOrRetimeRace(std::string_view arguments, bool start, std::string& reply,
                      int32_t& status) {
  const char* name = start ? "StartRace" : "SetRaceTime";
  reply = "1";
  const std::string args(arguments);
  LogMessage(LOG_WINDOW, "%s: Enter: %s", "%s: Entrée : %s", name, args.c_str());
  CRimboDoc* doc = g_pCurrentDoc;
  CDocLocker lock(name);
  // The competition is marked once the race changes: a refused line leaves it as it was.
  std::string raceName, timeText;
  // The answer carries the message; the log keeps its dated line.
  auto fail = [&](const std::string& message) {
    LogMessage(LOG_WINDOW | LOG_ERROR, "%s", "%s", message.c_str());
    reply = message;
    status = kDetStatusBadArguments;
    RepaintMainWindow();
    return 0;
  };
  if (!ReadRaceArguments(arguments, true, raceName, timeText))
    return fail(FormatString(LangText("%s: Invalid arguments: %s", "%s: Arguments invalides : %s"),
                             name, args.c_str()));
  // The start is a time of day; the other is the time the race has run, which may pass a day.
  CChrono time;
  if (!(start ? ParseTimeOfDay(timeText, time) : time.ParseAuto(timeText) && !time.IsNegative()))
    return fail(FormatString(LangText("%s: Invalid time: %s", "%s: Temps invalide : %s"), name,
                             timeText.c_str()));
  CCourse* race = doc ? FindRaceNoCase(*doc, raceName) : nullptr;
  if (!race)
    return fail(FormatString(LangText("%s: Race not found: %s", "%s: Course non trouvée : %s"),
                             name, raceName.c_str()));
  if (start && race->HasStartTime())
    return fail(FormatString(
        LangText("%s: Race already started: %s", "%s: Course déjà démarrée : %s"), name,
        raceName.c_str()));
  const CClockReading now = CClockReading::Now();
  if (start) {
    // The time names a start just past or just ahead: sent at 00:10 for 23:50, it is the
    // evening's.
    race->m_startTime = NearestClockReading(now, CTimeOfDay(time)).Get();
    for (int32_t i = 0; i < race->GetDetectorCount(); ++i) race->GetDetector(i).m_referenceTime = time;
  } else {
    race->m_startTime = now.Get() - time;
    const CChrono reference = TimeOfDayFromMidnightOf(now, now).Get() - time;
    for (int32_t i = 0; i < race->GetDetectorCount(); ++i)
      race->GetDetector(i).m_referenceTime = reference;
  }
  doc->SetModifiedFlag();
  // The race's runners count from the new start at once, ranks and saved file alike, as after
  // the start window's commands.
  doc->RecomputeRaceResults(*race);
  doc->ComputeRaceSplitTimes(race, nullptr, true);
  doc->RecomputeRunnerRanks();
  race->m_dwChangeStamp = platform::TickCount();
  if (IDocumentWindows* windows = doc->GetWindows()) windows->RestartRecomputeTimer(0);
  LogMessage(LOG_WINDOW, "%s: Done", "%s: Terminé", name);
  status = kDetCmdDone;
  BroadcastProgramInfo();
  BroadcastRaceClocks(doc->GetRaceList());
  RepaintMainWindow();
  return 1;
}

std::string DetectorListText(const CRimboDoc& doc) {
  std::vector<std::string> ids = CollectDetectorIds(doc);
  if (ids.size() > kMaxDetectorIds) ids.resize(kMaxDetectorIds);
  std::string text;
  for (const std::string& id : ids) text += id + "\\";
  return text;
}

std::string RaceListText(const CRimboDoc& doc) {
  CChrono now;
  now.SetToCurrentTimestamp();
  std::string text;
  for (const auto& race : doc.GetRaceList()) {
    if (!text.empty()) text += '\\';
    text += race->m_strName + "\\";
    if (!race->HasStartTime())
      text += "00:00:00.00";
    else if (now > race->m_startTime)
      text += (now - race->m_startTime).Format();
    else
      text += "??:??:??.??";
  }
  return text;
}

}  // namespace

int AddDozTimeCommand(std::string_view arguments, std::string& reply, int32_t& status,
                      bool bibNumbers) {
  CRimboDoc* doc = g_pCurrentDoc;
  if (!doc) return 0;
  CDocLocker lock("AddDozTime");
  std::vector<std::string_view> tokens;
  if (!Tokenize(arguments, tokens) || tokens.size() < 3) {
    status = kDetStatusBadArguments;
    return 0;
  }
  std::string_view detector, chip, timeText;
  if (tokens.size() >= 5) {
    detector = tokens[1], chip = tokens[2], timeText = tokens[4];
  } else if (tokens.size() == 4) {
    detector = tokens[1], chip = tokens[2], timeText = tokens[3];
  } else {
    detector = tokens[0], chip = tokens[1], timeText = tokens[2];
  }
  const std::string error = LoadResString(33116, "## ERREUR:");
  CChrono time;
  if (!ParseDetectionTime(timeText, time)) {
    LogMessage(LOG_WINDOW | LOG_ERROR, "%s AddDozTime: %s", "%s AddDozTime: %s", error.c_str(),
               InvalidTimeText(timeText).c_str());
    status = kDetStatusBadArguments;
    return 0;
  }
  int32_t bib = 0;
  if (bibNumbers) {
    // A bib the program wrote itself: a positive 32-bit number, nothing else.
    const std::string bibText(chip);
    bool digits = !bibText.empty() && bibText.size() <= 10;
    for (char c : bibText) digits = digits && c >= '0' && c <= '9';
    const long long value = digits ? std::stoll(bibText) : 0;
    if (value <= 0 || value > INT32_MAX) {
      LogMessage(LOG_WINDOW | LOG_ERROR, "%s AddDozTime: invalid bib %s",
                 "%s AddDozTime: dossard invalide %s", error.c_str(), bibText.c_str());
      status = kDetStatusBadArguments;
      return 0;
    }
    bib = static_cast<int32_t>(value);
  } else if (!TranslateChipCode(chip, bib)) {
    if (IsChipTooLargeForBib(chip)) {
      // No bib is that large: a faulty record, not a chip missing from the table.
      const std::string chipText(chip);
      LogMessage(LOG_WINDOW | LOG_ERROR, "%s AddDozTime: chip %s too large for a bib number",
                 "%s AddDozTime: puce %s trop grande pour un numéro de dossard", error.c_str(),
                 chipText.c_str());
      status = kDetStatusBadArguments;
      return 0;
    }
    LogMessage(LOG_WINDOW | LOG_ERROR, "%s AddDozTime: %s", "%s AddDozTime: %s", error.c_str(),
               ChipNotFoundText(chip).c_str());
    status = kDetStatusChipNotFound;
    return 0;
  }
  // Bib 0 names no runner: the push would take it for the first runner without a bib.
  if (bib == 0) {
    const std::string chipText(chip);
    LogMessage(LOG_WINDOW | LOG_ERROR, "%s AddDozTime: bib 0 refused (chip %s)",
               "%s AddDozTime: dossard 0 refusé (puce %s)", error.c_str(), chipText.c_str());
    status = kDetStatusBadArguments;
    return 0;
  }
  ShiftAfterMidnight(*doc, time);
  std::string detectorId = GetDetectorSubstitution().Apply(std::string(detector));
  CDozResultItem item;
  item.m_nNumber = bib;
  item.m_nStoredNumber = bib;
  item.m_time = time;
  item.m_strDetectorId = std::move(detectorId);
  // Only a detection that stored or changed something marks the competition: a refused line,
  // or the repeat of a passing held already, leaves it as it was. The push tells the change of
  // the runner it makes: marking the competition here must not drop what the detection
  // carries over.
  const CDetectionChangeWatch changes;
  const int32_t pushed = doc->PushDetection(item, reply, status);
  if (changes.Changed()) doc->SetModifiedFlagForDetection();
  if (pushed != 0) return 1;
  reply.clear();
  return 0;
}

int SetDnfCommand(std::string_view arguments, std::string& reply, int32_t& status) {
  reply = "1";
  CRimboDoc* doc = g_pCurrentDoc;
  if (!doc) return 0;
  CDocLocker lock("SetDNF");
  std::vector<std::string_view> tokens;
  if (!Tokenize(arguments, tokens) || tokens.size() < 3) {
    status = kDetStatusBadArguments;
    return 0;
  }
  int32_t bib = 0;
  if (!TranslateChipCode(tokens[0], bib)) {
    LogMessage(LOG_WINDOW | LOG_ERROR, "%s", "%s", ChipNotFoundText(tokens[0]).c_str());
    status = IsChipTooLargeForBib(tokens[0]) ? kDetStatusBadArguments : kDetStatusChipNotFound;
    return 0;
  }
  if (bib == 0) {
    // No runner has bib 0: the lookup would mark the first runner without a bib.
    LogMessage(LOG_WINDOW | LOG_ERROR, "%s SetDNF: bib 0 refused", "%s SetDNF: dossard 0 refusé",
               kPrefix);
    status = kDetStatusBadArguments;
    return 0;
  }
  int32_t translated = bib;
  std::string message;
  (void)TranslateRunnerNumber(*doc, std::string(tokens[1]), bib, translated, message);
  CRunner* runner = doc->FindRunnerWithBib(translated);
  if (!runner) return 0;
  // The competition is marked when the runner's mark changes, not for a line refused.
  if (runner->m_bStopped == 0) doc->SetModifiedFlag();
  runner->m_bStopped = 1;
  // Stopped, the runner leaves the ranking now: the list and a save never keep his old rank.
  runner->RecomputeResults();
  doc->RecomputeRunnerRanks();
  if (IDocumentWindows* windows = doc->GetWindows()) {
    windows->MarkItemChanged(*runner);
    windows->RestartRecomputeTimer(0);
  }
  return 1;
}

int StartRace(std::string_view arguments, std::string& reply, int32_t& status) {
  return StartOrRetimeRace(arguments, true, reply, status);
}

int SetRaceTime(std::string_view arguments, std::string& reply, int32_t& status) {
  return StartOrRetimeRace(arguments, false, reply, status);
}

int EnableOrDisableDetections(std::string_view arguments, std::string_view word,
                              std::string& reply, int32_t& status) {
  reply = "1";
  const std::string args(arguments);
  const std::string wordText(word);
  LogMessage(LOG_WINDOW, "EnableOrDisableDetections: Enter: %s",
             "EnableOrDisableDetections: Entrée : %s", args.c_str());
  CRimboDoc* doc = g_pCurrentDoc;
  CDocLocker lock(wordText);
  std::string name, unused;
  int result = 0;
  if (!ReadRaceArguments(arguments, false, name, unused)) {
    reply = FormatString(LangText("EnableOrDisableDetections: %s: Invalid arguments: %s",
                                  "EnableOrDisableDetections: %s: Arguments invalides : %s"),
                         wordText.c_str(), args.c_str());
    LogMessage(LOG_WINDOW | LOG_ERROR, "%s", "%s", reply.c_str());
    status = kDetStatusBadArguments;
  } else if (CCourse* race = doc ? FindRaceNoCase(*doc, name) : nullptr; !race) {
    reply = FormatString(LangText("EnableOrDisableDetections: Race not found: %s",
                                  "EnableOrDisableDetections: Course non trouvée : %s"),
                         name.c_str());
    LogMessage(LOG_WINDOW | LOG_ERROR, "%s", "%s", reply.c_str());
    status = kDetStatusBadArguments;
  } else {
    const int32_t ignore = word == "DisableDetections" ? 1 : 0;
    // The competition is marked when the race changes, not for a line refused.
    if (race->m_bIgnoreAllDetections != ignore) doc->SetModifiedFlag();
    race->m_bIgnoreAllDetections = ignore;
    LogMessage(LOG_WINDOW, "EnableOrDisableDetections: %s: Done",
               "EnableOrDisableDetections: %s: Terminé", wordText.c_str());
    status = kDetCmdDone;
    result = 1;
  }
  RepaintMainWindow();
  return result;
}

namespace {

// The link listens from the start of the program, before a competition is open (a restart in
// the middle of a race must not wait for someone at the screen): a detection that comes while
// the competition has no race has nowhere to go. It is refused as "no race" (102), which the
// timing program keeps to send again, and the competition is left as it was.
bool HasRaceForDetections(const std::string& line) {
  bool hasRace = false;
  if (CRimboDoc* doc = g_pCurrentDoc) {
    CDocLocker lock("HasRaceForDetections");
    hasRace = !doc->GetRaceList().empty();
  }
  if (!hasRace)
    LogMessage(LOG_WINDOW | LOG_ERROR, "%s Detection kept out: no race in the competition: %s",
               "%s Détection non traitée : aucune course dans la compétition : %s", kPrefix,
               line.c_str());
  return hasRace;
}

std::atomic<int64_t> g_wideChanges{0};

// Counts, once it is done, a command that may change runners beyond the one of a detection
// (the push tells the windows which runner a detection changed); a refused one changed nothing.
struct WideChangeNote {
  explicit WideChangeNote(Cmd cmd)
      : wide(cmd == Cmd::SetDnf || cmd == Cmd::StartRace || cmd == Cmd::SetRaceTime ||
             cmd == Cmd::EnableDetections || cmd == Cmd::DisableDetections) {}
  ~WideChangeNote() {
    if (wide && done) ++g_wideChanges;
  }
  WideChangeNote(const WideChangeNote&) = delete;
  WideChangeNote& operator=(const WideChangeNote&) = delete;
  // The command's outcome, noted on its way out.
  int Outcome(int result) {
    done = result == kDetCmdDone;
    return result;
  }
  bool wide;
  bool done = false;
};

}  // namespace

int64_t GetCompetitionWideDetectionChangeCount() { return g_wideChanges.load(); }

int ExecuteDetectionCommand(std::string& command, std::string& reply, int32_t& code,
                            int32_t& status, bool bibNumbers) {
  reply.clear();
  code = 0;
  status = -98;
  const std::string line = command;
  for (size_t i = 0; i < kWords.size(); ++i) {
    const CommandWord& entry = kWords[i];
    if (i == kFirstCompetitionCommand) {
      bool empty = true;
      if (CRimboDoc* doc = g_pCurrentDoc) {
        CDocLocker lock("ExecuteDetectionCommand");
        empty = doc->GetRaceList().empty() || doc->GetRunnerList().empty();
      }
      if (empty) {
        LogMessage(LOG_WINDOW | LOG_ERROR,
                   "%s Command ignored. No race or runner defined. Cmd was: %s",
                   "%s Commande non traitée. Aucune course ou aucun coureur définis. Commande: %s",
                   kPrefix, line.c_str());
        return kDetCmdNoRaceOrRunner;
      }
    }
    if (!StartsWithNoCase(command, entry.word)) continue;
    if (entry.hasArguments) {
      const size_t open = command.find('(');
      if (open != std::string::npos) command[open] = ' ';
      const size_t close = command.find(')');
      if (close != std::string::npos) command[close] = ' ';
    }
    const std::string_view arguments = std::string_view(command).substr(entry.word.size());
    if (entry.cmd != Cmd::AddDozClock) code = entry.code;
    WideChangeNote note(entry.cmd);
    switch (entry.cmd) {
      case Cmd::AddDozClock:
        if (IsDetectionServerSuspended()) return kDetCmdSuspended;
        if (!HasRaceForDetections(line)) return kDetCmdNoRaceOrRunner;
        code = entry.code;
        return AddDozTimeCommand(arguments, reply, status, bibNumbers) ? kDetCmdDone
                                                                       : kDetCmdFailed;
      case Cmd::AddDozTime:
        if (!HasRaceForDetections(line)) return kDetCmdNoRaceOrRunner;
        if (AddDozTimeCommand(arguments, reply, status, bibNumbers)) return kDetCmdDone;
        LogMessage(LOG_WINDOW | LOG_ERROR, "%s AddDozTime: returned status: %d",
                   "%s AddDozTime: status renvoyé : %d", kPrefix, status);
        return kDetCmdFailed;
      case Cmd::Ping:
        return kDetCmdDone;
      case Cmd::Lock:
      case Cmd::Unlock:
      case Cmd::Expedition:
        reply = "<ok>";
        return kDetCmdDone;
      case Cmd::GetMode:
        reply = g_strModeText;
        return kDetCmdDone;
      case Cmd::GetVersion:
        reply = "4, 6, 0, 0";
        return kDetCmdDone;
      case Cmd::GetPrintableVersion:
        reply = "Version 4.60 - WIP 21 nov 2o26";
        return kDetCmdDone;
      case Cmd::SetDnf:
        return note.Outcome(SetDnfCommand(arguments, reply, status) ? kDetCmdDone : kDetCmdFailed);
      case Cmd::GetCompetitionName: {
        CDocLocker lock("GetCompetitionName");
        reply = g_pCurrentDoc->m_strCompetitionName;
        return kDetCmdDone;
      }
      case Cmd::GetFilename: {
        CDocLocker lock("GetFilename");
        reply = g_pCurrentDoc->GetPathName();
        return kDetCmdDone;
      }
      case Cmd::GetDetectorList: {
        CDocLocker lock("GetDetectorList");
        reply = DetectorListText(*g_pCurrentDoc);
        return kDetCmdDone;
      }
      case Cmd::GetRaceList: {
        CDocLocker lock("GetRaceList");
        reply = RaceListText(*g_pCurrentDoc);
        return kDetCmdDone;
      }
      case Cmd::StartRace:
        return note.Outcome(StartRace(arguments, reply, status) ? kDetCmdDone : kDetCmdFailed);
      case Cmd::SetRaceTime:
        return note.Outcome(SetRaceTime(arguments, reply, status) ? kDetCmdDone : kDetCmdFailed);
      case Cmd::EnableDetections:
      case Cmd::DisableDetections:
        return note.Outcome(EnableOrDisableDetections(arguments, entry.word, reply, status)
                                ? kDetCmdDone
                                : kDetCmdFailed);
    }
  }
  LogMessage(LOG_WINDOW | LOG_ERROR, "%s Unknown command: %s", "%s Commande inconnue : %s", kPrefix,
             line.c_str());
  code = 0;
  return kDetCmdUnknown;
}

std::string BuildDetectionAnswer(std::string_view receivedCommand, int result, int32_t code,
                                 int32_t status, const std::string& reply) {
  char head[32];
  // A client pairs answers with its lines in order: a detection is always answered, with the
  // runner's line, else as refused with the push's status (it reached no runner).
  const bool unanswered = result == kDetCmdDone && code == 1 && reply.empty();
  if (result == kDetCmdDone && !unanswered) {
    if (code == 1) return reply;
    std::snprintf(head, sizeof head, "NFO:%d ", static_cast<int>(code));
    return head + reply;
  }
  const int number = result == kDetCmdFailed || unanswered ? status : result;
  std::snprintf(head, sizeof head, "ERR:%d ", number);
  std::string answer = head + EscapeControlChars(receivedCommand);
  if (!reply.empty()) answer += " : " + reply;
  return answer;
}
