// The split-time commands of one race: the ranking at every split written to "exptri.txt",
// the cumulation of a stage's times, and the reset of the cumulated times.

#include "operations/split_rankings.h"

#include <algorithm>
#include <string>
#include <vector>

#include "controls/app_message_box.h"
#include "detections/timed_section_guard.h"
#include "document/doc_format.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "model/tri_chrono.h"
#include "operations/export_support.h"
#include "services/doc_locker.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "ui/services.h"

namespace {

// Times one race on each split's section in turn to rank it there, or to add a stage's times to
// the runners' cumulation records. The commands ask their questions and choose the race first,
// then take the lock and check that the race is still listed. RankRaceAtSplits and
// CumulateRaceStage both walk the sections through ForEachSection, set each one on a
// TimedSectionGuard before reading official times, and finish on a default CIntermDesc for the
// whole race. A split's records sit at its index in m_splits; the whole race is cumulated at
// kWholeRaceRecord.
constexpr size_t kWholeRaceRecord = CCourse::kSplitCount;

// Does nothing without a main view, so the ranking functions also run for a document that has no
// windows. An empty text clears the line.
void SplitRankingsShowStatus(CRimboDoc& doc, const std::string& text) {
  IDocumentWindows* windows = doc.GetWindows();
  if (windows != nullptr && windows->HasMainView()) windows->SetStatusText(text);
}

void SplitRankingsFocusList(CRimboDoc& doc) {
  IDocumentWindows* windows = doc.GetWindows();
  if (windows != nullptr && windows->HasMainView()) windows->FocusList();
}

void RefreshWithRanking(CRimboDoc& doc) {
  IDocumentWindows* windows = doc.GetWindows();
  if (windows != nullptr && windows->HasMainView()) windows->RefreshView(false);
}

// Compares addresses only and never reads through `race`, so it can be asked about a pointer whose
// race may have been deleted since it was chosen.
bool SplitRankingsOwnsRace(const CRimboDoc& doc, const CCourse* race) {
  const auto& races = doc.GetRaceList();
  return std::any_of(races.begin(), races.end(), [&](const auto& r) { return r.get() == race; });
}

// The pointers are borrowed from the document's list: the caller keeps the lock for as long as it
// uses them.
std::vector<CRunner*> RunnersOf(const CRimboDoc& doc, const CCourse& race) {
  std::vector<CRunner*> runners;
  for (const auto& runner : doc.GetRunnerList())
    if (runner->m_pCourse == &race) runners.push_back(runner.get());
  return runners;
}

void ShowRecomputing(CRimboDoc& doc, const CTriClassement& split) {
  SplitRankingsShowStatus(doc, FormatResString(32328, "Recalcul %s...", split.m_strLabel.c_str()));
}

// The columns follow the order of MakeRunnerLine, and the two must change together. The rank title
// comes twice: first for the general rank, then, after the bib, for the category rank. A displayed
// split "10km" adds two columns, "10km" and "Clt 10km".
std::string MakeHeader(const CCourse& race) {
  const std::string rank = LoadResString(33036, "Clt");
  std::string line;
  for (const std::string& text :
       {rank, LoadResString(33035, "Nom - Prénom"), LoadResString(33037, "Nat"),
        LoadResString(33038, "Licence"), LoadResString(33039, "Doss."), rank,
        LoadResString(33046, "Cat"), LoadResString(33040, "Temps"), LoadResString(33041, "Moy.")})
    line += text + '\t';
  for (const CTriClassement& split : race.m_splits) {
    // The same test as in MakeRunnerLine; a split skipped on one side only would shift every
    // column after it.
    if (!IsDisplayedSplit(split)) continue;
    line += split.m_strLabel + '\t' + rank + ' ' + split.m_strLabel + '\t';
  }
  return line + LoadResString(33042, "Club");
}

const char* SplitRankingsSexLetter(uint16_t sex) {
  switch (sex) {
    case 0:
      return "M";
    case 2:
      return "X";
    default:
      return "F";
  }
}

// Reads what the last sorts left in the runner, so it is called while the race is still set on its
// whole course and after the split records are filled.
std::string MakeRunnerLine(const CRimboDoc& doc, const CCourse& race, const CRunner& runner) {
  int32_t replaced = 0;
  const auto field = [&replaced](std::string_view text) {
    return CleanExportField(text, replaced) + '\t';
  };
  // A zero means no value here and gives an empty column, not "0".
  const auto number = [](int32_t value) { return value != 0 ? std::to_string(value) : ""; };
  std::string line;
  line += number(runner.m_wGeneralRank) + '\t';
  line += field(runner.m_strLastName + ' ' + runner.m_strFirstName);
  // The nation is written only when it differs from the competition's own.
  line += field(runner.GetNation() != doc.GetNation() ? runner.GetNation() : std::string());
  line += field(runner.Details().m_strLicense);
  line += field(runner.GetBibText());
  // The category rank depends on the general one: without a general rank the column stays empty
  // whatever the category rank holds.
  line += (runner.m_wGeneralRank != 0 ? std::to_string(runner.m_wCategoryRank) : "") + '\t';
  line += field(runner.GetCategoryAbbreviation(doc.GetCategories()) +
                SplitRankingsSexLetter(runner.m_wSex));
  line += runner.GetRaceTimeSecondsText("??:??:??") + '\t';
  line += runner.GetAverageText() + '\t';
  for (size_t k = 0; k < race.m_splits.size(); ++k) {
    // `k` is the index among all the split definitions, not among the displayed ones: with three
    // splits and the second hidden, records 0 and 2 are written.
    const CTriClassement& split = race.m_splits[k];
    if (!IsDisplayedSplit(split)) continue;
    const CTriChrono& record = runner.m_splitResults[k];
    line += (record.m_time.IsSet() ? record.m_time.FormatHMS() : std::string()) + '\t';
    // The rank needs both the split's setting and a rank other than 0. The column is written even
    // when empty, to stay under its title.
    const bool showRank = split.m_bShowRunnerRank != 0 && record.m_nRank != 0;
    line += (showRank ? std::to_string(record.m_nRank) : std::string()) + '\t';
  }
  line += CleanExportField(runner.GetTeamName(), replaced);
  return line;
}

// Every split definition counts, used or not; definitions of the same section share one
// recomputation: `visit` gets the first of each section with all those of that section.
template <typename Visit>
void ForEachSection(const CCourse& race, Visit visit) {
  // With sections A, B, A the visits are (0, {0, 2}) and then (1, {1}): two recomputations instead
  // of three.
  std::vector<bool> handled(race.m_splits.size(), false);
  for (size_t k = 0; k < race.m_splits.size(); ++k) {
    if (handled[k]) continue;
    std::vector<size_t> same;
    for (size_t j = k; j < race.m_splits.size(); ++j) {
      // The search starts at `k` itself, so `same` is never empty and begins with `k`. Earlier
      // definitions of this section cannot exist, or `k` would already be handled.
      if (handled[j] || race.m_splits[j].m_section != race.m_splits[k].m_section) continue;
      handled[j] = true;
      same.push_back(j);
    }
    visit(k, same);
  }
}

// Adds the runner's time on the race's current section to its cumulation record; a runner
// without a time there keeps the record as it was.
void Cumulate(CRunner& runner, size_t record) {
  if (!runner.HasOfficialTime()) return;
  CFullChrono& cumulation = runner.m_stageResults[record];
  // The stage time counts from the race's start: a record of 1:00:00, a start at 10:00:00 and an
  // arrival at 10:45:30 give 1:45:30.
  cumulation.m_time =
      cumulation.m_time + (runner.GetOfficialTime() - runner.m_pCourse->m_startTime);
  ++cumulation.m_nStages;
  // A rank given to the previous sum no longer fits the new one.
  cumulation.m_nRank = 0;
}

// The race chosen for the commands (asked with the competition free), when it is still there
// and has detectors once the lock is taken.
bool StillUsable(const CRimboDoc& doc, const CCourse* race) {
  // The order of the tests matters: HasDetectors reads the race, so it comes after the check that
  // the race is still in the list.
  return race != nullptr && SplitRankingsOwnsRace(doc, race) && race->HasDetectors();
}

}  // namespace

std::vector<std::string> RankRaceAtSplits(CRimboDoc& doc, CCourse& race) {
  std::vector<std::string> lines{MakeHeader(race)};
  // A race without detectors gives the header alone.
  if (!race.HasDetectors()) return lines;
  const std::vector<CRunner*> runners = RunnersOf(doc, race);
  {
    // The block ends the guard, which puts the race back on its own section, before the ranks are
    // recomputed at the end.
    TimedSectionGuard section(doc, race, doc.GetRunnerList());
    ForEachSection(race, [&](size_t k, const std::vector<size_t>& same) {
      const CTriClassement& split = race.m_splits[k];
      ShowRecomputing(doc, split);
      // Set before the sort: the official times and general ranks read below are those of the
      // section set at that moment.
      section.Set(split.m_section);
      SplitRankingsShowStatus(doc, FormatResString(33031, "Tri %s...", split.m_strLabel.c_str()));
      doc.SortRunners(RunnerSortByTime, nullptr);
      for (CRunner* runner : runners) {
        for (const size_t j : same) {
          if (runner->HasOfficialTime()) {
            CTriChrono& record = runner->m_splitResults[j];
            // Kept as time since the start: 9:12:34 for a start at 9:00:00 is stored as 0:12:34.
            record.m_time = runner->GetOfficialTime() - race.m_startTime;
            record.m_nRank = runner->m_wGeneralRank;
          } else if (runner->m_splitResults.Find(j) != nullptr) {
            // Empties a record left by an earlier ranking, so that a runner no longer timed at
            // this split does not show an old time and rank.
            CTriChrono& record = runner->m_splitResults[j];
            record.m_time.Clear();
            record.m_nRank = 0;
          }
        }
      }
    });
    // The general ranking on the whole race gives the order and ranks of the file.
    section.Set(CIntermDesc());
    SplitRankingsShowStatus(doc, LoadResString(32861, "Tri par Catégorie..."));
    doc.SortRunners(RunnerSortByCategory, nullptr);
    SplitRankingsShowStatus(doc, LoadResString(32862, "Tri par Sexe..."));
    doc.SortRunners(RunnerSortBySex, nullptr);
    SplitRankingsShowStatus(doc, LoadResString(32863, "Tri par Temps..."));
    // The time sort comes last because the loop below writes the lines in the list's order; the
    // category sort before it serves the category rank that MakeRunnerLine prints.
    doc.SortRunners(RunnerSortByTime, nullptr);
    SplitRankingsShowStatus(doc, {});
    // Walks the document's list and not `runners`, which was filled before the sorts and keeps the
    // old order.
    for (const auto& runner : doc.GetRunnerList()) {
      if (runner->m_pCourse != &race || runner->m_nBib == 0 || !runner->IsClassified()) continue;
      lines.push_back(MakeRunnerLine(doc, race, *runner));
    }
  }
  // The sorts above left ranks made on other sections; they are made again now that the race is
  // back on its own.
  doc.RecomputeRunnerRanks();
  return lines;
}

// Every section and the finish are cumulated before any time is cleared, since each of these sums
// is worked out from the runner's times and the race's start.
void CumulateRaceStage(CRimboDoc& doc, CCourse& race) {
  const std::vector<CRunner*> runners = RunnersOf(doc, race);
  {
    TimedSectionGuard section(doc, race, doc.GetRunnerList());
    ForEachSection(race, [&](size_t k, const std::vector<size_t>& same) {
      ShowRecomputing(doc, race.m_splits[k]);
      section.Set(race.m_splits[k].m_section);
      for (CRunner* runner : runners)
        for (const size_t j : same) Cumulate(*runner, j);
    });
    section.Set(CIntermDesc());
    for (CRunner* runner : runners) Cumulate(*runner, kWholeRaceRecord);
  }
  SplitRankingsShowStatus(doc, LoadResString(33226, "Remise des temps à 0..."));
  for (CRunner* runner : runners) {
    // The times go; the cumulation records stay.
    auto stages = std::move(runner->m_stageResults);
    auto counters = std::move(runner->m_stageCounters);
    const CFullChrono whole = runner->m_wholeCumulation;
    // The cumulation parts are moved out before this call and put back after it, so they survive
    // whatever it clears.
    runner->ClearTimes();
    runner->m_splitResults.Clear();
    runner->m_stageResults = std::move(stages);
    runner->m_stageCounters = std::move(counters);
    runner->m_wholeCumulation = whole;
  }
  // Cleared last: Cumulate subtracts it from every official time.
  race.m_startTime.Clear();
}

// Only the ranking is done under the lock. Its lines are plain strings, so the file is written
// afterwards without touching the race or holding up other users of the lock.
void OnExportTriClt(CRimboDoc& doc) {
  CCourse* race = doc.ChooseRaceWithDetectors();
  if (race == nullptr) return;
  std::vector<std::string> lines;
  {
    CDocLocker lock("OnExportTriClt");
    // The race may have been removed between the choice and the lock; the command then ends
    // without a message.
    if (!SplitRankingsOwnsRace(doc, race)) return;
    lines = RankRaceAtSplits(doc, *race);
  }
  // The file goes to the data folder, which this user may write.
  const std::string folder = GetDataFolder();
  // Without a data folder there is nowhere to write: told as a file that cannot be made.
  const std::string path =
      folder.empty() ? std::string(kTriRankingFileName) : folder + "/" + kTriRankingFileName;
  RunnerExportOutcome outcome;
  {
    CExportTextFile file;
    if (folder.empty() || !file.Create(path)) {
      outcome.status = RunnerExportOutcome::kCreateFailed;
    } else {
      // RankRaceAtSplits gives lines without line ends; they are added here.
      for (const std::string& line : lines) file.Put(line + '\n');
      if (!file.Close()) outcome.status = RunnerExportOutcome::kWriteFailed;
    }
  }
  SplitRankingsShowStatus(doc, {});
  static_cast<void>(TellExportOutcome(
      doc, path, outcome,
      FormatString(LangText("Ranking exported to\n%s", "Classement exporté dans\n%s"),
                   path.c_str())));
}

void OnCumulate(CRimboDoc& doc) {
  const std::string question = LoadResString(
      32329,
      "Attention !\nCette commande va ajouter les temps enregistrés aux temps précédents\n\nLes "
      "effets secondaires de cette opération sont les suivants :\n  - Cumul des temps des "
      "coureurs avec les temps de cette étape\n  - Remise à 0 des temps des coureurs\n  - Arrêt "
      "du chronomêtre de la course\n\nIl vous est donc fortement conseillé d'enregistrer vos "
      "résultats sur fichier avant cette opération, puis d'enregistrer sous un nouveau nom les "
      "données de cette compétition pour la prochaine étape\n\nEtes vous certain de vouloir "
      "effectuer cette opération ?");
  if (AppMessageBox(question, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES) return;
  CCourse* race = doc.ChooseRaceWithDetectors();
  if (race == nullptr) return;
  // Held to the end of the function, so the view is refreshed before anyone else can change the
  // runners.
  CDocLocker lock("OnCumulate");
  if (!StillUsable(doc, race)) return;
  CumulateRaceStage(doc, *race);
  RefreshWithRanking(doc);
  doc.SetModifiedFlag(true);
  SplitRankingsShowStatus(doc, {});
  SplitRankingsFocusList(doc);
}

// Same order as OnCumulate: question, choice of the race, lock, check. The dialogs stay outside
// the lock so that nothing waits on it while the user answers.
void OnResetCumul(CRimboDoc& doc) {
  const std::string question = LoadResString(
      32330,
      "Attention !\nCette commande va remettre à zéro les temps cumulés des coureurs...\n\nEtes "
      "vous certain de vouloir effectuer cette opération ?");
  if (AppMessageBox(question, ui::MB_OKCANCEL | ui::MB_ICONHAND) != ui::IDOK) return;
  CCourse* race = doc.ChooseRaceWithDetectors();
  if (race == nullptr) return;
  CDocLocker lock("OnResetCumul");
  if (!StillUsable(doc, race)) return;
  for (const auto& runner : doc.GetRunnerList()) runner->m_stageResults.Clear();
  RefreshWithRanking(doc);
  doc.SetModifiedFlag(true);
  SplitRankingsShowStatus(doc, {});
  SplitRankingsFocusList(doc);
}
