// The results of one race for the videotex service and for Sport-Info.

#include "operations/publisher_texts.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <utility>

#include "controls/app_message_box.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "model/team.h"
#include "services/doc_locker.h"
#include "services/file_operations.h"
#include "services/window_helpers.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "ui/services.h"

namespace {

// The folders chosen at the previous use of each command, for the run of the program.
std::mutex g_folderMutex;
// The mutex guards both strings: a command copies its folder out and stores it back in two short
// holds, so the mutex is free while the file prompt is on screen.
std::string g_strVideotexFolder;
std::string g_strSportInfoFolder;

// A field with the character that separates or closes the fields replaced by a blank.
std::string PublisherTextsField(std::string text, char breaking) {
  // Each replacement puts one byte for one byte, so the length does not change and a text already
  // cut to its limit stays within it.
  std::replace(text.begin(), text.end(), breaking, ' ');
  // A line end inside a field would cut the line in two.
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// The limit counts bytes, and a shorter text comes back as it is, without padding.
std::string Cut(std::string text, size_t bytes) {
  if (text.size() > bytes) text.resize(bytes);
  return text;
}

// The race time in whole seconds, as both texts give it.
std::string PublisherTextsRaceTime(const CRunner& runner, const CCourse& race) {
  // Official and start times are clock times: 10:42:07 in a race started at 10:00:00 gives 42
  // minutes 7 seconds. The race therefore needs a start time, which ExportPublisherText checks
  // before it asks for a file.
  return (runner.GetOfficialTime() - race.m_startTime).GetHMSText();
}

const char* LockLabel(PublisherText kind) {
  return kind == PublisherText::kVideotex ? "On3615Scratch" : "OnSportInfo";
}

}  // namespace

// "SENIOR" gives "SEN" and the sex letter, while "V1" stays "V1" and says nothing of the sex.
std::string MakePublisherCategoryCode(const CRunner& runner, const CCategoryTable& categories) {
  const std::string abbreviation = runner.GetCategoryAbbreviation(categories);
  if (abbreviation.size() < 3) return abbreviation;
  return abbreviation.substr(0, 3) + GetSexInitial(runner.m_wSex);
}

std::string MakeVideotexLine(const CRunner& runner, const CCourse& race,
                             const CCategoryTable& categories) {
  // The fields are cleaned one by one before they are joined, so the line holds exactly four ";".
  // A runner without a team leaves the last field empty, and the line then ends with the fourth
  // ";".
  std::string line = PublisherTextsField(runner.GetGeneralRankText(false), ';') + ';' +
                     PublisherTextsField(PublisherTextsRaceTime(runner, race), ';') + ';' +
                     PublisherTextsField(runner.m_strLastName, ';') + ' ' + PublisherTextsField(runner.m_strFirstName, ';') +
                     ';' + PublisherTextsField(MakePublisherCategoryCode(runner, categories), ';') + ';' +
                     PublisherTextsField(runner.m_pTeam != nullptr ? runner.m_pTeam->m_strName : "", ';');
  MakeUpperNoAccent(line);
  return line;
}

std::string MakeSportInfoLine(const CRunner& runner, const CCourse& race,
                              const CCategoryTable& categories, int32_t classified,
                              int32_t sameSexAndCategory) {
  // The position in this array is the position in the line, so an unused field must stay as an
  // empty text. Fields are cut before their quotes are replaced, which is harmless as the
  // replacement keeps the length. "Km/h" counts in the 15 bytes of the average.
  const std::array<std::string, 13> fields = {
      runner.GetGeneralRankText(false),
      PublisherTextsRaceTime(runner, race),
      std::to_string(runner.m_nBib),
      Cut(runner.m_strLastName, 14),
      Cut(runner.m_strFirstName, 14),
      MakePublisherCategoryCode(runner, categories),
      std::to_string(runner.m_wCategoryRank),
      std::to_string(classified),
      std::to_string(sameSexAndCategory),
      Cut(runner.m_pTeam != nullptr ? runner.m_pTeam->m_strName : "individuel", 15),
      Cut(runner.GetAverageText() + "Km/h", 15),
      "",
      "Gest. Rimbo",
  };
  std::string line;
  for (const std::string& field : fields) {
    // A field adds at least its two quotes, so the line is empty only before the first field, even
    // when that field has no text.
    if (!line.empty()) line += ',';
    line += '"' + PublisherTextsField(field, '"') + '"';
  }
  // Upper-casing the joined line also covers the fixed texts: "individuel" becomes "INDIVIDUEL".
  MakeUpperNoAccent(line);
  return line;
}

// The callbacks refer to the local variables of this function, so they are valid only until
// RunRunnerExport returns.
RunnerExportOutcome WritePublisherText(CRimboDoc& doc, PublisherText kind,
                                       const std::string& path, CCourse* race,
                                       uint32_t generation) {
  RunnerExport run;
  run.lockLabel = LockLabel(kind);
  run.path = path;
  run.race = race;
  run.raceGeneration = generation;
  int32_t classified = 0;
  std::map<std::pair<uint16_t, uint16_t>, int32_t> pairs;
  // The race and the categories of the copy that the lines are written from.
  const CCourse* only = nullptr;
  const CCategoryTable* categories = nullptr;
  // This step must come before the first line: it sets the two pointers that the line callback
  // follows, and Sport-Info lines carry totals known only once the whole list is counted. Runners
  // of the copy point to races of the copy, hence the comparison with `copied` and not with
  // `race`.
  run.copied = [&](CRimboDoc& copy, const CCourse* copied) {
    only = copied;
    categories = &copy.GetCategories();
    // The runners in ranking order by time: the list order of the run.
    copy.SortRunners(RunnerSortByTime, nullptr);
    for (const auto& runner : copy.GetRunnerList()) {
      if (runner->m_pCourse != only || !runner->IsClassified()) continue;
      ++classified;
      // With three men and one woman classified in one category, `classified` is 4, the men's
      // lines say 3 and the woman's says 1.
      ++pairs[{runner->m_wSex, runner->GetCategory()}];
    }
  };
  // The competition left as this export always left it: in general order, ranked afresh.
  run.finished = [&doc] { RankCompetitionAfterExport(doc); };
  run.line = [&](const CRunner& runner, int32_t&) -> std::optional<std::string> {
    // The same test as in the count above, so the totals agree with the lines and the pair looked
    // up below is already in the map.
    if (runner.m_pCourse != only || !runner.IsClassified()) return std::nullopt;
    if (kind == PublisherText::kVideotex) return MakeVideotexLine(runner, *only, *categories);
    return MakeSportInfoLine(runner, *only, *categories, classified,
                             pairs[{runner.m_wSex, runner.GetCategory()}]);
  };
  return RunRunnerExport(doc, run);
}

void ExportPublisherText(CRimboDoc& doc, PublisherText kind) {
  CCourse* race = nullptr;
  if (!doc.ChooseRace(doc.GetSelectedRace(), race) || race == nullptr) return;
  uint32_t generation = 0;
  bool started = false;
  {
    // The generation travels with the pointer because the race may go while the file prompt is
    // open. Once this lock is released, the function only passes `race` on and does not read it.
    CDocLocker lock(LockLabel(kind));
    generation = doc.GetRaceGeneration();
    started = race->HasStartTime();
  }
  if (!started) {
    AppMessageBox(LoadResString(33233, "La course n'est pas encore partie !"), ui::MB_OK);
    return;
  }
  std::string& remembered =
      kind == PublisherText::kVideotex ? g_strVideotexFolder : g_strSportInfoFolder;
  std::string folder;
  {
    std::lock_guard lock(g_folderMutex);
    folder = remembered;
  }
  std::string path;
  // The name is kept as chosen: no extension is added.
  if (!PromptForFile(path, folder, false, LoadResString(32847, "Exporter sous..."), "*.txt",
                     "*.txt", OFN_HIDEREADONLY))
    return;
  {
    // A cancelled prompt has returned before this point, so it leaves the remembered folder
    // unchanged.
    std::lock_guard lock(g_folderMutex);
    remembered = folder;
  }
  const RunnerExportOutcome outcome = WritePublisherText(doc, kind, path, race, generation);
  if (!TellExportOutcome(doc, path, outcome, {})) return;
  // A race without classified runners still produces a file, but there is nothing in it worth
  // offering to open.
  if (outcome.lines == 0) {
    AppMessageBox(FormatResString(33243,
                                  "Fichier %s créé avec succès !\n"
                                  "Mais aucun coureur n'a été exporté...",
                                  path.c_str()),
                  ui::MB_ICONINFORMATION);
    return;
  }
  if (AppMessageBox(FormatResString(33244,
                                    "Fichier %s créé avec succès !\n%d coureurs ont été "
                                    "exportés.\n\nVoulez-vous le visualiser à l'aide du "
                                    "bloc-notes ?\n",
                                    path.c_str(), outcome.lines),
                    ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES)
    OpenInNotepad(path);
}
