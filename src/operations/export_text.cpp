// The export of everything to a tab-separated text file.

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "controls/app_message_box.h"
#include "controls/dlg_progress.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "document/working_copy.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/cumulation_entry.h"
#include "model/runner.h"
#include "model/runner_detection_pass.h"
#include "model/runner_sort.h"
#include "model/team.h"
#include "operations/export_support.h"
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

// The export option word: kept for the run of the program, shown and written back by the
// option dialogs.
std::atomic<uint16_t> g_wExportOptionWord{0x0011};
// Handed to AskExportFile as the remembered folder of the relay laps export. It is separate from
// the one below, so that a choice made in one export does not move the folder proposed by the
// other.
std::string g_strRelayLapsFolder;
std::string g_strTextExportFolder;

// Guards both g_optionsDialog and g_stages. Readers copy the value out under the lock and call it
// after releasing the lock, so a dialog left open does not block a thread that asks for the
// stages.
std::mutex g_optionsDialogMutex;
ExportTextOptionsDialog g_optionsDialog;
ExportTextStages g_stages;

// The runners that the last export of arrived runners wrote, by competition: an official time
// entered later for an earlier passing is older than the latest one exported, and the next
// export "since the last export" must still write it.
std::mutex g_writtenMutex;
// Outer key: the address of the competition, used for lookup and not dereferenced here. Inner map:
// RunnerKey to the official time written. ExportAsText reads it to choose the runners, adds to it
// after a complete export, and erases a competition's entry when its latest exported time is no
// longer set.
std::map<const CRimboDoc*, std::map<std::string, CChrono>> g_writtenResults;

// Identifies a runner by content, because each export works on fresh copies whose addresses mean
// nothing to the next one. The \x01 separators keep neighbouring fields from running together. A
// change of race name, bib, name or runner id gives a new key, so that runner counts as not yet
// exported.
std::string RunnerKey(const CRunner& runner) {
  char bib[16];
  std::snprintf(bib, sizeof bib, "%d", runner.m_nBib);
  return (runner.m_pCourse ? runner.m_pCourse->m_strName : std::string()) + '\x01' + bib + '\x01' +
         runner.m_strLastName + '\x01' + runner.m_strFirstName + '\x01' +
         runner.Details().m_strRunnerId;
}

std::string Num(int64_t value) { return std::to_string(value); }

// The letters stay O and N under the English titles too, so a program reading the file finds the
// same values in both languages.
const char* Flag(int32_t value) { return value != 0 ? "O" : "N"; }

// One base column: its titles and whether the older column set has it.
struct BaseColumn {
  const char* en;
  const char* fr;
  // False for the columns that are left out when the older column set is written. HeaderLine and
  // RunnerLine both test it, which keeps titles and values aligned.
  bool older;
};

// The order here is the order of the values in AppendBaseValues: RunnerLine pairs the two by
// index. A column added, removed or moved in one place must be changed at the same position in the
// other, or the later values land under the wrong titles.
constexpr BaseColumn kBaseColumns[] = {
    {"Lastname", "Nom", true},
    {"Firstname", "Prénom", true},
    {"Address1", "Adresse1", true},
    {"Address2", "Adresse2", true},
    {"ZipCode", "Code", true},
    {"Town", "Ville", true},
    {"State", "Etat", true},
    {"Country", "Pays", true},
    {"Phone", "Tel", true},
    {"Sex", "Sexe", true},
    {"Number", "Numéro", true},
    {"License", "Licence", true},
    {"License Type", "Type Licence", true},
    {"BirthYear", "Naissance", true},
    {"DateOfBirth", "DateNaissance", false},
    {"Category", "Catégorie", true},
    {"CategoryName", "Nom Catégorie", true},
    {"CategoryAbbrev", "Abbrev. Catégorie", true},
    {"Nation", "Nation", true},
    {"Team", "Club", true},
    {"TeamCode", "Code Club", true},
    {"Competition", "Competition", true},
    {"CompetitionType", "Type Compet.", true},
    {"CompetitionTown", "Ville Compet.", true},
    {"CompetitionZipCode", "Code Ville Compet.", true},
    {"CompetitionDate", "Date Compet.", true},
    {"Race", "Course", true},
    {"Distance", "Distance", true},
    {"RaceDepartureTime", "HeureDépartCourse", false},
    {"DetectionsAllowed", "DétectionsAutorisées", false},
    {"Time", "Temps", true},
    {"RunnerSeconds", "Nb.Secondes", true},
    {"RoundedTime", "Temps Arrondi", true},
    {"RoundedSeconds", "Nb.Secondes Arrondi", true},
    {"RoundedHours", "Nb.Heures Arrondi", true},
    {"Ranking", "Classement", true},
    {"CategoryRanking", "Classement par Cat.", true},
    {"SexRanking", "Classement par Sexe", true},
    {"Organization", "Organisme", true},
    {"Paid", "Payé", true},
    {"Invited", "Invité", true},
    {"MedProvided", "Certif Médical", true},
    {"AllowPublication", "RGPD", false},
    {"MarkedStarted", "Pris Départ", true},
    {"Stopped", "Abandon", true},
    {"Disqualified", "Disqualifié", true},
    {"Qualified", "Qualifié", true},
    {"SendResults", "Envoi Classt", true},
    {"OfInterest", "Intérêt", false},
    {"Handicap", "Handicap", true},
    {"RunnerID", "ID", true},
    {"Sponsor", "Sponsor", true},
    {"Awards", "Palmarès", true},
    {"EMail", "EMail", true},
    {"Pass Competition", "Pass Compétition", false},
};
constexpr size_t kBaseColumnCount = std::size(kBaseColumns);
// Ties the table to the 55 values listed in AppendBaseValues. It checks the number of titles only;
// the order of the two lists has to be kept by hand.
static_assert(kBaseColumnCount == 55);

// What one run of the export needs to format a runner's line.
struct TextExportRun {
  // Points to the working copy, not the live competition, and does not own it. The copy has to
  // outlive the run.
  const CRimboDoc* doc = nullptr;
  // Bits that add column groups: 0x01 best lap per detector, 0x02 one group per passing, 0x04
  // ranks of those passings, 0x08 splits and stage results, 0x10 split ranks, 0x20 split
  // distances, 0x40 gap to the first, 0x80 lap times. 0x04 and 0x80 add columns only together with
  // 0x02, as 0x10 and 0x20 do with 0x08.
  uint32_t content = 0;
  // Selects the full column set with the three penalty columns; when false, the columns not marked
  // `older` are dropped and so are the penalties.
  bool latest = true;
  bool english = false;
  bool roundUp = false;
  std::string dobMask;
  std::vector<std::unique_ptr<CDetectorExportInfo>> detectors;
  std::vector<std::unique_ptr<CIntermExportInfo>> splits;
  std::vector<std::unique_ptr<CRunnerDetectionPass>> passes;  // owns what the copies point to

  // Form of the penalties and stage results: whole-second text when the competition counts in
  // whole seconds, the standard text otherwise.
  std::string ResultForm(const CChrono& time) const {
    return roundUp ? time.FormatHMS() : time.Format();
  }
  // Form of splits, best laps and passings. A global option turns these into plain seconds, while
  // results and penalties keep the ResultForm text.
  std::string SplitForm(const CChrono& time) const {
    if (g_bExportSplitTimeAsSecondsOnly)
      return roundUp ? time.FormatWholeSeconds() : time.FormatSeconds();
    return ResultForm(time);
  }
};

// Folds a multi-line text into one field, since a line end inside it would cut the runner's line.
// CR becomes the byte B2 and LF is dropped, so "A\r\nB" is written as A, B2, B, with one mark per
// CR LF pair.
std::string AwardsText(const std::string& awards) {
  std::string out;
  for (const char c : awards) {
    if (c == '\r')
      out += '\xB2';
    else if (c != '\n')
      out += c;
  }
  return out;
}

// Replaces the whole content of `v` with one value per kBaseColumns entry, in that order,
// including those the older set omits; RunnerLine does the filtering. Missing data must still give
// a value, even an empty one, so that the indexes hold.
void AppendBaseValues(const TextExportRun& run, const CRunner& r, std::vector<std::string>& v) {
  const CRimboDoc& doc = *run.doc;
  const CCourse* race = r.m_pCourse;
  const CCategoryTable& categories = doc.GetCategories();
  CChrono t;
  bool timed = false;
  // A result exists only when the race has a start time and the runner has arrived. Otherwise `t`
  // keeps its default state and the time columns are formatted from that.
  if (race != nullptr && race->HasStartTime() && r.IsArrived(false)) {
    t = r.GetOfficialTime() - race->m_startTime;
    timed = true;
  }
  std::string zip = r.Details().m_strZipCode;
  // A runner without a postal code of his own takes the one of his team.
  if (zip.empty() && r.m_pTeam != nullptr) zip = r.m_pTeam->m_strZipCode;
  // The older column set writes the ranks held by the runner even without a time; the latest set
  // writes 0 for a runner who has none.
  const bool stored = !run.latest;
  // The category index is written plus one, so stored category 0 appears as 1. A runner without a
  // race still fills the race columns: empty name and start time, distance formatted from 0.0, and
  // O for detections allowed.
  v = {
      r.m_strLastName,
      r.m_strFirstName,
      r.Details().m_strAddress1,
      r.Details().m_strAddress2,
      zip,
      r.Details().m_strTown,
      r.Details().m_strState,
      r.Details().m_strCountry,
      r.Details().m_strPhone,
      std::string(1, GetSexInitial(r.m_wSex)),
      Num(r.GetBibInRace()),
      r.Details().m_strLicense,
      r.Details().m_strLicenseType,
      Num(r.m_wBirthYear),
      r.FormatBirthDate(run.dobMask),
      Num(int64_t{r.m_wCategory} + 1),
      r.GetCategoryName(categories),
      r.GetCategoryAbbreviation(categories),
      r.m_strNation,
      r.m_pTeam != nullptr ? r.m_pTeam->m_strName : std::string(),
      r.m_pTeam != nullptr ? r.m_pTeam->m_strFedCode : std::string(),
      doc.m_strCompetitionName,
      doc.m_bLanesCarryBibs != 0 ? "CROSS" : "ZEL",
      doc.m_strTown,
      doc.m_strPostalCode,
      doc.m_strCompetitionDate,
      race != nullptr ? race->m_strName : std::string(),
      FormatDecimalComma(race != nullptr ? race->m_dDistance : 0.0, 3),
      race != nullptr && race->HasStartTime() ? race->m_startTime.FormatClockTimeFraction()
                                              : std::string(),
      race != nullptr && race->m_bIgnoreAllDetections != 0 ? "N" : "O",
      t.Format(),
      FormatDecimalComma(t.GetSignedSeconds(), 2),
      t.FormatHMS(),
      Num(t.GetRoundedSeconds()),
      FormatDecimalComma(t.GetHours(), 4),
      Num(timed || stored ? r.m_wGeneralRank : 0),
      Num(timed || stored ? r.m_wCategoryRank : 0),
      Num(timed || stored ? r.m_wSexRank : 0),
      r.GetMarkerName(),
      Flag(r.m_bPaid),
      Flag(r.m_bInvited),
      Flag(r.m_bMedicalCertificate),
      Flag(r.m_bPublicationAllowed),
      Flag(r.m_bStarted),
      Flag(r.m_bStopped),
      Flag(r.m_bDisqualified),
      r.IsQualified(doc.GetNation()) ? "O" : "N",
      Flag(r.m_bSendResults),
      Flag(r.m_bOfInterest),
      r.m_handicap.FormatHMSTruncated(),
      r.Details().m_strRunnerId,
      r.GetSponsorName(),
      AwardsText(r.Details().m_strAwards),
      r.Details().m_strEmail,
      r.Details().m_strCompetitionPass,
  };
}

// Builds the titles group by group in the same order and under the same content bits as RunnerLine
// writes the values. Any change to a group here needs its counterpart there. The detector and
// split lists must be complete before the call, since their sizes fix the number of columns.
std::string HeaderLine(const TextExportRun& run, const CRimboDoc& doc) {
  std::string h;
  bool first = true;
  for (const BaseColumn& c : kBaseColumns) {
    if (!run.latest && !c.older) continue;
    if (!first) h += '\t';
    first = false;
    h += run.english ? c.en : c.fr;
  }
  if (run.latest)
    h += run.english ? "\tPenality\tManual-Penalty\tAuto-Penalty"
                     : "\tPénalité\tPénalité-Manuelle\tPénalité-Auto";
  if (run.content & 0x40) h += g_bLangFR ? "\tEcart" : "\tTime Gap";
  for (int i = 0; i < CRunner::kUserFieldCount; ++i) {
    // User fields are numbered from 1, with the label in brackets when there is one: the first
    // field labelled Bus gives "#U1 (Bus)", without a label just "#U1".
    h += "\t#U" + Num(i + 1);
    const std::string& label = GetOriDesc(i).m_strLabel;
    if (!label.empty()) h += " (" + label + ")";
  }
  h += "\tDet.Points";
  for (const auto& d : run.detectors) {
    h += (run.english ? "\tNbPass " : "\tNbPassage ") + d->m_strName;
    h += "\tPoints " + d->m_strName;
    if (run.content & 0x01) h += (run.english ? "\tBestPass " : "\tMeilleurPassage ") + d->m_strName;
  }
  if (run.content & 0x08) {
    for (const auto& s : run.splits) {
      const std::string label = " (" + s->m_strLabel + ")";
      const std::string index = Num(s->m_nIndex);
      h += "\tInterm" + label;
      if (run.content & 0x10)
        h += "\tClt Interm" + index + label + "\tClt Cat Interm" + index + label +
             "\tClt Sex Interm" + index + label;
      if (run.content & 0x20) h += "\tDist Interm" + index + label;
    }
  }
  // One group per detector and passing number, up to the highest count found for that detector.
  // With detector A at 2 and B at 1 the groups are A|1, A|2, B|1. BuildPasses creates its passes
  // in this same sequence, which is what puts each value under its title.
  if (run.content & 0x02) {
    for (const auto& d : run.detectors) {
      for (int32_t k = 1; k <= d->m_nPassCount; ++k) {
        const std::string name = d->m_strName + "|" + Num(k);
        h += "\t" + name;
        if (run.content & 0x80) h += "\tLap " + name;
        h += "\tBib " + name;
        if (run.content & 0x04) h += "\tClt " + name + "\tClt Cat " + name + "\tClt Sex " + name;
      }
    }
  }
  if ((run.content & 0x08) && !doc.m_cumulationEntries.empty()) {
    for (const auto& stage : doc.m_cumulationEntries) h += "\tInterm (" + stage->m_strStageLabel + ")";
  }
  return h;
}

// Formats one runner, fields separated by tabs. The splits must have been computed and the passes
// ranked before the call. It empties the runner's list of ranked passes on the way, so a second
// call for the same runner would lose the passing columns.
std::string RunnerLine(TextExportRun& run, CRunner& r) {
  std::vector<std::string> base;
  AppendBaseValues(run, r, base);
  std::string line;
  for (size_t i = 0; i < kBaseColumnCount; ++i) {
    if (!run.latest && !kBaseColumns[i].older) continue;
    // Testing the index is enough here: column 0 belongs to both column sets, so it is written
    // whichever set is chosen and no line starts with a tab.
    if (i > 0) line += '\t';
    line += base[i];
  }
  if (run.latest) {
    line += '\t' + run.ResultForm(r.m_manualPenalty + r.m_autoPenalty);
    line += '\t' + run.ResultForm(r.m_manualPenalty);
    line += '\t' + run.ResultForm(r.m_autoPenalty);
  }
  if (run.content & 0x40) line += '\t' + r.GetGapToFirstText();
  for (int i = 0; i < CRunner::kUserFieldCount; ++i)
    line += '\t' + r.GetUserFieldText(i, run.roundUp);
  line += '\t' + Num(r.GetDetectionPoints("", true));
  for (const auto& d : run.detectors) {
    line += '\t' + Num(r.CountDetections(d->m_strName, true));
    line += '\t' + Num(r.GetDetectionPoints(d->m_strName, true));
    if (run.content & 0x01) {
      CChrono best;
      CChrono average;
      line += '\t';
      // The tab is already written, so a runner who did not pass at this detector gets an empty
      // field instead of a best lap. The average comes with the same call and is not exported.
      if (r.CountPassingsAtDetector(d->m_strName) > 0) {
        r.GetBestLap(d->m_strName, best, average);
        line += run.SplitForm(best);
      }
    }
  }
  if (run.content & 0x08) {
    for (const auto& s : run.splits) {
      // The split is looked up by label in the runner's own race, because the same label can sit
      // at a different position in another race. The index found serves both m_splitResults and
      // the race's m_splits.
      const int32_t index =
          r.m_pCourse != nullptr ? FindDisplayedSplit(*r.m_pCourse, s->m_strLabel) : -1;
      // Number of fields this split takes: 1 for the time, 3 more with ranks, 1 more with the
      // distance, so 5 when both options are on. It has to match what HeaderLine adds per split.
      const size_t columns = 1 + ((run.content & 0x10) ? 3 : 0) + ((run.content & 0x20) ? 1 : 0);
      if (index < 0) {
        // The runner's race does not show this split: the tabs alone keep the following columns in
        // place.
        line.append(columns, '\t');
        continue;
      }
      const CTriChrono& entry = r.m_splitResults[static_cast<size_t>(index)];
      line += '\t';
      // An unset time leaves its field empty; the rank fields that follow are written in either
      // case.
      if (entry.m_time.IsSet()) line += run.SplitForm(entry.m_time);
      if (run.content & 0x10)
        line += '\t' + Num(entry.m_nRank) + '\t' + Num(entry.m_nCategoryRank) + '\t' +
                Num(entry.m_nSexRank);
      if (run.content & 0x20) {
        char distance[32];
        std::snprintf(distance, sizeof distance, "%.3f",
                      r.m_pCourse->GetSplitDistance(
                          r.m_pCourse->m_splits[static_cast<size_t>(index)].m_section));
        line += '\t';
        line += distance;
      }
    }
  }
  if (run.content & 0x02) {
    // The ranked passes come in the order of the detail columns.
    std::map<std::string, CChrono> previous;
    // RankPasses moved the passes here in column order, so walking the list from front to back
    // follows the titles.
    for (void* p : r.Details().m_workList2) {
      const auto* pass = static_cast<const CRunnerDetectionPass*>(p);
      // A pass without a time holds the place of a passing the runner did not make. It writes the
      // same number of tabs as a timed one, from 2 up to 6 with lap and ranks, and leaves
      // `previous` untouched, so a later lap would count from the last timed pass.
      if (pass->m_nKind != 1) {
        line += '\t';
        if (run.content & 0x80) line += '\t';
        line += '\t';
        if (run.content & 0x04) line += "\t\t\t";
        continue;
      }
      const std::string detector = pass->GetLabelPrefix();
      line += '\t' + run.SplitForm(pass->m_time);
      if (run.content & 0x80) {
        // Lap time is the difference from the previous timed pass at the same detector; the first
        // one counts from the race start. Passes at 10:00 and 19:30 give laps of 10:00 and 9:30.
        auto it = previous.find(detector);
        line += '\t' + run.SplitForm(it == previous.end() ? pass->m_time
                                                         : pass->m_time - it->second);
      }
      previous[detector] = pass->m_time;
      line += '\t';
      // A number of 0 is written as an empty field, and so is a rank of 0 below.
      if (pass->m_nNumber != 0) line += Num(pass->m_nNumber);
      if (run.content & 0x04) {
        for (const int32_t rank :
             {pass->m_ranges.m_nGeneral, pass->m_ranges.m_nCategory, pass->m_ranges.m_nSex}) {
          line += '\t';
          if (rank != 0) line += Num(rank);
        }
      }
    }
    if (r.HasDetails()) r.EditDetails().m_workList2.clear();
  }
  if ((run.content & 0x08) && !run.doc->m_cumulationEntries.empty()) {
    for (size_t i = 0; i < run.doc->m_cumulationEntries.size(); ++i) {
      line += '\t';
      // A runner holds kStageCount stage results at most, while the competition may list more
      // stages. The extra ones get an empty field, as HeaderLine gives a title to each stage in
      // the list.
      if (i < CRunner::kStageCount) {
        const CFullChrono& stage = r.m_stageResults[i];
        if (stage.m_time.IsSet()) line += run.ResultForm(stage.m_time);
      }
    }
  }
  return line + '\n';
}

// The passes of the detection detail, one per detail column group, on every copy.
void BuildPasses(TextExportRun& run, CRunnerList& runners) {
  // Gives each runner the same number of passes in the same order, made up with untimed ones where
  // a passing is missing. With A at 2 and B at 1, all runners hold three: A|1, A|2, B|1.
  // RankPasses relies on this when it takes the number of rounds from one runner.
  for (const auto& d : run.detectors) {
    for (const auto& copy : runners) {
      for (int32_t k = 1; k <= d->m_nPassCount; ++k) {
        const std::string label = d->m_strName + "|" + Num(k);
        std::unique_ptr<CRunnerDetectionPass> pass;
        CChrono time;
        int32_t number = 0;
        int32_t n = k;
        // The tests run in this order because a runner may have no race, or a race without this
        // detector; `time` is filled by the lookup and can be tested only after it.
        if (copy->m_pCourse != nullptr && copy->m_pCourse->GetDetectorIndex(d->m_strName) >= 0 &&
            copy->GetDetectorPassTime(d->m_strName, n, time, number, true) && time.IsSet()) {
          // Passes are held as time since the race start, while the detection gives a clock time.
          pass = std::make_unique<CRunnerDetectionPass>(time - copy->m_pCourse->m_startTime, number,
                                                        label);
        } else {
          pass = std::make_unique<CRunnerDetectionPass>(label);
        }
        // The work list stores a bare pointer and run.passes becomes the owner on the next line.
        // Moving the unique_ptr, or the vector growing, does not move the pass itself, so the
        // pointer stays valid while `run` lives.
        copy->EditDetails().m_workList1.push_back(pass.get());
        run.passes.push_back(std::move(pass));
      }
    }
  }
}

// Ranks the passes race by race: the sorts by split read and rank the first pass still to rank.
void RankPasses(TextExportRun& run, CRimboDoc& doc, CRunnerList& runners, bool showStatus) {
  for (const auto& race : doc.GetRaceList()) {
    std::vector<size_t> members;
    for (size_t i = 0; i < runners.size(); ++i)
      if (runners[i]->m_pCourse == race.get()) members.push_back(i);
    if (members.empty()) continue;
    // Any member would do for the count, since BuildPasses gave them lists of equal length.
    const size_t rounds = runners[members.front()]->Details().m_workList1.size();
    // Each round ranks the pass at the front of workList1 for the members of the race, then moves
    // it to the end of workList2. After the last round the first list is empty and the second
    // holds the passes in column order.
    for (size_t round = 0; round < rounds; ++round) {
      if (showStatus) {
        const auto* next = runners[members.front()]->Details().m_workList1.empty()
                               ? nullptr
                               : static_cast<const CRunnerDetectionPass*>(
                                     runners[members.front()]->Details().m_workList1.front());
        std::string text = std::string(g_bLangFR ? "Tri" : "Sort") + " " + race->m_strName;
        if (next != nullptr && !next->m_strLabel.empty()) text += " - " + next->m_strLabel;
        doc.GetWindows()->SetStatusText(text);
      }
      // The copies whose next pass has a time are sorted apart, then put back in their places:
      // the work list keeps its order.
      CRunnerList timed;
      // Remembers where each runner came from. The key is the address of the runner, which stays
      // the same while its pointer is moved into `timed` and reordered by the sorts.
      std::unordered_map<const CRunner*, size_t> places;
      for (const size_t i : members) {
        CRunner& copy = *runners[i];
        if (copy.Details().m_workList1.empty()) continue;
        if (static_cast<const CRunnerDetectionPass*>(copy.Details().m_workList1.front())->m_nKind !=
            1)
          continue;
        places[&copy] = i;
        timed.push_back(std::move(runners[i]));
      }
      // Three sorts over the same runners give the general, category and sex ranks of this pass.
      // Only the ranks are wanted from them. The runners must be back in their slots before the
      // next loop, which reads every member through `runners`.
      if (!timed.empty()) {
        for (const int32_t kind : {RunnerSortBySplit, RunnerSortBySplitCategory, RunnerSortBySplitSex})
          ZelSortRunners(doc.GetRaceList(), timed, kind, nullptr);
        for (auto& copy : timed) {
          const size_t place = places.at(copy.get());
          runners[place] = std::move(copy);
        }
      }
      // Timed and untimed passes advance together. If the untimed ones stayed at the front, the
      // next round would compare passes from different columns.
      for (const size_t i : members) {
        CRunner& copy = *runners[i];
        if (copy.Details().m_workList1.empty()) continue;
        copy.EditDetails().m_workList2.push_back(copy.Details().m_workList1.front());
        copy.EditDetails().m_workList1.erase(copy.Details().m_workList1.begin());
      }
    }
  }
  static_cast<void>(run);
}

}  // namespace

void SetExportTextOptionsDialog(ExportTextOptionsDialog dialog) {
  std::lock_guard lock(g_optionsDialogMutex);
  g_optionsDialog = std::move(dialog);
}

void SetExportTextStages(ExportTextStages stages) {
  std::lock_guard lock(g_optionsDialogMutex);
  g_stages = std::move(stages);
}

// Returns a copy, so the caller can run the hooks without holding the mutex.
ExportTextStages GetExportTextStages() {
  std::lock_guard lock(g_optionsDialogMutex);
  return g_stages;
}

// False when the user cancels and also when no dialog has been installed; the caller gives up the
// export in both cases.
bool AskExportTextOptions(CRimboDoc& doc, ExportTextChoice& choice) {
  ExportTextOptionsDialog dialog;
  {
    std::lock_guard lock(g_optionsDialogMutex);
    dialog = g_optionsDialog;
  }
  return dialog && dialog(doc, choice);
}

uint16_t GetExportOptionWord() { return g_wExportOptionWord; }
void SetExportOptionWord(uint16_t word) { g_wExportOptionWord = word; }

// Adds the detectors of one race to `list`; called race after race, it merges them by id. The
// count kept is the highest of all: 3 passings at a detector in one race and 5 in another give 5
// column groups for all runners. A null race or one without detectors adds nothing, and the result
// is 1 in every case.
int32_t CRimboDoc::CollectDetectorExportInfo(
    const CCourse* race, const CRunnerList& runners,
    std::vector<std::unique_ptr<CDetectorExportInfo>>& list) {
  if (race == nullptr || !race->HasDetectors()) return 1;
  for (int32_t i = 0; i < race->GetDetectorCount(); ++i) {
    const std::string id = race->GetDetector(i).m_strId;
    CDetectorExportInfo* entry = nullptr;
    for (const auto& e : list)
      if (e->m_strName == id) entry = e.get();
    if (entry == nullptr) {
      list.push_back(std::make_unique<CDetectorExportInfo>(id));
      entry = list.back().get();
    }
    const int32_t most = race->GetMaxPassingsAtDetector(runners, id);
    if (most > entry->m_nPassCount) entry->m_nPassCount = most;
  }
  return 1;
}

// Adds the displayed splits of one race, one entry per label whatever its case: "Lac" in one race
// and "LAC" in another share a column. FindDisplayedSplit ignores case in the same way when
// RunnerLine looks the value up. Races without detectors add no split.
int32_t CRimboDoc::CollectSplitExportInfo(const CCourse* race, const CRunnerList& runners,
                                          std::vector<std::unique_ptr<CIntermExportInfo>>& list) {
  static_cast<void>(runners);
  if (race == nullptr || !race->HasDetectors()) return 1;
  for (const CTriClassement& split : race->m_splits) {
    if (!IsDisplayedSplit(split)) continue;
    bool known = false;
    for (const auto& e : list)
      if (EqualsNoCase(e->m_strLabel, split.m_strLabel)) known = true;
    if (!known) list.push_back(std::make_unique<CIntermExportInfo>(split.m_strLabel, race));
  }
  return 1;
}

// The menu command: asks its questions, then calls the export. With Ctrl and Shift held down it
// writes the relay laps file instead and returns.
void CRimboDoc::OnExportTextData() {
  if (IsCtrlDown() && IsShiftDown()) {
    std::string path;
    if (!AskExportFile(path, g_strRelayLapsFolder, LoadResString(32847, "Exporter sous..."), "txt"))
      return;
    // The export takes the competition lock for its copy only.
    const int32_t teams = ExportRelayLaps(path);
    // The relay laps file says nothing when written; a file that could not be made or written
    // whole is told, once the competition is free again.
    if (teams == -2) AppMessageBox(MakeCreateFileError(path), ui::MB_ICONEXCLAMATION);
    if (teams == -3) AppMessageBox(MakeWriteFileError(path), ui::MB_ICONEXCLAMATION);
    return;
  }
  ExportTextChoice choice;
  choice.full = HasDetections() || GetCumulationCount() > 0;
  choice.optionWord = g_wExportOptionWord;
  if (!AskExportTextOptions(*this, choice)) return;
  g_wExportOptionWord = choice.optionWord;
  CCourse* race = choice.race;
  // The detail bits count only for a full export; otherwise the file has just the base, penalty,
  // user field and points columns.
  const uint32_t content = choice.full ? choice.contentFlags : 0;
  // With a single race in the competition, no choice means that race. This is narrower than
  // passing null, which would also write runners who have no race.
  if (race == nullptr && m_courses.size() == 1) race = m_courses.front().get();
  std::string path;
  if (!AskExportFile(path, g_strTextExportFolder, LoadResString(32847, "Exporter sous..."), "txt"))
    return;
  // The export takes the competition lock for its copy only.
  std::string error;
  // The error text is dropped because ExportAsText shows its failures itself, unless the option
  // word carries the silent bit 0x100.
  static_cast<void>(ExportAsText(path, race, content, choice.optionWord, error));
}

// Option bits: 0x01 writes all runners; without it only classified ones pass, narrowed to the
// qualified by 0x04, or not narrowed by 0x10, or else limited to results new since the last
// export. 0x04 wins over 0x10. 0x02 records what was written for later exports and reports the
// count; 0x100 runs without windows. Returns 1 once the file has taken its place, 0 after a
// failure described in `errorText`.
int32_t CRimboDoc::ExportAsText(const std::string& path, CCourse* race, uint32_t contentFlags,
                                uint16_t optionWord, std::string& errorText) {
  const bool silent = (optionWord & 0x100) != 0;
  const bool mainView = m_pWindows != nullptr && m_pWindows->HasMainView();
  const bool talk = !silent && mainView;
  LogMessage(256, "Export as text to file %s", "Export au format texte dans le fichier %s",
             path.c_str());
  errorText.clear();
  CExportTextFile file;
  // The file is opened before anything is copied or ranked, so a path that cannot be written fails
  // at once.
  if (!file.Create(path)) {
    errorText = MakeCreateFileError(path);
    if (!silent) {
      AppMessageBox(errorText, ui::MB_OK);
      CDocLocker lock("ExportAsText");
      ShowStatusText({});
    }
    LogMessage(258, "Export as text failed. ErrDetail = %s",
               "Export au format texte erreur. errDetail = %s", errorText.c_str());
    return 0;
  }

  const ExportTextStages stages = GetExportTextStages();
  // The progress shows from the start: the copy, the timing and the ranking come before the
  // first line. The background export runs on its own thread: it never touches the windows.
  std::optional<ui::WaitCursor> wait;
  std::unique_ptr<CDlgProgress> progress;
  if (!silent) {
    wait.emplace();
    progress = std::make_unique<CDlgProgress>(32917);
    if (progress->Create(nullptr)) {
      progress->EnableCancel(true);
      progress->SetRange(0, 100);
      progress->SetPos(0);
      progress->SetStatus({});
    } else {
      // Without its window the export still runs: `progress` stays null, and neither the display
      // nor Cancel is consulted.
      progress.reset();
    }
  }

  // What the file is made of is copied under a short hold of the lock; the timing, the ranking
  // and the writing work on the copy, so detections keep arriving meanwhile.
  // The race asked for, in the copy. A race gone meanwhile matches no runner of the copy:
  // the file gets its header alone, as when the race has no runner.
  const CCourse* only = race;
  std::string dobMask;
  const std::unique_ptr<CRimboDoc> copy = TakeWorkingCopy(
      "ExportAsText", [this] { UndoTeamInversion(); },
      [&](CRimboDoc& taken) {
        // The race is found by comparing addresses, without reading through `race`, and its
        // position gives the matching race in the copy. From here on filters must compare with
        // `only`, as the runners of the copy point to the copy's races.
        for (size_t i = 0; race != nullptr && i < m_courses.size(); ++i)
          if (m_courses[i].get() == race) only = taken.m_courses[i].get();
        dobMask = g_strDobExportFormat.empty() ? "AAAAMMJJ" : g_strDobExportFormat;
        if (stages.copied) stages.copied();
      });
  CRimboDoc& source = *copy;
  const CWorkingCopyScope scope(source);

  TextExportRun run;
  run.doc = &source;
  run.content = contentFlags;
  run.roundUp = source.IsWholeSeconds();
  CChrono latest;
  int32_t written = 0;
  bool cancelled = false;
  bool closed = false;
  std::vector<std::pair<std::string, CChrono>> writtenNow;
  {
    CExportWorkList work(source, CExportWorkList::OwnRunners{});
    CRunnerList& runners = work.Runners();
    // Whole-course timing comes before the ranking, because the ranks are derived from the times
    // it recomputes.
    work.UseWholeRaces();
    // By race name last: general order inside each race.
    work.Rank(talk, true);
    if (talk) source.ShowStatusText(LoadResString(33231, "Recalcul des temps et classements..."));
    run.latest = GetSettingBool("Settings", "BExportLatestFormat.Tumi.Deprecated", true) != 0;
    run.english = LoadResString(33251, "") == "US";
    run.dobMask = dobMask;

    // Detector and split lists.
    for (const auto& r : source.m_courses) {
      if (only != nullptr && r.get() != only) continue;
      CollectDetectorExportInfo(r.get(), runners, run.detectors);
      CollectSplitExportInfo(r.get(), runners, run.splits);
    }
    // Fills the split results that RunnerLine reads. The last argument asks for ranks, needed only
    // with 0x10.
    if (contentFlags & 0x08) {
      for (const auto& r : source.m_courses) {
        if (only != nullptr && r.get() != only) continue;
        source.ComputeRaceSplitTimes(r.get(), &runners, (contentFlags & 0x10) != 0);
      }
    }
    // Needs the final passing counts from the detector lists above. RankPasses has to follow
    // before the first runner line, since it fills the list that line reads.
    if (contentFlags & 0x02) BuildPasses(run, runners);
    file.Put(HeaderLine(run, source) + "\n");
    if (contentFlags & 0x02) RankPasses(run, source, runners, talk);

    const int32_t size = static_cast<int32_t>(runners.size());
    int32_t count = 0;
    // The results written by the previous exports of arrived runners in this run; without
    // any (a competition just opened), the latest exported time alone decides.
    const CChrono exportedBefore = source.m_lastExportedTime;
    std::map<std::string, CChrono> previous;
    bool havePrevious = false;
    {
      std::lock_guard lock(g_writtenMutex);
      if (!exportedBefore.IsSet()) {
        g_writtenResults.erase(this);
      } else if (const auto it = g_writtenResults.find(this); it != g_writtenResults.end()) {
        // Copied under the mutex, so the loop over the runners does not hold it while formatting
        // and writing.
        previous = it->second;
        havePrevious = true;
      }
    }
    for (const auto& entry : runners) {
      ++count;
      // The window and Cancel are looked at for every tenth runner, or for each one when split
      // ranks are asked for. Runners filtered out below count too, so the share refers to the
      // whole list: 30 of 400 shows 7 percent.
      if (progress && ((contentFlags & 0x10) || count % 10 == 0)) {
        // The window changes with its percentage only: rewriting it for every tenth runner
        // of a large competition would cost the export more than its writing.
        const int32_t pos = count * 100 / size;
        if (pos != progress->GetPos()) {
          char status[64];
          std::snprintf(status, sizeof status, "%d / %d", count, size);
          progress->SetStatus(status);
          progress->SetPos(pos);
        }
        if (progress->IsCancelled()) {
          cancelled = true;
          break;
        }
      }
      if (only != nullptr && entry->m_pCourse != only) continue;
      const CChrono official = entry->GetOfficialTime();
      if (!(optionWord & 0x01)) {
        if (!entry->IsClassified()) continue;
        if (optionWord & 0x04) {
          if (!entry->IsQualified(source.m_strNation)) continue;
        } else if (!(optionWord & 0x10)) {
          // Since the last export: a later official time, or a result that export did not
          // write (a time entered afterwards for an earlier passing, a corrected time).
          bool pass = exportedBefore.IsSet() && official > exportedBefore;
          // Say the last export stopped at 10:05. A finish at 10:03 entered since has no key in
          // `previous` and is written; one at 10:04 exported then and unchanged is skipped; one
          // corrected from 10:04 to 10:02 differs from its recorded time and is written again.
          if (!pass && havePrevious) {
            const auto it = previous.find(RunnerKey(*entry));
            pass = it == previous.end() || it->second != official;
          }
          if (!pass) continue;
        }
      }
      if (optionWord & 0x02) {
        // Gathered locally and stored in the competition only after the file is complete, so a
        // failed or cancelled run leaves no trace in later selections.
        if (!latest.IsSet() || official > latest) latest = official;
        writtenNow.emplace_back(RunnerKey(*entry), official);
      }
      ++written;
      file.Put(RunnerLine(run, *entry));
      if (written == 1 && stages.writing) stages.writing();
    }
    // Passes of the copies not written (other races, filtered, after a Cancel).
    for (const auto& entry : runners) {
      // `run` is declared after the copy and so destroyed before it, along with the passes it
      // owns. Emptying both lists here leaves the copy's runners with no pointers to deleted
      // passes.
      if (!entry->HasDetails()) continue;
      entry->EditDetails().m_workList1.clear();
      entry->EditDetails().m_workList2.clear();
    }
    progress.reset();
    closed = file.Close();
    if (!closed) {
      // A file cut short (a full disk) is no export: the caller must not take it for one.
      errorText = MakeWriteFileError(path);
      LogMessage(258, "Export as text failed. ErrDetail = %s",
                 "Export au format texte erreur. errDetail = %s", errorText.c_str());
    }
  }
  CChrono lastExported;
  {
    CDocLocker lock("ExportAsText");
    if (talk) ShowStatusText({});
    // The latest exported time moves only when the export was written whole: after a Cancel,
    // the runners left out must still count as not exported.
    if (latest.IsSet() && !cancelled && closed) {
      // The latest exported time is kept in the competition file: a later one is a change to
      // save. An export that moved nothing changes nothing the file holds, and must not make a
      // saved competition look unsaved (the background export runs every few seconds).
      if (m_lastExportedTime != latest) SetModifiedFlag(true);
      m_lastExportedTime = latest;
      std::lock_guard guard(g_writtenMutex);
      auto& known = g_writtenResults[this];
      // Merged into the earlier results instead of replacing them: an export since the last one
      // writes a few runners, and the others must stay known as exported.
      for (auto& [key, time] : writtenNow) known[key] = time;
    }
    // Read while the lock is held, for the message shown after it is released.
    lastExported = m_lastExportedTime;
    // Nothing to rank again: the whole-race timing and the ranking were the copy's, and the
    // competition's own races kept their sections throughout.
  }
  // The wait cursor goes before a message box can open.
  wait.reset();
  if (!silent && !closed) {
    AppMessageBox(errorText, ui::MB_OK);
  } else if (!silent) {
    if (cancelled) {
      TellExportCancelled();
    } else if (optionWord & 0x02) {
      std::string text = LoadResString(
          33238, "Coureurs exportés : %d\nHeure de la dernière arrivée exportée: %s");
      // The two markers are replaced by hand, so a translated text that lacks one of them is still
      // shown, just without that value.
      const size_t d = text.find("%d");
      if (d != std::string::npos) text.replace(d, 2, std::to_string(written));
      const size_t s = text.find("%s");
      if (s != std::string::npos) text.replace(s, 2, lastExported.FormatClockTimeFraction());
      AppMessageBox(text, ui::MB_ICONINFORMATION);
    }
  }
  return closed ? 1 : 0;
}
