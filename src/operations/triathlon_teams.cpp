// The triathlon team ranking and its data file.

#include "operations/triathlon_teams.h"

#include <algorithm>
#include <cstdio>

#include "controls/app_message_box.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "model/team.h"
#include "model/team_sort.h"
#include "operations/export_support.h"
#include "operations/team_ranking.h"
#include "services/doc_locker.h"
#include "services/text_utils.h"
#include "services/window_helpers.h"
#include "ui/services.h"

namespace {

// Lies outside the sexes 0 to 2, so a team that no runner has touched keeps it, falls to the
// default case of IsValidTeam and is left out.
constexpr uint16_t kNoSex = 0xFFFF;

// The folder of the previous data file, for the run of the program.
std::string g_strTriathlonCsvFolder;

bool IsIncluded(const CRunner& runner) {
  return runner.m_pTeam != nullptr && runner.m_pTeam->m_bInTeamRanking == 1;
}

// The team's sex comes from all its runners but the counts only from classified ones. Two men and
// one woman pass as mixed; three classified men with one unclassified woman also make a mixed
// team, but it fails because its women count is 0.
bool IsValidTeam(const CTeam& team) {
  const int32_t men = team.CountedMembers(0);
  const int32_t women = team.CountedMembers(1);
  switch (team.TriathlonSex()) {
    case 0:
      return men >= 3 && team.m_bInTeamRanking != 0;
    case 1:
      return women >= 3 && team.m_bInTeamRanking != 0;
    case 2:
      return men + women >= 3 && men >= 1 && women >= 1;
    default:
      return false;
  }
}

CChrono RaceTime(const CRunner& runner, const CCourse& race) {
  return runner.GetOfficialTime() - race.m_startTime;
}

}  // namespace

// Works in place: it re-sorts both lists and writes into the teams. The pointers in `outRunners`
// belong to `runners` and last only as long as that list. Returns the number of teams formed, each
// adding exactly three runners to `outRunners`; a null race clears the results and gives 0.
int32_t BuildTriathlonTeamRanking(const CRimboDoc& doc, CCourse* race, CRunnerList& runners,
                                  CTeamList& teams, std::vector<CRunner*>& outRunners,
                                  std::string_view filter) {
  outRunners.clear();
  // Fresh results, ranks included: no team keeps a rank of an earlier ranking.
  for (const auto& team : teams) {
    for (int32_t b = 0; b < 3; ++b) {
      team->TeamTime(b).Clear();
      team->TeamPoints(b) = 0;
      team->FirstArrivalTime(b).Clear();
      team->LastArrivalTime(b).Clear();
      team->LastButOneArrivalTime(b).Clear();
      team->CountedMembers(b) = 0;
      team->TeamRank(b) = 0;
    }
    team->TriathlonSex() = kNoSex;
    team->TriathlonTeamValid() = 1;
  }
  if (race == nullptr) return 0;
  const auto matches = [&](const CRunner& runner) {
    return filter.empty() || MatchWildcard(filter, runner.GetMarkerName());
  };
  // Results and ranks of the race's runners.
  race->RecomputeRunnerResults(runners);
  static constexpr int32_t kRankKinds[] = {RunnerSortByCategory, RunnerSortBySex,
                                           RunnerSortByTime};
  // A return of 0 from the combined sort makes the three kinds run one after the other instead.
  if (ZelSortRunnersGeneral(doc.GetRaceList(), runners, kRankKinds) == 0)
    for (const int32_t kind : kRankKinds) ZelSortRunners(doc.GetRaceList(), runners, kind, nullptr);

  // The sex of each team, from all its runners; its classified runners per sex.
  for (const auto& runner : runners) {
    if (runner->m_pCourse != race || !matches(*runner) || runner->m_pTeam == nullptr ||
        runner->m_pTeam->m_bInTeamRanking == 0)
      continue;
    CTeam& team = *runner->m_pTeam;
    runner->m_bTeamSubstitute = 0;
    // An unclassified runner adds nothing here but still shapes the team's sex below.
    if (runner->IsClassified()) ++team.CountedMembers(GetTeamGroupOfSex(runner->m_wSex));
    // The first runner sets the sex and a different one turns it to 2. From then on it stays 2,
    // since a later man or woman differs from 2 and sets 2 again.
    if (team.TriathlonSex() == kNoSex)
      team.TriathlonSex() = runner->m_wSex;
    else if (team.TriathlonSex() != runner->m_wSex)
      team.TriathlonSex() = 2;
  }
  // Must follow the whole loop above, because counts and sex are final only once every runner has
  // been seen.
  for (const auto& team : teams) team->TriathlonTeamValid() = IsValidTeam(*team) ? 1 : 0;

  // The grouping below needs each team's runners side by side, and takes their order within the
  // team as the order of merit.
  ZelSortRunners(doc.GetRaceList(), runners, RunnerSortByTeam, nullptr);
  std::vector<CRunner*> accepted;
  for (const auto& runner : runners) {
    // IsIncluded tests the team pointer for null, so it has to stay ahead of the validity test
    // that dereferences it.
    if (runner->IsClassified() && IsIncluded(*runner) &&
        runner->m_pTeam->TriathlonTeamValid() != 0 && runner->m_pCourse == race &&
        matches(*runner))
      accepted.push_back(runner.get());
  }

  // Teams of three: a mixed team is timed on its first member of the other sex when that one
  // comes after the third, and the members between are left out.
  std::vector<std::pair<CTeam*, std::vector<CRunner*>>> formed;
  size_t begin = 0;
  while (begin < accepted.size()) {
    CTeam* team = accepted[begin]->m_pTeam;
    size_t end = begin;
    while (end < accepted.size() && accepted[end]->m_pTeam == team) ++end;
    const size_t count = end - begin;
    const uint16_t sex = team->TriathlonSex();
    std::vector<CRunner*> kept;
    if (sex == 2) {
      // Index, within the team, of the first member whose sex differs from the leader's; it equals
      // `count` when there is none.
      size_t other = 1;
      while (other < count && accepted[begin + other]->m_wSex == accepted[begin]->m_wSex) ++other;
      // Index 2 is the third member, the earliest that can complete a team. M F M gives other = 1
      // and timed = 2; M M M M F gives other = 4 and timed = 4, so members 1, 2 and 5 are kept and
      // the fifth sets the time.
      const size_t timed = std::max<size_t>(other, 2);
      // Rejects a pair such as M F (timed = 2, count = 2) as well as a run with no second sex.
      if (timed < count) {
        kept = {accepted[begin], accepted[begin + 1], accepted[begin + timed]};
        team->TeamTime(2) = RaceTime(*accepted[begin + timed], *race);
      }
    } else if (count >= 3 && sex <= 1) {
      kept.assign(accepted.begin() + static_cast<std::ptrdiff_t>(begin),
                  accepted.begin() + static_cast<std::ptrdiff_t>(begin + 3));
      // For sexes 0 and 1 the sex value doubles as the block index.
      team->TeamTime(sex) = RaceTime(*accepted[begin + 2], *race);
    }
    if (!kept.empty()) formed.emplace_back(team, std::move(kept));
    begin = end;
  }

  // Mixed teams, then women's, then men's, each by team time.
  for (const int32_t block : {2, 1, 0}) {
    // Reorders `teams` by the times set above, so ranks can be handed out by walking the list.
    // `formed` holds team pointers, not positions, and is unaffected.
    SortTeams(runners, teams, 4 + block, nullptr);
    uint16_t rank = 0;
    for (const auto& team : teams) {
      if (team->TriathlonSex() != block || team->TriathlonTeamValid() == 0) continue;
      const auto found = std::find_if(formed.begin(), formed.end(),
                                      [&](const auto& f) { return f.first == team.get(); });
      if (found == formed.end()) continue;
      // Teams skipped above use up no rank, and equal times still get successive ranks.
      team->TeamRank(block) = ++rank;
      outRunners.insert(outRunners.end(), found->second.begin(), found->second.end());
    }
  }
  // Otherwise the list would be left in the order of the men's sort, the last one run.
  SortTeams(runners, teams, 0, nullptr);
  return static_cast<int32_t>(formed.size());
}

// One tab-separated row per runner, without a header: name, sex, bib, own time, team, team rank,
// block label, team time. The three rows of a team repeat its rank and time. Each runner must have
// a team, which the ranking ensures. No runners gives an empty string, which the export takes as
// no complete team.
std::string FormatTriathlonTeamCsv(const CRimboDoc& doc, const std::vector<CRunner*>& runners) {
  const bool rounded = doc.m_bWholeSeconds != 0;
  static constexpr const char* kSexLetters[] = {"M", "F", "X"};
  static constexpr const char* kBlockLabels[] = {"MASC", "FEM", "MIXTE"};
  std::string text;
  for (const CRunner* runner : runners) {
    const CTeam& team = *runner->m_pTeam;
    const int32_t block = GetTeamGroupOfSex(team.TriathlonSex());
    const std::string name = runner->m_strLastName + " " + runner->m_strFirstName;
    const std::string time = rounded ? runner->GetRaceTimeSecondsText("??:??:??")
                                     : runner->GetRaceTimeText("??:??:??.??");
    const CChrono& teamTime = team.TeamTime(block);
    char bib[16];
    std::snprintf(bib, sizeof bib, "%d", runner->m_nBib);
    text += name + '\t' + kSexLetters[GetTeamGroupOfSex(runner->m_wSex)] + '\t' + bib + '\t' +
            time + '\t' + team.m_strName + '\t' + std::to_string(team.TeamRank(block)) + '\t' +
            kBlockLabels[block] + '\t' + (rounded ? teamTime.FormatHMS() : teamTime.Format()) +
            '\n';
  }
  return text;
}

void SaveTriathlonTeamCsv(const std::string& lines) {
  std::string path;
  if (!PromptForFile(path, g_strTriathlonCsvFolder, false, "Export des données CSV",
                     "Texte *.txt,*.csv", "*.txt;*.csv", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT))
    return;
  path = WithDefaultExtension(path, ".txt");
  CExportTextFile file;
  // Success needs both the creation and the closing to succeed; either failure shows the same
  // warning.
  bool written = file.Create(path);
  if (written) {
    file.Put(lines);
    written = file.Close();
  }
  if (!written) {
    AppMessageBox("Erreur de creation de fichier !", ui::MB_ICONWARNING);
    return;
  }
  AppMessageBox("Export terminé avec succès", ui::MB_ICONINFORMATION);
}

// Ranking and formatting run under the document lock, on copies; the message boxes and the file
// prompt come after its release, so waiting for the user does not hold the lock.
void ExportTriathlonTeamCsv(CRimboDoc& doc, CCourse* race, std::string_view organisationFilter) {
  // Compares addresses only, so `race` is not dereferenced before it is known to be in the list.
  const auto listed = [&] {
    const auto& races = doc.GetRaceList();
    return std::any_of(races.begin(), races.end(),
                       [&](const auto& each) { return each.get() == race; });
  };
  {
    CDocLocker lock("ExportTriathlonTeamCsv");
    if (!listed()) return;
  }
  // The runners are copied in short holds, the detections let in between; races and runners
  // go on this thread only, so the race is still there after the copy.
  CTeamRankingWork work(doc);
  std::string lines;
  {
    CDocLocker lock("ExportTriathlonTeamCsv");
    // Checked again because the lock was released between the two blocks.
    if (!listed()) return;
    std::vector<CRunner*> ranked;
    static_cast<void>(BuildTriathlonTeamRanking(doc, race, work.Runners(), work.Teams(), ranked,
                                                organisationFilter));
    // Turned into text here, while `work` still owns the runners and teams that `ranked` points
    // to.
    lines = FormatTriathlonTeamCsv(doc, ranked);
  }
  if (lines.empty()) {
    AppMessageBox("Aucune équipe (complète) n'est arrivée...", ui::MB_ICONINFORMATION);
    return;
  }
  SaveTriathlonTeamCsv(lines);
}
