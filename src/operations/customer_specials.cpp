// The customer's specials: the command, the dispatch of the chosen operation, the teams ranked
// by their share of women and the data of the relay runners' certificates.

#include "operations/customer_specials.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

#include "controls/app_message_box.h"
#include "document/doc_records.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/interm_chrono.h"
#include "model/runner.h"
#include "model/team.h"
#include "operations/customer_exports.h"
#include "operations/team_exports.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/paths.h"
#include "ui/services.h"

namespace {

// Guards g_chooser, which is read and replaced only through the getter and setter below, each
// under this lock.
std::mutex g_chooserMutex;
CustomerSpecialsChooser g_chooser;

// Gives the focus back to the list after a message box. A document without windows, or whose
// windows have no main view, is left alone.
void FocusList(CRimboDoc& doc) {
  if (IDocumentWindows* windows = doc.GetWindows(); windows != nullptr && windows->HasMainView())
    windows->FocusList();
}

}  // namespace

void SetCustomerSpecialsChooser(CustomerSpecialsChooser chooser) {
  std::lock_guard lock(g_chooserMutex);
  g_chooser = std::move(chooser);
}

// Returns a copy, so the caller runs the chooser with the mutex already released; a chooser that
// calls the setter while it is open does not block on itself.
CustomerSpecialsChooser GetCustomerSpecialsChooser() {
  std::lock_guard lock(g_chooserMutex);
  return g_chooser;
}

// ---------------------------------------------------------------------------------------------
// The command

CustomerSpecialOperations GetCustomerSpecialOperations() {
  // Couples each operation with the function that runs it. Callers may pass a table of their own,
  // and an entry left empty there disappears from the choices.
  CustomerSpecialOperations ops;
  ops.computeAutomaticPenalties = [](CRimboDoc& doc) { doc.LoadPenaltyDescriptionFile(); };
  ops.sortTeamsWithWomen = TumiSortTeamsWithWomens;
  ops.exportPress = TumiExportPressStuff;
  ops.exportUci = TumiExportUciStuff;
  ops.exportTriathlonLiga = TumiExportTriathlonLiga;
  ops.prepareRelayDiplomas = TumiPrepareRelayDiplomas;
  ops.exportShortTeamRankings = TumiExportTeamClt;
  return ops;
}

namespace {

// Tells two cases apart: a null pointer means the code has no operation in the table, while a
// pointer to an empty function means the operation exists but was not supplied. Both callers
// depend on that difference.
const std::function<void(CRimboDoc&)>* FindOperation(const CustomerSpecialOperations& ops,
                                                     CustomerSpecial code) {
  switch (code) {
    case CustomerSpecial::ComputeAutomaticPenalties:
      return &ops.computeAutomaticPenalties;
    case CustomerSpecial::SortTeamsWithWomen:
      return &ops.sortTeamsWithWomen;
    case CustomerSpecial::ExportPress:
      return &ops.exportPress;
    case CustomerSpecial::ExportUci:
      return &ops.exportUci;
    case CustomerSpecial::ExportTriathlonLiga:
      return &ops.exportTriathlonLiga;
    case CustomerSpecial::PrepareRelayDiplomas:
      return &ops.prepareRelayDiplomas;
    case CustomerSpecial::ExportShortTeamRankings:
      return &ops.exportShortTeamRankings;
    case CustomerSpecial::ExportUphill:
      break;
  }
  return nullptr;
}

// The codes offered to the chooser. A new special needs an entry here as well as a case in
// FindOperation, otherwise it is never proposed.
constexpr CustomerSpecial kAllSpecials[] = {
    CustomerSpecial::ComputeAutomaticPenalties,
    CustomerSpecial::SortTeamsWithWomen,
    CustomerSpecial::ExportPress,
    CustomerSpecial::ExportUci,
    CustomerSpecial::ExportTriathlonLiga,
    CustomerSpecial::PrepareRelayDiplomas,
    CustomerSpecial::ExportShortTeamRankings,
    CustomerSpecial::ExportUphill,
};

}  // namespace

std::set<CustomerSpecial> GetAvailableSpecials(const CustomerSpecialOperations& operations) {
  std::set<CustomerSpecial> available;
  for (const CustomerSpecial code : kAllSpecials) {
    const auto* operation = FindOperation(operations, code);
    // A code without a table entry stays available, because choosing it shows a hint; a code whose
    // function is empty is dropped. The null test must come first, as the second operand
    // dereferences the pointer.
    if (operation == nullptr || *operation) available.insert(code);
  }
  return available;
}

void RunCustomerSpecial(CRimboDoc& doc, CustomerSpecial code,
                        const CustomerSpecialOperations& operations) {
  const auto* operation = FindOperation(operations, code);
  if (operation == nullptr) {
    AppMessageBox("Tumi\nAccess Uphill export using the contextual menu on races...",
                  ui::MB_ICONINFORMATION);
    return;
  }
  // An empty function is passed over silently; calling it would throw std::bad_function_call.
  if (*operation) (*operation)(doc);
}

void OnTumiSpecials(CRimboDoc& doc, const CustomerSpecialOperations& operations) {
  // Without a chooser, or when it returns no code, the command ends with nothing done.
  const CustomerSpecialsChooser chooser = GetCustomerSpecialsChooser();
  if (!chooser) return;
  const std::optional<CustomerSpecial> code = chooser(GetAvailableSpecials(operations));
  if (!code) return;
  RunCustomerSpecial(doc, *code, operations);
}

void OnTumiSpecials(CRimboDoc& doc) { OnTumiSpecials(doc, GetCustomerSpecialOperations()); }

// ---------------------------------------------------------------------------------------------
// The teams ranked by their share of women

void InsertTumiTeamByRatio(CTumiTeamList& list, std::unique_ptr<CTumiTeam> entry) {
  // Keeps the list in descending order of ratio, which it must already have on entry. The empty
  // case returns first because front() and back() below need an element.
  if (list.empty()) {
    list.push_back(std::move(entry));
    return;
  }
  const double ratio = entry->m_dRatio;
  // A ratio equal to the first goes ahead of it, so among teams tied at the top the last one
  // inserted leads.
  if (ratio >= list.front()->m_dRatio) {
    list.insert(list.begin(), std::move(entry));
    return;
  }
  if (ratio <= list.back()->m_dRatio) {
    list.push_back(std::move(entry));
    return;
  }
  // Here the ratio lies strictly between the last and the first. Into 0.50, 0.40, 0.20 a new 0.40
  // is placed before the existing 0.40, whereas a new 0.20 was already appended after the old one
  // above.
  for (auto it = list.begin(); it != list.end(); ++it) {
    if ((*it)->m_dRatio <= ratio) {
      list.insert(it, std::move(entry));
      return;
    }
  }
  list.push_back(std::move(entry));
}

CTumiTeamList RankTeamsByWomen(const CRimboDoc& doc) {
  // One pass over the runners, counted into their teams; then the teams in list order.
  std::map<const CTeam*, std::pair<int32_t, int32_t>> counts;
  // Only runners with a team and a race that has a start time count, and they must be classified,
  // not disqualified and not stopped. The null tests come first because the later ones go through
  // the race pointer.
  for (const auto& runner : doc.GetRunnerList()) {
    if (runner->m_pTeam == nullptr || runner->m_pCourse == nullptr ||
        !runner->m_pCourse->HasStartTime() || !runner->IsClassified() ||
        runner->m_bDisqualified != 0 || runner->m_bStopped != 0)
      continue;
    // The first runner of a team creates its pair at zero, and the reference makes the increments
    // land in the map.
    auto& [count, women] = counts[runner->m_pTeam];
    ++count;
    if (runner->m_wSex == 1) ++women;
  }
  CTumiTeamList list;
  // Walks the team list rather than the map, whose order follows pointer addresses: ties depend on
  // insertion order and would otherwise vary from run to run.
  for (const auto& team : doc.GetTeamList()) {
    const auto found = counts.find(team.get());
    // Ten counted runners are enough for a team to be ranked; nine are not. This also keeps the
    // divisor below from being zero.
    if (found == counts.end() || found->second.first < 10) continue;
    auto entry = std::make_unique<CTumiTeam>(team.get());
    entry->m_nMembers = found->second.first;
    entry->m_nWomen = found->second.second;
    // The cast avoids an integer division: 3 women among 12 runners give 0.25 instead of 0.
    entry->m_dRatio = static_cast<double>(entry->m_nWomen) / entry->m_nMembers;
    InsertTumiTeamByRatio(list, std::move(entry));
  }
  return list;
}

std::string FormatWomenRanking(const CTumiTeamList& list) {
  std::string text;
  // Shows at most the first ten teams. An empty list gives an empty text, which the caller takes
  // as the sign that no team qualified.
  for (size_t i = 0; i < list.size() && i < 10; ++i) {
    const CTumiTeam& entry = *list[i];
    char line[128];
    std::snprintf(line, sizeof line, "\n%-2d : Women: %02d/%02d - Ratio: %.2f \t ",
                  static_cast<int>(i + 1), entry.m_nWomen, entry.m_nMembers, entry.m_dRatio);
    // The name is appended outside the fixed buffer, so its length cannot cut the line short.
    text += line + entry.m_pTeam->m_strName;
  }
  return text;
}

void TumiSortTeamsWithWomens(CRimboDoc& doc) {
  std::string text;
  {
    // The lock covers the ranking and its formatting, since the entries point to the document's
    // teams. Only the finished text leaves this block, so the message box opens after the lock's
    // scope has ended.
    CDocLocker lock("TumiSortTeamsWithWomens");
    doc.UndoTeamInversion();
    text = FormatWomenRanking(RankTeamsByWomen(doc));
  }
  if (text.empty())
    AppMessageBox("No team with more than 10 runners arrived...", ui::MB_ICONINFORMATION);
  else
    AppMessageBox(text, ui::MB_ICONINFORMATION);
  FocusList(doc);
}

// ---------------------------------------------------------------------------------------------
// The data of the relay runners' certificates

std::string ResolveRelayRunnersFile(const CRimboDoc& doc, const std::string& name) {
  // An empty result stands for the open competition itself; the caller then looks for the leg
  // runners there.
  if (name.empty()) return {};
  // A leading slash or backslash, or a colon as second character as in "C:", marks a path to be
  // used unchanged. Other names are taken relative to the competition's folder.
  const bool absolute =
      name.front() == '/' || name.front() == '\\' || (name.size() > 1 && name[1] == ':');
  const std::string folder = GetFolderPart(doc.GetPathName());
  const std::string path = absolute || folder.empty() ? name : folder + "/" + name;
  // The competition's own file: its runners are here, and a second copy saved over it would
  // lose what this one holds.
  if (!doc.GetPathName().empty() && std::filesystem::path(path).lexically_normal() ==
                                        std::filesystem::path(doc.GetPathName()).lexically_normal())
    return {};
  // The comparison above is purely textual: "a/../b" equals "b", but links on disk are not
  // resolved.
  return path;
}

namespace {

// Writes the certificate fields of the team entry's leg runners found in `source`.
void PrepareTeamDiplomas(const CRunner& team, const CCourse& race, CRimboDoc& source) {
  // Holds one entry per passing whose number is found in the source, so a runner who ran two legs
  // appears twice. Unknown numbers are skipped and do not count in field 20.
  std::vector<CRunner*> found;
  for (const auto& passing : team.m_passings) {
    CRunner* leg = source.FindRunnerByNumber(passing->m_nNumber);
    if (leg != nullptr) found.push_back(leg);
  }
  // Resetting and counting need separate passes. For passings 5, 7, 5, runner 5 ends with 2 in
  // field 19 and runner 7 with 1, and both get 3 in field 20; in a single loop the second reset
  // would bring runner 5 back to 1.
  for (CRunner* leg : found) leg->SetUserFieldInt(19, 0);
  for (CRunner* leg : found) leg->SetUserFieldInt(19, leg->GetUserFieldInt(19) + 1);
  for (CRunner* leg : found) {
    leg->SetUserFieldInt(20, static_cast<int32_t>(found.size()));
    leg->SetUserFieldInt(21, team.m_wGeneralRank);
    leg->SetUserField(22, team.m_strLastName);
    leg->SetUserField(23, race.m_strName);
  }
  if (!found.empty()) source.SetModifiedFlag(true);
}

}  // namespace

void TumiPrepareRelayDiplomas(CRimboDoc& doc) {
  // The files the relay races name, in race order, each once.
  std::vector<std::string> files;
  // Keeps each relay race's path from before the question, so the second pass uses the same files
  // the user agreed to. An empty path means the open competition; a race missing here is not a
  // relay.
  std::map<const CCourse*, std::string> fileOfRace;
  {
    CDocLocker lock("TumiPrepareRelayDiplomas");
    for (const auto& race : doc.GetRaceList()) {
      if (race->m_nRaceType != CCourse::kRelay) continue;
      const std::string path = ResolveRelayRunnersFile(doc, race->m_strRelayMembersFile);
      fileOfRace[race.get()] = path;
      // A file named by several races is listed once, so they all write into one loaded copy and
      // none overwrites another's data when saving.
      if (!path.empty() && std::find(files.begin(), files.end(), path) == files.end())
        files.push_back(path);
    }
  }
  // The question is needed only when other files will be written. Refusing it leaves everything
  // untouched, as no field has been set yet.
  if (!files.empty()) {
    std::string list;
    for (const std::string& file : files) list += "\n" + file;
    const std::string question =
        (g_bLangFR ? "Les données des diplômes des relayeurs seront enregistrées dans ces "
                     "fichiers :"
                   : "The relay runners' certificate data will be saved into these files:") +
        list + (g_bLangFR ? "\n\nContinuer ?" : "\n\nGo on?");
    if (AppMessageBox(question, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES) return;
  }
  // The files are read beside the competition, never in its place.
  std::map<std::string, std::unique_ptr<CRimboDoc>> loaded;
  std::vector<std::string> unreadable;
  for (const std::string& file : files) {
    std::unique_ptr<CRimboDoc> other = doc.LoadDocument(file);
    if (other)
      loaded[file] = std::move(other);
    else
      unreadable.push_back(file);
  }
  {
    CDocLocker lock("TumiPrepareRelayDiplomas");
    for (const auto& race : doc.GetRaceList()) {
      const auto named = fileOfRace.find(race.get());
      if (named == fileOfRace.end()) continue;
      CRimboDoc* source = &doc;
      if (!named->second.empty()) {
        const auto other = loaded.find(named->second);
        // A race whose file could not be read is skipped instead of falling back on the open
        // competition, where the same numbers may belong to other runners.
        if (other == loaded.end()) continue;
        source = other->second.get();
      }
      // Each entry of the relay race is treated as a team, its passings giving the numbers of its
      // leg runners.
      for (const auto& runner : doc.GetRunnerList())
        if (runner->m_pCourse == race.get()) PrepareTeamDiplomas(*runner, *race, *source);
    }
  }
  // Every loaded file is saved once, after all races have written to it. The open competition is
  // only marked as modified, not saved here.
  std::vector<std::string> unsaved;
  for (const auto& [file, other] : loaded)
    if (!other->SaveDocument(file, false)) unsaved.push_back(file);
  // Failures are reported at the end, so one bad file does not keep the other races from being
  // prepared.
  if (!unreadable.empty()) {
    std::string list;
    for (const std::string& file : unreadable) list += "\n" + file;
    AppMessageBox((g_bLangFR ? "Ces fichiers de relayeurs n'ont pas pu être lus, leurs courses "
                               "sont laissées telles quelles :"
                             : "These relay runners' files could not be read, their races are "
                               "left as they were:") +
                      list,
                  ui::MB_ICONEXCLAMATION);
  }
  if (!unsaved.empty()) {
    std::string list;
    for (const std::string& file : unsaved) list += "\n" + file;
    AppMessageBox((g_bLangFR ? "Ces fichiers de relayeurs n'ont pas pu être enregistrés :"
                             : "These relay runners' files could not be saved:") +
                      list,
                  ui::MB_ICONEXCLAMATION);
  }
}
