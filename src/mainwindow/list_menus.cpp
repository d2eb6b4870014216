/*
 * Builds the menus of the runner, club and race lists and carries out the chosen item. A builder
 * registers each item in one operation list while it fills the menu, and the chosen code then goes
 * to the matching Execute function. Codes are positions: a club, marker, race or licence is its
 * first code plus an index, so building and executing must share one RunnerMenuLists. Execution
 * asks its questions with the competition unlocked, then takes the document lock and checks again
 * that the objects it was given still belong to the document. Inserted detections are only queued
 * here, and their results come back later through a callback.
 */
#include "mainwindow/list_menus.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "controls/app_message_box.h"
#include "detections/detection_files.h"
#include "detections/detection_queue.h"
#include "detections/live_ranking.h"
#include "document/doc_format.h"
#include "document/rimbo_doc.h"
#include "document/zel_file.h"
#include "mainwindow/main_view.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/item.h"
#include "model/reference_lists.h"
#include "model/runner_bib_index.h"
#include "model/runner.h"
#include "model/team.h"
#include "model/team_sort.h"
#include "operations/detection_exports.h"
#include "operations/export_support.h"
#include "platform/clock.h"
#include "services/doc_locker.h"
#include "services/file_operations.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "services/window_helpers.h"
#include "ui/services.h"

namespace {

// The operation list: records only while a menu is open.
struct MenuOpList {
  // Owns the operations. Being held by pointer, they keep their address when the vector grows, so
  // what AddMenuOp and FindMenuOp return stays valid until ClearMenuOps.
  std::vector<std::unique_ptr<CMenuOp>> ops;
  // Operation id to its position in `ops`. Entries are only appended or cleared all at once, so a
  // stored position cannot go stale.
  std::unordered_map<int32_t, size_t> byId;
};

// One list for the whole program, created at first use. No mutex guards it, so building, looking
// up and clearing must stay on one thread.
MenuOpList& Ops() {
  static MenuOpList list;
  return list;
}

// The installed dialogs. An empty function here greys its item in BuildRunnerMenu, and
// ExecuteRunnerMenuOp tests it again before calling it.
RunnerMenuDialogs& ListMenusDialogs() {
  static RunnerMenuDialogs dialogs;
  return dialogs;
}

const char* ListMenusLang(const char* english, const char* french) {
  return g_bLangFR ? french : english;
}

ui::MenuItem Separator() {
  ui::MenuItem item;
  item.separator = true;
  return item;
}

void AppendSubMenu(std::vector<ui::MenuItem>& menu, const std::string& text,
                   std::vector<ui::MenuItem> items) {
  // A sub-menu without entries would read as a command of id 0.
  if (items.empty()) return;
  ui::MenuItem sub;
  sub.text = text;
  sub.subMenu = std::move(items);
  menu.push_back(std::move(sub));
}

// Every selected runner uses this table: its race's own, else the competition's.
const CCategoryTable& RunnerTable(const CRimboDoc& doc, const CRunner& runner) {
  return runner.m_pCourse != nullptr ? runner.m_pCourse->GetCategories(doc.GetCategories())
                                     : doc.GetCategories();
}

struct MarkRow {
  int string;
  const char* text;
  const char* english;  // null: a string of the table
  void (*set)(CRunner& runner, int32_t value);
  int32_t value;
};

// Writes a runner's mark, whatever the size of its field.
template <auto Flag>
void SetMark(CRunner& runner, int32_t value) {
  // `runner.*Flag` is an lvalue, so decltype gives a reference type; the reference is stripped to
  // cast the value to the field's own type.
  runner.*Flag = static_cast<std::remove_reference_t<decltype(runner.*Flag)>>(value);
}

// The position in this table is the menu code: row i answers to kMarkFirst + i. Rows go in pairs,
// the two opposite values of one field, and BuildRunnerMenu counts on that for its separators. The
// value is the one written to the field, so "accepting detections" writes 0 to
// m_bRefusesDetections and its opposite writes 1.
constexpr MarkRow kMarks[] = {
    {33347, "Marquer Disqualifié", nullptr, &SetMark<&CRunner::m_bDisqualified>, 1},
    {33348, "Marquer NON Disqualifié", nullptr, &SetMark<&CRunner::m_bDisqualified>, 0},
    {33349, "Marquer ayant Abandonné", nullptr, &SetMark<&CRunner::m_bStopped>, 1},
    {33352, "Marquer n'ayant PAS Abandonné", nullptr, &SetMark<&CRunner::m_bStopped>, 0},
    {33353, "Marquer comme Partant", nullptr, &SetMark<&CRunner::m_bStarted>, 1},
    {33354, "Marquer comme NON Partant", nullptr, &SetMark<&CRunner::m_bStarted>, 0},
    {0, "Marquer comme acceptant les détections", "Mark as accepting detections",
     &SetMark<&CRunner::m_bRefusesDetections>, 0},
    {0, "Marquer comme n'acceptant PAS les détections", "Mark as NOT accepting detections",
     &SetMark<&CRunner::m_bRefusesDetections>, 1},
    {33358, "Marquer comme ayant payé", nullptr, &SetMark<&CRunner::m_bPaid>, 1},
    {33359, "Marquer comme n'ayant PAS payé", nullptr, &SetMark<&CRunner::m_bPaid>, 0},
    {33361, "Marquer comme étant invité", nullptr, &SetMark<&CRunner::m_bInvited>, 1},
    {33362, "Marquer comme n'ayant PAS été invité", nullptr, &SetMark<&CRunner::m_bInvited>, 0},
    {33371, "Marquer comme ayant fourni son Certif. Médical", nullptr,
     &SetMark<&CRunner::m_bMedicalCertificate>, 1},
    {33372, "Marquer comme n'ayant PAS fourni son Certif. Médical", nullptr,
     &SetMark<&CRunner::m_bMedicalCertificate>, 0},
    {0, "Marquer comme étant d'intérêt", "Mark as of interest", &SetMark<&CRunner::m_bOfInterest>,
     1},
    {0, "Marquer comme étant SANS intérêt particulier", "Mark as of NO particular interest",
     &SetMark<&CRunner::m_bOfInterest>, 0},
    {32401, "Marquer comme acceptant la publication de ses résultats", nullptr,
     &SetMark<&CRunner::m_bPublicationAllowed>, 1},
    {32402, "Marquer comme n'acceptant PAS la publication de ses résultats", nullptr,
     &SetMark<&CRunner::m_bPublicationAllowed>, 0},
};
// Checks the number of rows only. Their order has to be kept by hand, as moving a row gives its
// code to another mark.
static_assert(std::size(kMarks) == runner_menu::kMarkLast - runner_menu::kMarkFirst + 1);

// Rows with an English text choose between their two literals and leave the string number unused;
// the others go through the string table.
std::string MarkText(const MarkRow& row) {
  return row.english != nullptr ? ListMenusLang(row.english, row.text)
                                : LoadResString(row.string, row.text);
}

// Value items of one user field stop before the typed-value code: codes stay unique.
constexpr size_t kMaxFieldValues = runner_menu::kUserFieldInput - 1;

// The menu and its execution both split the list here, so value number v means the same text in
// both: with "A/B/C", item 2 is "B".
std::vector<std::string> FieldValues(const COriDesc& desc) {
  std::vector<std::string> values;
  SplitString(desc.m_strAllowed, "/", values);
  return values;
}

// Keeps the order of the selection. The kind is tested before the cast, so rows of another kind
// and null entries are left out, and the result can be shorter than the list's own selected count.
std::vector<CRunner*> SelectedRunners(const IListMenuTarget& target) {
  std::vector<CItem*> items;
  target.GetSelectedObjects(items);
  std::vector<CRunner*> runners;
  runners.reserve(items.size());
  for (CItem* item : items)
    if (item != nullptr && item->GetItemKind() == CItem::kRunner)
      runners.push_back(static_cast<CRunner*>(item));
  return runners;
}

// The iterator pair picks the vector's range constructor, which converts each CRunner* to its
// CItem base.
std::vector<CItem*> AsItems(const std::vector<CRunner*>& runners) {
  return {runners.begin(), runners.end()};
}

// Compares addresses and never reads through `object`. It can therefore be asked about a pointer
// kept since the menu was built, even if that club, marker or race has been destroyed meanwhile.
template <typename T>
bool Owns(const std::vector<std::unique_ptr<T>>& list, const void* object) {
  return std::any_of(list.begin(), list.end(),
                     [object](const auto& owned) { return owned.get() == object; });
}

// Close A: re-ranked, re-sorted, modified.
void CloseA(CRimboDoc& doc, IListMenuTarget& target) {
  ui::WaitCursor wait;
  // Ranks come before the sort, so that a list sorted on them is ordered by the new values.
  doc.RecomputeRunnerRanks();
  target.ReSort();
  doc.SetModifiedFlag(true);
}

// Close B: re-ranked, the list filled again without re-ranking, the selection kept.
void CloseB(CRimboDoc& doc, IListMenuTarget& target, const std::vector<CRunner*>& selection) {
  ui::WaitCursor wait;
  doc.RecomputeRunnerRanks();
  target.Refresh(true);
  target.RepaintList();
  doc.SetModifiedFlag(true);
  // Selected last, once the list has been filled again: rows chosen earlier would not outlast the
  // refill.
  target.SelectObjects(AsItems(selection));
}

// Close C: modified and repainted.
void CloseC(CRimboDoc& doc, IListMenuTarget& target) {
  // No ranks are computed here, so this close suits only changes that leave the ranking alone.
  doc.SetModifiedFlag(true);
  target.RepaintList();
}

// Edits the first selected object, then selects the same rows again with the first in view.
void EditFirstSelected(CRimboDoc& doc, IListMenuTarget& target, ListMenuOutcome& outcome) {
  // The selection is copied before the dialog opens, because editing may disturb the rows.
  // `applied` tells that an object was opened for editing, not that something in it changed.
  std::vector<CItem*> selected;
  target.GetSelectedObjects(selected);
  if (!selected.empty()) {
    doc.EditObject(*selected.front());
    outcome.applied = true;
    outcome.count = 1;
  }
  target.SelectObjects(selected);
  target.ShowFirstSelected();
}

bool ListMenusConfirm(const std::string& question) {
  return AppMessageBox(question, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
}

// The outcome of one inserted detection, told on the detection-processing thread.
void ReportInsertedDetection(const DetectionCommand& command, int result) {
  // The one result that counts as accepted. Any other value takes the refusal path, where the text
  // comes from the command's reply instead of the command itself.
  constexpr int kDone = 105;
  if (result == kDone) {
    const std::string text = LogMessage(LOG_WINDOW, "Inserted detection accepted: %s",
                                        "Détection insérée acceptée : %s",
                                        command.m_strCommand.c_str());
    SetStatusText(text);
    return;
  }
  // The answer line names the refusal's status and reason.
  const std::string text =
      LogMessage(LOG_WINDOW | LOG_ERROR, "Inserted detection refused: %s",
                 "Détection insérée refusée : %s", command.m_strReply.c_str());
  SetStatusText(text);
}

}  // namespace

// --- Operation list ------------------------------------------------------------------------

CMenuOp* AddMenuOp(std::vector<ui::MenuItem>& menu, uint32_t flags, int32_t code,
                   const std::string& text) {
  // Adds one item to `menu` and one operation to the list under the same id. An id already taken
  // changes neither: the clash is logged and null returned, which the builders turn into a false
  // result. The returned pointer belongs to the list.
  MenuOpList& list = Ops();
  auto op = std::make_unique<CMenuOp>(text, code);
  if (list.byId.count(op->GetId()) != 0) {
    LogMessage(LOG_ERROR, "Menu: code %d given twice (%s)", "Menu : code %d donné deux fois (%s)",
               static_cast<int>(code), text.c_str());
    return nullptr;
  }
  ui::MenuItem item;
  item.id = op->GetId();
  item.text = text;
  // A greyed item is still registered, so its code stays reserved and a second use of it is still
  // caught.
  item.enabled = (flags & kMenuOpGrayed) == 0;
  menu.push_back(std::move(item));
  // The size before the push is the position the operation is about to get, so this line has to
  // stay ahead of the push_back.
  list.byId.emplace(op->GetId(), list.ops.size());
  list.ops.push_back(std::move(op));
  return list.ops.back().get();
}

// Turns the id a menu gives back into its operation. Id 0 stands for no command, and an id not
// registered since the last clear also gives null.
const CMenuOp* FindMenuOp(int32_t id) {
  if (id == 0) return nullptr;
  const MenuOpList& list = Ops();
  const auto found = list.byId.find(id);
  return found != list.byId.end() ? list.ops[found->second].get() : nullptr;
}

// Both containers are emptied together, otherwise `byId` would hold positions beyond the end of
// `ops`. Pointers given out earlier end here, so a chosen operation must be read first.
void ClearMenuOps() {
  Ops().ops.clear();
  Ops().byId.clear();
}

size_t GetMenuOpCount() { return Ops().ops.size(); }

// Replaces the whole set of dialogs. It has to run before BuildRunnerMenu, which greys items
// according to what is installed at that moment.
void SetRunnerMenuDialogs(RunnerMenuDialogs dialogs) { ListMenusDialogs() = std::move(dialogs); }
RunnerMenuDialogs& GetRunnerMenuDialogs() { return ListMenusDialogs(); }

// --- Builders ------------------------------------------------------------------------------

RunnerMenuLists MakeRunnerMenuLists(const CRimboDoc& doc) {
  // Takes the lists whose positions become menu codes. The pointers own nothing: a club, marker or
  // race may be deleted while the menu is open, and ExecuteRunnerMenuOp checks each one against
  // the document before using it.
  RunnerMenuLists lists;
  const auto byName = [](const CTeamList& source) {
    std::vector<CTeam*> copy;
    copy.reserve(source.size());
    for (const auto& team : source) copy.push_back(team.get());
    // A stable sort keeps teams with equal names in document order.
    std::stable_sort(copy.begin(), copy.end(), [](const CTeam* a, const CTeam* b) {
      return CompareTeamNames(nullptr, *a, *b) < 0;
    });
    return copy;
  };
  lists.clubs = byName(doc.GetTeamList());
  lists.markers = byName(doc.GetMarkerList());
  // Races are not sorted; they keep the document's order.
  for (const auto& race : doc.GetCourseList()) lists.races.push_back(race.get());
  // Clubs, one unused code, markers, then licences. With 3 clubs and 2 markers, the clubs take
  // kClubFirst to +2, +3 stays free, the markers take +4 and +5, and the licences start at +6.
  // BuildRunnerMenu and ExecuteRunnerMenuOp work out the first marker code from the same layout,
  // so the three have to change together.
  lists.licenceFirst = runner_menu::kClubFirst + static_cast<int32_t>(lists.clubs.size()) + 1 +
                       static_cast<int32_t>(lists.markers.size());
  return lists;
}

// Fills `menu` from the top down, each sub-menu being built aside and then appended. `count`
// decides what needs a single runner, while `selection` serves for the categories. Returns false
// when a code was given twice; that item is left out and the rest of the menu is still built.
bool BuildRunnerMenu(const CRimboDoc& doc, const std::vector<CRunner*>& selection, int32_t count,
                     const RunnerMenuLists& lists, ui::Menu& menu) {
  using namespace runner_menu;
  const RunnerMenuDialogs& dialogs = ListMenusDialogs();
  std::vector<ui::MenuItem>& root = menu.Items();
  bool unique = true;
  const auto add = [&unique](std::vector<ui::MenuItem>& to, uint32_t flags, int32_t code,
                             const std::string& text) {
    // The call stands before `&& unique` on purpose: the other way round, the first clash would
    // short-circuit and drop all later items.
    unique = AddMenuOp(to, flags, code, text) != nullptr && unique;
  };
  // Greys what makes sense for exactly one runner, so also when nothing is selected.
  const uint32_t one = count == 1 ? kMenuOpEnabled : kMenuOpGrayed;
  const auto needs = [](bool installed) { return installed ? kMenuOpEnabled : kMenuOpGrayed; };

  add(root, one, kEdit, LoadResString(33434, "Editer le coureur..."));
  add(root, kMenuOpEnabled, kDelete,
      count == 1 ? LoadResString(33435, "Supprimer le coureur")
                 : LoadResString(33355, "Supprimer le(s) coureur(s)"));
  root.push_back(Separator());
  // Needs both a single runner and an installed dialog.
  add(root, count == 1 ? needs(dialogs.runnerDetections != nullptr) : kMenuOpGrayed, kDetections,
      LoadResString(33344, "Détections du coureur...") + "\tF2");
  add(root, needs(dialogs.correctDetections != nullptr), kCorrectDetections,
      ListMenusLang("Correct runner detections...", "Corriger les détections..."));
  add(root, needs(dialogs.insertDetections != nullptr), kInsertDetections,
      ListMenusLang("Insert runner detections...", "Insérer des détections..."));
  root.push_back(Separator());
  add(root, kMenuOpEnabled, kRemoveTimes,
      ListMenusLang("Remove runner times and detections", "Supprimer les temps et détections"));
  root.push_back(Separator());
  add(root, kMenuOpEnabled, kResetBib,
      ListMenusLang("Reset bib number", "Remettre à 0 le numéro de dossard"));
  root.push_back(Separator());
  add(root, needs(dialogs.handicap != nullptr), kHandicap,
      LoadResString(33373, "Handicap coureur..."));
  // The handicap and the penalty share one dialog, so one test decides for both; execution passes
  // it a flag to tell them apart.
  add(root, needs(dialogs.handicap != nullptr), kPenalty,
      LoadResString(33448, "Pénalité coureur..."));
  add(root, kMenuOpEnabled, kCopyHandicap,
      ListMenusLang("Copy handicap value in penalty",
                    "Copier la valeur du handicap dans la pénalité"));
  root.push_back(Separator());

  std::vector<ui::MenuItem> sexes;
  add(sexes, kMenuOpEnabled, 1, LoadResString(33322, "Changer en Masculin"));
  add(sexes, kMenuOpEnabled, 2, LoadResString(33323, "Changer en Féminin"));
  add(sexes, kMenuOpEnabled, 3, LoadResString(33324, "Changer en Mixte"));
  AppendSubMenu(root, LoadResString(33345, "Changer de sexe"), std::move(sexes));

  // Categories: only when every selected runner uses one table and sexes are not separated.
  const CCategoryTable* table = nullptr;
  // An empty selection has no table to offer. With separated sexes the sub-menu is left out as
  // well, since the names below are read from one set only.
  bool sameTable = !selection.empty() && doc.m_bSeparateSexes == 0;
  for (const CRunner* runner : selection) {
    if (!sameTable) break;
    const CCategoryTable& own = RunnerTable(doc, *runner);
    if (table == nullptr) table = &own;
    // The first runner sets the table and the others are compared with it by address. Two races
    // with tables of their own do not match, even with equal contents, because a position could
    // mean another category in each.
    sameTable = table == &own;
  }
  if (sameTable && table != nullptr) {
    std::vector<ui::MenuItem> categories;
    const std::string prefix = LoadResString(33374, "Changer en");
    // The code keeps the slot number, whatever is skipped: with slots 0 and 2 in use, the items
    // are kCategoryFirst and kCategoryFirst + 2. Execution subtracts kCategoryFirst and gets the
    // slot straight back.
    for (int i = 0; i < 25; ++i) {
      const std::string name = table->GetName(0, i);
      const std::string abbreviation = table->GetAbbreviation(0, i);
      // A slot counts as unused when its name or its abbreviation is empty or a dash.
      if (name.empty() || name == "-" || abbreviation.empty() || abbreviation == "-") continue;
      add(categories, kMenuOpEnabled, kCategoryFirst + i,
          prefix + " " + abbreviation + "  (" + name + ")");
    }
    AppendSubMenu(root, LoadResString(33363, "Changer de catégorie"), std::move(categories));
  }

  std::vector<ui::MenuItem> marks;
  for (int32_t code = kMarkFirst; code <= kMarkLast; ++code) {
    add(marks, kMenuOpEnabled, code, MarkText(kMarks[code - kMarkFirst]));
    // Draws a line after each pair, that is after rows 1, 3, 5 and so on counted from 0. The last
    // row is excepted, so the sub-menu does not end on a separator.
    if ((code - kMarkFirst) % 2 == 1 && code != kMarkLast) marks.push_back(Separator());
  }
  AppendSubMenu(root, LoadResString(33346, "Marques"), std::move(marks));
  root.push_back(Separator());

  const auto& fields = doc.m_userFieldDescs;
  // A field is in use when it has a label. The test is shared by the field sub-menu and by the
  // marker items that copy a field.
  const bool anyField = std::any_of(fields.begin(), fields.end(),
                                    [](const COriDesc& d) { return !d.m_strLabel.empty(); });
  if (anyField) {
    std::vector<ui::MenuItem> items;
    const std::string empty = ListMenusLang("<empty>", "<vide>");
    for (int f = 0; f < static_cast<int>(fields.size()); ++f) {
      const COriDesc& desc = fields[static_cast<size_t>(f)];
      if (desc.m_strLabel.empty()) continue;
      if (!items.empty()) items.push_back(Separator());
      // Each field has a block of 1000 codes: the base is its default value, base + 1 onwards its
      // allowed values, base + kUserFieldInput the typed value. Execution divides by 1000 for the
      // field and takes the code modulo 1000 for the value, so kUserFieldFirst must be a multiple
      // of 1000. Unlabelled fields are skipped but keep their block.
      const int32_t base = kUserFieldFirst + 1000 * f;
      // An empty default is shown by a placeholder only; choosing the item writes the empty text,
      // not the placeholder.
      add(items, kMenuOpEnabled, base,
          FormatString("%s\t %s (%s)", desc.m_strLabel.c_str(),
                       ListMenusLang("Set to default value", "Donner la valeur par défaut"),
                       (desc.m_strDefault.empty() ? empty : desc.m_strDefault).c_str()));
      // A field offers either its list of allowed values or free typing, never both. Execution
      // makes the same choice from the same test.
      if (!desc.m_strAllowed.empty()) {
        const std::vector<std::string> values = FieldValues(desc);
        // Offset by one because the base itself means the default: for "A/B/C", A is base + 1 and
        // C is base + 3. The cap keeps a long list from running into the typed-value code.
        for (size_t v = 0; v < values.size() && v < kMaxFieldValues; ++v) {
          add(items, kMenuOpEnabled, base + static_cast<int32_t>(v) + 1,
              FormatString("%s\t %s %s", desc.m_strLabel.c_str(),
                           ListMenusLang("Set to value", "Donner la valeur"), values[v].c_str()));
        }
        if (values.size() > kMaxFieldValues)
          LogMessage(LOG_WINDOW, "User field %s: only its first %d values are offered",
                     "Champ utilisateur %s : seules ses %d premières valeurs sont proposées",
                     desc.m_strLabel.c_str(), static_cast<int>(kMaxFieldValues));
      } else {
        add(items, needs(dialogs.valuePrompt != nullptr), base + kUserFieldInput,
            FormatString("%s\t %s", desc.m_strLabel.c_str(),
                         ListMenusLang("Input a value", "Saisir une valeur")));
      }
    }
    AppendSubMenu(root, ListMenusLang("#User fields", "Champs #Utilisateurs"), std::move(items));
  }

  std::vector<ui::MenuItem> licences;
  const std::string toLicence = LoadResString(33419, "Basculer vers le Type de Licence ");
  const auto& types = GetLicenseTypes();
  // The code is the position in the list of licence types, which is read again at execution; that
  // list must not be reordered while the menu is open.
  for (size_t j = 0; j < types.size(); ++j)
    add(licences, kMenuOpEnabled, lists.licenceFirst + static_cast<int32_t>(j),
        toLicence + types[j]->m_strLabel);
  AppendSubMenu(root, LoadResString(33442, "Changer de Type de Licence"), std::move(licences));
  root.push_back(Separator());

  add(root, kMenuOpEnabled, kNoClub, LoadResString(33325, "Changer en Individuel (non licencié)"));
  std::vector<ui::MenuItem> clubs;
  add(clubs, kMenuOpEnabled, kNewClub, LoadResString(33330, "Basculer vers <Nouveau Club>"));
  const std::string toClub = LoadResString(33331, "Basculer vers le Club ");
  // j is the position in the sorted copy, not in the document's own list.
  for (size_t j = 0; j < lists.clubs.size(); ++j)
    add(clubs, kMenuOpEnabled, kClubFirst + static_cast<int32_t>(j),
        toClub + lists.clubs[j]->m_strName);
  AppendSubMenu(root, LoadResString(33326, "Changer de Club"), std::move(clubs));
  root.push_back(Separator());

  // With no marker in the competition there is nothing to take off.
  add(root, doc.GetMarkerList().empty() ? kMenuOpGrayed : kMenuOpEnabled, kNoMarker,
      LoadResString(33327, "Enlever l'Organisme"));
  std::vector<ui::MenuItem> markers;
  add(markers, kMenuOpEnabled, kNewMarker, LoadResString(33332, "Basculer vers <Nouvel Organisme>"));
  const std::string toMarker = LoadResString(33333, "Basculer vers l'Organisme ");
  // The same sum as in ExecuteRunnerMenuOp: the clubs' codes, one left free, then the markers.
  const int32_t markerFirst = kClubFirst + static_cast<int32_t>(lists.clubs.size()) + 1;
  for (size_t j = 0; j < lists.markers.size(); ++j)
    add(markers, kMenuOpEnabled, markerFirst + static_cast<int32_t>(j),
        toMarker + lists.markers[j]->m_strName);
  if (anyField) {
    markers.push_back(Separator());
    for (int f = 0; f < static_cast<int>(fields.size()); ++f) {
      const COriDesc& desc = fields[static_cast<size_t>(f)];
      if (desc.m_strLabel.empty()) continue;
      // The code carries the field's position from 0, while the text shows it from 1: field 0
      // reads #U1.
      add(markers, kMenuOpEnabled, kMarkerFromField + f,
          FormatString(LangText("Set to value of #U%d (%s)", "Donner la valeur de #U%d (%s)"),
                       f + 1, desc.m_strLabel.c_str()));
    }
  }
  AppendSubMenu(root, LoadResString(33328, "Changer d'Organisme"), std::move(markers));
  root.push_back(Separator());

  std::vector<ui::MenuItem> races;
  const std::string toRace = LoadResString(33334, "Basculer vers la Course ");
  for (size_t k = 0; k < lists.races.size(); ++k)
    add(races, kMenuOpEnabled, kRaceFirst + static_cast<int32_t>(k), toRace + lists.races[k]->m_strName);
  AppendSubMenu(root, LoadResString(33329, "Changer de Course"), std::move(races));
  return unique;
}

// Editing wants exactly one club and deleting at least one. The calls again stand before `&&
// unique`, so a clash does not stop the later items from being added. Returns false when a code
// was given twice.
bool BuildClubMenu(int32_t count, ui::Menu& menu) {
  std::vector<ui::MenuItem>& root = menu.Items();
  bool unique = AddMenuOp(root, count == 1 ? kMenuOpEnabled : kMenuOpGrayed, club_menu::kEdit,
                          LoadResString(33432, "Editer le club...")) != nullptr;
  unique = AddMenuOp(root, count == 0 ? kMenuOpGrayed : kMenuOpEnabled, club_menu::kDelete,
                     LoadResString(33433, "Supprimer le club")) != nullptr && unique;
  root.push_back(Separator());
  unique = AddMenuOp(root, kMenuOpEnabled, club_menu::kInclude,
                     ListMenusLang("Include in Team Ranking", "Inclure dans le classement par équipe")) !=
               nullptr && unique;
  unique = AddMenuOp(root, kMenuOpEnabled, club_menu::kExclude,
                     ListMenusLang("Do not include in Team Ranking",
                          "Ne pas inclure dans le classement par équipe")) != nullptr && unique;
  return unique;
}

// --- Inserted detections -------------------------------------------------------------------

std::vector<std::string> FormatInsertedDetections(const std::vector<int32_t>& bibs,
                                                  const std::string& detector,
                                                  const CChrono& time) {
  // Formatted once, because all bibs share the same time. Bib 12 on detector D1 gives
  // "AddDozClock(1 D1 12 1 ", then this text and the closing bracket. The detector id goes in bare
  // between blanks, which is why QueueInsertedDetections checks it beforehand.
  const std::string timeText = time.Format();
  std::vector<std::string> lines;
  lines.reserve(bibs.size());
  for (const int32_t bib : bibs)
    lines.push_back(FormatString("AddDozClock(%d %s %d %d %s)", 1, detector.c_str(),
                                 static_cast<int>(bib), 1, timeText.c_str()));
  return lines;
}

bool QueueInsertedDetections(const std::vector<int32_t>& bibs, const std::string& detector,
                             const CChrono& time, std::string& reason) {
  // The detector is checked before anything is queued, so a refusal queues no line at all and
  // leaves its text in `reason`. True means queued, not accepted: each line gets its own answer
  // later through ReportInsertedDetection. An empty list of bibs also gives true.
  if (!CheckDetectorIdText(detector, reason)) {
    LogMessage(LOG_WINDOW | LOG_ERROR, "Inserted detections refused: %s",
               "Détections insérées refusées : %s", reason.c_str());
    return false;
  }
  for (std::string& line : FormatInsertedDetections(bibs, detector, time)) {
    auto command = std::make_unique<DetectionCommand>();
    command->m_strCommand = std::move(line);
    // The numbers in these lines are bibs, as the menu takes them from the runners' m_nBib.
    command->m_bBibNumbers = true;
    command->m_onDone = ReportInsertedDetection;
    QueueDetectionCommand(std::move(command));
  }
  return true;
}

// --- Runner menu ---------------------------------------------------------------------------

int32_t DeleteUnreferencedMarkers(const std::vector<std::unique_ptr<CRunner>>& runners,
                                  std::vector<std::unique_ptr<CTeam>>& markers) {
  // Keeps the markers that at least one runner uses and returns how many were destroyed. With
  // markers A, B, C and runners using C, A, C, `used` becomes C, A; B is destroyed, the list ends
  // as C, A and the result is 1. As it works on all runners given, none of them is left pointing
  // at a destroyed marker. The caller holds the document lock.
  std::vector<CTeam*> used;
  std::unordered_set<const CTeam*> seen;
  for (const auto& runner : runners) {
    CTeam* marker = runner->m_pMarker;
    // `insert` reports true only the first time a marker is met, so `used` has no duplicates and
    // follows the order of first use.
    if (marker != nullptr && seen.insert(marker).second) used.push_back(marker);
  }
  // Each entry leaves the list: a used one is only taken off, the others are destroyed.
  int32_t deleted = 0;
  std::vector<std::unique_ptr<CTeam>> kept;
  for (auto& entry : markers) {
    if (seen.count(entry.get()) != 0) {
      kept.push_back(std::move(entry));
    } else {
      entry.reset();
      ++deleted;
    }
  }
  markers.clear();
  // Back in the order of the first runner using each; a runner's marker that the list did not
  // hold stays out of it (the list owns only its own).
  std::unordered_map<const CTeam*, std::unique_ptr<CTeam>*> owned;
  // The map holds addresses of elements of `kept`, so `kept` must not grow or shrink from here on.
  for (auto& entry : kept) owned.emplace(entry.get(), &entry);
  for (CTeam* marker : used) {
    const auto found = owned.find(marker);
    if (found != owned.end()) markers.push_back(std::move(*found->second));
  }
  return deleted;
}

ListMenuOutcome ExecuteRunnerMenuOp(CRimboDoc& doc, IListMenuTarget& target, int32_t code,
                                    const std::string& text, const RunnerMenuLists& lists) {
  using namespace runner_menu;
  // Runs in stages: confirmation, items with a dialog of their own, values to ask for, the change
  // under the lock, and last the questions that follow it. `lists` must be the one the menu was
  // built with, or the positions would lead to other clubs, markers or races. `applied` is set
  // only once an operation has gone through; `confirmed` alone means the user agreed.
  ListMenuOutcome outcome;
  const int32_t n = target.GetSelectedCount();
  // These open a dialog that can be cancelled, so no question comes first. Any other code,
  // deletion included, is confirmed here.
  static constexpr int32_t kNoQuestion[] = {kEdit, kDetections, kHandicap, kPenalty,
                                            kInsertDetections, kCorrectDetections};
  if (std::find(std::begin(kNoQuestion), std::end(kNoQuestion), code) == std::end(kNoQuestion)) {
    std::string question = FormatResString(
        33335,
        "Etes vous certain de vouloir effectuer l'opération suivante ?\n\t%s\nCette opération "
        "concerne %d coureur(s) sélectionné(s)",
        text.c_str(), static_cast<int>(n));
    // Resetting the bib also clears the times further down, which the item's text does not say.
    if (code == kResetBib)
      question += std::string("\n\n") + ListMenusLang("Please note that runner times will also be removed!",
                                             "Notez que les temps des coureurs seront remis à 0 !");
    if (!ListMenusConfirm(question)) return outcome;
  }
  outcome.confirmed = true;
  RunnerMenuDialogs& dialogs = ListMenusDialogs();

  // Without the lock: the dialogs and the operations that take the lock themselves.
  switch (code) {
    case kEdit: {
      // The list is ranked and sorted again whatever the dialog did, since EditFirstSelected does
      // not tell whether the object changed.
      EditFirstSelected(doc, target, outcome);
      target.FocusList();
      CloseA(doc, target);
      return outcome;
    }
    case kDetections:
      if (dialogs.runnerDetections)
        outcome.applied = RunRunnerDetectionsCommand(doc, dialogs.runnerDetections);
      return outcome;
    case kCorrectDetections:
      if (dialogs.correctDetections) {
        outcome.applied = RunDetectionsCorrectionCommand(doc, dialogs.correctDetections);
        // Done even when the correction reports nothing applied.
        doc.UpdateRankingsTimestamp();
      }
      return outcome;
    case kHandicap:
    case kPenalty:
      if (dialogs.handicap) {
        const bool penalty = code == kPenalty;
        const std::vector<CRunner*> runners = SelectedRunners(target);
        outcome.applied = RunRunnerHandicapCommand(
            doc, runners, penalty,
            [&dialogs, penalty](HandicapDialogValues& values) {
              return dialogs.handicap(values, penalty);
            });
        // The number of runners handed to the dialog; `applied` tells whether the values were
        // taken.
        outcome.count = static_cast<int32_t>(runners.size());
      }
      return outcome;
    case kInsertDetections: {
      std::vector<int32_t> bibs;
      for (const CRunner* runner : SelectedRunners(target)) bibs.push_back(runner->m_nBib);
      InsertedDetections values;
      // The bibs are passed by value to the queue, so the runners themselves are not needed once
      // the dialog closes.
      if (dialogs.insertDetections && dialogs.insertDetections(bibs, values)) {
        std::string reason;
        if (QueueInsertedDetections(bibs, values.strDetector, values.time, reason)) {
          outcome.applied = true;
          outcome.count = static_cast<int32_t>(bibs.size());
          SetStatusText(FormatString(LangText("%d detection(s) queued", "%d détection(s) en file"),
                                     static_cast<int>(bibs.size())));
        } else {
          SetStatusText(reason);
          AppMessageBox(reason, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        }
      }
      CloseA(doc, target);
      return outcome;
    }
    default:
      break;
  }

  // The user-field value and the new club or marker are asked for before the lock.
  std::optional<std::string> fieldValue;
  // Undoes the numbering of BuildRunnerMenu. Code kUserFieldFirst + 2002 gives f = 2 and v = 2,
  // hence the third field and its second allowed value, values[1]. The value is settled here as
  // plain text, so the locked part only has to write it.
  if (code >= kUserFieldFirst && code <= kUserFieldLast) {
    const int f = (code - kUserFieldFirst) / 1000;
    const int v = code % 1000;
    // Fields and values are looked up afresh, so a position beyond the present lists ends the
    // operation with nothing changed.
    if (f >= static_cast<int>(doc.m_userFieldDescs.size())) return outcome;
    const COriDesc& desc = doc.m_userFieldDescs[static_cast<size_t>(f)];
    if (v == 0) {
      fieldValue = desc.m_strDefault;
    } else if (!desc.m_strAllowed.empty()) {
      const std::vector<std::string> values = FieldValues(desc);
      if (static_cast<size_t>(v) > values.size()) return outcome;
      fieldValue = values[static_cast<size_t>(v - 1)];
    } else if (v == kUserFieldInput && dialogs.valuePrompt) {
      fieldValue = dialogs.valuePrompt(
          ListMenusLang(" Input value for ", "Saisissez la valeur pour ") + desc.m_strLabel, "");
      if (fieldValue) *fieldValue = CRimboDoc::TrimBoth(*fieldValue);
    }
    // No value means the prompt was cancelled or no prompt is installed. An empty typed text is
    // still a value and empties the field.
    if (!fieldValue) return outcome;
  }
  CTeam* created = nullptr;
  if (code == kNewClub || code == kNewMarker) {
    // The new club or marker joins the document before the lock is taken, so the branches below
    // look for it again with Owns before giving it to runners.
    created = static_cast<CTeam*>(doc.NewObject(code == kNewClub ? CItem::kTeam : CItem::kMarker));
    if (created == nullptr) return outcome;
  }

  std::vector<CRunner*> selection;
  std::string refusedMarker;
  int32_t refusedCount = 0;
  {
    // Held to the end of this block and released on each early return as well. The questions that
    // come after the change lie outside it.
    CDocLocker lock("TrackRunnerListMenu");
    // Read again under the lock, because the selection may have changed while the question was on
    // screen. The count reported is this one, not the one shown in the question.
    selection = SelectedRunners(target);
    outcome.count = static_cast<int32_t>(selection.size());
    // Every change of the selection goes through the document's one door for many runners.
    const auto each = [&doc, &selection](const std::function<void(CRunner&)>& change) {
      doc.ChangeRunners(selection, change);
    };
    // Bounds for decoding the codes below. The club and marker counts come from the lists the menu
    // was built with, not from the document as it is now.
    const int32_t clubCount = static_cast<int32_t>(lists.clubs.size());
    const int32_t markerFirst = kClubFirst + clubCount + 1;
    const int32_t markerCount = static_cast<int32_t>(lists.markers.size());
    const int32_t licenceCount = static_cast<int32_t>(GetLicenseTypes().size());
    if (code == kDelete) {
      // The rows leave the list before the runners leave the document, so that the list is not
      // left holding runners that are about to go.
      target.RemoveObjectRows(AsItems(selection));
      const std::unordered_set<const CRunner*> leaving(selection.begin(), selection.end());
      // Dropped once the list is ranked again without them.
      const CRunnerList gone = doc.TakeRunnersOut(
          [&leaving](const CRunner& runner) { return leaving.count(&runner) != 0; });
      CloseA(doc, target);
    } else if (code == kRemoveTimes || code == kResetBib) {
      // Both items clear the times and ranks; only the bib reset also sets the number to 0.
      each([code](CRunner& r) {
        if (code == kResetBib) SetRunnerBib(r, 0);
        r.ClearTimes();
        r.ClearRanks();
      });
      CloseA(doc, target);
    } else if (code == kCopyHandicap) {
      // Overwrites whatever manual penalty the runner had; the handicap itself stays.
      each([](CRunner& r) { r.m_manualPenalty = r.GetHandicap(); });
      CloseA(doc, target);
    } else if (code >= 1 && code <= 3) {
      // The menu numbers the sexes 1 to 3 and the field holds 0 to 2: masculine is 0, feminine 1,
      // mixed 2.
      each([code](CRunner& r) { r.m_wSex = static_cast<uint16_t>(code - 1); });
      CloseA(doc, target);
    } else if (code >= kCategoryFirst && code < kCategoryFirst + 25) {
      each([code](CRunner& r) { r.SetCategory(static_cast<uint16_t>(code - kCategoryFirst)); });
      CloseA(doc, target);
    } else if (code >= kMarkFirst && code <= kMarkLast) {
      const MarkRow& row = kMarks[code - kMarkFirst];
      // A mark against detections cleared gives back the passings it kept aside.
      each([&row](CRunner& r) {
        // The mark is written first, so that the results are computed with its new value.
        row.set(r, row.value);
        r.RecomputeResults();
      });
      CloseA(doc, target);
    } else if (fieldValue) {
      const int f = (code - kUserFieldFirst) / 1000;
      each([f, &fieldValue](CRunner& r) {
        // Written before the record flag is updated, so the flag is worked out from the new value.
        // The list is then only repainted, without new ranks.
        r.SetUserField(f, *fieldValue);
        static_cast<void>(r.UpdatePersonalRecordFlag());
      });
      CloseC(doc, target);
    } else if (code == kNoClub) {
      each([](CRunner& r) { r.m_pTeam = nullptr; });
      CloseA(doc, target);
    } else if (code == kNewClub) {
      // The club was created before the lock was taken, so it may have been deleted in between.
      // Leaving here keeps `applied` unset and changes no runner.
      if (!Owns(doc.GetTeamList(), created)) return outcome;
      each([created](CRunner& r) { r.m_pTeam = created; });
      ui::WaitCursor wait;
      doc.RecomputeRunnerRanks();
      doc.SetModifiedFlag(true);
    } else if (code >= kClubFirst && code < kClubFirst + clubCount) {
      CTeam* club = lists.clubs[static_cast<size_t>(code - kClubFirst)];
      if (!Owns(doc.GetTeamList(), club)) return outcome;  // gone meanwhile
      each([club](CRunner& r) { r.m_pTeam = club; });
      CloseA(doc, target);
    } else if (code == kNoMarker) {
      each([](CRunner& r) { r.m_pMarker = nullptr; });
      CloseA(doc, target);
    } else if (code == kNewMarker) {
      if (!Owns(doc.GetMarkerList(), created)) return outcome;
      each([created](CRunner& r) { r.m_pMarker = created; });
      CloseA(doc, target);
    } else if (code >= markerFirst && code < markerFirst + markerCount) {
      // Positions count from the first marker code; Owns then tells whether that marker is still
      // in the document.
      CTeam* marker = lists.markers[static_cast<size_t>(code - markerFirst)];
      if (!Owns(doc.GetMarkerList(), marker)) return outcome;
      each([marker](CRunner& r) { r.m_pMarker = marker; });
      CloseA(doc, target);
    } else if (code >= kMarkerFromField && code < kMarkerFromField + 25) {
      const int f = code - kMarkerFromField;
      CTeamList& markers = doc.GetMarkerList();
      // Each runner takes the marker named by its own field. A name not yet known creates a
      // marker, which joins the list at once, so the next runner with that text finds it. With
      // "North", "North" and an empty field, the first runner creates the marker, the second
      // shares it and the third ends without one.
      each([&](CRunner& r) {
        CRunner* runner = &r;
        const std::string value = CRimboDoc::TrimBoth(runner->GetUserFieldText(f, false));
        if (value.empty()) {
          runner->m_pMarker = nullptr;
          return;
        }
        CTeam* found = nullptr;
        for (const auto& marker : markers) {
          // Exact comparison: another letter case is another name here, and goes on to
          // CheckClubName.
          if (marker->m_strName == value) {
            found = marker.get();
            break;
          }
        }
        if (found == nullptr) {
          // Runners find their marker by name in the file: "<NoTeam>", or a name the file would
          // store as another marker's, is refused and the runner keeps its marker.
          std::string error;
          if (!CheckClubName(markers, value, nullptr, error)) {
            LogMessage(LOG_WINDOW | LOG_ERROR, "Runner %d: %s", "Coureur %d : %s",
                       static_cast<int>(runner->m_nBib), error.c_str());
            // Only the last refusal's text is kept, while the count covers them all. Both are
            // shown once the lock is released.
            refusedMarker = error;
            ++refusedCount;
            return;
          }
          auto marker = std::make_unique<CTeam>();
          marker->SetItemKind(CItem::kMarker);
          marker->m_strName = value;
          // The width grows to the longest name, counted in bytes, and is not reduced here.
          doc.m_nMarkerNameWidth =
              std::max(doc.m_nMarkerNameWidth, static_cast<int32_t>(value.size()));
          // The address is taken before the pointer is moved into the list, since `marker` is null
          // afterwards.
          found = marker.get();
          markers.push_back(std::move(marker));
        }
        runner->m_pMarker = found;
      });
      CloseA(doc, target);
      // CloseA sorts the list again, so the same runners are selected anew.
      target.SelectObjects(AsItems(selection));
    } else if (code >= kRaceFirst && code < kRaceFirst + static_cast<int32_t>(lists.races.size())) {
      CCourse* race = lists.races[static_cast<size_t>(code - kRaceFirst)];
      if (!Owns(doc.GetCourseList(), race)) return outcome;
      // As the runner's own dialog does it: the passings offered to the new race, the races
      // left and joined timed again.
      doc.MoveRunnersToRace(selection, *race);
      CloseB(doc, target, selection);
    } else if (code >= lists.licenceFirst && code < lists.licenceFirst + licenceCount) {
      // A copy of the licence code, so the change does not depend on the list of types staying as
      // it is.
      const std::string licence = GetLicenseTypes()[static_cast<size_t>(code - lists.licenceFirst)]->m_strCode;
      each([&licence](CRunner& r) { r.SetDetail(&CRunnerDetails::m_strLicenseType, licence); });
      CloseB(doc, target, selection);
    } else {
      // A code outside all the ranges changes nothing and leaves `applied` unset.
      return outcome;
    }
    // Reached only by the branches that ran to their end; the refused ones have returned before.
    outcome.applied = true;
  }

  // Questions after the lock.
  if (code >= kMarkerFromField && code < kMarkerFromField + 25) {
    if (refusedCount > 0) {
      AppMessageBox(FormatString(LangText("%d runner(s) kept their organisation:\n%s",
                                          "%d coureur(s) gardent leur organisme :\n%s"),
                                 static_cast<int>(refusedCount), refusedMarker.c_str()),
                    ui::MB_OK | ui::MB_ICONEXCLAMATION);
    }
    // Offered only after this item, because giving markers from a field can leave former ones
    // without a runner. It is asked even when all runners kept their marker.
    if (ListMenusConfirm(ListMenusLang("Do you want to clean the organisation list,\nby removing all those which "
                     "are no more referenced?",
                     "Voulez-vous nettoyer la liste des organismes\nen supprimant ceux qui ne "
                     "sont plus référencés ?"))) {
      int32_t removed = 0;
      {
        // The lock is taken anew after the answer, so the runners' markers are read as they are
        // now and not as they were when the question appeared.
        CDocLocker lock("TrackRunnerListMenu");
        removed = DeleteUnreferencedMarkers(doc.GetRunnerList(), doc.GetMarkerList());
        if (removed > 0) doc.SetModifiedFlag(true);
      }
      AppMessageBox(FormatString(LangText("%d organizations removed", "%d organismes supprimés"),
                                 static_cast<int>(removed)),
                    ui::MB_OK | ui::MB_ICONINFORMATION);
    }
  }
  return outcome;
}

// --- Club menu -----------------------------------------------------------------------------

ListMenuOutcome ExecuteClubMenuOp(CRimboDoc& doc, IListMenuTarget& target, int32_t code,
                                  const std::string& text) {
  // Asks first, except for editing, then does the work under the lock. A refusal leaves at once,
  // before the focus goes back to the list.
  ListMenuOutcome outcome;
  const int32_t n = target.GetSelectedCount();
  if (code != club_menu::kEdit) {
    const std::string question = FormatString(
        LangText("Are you sure you want to perform the following operation?\n\t%s\nThis "
                 "operation will be applied to the %d selected team(s)",
                 "Etes vous certain de vouloir effectuer l'opération suivante ?\n\t%s\nCette "
                 "opération concerne %d clubs(s) sélectionné(s)"),
        text.c_str(), static_cast<int>(n));
    if (!ListMenusConfirm(question)) return outcome;
  }
  outcome.confirmed = true;
  std::vector<CItem*> selected;
  switch (code) {
    case club_menu::kEdit:
      EditFirstSelected(doc, target, outcome);
      break;
    case club_menu::kDelete: {
      CDocLocker lock("TrackTeamListMenu");
      target.GetSelectedObjects(selected);
      outcome.count = static_cast<int32_t>(selected.size());
      // One object and several go through different calls of the document. Both pass false, as the
      // question has already been put above.
      if (selected.size() == 1) {
        outcome.applied = doc.DelObject(selected.front(), false);
      } else if (!selected.empty()) {
        outcome.applied = doc.DelSelObjects(false) > 0;
      }
      // The rankings are stamped even when nothing was deleted.
      doc.UpdateRankingsTimestamp();
      break;
    }
    case club_menu::kInclude:
    case club_menu::kExclude: {
      CDocLocker lock("TrackTeamListMenu");
      target.GetSelectedObjects(selected);
      for (CItem* item : selected) {
        // Teams and markers are both CTeam, so the cast below holds for these two kinds only.
        // Other rows are skipped and not counted.
        if (item->GetItemKind() != CItem::kTeam && item->GetItemKind() != CItem::kMarker) continue;
        static_cast<CTeam*>(item)->m_bInTeamRanking = code == club_menu::kInclude ? 1 : 0;
        ++outcome.count;
      }
      target.RepaintList();
      doc.SetModifiedFlag(true);
      target.SelectObjects(selected);
      outcome.applied = true;
      break;
    }
    default:
      break;
  }
  target.FocusList();
  return outcome;
}

// --- Race menu -----------------------------------------------------------------------------

namespace {

// Guards the refusal dialog only; the races are protected by the document lock.
std::mutex g_raceDialogMutex;
RaceRefusalDialog g_raceRefusalDialog;
// The folder of the previous passings file, for the run of the program.
std::string g_strPassingsFolder;

// Returns a copy, so the mutex is released before the dialog runs and is not held for as long as
// it stays open.
RaceRefusalDialog GetRaceRefusalDialog() {
  std::lock_guard lock(g_raceDialogMutex);
  return g_raceRefusalDialog;
}

// Compares addresses only, so it may be given a race that has been deleted. Its answer holds only
// while the document lock is kept, which is why it is asked again after each dialog.
bool ListMenusOwnsRace(const CRimboDoc& doc, const CCourse* race) {
  const auto& races = doc.GetRaceList();
  return std::any_of(races.begin(), races.end(), [&](const auto& r) { return r.get() == race; });
}

void StampRankingsTime(CCourse& race) { race.m_dwChangeStamp = platform::TickCount(); }

// The detector filter of item 4000 + m or 5000 + m: every detector, or detector m - 1.
std::string DetectorFilter(const CCourse& race, int32_t m) {
  // m is one more than the detector's position: 3 gives detector 2. Both 0 and a number beyond the
  // race's detectors give every detector.
  if (m > 0 && m - 1 < race.GetDetectorCount()) return race.GetDetector(m - 1).m_strId;
  return kAnyDetector;
}

void TellNoPassings(const std::string& detector, const std::string& race) {
  AppMessageBox(FormatString(LangText("No detection on detector %s was found in race %s",
                                      "Aucune détection sur le détecteur %s n'a été trouvée "
                                      "dans la course %s"),
                             detector.c_str(), race.c_str()),
                ui::MB_OK | ui::MB_ICONINFORMATION);
}

// What a passings item reads of the race before asking.
struct PassingsScope {
  // False when the race had left the document; the other fields are then unset and the operation
  // ends quietly.
  bool found = false;
  std::string detector;
  std::string raceName;
  int32_t count = 0;
  // Filled only for an export.
  std::string fileName;
};

// Copies all that the questions need under one lock, so they can be shown with the competition
// free. The count may be out of date by the time the user answers.
PassingsScope ReadPassingsScope(CRimboDoc& doc, CCourse* race, int32_t m, bool withFileName) {
  PassingsScope scope;
  CDocLocker lock("TrackCourseListMenu");
  if (!ListMenusOwnsRace(doc, race)) return scope;
  scope.found = true;
  scope.detector = DetectorFilter(*race, m);
  scope.raceName = race->m_strName;
  scope.count = CountStoredPassings(doc.GetRunnerList(), race, scope.detector);
  if (withFileName) {
    const bool any = scope.detector == kAnyDetector;
    // Every detector gives "expAll", detector D1 gives "expD1".
    scope.fileName = doc.MakeExportFileName(race, any ? "expAll" : "exp" + scope.detector, "doz");
  }
  return scope;
}

void RemovePassings(CRimboDoc& doc, CCourse* race, int32_t m, ListMenuOutcome& outcome) {
  // Nothing is removed before the lock is taken a second time below. A count of 0 ends in a
  // message rather than a question.
  const PassingsScope scope = ReadPassingsScope(doc, race, m, false);
  if (!scope.found) return;
  if (scope.count == 0) {
    TellNoPassings(scope.detector, scope.raceName);
    return;
  }
  const bool any = scope.detector == kAnyDetector;
  const std::string question =
      any ? FormatString(LangText("Do you really want to remove %d detections on all detectors "
                                  "in race %s?",
                                  "Souhaitez-vous vraiment supprimer %d détections sur tous les "
                                  "détecteurs dans la course %s ?"),
                         static_cast<int>(scope.count), scope.raceName.c_str())
          : FormatString(LangText("Do you really want to remove %d detections on detector %s in "
                                  "race %s?",
                                  "Souhaitez-vous vraiment supprimer %d détections sur le "
                                  "détecteur %s dans la course %s ?"),
                         static_cast<int>(scope.count), scope.detector.c_str(),
                         scope.raceName.c_str());
  if (AppMessageBox(question, ui::MB_YESNO) != ui::IDYES) return;
  outcome.confirmed = true;
  // Ctrl and Shift held widen the removal to every race: asked again, with that count.
  const bool allRaces = IsCtrlDown() && IsShiftDown();
  if (allRaces) {
    int32_t count = 0;
    {
      CDocLocker lock("TrackCourseListMenu");
      // A null race counts the passings of all races.
      count = CountStoredPassings(doc.GetRunnerList(), nullptr, scope.detector);
    }
    const std::string widened =
        any ? FormatString(LangText("All races detections will be removed: %d detections on all "
                                    "detectors in every race.\nRemove them?",
                                    "Les détections de toutes les courses seront supprimées : %d "
                                    "détections sur tous les détecteurs dans toutes les "
                                    "courses.\nLes supprimer ?"),
                           static_cast<int>(count))
            : FormatString(LangText("All races detections will be removed: %d detections on "
                                    "detector %s in every race.\nRemove them?",
                                    "Les détections de toutes les courses seront supprimées : %d "
                                    "détections sur le détecteur %s dans toutes les "
                                    "courses.\nLes supprimer ?"),
                           static_cast<int>(count), scope.detector.c_str());
    // The second button is the default, so pressing Enter declines the wider removal.
    if (AppMessageBox(widened, ui::MB_YESNO | ui::MB_ICONEXCLAMATION | ui::MB_DEFBUTTON2) !=
        ui::IDYES) {
      // Declining the second question cancels everything, including the removal already agreed for
      // the one race.
      outcome.confirmed = false;
      return;
    }
  }
  {
    CDocLocker lock("TrackCourseListMenu");
    if (!ListMenusOwnsRace(doc, race)) return;
    // The number really removed, which can differ from the one in the question if passings came in
    // meanwhile.
    outcome.count = RemoveRacePassings(doc, allRaces ? nullptr : race,
                                       scope.detector);
    outcome.applied = true;
    doc.SetModifiedFlag(true);
    // Done under the same lock as the removal, so no other holder of the lock sees results that
    // still count the removed passings.
    static_cast<void>(doc.DozRecompute());
    StampRankingsTime(*race);
  }
  AppMessageBox(LangText("Detections removal done", "Suppression de détections terminée"),
                ui::MB_OK | ui::MB_ICONINFORMATION);
}

void ExportPassings(CRimboDoc& doc, CCourse* race, int32_t m, ListMenuOutcome& outcome) {
  const PassingsScope scope = ReadPassingsScope(doc, race, m, true);
  if (!scope.found) return;
  if (scope.count == 0) {
    TellNoPassings(scope.detector, scope.raceName);
    return;
  }
  std::string path = scope.fileName;
  // `path` goes in as the proposed name and comes back as the chosen one. The folder is shared by
  // later exports. False means cancelled.
  if (!AskExportFile(path, g_strPassingsFolder, LoadResString(32847, "Exporter sous..."), "doz"))
    return;
  outcome.confirmed = true;
  // Read once the file dialog has closed, so the keys must be held then. The proposed file name
  // does not change with them.
  const bool allRaces = IsCtrlDown() && IsShiftDown();
  if (allRaces) {
    AppMessageBox("All races detections will be exported...", ui::MB_OK | ui::MB_ICONINFORMATION);
  }
  std::vector<std::string> lines;
  {
    CDocLocker lock("TrackCourseListMenu");
    if (!ListMenusOwnsRace(doc, race)) return;
    lines = MakeRacePassingLines(doc.GetRunnerList(), allRaces ? nullptr : race, scope.detector);
  }
  // The lines are copies: the file is written with the competition free.
  RunnerExportOutcome written;
  if (!WriteDetectionLines(path, lines, written)) {
    // Failing to create the file and failing to write it have different messages. `applied` stays
    // unset in both cases.
    AppMessageBox(written.status == RunnerExportOutcome::kCreateFailed ? MakeCreateFileError(path)
                                                                       : MakeWriteFileError(path),
                  ui::MB_OK | ui::MB_ICONEXCLAMATION);
    ResetStatusText();
    return;
  }
  outcome.applied = true;
  outcome.count = written.lines;
  AppMessageBox(LangText("Detections export done", "Export de détections terminé"),
                ui::MB_OK | ui::MB_ICONINFORMATION);
  // Ctrl alone is enough to open the file; together with Shift it has also widened the export to
  // all races.
  if (IsCtrlDown()) OpenInNotepad(path);
}

void RefuseDetections(CRimboDoc& doc, IListMenuTarget& target, CCourse* race,
                      ListMenuOutcome& outcome) {
  // Works in three steps: copy the race's name and time under the lock, run the dialog without it,
  // then lock again and check that the race still exists. With no dialog installed nothing
  // happens.
  const RaceRefusalDialog dialog = GetRaceRefusalDialog();
  if (!dialog) return;
  std::string name;
  std::string refusalTime;
  {
    CDocLocker lock("TrackCourseListMenu");
    if (!ListMenusOwnsRace(doc, race)) return;
    name = race->m_strName;
    refusalTime = race->m_strRefusalTime;
  }
  // Left empty by the dialog for a refusal that starts now; holding a time for one that starts
  // later.
  std::optional<CChrono> later;
  std::chrono::system_clock::time_point okAt{};
  const bool ok = dialog(name, refusalTime, later, okAt);
  CDocLocker lock("TrackCourseListMenu");
  if (!ListMenusOwnsRace(doc, race)) return;
  if (ok) {
    outcome.applied = true;
    if (later) {
      // The view's one-second timer turns the refusal on when the time comes.
      race->m_strRefusalTime = later->Format();
      race->m_refusalSetAt = okAt;
      // Until that time comes the race goes on accepting detections, so the flag is cleared here.
      race->m_bIgnoreAllDetections = 0;
    } else {
      // A refusal that starts now also drops any time set earlier, leaving nothing for the timer
      // to act on.
      race->m_strRefusalTime.clear();
      race->m_refusalSetAt.reset();
      race->m_bIgnoreAllDetections = 1;
    }
  }
  target.RepaintList();
  doc.SetModifiedFlag(true);
}

}  // namespace

// To be set before BuildRaceMenu runs, since the refusal item stays greyed while no dialog is
// installed.
void SetRaceRefusalDialog(RaceRefusalDialog dialog) {
  std::lock_guard lock(g_raceDialogMutex);
  g_raceRefusalDialog = std::move(dialog);
}

bool BuildRaceMenu(const CCourse& race, ui::Menu& menu) {
  using namespace race_menu;
  // Fills the menu for one race and returns false when a code was given twice. The race is read
  // directly and not checked against the document.
  std::vector<ui::MenuItem>& root = menu.Items();
  bool unique = true;
  const auto add = [&unique](std::vector<ui::MenuItem>& items, uint32_t flags, int32_t code,
                             const std::string& text) {
    unique = AddMenuOp(items, flags, code, text) != nullptr && unique;
  };
  const auto enabledIf = [](bool enabled) { return enabled ? kMenuOpEnabled : kMenuOpGrayed; };
  add(root, kMenuOpEnabled, kEdit, LoadResString(33430, "Editer la course..."));
  add(root, kMenuOpEnabled, kDelete, LoadResString(33431, "Supprimer la course"));
  root.push_back(Separator());
  add(root, kMenuOpEnabled, kPodium,
      ListMenusLang("Send podium to connected ResultMonitor",
                    "Envoyer le podium sur le ResultMonitor"));
  // A race without detectors gets only editing, deletion and the podium; the rest of the menu
  // deals with detections.
  if (!race.HasDetectors()) return unique;

  root.push_back(Separator());
  // Accepting and refusing are never enabled together. A refusal planned for later has not set
  // this flag yet, so the refusal item stays open and its time can still be changed.
  const bool refuses = race.m_bIgnoreAllDetections != 0;
  add(root, enabledIf(refuses), kAcceptDetections,
      LoadResString(33486, "Accepter les détections pour la course"));
  add(root, enabledIf(!refuses && GetRaceRefusalDialog() != nullptr), kRefuseDetections,
      LoadResString(33487, "Ignorer les détections pour la course..."));
  root.push_back(Separator());
  // The same pairing: only the item that would change the present setting is enabled.
  const bool forbidden = race.m_bForbidRunnerCreation != 0;
  add(root, enabledIf(forbidden), kAllowCreation,
      ListMenusLang("Allow automatic runner creation",
           "Autoriser la création automatique de coureurs sur détection"));
  add(root, enabledIf(!forbidden), kForbidCreation,
      ListMenusLang("Forbid automatic runner creation",
           "Interdire la création automatique de coureurs sur détection"));
  root.push_back(Separator());

  // The passings sub-menus list the detectors that are not start marks.
  std::vector<ui::MenuItem> remove;
  std::vector<ui::MenuItem> save;
  const std::string every = ListMenusLang("All Detectors", "Tous les détecteurs");
  const std::string detectorText = ListMenusLang("Detector ", "Détecteur ");
  for (int32_t k = 0; k < race.GetDetectorCount(); ++k) {
    const CDozDetector& detector = race.GetDetector(k);
    // Start marks are skipped but the codes keep the detector's position. With detector 0 a start
    // mark, detectors 1 and 2 get kRemoveAll + 2 and + 3, which DetectorFilter turns back into 1
    // and 2.
    if ((detector.m_wRole & CDozDetector::kRoleStartMark) != 0) continue;
    // The item for all detectors is added along with the first one listed, so a race that has only
    // start marks gets neither sub-menu.
    if (remove.empty()) {
      add(remove, kMenuOpEnabled, kRemoveAll, every);
      add(save, kMenuOpEnabled, kExportAll, every);
    }
    add(remove, kMenuOpEnabled, kRemoveAll + 1 + k, detectorText + detector.m_strId);
    add(save, kMenuOpEnabled, kExportAll + 1 + k, detectorText + detector.m_strId);
  }
  if (!remove.empty()) {
    AppendSubMenu(root,
                  ListMenusLang("Remove all detections on", "Supprimer toutes les détections sur"),
                  std::move(remove));
    AppendSubMenu(root,
                  ListMenusLang("Export in a .DOZ file all detections on",
                       "Exporter dans un fichier .DOZ toutes les détections sur"),
                  std::move(save));
    root.push_back(Separator());
  }
  // Needs a start time, a relay race and an installed dialog. The chunk item below asks the same
  // of an individual race, so the two are never enabled together.
  add(root,
      enabledIf(race.HasStartTime() && race.m_nRaceType == CCourse::kRelay &&
                HasRelayDetectionsDialog()),
      kRelayExport,
      ListMenusLang("Export all relay detections for an individual laps-based race...",
           "Exporter les détections de relais pour une course à tours en individuel..."));
  add(root,
      enabledIf(race.HasStartTime() && race.m_nRaceType == CCourse::kIndividual &&
                HasChunkDetectionsDialog()),
      kChunkExport,
      ListMenusLang("Export all chunk detections for an individual laps-based race...",
           "Exporter les détections de type 'tronçons' pour une course à tours en "
           "individuel..."));
  return unique;
}

ListMenuOutcome ExecuteRaceMenuOp(CRimboDoc& doc, IListMenuTarget& target, CCourse* race,
                                  int32_t code, const std::string& text) {
  using namespace race_menu;
  ListMenuOutcome outcome;
  // Only forbidding creation is confirmed here. Deletion, removal, export and refusal put their
  // own questions, and the remaining items run at once.
  if (code == kForbidCreation) {
    const std::string question = FormatResString(
        33488, "Etes vous certain de vouloir effectuer l'opération suivante ?\n\t%s",
        text.c_str());
    if (!ListMenusConfirm(question)) return outcome;
  }
  outcome.confirmed = true;
  // Shared by the items that set one field of the race. The race is looked for again under the
  // lock, and if it is gone nothing changes and `applied` stays unset.
  const auto apply = [&](const std::function<void(CCourse&)>& change) {
    CDocLocker lock("TrackCourseListMenu");
    if (!ListMenusOwnsRace(doc, race)) return;
    change(*race);
    outcome.applied = true;
    outcome.count = 1;
    target.RepaintList();
    doc.SetModifiedFlag(true);
  };
  if (code == kEdit) {
    EditFirstSelected(doc, target, outcome);
  } else if (code == kDelete) {
    // The document asks its own question, with the competition free.
    outcome.applied = doc.DelObject(race, true);
    doc.UpdateRankingsTimestamp();
  } else if (code == kPodium) {
    CDocLocker lock("TrackCourseListMenu");
    if (ListMenusOwnsRace(doc, race)) {
      StampRankingsTime(*race);
      SendRacePodiumToResultMonitors(doc, *race);
      target.RepaintList();
      outcome.applied = true;
    }
  } else if (code == kAcceptDetections) {
    apply([](CCourse& r) { r.m_bIgnoreAllDetections = 0; });
  } else if (code == kRefuseDetections) {
    RefuseDetections(doc, target, race, outcome);
  } else if (code == kAllowCreation || code == kForbidCreation) {
    apply([code](CCourse& r) { r.m_bForbidRunnerCreation = code == kForbidCreation ? 1 : 0; });
  } else if (code >= kRemoveAll && code <= kRemoveAll + CCourse::kMaxDetectors) {
    // The difference is the m of DetectorFilter: 0 for all detectors, otherwise the detector's
    // position plus one. That is why the range reaches kMaxDetectors inclusive.
    RemovePassings(doc, race, code - kRemoveAll, outcome);
  } else if (code >= kExportAll && code <= kExportAll + CCourse::kMaxDetectors) {
    ExportPassings(doc, race, code - kExportAll, outcome);
  } else if (code == kRelayExport) {
    ExportRelayDetections(doc, race);
  } else if (code == kChunkExport) {
    ExportChunkDetections(doc, race);
  }
  // The list gets the focus back after each item, whether or not it changed anything; only a
  // refused confirmation above leaves earlier.
  target.FocusList();
  return outcome;
}
