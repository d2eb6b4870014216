// Stage cumulation: stage results into the runners' stage records, and the best-stages sum.
#include "document/stage_cumulation.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "controls/app_message_box.h"
#include "controls/message_box_dialog.h"
#include "document/doc_format.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "document/runner_import.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/runner.h"
#include "model/runner_bib_index.h"
#include "model/runner_sort.h"
#include "platform/stdio_file.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/text_utils.h"
#include "ui/services.h"
#include "ui/ui_types.h"

namespace {

// Turns result files of separate stages into per-runner stage records and sums a runner's best
// stages into an official time. Preparation comes first: it clears the times, detectors and starts
// of the document, after which a stage number links a cumulation entry to the runners' records of
// the same index. An import matches the lines of a file to runners by bib, name or another column,
// writes time and stage count under that index, then ranks the stage. The best-stages sum and the
// exported fields read those records back, and removing a stage shifts the later indexes down.
constexpr uint32_t kNotFoundMessage = 975;
constexpr uint32_t kSexMessage = 982;
constexpr uint32_t kTwiceMessage = 996;

// Made on first use and shared by the setter and the menu command. It stays empty until a dialog
// is installed, so callers test it before calling.
CumulationDialog& Dialog() {
  static CumulationDialog dialog;
  return dialog;
}

// The stage records 0 to 74 hold the stages; 75 is the whole race and no stage touches it.
constexpr int kLastStage = 74;

// Appends to bytes, so the caller passes an empty string. False means the file could not be
// opened; an empty file gives true and no bytes.
bool ReadFileBytes(const std::string& path, std::string& bytes) {
  platform::StdioFile file = platform::OpenFileForReading(path);
  if (!file) return false;
  char buffer[65536];
  size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, read);
  return true;
}

// The lines of a file without their line ends, with their physical numbers; empty lines left out.
std::vector<std::pair<int32_t, std::string>> SplitLines(const std::string& bytes) {
  std::vector<std::pair<int32_t, std::string>> lines;
  // A UTF-8 byte order mark is skipped, else its three bytes would stick to the first column title
  // and keep it from matching.
  size_t pos = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  int32_t number = 0;
  std::string_view line;
  while (NextTextLine(bytes, pos, line)) {
    ++number;
    if (!line.empty()) lines.emplace_back(number, std::string(line));
  }
  return lines;
}

// Any value other than 1 or 2 gives M, in line with 0 being a man.
char SexLetter(uint16_t sex) { return sex == 1 ? 'F' : sex == 2 ? 'X' : 'M'; }

}  // namespace

// Replaces the dialog installed before. With an empty one, the menu command still prepares the
// document but opens nothing.
void SetCumulationDialog(CumulationDialog dialog) { Dialog() = std::move(dialog); }

// Uses only the less-than of the times, so two times of which neither is smaller count as equal
// and give 0.
int CompareTimePointers(const CChrono* first, const CChrono* second) {
  if (*first < *second) return -1;
  if (*second < *first) return 1;
  return 0;
}

// The document is prepared only while it has no cumulation entry. If the user declines or there
// are no runners, the command ends before the dialog opens.
void CRimboDoc::OnCumulateResults() {
  if (GetCumulationCount() == 0) {
    if (!PrepareCumulation()) return;
    RecomputeRunnerRanks();
    if (m_pWindows && m_pWindows->HasMainView()) m_pWindows->RefreshView(false);
    SetModifiedFlag();
  }
  if (Dialog()) Dialog()(*this);
  // The count is read again here because the dialog has run since the first test.
  if (GetCumulationCount() != 0 && m_pWindows)
    m_pWindows->SetPrintSplitTimesMenuText(LoadResString(32959, "Détail des temps cumulés"));
}

// Returns false with nothing changed when the list has no runner or the user answers anything but
// yes. Without detectors or a start time there is nothing to warn about, so the times are cleared
// without a question.
bool CRimboDoc::PrepareCumulation() {
  const bool fr = g_bLangFR;
  if (m_runners.empty()) {
    AppMessageBox(
        fr ? "Le cumul de courses à étapes nécessite d'avoir inscrit dans ce fichier les coureurs "
             "concernés.\nIl vous faudra dans une deuxième étape indiquer les fichiers contenant "
             "les performances à cumuler de ces coureurs, ainsi que le critère de rapprochement "
             "entre les coureurs de ce fichier et ceux des fichiers à intégrer dans le cumul.\n\n"
             "Votre fichier ne comporte aucun coureur. Vous pouvez par exemple importer les "
             "coureurs d'un des fichiers à cumuler pour initialiser ce fichier de cumul."
           : "Race results cumulation requires to have the concerned runners registered in your "
             "file.\nIn a second step, you'll have to specify which files containing participants "
             "performances have to be taken into account, as well as the criterion used to "
             "reconciliate runners between files.\n\nYour file does not contain any runner. You "
             "may for example import the runners from the first file to integrate to initialize "
             "this cumulation file.",
        ui::MB_ICONINFORMATION);
    return false;
  }
  // Detectors are tested first because their question covers the larger loss; the question about
  // started races is asked only when no race has detectors.
  const bool detectors = std::any_of(m_courses.begin(), m_courses.end(),
                                     [](const auto& race) { return race->HasDetectors(); });
  const bool started = std::any_of(m_courses.begin(), m_courses.end(),
                                   [](const auto& race) { return race->HasStartTime(); });
  const char* question = nullptr;
  if (detectors) {
    question =
        fr ? "Des courses de ce fichier sont définies avec des lignes de détection.\nSouhaitez-vous "
             "que les courses de ce fichier soient préparées pour accueillir un cumul de courses à "
             "étapes ?\n\nCela entraîne la suppressions des détections, des détecteurs et des "
             "définitions de temps intermédiaires."
           : "Some races in this file are defined with detection lines.\nDo you want all races in "
             "this file to be prepared to hold cumulation of step races?\n\nPlease note that this "
             "implies the removal of runner detections, of detection lines and of all split time "
             "defined for races";
  } else if (started) {
    question = fr ? "Des courses de ce fichier sont démarrées.\nSouhaitez-vous que les courses de "
                    "ce fichier soient préparées pour accueillir un cumul de courses à étapes ?\n\n"
                    "Cela entraîne la suppressions des temps des coureurs."
                  : "Some races in this file are started.\nDo you want all races in this file to "
                    "be prepared to hold cumulation of step races?\n\nPlease note that this implies "
                    "the removal of runner times.";
  }
  if (question != nullptr &&
      AppMessageBox(question, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
    return false;

  // Taken after the question, so the lock is not held while the box waits for the user.
  CDocLocker lock("PrepareCumulation");
  for (auto& runner : m_runners) runner->ClearTimes();
  for (auto& race : m_courses) {
    race->m_wDetectorCount = 0;
    // Goes over the whole detector array, not just the slots the former count covered, so no old
    // definition remains beyond it.
    for (int i = 0; i < CCourse::kMaxDetectors; ++i) race->GetDetector(i).Reset();
    for (CTriClassement& split : race->m_splits) {
      split.Reset("-");
      split.m_bIncludeInRanking = split.m_bShowRunnerRank = split.m_bSpare = 0;
    }
    // CumulateBestStages sets a start again for the races that need one.
    race->m_startTime.Clear();
  }
  return true;
}

// Appends in entry order without clearing the list. The position of an entry is also its stage
// index in the runners' records.
void CRimboDoc::GetCumulationLabels(std::vector<std::string>& labels) const {
  for (const auto& entry : m_cumulationEntries) labels.push_back(entry->m_strStageLabel);
}

// A timeColumn of -1 asks the user for the column and hands back its number and title; any other
// value is used as given, with the caller's name kept. False means the file was refused and no
// runner was changed. True means the walk was done, even if no line gave a time.
bool CRimboDoc::ImportStageResults(ui::Window* owner, const std::string& path, int32_t stage,
                                   int32_t& timeColumn, std::string& timeColumnName) {
  // The same flags build the name key of the listed runners and of the file's lines; with
  // different flags the two keys would not compare.
  const int32_t flags = GetSettingInt("Settings", "CmlReconcialiationFlags", 3);
  const bool fr = LoadResString(33251, "") == "FR";
  // The name is put aside and cleared, so a refused import leaves it empty. It comes back once a
  // given column is accepted.
  const std::string keptName = timeColumnName;
  timeColumnName.clear();
  // Drops the answers remembered under these three message ids, so a choice kept during an earlier
  // import does not answer for this file.
  for (uint32_t id : {kNotFoundMessage, kSexMessage, kTwiceMessage})
    SettingMayStayUnsaved(DeleteSetting(kMessageBoxesSection, std::to_string(id)));
  if (stage < 0 || stage > kLastStage) return false;

  std::string bytes;
  if (!ReadFileBytes(path, bytes)) {
    AppMessageBoxOwned(
        owner, FormatResString(33132, "Erreur ouverture fichier\n%s", path.c_str()),
        ui::MB_ICONEXCLAMATION);
    return false;
  }
  const auto lines = SplitLines(bytes);

  // Everything that can refuse the file is checked before the stage is touched: a stage
  // imported before stays as it was when its new file is refused.
  std::vector<CImportColumnItem> columns;
  int32_t delimiter = ID_NONE;
  // Works on a copy because parsing rewrites the line. It also sets the process-wide column
  // numbers that both walks read cells by, so no other header may be parsed until the second walk
  // is over.
  std::string header = lines.empty() ? std::string() : lines.front().second;
  if (ParseImportHeader(header, delimiter, false, &columns) == 0) return false;
  // Trimmed and put in upper case once, as it is compared with fixed words here and serves as the
  // field keyword in the walks.
  std::string criterion(TrimWhiteSpace(m_strIdentifierColumns));
  MakeUpper(criterion);
  const bool byNumber = criterion == "NUMBER";
  const bool byName = criterion == "NAME";
  int criterionColumn = -1;
  if (!byNumber && !byName) {
    // This is an entry of the vocabulary, not a position in the file. If the header lacks that
    // column, its cells read as empty and the lines are counted as ignored.
    criterionColumn = FindImportColumn(criterion == "ORG" ? "ORGANISME" : criterion);
    if (criterionColumn < 0) {
      AppMessageBoxOwned(owner,
                         FormatString(fr ? "Erreur : information non trouvée dans le fichier : %s"
                                   : "Error: Information not found in file: %s",
                                criterion.c_str()),
                         ui::MB_ICONEXCLAMATION);
      return false;
    }
  }
  if (timeColumn == -1) {
    const CImportColumnItem* chosen = ChooseImportColumn(columns, "INTERM*");
    if (chosen == nullptr) return false;
    // A position counted from 1, as GetTabField expects, and returned so that the caller can pass
    // it again for another file without the question.
    timeColumn = chosen->m_nColumn;
    timeColumnName = chosen->m_strTitle;
  } else {
    timeColumnName = keptName;
  }

  // The lines are walked twice. The first walk, under the lock, matches them without changing
  // a runner and notes what must be said or asked; the boxes come with the lock released, so
  // that detections go on meanwhile. The second walk, under the lock again, finds the runners
  // anew (a detection may have made or changed one) and applies the answers.
  struct Told {
    // The id is both the message number and the key its remembered answer is kept under.
    uint32_t id;
    std::string text;
    uint32_t style;
    // Index into lines, not the physical line number. It ties an answer to the same line in the
    // second walk.
    size_t line;
    // Bib and name are filled for the sex question only; plain messages leave them 0 and empty.
    int32_t bib;
    std::string name;
  };
  std::vector<Told> told;
  struct SexAnswer {
    int32_t bib;
    std::string name;
    bool mixed;
  };
  std::unordered_map<size_t, SexAnswer> sexAnswers;
  struct Counts {
    int32_t processed = 0, ignored = 0, notFound = 0, disqualified = 0, imported = 0;
  };
  const size_t k = static_cast<size_t>(stage);
  // With apply false it only plans and collects messages; with apply true it changes runners and
  // logs. Both passes must take the same decisions in the same order, so a change to the matching
  // belongs in the shared part and not under one value of apply.
  const auto walk = [&](bool apply) {
    Counts counts;
    int32_t& processed = counts.processed;
    int32_t& ignored = counts.ignored;
    int32_t& notFound = counts.notFound;
    int32_t& disqualified = counts.disqualified;
    int32_t& imported = counts.imported;
    // The indexes find a stage's runner in constant time, the first runner of the list first.
    std::unordered_map<int32_t, CRunner*> byBib;
    std::unordered_map<std::string, CRunner*> byKey;
    // Bibs in use, including those handed out during this walk, so that two runners are not given
    // the same one.
    std::unordered_set<int32_t> bibs;
    // Bibs the planning walk would give, without giving them.
    std::unordered_map<const CRunner*, int32_t> plannedBibs;
    // Only a starting point: it follows the last runner with a bib, not the highest bib, so the
    // numbers from here on may be taken.
    int32_t nextBib = GetNextBib(m_runners);
    for (const auto& runner : m_runners) {
      // The former result goes for all runners before any line is read, so a runner absent from
      // the new file does not keep a time from the old one.
      if (apply) runner->m_stageResults.Erase(k);
      if (runner->m_nBib != 0) {
        // emplace does not overwrite, so with a duplicate bib the first runner of the list stays
        // the match. The name and field keys work the same way.
        byBib.emplace(runner->m_nBib, runner.get());
        bibs.insert(runner->m_nBib);
      }
      if (byName) {
        byKey.emplace(runner->GetFileBaseName(flags), runner.get());
      } else if (!byNumber) {
        std::string field = runner->GetFieldByKeyword(criterion);
        MakeUpper(field);
        // Runners without a value are left out, since an empty key would stand for all of them at
        // once.
        if (!field.empty()) byKey.emplace(field, runner.get());
      }
    }
    // Holds the runners whose time was accepted in this walk. A line with no readable time, or of
    // a stopped or disqualified runner, does not enter it, so a later line for the same runner can
    // still count.
    std::unordered_set<const CRunner*> done;
    const auto tell = [&](uint32_t id, const std::string& text, uint32_t style, size_t index) {
      if (apply)
        LogMessage(LOG_WINDOW | LOG_WARNING, "%s", "%s", text.c_str());
      else
        told.push_back(Told{id, text, style | ui::MBX_REMEMBER_MESSAGE, index, 0, {}});
    };
    std::string line;
    std::string cell;
    for (size_t i = 1; i < lines.size(); ++i) {
      const int32_t lineNumber = lines[i].first;
      // Brings quoted and separated cells to tabs, the only form the cell readers take; lines of
      // other files pass unchanged.
      if (delimiter == ID_SEMICOLON || delimiter == ID_COMMA)
        DelimitedLineToTabs(line, lines[i].second, ImportDelimiterChar(delimiter));
      else
        line = lines[i].second;

      // New for each line, so no value carries over from the one before. It holds the identity
      // read from the file, from which the name key is built.
      CRunner sample(true);
      int32_t number = 0;
      GetImportColumnText(cell, line, IC_NUMBER);
      // An unreadable or zero number drops the line whatever the criterion, while an empty cell
      // passes as 0. Text after the digits does not matter: "12 bis" reads as 12.
      if (!cell.empty() && (!ReadImportNumber(cell, number) || number == 0)) {
        ++ignored;
        continue;
      }
      // Without a number there is nobody to match by number: bib 0 is no runner's.
      if (byNumber && number == 0) {
        ++ignored;
        continue;
      }
      sample.m_nBib = number;
      GetImportColumnText(cell, line, IC_STOPPED);
      const bool stopped = cell == "O" || cell == "Y";
      GetImportColumnText(cell, line, IC_DISQUALIFIED);
      const bool dsq = cell == "O" || cell == "Y";
      GetImportColumnText(sample.m_strLastName, line, IC_LASTNAME);
      GetImportColumnText(sample.m_strFirstName, line, IC_FIRSTNAME);
      GetImportColumnText(cell, line, IC_SEX);
      // An empty cell, also one whose column the header lacks, reads as 0, a man.
      sample.m_wSex = cell.empty() ? 0 : SexFromImportLetter(cell.front());
      GetImportColumnValue(cell, line, IC_BIRTHYEAR);
      // Two-digit years belong to the 1900s: 85 becomes 1985, while 0 and 1985 stay as they are.
      // Values that do not fit 16 bits leave the year unset.
      if (int32_t year = 0; !cell.empty() && cell != kNotProvidedText && ReadImportNumber(cell, year) &&
                            year >= 0 && year <= 65535)
        sample.m_wBirthYear = static_cast<uint16_t>(year >= 1 && year <= 99 ? year + 1900 : year);
      GetImportColumnValue(cell, line, IC_DATEOFBIRTH);
      // Read after the birth year so that a full date, when it parses, replaces the year found
      // there.
      if (int day = 0, month = 0, year = 0;
          !cell.empty() && cell != kNotProvidedText && ParseDate(cell, day, month, year)) {
        sample.m_wBirthYear = static_cast<uint16_t>(year);
        sample.m_wBirthMonth = static_cast<uint16_t>(month);
        sample.m_wBirthDay = static_cast<uint16_t>(day);
      }
      // Counts the lines that reach matching. Lines dropped above for their number are only in
      // ignored; a line dropped below for an empty criterion value is in both counts.
      ++processed;

      CRunner* runner = nullptr;
      std::string key;
      std::string value;
      if (byNumber) {
        const auto it = byBib.find(number);
        if (it != byBib.end()) runner = it->second;
      } else if (byName) {
        key = sample.GetFileBaseName(flags);
        const auto it = byKey.find(key);
        if (it != byKey.end()) runner = it->second;
      } else {
        GetImportColumnText(value, line, criterionColumn);
        MakeUpper(value);
        if (value.empty()) {
          ++ignored;
          continue;
        }
        const auto it = byKey.find(value);
        if (it != byKey.end()) runner = it->second;
        // A matched runner without a bib gets the line's number if that is free, else the next
        // free one. With bibs 3, 4 and 2 in list order and a line numbered 4, the search starts at
        // 3, passes 3 and 4 and gives 5. The planned-bib test is needed because planning leaves
        // the runner's bib at 0, and a second line would otherwise reserve another.
        if (runner != nullptr && runner->m_nBib == 0 && !plannedBibs.contains(runner)) {
          int32_t bib = number;
          if (bib == 0 || bibs.contains(bib)) {
            while (bibs.contains(nextBib)) ++nextBib;
            bib = nextBib;
          }
          if (apply)
            SetRunnerBib(*runner, bib);
          else
            plannedBibs.emplace(runner, bib);
          // Done in planning too, so that later lines see the number as taken just as they do when
          // it is really set.
          bibs.insert(bib);
          byBib.emplace(bib, runner);
        }
      }
      if (runner == nullptr) {
        ++notFound;
        std::string text;
        if (byNumber)
          text = FormatString(
              fr ? "Coureur de dossard n°%d inconnu dans votre compétition.\n\tLigne n°%d "
                   "du fichier d'import ignorée..."
                 : "Runner with bib number #%d not found in your competition.\n\tLine "
                   "#%d ignored in imported data file...",
              number, lineNumber);
        else if (byName)
          text = FormatString(
              fr ? "Coureur d'identité %s inconnu dans votre compétition.\n\tLigne n°%d "
                   "du fichier d'import ignorée..."
                 : "Runner with id %s not found in your competition file.\n\tLine #%d "
                   "ignored in imported data file...",
              key.c_str(), lineNumber);
        else
          text = FormatString(
              fr ? "Coureur avec %s='%s' non trouvé dans votre compétition.\n\tLigne n°%d "
                   "du fichier d'import ignorée..."
                 : "Runner with %s='%s' not found in your competition file.\n\tLine #%d "
                   "ignored in imported data file...",
              criterion.c_str(), value.c_str(), lineNumber);
        tell(kNotFoundMessage, text, ui::MB_OK | ui::MB_ICONEXCLAMATION, i);
        continue;
      }
      if (done.contains(runner)) {
        std::string text;
        if (byNumber)
          text = FormatString(
              fr ? "Coureur de dossard n°%d déjà traité dans votre compétition.\n\tLigne "
                   "n°%d du fichier d'import ignorée..."
                 : "Runner with bib number #%d already processed in your competition "
                   "file.\n\tLine #%d ignored in imported data file...",
              number, lineNumber);
        else if (byName)
          text = FormatString(
              fr ? "Coureur d'identité %s déjà traité dans votre compétition.\n\tLigne "
                   "n°%d du fichier d'import ignorée..."
                 : "Runner with id %s already processed in your competition file.\n\t"
                   "Line #%d ignored in imported data file...",
              key.c_str(), lineNumber);
        else
          text = FormatString(
              fr ? "Coureur avec %s='%s' déjà traité dans votre compétition.\n\tLigne "
                   "n°%d du fichier d'import ignorée..."
                 : "Runner with %s='%s' already processed  in your competition file.\n\t"
                   "Line #%d ignored in imported data file...",
              criterion.c_str(), value.c_str(), lineNumber);
        tell(kTwiceMessage, text, ui::MB_OK | ui::MB_ICONEXCLAMATION, i);
        continue;
      }

      // Set before the time is read: a runner found in the file gets a record even without a
      // usable time. The best-stages sum asks for both a stage count and a time, so such a record
      // adds nothing there.
      if (apply) runner->m_stageResults[k].m_nStages = 1;
      // A runner already mixed fits any letter and raises no question, so once switched, later
      // lines of the same runner stay quiet.
      if (runner->m_wSex != 2 && runner->m_wSex != sample.m_wSex) {
        const std::string text = FormatString(
            fr ? "Incompatibilité de sexe pour coureur de dossard n°%d (%s).\n\n\tFichier cumulé : "
                 "%c, Fichier importé : %c\n\nChanger le coureur en Mixte ?"
               : "Sex incompatibility detected for runner #%d (%s).\n\n\tCumulated file: %c, "
                 "Imported file: %c\n\nSwitch runner sex to Mixed?",
            number, runner->GetFullName(false).c_str(), SexLetter(runner->m_wSex),
            SexLetter(sample.m_wSex));
        if (!apply) {
          told.push_back(Told{kSexMessage, text,
                              ui::MB_YESNO | ui::MB_ICONEXCLAMATION | ui::MBX_REMEMBER_QUESTION, i,
                              runner->m_nBib, runner->GetFullName(false)});
        } else {
          // Only the runner the user was asked about takes the answer.
          const auto answer = sexAnswers.find(i);
          const bool asked = answer != sexAnswers.end() && answer->second.bib == runner->m_nBib &&
                             answer->second.name == runner->GetFullName(false);
          const bool mixed = asked && answer->second.mixed;
          LogMessage(LOG_WINDOW | LOG_WARNING, "%s%s", "%s%s", text.c_str(),
                     !asked ? " -> ?" : mixed ? " -> Oui/Yes" : " -> Non/No");
          if (mixed) runner->m_wSex = 2;
        }
      }
      GetTabField(cell, line, timeColumn);
      CChrono time;
      // A line with an empty or unreadable time adds to processed but to neither imported nor
      // disqualified.
      if (!cell.empty() && time.ParseHuman(cell)) {
        if (stopped || dsq) {
          ++disqualified;
        } else {
          ++imported;
          if (apply) runner->m_stageResults[k].m_time = time;
          done.insert(runner);
        }
      }
    }
    return counts;
  };

  {
    CDocLocker lock("ImportStageResults");
    // The counts of the planning walk are dropped; the summary shows those of the walk that
    // changed the runners.
    static_cast<void>(walk(false));
  }
  for (const Told& note : told) {
    const int answer = AppMessageBoxOwned(owner, note.text, note.style, note.id);
    if (note.id == kSexMessage)
      sexAnswers[note.line] = SexAnswer{note.bib, note.name, answer == ui::IDYES};
  }

  // Kept in an optional so that it can be released before the summary box. The second walk, the
  // ranking and the copying back of ranks all happen under this one lock.
  std::optional<CDocLocker> lock;
  lock.emplace("ImportStageResults");
  std::optional<ui::WaitCursor> wait;
  wait.emplace();
  const Counts counts = walk(true);
  for (auto& runner : m_runners) {
    // Read through the const table: a runner without the stage gets no record for it.
    const auto& stages = runner->m_stageResults;
    const CFullChrono& record = stages[k];
    // The sort works on the whole cumulation, so this stage's time is put there for every runner,
    // replacing what it held. After an import it describes this stage alone, not a sum.
    runner->m_wholeCumulation.m_time = record.m_time;
    runner->m_wholeCumulation.m_nStages = record.m_nStages;
  }
  // Must come after the loop above has filled all runners and before the loop below reads the
  // ranks.
  static_cast<void>(ZelSortRunners(m_courses, m_runners, RunnerSortByCumulatedTime, nullptr));
  for (auto& runner : m_runners) {
    const CFullChrono& whole = runner->m_wholeCumulation;
    // Find makes no record, unlike the index operator on a table that can be changed. Runners with
    // no record, time or rank are passed over and stay without one.
    if (runner->m_stageResults.Find(k) == nullptr && !whole.m_time.IsSet() && whole.m_nRank == 0)
      continue;
    CFullChrono& record = runner->m_stageResults[k];
    record.m_time = whole.m_time;
    record.m_nRank = whole.m_nRank;
    record.m_nSexRank = whole.m_nSexRank;
    record.m_nCategoryRank = whole.m_nCategoryRank;
  }

  SetModifiedFlag();
  if (m_pWindows && m_pWindows->HasMainView()) m_pWindows->RefreshView(false);
  wait.reset();
  lock.reset();
  // Bound by position, so the names must follow the order in which Counts declares its fields.
  const auto& [processed, ignored, notFound, disqualified, imported] = counts;
  const char* const* texts = nullptr;
  // A title, then one line per count in the order the summary joins them; both languages must keep
  // the same order.
  static const char* const kFr[] = {
      "Synthèse des imports pour cumul\n", "\tTraités.(total).......... \t %d         \n",
      "\tIgnorés (non trouvés).... \t %d         \n", "\tNon trouvés.............. \t %d         \n",
      "\tDisqualifiés............. \t %d         \n", "\tImportés................. \t %d         \n"};
  static const char* const kEn[] = {
      "Cumulation operation stats\n", "\tTotal runners................. \t %d         \n",
      "\tIgnored (not found)........... \t %d         \n",
      "\tBibs not found in our file.... \t %d         \n",
      "\tDisqualified.................. \t %d         \n",
      "\tImported...................... \t %d         \n"};
  texts = fr ? kFr : kEn;
  // Each count line holds one "%d": the count takes its place.
  const auto countLine = [](const char* text, int count) {
    std::string out = text;
    const size_t at = out.find("%d");
    if (at != std::string::npos) out.replace(at, 2, std::to_string(count));
    return out;
  };
  const std::string summary = std::string(texts[0]) + countLine(texts[1], processed) +
                              countLine(texts[2], ignored) + countLine(texts[3], notFound) +
                              countLine(texts[4], disqualified) + countLine(texts[5], imported);
  AppMessageBoxOwned(owner, summary, ui::MB_ICONINFORMATION);
  return true;
}

// Changes only the runners' records; the list of cumulation entries is left alone here, and its
// positions must be kept in step with them. Removing stage 1 from records 0, 1, 2 and 75 leaves 0,
// 1 (formerly 2) and 75. An index outside 0 to 74 does nothing.
void CRimboDoc::RemoveCumulationStage(int32_t stage) {
  if (stage < 0 || stage > kLastStage) return;
  CDocLocker lock("RemoveCumulationStage");
  // The range test above makes the narrowing lossless.
  const auto k = static_cast<uint8_t>(stage);
  for (auto& runner : m_runners) {
    if (runner->m_stageResults.IsEmpty()) continue;
    auto& entries = runner->m_stageResults.EditEntries();
    // Must come before the shift: otherwise stage k + 1 would become a second k and be erased with
    // it.
    std::erase_if(entries, [k](const auto& entry) { return entry.first == k; });
    // Later stages move down one; the whole-race record (75) stays where it is.
    for (auto& entry : entries)
      if (entry.first > k && entry.first <= kLastStage) --entry.first;
  }
  SetModifiedFlag();
}

// Replaces the official times of all runners. A runner with fewer timed stages than count, or
// without a race, ends up with none. For times 1:10, 1:00 and 1:05 with a count of 2, the sum is
// 2:05.
void CRimboDoc::CumulateBestStages(int32_t count) {
  CDocLocker lock("CumulateBestStages");
  // Times and starts are all cleared first, so results of an earlier count do not survive for
  // runners who no longer qualify.
  for (auto& runner : m_runners) runner->ClearRawTime();
  for (auto& race : m_courses) race->m_startTime.Clear();
  std::vector<const CChrono*> times;
  for (auto& runner : m_runners) {
    // One vector serves all runners. Its pointers lead into the current runner's records, so those
    // must not be changed before the sum is made.
    times.clear();
    for (const auto& [index, record] : runner->m_stageResults.GetEntries())
      if (index <= kLastStage && record.m_nStages > 0 && record.m_time.IsSet())
        times.push_back(&record.m_time);
    // No stage counted is no time: the race start alone would read as a winning time.
    if (count < 1 || static_cast<int32_t>(times.size()) < count || runner->m_pCourse == nullptr)
      continue;
    // Shortest first, so the first count entries are the best stages.
    std::sort(times.begin(), times.end(),
              [](const CChrono* a, const CChrono* b) { return CompareTimePointers(a, b) < 0; });
    CChrono sum;
    for (int32_t i = 0; i < count; ++i) sum = sum + *times[static_cast<size_t>(i)];
    CCourse& race = *runner->m_pCourse;
    // Set once per race, by its first qualifying runner, and then shared by the others; a race
    // where nobody qualifies stays without a start. An official time is a moment, so the sum is
    // added to this start.
    if (!race.HasStartTime()) race.m_startTime.SetToStartOfToday();
    runner->SetOfficialTime(race.m_startTime + sum);
  }
  SetModifiedFlag();
  if (m_pWindows && m_pWindows->HasMainView()) m_pWindows->RefreshView(false);
}

// Appends four strings per stage: time name, time, rank name, rank. For the label E1 the time is
// named "E1" with bareNames and "CHRONO_<E1>" without; the rank is "RG_<E1>" in both cases.
void CRimboDoc::GetCumulationFields(const CRunner& runner, bool bareNames,
                                    std::vector<std::string>& list) const {
  for (size_t k = 0; k < m_cumulationEntries.size() && k <= static_cast<size_t>(kLastStage); ++k) {
    const std::string& label = m_cumulationEntries[k]->m_strStageLabel;
    const CFullChrono& record = runner.m_stageResults[k];
    const bool timed = record.m_time.IsSet();
    list.push_back(bareNames ? label : "CHRONO_<" + label + ">");
    // A stage without a time still adds an empty value, so names and values stay paired for the
    // reader of the list.
    list.push_back(!timed ? std::string()
                   : m_bWholeSeconds != 0 ? record.m_time.FormatHMS()
                                          : record.m_time.Format());
    list.push_back("RG_<" + label + ">");
    list.push_back(timed ? std::to_string(record.m_nRank) : std::string());
  }
}
