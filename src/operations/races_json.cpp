// The set-up of races as a JSON file.

#include "operations/races_json.h"

#include <algorithm>
#include <cstdio>

#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/tri_classement.h"
#include "operations/export_support.h"
#include "operations/export_text_options.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/text_encoding.h"

namespace {

// The folder chosen at the previous use of the command, for the run of the program.
std::string g_strJsonFolder;

// Three decimals, "." as separator.
std::string Format3(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", value);
  return buffer;
}

// Any value other than 0 counts as true, not just 1.
const char* Bool(int32_t flag) { return flag != 0 ? "true" : "false"; }

// An index without a detector in use gives an empty id, so the member is still written, as "".
std::string DetectorId(const CCourse& race, int32_t index) {
  const CDozDetector* detector = race.GetDetectorInUse(index);
  return detector != nullptr ? detector->m_strId : std::string();
}

// Writes only the members; PutRace adds the braces around them. The last member has no comma after
// it, so a new one must go before it or move the comma.
void PutDetector(std::string& out, const CDozDetector& detector) {
  out += "            \"id\" : \"" + JsonEscape(detector.m_strId) + "\", \n";
  out += "            \"role\" : \"" + DetectorRoleJsonName(detector.m_wRole) + "\", \n";
  out += "            \"firstDistance\" : " + Format3(detector.m_dFirstDistance) + ", \n";
  out += std::string("            \"haveLaps\" : ") + Bool(detector.m_bHaveLaps) + ", \n";
  const auto& others = detector.m_otherDistances;
  // Reads as 0 beyond the stored distances, because the length of the list follows the passing
  // count and not what is stored.
  auto entry = [&](int32_t j) {
    return j < static_cast<int32_t>(others.size()) ? others[static_cast<size_t>(j)] : 0.0;
  };
  // The first distance is written in every case, so the array has at least one number. With laps
  // it is the only one. Without laps there are maxPassings - 1 numbers: a maximum of 4 with 5 and
  // 10 stored gives 5.000, 10.000, 0.000. A maximum of 1 or 2 gives one number.
  out += "            \"otherDistances\" : [ " + Format3(entry(0));
  if (detector.m_bHaveLaps == 0) {
    for (int32_t j = 1; j < detector.m_nMaxPassings - 1; ++j)
      out += ", " + Format3(entry(j));
  }
  out += " ],\n";
  out += "            \"minPassings\" : " + std::to_string(detector.m_nMinPassings) + ", \n";
  out += "            \"maxPassings\" : " + std::to_string(detector.m_nMaxPassings) + ", \n";
  out += std::string("            \"useFirstPassingAsStart\" : ") +
         Bool(detector.m_bUseFirstPassingAsStart) + ", \n";
  out += std::string("            \"useLastPassingAsArrival\" : ") +
         Bool(detector.m_bUseLastPassingAsArrival) + ", \n";
  out += std::string("            \"ignoreExtraPassings\" : ") +
         Bool(detector.m_bIgnoreExtraPassings) + " \n";
}

void PutSplit(std::string& out, const CCourse& race, const CTriClassement& split) {
  const CIntermDesc& s = split.m_section;
  std::string idTo;
  // A negative end detector means the arrival, so its id has to be looked up in the race. Only the
  // id is used; the index and the time are there for the call, and its result is ignored.
  if (s.m_nToDetector < 0) {
    int32_t index = -1;
    CChrono time;
    static_cast<void>(race.FindArrivalDetector(index, idTo, time));
  } else {
    idTo = DetectorId(race, s.m_nToDetector);
  }
  out += "            \"label\" : \"" + JsonEscape(split.m_strLabel) + "\", \n";
  out += "            \"idFrom\" : \"" + JsonEscape(DetectorId(race, s.m_nFromDetector)) + "\", \n";
  out += "            \"passFrom\" : " + std::to_string(s.m_nFromPass) + ", \n";
  out += "            \"idTo\" : \"" + JsonEscape(idTo) + "\", \n";
  out += "            \"passTo\" : " + std::to_string(s.m_nToPass) + ", \n";
  out += "            \"splitDistance\" : " +
         FormatDecimal5(race.GetDistanceBetween(s.m_nFromDetector, s.m_nFromPass, s.m_nToDetector,
                                                s.m_nToPass)) +
         ", \n";
  // Ends at the same passing as the split distance above, but is measured from detector -1, pass
  // 1, whatever point the section starts from.
  out += "            \"cumulatedDistance\" : " +
         FormatDecimal5(race.GetDistanceBetween(-1, 1, s.m_nToDetector, s.m_nToPass)) + ", \n";
  out += std::string("            \"displayInRankings\" : ") + Bool(split.m_bIncludeInRanking) +
         ", \n";
  out += std::string("            \"isLogicaActualTime\" : ") + Bool(split.m_bLogicaActualTime) +
         " \n";
}

void PutRace(std::string& out, const CCourse& race) {
  out += "      \"name\" : \"" + JsonEscape(race.m_strName) + "\", \n";
  out += "      \"type\" : \"" + RaceTypeJsonName(race.m_nRaceType) + "\", \n";
  out += "      \"distance\" : " + Format3(race.m_dDistance) + ", \n";
  out += "      \"departureTime\" : \"" + race.m_startTime.FormatClockTimeFraction() + "\", \n";
  out += "      \"detectors\" : [ \n";
  // The comma goes before each object but the first, as JSON allows none after the last one.
  for (int32_t i = 0; i < race.GetDetectorCount(); ++i) {
    if (i > 0) out += "          , \n";
    out += "          { \n";
    PutDetector(out, race.GetDetector(i));
    out += "          } \n";
  }
  out += "      ], \n";
  out += "      \"splitTimes\" : [ \n";
  // The index cannot tell the first object here, since splits may be skipped: if split 0 is
  // labelled "-", split 1 must still be written without a comma before it.
  bool first = true;
  for (const CTriClassement& split : race.m_splits) {
    // A split with no label, or with "-" as label, is left out of the file.
    if (split.m_strLabel.empty() || split.m_strLabel == "-") continue;
    if (!first) out += "          , \n";
    first = false;
    out += "          { \n";
    PutSplit(out, race, split);
    out += "          } \n";
  }
  out += "      ] \n";
}

// Compares addresses only and does not follow `race`, so it can be asked about a race that has
// since been deleted.
bool Listed(const CRimboDoc& doc, const CCourse* race) {
  const auto& races = doc.GetRaceList();
  return std::any_of(races.begin(), races.end(), [&](const auto& r) { return r.get() == race; });
}

}  // namespace

// The conversion comes first, and the escapes are then chosen byte by byte. This works because
// every byte of a multi-byte UTF-8 character is 0x80 or more: "é" becomes C3 A9 and both bytes are
// copied unchanged.
std::string JsonEscape(std::string_view text) {
  std::string utf8;
  AnsiToUtf8(text, utf8);
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    // Where char is signed, a byte such as C3 would be negative and pass for a control character
    // in the test below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      // The escape takes six characters and the closing zero, so 7 of the 8 bytes are used.
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", byte);
      out += buffer;
    } else {
      out += c;
    }
  }
  return out;
}

std::string DetectorRoleJsonName(uint16_t role) {
  switch (role) {
    case CDozDetector::kRoleStart:
      return "START";
    case CDozDetector::kRoleIntermediate:
      return "INTERM";
    case CDozDetector::kRoleArrival:
      return "ARRIVAL";
    case CDozDetector::kRoleStartMark:
      return "START_MARK";
    default:
      return "error";
  }
}

std::string RaceTypeJsonName(int32_t raceType) {
  if (raceType == CCourse::kRelay) return "RELAY";
  if (raceType == CCourse::kBackyard) return "BACKYARD";
  return "REGULAR";
}

// Every pointer is followed, so the races must be non-null and must not change meanwhile;
// WriteRacesJson calls this under the lock. An empty list gives an empty "races" array.
std::string MakeRacesJson(const std::vector<const CCourse*>& races) {
  std::string out = "{\n  \"races\" : [ \n";
  bool first = true;
  for (const CCourse* race : races) {
    if (!first) out += "    , \n";
    first = false;
    out += "    { \n";
    PutRace(out, *race);
    out += "    } \n";
  }
  out += "  ] \n} \n";
  return out;
}

void WriteRacesJson(CRimboDoc& doc, const std::string& path, const std::vector<CCourse*>& races,
                    uint32_t raceGeneration) {
  RunnerExportOutcome outcome;
  // The text of the races is made under the lock, and written with the lock free.
  std::string text;
  {
    CDocLocker lock("ExportJsonRaces");
    // One missing race refuses the whole export, not just its own part. The generation is compared
    // first, and the list is searched only when it matches.
    const bool present = doc.GetRaceGeneration() == raceGeneration &&
                         std::all_of(races.begin(), races.end(),
                                     [&](const CCourse* race) { return Listed(doc, race); });
    if (!present) {
      outcome.status = RunnerExportOutcome::kRaceGone;
    } else {
      doc.UndoTeamInversion();
      // The text holds all that the file needs, so no race is read after the lock is released.
      text = MakeRacesJson(std::vector<const CCourse*>(races.begin(), races.end()));
      const ExportTextStages stages = GetExportTextStages();
      // Runs with the lock still held, whereas the `writing` stage below runs with it free and the
      // file already created. Either stage may be empty.
      if (stages.copied) stages.copied();
    }
  }
  if (outcome.status != RunnerExportOutcome::kRaceGone) {
    CExportTextFile file;
    if (!file.Create(path)) {
      outcome.status = RunnerExportOutcome::kCreateFailed;
    } else {
      if (const ExportTextStages stages = GetExportTextStages(); stages.writing) stages.writing();
      file.Put(text);
      // The result of Put is not looked at; a failed write is told from Close.
      if (!file.Close()) outcome.status = RunnerExportOutcome::kWriteFailed;
    }
  }
  static_cast<void>(TellExportOutcome(doc, path, outcome,
                                      g_bLangFR ? "Export JSON terminé" : "JSON Export done"));
}

void ExportJsonRaces(CRimboDoc& doc) {
  std::vector<CCourse*> races;
  uint32_t generation = 0;
  CCourse* proposed = nullptr;
  {
    // The list, its generation and the selected race are read in one hold of the lock, so they
    // belong together.
    CDocLocker lock("ExportJsonRaces");
    for (const auto& race : doc.GetRaceList()) races.push_back(race.get());
    generation = doc.GetRaceGeneration();
    proposed = doc.GetSelectedRace();
  }
  if (races.empty()) return;
  std::vector<CCourse*> chosen;
  if (races.size() == 1) {
    chosen = races;
  } else {
    IObjectDialogs* dialogs = doc.GetObjectDialogs();
    if (dialogs == nullptr) return;
    RaceChoice choice;
    choice.multiple = true;
    // The race of the selector is proposed if it is in the list; with none selected, the first
    // race is.
    choice.selected = {std::find(races.begin(), races.end(), proposed) != races.end()
                           ? proposed
                           : races.front()};
    if (!dialogs->SelectRace(doc, races, choice)) return;
    chosen = choice.selected;
    if (chosen.empty()) return;
  }
  std::string path = doc.MakeRacesExportFileName(chosen, "Races", "json");
  if (!AskExportFile(path, g_strJsonFolder, LoadResString(32847, "Exporter sous..."), "json"))
    return;

  // Passes the generation read before the dialogs, so that a race removed while they were open is
  // noticed.
  WriteRacesJson(doc, path, chosen, generation);
}
