/*
 * Runs the dialog that edits a document's custom print definitions. OnInitDialog copies the
 * definitions into m_working, and each list row carries the address of its copy, so rows and
 * copies are matched by pointer rather than by index. Selecting a row sends the outgoing copy
 * through StoreCurrent and ReadControls, then ShowDefinition loads the new one; a refused value
 * keeps the old row selected. OnOK moves the copies to m_result in list order, while OnCancel
 * drops them. OnUserDefinedPrintDefinition then swaps the result into the document under a lock.
 */
#include "printing/dlg_user_defined_printing.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/pr_perso.h"
#include "model/sponsor.h"
#include "model/team.h"
#include "printing/print_option_dialogs.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"

namespace {

using ui::ControlKind;
using DlgUserDefinedPrinting = CDlgUserDefinedPrinting;

// String numbers of the balloon messages: ReadControls shows the first three when it refuses the
// values, OnAdd the last when the list is full.
constexpr int kNoSexString = 32881;
constexpr int kNoLicenceString = 32882;
constexpr int kBadIndexString = 32300;
constexpr int kTooManyString = 32880;

// The numbers the start and finish entries carry: the fixed entries below 0, a detector name
// 1 + its place among the names.
constexpr intptr_t kEntryNone = -1;
// Negative numbers keep the fixed entries apart from detector names, which count from 1. Code that
// asks whether a named detector is selected therefore tests for >= 1, and a new fixed entry needs
// a negative number too.
constexpr intptr_t kEntryStart = -2;
constexpr intptr_t kEntryFinish = -3;
constexpr intptr_t kEntryFinishAt = -4;

// ReadControls uses the two masks to carry the old kind or sort bits over when the matching list
// has no selection. They share no bit with each other or with the check boxes, whose highest bit
// is 0x40000.
constexpr int32_t kKindMask = 0x30000000;
constexpr int32_t kSortMask = 0x3F00000;

// The hook is a static inside the function, so it is constructed on first use and can be set from
// another file's static initialisation. While it tests false, ShowDefinition keeps the contents
// button disabled and OnContents returns at once.
UserPrintColumnsDialog& ColumnsHook() {
  static UserPrintColumnsDialog hook;
  return hook;
}

// Same arrangement as the columns hook; when it tests false, the button for adding or deducting
// times stays disabled.
UserPrintTimesDialog& TimesHook() {
  static UserPrintTimesDialog hook;
  return hook;
}

// A value that competition files of older versions hold for "no detector": accepted without
// being offered.
bool IsAcceptedOldValue(const std::string& text, const char* oldWord) {
  // Callers reach this test after the search of the list has failed. A true result suppresses the
  // warning and leaves the default selection in place; oldWord differs by side, "DEP." for the
  // start and "ARR." for the finish.
  return text.empty() || text == "<None>" || text == DlgUserDefinedPrinting::kStoredNone ||
         text == oldWord;
}

// The fixed top part comes first, then the filter boxes computed from the groups table, then the
// timing and relay parts. The controls that take part in an exchange of values need an id here
// that matches the one used by the handlers.
ui::DialogTemplate UserPrintingTemplate() {
  ui::DialogTemplate t;
  t.id = DlgUserDefinedPrinting::IDD;
  t.caption = "Définition d'impressions personnalisées";
  t.size = {447, 238};
  t.controls = {
      {ControlKind::ListBox, DlgUserDefinedPrinting::IDC_LIST, "", ui::CS_SORT, 0, 0, 2, 6, {7, 5, 120, 74}},
      {ControlKind::Static, -1, "Titre :", 0, 0, 2, 1, 1, {127, 7, 160, 13}},
      {ControlKind::Edit, DlgUserDefinedPrinting::IDC_TITLE, "", 0, 0, 3, 3, 1, {162, 5, 323, 14}},
      {ControlKind::Static, -1, "Organisme", 0, 1, 2, 1, 1, {127, 19, 160, 25}},
      {ControlKind::ComboEdit, DlgUserDefinedPrinting::IDC_MARKER, "", ui::CS_SORT, 1, 3, 3, 1, {162, 17, 323, 26}},
      {ControlKind::Static, -1, "Sponsor", 0, 2, 2, 1, 1, {127, 31, 160, 37}},
      {ControlKind::ComboEdit, DlgUserDefinedPrinting::IDC_SPONSOR, "", ui::CS_SORT, 2, 3, 3, 1, {162, 29, 323, 38}},
      {ControlKind::Static, -1, "Type :", 0, 3, 2, 1, 1, {127, 43, 160, 49}},
      {ControlKind::ComboDropList, DlgUserDefinedPrinting::IDC_KIND, "", 0, 3, 3, 3, 1, {162, 41, 323, 50}},
      {ControlKind::Static, -1, "Trié par :", 0, 4, 2, 1, 1, {127, 55, 160, 61}},
      {ControlKind::ComboDropList, DlgUserDefinedPrinting::IDC_SORT, "", 0, 4, 3, 3, 1, {162, 53, 323, 62}},
      {ControlKind::Static, -1, "Limité à ", 0, 5, 2, 1, 1, {127, 67, 160, 73}},
      {ControlKind::Edit, DlgUserDefinedPrinting::IDC_LIMIT, "", ui::CS_CENTER, 5, 3, 1, 1, {162, 65, 190, 74}},
      {ControlKind::Static, -1, "coureurs (0 : pas de limite)", 0, 5, 4, 1, 1, {192, 67, 280, 73}},
      {ControlKind::PushButton, DlgUserDefinedPrinting::IDC_CONTENTS, "Contenu...", 0, 5, 5, 1, 1, {282, 64, 323, 75}},
      {ControlKind::PushButton, DlgUserDefinedPrinting::IDC_ADD, "&Ajouter", 0, 6, 0, 1, 1, {7, 77, 60, 88}},
      {ControlKind::PushButton, DlgUserDefinedPrinting::IDC_DELETE, "&Supprimer", 0, 6, 1, 1, 1, {67, 77, 120, 88}},
      {ControlKind::GroupBox, -1, " Coureurs ", 0, 7, 0, 6, 4, {7, 91, 440, 136}},
  };
  // Two groups of boxes on each line, "et" between the groups.
  const std::vector<std::vector<std::pair<int32_t, const char*>>> groups = {
      {{DlgUserDefinedPrinting::IDC_MEN, "Hommes"}, {DlgUserDefinedPrinting::IDC_WOMEN, "Femmes"}, {DlgUserDefinedPrinting::IDC_MIXED, "Mixte"}},
      {{DlgUserDefinedPrinting::IDC_LICENSED, "Licenciés"}, {DlgUserDefinedPrinting::IDC_UNLICENSED, "Non licenciés"}},
      {{DlgUserDefinedPrinting::IDC_ARRIVED, "Arrivés"},
       {DlgUserDefinedPrinting::IDC_NOT_ARRIVED, "Non arrivés"},
       {DlgUserDefinedPrinting::IDC_STOPPED, "Abandon"},
       {DlgUserDefinedPrinting::IDC_DISQUALIFIED, "Disqualifiés"}},
      {{DlgUserDefinedPrinting::IDC_WITH_START, "Avec"}, {DlgUserDefinedPrinting::IDC_WITHOUT_START, "Sans dét. de départ"}},
      {{DlgUserDefinedPrinting::IDC_WITH_CERTIFICATE, "Avec Cert. Med."},
       {DlgUserDefinedPrinting::IDC_WITHOUT_CERTIFICATE, "Sans Cert. Med"}},
      {{DlgUserDefinedPrinting::IDC_PAID, "Ayant Payé"}, {DlgUserDefinedPrinting::IDC_NOT_PAID, "N'ayant pas payé"}},
      {{DlgUserDefinedPrinting::IDC_INVITED, "Invités"}, {DlgUserDefinedPrinting::IDC_NOT_INVITED, "Non Invités"}},
      {{DlgUserDefinedPrinting::IDC_STARTER, "Partant"}, {DlgUserDefinedPrinting::IDC_NON_STARTER, "Non-Partant"}},
  };
  for (size_t g = 0; g < groups.size(); ++g) {
    const auto line = static_cast<int32_t>(g / 2);
    const bool second = g % 2 == 1;
    const int32_t row = 7 + line;
    const int32_t y = 98 + 9 * line;
    const int32_t etX = second ? 280 : 15;
    // The very first group has nothing before it to be joined to, so it gets no "et".
    if (g > 0) {
      t.controls.push_back(
          {ControlKind::Static, -1, "et", 0, row, second ? 5 : 0, 1, 1, {etX, y, etX + 13, y + 8}});
    }
    for (size_t b = 0; b < groups[g].size(); ++b) {
      const auto i = static_cast<int32_t>(b);
      // The left half steps by 62 and the right by 72. The four arrival boxes start at 30, 92, 154
      // and 216, and the last ends at 276, just before the right-hand "et" at 280.
      const int32_t x = second ? 295 + 72 * i : 30 + 62 * i;
      const int32_t width = second ? 70 : 60;
      t.controls.push_back({ControlKind::CheckBox,
                            groups[g][b].first,
                            groups[g][b].second,
                            0,
                            row,
                            (second ? 6 : 1) + i,
                            1,
                            1,
                            {x, y, x + width, y + 8}});
    }
  }
  const std::vector<ui::ControlDesc> rest = {
      {ControlKind::GroupBox, -1, "  (Gestion Electronique) ", 0, 11, 0, 6, 3, {7, 139, 440, 184}},
      {ControlKind::Static, -1, "Départ :", 0, 11, 0, 1, 1, {15, 148, 60, 154}},
      {ControlKind::ComboDropList, DlgUserDefinedPrinting::IDC_START, "", 0, 11, 1, 1, 1, {62, 146, 180, 155}},
      {ControlKind::Static, -1, "Passage", 0, 11, 2, 1, 1, {186, 148, 216, 154}},
      {ControlKind::Edit, DlgUserDefinedPrinting::IDC_START_PASS, "", ui::CS_NUMBER, 11, 3, 1, 1, {218, 146, 246, 155}},
      {ControlKind::Spin, DlgUserDefinedPrinting::IDC_START_SPIN, "", 0, 11, 4, 1, 1, {246, 146, 256, 155}},
      {ControlKind::Static, -1, "Arrivée :", 0, 12, 0, 1, 1, {15, 160, 60, 166}},
      {ControlKind::ComboDropList, DlgUserDefinedPrinting::IDC_FINISH, "", 0, 12, 1, 1, 1, {62, 158, 180, 167}},
      {ControlKind::Static, -1, "Passage", 0, 12, 2, 1, 1, {186, 160, 216, 166}},
      {ControlKind::Edit, DlgUserDefinedPrinting::IDC_FINISH_PASS, "", ui::CS_NUMBER, 12, 3, 1, 1, {218, 158, 246, 167}},
      {ControlKind::Spin, DlgUserDefinedPrinting::IDC_FINISH_SPIN, "", 0, 12, 4, 1, 1, {246, 158, 256, 167}},
      {ControlKind::Static,
       DlgUserDefinedPrinting::IDC_ALTERED_ICON,
       "±",
       ui::CS_HIDDEN,
       13,
       0,
       1,
       1,
       {15, 172, 28, 179}},
      {ControlKind::PushButton,
       DlgUserDefinedPrinting::IDC_ALTER_TIMES,
       "Ajouter / Déduire des temps...",
       0,
       13,
       1,
       1,
       1,
       {62, 170, 180, 181}},
      {ControlKind::CheckBox,
       DlgUserDefinedPrinting::IDC_FIRST_AS_START,
       "Utiliser la première détection comme temps de départ",
       0,
       13,
       2,
       4,
       1,
       {186, 172, 432, 179}},
      {ControlKind::GroupBox, -1, " Courses en relais ", 0, 14, 0, 6, 2, {7, 187, 440, 215}},
      {ControlKind::RadioButton,
       DlgUserDefinedPrinting::IDC_RELAY_TEAM,
       "Imprimer le nom de l'équipe",
       ui::CS_GROUP,
       14,
       0,
       2,
       1,
       {15, 194, 150, 202}},
      {ControlKind::RadioButton,
       DlgUserDefinedPrinting::IDC_RELAY_DETECTED,
       "Imprimer le coureur détecté",
       0,
       14,
       2,
       3,
       1,
       {160, 194, 315, 202}},
      {ControlKind::RadioButton,
       DlgUserDefinedPrinting::IDC_RELAY_INDEX,
       "Imprimer le coureur d'index:",
       0,
       15,
       0,
       2,
       1,
       {15, 205, 150, 212}},
      {ControlKind::Edit,
       DlgUserDefinedPrinting::IDC_RELAY_INDEX_EDIT,
       "",
       ui::CS_CENTER | ui::CS_NUMBER,
       15,
       2,
       1,
       1,
       {152, 204, 180, 213}},
      {ControlKind::Spin, DlgUserDefinedPrinting::IDC_RELAY_INDEX_SPIN, "", 0, 15, 3, 1, 1, {180, 204, 190, 213}},
      // OK and Annuler on their own row under the frames: they are no relay option.
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 16, 4, 1, 1, {322, 219, 376, 231}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 16, 5, 1, 1, {380, 219, 434, 231}},
  };
  t.controls.insert(t.controls.end(), rest.begin(), rest.end());
  return t;
}
RIMBO_DIALOG_TEMPLATE(UserPrintingTemplate);

// The entry of the sort list a print's bits give: the first bit found in the order of the
// original's tests.
int32_t SortEntryOf(const CPrPerso& print) {
  // Entries 1 and 2 are tested before 0, so a filter with the bits of entries 0 and 2 both set
  // gives 2. Without a sort bit the result is -1, which ShowDefinition turns into an empty
  // selection.
  static constexpr int32_t kOrder[] = {1, 2, 0, 3, 4, 5};
  for (int32_t entry : kOrder) {
    if ((print.m_nFilter & DlgUserDefinedPrinting::kSortBits[entry]) != 0) return entry;
  }
  return -1;
}

// A pass as typed; the message and the previous value when it is no whole number.
void ReadPass(const ui::Dialog& dlg, int32_t id, int32_t& pass) {
  // The flag separates a failed read from a typed number. On failure pass is left untouched, and
  // since nothing is returned to ReadControls the rest of the definition is still stored after the
  // message.
  bool ok = false;
  const int32_t value = dlg.GetItemInt(id, &ok);
  if (ok) {
    pass = value;
    return;
  }
  static_cast<void>(
      AppMessageBox(g_bLangFR ? "Veuillez entrer un entier." : "Please enter an integer.",
                    ui::MB_ICONEXCLAMATION));
}

}  // namespace

void SetUserPrintColumnsDialog(UserPrintColumnsDialog dialog) { ColumnsHook() = std::move(dialog); }
const UserPrintColumnsDialog& GetUserPrintColumnsDialog() { return ColumnsHook(); }
void SetUserPrintTimesDialog(UserPrintTimesDialog dialog) { TimesHook() = std::move(dialog); }
const UserPrintTimesDialog& GetUserPrintTimesDialog() { return TimesHook(); }

// One table drives enabling, loading and storing of the boxes, so the three cannot drift apart.
// Each box has its own bit: men and women ticked without mixed gives 0x1 | 0x2 = 0x3, and adding
// mixed gives 0x20003. A new box needs a row here and a control in the template.
const std::vector<CDlgUserDefinedPrinting::FilterBox>& CDlgUserDefinedPrinting::FilterBoxes() {
  static const std::vector<FilterBox> boxes = {
      {IDC_MEN, 0x1},
      {IDC_WOMEN, 0x2},
      {IDC_MIXED, 0x20000},
      {IDC_LICENSED, 0x4},
      {IDC_UNLICENSED, 0x8},
      {IDC_ARRIVED, 0x10},
      {IDC_NOT_ARRIVED, 0x20},
      {IDC_STOPPED, 0x100},
      {IDC_DISQUALIFIED, 0x80},
      {IDC_WITH_START, 0x40},
      {IDC_WITHOUT_START, 0x40000},
      {IDC_WITH_CERTIFICATE, 0x200},
      {IDC_WITHOUT_CERTIFICATE, 0x400},
      {IDC_PAID, 0x800},
      {IDC_NOT_PAID, 0x1000},
      {IDC_INVITED, 0x2000},
      {IDC_NOT_INVITED, 0x4000},
      {IDC_STARTER, 0x8000},
      {IDC_NON_STARTER, 0x10000},
  };
  return boxes;
}

// Maps a sort entry to the timing controls that make sense for it. The number is the item data of
// the sort list, also the index into kSortBits, and not a string number; -1 falls to the default
// case and leaves the switches as constructed.
CDlgUserDefinedPrinting::Switches CDlgUserDefinedPrinting::SwitchesForSort(int32_t sortEntry,
                                                                           const CPrPerso& print) {
  Switches s;
  switch (sortEntry) {
    case 0:
    case 1:
    case 2:
      s.startList = s.startPass = s.finishList = true;
      // A stored finish that begins with '*' names a lap detector standing in for the finish, and
      // takes no pass number. "*L1" switches the finish pass off, while "KM10" or an empty text
      // leaves it on.
      s.finishPass = print.m_strToDetector.empty() || print.m_strToDetector[0] != '*';
      s.icon = !print.m_strTimeAdjustment.empty();
      break;
    case 4:
      s.firstAsStart = true;
      s.finishList = true;
      break;
    case 3:
    case 5:
      s.finishList = true;
      break;
    default:
      break;
  }
  return s;
}

// Handlers are bound once, here, while the lists are filled later in OnInitDialog.
CDlgUserDefinedPrinting::CDlgUserDefinedPrinting() : ui::Dialog(UserPrintingTemplate()) {
  OnClicked(IDC_ADD, [this] { OnAdd(); });
  OnClicked(IDC_DELETE, [this] { OnDelete(); });
  On(IDC_LIST, ui::Notify::SelChanged, [this] { OnSelChangeList(); });
  On(IDC_LIST, ui::Notify::DoubleClicked, [this] { OnDblClkList(); });
  On(IDC_TITLE, ui::Notify::TextChanged, [this] { OnChangeTitle(); });
  On(IDC_START, ui::Notify::SelChanged, [this] { ApplyStartSelection(); });
  On(IDC_FINISH, ui::Notify::SelChanged, [this] { ApplyFinishSelection(); });
  On(IDC_SORT, ui::Notify::SelChanged, [this] { OnSelChangeSort(); });
  OnClicked(IDC_ALTER_TIMES, [this] { OnAlterTimes(); });
  OnClicked(IDC_CONTENTS, [this] { OnContents(); });
  for (int32_t id : {IDC_RELAY_TEAM, IDC_RELAY_DETECTED, IDC_RELAY_INDEX}) {
    OnClicked(id, [this, id] { OnRelay(id); });
  }
  // Each spin writes its position into its edit box, and the values are later read from the edit
  // boxes. The init-captures copy the two ids, because the handler runs long after the loop
  // variables are gone.
  for (const auto& [spinId, editId] :
       {std::pair{IDC_START_SPIN, IDC_START_PASS}, std::pair{IDC_FINISH_SPIN, IDC_FINISH_PASS},
        std::pair{IDC_RELAY_INDEX_SPIN, IDC_RELAY_INDEX_EDIT}}) {
    On(spinId, ui::Notify::PosChanged,
       [this, spin = spinId, edit = editId] { SetItemInt(edit, GetPos(spin)); });
  }
}

// Defined where model/pr_perso.h is included, since destroying the owned copies needs the complete
// CPrPerso type.
CDlgUserDefinedPrinting::~CDlgUserDefinedPrinting() = default;

// Moves the vector out, so a second call returns an empty one. It holds something after OnOK has
// filled it; after a cancel it is empty.
std::vector<std::unique_ptr<CPrPerso>> CDlgUserDefinedPrinting::TakeDefinitions() {
  return std::move(m_result);
}

// One race with at least one detector is enough. Without a document the answer is false, which
// also keeps the two sorts on passings out of the sort list.
bool CDlgUserDefinedPrinting::IsTimingAvailable() const {
  if (m_pDoc == nullptr) return false;
  const auto& races = m_pDoc->GetRaceList();
  return std::any_of(races.begin(), races.end(),
                     [](const auto& race) { return race->GetDetectorCount() > 0; });
}

// Sets the state of the timing and relay controls from scratch, combining what the sort allows
// with whether the competition has detectors. Callers that want a finer state, such as the relay
// index boxes, must apply it after this call.
void CDlgUserDefinedPrinting::EnableTimingControls(const Switches& s) {
  const bool available = IsTimingAvailable();
  EnableItem(IDC_START, available && s.startList);
  EnableItem(IDC_START_PASS, available && s.startPass);
  EnableItem(IDC_START_SPIN, available && s.startPass);
  EnableItem(IDC_FINISH, available && s.finishList);
  EnableItem(IDC_FINISH_PASS, available && s.finishPass);
  EnableItem(IDC_FINISH_SPIN, available && s.finishPass);
  for (int32_t id : {IDC_RELAY_TEAM, IDC_RELAY_DETECTED, IDC_RELAY_INDEX, IDC_RELAY_INDEX_EDIT,
                     IDC_RELAY_INDEX_SPIN}) {
    EnableItem(id, available);
  }
  EnableItem(IDC_FIRST_AS_START, available && s.firstAsStart);
  // Altering times needs a section with both ends selectable, so the sorts that enable the finish
  // list alone keep this button disabled.
  EnableItem(IDC_ALTER_TIMES,
             available && s.startList && s.finishList && static_cast<bool>(TimesHook()));
  ShowItem(IDC_ALTERED_ICON, available && s.icon);
}

// Turns a list entry into the text kept in the definition. Fixed entries give language-independent
// words, so a definition saved with one interface language still matches in another; a detector
// gives its own name, and a negative entry gives an empty text.
std::string CDlgUserDefinedPrinting::StoredText(int32_t listId, int32_t entry) const {
  if (entry < 0) return std::string();
  switch (GetItemData(listId, entry)) {
    case kEntryNone:
      return kStoredNone;
    case kEntryStart:
      return kStoredStart;
    case kEntryFinish:
      return kStoredFinish;
    case kEntryFinishAt:
      // The entry shows a label such as "Arrivée L1", but what is stored is "*L1". The star is
      // what FillDetectorLists and SwitchesForSort later recognise it by.
      return "*" + m_strFinishAtName;
    default:
      return GetString(listId, entry);
  }
}

// Rebuilds both lists from the races' detectors, then selects the entries for the two stored
// texts. The order matters: defaults are selected first, a match replaces them, and an unknown
// name clears the selection and is remembered so that ReadControls can write it back unchanged.
void CDlgUserDefinedPrinting::FillDetectorLists(const std::string& start,
                                                const std::string& finish) {
  ResetContent(IDC_START);
  ResetContent(IDC_FINISH);
  m_strUnknownStart.clear();
  m_strUnknownFinish.clear();
  m_strFinishAtName.clear();
  // Every distinct intermediate name, races in competition order, detectors in race order;
  // as many as the competition has.
  std::vector<std::string> names;
  bool anyStart = false;
  bool anyFinish = false;
  std::string finishName;
  bool anyLap = false;
  std::string lapName;
  if (m_pDoc != nullptr) {
    for (const auto& race : m_pDoc->GetRaceList()) {
      for (int32_t i = 0; i < race->GetDetectorCount(); ++i) {
        const CDozDetector& detector = race->GetDetector(i);
        anyStart = anyStart || detector.IsStart();
        // The first finish detector found gives the name used further down, and later ones are
        // ignored; the lap detector is handled likewise.
        if (detector.IsFinish() && !anyFinish) {
          anyFinish = true;
          finishName = detector.m_strId;
        }
        if (detector.IsLapDetector() && !anyLap) {
          anyLap = true;
          lapName = detector.m_strId;
        }
        // The search keeps one entry per name in order of first appearance. With KM5 and KM10 in
        // one race and KM10 and KM15 in the next, the names are KM5, KM10, KM15 and carry the
        // numbers 1, 2 and 3.
        if (detector.IsIntermediate() && !detector.m_strId.empty() &&
            std::find(names.begin(), names.end(), detector.m_strId) == names.end()) {
          names.push_back(detector.m_strId);
        }
      }
    }
  }
  const std::string noneText = LoadResString(32877, "<Aucun>");
  const std::string startText = LoadResString(32878, "Départ");
  const std::string finishText = LoadResString(32879, "Arrivée");
  // The index returned by AddString is used at once to attach the number. The start list always
  // has this entry, while the finish list gets none like it and can stay empty.
  SetItemData(IDC_START, AddString(IDC_START, noneText), kEntryNone);
  if (anyStart) SetItemData(IDC_START, AddString(IDC_START, startText), kEntryStart);
  for (size_t i = 0; i < names.size(); ++i) {
    const auto number = static_cast<intptr_t>(i + 1);
    SetItemData(IDC_START, AddString(IDC_START, names[i]), number);
    SetItemData(IDC_FINISH, AddString(IDC_FINISH, names[i]), number);
  }
  std::string wanted = finish;
  if (anyFinish) {
    SetItemData(IDC_FINISH, AddString(IDC_FINISH, finishText), kEntryFinish);
    // A definition may hold the finish detector's own name instead of the generic word. Mapping it
    // here lets it match the finish entry, and the next store then writes kStoredFinish.
    if (wanted == finishName) wanted = kStoredFinish;
  } else if (anyLap) {
    // Without a finish detector, the first lap detector takes its place. A lap detector named L1
    // gives the entry "Arrivée L1" with French texts.
    SetItemData(IDC_FINISH, AddString(IDC_FINISH, finishText + " " + lapName), kEntryFinishAt);
    m_strFinishAtName = lapName;
  }
  SetCurSel(IDC_START, 0);
  SetCurSel(IDC_FINISH, GetCount(IDC_FINISH) - 1);
  EnableTimingControls(Switches{});

  const auto warn = [](const std::string& text) {
    static_cast<void>(AppMessageBox(
        FormatResString(33480,
                        g_bLangFR ? "Détecteur [%s] inconnu dans l'impression personnalisée"
                                  : "Unknown detector [%s] in user defined printing",
                        text.c_str()),
        ui::MB_ICONWARNING));
  };
  // Start: the stored word of an entry, or what the entry shows (a file written in another
  // language).
  int32_t found = -1;
  // The displayed text is compared for the negative, fixed entries alone. A detector needs no such
  // second test, as its stored text is its displayed text.
  for (int32_t i = 0; i < GetCount(IDC_START) && found < 0; ++i) {
    if (StoredText(IDC_START, i) == start ||
        (GetItemData(IDC_START, i) < 0 && GetString(IDC_START, i) == start)) {
      found = i;
    }
  }
  if (found >= 0) {
    SetCurSel(IDC_START, found);
  } else if (!IsAcceptedOldValue(start, "DEP.") && start != noneText) {
    warn(start);
    SetCurSel(IDC_START, -1);
    // Kept because a selection of -1 would otherwise be stored as an empty text, and the name
    // would be lost merely by opening the definition.
    m_strUnknownStart = start;
  }

  found = -1;
  const bool star = !wanted.empty() && wanted[0] == '*';
  for (int32_t i = 0; i < GetCount(IDC_FINISH) && found < 0; ++i) {
    const intptr_t number = GetItemData(IDC_FINISH, i);
    if (star) {
      if (number == kEntryFinishAt && m_strFinishAtName == wanted.substr(1)) found = i;
    } else if (number >= 1
                   ? GetString(IDC_FINISH, i) == wanted
                   : number == kEntryFinish && (wanted == kStoredFinish || wanted == finishText)) {
      found = i;
    }
  }
  if (found >= 0) {
    SetCurSel(IDC_FINISH, found);
  } else if (!IsAcceptedOldValue(wanted, "ARR.") && wanted != noneText) {
    warn(star ? wanted.substr(1) : wanted);
    SetCurSel(IDC_FINISH, -1);
    // Remembers the text as received, star included, although the warning shows the name without
    // it.
    m_strUnknownFinish = finish;
  }
  if (IsTimingAvailable()) {
    ApplyStartSelection();
    ApplyFinishSelection();
  }
}

// A pass number has a meaning for a named detector, which can be crossed several times; the fixed
// entries and an empty selection disable the pass box and its spin.
void CDlgUserDefinedPrinting::ApplyStartSelection() {
  const int32_t sel = GetCurSel(IDC_START);
  const bool detector = sel >= 0 && GetItemData(IDC_START, sel) >= 1;
  EnableItem(IDC_START_PASS, detector);
  EnableItem(IDC_START_SPIN, detector);
}

void CDlgUserDefinedPrinting::ApplyFinishSelection() {
  const int32_t sel = GetCurSel(IDC_FINISH);
  const bool detector = sel >= 0 && GetItemData(IDC_FINISH, sel) >= 1;
  EnableItem(IDC_FINISH_PASS, detector);
  EnableItem(IDC_FINISH_SPIN, detector);
}

// Fills the lists in a fixed order: the sort and kind entries must exist before a definition is
// shown, because ShowDefinition looks its row up among them.
bool CDlgUserDefinedPrinting::OnInitDialog() {
  PlacePrintDialog(*this);
  m_bLoading = true;
  if (m_pList != nullptr) {
    for (const auto& print : *m_pList) {
      // Deep copies, so edits in the dialog leave the caller's definitions untouched until OK.
      m_working.push_back(std::make_unique<CPrPerso>(*print));
      ReAddEntry(m_working.back().get());
    }
  }
  const bool timing = IsTimingAvailable();
  const std::pair<int, const char*> sorts[] = {{18, "Ordre Alphabétique"},
                                               {19, "Temps"},
                                               {20, "N° de dossard"},
                                               {21, "Nombre de passages"},
                                               {22, "Meilleur passage"}};
  // The last two sorts rest on passings and are offered when a race has detectors. The item data
  // is the sort entry itself, so a gap or change of order here would also affect kSortBits and
  // SwitchesForSort.
  for (int32_t i = 0; i < (timing ? 5 : 3); ++i) {
    SetItemData(IDC_SORT, AddString(IDC_SORT, LoadResString(sorts[i].first, sorts[i].second)), i);
  }
  SetItemData(IDC_KIND, AddString(IDC_KIND, LoadResString(23, "Liste")), 0);
  SetItemData(IDC_KIND, AddString(IDC_KIND, LoadResString(24, "Classement")), 1);
  m_pCurrent = nullptr;
  ShowDefinition(nullptr);
  // ShowDefinition clears the flag before it returns, so it has to be raised again for the rest of
  // the filling.
  m_bLoading = true;
  if (m_pDoc != nullptr) {
    for (const auto& marker : m_pDoc->GetMarkerList()) AddString(IDC_MARKER, marker->m_strName);
    for (const auto& sponsor : m_pDoc->GetSponsorList()) AddString(IDC_SPONSOR, sponsor->m_strName);
  }
  SetRange(IDC_START_SPIN, 1, 9999);
  SetRange(IDC_FINISH_SPIN, 1, 9999);
  SetRange(IDC_RELAY_INDEX_SPIN, 0, 99);
  m_bLoading = false;
  if (GetCount(IDC_LIST) > 0) {
    SetCurSel(IDC_LIST, 0);
    OnSelChangeList();
  }
  return true;
}

// The list is sorted and rows move when a title changes, so an index kept from earlier may point
// to another definition. Searching by address finds the row wherever it is now, or gives -1.
int32_t CDlgUserDefinedPrinting::EntryOf(const CPrPerso* print) const {
  for (int32_t i = 0; i < GetCount(IDC_LIST); ++i) {
    if (reinterpret_cast<const CPrPerso*>(GetItemData(IDC_LIST, i)) == print) return i;
  }
  return -1;
}

// Removing and adding the row again puts it at the sorted place of its current title. Earlier row
// numbers are stale afterwards, and callers that want the row selected must select it with the
// returned index or through EntryOf.
int32_t CDlgUserDefinedPrinting::ReAddEntry(CPrPerso* print) {
  const int32_t old = EntryOf(print);
  if (old >= 0) DeleteString(IDC_LIST, old);
  const int32_t entry = AddString(IDC_LIST, print->m_strTitle);
  SetItemData(IDC_LIST, entry, reinterpret_cast<intptr_t>(print));
  return entry;
}

// Returns the entry number kept as item data, not the row, with -1 for no selection.
int32_t CDlgUserDefinedPrinting::SelectedSortEntry() const {
  const int32_t sel = GetCurSel(IDC_SORT);
  return sel < 0 ? -1 : static_cast<int32_t>(GetItemData(IDC_SORT, sel));
}

// Loads a definition into the controls, or blanks and disables them for null. It does not change
// m_pCurrent, so the caller sets that first; m_bLoading stays raised meanwhile so that the title
// and sort handlers do not take the loading for typing.
void CDlgUserDefinedPrinting::ShowDefinition(CPrPerso* print) {
  m_bLoading = true;
  const bool on = print != nullptr;
  const bool available = IsTimingAvailable();
  if (!on) {
    for (const FilterBox& box : FilterBoxes()) CheckButton(box.id, 0);
    SetItemText(IDC_TITLE, "");
    SetItemText(IDC_MARKER, "");
    SetItemText(IDC_SPONSOR, "");
    FillDetectorLists("", "");
    SetItemInt(IDC_START_PASS, 1);
    SetItemInt(IDC_FINISH_PASS, 1);
    SetItemText(IDC_RELAY_INDEX_EDIT, "0");
    SetItemText(IDC_LIMIT, "0");
    SetCurSel(IDC_SORT, -1);
    SetCurSel(IDC_KIND, -1);
  }
  for (const FilterBox& box : FilterBoxes()) EnableItem(box.id, on);
  EnableItem(IDC_LIMIT, on);
  EnableItem(IDC_CONTENTS, on && static_cast<bool>(ColumnsHook()));
  for (int32_t id : {IDC_FINISH_SPIN, IDC_START_SPIN, IDC_FINISH, IDC_START}) {
    EnableItem(id, available && on);
  }
  EnableItem(IDC_ALTER_TIMES, available && on && static_cast<bool>(TimesHook()));
  ShowItem(IDC_ALTERED_ICON, false);
  for (int32_t id :
       {IDC_TITLE, IDC_MARKER, IDC_SPONSOR, IDC_RELAY_TEAM, IDC_RELAY_DETECTED, IDC_RELAY_INDEX,
        IDC_RELAY_INDEX_EDIT, IDC_RELAY_INDEX_SPIN, IDC_SORT, IDC_KIND}) {
    EnableItem(id, on);
  }
  if (!on) {
    m_bLoading = false;
    return;
  }
  for (const FilterBox& box : FilterBoxes()) {
    CheckButton(box.id, (print->m_nFilter & box.bit) != 0 ? 1 : 0);
  }
  int32_t kind = -1;
  // The first kind bit wins: if both were set, the row for "Liste" would be selected. With neither
  // set the list shows no selection, and ReadControls leaves those bits as they are.
  if ((print->m_nFilter & kKindBits[0]) != 0) {
    kind = 0;
  } else if ((print->m_nFilter & kKindBits[1]) != 0) {
    kind = 1;
  }
  SetCurSel(IDC_KIND, kind);
  const int32_t sort = SortEntryOf(*print);
  // Stays -1 when the definition's sort is not offered, such as entry 3 in a competition without
  // detectors, where the list stops at entry 2.
  int32_t sortRow = -1;
  for (int32_t i = 0; i < GetCount(IDC_SORT); ++i) {
    if (GetItemData(IDC_SORT, i) == sort) sortRow = i;
  }
  SetCurSel(IDC_SORT, sortRow);
  CheckButton(IDC_FIRST_AS_START, 0);
  EnableItem(IDC_FIRST_AS_START, false);
  SetItemInt(IDC_LIMIT, print->m_nRunnerLimit);
  FillDetectorLists(print->m_strFromDetector, print->m_strToDetector);
  SetItemText(IDC_TITLE, print->m_strTitle);
  SetItemText(IDC_MARKER, print->m_strMarkerFilter);
  SetItemText(IDC_SPONSOR, print->m_strSponsorFilter);
  SetItemInt(IDC_START_PASS, print->m_nFromPass);
  SetItemInt(IDC_FINISH_PASS, print->m_nToPass);
  SetPos(IDC_START_SPIN, print->m_nFromPass);
  SetPos(IDC_FINISH_SPIN, print->m_nToPass);
  // Must follow FillDetectorLists, which resets these controls with default switches; done
  // earlier, the state for this sort would be lost.
  EnableTimingControls(SwitchesForSort(sort, *print));

  const int32_t relay = print->m_nRelayRunner;
  // One number holds three choices: 0 is the team name, kRelayDetected the detected runner, and
  // another value the runner's index. A stored 2 thus ticks the index button and shows 2, while a
  // stored 0 ticks the team button.
  const int32_t checked = relay == 0                ? IDC_RELAY_TEAM
                          : relay == kRelayDetected ? IDC_RELAY_DETECTED
                                                    : IDC_RELAY_INDEX;
  CheckRadioButton(IDC_RELAY_TEAM, IDC_RELAY_DETECTED, checked);
  SetItemInt(IDC_RELAY_INDEX_EDIT, checked == IDC_RELAY_INDEX ? relay : 0);
  EnableItem(IDC_RELAY_INDEX_EDIT, checked == IDC_RELAY_INDEX);
  EnableItem(IDC_RELAY_INDEX_SPIN, checked == IDC_RELAY_INDEX);
  m_bLoading = false;
}

// Reads the controls into print and returns false, with a balloon on the control at fault, when a
// value is refused. The refusals come before the first write, so a refused print is unchanged.
bool CDlgUserDefinedPrinting::ReadControls(CPrPerso& print) {
  if (GetCheck(IDC_MEN) == 0 && GetCheck(IDC_WOMEN) == 0 && GetCheck(IDC_MIXED) == 0) {
    ShowControlBalloon(*this, kNoSexString, IDC_MEN);
    return false;
  }
  if (GetCheck(IDC_LICENSED) == 0 && GetCheck(IDC_UNLICENSED) == 0) {
    ShowControlBalloon(*this, kNoLicenceString, IDC_LICENSED);
    return false;
  }
  int index = 0;
  // The index is parsed when its button is ticked, and must be at least 1 because 0 already stands
  // for the team name. Parsing stops at the first non-digit, so "3x" reads as 3, while "0" and an
  // empty box are refused.
  if (GetCheck(IDC_RELAY_INDEX) != 0 &&
      (std::sscanf(GetItemText(IDC_RELAY_INDEX_EDIT).c_str(), "%d", &index) != 1 || index <= 0)) {
    ShowControlBalloon(*this, kBadIndexString, IDC_RELAY_INDEX_EDIT);
    return false;
  }
  // Starts from zero instead of the old filter, so that an unticked box clears its bit.
  int32_t flags = 0;
  for (const FilterBox& box : FilterBoxes()) {
    if (GetCheck(box.id) != 0) flags |= box.bit;
  }
  // A kind or sort the lists cannot show (a sort on passings in a competition without
  // detectors now) stays as it was unless another one is chosen.
  const int32_t kind = GetCurSel(IDC_KIND);
  flags |= kind >= 0 ? kKindBits[GetItemData(IDC_KIND, kind)] : print.m_nFilter & kKindMask;
  const int32_t sort = SelectedSortEntry();
  flags |= sort >= 0 ? kSortBits[sort] : print.m_nFilter & kSortMask;
  print.m_nFilter = flags;
  std::string title = GetItemText(IDC_TITLE);
  if (title.size() > kMaxTitle) title.resize(kMaxTitle);
  print.m_strTitle = title;
  // The two filter boxes are upper-case boxes, as the names they pick from.
  print.m_strMarkerFilter = std::string(TrimWhiteSpace(GetItemText(IDC_MARKER)));
  print.m_strSponsorFilter = std::string(TrimWhiteSpace(GetItemText(IDC_SPONSOR)));
  // Done after trimming and on the copy in print; the boxes themselves keep the text as typed
  // until the definition is shown again.
  MakeUpperAnsi(print.m_strMarkerFilter);
  MakeUpperAnsi(print.m_strSponsorFilter);
  // A detector that no race has any more stays named until another entry is chosen.
  const int32_t start = GetCurSel(IDC_START);
  print.m_strFromDetector = start >= 0 ? StoredText(IDC_START, start) : m_strUnknownStart;
  const int32_t finish = GetCurSel(IDC_FINISH);
  print.m_strToDetector = finish >= 0 ? StoredText(IDC_FINISH, finish) : m_strUnknownFinish;
  ReadPass(*this, IDC_START_PASS, print.m_nFromPass);
  ReadPass(*this, IDC_FINISH_PASS, print.m_nToPass);
  if (GetCheck(IDC_RELAY_INDEX) != 0) {
    print.m_nRelayRunner = index;
  } else if (GetCheck(IDC_RELAY_TEAM) != 0) {
    print.m_nRelayRunner = 0;
  } else if (GetCheck(IDC_RELAY_DETECTED) != 0) {
    print.m_nRelayRunner = kRelayDetected;
  }
  return true;
}

// Writes the controls back into the current definition; true also when there is none. It must run
// before the current definition changes, otherwise its edits are lost. The row is added again, so
// indexes read before the call may no longer hold.
bool CDlgUserDefinedPrinting::StoreCurrent() {
  if (m_pCurrent == nullptr) return true;
  // Working on a copy keeps the definition whole if ReadControls refuses, and carries along the
  // fields the controls do not hold, such as m_strTimeAdjustment.
  CPrPerso values = *m_pCurrent;
  if (!ReadControls(values)) return false;
  int limit = 0;
  // An unreadable limit keeps the previous one. The leading number is enough, so "50 max" gives
  // 50.
  if (std::sscanf(GetItemText(IDC_LIMIT).c_str(), "%d", &limit) == 1) values.m_nRunnerLimit = limit;
  *m_pCurrent = values;
  ReAddEntry(m_pCurrent);
  return true;
}

void CDlgUserDefinedPrinting::OnSelChangeList() {
  const int32_t sel = GetCurSel(IDC_LIST);
  if (sel < 0) return;
  // The pointer is taken before StoreCurrent, because storing may re-sort the list and make sel
  // refer to another row.
  auto* chosen = reinterpret_cast<CPrPerso*>(GetItemData(IDC_LIST, sel));
  if (chosen == m_pCurrent) return;
  if (!StoreCurrent()) {
    // The values were refused, so the selection goes back to the definition they belong to and the
    // user can correct them.
    SetCurSel(IDC_LIST, EntryOf(m_pCurrent));
    return;
  }
  m_pCurrent = chosen;
  SetCurSel(IDC_LIST, EntryOf(chosen));
  ShowDefinition(chosen);
}

void CDlgUserDefinedPrinting::OnDblClkList() {
  if (GetCurSel(IDC_LIST) < 0) return;
  EnableItem(IDC_TITLE, true);
  SetFocusItem(IDC_TITLE);
  SetEditSel(IDC_TITLE, 0, -1);
}

void CDlgUserDefinedPrinting::OnChangeTitle() {
  // Filling the title box from ShowDefinition fires this handler too. Without the loading test,
  // the blanking or loading of the box would be written back as a new title.
  if (m_bLoading || m_pCurrent == nullptr) return;
  std::string title = GetItemText(IDC_TITLE);
  if (title.size() > kMaxTitle) title.resize(kMaxTitle);
  // The working copy follows each keystroke, so the row is re-sorted and reselected as the user
  // types. The length is cut in bytes, as std::string counts them.
  m_pCurrent->m_strTitle = title;
  SetCurSel(IDC_LIST, ReAddEntry(m_pCurrent));
}

void CDlgUserDefinedPrinting::OnSelChangeSort() {
  if (m_bLoading || m_pCurrent == nullptr) return;
  // Uses the sort selected now, but the finish and time adjustment from the stored definition,
  // which a selection not yet stored does not alter.
  EnableTimingControls(SwitchesForSort(SelectedSortEntry(), *m_pCurrent));
}

// Stores the current definition first, as its edits would be overwritten when the new one is
// shown. The new definition becomes current before ShowDefinition, and its whole title is selected
// so that typing replaces it.
void CDlgUserDefinedPrinting::OnAdd() {
  if (!StoreCurrent()) return;
  if (m_working.size() >= kMaxDefinitions) {
    ShowControlBalloon(*this, kTooManyString, IDC_LIST);
    return;
  }
  m_working.push_back(std::make_unique<CPrPerso>());
  CPrPerso* print = m_working.back().get();
  SetCurSel(IDC_LIST, ReAddEntry(print));
  m_pCurrent = print;
  ShowDefinition(print);
  EnableItem(IDC_TITLE, true);
  SetFocusItem(IDC_TITLE);
  SetEditSel(IDC_TITLE, 0, -1);
}

// The row goes before its object, so no row is left holding the address of a destroyed definition.
// m_pCurrent is cleared for the same reason, which also makes the next StoreCurrent do nothing.
void CDlgUserDefinedPrinting::OnDelete() {
  const int32_t sel = GetCurSel(IDC_LIST);
  if (sel < 0) return;
  const auto* print = reinterpret_cast<const CPrPerso*>(GetItemData(IDC_LIST, sel));
  DeleteString(IDC_LIST, sel);
  std::erase_if(m_working, [print](const auto& kept) { return kept.get() == print; });
  m_pCurrent = nullptr;
  ShowDefinition(nullptr);
}

void CDlgUserDefinedPrinting::OnAlterTimes() {
  const int32_t sel = GetCurSel(IDC_LIST);
  if (sel < 0 || !TimesHook() || m_pDoc == nullptr) return;
  auto* print = reinterpret_cast<CPrPerso*>(GetItemData(IDC_LIST, sel));
  // The dialog works on a copy of the expression, and the definition takes it when the call
  // returns true. It is written straight to the working copy, where a later StoreCurrent preserves
  // it and a cancel of the main dialog discards it.
  std::string expression = print->m_strTimeAdjustment;
  if (!TimesHook()(*m_pDoc, GetItemText(IDC_TITLE), expression)) return;
  print->m_strTimeAdjustment = expression;
  ShowItem(IDC_ALTERED_ICON, !expression.empty());
}

void CDlgUserDefinedPrinting::OnContents() {
  const int32_t sel = GetCurSel(IDC_LIST);
  if (sel < 0 || !ColumnsHook() || m_pDoc == nullptr) return;
  // The prints go out in list order as plain pointers to the working copies. m_working keeps
  // ownership, so the pointers hold for the time of the call.
  std::vector<CPrPerso*> prints;
  for (int32_t i = 0; i < GetCount(IDC_LIST); ++i) {
    prints.push_back(reinterpret_cast<CPrPerso*>(GetItemData(IDC_LIST, i)));
  }
  static_cast<void>(
      ColumnsHook()(*m_pDoc, prints, *reinterpret_cast<CPrPerso*>(GetItemData(IDC_LIST, sel))));
  m_pDoc->SetModifiedFlag();
}

// The index box and its spin are usable for the index choice alone, as the other two choices take
// no number.
void CDlgUserDefinedPrinting::OnRelay(int32_t id) {
  CheckRadioButton(IDC_RELAY_TEAM, IDC_RELAY_DETECTED, id);
  EnableItem(IDC_RELAY_INDEX_EDIT, id == IDC_RELAY_INDEX);
  EnableItem(IDC_RELAY_INDEX_SPIN, id == IDC_RELAY_INDEX);
}

// A refused value stops here and leaves the dialog open.
void CDlgUserDefinedPrinting::OnOK() {
  if (!StoreCurrent()) return;
  // The copies move out in the list's order: alphabetical by name.
  m_result.clear();
  for (int32_t i = 0; i < GetCount(IDC_LIST); ++i) {
    const auto* print = reinterpret_cast<const CPrPerso*>(GetItemData(IDC_LIST, i));
    // The object itself stays at its address and ownership alone changes hands. A slot already
    // moved from holds null, so it cannot match a later row.
    const auto it = std::find_if(m_working.begin(), m_working.end(),
                                 [print](const auto& kept) { return kept.get() == print; });
    if (it != m_working.end()) m_result.push_back(std::move(*it));
  }
  m_working.clear();
  // The definitions now belong to m_result, so the dialog must not go on writing to one of them.
  m_pCurrent = nullptr;
  RememberPrintDialogPlace(*this);
  EndDialog(ui::IDOK);
}

// The document is untouched by the working copies, so dropping them is enough; the dialog's place
// is still remembered, as on OK.
void CDlgUserDefinedPrinting::OnCancel() {
  m_pCurrent = nullptr;
  m_working.clear();
  RememberPrintDialogPlace(*this);
  EndDialog(ui::IDCANCEL);
}

// Returns true when the definitions were replaced, false on cancel.
bool OnUserDefinedPrintDefinition(CRimboDoc& doc) {
  CDlgUserDefinedPrinting dlg;
  dlg.SetDocument(&doc);
  dlg.SetDefinitionList(&doc.GetCustomPrints());
  if (dlg.DoModal() != ui::IDOK) return false;
  std::vector<std::unique_ptr<CPrPerso>> prints = dlg.TakeDefinitions();
  {
    // The lock covers the swap and not the dialog, so it is not held while the user is editing.
    // The old definitions end up in prints and are destroyed when the function returns; pointers
    // to them taken earlier are invalid from then on.
    CDocLocker lock("OnUserDefinedPrintDefinition");
    doc.GetCustomPrints().swap(prints);
  }
  doc.SetModifiedFlag();
  return true;
}
