// The club results synthesis and the team rankings as text files.

#include "operations/team_exports.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

#include "controls/app_message_box.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "operations/export_support.h"
#include "services/doc_locker.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "ui/services.h"

namespace {

// The folders chosen at the previous use of each command, for the run of the program.
std::string g_strSynthesisFolder;

bool IsUsResources() { return LoadResString(33251, "") == "US"; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

void SplitTeamNumber(std::string_view name, std::string& club, int32_t& number) {
  club = std::string(name);
  number = 1;
  const size_t dash = name.rfind('-');
  if (dash == std::string_view::npos) return;
  // "- %d": blanks, then a number, after the last dash.
  std::string_view rest = name.substr(dash + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  size_t digits = 0;
  if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) ++digits;
  const size_t signs = digits;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == signs) return;
  int32_t value = 0;
  if (std::sscanf(std::string(rest).c_str(), "%d", &value) != 1) return;
  number = value;
  club = std::string(TrimBlanks(name.substr(0, dash)));
}

std::string ClubSynthesisHeader() {
  return IsUsResources()
             ? "Team\tRace\tRegistered\tStarted\tStopped\tDisqualified\tArrived\tTotalDistance\n"
             : "Club\tCourse\tInscrits\tPartis\tAbandons\tDisqualifiés\tArrivés\tParcouru\n";
}

bool WriteClubSynthesis(const CRimboDoc& doc, const std::string& path) {
  // One pass over the runners into counters per club and race, then the lines club by club
  // and race by race, pairs without runner included.
  struct Counts {
    int32_t registered = 0;
    int32_t started = 0;
    int32_t stopped = 0;
    int32_t disqualified = 0;
    int32_t arrived = 0;
  };
  const auto& races = doc.GetRaceList();
  std::unordered_map<const CCourse*, size_t> raceIndex;
  for (size_t i = 0; i < races.size(); ++i) raceIndex.emplace(races[i].get(), i);
  std::unordered_map<const CTeam*, std::vector<Counts>> counts;
  for (const auto& team : doc.GetTeamList()) counts[team.get()].resize(races.size());
  for (const auto& runner : doc.GetRunnerList()) {
    const auto club = counts.find(runner->m_pTeam);
    const auto race = raceIndex.find(runner->m_pCourse);
    if (club == counts.end() || race == raceIndex.end()) continue;
    Counts& c = club->second[race->second];
    ++c.registered;
    if (runner->m_bStarted != 0) ++c.started;
    if (runner->m_bStopped != 0) ++c.stopped;
    if (runner->m_bDisqualified != 0) ++c.disqualified;
    if (runner->IsClassified()) ++c.arrived;
  }
  CExportTextFile file;
  if (!file.Create(path)) return false;
  file.Put(ClubSynthesisHeader());
  int32_t replaced = 0;
  for (const auto& team : doc.GetTeamList()) {
    const std::vector<Counts>& perRace = counts[team.get()];
    const std::string club = CleanExportField(team->m_strName, replaced);
    for (size_t i = 0; i < races.size(); ++i) {
      const Counts& c = perRace[i];
      char numbers[160];
      std::snprintf(numbers, sizeof numbers, "\t%d\t%d\t%d\t%d\t%d\t%.3f\n", c.registered,
                    c.started, c.stopped, c.disqualified, c.arrived,
                    c.arrived * races[i]->m_dDistance);
      file.Put(club + '\t' + CleanExportField(races[i]->m_strName, replaced) + numbers);
    }
  }
  return file.Close();
}

bool CanExportTeamResults(const CRimboDoc& doc) { return !doc.GetRaceList().empty(); }

void OnTeamResults(CRimboDoc& doc) {
  std::string path;
  if (!AskExportFile(path, g_strSynthesisFolder, LoadResString(32847, "Exporter sous..."), "txt"))
    return;
  bool written = false;
  {
    CDocLocker lock("OnTeamResults");
    // As every file export: the clubs, not the markers or nation teams swapped in.
    doc.UndoTeamInversion();
    written = WriteClubSynthesis(doc, path);
  }
  if (!written) {
    AppMessageBox(MakeWriteFileError(path), ui::MB_ICONEXCLAMATION);
    return;
  }
  AppMessageBox(LoadResString(33229, "Export terminé"), ui::MB_ICONINFORMATION);
}
