// The club results synthesis and the team rankings as text files.

#include "operations/team_exports.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

#include "controls/app_message_box.h"
#include "document/rimbo_doc.h"
#include "document/working_copy.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "operations/export_support.h"
#include "operations/export_text_options.h"
#include "operations/team_ranking.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "ui/services.h"

namespace {

// The folders chosen at the previous use of each command, for the run of the program.
std::string g_strSynthesisFolder;
std::string g_strTeamRankingFolder;
std::string g_strShortTeamRankingFolder;

// Any marker other than "US" selects the French headers.
bool IsUsResources() { return LoadResString(33251, "") == "US"; }

// Returns a view into the caller's text, which must outlive it. Only spaces and tabs are removed;
// a text made of nothing else comes back empty.
std::string_view TeamExportsTrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

// The outputs are first set to the answer for an unnumbered name, so each early return leaves the
// whole name and 1. `name` must not view the string passed as `club`, which is overwritten while
// `name` is still needed.
void SplitTeamNumber(std::string_view name, std::string& club, int32_t& number) {
  club = std::string(name);
  number = 1;
  // The last dash is the one that counts: "Saint-Denis - 3" gives "Saint-Denis" and 3, while in
  // "Saint-Denis" the dash is followed by no number and the name stays whole.
  const size_t dash = name.rfind('-');
  if (dash == std::string_view::npos) return;
  // "- %d": blanks, then a number, after the last dash.
  std::string_view rest = name.substr(dash + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  size_t digits = 0;
  if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) ++digits;
  const size_t signs = digits;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  // A sign without a digit after it is not a number. What follows the digits is not looked at:
  // "Club A - 2 B" gives 2 as well.
  if (digits == signs) return;
  int32_t value = 0;
  if (std::sscanf(std::string(rest).c_str(), "%d", &value) != 1) return;
  number = value;
  // Drops the blank before the dash, so that "Club A - 2" gives "Club A" without a trailing space.
  club = std::string(TeamExportsTrimBlanks(name.substr(0, dash)));
}

// Eight columns, in the order in which WriteClubSynthesis writes them: two names, five counts, one
// distance. The line end is included.
std::string ClubSynthesisHeader() {
  return IsUsResources()
             ? "Team\tRace\tRegistered\tStarted\tStopped\tDisqualified\tArrived\tTotalDistance\n"
             : "Club\tCourse\tInscrits\tPartis\tAbandons\tDisqualifiés\tArrivés\tParcouru\n";
}

bool WriteClubSynthesis(const CRimboDoc& doc, const std::string& path) {
  // One pass over the runners into counters per club and race, then the lines club by club
  // and race by race, pairs without runner included.
  struct Counts {
    // The counters are independent and one runner can raise several: a runner who started and then
    // stopped counts in registered, started and stopped.
    int32_t registered = 0;
    int32_t started = 0;
    int32_t stopped = 0;
    int32_t disqualified = 0;
    int32_t arrived = 0;
  };
  const auto& races = doc.GetRaceList();
  // A race's position in the list is also its index in each club's row of counters.
  std::unordered_map<const CCourse*, size_t> raceIndex;
  for (size_t i = 0; i < races.size(); ++i) raceIndex.emplace(races[i].get(), i);
  std::unordered_map<const CTeam*, std::vector<Counts>> counts;
  // Every club gets a full row of zeros at once, so the writing loop finds a counter for each pair
  // without a test.
  for (const auto& team : doc.GetTeamList()) counts[team.get()].resize(races.size());
  for (const auto& runner : doc.GetRunnerList()) {
    const auto club = counts.find(runner->m_pTeam);
    const auto race = raceIndex.find(runner->m_pCourse);
    // A runner whose club or race is not in the lists, or who has none, is counted nowhere.
    if (club == counts.end() || race == raceIndex.end()) continue;
    Counts& c = club->second[race->second];
    ++c.registered;
    if (runner->m_bStarted != 0) ++c.started;
    if (runner->m_bStopped != 0) ++c.stopped;
    if (runner->m_bDisqualified != 0) ++c.disqualified;
    if (runner->IsClassified()) ++c.arrived;
  }
  CExportTextFile file;
  // The counting is finished before the file is made, so only the writing is left once it exists.
  if (!file.Create(path)) return false;
  file.Put(ClubSynthesisHeader());
  if (const ExportTextStages stages = GetExportTextStages(); stages.writing) stages.writing();
  int32_t replaced = 0;
  // Goes through the team list again because the map has no order of its own; the lines follow the
  // competition's lists.
  for (const auto& team : doc.GetTeamList()) {
    const std::vector<Counts>& perRace = counts[team.get()];
    const std::string club = CleanExportField(team->m_strName, replaced);
    for (size_t i = 0; i < races.size(); ++i) {
      const Counts& c = perRace[i];
      char numbers[160];
      // The distance covered counts arrived runners only: 12 arrived on a 10.5 km race give
      // 126.000, and those who stopped add nothing.
      std::snprintf(numbers, sizeof numbers, "\t%d\t%d\t%d\t%d\t%d\t%.3f\n", c.registered,
                    c.started, c.stopped, c.disqualified, c.arrived,
                    c.arrived * races[i]->m_dDistance);
      file.Put(club + '\t' + CleanExportField(races[i]->m_strName, replaced) + numbers);
    }
  }
  return file.Close();
}

bool CanExportTeamResults(const CRimboDoc& doc) { return !doc.GetRaceList().empty(); }

// The path is asked first; cancelling ends the command before any copy is made.
void OnTeamResults(CRimboDoc& doc) {
  std::string path;
  if (!AskExportFile(path, g_strSynthesisFolder, LoadResString(32847, "Exporter sous..."), "txt"))
    return;
  bool written = false;
  {
    // Ends with the block, so the wait cursor is gone before a message box opens.
    ui::WaitCursor wait;
    // As every file export: the clubs, not the markers or nation teams swapped in. The file is
    // written from a copy taken under a short hold of the lock.
    CCourse* none = nullptr;
    // The function passed in works on the original document, not on the copy, so the swap is
    // undone in the competition itself. No race is singled out, hence the two null arguments.
    const std::unique_ptr<CRimboDoc> copy =
        TakeExportCopy(doc, "OnTeamResults", nullptr, none, [&doc] { doc.UndoTeamInversion(); });
    const CWorkingCopyScope scope(*copy);
    written = WriteClubSynthesis(*copy, path);
  }
  if (!written) {
    AppMessageBox(MakeWriteFileError(path), ui::MB_ICONEXCLAMATION);
    return;
  }
  AppMessageBox(LoadResString(33229, "Export terminé"), ui::MB_ICONINFORMATION);
}

// ---------------------------------------------------------------------------------------------
// Team rankings

std::string TeamRankingHeader() {
  // Both versions name 45 columns, in the order of the fields in MemberLine; a column added or
  // moved must change in all three places.
  if (IsUsResources())
    return "Team\tTeamCode\tTeamRanking\tTeamSex\tTeamAverage\tTeamTime\tTeamRoundedTime"
           "\tTotalTeamTime\tTotalTeamRoundedTime\tTeamPoints\tTeamReplacement\tLastname"
           "\tFirstname\tSex\tNumber\tLicense\tLicenseType\tAddress1\tAddress2\tZipCode\tTown"
           "\tPhone\tEMail\tBirthYear\tCategory\tCategoryName\tCategoryAbbrev\tNation\tRace"
           "\tDistance\tCompetition\tCompetitionTown\tCompetitionZipCode\tCompetitionDate\tTime"
           "\tSeconds\tRoundedTime\tRoundedSeconds\tRoundedHours\tRanking\tCategoryRanking"
           "\tCSexRanking\tOrganization\tHandicap\tRunnerID\n";
  return "Club\tCode Club\tClassement par Eq.\tSexe Eq.\tMoy. Eq.\tTemps Eq.\tTemps Arrondi Eq."
         "\tTemps Cumulé Eq.\tTemps Cumulé Arrondi Eq.\tPoints Eq.\tRempl.\tNom\tPrénom\tSexe"
         "\tNuméro\tLicence\tType Licence\tAdresse1\tAdresse2\tCode\tVille\tTel\tEMail"
         "\tNaissance\tCatégorie\tNom Catégorie\tAbbrev. Catégorie\tNation\tCourse\tDistance"
         "\tCompetition\tVille Compet.\tCode Ville Compet.\tDate Compet.\tTemps\tNb.Secondes"
         "\tTemps Arrondi\tNb.Secondes Arrondi\tNb.Heures Arrondi\tClassement"
         "\tClassement par Cat.\tClassement par Sexe\tOrganisme\tHandicap\tID\n";
}

namespace {

std::string Int(int64_t value) { return std::to_string(value); }

// The runner must have a team, which holds for the members given by ComputeTeamRanking. The line
// has no line end; the caller adds it.
std::string MemberLine(const CRimboDoc& doc, const TeamRankingRules& rules, const CRunner& r,
                       const CCourse& race, int32_t& replaced) {
  const CTeam& team = *r.m_pTeam;
  const int32_t b = rules.BlockOf(r);
  const bool average = rules.IsAverageMode();
  // The distance that goes with the team time. In average mode that time is one runner's mean, so
  // one distance; otherwise it is a sum over the block: four runners on 10 km make 40 km for the
  // average speed.
  const int32_t size = average ? 1 : rules.BlockSize(b);
  // Indexed by the block, 0 to 2, and used in kind 1 only; every other kind writes "X".
  static constexpr const char* kGroupLetters[] = {"M", "F", "X"};
  CChrono time;
  // Without a start time, or for a runner not classified, the time stays unset, and the individual
  // time columns are all formatted from that unset value.
  if (race.HasStartTime() && r.IsClassified()) time = r.GetOfficialTime() - race.m_startTime;
  // Free text goes through CleanExportField; numbers and formatted times are written directly.
  const auto f = [&](std::string_view text) { return CleanExportField(text, replaced); };
  const std::string sexLabel = GetSexLabel(r.m_wSex);
  char distance[32];
  // Rounded to the metre first: 9.9996 km reads 10.000.
  std::snprintf(distance, sizeof distance, "%.3f",
                static_cast<double>(std::llround(race.m_dDistance * 1000.0)) / 1000.0);
  std::string zip = r.Details().m_strZipCode;
  // The club's postal code stands in for a runner who gave none.
  if (zip.empty()) zip = team.m_strZipCode;
  // In average mode the ranking has moved the sum to TeamTotalTime and left the mean here: members
  // at 30:00 and 34:00 give a total of 1:04:00 and a team time of 32:00.
  const CChrono& teamTime = team.TeamTime(b);
  // Outside the average mode the total is the team time itself.
  const CChrono& totalTime = average ? team.TeamTotalTime(b) : teamTime;
  // The order is that of TeamRankingHeader. The points column stays empty in average mode, and the
  // category number is one more than GetCategory returns.
  std::vector<std::string> fields = {
      f(team.m_strName),
      f(team.m_strFedCode),
      Int(team.TeamRank(b)),
      rules.kind == 1 ? kGroupLetters[b] : "X",
      teamTime.FormatAverage(race.m_dDistance * size),
      teamTime.Format(),
      teamTime.FormatHMS(),
      totalTime.Format(),
      totalTime.FormatHMS(),
      average ? std::string() : Int(team.TeamPoints(b)),
      r.m_bTeamSubstitute != 0 ? "O" : "N",
      f(r.m_strLastName),
      f(r.m_strFirstName),
      sexLabel.empty() ? std::string() : sexLabel.substr(0, 1),
      Int(r.GetBibInRace()),
      f(r.Details().m_strLicense),
      f(r.Details().m_strLicenseType),
      f(r.Details().m_strAddress1),
      f(r.Details().m_strAddress2),
      f(zip),
      f(r.Details().m_strTown),
      f(r.Details().m_strPhone),
      f(r.Details().m_strEmail),
      Int(r.m_wBirthYear),
      Int(r.GetCategory() + 1),
      f(r.GetCategoryName(doc.GetCategories())),
      f(r.GetCategoryAbbreviation(doc.GetCategories())),
      f(r.m_strNation),
      f(race.m_strName),
      distance,
      f(doc.m_strCompetitionName),
      f(doc.m_strTown),
      f(doc.m_strPostalCode),
      f(doc.m_strCompetitionDate),
      time.Format(),
      FormatDecimalComma(time.GetSignedSeconds(), 2),
      time.FormatHMS(),
      Int(time.GetRoundedSeconds()),
      FormatDecimalComma(time.GetHours(), 4),
      Int(r.m_wGeneralRank),
      Int(r.m_wCategoryRank),
      Int(r.m_wSexRank),
      f(r.GetMarkerName()),
      r.GetHandicap().FormatHMSTruncated(),
      f(r.Details().m_strRunnerId),
  };
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    // The tab goes before each field but the first, so the line does not end with one.
    if (i > 0) line += '\t';
    line += fields[i];
  }
  return line;
}

}  // namespace

// `race` must not be null: the long form reads it for every member. It must also belong to `doc`,
// since the ranking picks the runners by comparing their race pointer with it.
bool WriteTeamRanking(CRimboDoc& doc, const std::string& path, CCourse* race, bool shortForm) {
  // As every file export: the clubs, not the markers or nation teams swapped in. Then copies
  // of the clubs and runners, so that the ranking leaves the competition as it is.
  doc.UndoTeamInversion();
  // Must outlive `members`, whose pointers lead into its runners and teams, including the numbered
  // teams added during the ranking.
  CTeamRankingWork work(doc);
  std::vector<CRunner*> members;
  // The last arguments ask for no team limit, no passings of substitutes beyond the team size and
  // no organisation filter. The returned number of teams with a time is not needed here.
  static_cast<void>(
      ComputeTeamRanking(doc, race, work.Runners(), work.Teams(), members, 0, false, {}));
  // Built from the same document as inside ComputeTeamRanking, so BlockOf gives each member the
  // block in which its team was ranked.
  const TeamRankingRules rules = TeamRankingRules::FromCompetition(doc);
  CExportTextFile file;
  if (!file.Create(path)) return false;
  if (const ExportTextStages stages = GetExportTextStages(); stages.writing) stages.writing();
  int32_t replaced = 0;
  if (shortForm) {
    file.Put("Platz\tTeam\tTeamNumber\tZeit\n");
    // The members come team after team in rank order. In kind 1 the mixed teams come first, then
    // the women's, then the men's, and the rank starts again at 1 in each group.
    for (const CRunner* member : members) {
      // One line a team: its first member writes it.
      if (member->m_wTeamRankingValue != 1) continue;
      const CTeam& team = *member->m_pTeam;
      const int32_t b = rules.BlockOf(*member);
      std::string name = team.m_strName;
      int32_t number = 1;
      // Only a grouped ranking adds " - 2" to the names. Otherwise a club that is itself called
      // "Team-2" keeps its full name and gets number 1.
      if (rules.grouped) {
        std::string club;
        SplitTeamNumber(name, club, number);
        name = club;
      }
      file.Put(Int(team.TeamRank(b)) + '\t' + CleanExportField(name, replaced) + '\t' +
               Int(number) + '\t' + team.TeamTime(b).FormatHMS() + '\n');
    }
  } else {
    file.Put(TeamRankingHeader());
    for (const CRunner* member : members)
      file.Put(MemberLine(doc, rules, *member, *race, replaced) + '\n');
  }
  return file.Close();
}

namespace {

// Shared by the two team commands: choose the race, ask for the path, copy under the lock, then
// rank and write from the copy. `folder` is the calling command's own remembered folder.
void RunTeamRankingExport(CRimboDoc& doc, const char* label, bool shortForm, std::string& folder) {
  CCourse* race = nullptr;
  if (!doc.ChooseRace(doc.GetSelectedRace(), race) || race == nullptr) return;
  // Noted before the file dialog, during which the races can change; it is compared again once the
  // copy is taken.
  const uint32_t generation = doc.GetRaceGeneration();
  std::string path = shortForm ? "Short-TeamRk-" + race->m_strName + ".txt" : std::string();
  if (!AskExportFile(path, folder, LoadResString(32847, "Exporter sous..."), "txt")) return;
  bool written = false;
  bool gone = false;
  {
    ui::WaitCursor wait;
    // The ranking is made and written from a copy taken under a short hold of the lock.
    CCourse* only = nullptr;
    // The function passed in decides whether the chosen race still exists. A changed generation is
    // enough to refuse, which also covers a new race placed at the old address. `only` stands for
    // the chosen race within the copy, the one WriteTeamRanking needs.
    const std::unique_ptr<CRimboDoc> copy = TakeExportCopy(doc, label, race, only, [&] {
      const auto& races = doc.GetRaceList();
      gone = doc.GetRaceGeneration() != generation ||
             std::none_of(races.begin(), races.end(),
                          [&](const auto& listed) { return listed.get() == race; });
      // Done only when the export goes on, so a refused export leaves the teams as they are shown.
      if (!gone) doc.UndoTeamInversion();
    });
    const CWorkingCopyScope scope(*copy);
    // When the race is gone nothing is written, and a file already at that path is left alone.
    if (!gone) written = WriteTeamRanking(*copy, path, only, shortForm);
  }
  // Tested before `written`, which is false in this case too and would wrongly blame the file. A
  // successful export shows no message.
  if (gone) {
    AppMessageBox(g_bLangFR ? "La course choisie n'existe plus : rien n'a été exporté."
                            : "The race chosen no longer exists: nothing was exported.",
                  ui::MB_ICONEXCLAMATION);
  } else if (!written) {
    AppMessageBox(MakeWriteFileError(path), ui::MB_ICONEXCLAMATION);
  }
}

}  // namespace

void OnExportTeamClt(CRimboDoc& doc) {
  RunTeamRankingExport(doc, "OnExportTeamClt", false, g_strTeamRankingFolder);
}

// The short form also proposes a file name made from the race's name, where the long form proposes
// none.
void TumiExportTeamClt(CRimboDoc& doc) {
  RunTeamRankingExport(doc, "TumiExportTeamClt", true, g_strShortTeamRankingFolder);
}
