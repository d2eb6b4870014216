// The customer's exports of the specials dialog: the cycling results sheet, the press results
// and the Triathlon-Liga file.

#include "operations/customer_exports.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

#include "controls/app_message_box.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "document/working_copy.h"
#include "federation/spi_package.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "model/ori_desc.h"
#include "model/runner.h"
#include "model/team.h"
#include "operations/export_text_options.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/text_utils.h"
#include "services/window_helpers.h"
#include "ui/services.h"

namespace {

constexpr const char* kCustomerExportsSection = "Tumi";

// The folders chosen at the previous use of each command, for the run of the program.
std::string g_strUciFolder;
std::string g_strPressFolder;
std::string g_strLigaFolder;

// Guards g_makeRandom. AskAndScatterStartPassings calls the stored function with this mutex held,
// so that function must not call SetStartScatterRandom: the mutex is not recursive.
std::mutex g_randomMutex;
std::function<std::mt19937()> g_makeRandom;

std::string CustomerExportsInt(int64_t value) { return std::to_string(value); }

// A number read as "%d" reads it: blanks and a sign first, the digits, anything after ignored.
bool CustomerExportsReadInt(const std::string& text, int32_t& value) {
  // "+4" gives 4, "-2" gives -2 and "12abc" gives 12. With "abc" or an empty text nothing is
  // converted, the result is false and `value` keeps what it held.
  return std::sscanf(text.c_str(), "%d", &value) == 1;
}

// A boolean key of section "Tumi", written with its default when missing.
bool ReadTumiBool(const char* key, bool defaultValue) {
  const std::string text =
      GetSettingStringOrCreate(kCustomerExportsSection, key, defaultValue ? "1" : "0");
  int32_t value = 0;
  // Text that is no number falls back to the default without a message; any number but 0 counts as
  // true, so "2" does as well as "1".
  if (!CustomerExportsReadInt(text, value)) return defaultValue;
  return value != 0;
}

std::string CustomerExportsField(std::string_view text, int32_t& replaced) {
  return CleanExportField(text, replaced);
}

bool IsRaceListed(const CRimboDoc& doc, const CCourse* race) {
  // Addresses are compared and `race` is never dereferenced, so the question can be asked about a
  // race that may have been deleted since it was chosen.
  const auto& races = doc.GetRaceList();
  return std::any_of(races.begin(), races.end(),
                     [&](const auto& listed) { return listed.get() == race; });
}

bool MainViewShown(CRimboDoc& doc) {
  // There may be no windows at all, so the code below asks this before it uses doc.GetWindows().
  IDocumentWindows* windows = doc.GetWindows();
  return windows != nullptr && windows->HasMainView();
}

// The export file of a launcher: the name proposed, then the save chooser; empty on Cancel.
std::string AskCustomerExportFile(std::string proposed, std::string& folder) {
  // `proposed` goes in as the suggested name and comes out as the chosen path; callers take an
  // empty result as Cancel.
  if (!AskExportFile(proposed, folder, LoadResString(32847, "Exporter sous..."), "txt")) return {};
  return proposed;
}

// The race of a launcher: the only one, else the chooser with the current race (or the first)
// proposed. False on Cancel.
bool ChooseCustomerRace(CRimboDoc& doc, CCourse*& race) {
  return doc.ChooseRace(doc.GetSelectedRace(), race);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Cycling results

UciExportSettings ReadUciExportSettings() {
  UciExportSettings s;
  s.handleLaps = ReadTumiBool("UCI-Export.BHandleLaps", true);
  s.useGap = ReadTumiBool("UCI-Export.BUseGap", true);
  s.roundOutputTimes = ReadTumiBool("UCI-Export.BRoundOutputTimes", true);
  s.roundOutputLower = ReadTumiBool("UCI-Export.BRoundOutputLower", true);
  s.roundRunnerGap = ReadTumiBool("UCI-Export.BRoundRunnerGap", true);
  const std::string gap =
      GetSettingStringOrCreate(kCustomerExportsSection, "UCI-Export.Gap", "00:00:01.00");
  // An unreadable gap would make every rider share the first one's time.
  if (!s.gap.ParseHundredths(gap) || !s.gap.IsSet() || s.gap.IsNegative()) {
    s.gap.SetTime(0, 0, 1, 0);
    LogMessage(LOG_WINDOW | LOG_WARNING,
               "Cycling results: the gap \"%s\" cannot be read, 00:00:01.00 is used",
               "Résultats cyclisme : l'écart \"%s\" est illisible, 00:00:01.00 est utilisé",
               gap.c_str());
  }
  return s;
}

UciColumns FindUciColumns() {
  UciColumns columns;
  // The 25 user fields are looked up by label, in any letter case since the label is upper-cased
  // first. When two fields carry the same label the later one wins, while every sprint field is
  // kept, in field order.
  for (int i = 0; i < 25; ++i) {
    std::string label = GetOriDesc(i).m_strLabel;
    MakeUpperAnsi(label);
    if (label == "HEAT") {
      columns.heat = i;
    } else if (label == "PHASE") {
      columns.phase = i;
    } else if (label == "UCI ID") {
      columns.uciId = i;
    } else if (label == "TEAMCODE") {
      columns.teamCode = i;
    } else {
      // At least one digit must follow the prefix and nothing else: "Sprint.Points.3" is taken,
      // "Sprint.Points." fails the size test and "Sprint.Points.3b" fails the digit test. The
      // number itself is not used for sorting.
      constexpr std::string_view kSprint = "SPRINT.POINTS.";
      if (label.size() > kSprint.size() && label.compare(0, kSprint.size(), kSprint) == 0 &&
          std::all_of(label.begin() + static_cast<std::ptrdiff_t>(kSprint.size()), label.end(),
                      [](char c) { return c >= '0' && c <= '9'; }))
        columns.sprints.push_back(i);
    }
  }
  return columns;
}

CUciResultWriter::CUciResultWriter(const CRimboDoc& doc, const CCourse* race, bool sprint,
                                   UciExportSettings settings, UciColumns columns)
    : m_doc(doc),
      m_race(race),
      m_sprint(sprint),
      m_settings(std::move(settings)),
      m_columns(std::move(columns)) {
  // The two maps serve GapOf alone, which is called only for the sprint layout; without it they
  // stay empty.
  if (!m_sprint) return;
  // The leader of a rider is the first runner of the list with the leader's bib.
  const size_t count = doc.GetRunnerList().size();
  m_byBib.reserve(count);
  m_given.reserve(count);
  // emplace leaves an existing entry alone, which is what makes the first runner win when a bib
  // occurs twice. The map keeps plain pointers, so the document given here must outlive the
  // writer.
  for (const auto& runner : doc.GetRunnerList()) m_byBib.emplace(runner->m_nBib, runner.get());
}

std::string CUciResultWriter::Header(bool sprint, const UciColumns& columns) {
  // The columns must stay in step with Line, which builds its fields in this same order: the
  // sprint layout adds Cat after Gender, Gap after Result, and the sprint fields at the end.
  if (!sprint)
    return "Rank\tBIB\tUCI ID\tLast Name\tFirst Name\tCountry\tTeam\tGender\tPhase\tHeat\tResult"
           "\tIRM\tSort Order\n";
  std::string header =
      "Rank\tBIB\tUCI ID\tLast Name\tFirst Name\tCountry\tTeam\tGender\tCat\tPhase\tHeat\tResult"
      "\tGap\tIRM\tSort Order";
  // Field 7 labelled "Sprint.Points.1" becomes the column "#U7 (Sprint.Points.1)".
  for (const int field : columns.sprints)
    header += "\t#U" + CustomerExportsInt(field) + " (" + GetOriDesc(field).m_strLabel + ")";
  return header + "\n";
}

std::string CUciResultWriter::FormatTime(const CChrono& time) const {
  // The argument is the inverse of the setting: roundOutputLower on passes false.
  if (m_settings.roundOutputTimes) return time.FormatHMSRounding(!m_settings.roundOutputLower);
  return time.Format();
}

// Gives riders who finish close together one shared time. It compares each rider with the arrived
// rider before, through the m_reference members, so it must be called once per arrived rider and
// in list order; an extra call would shift the reference.
std::string CUciResultWriter::ResultOf(const CRunner& runner, const CChrono& raceTime) {
  const int64_t ms = raceTime.GetSignedMilliseconds();
  const int32_t laps = runner.m_nLapCount;
  std::string result;
  if (!m_hasReference) {
    // The first arrived rider starts the reference, whatever his position.
    result = FormatTime(raceTime);
    m_referenceText = result;
  } else {
    int64_t gap = ms - m_referenceMs;
    // Cuts the gap to whole seconds before the comparison. With a limit of 1.00 s, a gap of 1.9 s
    // becomes 1000 ms, is not above the limit and still shares the time; 2.0 s starts a new one.
    // Without this setting 1.9 s would already split the group.
    if (m_settings.roundRunnerGap) gap = gap / 1000 * 1000;
    // A new time is printed when grouping is off, when the lap count differs from the previous
    // rider's and laps are handled, or when the gap exceeds the limit. Otherwise the text of the
    // group's first rider is repeated.
    if (!m_settings.useGap || (m_settings.handleLaps && laps != m_referenceLaps) ||
        (gap != 0 && gap > m_settings.gap.GetSignedMilliseconds())) {
      result = FormatTime(raceTime);
      m_referenceText = result;
    } else {
      result = m_referenceText;
    }
  }
  m_hasReference = true;
  // The reference moves on to this rider even when the printed time was shared, so groups are
  // chained: ten riders each 0.9 s behind the one before all get the first one's time, though the
  // last is 8.1 s behind. m_referenceText keeps the group's first time meanwhile.
  m_referenceMs = ms;
  m_referenceLaps = laps;
  return result;
}

// Works on the times as printed, kept in m_given, so a rider in the leader's group shows no gap.
// The leader must have had its line before this one; if its bib is unknown or it has no time yet,
// the field stays blank.
std::string CUciResultWriter::GapOf(const CRunner& runner) const {
  const auto own = m_given.find(&runner);
  if (own == m_given.end()) return {};
  const auto leader = m_byBib.find(runner.m_rankingResults[1]);
  if (leader == m_byBib.end()) return {};
  const auto leaderTime = m_given.find(leader->second);
  if (leaderTime == m_given.end()) return {};
  const int64_t gapMs =
      own->second.GetSignedMilliseconds() - leaderTime->second.GetSignedMilliseconds();
  // Tested before the laps, so equal printed times leave the field blank even for a rider with a
  // lap difference.
  if (gapMs == 0) return {};
  const int32_t laps = runner.m_nLapsBehindFirstOfSex;
  // A lap difference replaces the time: 1 gives "1 Lap", -1 gives "-1 Lap", 2 gives "2 Laps". Only
  // with 0 laps is the time gap printed.
  if (laps == 1 || laps == -1) return CustomerExportsInt(laps) + " Lap";
  if (laps != 0) return CustomerExportsInt(laps) + " Laps";
  CChrono gap;
  gap.SetTime(0, 0, 0, 0);
  gap.SetFromSeconds(static_cast<double>(gapMs) / 1000.0);
  return FormatTime(gap);
}

std::optional<std::string> CUciResultWriter::Line(const CRunner& runner, int32_t& replaced) {
  // nullopt means no line for this runner. A null m_race lets the runners of every race through,
  // and a skipped runner does not advance the position.
  if (m_race != nullptr && runner.m_pCourse != m_race) return std::nullopt;
  // Counts each runner written, arrived or not, and serves as both Rank and Sort Order. If the
  // third runner did not finish, its rank is blank and its sort order 3, and the next arrived
  // rider has rank 4.
  ++m_position;
  std::string rank;
  std::string result;
  std::string irm;
  const CCourse* race = runner.m_pCourse;
  // Without a race or a start time no race time can be computed: the line is still written, with
  // rank, result and IRM blank.
  if (race != nullptr && race->HasStartTime()) {
    // An arrival comes before the flags, which are read only for the others: disqualified first,
    // then stopped, then not started. A runner who started and is still under way matches none and
    // keeps all three fields blank.
    if (runner.IsArrived(false)) {
      rank = CustomerExportsInt(m_position);
      result = ResultOf(runner, runner.GetOfficialTime() - race->m_startTime);
      // The gaps to the leaders read the times given back from their texts.
      CChrono given;
      // Stored before GapOf is called further down, which needs the runner's own time as well as
      // the leader's. The parsed text is stored, not the exact time, so that printed gaps agree
      // with printed results.
      if (m_sprint && given.ParseHundredths(result)) m_given[&runner] = given;
    } else if (runner.m_bDisqualified != 0) {
      irm = "DSQ";
    } else if (runner.m_bStopped != 0) {
      irm = "DNF";
    } else if (runner.m_bStarted == 0) {
      irm = "DNS";
    }
  }
  // The user field comes first; the licence stands in when no such column exists or it is empty
  // for this runner.
  std::string uciId = m_columns.uciId >= 0 ? runner.GetUserField(m_columns.uciId) : std::string();
  if (uciId.empty()) uciId = runner.Details().m_strLicense;
  // Three sources in turn: the TeamCode user field, the team's m_strFedCode, then its name. A
  // runner without a team and without the field gets a blank.
  std::string team = m_columns.teamCode >= 0 ? runner.GetUserField(m_columns.teamCode) : "";
  if (team.empty() && runner.m_pTeam != nullptr)
    team = runner.m_pTeam->m_strFedCode.empty() ? runner.m_pTeam->m_strName
                                                : runner.m_pTeam->m_strFedCode;
  std::string line = rank + '\t' + CustomerExportsInt(runner.m_nBib) + '\t' + CustomerExportsField(uciId, replaced) + '\t' +
                     CustomerExportsField(runner.m_strLastName, replaced) + '\t' +
                     CustomerExportsField(runner.m_strFirstName, replaced) + '\t' +
                     CustomerExportsField(runner.m_strNation, replaced) + '\t' + CustomerExportsField(team, replaced) + '\t' +
                     (runner.m_wSex == 0 ? "M" : "W") + '\t';
  if (m_sprint)
    line += CustomerExportsField(runner.GetCategoryAbbreviation(m_doc.GetCategories()), replaced) +
            '\t';
  line += CustomerExportsField(m_columns.phase >= 0 ? runner.GetUserField(m_columns.phase) : "",
                               replaced) +
          '\t';
  line += CustomerExportsField(m_columns.heat >= 0 ? runner.GetUserField(m_columns.heat) : "",
                               replaced) +
          '\t';
  line += result + '\t';
  if (m_sprint) line += GapOf(runner) + '\t';
  line += irm + '\t' + CustomerExportsInt(m_position);
  if (m_sprint)
    for (const int field : m_columns.sprints)
      line += '\t' + CustomerExportsInt(runner.GetUserFieldInt(field));
  return line;
}

RunnerExportOutcome ExportUciResults(CRimboDoc& doc, const std::string& path, CCourse* race,
                                     uint32_t generation, bool sprint) {
  // The run is over when RunRunnerExport returns: the lines may keep the writer by reference.
  std::optional<CUciResultWriter> writer;
  // Settings and columns are read once, before the run, so that the header and all lines follow
  // the same choice; the lambdas below hold references to these locals.
  const UciExportSettings settings = ReadUciExportSettings();
  const UciColumns columns = FindUciColumns();
  RunnerExport run;
  run.lockLabel = "TumiExportUciStuff";
  run.path = path;
  run.race = race;
  run.raceGeneration = generation;
  // The ranking by sex names each rider's leader: the copy is ranked, with the lock free, as
  // the competition would be. The competition is left ranked, in general order.
  run.copied = [&writer, sprint, &settings, &columns](CRimboDoc& copy, const CCourse* copied) {
    copy.RecomputeRunnerRanks();
    // The writer can be built only now: it indexes the runners of the copy, and Line compares
    // their m_pCourse with `copied`, the race of that same copy. The original race pointer would
    // match none of them.
    writer.emplace(copy, copied, sprint, settings, columns);
  };
  run.finished = [&doc] { RankCompetitionAfterExport(doc); };
  run.header = CUciResultWriter::Header(sprint, columns);
  run.line = [&writer](const CRunner& runner, int32_t& replaced) {
    // Dereferences the optional without a test, so it relies on `copied` having run before the
    // first line is asked for.
    return writer->Line(runner, replaced);
  };
  return RunRunnerExport(doc, run);
}

void SetStartScatterRandom(std::function<std::mt19937()> make) {
  std::lock_guard lock(g_randomMutex);
  // An empty function brings back the default, a generator seeded from std::random_device.
  g_makeRandom = std::move(make);
}

int32_t ShiftBirthYears(CRimboDoc& doc, int32_t delta) {
  int32_t changed = 0;
  int32_t refused = 0;
  doc.ChangeEveryRunner([&](CRunner& runner) {
    // A birth year of 0 is left at 0 and counted neither as changed nor as refused, so a shift
    // cannot invent a year for a runner without one.
    if (runner.m_wBirthYear == 0) return;
    // A year that would leave 1 to 9999 is kept rather than wrapped round.
    const int64_t year = int64_t{runner.m_wBirthYear} + delta;
    if (year < 1 || year > 9999) {
      ++refused;
      return;
    }
    runner.m_wBirthYear = static_cast<uint16_t>(year);
    ++changed;
  });
  if (changed > 0) doc.SetModifiedFlag(true);
  if (refused > 0)
    LogMessage(LOG_WINDOW | LOG_WARNING, "%d birth years kept: shifted by %d they leave 1 to 9999",
               "%d années de naissance gardées : décalées de %d elles sortent de 1 à 9999", refused,
               delta);
  return changed;
}

namespace {

// Each passing of the runner on a start detector of its own race.
template <typename Visit>
void ForEachStartPassing(const CRunner& runner, Visit visit) {
  // Detectors are looked up by name in the runner's own race, so a runner without a race has no
  // start passing, and a passing on a detector that race does not know is skipped. The passings
  // are held by pointer, so a visitor can change them although the runner is const.
  const CCourse* race = runner.m_pCourse;
  if (race == nullptr) return;
  for (const auto& passing : runner.m_passings) {
    const CDozDetector* detector = race->FindDetector(passing->m_strDetector);
    if (detector != nullptr && detector->IsStart()) visit(*passing);
  }
}

}  // namespace

int32_t CountStartPassings(const CRimboDoc& doc) {
  int32_t count = 0;
  for (const auto& runner : doc.GetRunnerList())
    ForEachStartPassing(*runner, [&](const CIntermChrono&) { ++count; });
  return count;
}

int32_t ScatterStartPassings(CRimboDoc& doc, std::mt19937& random) {
  // Both bounds are included, so a shift lies between 0 and 3.999 s. Each passing draws its own:
  // seconds 2 and milliseconds 350 move it 2.35 s later.
  std::uniform_int_distribution<int32_t> seconds(0, 3);
  std::uniform_int_distribution<int32_t> milliseconds(0, 999);
  int32_t moved = 0;
  doc.ChangeEveryRunner([&](CRunner& runner) {
    bool changed = false;
    ForEachStartPassing(runner, [&](CIntermChrono& passing) {
      CChrono shift;
      // Drawn in a statement of its own to fix the order, seconds first: as two arguments of one
      // call the draws could come in either order, and the same seed could give other shifts.
      const int32_t s = seconds(random);
      shift.SetTime(0, 0, s, milliseconds(random));
      passing.m_time = passing.m_time + shift;
      changed = true;
      ++moved;
    });
    // Done once per runner, after all its start passings have moved, so that the results are
    // computed from the final times. Untouched runners are not recomputed.
    if (changed) runner.RecomputeResults();
  });
  if (moved > 0) doc.SetModifiedFlag(true);
  return moved;
}

namespace {

void AskAndShiftBirthYears(CRimboDoc& doc) {
  IObjectDialogs* dialogs = doc.GetObjectDialogs();
  if (dialogs == nullptr) return;
  const std::optional<std::string> typed =
      dialogs->AskText("Enter age delta (ex: +4 or -2)", "", false);
  // Cancel and text that holds no number both end the command silently, with nothing changed.
  if (!typed) return;
  int32_t delta = 0;
  if (!CustomerExportsReadInt(*typed, delta)) return;
  {
    // The lock covers the change alone; the dialog before and the message after run without it, so
    // other users of the document do not wait for the user.
    CDocLocker lock("TumiExportUciStuff");
    static_cast<void>(ShiftBirthYears(doc, delta));
  }
  AppMessageBox("Runner years changed", ui::MB_ICONINFORMATION);
}

void AskAndScatterStartPassings(CRimboDoc& doc) {
  int32_t count = 0;
  {
    // The count is only for the question. The lock is free while the user thinks, so
    // ScatterStartPassings goes through the passings again and may move another number.
    CDocLocker lock("TumiExportUciStuff");
    count = CountStartPassings(doc);
  }
  // Timing data change for good: the user agrees first, No by default.
  const std::string question =
      g_bLangFR ? "Décaler au hasard de 0 à 4 s les " + CustomerExportsInt(count) +
                      " passages au départ de tous les coureurs ?\nCela ne peut pas être annulé."
                : "Move the " + CustomerExportsInt(count) +
                      " start passings of every runner later by up to 4 s at random?\nThis "
                      "cannot be undone.";
  if (AppMessageBox(question, ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2) != ui::IDYES)
    return;
  std::mt19937 random;
  {
    std::lock_guard lock(g_randomMutex);
    // Called under the mutex so that the function cannot be replaced while it runs.
    random = g_makeRandom ? g_makeRandom() : std::mt19937(std::random_device{}());
  }
  {
    CDocLocker lock("TumiExportUciStuff");
    static_cast<void>(ScatterStartPassings(doc, random));
    // Ranked in the same hold of the lock as the shift, so that nobody who takes the lock finds
    // new times beside old ranks.
    doc.RecomputeRunnerRanks();
  }
  if (MainViewShown(doc)) doc.GetWindows()->RefreshView(true);
  AppMessageBox("Runner start time changed", ui::MB_ICONINFORMATION);
}

}  // namespace

void TumiExportUciStuff(CRimboDoc& doc) {
  // The keys held when the command starts choose what it does: Ctrl+A shifts birth years, Ctrl+S
  // scatters the start passings, anything else exports. They are read before any dialog opens.
  if (IsCtrlDown() && ui::IsKeyDown('A')) {
    AskAndShiftBirthYears(doc);
    return;
  }
  if (IsCtrlDown() && ui::IsKeyDown('S')) {
    AskAndScatterStartPassings(doc);
    return;
  }
  CCourse* race = nullptr;
  if (!ChooseCustomerRace(doc, race)) return;
  // Taken before the dialogs that follow and handed to the export, so that a race list changed
  // while they were open can be noticed instead of a stale race pointer being used.
  const uint32_t generation = doc.GetRaceGeneration();
  // A null race stands for all races and leaves the name part blank: "UCI-Result-.txt".
  const std::string path = AskCustomerExportFile(
      "UCI-Result-" + (race != nullptr ? race->m_strName : std::string()) + ".txt", g_strUciFolder);
  if (path.empty()) return;
  const int answer = AppMessageBox(
      "Do you want to also export some #Uxx fields to compute Criterium Points?\nNote that only "
      "#U fields having the name Sprint.Points.N\nwhere N is a number, will be exported",
      ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION);
  if (answer == ui::IDCANCEL) return;
  const RunnerExportOutcome outcome =
      ExportUciResults(doc, path, race, generation, answer == ui::IDYES);
  static_cast<void>(TellExportOutcome(doc, path, outcome, LoadResString(33229, "Export terminé")));
}

// ---------------------------------------------------------------------------------------------
// Press results

std::string PressHeader(bool birthYears) {
  // Must get the same birthYears value as FormatPressLine; otherwise every column after Zeit is
  // off by one.
  return std::string("Platz\tVorname\tNachname\tVerein\tZeit\t") +
         (birthYears ? "Jahrgang\t" : "") + "AK_Platz\tAK\tSex_Platz\tSex\n";
}

std::string FormatPressLine(const CRunner& runner, const CCategoryTable& categories, int32_t place,
                            bool birthYears, int32_t& replaced) {
  // The runner must have a race with a start time: m_pCourse is dereferenced without a test, and
  // the line lambda of ExportGermanResults filters out the others first.
  const CChrono time = runner.GetOfficialTime() - runner.m_pCourse->m_startTime;
  std::string line = CustomerExportsInt(place) + '\t' + CustomerExportsField(runner.m_strFirstName, replaced) + '\t' +
                     CustomerExportsField(runner.m_strLastName, replaced) + '\t' +
                     CustomerExportsField(runner.m_pTeam != nullptr ? runner.m_pTeam->m_strName : "", replaced) +
                     '\t' + time.FormatHMSTruncated() + '\t';
  if (birthYears) line += runner.GetBirthYearText() + '\t';
  line += CustomerExportsInt(runner.m_wCategoryRank) + '\t' +
          CustomerExportsField(runner.GetCategoryAbbreviation(categories), replaced) + '\t' +
          CustomerExportsInt(runner.m_wSexRank) + '\t' +
          CustomerExportsField(GetSexLabel(runner.m_wSex), replaced);
  return line;
}

RunnerExportOutcome ExportGermanResults(CRimboDoc& doc, const std::string& path, CCourse* race,
                                        uint32_t generation, bool birthYears,
                                        const std::string& pattern) {
  // Counts the lines written, so places run 1, 2, 3 within the chosen race and pattern: if only
  // the third and fifth arrivals match, they get places 1 and 2. The category and sex ranks on the
  // same line are the runner's own and are not renumbered.
  int32_t place = 0;
  RunnerExport run;
  run.lockLabel = "TumiExportPressStuff";
  run.path = path;
  run.race = race;
  run.raceGeneration = generation;
  run.header = PressHeader(birthYears);
  // Ranks the competition itself, where the cycling export ranks its copy.
  run.started = [&doc] { doc.RecomputeRunnerRanks(); };
  // The race and the categories of the copy that the lines are written from.
  const CCourse* only = nullptr;
  const CCategoryTable* categories = nullptr;
  run.copied = [&only, &categories](CRimboDoc& copy, const CCourse* copied) {
    only = copied;
    categories = &copy.GetCategories();
  };
  run.line = [race, &only, &categories, &place, birthYears, &pattern](
                 const CRunner& runner, int32_t& replaced) -> std::optional<std::string> {
    // `race` belongs to the original document and is tested for null only; the runners come from
    // the copy, so their race is compared with `only`, its counterpart there.
    if (race != nullptr && runner.m_pCourse != only) return std::nullopt;
    if (runner.m_pCourse == nullptr || !runner.m_pCourse->HasStartTime()) return std::nullopt;
    if (!pattern.empty() && !MatchWildcard(pattern, runner.GetMarkerName())) return std::nullopt;
    if (!runner.IsArrived(false)) return std::nullopt;
    // Incremented after all the filters, so a runner left out uses up no place.
    return FormatPressLine(runner, *categories, ++place, birthYears, replaced);
  };
  return RunRunnerExport(doc, run);
}

void TumiExportPressStuff(CRimboDoc& doc) {
  if (IsCtrlDown() && IsShiftDown()) {
    // The registration service's data go for good: the user agrees first, No by default.
    const std::string question =
        g_bLangFR ? "Effacer les données du service d'inscription en ligne de cette compétition ?"
                  : "Clear the online registration service data of this competition?";
    if (AppMessageBox(question, ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2) !=
        ui::IDYES)
      return;
    {
      CDocLocker lock("TumiExportPressStuff");
      ClearSpiData(doc);
    }
    AppMessageBox("SPI data cleared", ui::MB_ICONINFORMATION);
    return;
  }
  IObjectDialogs* dialogs = doc.GetObjectDialogs();
  // The empty list has to be refused here, because races.front() below needs at least one race.
  if (dialogs == nullptr || doc.GetRaceList().empty()) return;
  std::vector<CCourse*> races;
  for (const auto& race : doc.GetRaceList()) races.push_back(race.get());
  RaceChoice choice;
  choice.chosen = doc.GetSelectedRace() != nullptr ? doc.GetSelectedRace() : races.front();
  std::string pattern;
  if (!dialogs->SelectRaceAndMarker(doc, races, choice, pattern) || choice.chosen == nullptr)
    return;
  CCourse* race = choice.chosen;
  const uint32_t generation = doc.GetRaceGeneration();
  // There is no Cancel: any answer but Yes exports without birth years. The command can still be
  // left at the file chooser.
  const bool birthYears =
      AppMessageBox(g_bLangFR ? "Export des années de naissance ?" : "Export birth years?",
                    ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
  const std::string path =
      AskCustomerExportFile("Press-Result-" + race->m_strName + ".txt", g_strPressFolder);
  if (path.empty()) return;
  const RunnerExportOutcome outcome =
      ExportGermanResults(doc, path, race, generation, birthYears, pattern);
  static_cast<void>(TellExportOutcome(doc, path, outcome, LoadResString(33229, "Export terminé")));
}

// ---------------------------------------------------------------------------------------------
// Triathlon-Liga

std::string GetTriathlonLigaFinishedWord() {
  return GetSettingStringOrCreate(kCustomerExportsSection, "TriathlonLiga.StatusFinished",
                                  "finished");
}

std::string FormatTriathlonLigaLine(const CRunner& runner, const CCourse& race,
                                    const std::string& finished, bool wholeSeconds,
                                    int32_t& replaced) {
  CChrono time = runner.GetOfficialTime();
  // An unset time is left unset; subtracting the start time from it would turn a missing time into
  // a meaningless value.
  if (time.IsSet()) time = time - race.m_startTime;
  const std::string timeText = wholeSeconds ? time.FormatHMS() : time.Format();
  std::string status = finished;
  // The flags override the finished word whether or not the runner has a time, whereas in
  // CUciResultWriter::Line an arrival comes first. With no flag set the word is used, so it does
  // not by itself prove an arrival.
  if (runner.m_bDisqualified != 0)
    status = "DSQ";
  else if (runner.m_bStopped != 0)
    status = "DNF";
  else if (runner.m_bStarted == 0)
    status = "DNS";
  return CustomerExportsInt(runner.m_nBib) + '\t' + CustomerExportsField(runner.Details().m_strLicense, replaced) + '\t' +
         CustomerExportsField(runner.m_strLastName, replaced) + '\t' + CustomerExportsField(runner.m_strFirstName, replaced) +
         '\t' + CustomerExportsField(runner.GetTeamName(), replaced) + '\t' + CustomerExportsField(race.m_strName, replaced) +
         '\t' + timeText + '\t' + CustomerExportsField(status, replaced) + '\t' + CustomerExportsInt(runner.m_wGeneralRank);
}

RunnerExportOutcome WriteTriathlonLiga(CRimboDoc& doc, const std::string& path,
                                       const std::vector<CCourse*>& races, uint32_t generation) {
  RunnerExportOutcome outcome;
  // Read once, so that the status text is cleared under the same condition under which it was set.
  const bool mainView = MainViewShown(doc);
  ui::WaitCursor wait;
  const ExportTextStages stages = GetExportTextStages();
  // The races recomputed and ranked, and the competition copied, under a short hold of the
  // lock; the file is written from the copy with the lock free.
  bool gone = false;
  std::vector<const CCourse*> chosen;
  const std::unique_ptr<CRimboDoc> copy = doc.TakeWorkingCopy(
      "TumiExportTriathlonLiga",
      [&] {
        doc.UndoTeamInversion();
        // The list is searched by address before anything is read from a race. The generation is
        // compared too, since a race found at the same address need not prove that the list is
        // unchanged.
        for (const CCourse* race : races)
          if (!IsRaceListed(doc, race) || doc.GetRaceGeneration() != generation) gone = true;
        if (gone) return;
        if (mainView)
          doc.GetWindows()->SetStatusText(
              LoadResString(33231, "Recalcul des temps et classements..."));
        // Times first, ranks second: the ranks have to be built on the recomputed times.
        if (doc.RecomputeDetectorRaces() && mainView) doc.GetWindows()->RefreshView(true);
        doc.RecomputeRunnerRanks();
      },
      [&](CRimboDoc& taken) {
        // Maps each chosen race to its twin in the copy by position: the race at index 2 of the
        // document is the one at index 2 of `taken`. From here on only the copy's races are used,
        // since its runners point to those.
        const auto& list = doc.GetRaceList();
        for (const CCourse* race : races)
          for (size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == race) chosen.push_back(taken.GetRaceList()[i].get());
        if (!gone && stages.copied) stages.copied();
      });
  // No status text to clear here: the first step returned before setting one.
  if (gone) {
    outcome.status = RunnerExportOutcome::kRaceGone;
    return outcome;
  }
  // Takes the lock itself, so it is called only once the copy is made and the lock is free. Both
  // ways out below call it, or the recalculation text would stay on screen.
  const auto clearStatus = [&] {
    if (!mainView) return;
    CDocLocker lock("TumiExportTriathlonLiga");
    doc.GetWindows()->SetStatusText({});
  };
  // Declared after `copy`, so it ends before the copy is destroyed.
  const CWorkingCopyScope scope(*copy);
  const std::string finished = GetTriathlonLigaFinishedWord();
  CExportTextFile file;
  if (!file.Create(path)) {
    clearStatus();
    outcome.status = RunnerExportOutcome::kCreateFailed;
    return outcome;
  }
  file.Put("Number\tLicense\tLastname\tFirstname\tTeam\tRace\tTime\tStatus\tRanking\n");
  // Lines are grouped by race in the order of the choice, and within a race follow the runner list
  // of the copy.
  for (const CCourse* race : chosen) {
    for (const auto& runner : copy->GetRunnerList()) {
      if (runner->m_pCourse != race) continue;
      file.Put(FormatTriathlonLigaLine(*runner, *race, finished, copy->m_bWholeSeconds != 0,
                                       outcome.replaced) +
               "\n");
      // The hook runs once, after the first line; with no runner in the chosen races it is not
      // called.
      if (++outcome.lines == 1 && stages.writing) stages.writing();
    }
  }
  clearStatus();
  // A failure here changes the status only; the line and replacement counts keep what was reached.
  if (!file.Close()) outcome.status = RunnerExportOutcome::kWriteFailed;
  return outcome;
}

void TumiExportTriathlonLiga(CRimboDoc& doc) {
  if ((IsCtrlDown() && IsShiftDown()) || doc.GetRaceList().empty()) return;
  std::vector<CCourse*> races;
  if (doc.GetRaceList().size() == 1) {
    races.push_back(doc.GetRaceList().front().get());
  } else {
    IObjectDialogs* dialogs = doc.GetObjectDialogs();
    if (dialogs == nullptr) return;
    std::vector<CCourse*> all;
    for (const auto& race : doc.GetRaceList()) all.push_back(race.get());
    RaceChoice choice;
    choice.multiple = true;
    // The current race is ticked in advance, or all of them when none is selected.
    if (CCourse* selected = doc.GetSelectedRace(); selected != nullptr)
      choice.selected.push_back(selected);
    else
      choice.selected = all;
    if (!dialogs->SelectRace(doc, all, choice)) return;
    races = choice.selected;
    // Confirming with nothing ticked gets a message, whereas Cancel above ends silently.
    if (races.empty()) {
      AppMessageBox("No race selected.\nOperation cancelled...", ui::MB_ICONINFORMATION);
      return;
    }
  }
  const uint32_t generation = doc.GetRaceGeneration();
  const std::string path = AskCustomerExportFile("Triathlon-Liga.txt", g_strLigaFolder);
  if (path.empty()) return;
  const RunnerExportOutcome outcome = WriteTriathlonLiga(doc, path, races, generation);
  static_cast<void>(TellExportOutcome(doc, path, outcome, LoadResString(33229, "Export terminé")));
}
