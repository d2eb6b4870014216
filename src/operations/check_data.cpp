/*
 * Checks the open competition's runners, races and custom prints for inconsistencies and, as a
 * separate operation, merges runners entered twice. Both write their findings line by line to one
 * text report, which each run empties first, and both hold the document lock while they work. The
 * check returns counters that are turned into a summary for the user, and the report is offered
 * only when at least one anomaly line was counted. Holding Ctrl when the check is called runs the
 * merge instead, after a confirmation. The check corrects no entry but does reorder the runner
 * list, whereas the merge deletes runners and marks the document modified.
 */
#include "operations/check_data.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

#include "controls/app_message_box.h"
#include "controls/dlg_progress.h"
#include "document/doc_format.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "federation/first_names.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/reference_lists.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "platform/files.h"
#include "services/doc_locker.h"
#include "services/file_operations.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "services/window_helpers.h"
#include "ui/services.h"

namespace {

// " : [bib] first last", the way every runner line of the report ends.
std::string RunnerTag(const CRunner& runner) {
  return FormatString(" : [%d] %s %s", runner.m_nBib, runner.m_strFirstName.c_str(),
             runner.m_strLastName.c_str());
}

// The report being written: each line also counts as one anomaly.
class Report {
 public:
  // Keeps a reference, so the counters must outlive the report; the test then returns the same
  // object.
  explicit Report(CheckDataCounters& counters) : m_counters(counters) {}
  // The anomaly is counted even when the report file could not be created and the line is dropped.
  // Counters for one kind of error, such as duplicateBibs, are raised by the caller as well.
  void Anomaly(const std::string& text) {
    AppendCheckDataLine(text);
    ++m_counters.anomalies;
  }
  static std::string Res(int id) { return LoadResString(id, ""); }

 private:
  CheckDataCounters& m_counters;
};

// The progress of the test: a window whose status line shows the titles of the sections run
// so far, the last four, and whose bar goes over the runners again in each section.
class ProgressHistory {
 public:
  // Off the user-interface thread, or when the window cannot be created, m_shown stays false and
  // only the status text follows the test. Cancel is disabled because the test has no way to stop
  // halfway. The range is the number of runners, so a section that steps once per runner fills the
  // bar exactly.
  ProgressHistory(CRimboDoc& doc, int32_t runners) : m_doc(doc), m_window(33181) {
    if (!ui::IsUiThread() || !m_window.Create(nullptr)) return;
    m_shown = true;
    m_window.EnableCancel(false);
    m_window.SetRange(0, runners);
    m_window.SetPos(0);
  }
  void Title(const std::string& title) {
    m_text = m_text.empty() ? title : m_text + "\n" + title;
    // Cuts the history at each title, so it never grows past four lines. A title that starts with
    // a line break adds an empty piece, which KeepLastLines drops, so it still takes one line.
    m_text = KeepLastLines(m_text, 4);
    if (IDocumentWindows* windows = m_doc.GetWindows()) windows->SetStatusText(title);
    if (!m_shown) return;
    m_window.SetStatus(m_text);
    m_window.SetPos(0);
  }
  /// One more runner visited in the section.
  void Step() {
    if (m_shown) m_window.OffsetPos(1);
  }

 private:
  CRimboDoc& m_doc;
  CDlgProgress m_window;
  bool m_shown = false;
  std::string m_text;
};

bool CategoryHolds(int32_t year, uint16_t from, uint16_t to) {
  const int32_t low = from == 0 ? -14000 : from;
  const int32_t high = to == 0 ? 14000 : to;
  return year >= low && year <= high;
}

}  // namespace

// The check and the purge of duplicates share this path, so whichever runs last replaces the
// other's report.
std::string GetCheckDataPath() { return GetLogFilesFolder() + "/CheckData.txt"; }

// An empty text is a command, not a blank line: it empties the report, or creates it, and writes
// nothing. Callers must send it once before their first line, otherwise the new lines follow those
// of an earlier run, or are dropped when no file exists.
void AppendCheckDataLine(std::string_view text) {
  const std::string path = GetCheckDataPath();
  if (text.empty()) {
    static_cast<void>(platform::CreateFolders(GetLogFilesFolder()));
    // The file of an earlier check gives way to an empty one only once that one exists whole.
    if (!platform::ReplaceFileAtomically(path, {})) {
      const bool fr = LoadResString(33251, "") == "FR";
      AppMessageBox(
          FormatString(fr ? " Erreur de création du fichier [%s]" : "Error creating file [%s]",
                       path.c_str()),
          ui::MB_OK);
    }
    return;
  }
  if (!platform::FileExists(path)) return;  // lines after a failed creation are lost quietly
  // The file is opened and closed for each line, so the report can be handed to a viewer as soon
  // as the last call returns. Binary mode keeps the line ends that ToCrLf made; text mode on
  // Windows would add a second carriage return to each.
  std::ofstream out(platform::ToFsPath(path), std::ios::binary | std::ios::app);
  if (out) out << ToCrLf(text) << "\r\n";
}

// With n = 4, five lines a to e give b to e, joined without a trailing line break. Fewer than n
// lines come back whole, and n of 0 or less gives an empty text.
std::string KeepLastLines(std::string_view text, int n) {
  std::vector<std::string> lines;
  SplitString(text, "\n", lines);
  // SplitString skips empty pieces; the lines of a history are never empty.
  size_t first = lines.size() > static_cast<size_t>(std::max(n, 0))
                     ? lines.size() - static_cast<size_t>(std::max(n, 0))
                     : 0;
  std::string out;
  for (size_t i = first; i < lines.size(); ++i) {
    if (i > first) out += "\n";
    out += lines[i];
  }
  return out;
}

// The lock is held for the whole test, since the sections walk m_runners and sort it in place.
// Each section sets a title, visits its items, then writes lines and raises counters. Callers
// should not rely on the order of m_runners being the same afterwards.
CheckDataCounters CRimboDoc::RunConsistencyTest() {
  CDocLocker lock("OnCheckBase");
  CheckDataCounters counters;
  Report report(counters);
  ProgressHistory progress(*this, static_cast<int32_t>(m_runners.size()));
  const std::string title = Report::Res(33181);

  AppendCheckDataLine("");
  AppendCheckDataLine("************ " + title + " ************\n");

  // Licence numbers entered twice: each pair is reported from both sides.
  progress.Title(Report::Res(33182));
  std::map<std::string, std::vector<const CRunner*>> byLicence;
  for (const auto& runner : m_runners) {
    // Only licences that begin with a digit are grouped. A runner with an empty or other licence
    // finds no group in the next loop and is passed over there.
    const std::string& licence = runner->Details().m_strLicense;
    if (!licence.empty() && licence[0] >= '0' && licence[0] <= '9')
      byLicence[licence].push_back(runner.get());
  }
  for (const auto& a : m_runners) {
    progress.Step();
    const auto group = byLicence.find(a->Details().m_strLicense);
    if (group == byLicence.end()) continue;
    // A group holds the runner itself, which is skipped. Two runners sharing a licence give two
    // lines, three give six; the summary halves this count to show pairs.
    for (const CRunner* b : group->second) {
      if (b == a.get()) continue;
      report.Anomaly("** " + Report::Res(33183) +
                     FormatString(" : %s\n\t[%d] %s %s\n\t[%d] %s %s",
                                  a->Details().m_strLicense.c_str(), a->m_nBib,
                                  a->m_strFirstName.c_str(), a->m_strLastName.c_str(), b->m_nBib,
                                  b->m_strFirstName.c_str(), b->m_strLastName.c_str()));
      ++counters.duplicateLicenceLines;
    }
  }

  // Bibs entered twice.
  progress.Title(Report::Res(33184));
  // Sorting brings equal bibs side by side, so comparing each runner with the one before is
  // enough.
  SortRunners(RunnerSortByBib, nullptr);
  int32_t previousBib = 0;
  for (const auto& runner : m_runners) {
    progress.Step();
    // Bib 0 means no bib and is never a duplicate. Three runners with bib 12 give two lines, one
    // for each runner after the first.
    if (runner->m_nBib != 0 && runner->m_nBib == previousBib) {
      report.Anomaly("** " + Report::Res(33185) + FormatString(" : %d\n", runner->m_nBib));
      ++counters.duplicateBibs;
    }
    previousBib = runner->m_nBib;
  }

  // Names entered twice with the same birth year.
  progress.Title("\nVérification des noms en double");
  // This section also compares neighbours only, so it needs the list sorted by name and no longer
  // by bib.
  SortRunners(RunnerSortByName, nullptr);
  std::string previousKey;
  std::string previousRace;
  uint16_t previousYear = 0;
  int32_t previous = 0;
  for (const auto& runner : m_runners) {
    progress.Step();
    const std::string race =
        runner->m_pCourse != nullptr ? runner->m_pCourse->m_strName : std::string("<no-race>");
    const std::string key = runner->m_strLastName + " " + runner->m_strFirstName;
    // Case and accents are ignored, so "Lefèvre Zoé" and "LEFEVRE ZOE" are the same name. The
    // birth year must match too, and two runners who both have none count as matching.
    if (CompareNoCaseNoAccent(key, previousKey) == 0 && runner->m_wBirthYear == previousYear) {
      std::string line = "** " + Report::Res(33343) +
                         FormatString(" : [%d] - [%d] : %s", previous, runner->m_nBib, key.c_str());
      // Races are compared by name. Two runners without a race both carry "<no-race>" and are
      // therefore reported as being in the same one.
      if (race == previousRace)
        line += LangText(" and in the same race (", " et dans la même course (") + race + ")";
      else
        line += LangText(" and in 2 different races (", " et dans 2 courses différentes (") + race +
                LangText(" and ", " et ") + previousRace + ")";
      report.Anomaly(line);
      ++counters.duplicateNames;
    }
    previousKey = key;
    previousRace = race;
    previousYear = runner->m_wBirthYear;
    previous = runner->m_nBib;
  }

  RecomputeRunnerRanks();

  // Each runner on its own.
  progress.Title(Report::Res(33186));
  for (const auto& r : m_runners) {
    progress.Step();
    const CRunner& runner = *r;
    ++counters.registered;
    if (runner.m_nBib == 0) ++counters.withoutBib;
    const CCourse* race = runner.m_pCourse;
    // The checks below read the race, so a runner without one leaves the loop here. Such a runner
    // counts as registered but not as arrived, even with a finish.
    if (race == nullptr) {
      report.Anomaly("** " + Report::Res(33187) + RunnerTag(runner));
      ++counters.withoutRace;
      continue;
    }
    const bool classified = runner.IsClassified();
    // The missing start is tested first, so a classified runner's time is compared only with a
    // start that exists, and a runner gets one of the two lines at most. A time equal to the start
    // also counts as before it.
    if (classified && !race->HasStartTime()) {
      report.Anomaly("** " + Report::Res(33188) + RunnerTag(runner));
      ++counters.arrivedRaceNotStarted;
    } else if ((classified && runner.GetOfficialTime() <= race->m_startTime) ||
               runner.HasPassingBeforeStart()) {
      // A passing before the start is kept but ranks nothing: the timekeeper must see it.
      report.Anomaly("** " + Report::Res(33189) + RunnerTag(runner));
      ++counters.arrivedBeforeStart;
    }
    if (runner.m_pTeam != nullptr && runner.Details().m_strLicense.empty())
      ++counters.clubWithoutLicence;
    if (classified) ++counters.arrived;
    if (race->m_wDetectorCount > 0) {
      std::string reason;
      const int32_t code = runner.CheckDetections(reason);
      // Codes 1, 2 and 3 each have their message; for another code id stays 0 and nothing is
      // reported. The reason text that CheckDetections fills is not used here.
      const int id = code == 1 ? 33192 : code == 2 ? 33190 : code == 3 ? 33191 : 0;
      if (id != 0) {
        report.Anomaly("** PRO: " + Report::Res(id) + RunnerTag(runner));
        ++counters.splitAnomalies;
      }
    }
    // Sex 2 and the first names "." and "-" are left out of the comparison. Of the results of
    // CheckFirstNameSex, only 2 and 3 give a line, each with its own message, ending with the sex
    // recorded for the runner.
    if (runner.m_wSex != 2 && runner.m_strFirstName != "." && runner.m_strFirstName != "-") {
      const int32_t check = CheckFirstNameSex(runner.m_strFirstName, runner.m_wSex);
      const std::string sex = Report::Res(runner.m_wSex == 0 ? 32999 : 33000);
      if (check == 2 || check == 3) {
        report.Anomaly("** " + Report::Res(check == 2 ? 33195 : 33194) +
                       FormatString(check == 2 ? " : [%d] %s %s -> %s" : " : [%d] %s %s  -> %s",
                           runner.m_nBib, runner.m_strFirstName.c_str(),
                           runner.m_strLastName.c_str(), sex.c_str()));
        ++counters.firstNames;
      }
    }
  }

  // Categories against the birth years.
  progress.Title(Report::Res(33196));
  for (const auto& r : m_runners) {
    progress.Step();
    const CRunner& runner = *r;
    const CCategoryTable& table = runner.GetCategoryTable(m_categories);
    // Only tables that work on birth years can be checked here, and a birth year of 0 means that
    // none was entered.
    if (!table.UseBirthYears() || runner.m_wBirthYear == 0) continue;
    // A year below 100 is taken as 19xx, so 85 becomes 1985, to compare with the table's limits.
    const int32_t year = runner.m_wBirthYear < 100 ? runner.m_wBirthYear + 1900 : runner.m_wBirthYear;
    int found = -1;
    // The first category that holds the year wins and ends the loop, so where ranges overlap the
    // lower index counts. A category with both limits at 0 is skipped: CategoryHolds would take it
    // as open at both ends and match every runner.
    for (int i = 0; i < 25 && found < 0; ++i) {
      const uint16_t from = table.GetYearFrom(runner.m_wSex, i);
      const uint16_t to = table.GetYearTo(runner.m_wSex, i);
      if (from == 0 && to == 0) continue;
      if (CategoryHolds(year, from, to)) found = i;
    }
    // Two different messages share one counter: no category holds the year, or one does but it is
    // not the runner's own.
    if (found < 0) {
      report.Anomaly("** " + Report::Res(33198) + RunnerTag(runner));
      ++counters.category;
    } else if (found != runner.GetCategory()) {
      report.Anomaly("** " + Report::Res(33197) + RunnerTag(runner));
      ++counters.category;
    }
  }

  // Nation codes missing from the nations list.
  progress.Title(LangText("Verifying runners nation", "Vérification des nationalités"));
  std::string nationsFile = LoadResString(33302, "Nations.txt");
  // Covers a resource that exists but is empty, where the default given to LoadResString may not
  // apply; without a file name the path would point at the folder.
  if (nationsFile.empty()) nationsFile = "Nations.txt";
  const std::string nationsPath = GetDataFolder() + "/Data/" + nationsFile;
  // Without a list no nation code can be known: one line says so, instead of one per runner
  // that would bury the real errors.
  const bool nationsListed = LoadNationsFile(nationsPath, true) > 0;
  const bool anyNation = std::any_of(m_runners.begin(), m_runners.end(),
                                     [](const auto& r) { return !r->m_strNation.empty(); });
  // The line is written only when some runner has a nation, so a competition that records none
  // gets no anomaly for a missing list.
  if (!nationsListed && anyNation) {
    report.Anomaly(FormatString(
        LangText("** Nations list [%s] missing or empty: the runners' nations are not checked",
                 "** Liste des nations [%s] absente ou vide : les nationalités ne sont pas "
                 "vérifiées"),
        nationsPath.c_str()));
    ++counters.other;
  }
  for (const auto& r : m_runners) {
    progress.Step();
    // The progress step comes before this test, so the bar still fills when nothing can be
    // checked. An empty nation is accepted; otherwise the code must equal a listed one exactly,
    // case included.
    if (!nationsListed || r->m_strNation.empty()) continue;
    bool known = false;
    for (const auto& nation : GetNationList())
      if (nation->m_strCode == r->m_strNation) known = true;
    if (!known) {
      report.Anomaly(FormatString(LangText("** Nation unknown (%s) for runner : [%d] %s %s",
                              "** Nationalité inconnue (%s) pour le coureur : [%d] %s %s"),
                         r->m_strNation.c_str(), r->m_nBib, r->m_strFirstName.c_str(),
                         r->m_strLastName.c_str()));
      ++counters.other;
    }
  }
  // The list was loaded for this section only and is emptied once the last runner is checked.
  ClearNationList();

  progress.Title(Report::Res(33199));
  for (const auto& race : m_courses) {
    bool used = false;
    for (const auto& r : m_runners)
      if (r->m_pCourse == race.get()) {
        used = true;
        break;
      }
    // Counted for the summary without a report line, so a race without runners does not by itself
    // make OnCheckBase offer the report.
    if (!used) ++counters.racesWithoutRunner;
  }
  progress.Title(Report::Res(33200));

  // Custom prints naming detectors that no race has.
  progress.Title("Test user defined printings");
  const std::string arrival = LoadResString(32879, "Arrivée");
  for (const auto& print : m_customPrints) {
    std::string start = print->m_strFromDetector;
    std::string end = print->m_strToDetector;
    // One leading '*' is not part of the detector's name and must go before the comparisons and
    // FindDetector.
    if (!start.empty() && start[0] == '*') start.erase(0, 1);
    if (!end.empty() && end[0] == '*') end.erase(0, 1);
    const bool noneStart = start == "<None>" || start == "<Aucun>";
    const bool noneEnd = end == "<None>" || end == "<Aucun>";
    // "Départ" is accepted only as a start and "Arrivée", or its translated name, only as an end.
    // The "none" names are accepted at both ends, in either language whatever the program's own.
    bool startOk = noneStart || start == "Départ";
    bool endOk = noneEnd || end == "Arrivée" || end == arrival;
    for (const auto& race : m_courses) {
      if (startOk && endOk) break;
      // A single race without detectors is enough to accept both names, whatever the other races
      // hold.
      if (race->m_wDetectorCount == 0) {
        startOk = endOk = true;
        break;
      }
      // Each end is looked up on its own, so the start may be found in one race and the end in
      // another. An end already accepted is not looked up again.
      if (!startOk && !noneStart && race->FindDetector(start) != nullptr) startOk = true;
      if (!endOk && !noneEnd && race->FindDetector(end) != nullptr) endOk = true;
    }
    // One pass per end, so a print with two unknown detectors gives two lines.
    for (const auto& [ok, name] : {std::pair{startOk, start}, std::pair{endOk, end}}) {
      if (ok) continue;
      std::string text = LoadResString(33480, "Unknown detector [%s] in user defined printing");
      const size_t at = text.find("%s");
      // The name is put in as plain text rather than through a format call, so a '%' in it is kept
      // as it is.
      if (at != std::string::npos) text.replace(at, 2, name);
      report.Anomaly("** " + text + " : <" + print->m_strTitle + ">");
      ++counters.other;
    }
  }
  if (IDocumentWindows* windows = GetWindows()) windows->SetStatusText("");

  counters.recordedTimes = static_cast<int32_t>(m_pushedTimes.size());
  counters.reservedTimes = static_cast<int32_t>(m_reservedTimes.size());
  return counters;
}

// The two language texts share one argument list, so their numbers must stay in the same order and
// of the same type. Licence lines are halved because each pair was reported from both sides: 2
// lines show as 1. The split-time line appears only when withDetectors is set.
std::string FormatCheckDataSummary(const CheckDataCounters& c, bool withDetectors) {
  std::string text = FormatString(
      LangText(
          "%d\t Registered runner(s)\n%d\t Runner(s) without bib number\n%d\t Arrived "
          "runner(s)\n%d\t "
          "Runner(s) with a club but without any license\n\n%d\t Recorded time(s)\n%d\t Reserved "
          "time(s)\n\n%d\t Doubled runner name\n%d\t Doubled runner bib number(s)\n%d\t Doubled "
          "runner licence number(s)\n%d\t Runner(s) without any race\n%d\t Arrived runner(s), but "
          "in "
          "a race not yet started\n%d\t Arrived runner(s) before their race started\n%d\t "
          "Runner(s) "
          "in wrong category / Year of birth\n%d\t Race(s) without runner\n",
          "%d\t Inscrit(s)\n%d\t Sans dossard\n%d\t Arrivé(s)\n%d\t Avec club mais sans "
          "licence\n\n%d\t "
          "Temps enregistré(s)\n%d\t Temps réservé(s)\n\n%d\t Nom(s) en double\n%d\t Dossard(s) en "
          "double\n%d\t Licence(s) en double\n%d\t Coureur(s) sans course\n%d\t Coureur(s) "
          "arrivé(s) "
          "dans une course non démarrée\n%d\t Coureur(s) arrivé(s) avant le départ de leur "
          "course\n%d\t Coureur(s) dans mauvaise catégorie / année de naissance\n%d\t Course(s) "
          "sans "
          "coureurs\n"),
      c.registered, c.withoutBib, c.arrived, c.clubWithoutLicence, c.recordedTimes, c.reservedTimes,
      c.duplicateNames, c.duplicateBibs, c.duplicateLicenceLines / 2, c.withoutRace,
      c.arrivedRaceNotStarted, c.arrivedBeforeStart, c.category, c.racesWithoutRunner);
  if (withDetectors)
    text += FormatString(LangText("%d\t Abnormalities in split times\n", "%d\t Anomalie(s) temps intermédiaires\n"),
                c.splitAnomalies);
  text += FormatString(LangText("%d\t Other error(s)", "%d\t Autre(s) erreur(s)"), c.other);
  return text;
}

void CRimboDoc::OnCheckBase() {
  if (IsCtrlDown()) {
    PurifyDoubleRunners();
    return;
  }
  CheckDataCounters counters;
  {
    // The inner block ends the wait cursor before the message boxes open, which is why the
    // counters are declared outside it.
    ui::WaitCursor wait;
    counters = RunConsistencyTest();
  }
  const std::string summary = FormatCheckDataSummary(counters, m_bHasDetections != 0);
  AppendCheckDataLine("\n*************** " + LoadResString(33201, "") + " ***************\n");
  // The questions come once the lock is given back: detections go on meanwhile.
  AppMessageBox(summary, ui::MB_ICONINFORMATION);
  // The question is asked only when there are anomalies, and the file is looked for after a yes,
  // so nothing is opened when the report could not be created.
  if (counters.anomalies != 0 &&
      AppMessageBox(LoadResString(32819, "Anomalies were found...\nDo you want to see the "
                                         "details of the test?"),
                    ui::MB_ICONQUESTION | ui::MB_YESNO) == ui::IDYES &&
      platform::FileExists(GetCheckDataPath())) {
    static_cast<void>(ShellOpen(GetCheckDataPath()));
  }
}

// Merges runners whose entries agree and returns how many were removed. The work is done on
// indices into m_runners, so the list must keep its order and size until keptList is built. By
// then each index is either in kept or marked in deleted, never both, so no runner is lost or
// moved twice.
int32_t CRimboDoc::PurgeDuplicateRunners() {
  CDocLocker lock("PurifyDoubleRunners");
  const size_t initial = m_runners.size();
  AppendCheckDataLine("");
  AppendCheckDataLine("************ SUPPRESSION DES DOUBLONS ************\n");
  std::vector<bool> grouped(initial, false);
  std::vector<bool> deleted(initial, false);
  std::vector<size_t> kept;
  int32_t removed = 0;
  for (size_t a = 0; a < initial; ++a) {
    if (grouped[a]) continue;
    grouped[a] = true;
    CRunner& first = *m_runners[a];
    std::vector<size_t> group{a};
    for (size_t b = a + 1; b < initial; ++b) {
      if (grouped[b]) continue;
      const CRunner& other = *m_runners[b];
      // All eight fields must be equal, with case and accents counting, which is far stricter than
      // the name check of the consistency test. Entries that differ only by bib are therefore
      // different runners here.
      if (other.m_strLastName == first.m_strLastName &&
          other.m_strFirstName == first.m_strFirstName && other.m_wSex == first.m_wSex &&
          other.m_wBirthYear == first.m_wBirthYear && other.m_wBirthMonth == first.m_wBirthMonth &&
          other.m_wBirthDay == first.m_wBirthDay && other.m_nBib == first.m_nBib &&
          other.Details().m_strRunnerId == first.Details().m_strRunnerId) {
        grouped[b] = true;
        group.push_back(b);
      }
    }
    if (group.size() == 1) {
      kept.push_back(a);
      continue;
    }
    size_t total = 0;
    for (size_t i : group) total += m_runners[i]->m_passings.size();
    // With no passing in the whole group, nothing tells which entry to keep, so all of them stay
    // and only a line is written.
    if (total == 0) {
      AppendCheckDataLine(
          FormatString("Coureur en double mais aucun des coureurs n'a de détection  %-3d : %s %s\n",
              first.m_nBib, first.m_strLastName.c_str(), first.m_strFirstName.c_str()));
      kept.insert(kept.end(), group.begin(), group.end());
      continue;
    }
    // The first entry of the group survives and takes over the others' passings. With 2 passings
    // in the first and 3 in the second, the first ends with 5 and the second is marked deleted.
    for (size_t g = 1; g < group.size(); ++g) {
      CRunner& ghost = *m_runners[group[g]];
      for (auto& passing : ghost.m_passings) first.m_passings.push_back(std::move(passing));
      // Moving leaves emptied entries in the vector. The ghost stays in m_runners until the list
      // is replaced, so they are cleared at once.
      ghost.m_passings.clear();
      AppendCheckDataLine(FormatString("Suppression coureur fantôme %-3d (%d détections) %s %s",
                              ghost.m_nBib, static_cast<int>(total), ghost.m_strLastName.c_str(),
                              ghost.m_strFirstName.c_str()));
      deleted[group[g]] = true;
      ++removed;
    }
    // The passings taken over were added at the end, so the merged list has to be put in order
    // again.
    first.SortPassings();
    kept.push_back(a);
  }
  AppendCheckDataLine(FormatString("Initialement : %d coureurs. Reste %d coureurs uniques",
                          static_cast<int>(initial), static_cast<int>(kept.size())));
  std::vector<CItem*> gone;
  for (size_t i = 0; i < initial; ++i)
    if (deleted[i]) gone.push_back(m_runners[i].get());
  // The rows must go while the runners still exist, since the windows are given their pointers;
  // after the list is replaced those would dangle.
  if (m_pWindows && !gone.empty()) m_pWindows->RemoveItemRows(gone);
  CRunnerList keptList;
  keptList.reserve(kept.size());
  // Ownership moves to the new list, leaving the old one with only the deleted runners, so
  // m_runners must not be read between this loop and the assignment. Groups kept whole were added
  // together, so the order of the runners can change.
  for (size_t i : kept) keptList.push_back(std::move(m_runners[i]));
  m_runners = std::move(keptList);  // the merged duplicates are freed here
  DozRecompute();
  // Runners were deleted and passings moved: without the mark the purge is lost on close.
  if (removed != 0) SetModifiedFlag();
  if (m_pWindows) m_pWindows->RefreshView(false);
  return removed;
}

// The lock is taken only inside the purge, after the answer, so the question does not hold up
// other threads. The report is opened even when nothing was removed, as it also lists duplicates
// that were left in place.
void CRimboDoc::PurifyDoubleRunners() {
  if (AppMessageBox("Souhaitez-vous supprimer les coureurs en double ?",
                    ui::MB_ICONQUESTION | ui::MB_YESNO) != ui::IDYES)
    return;
  static_cast<void>(PurgeDuplicateRunners());
  if (platform::FileExists(GetCheckDataPath())) static_cast<void>(ShellOpen(GetCheckDataPath()));
}
