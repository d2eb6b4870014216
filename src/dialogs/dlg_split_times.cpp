/*
 * Edits the split-time definitions of a race in a working copy, m_work, which replaces the
 * caller's definitions only on OK. Selecting a line of the list loads that definition into the
 * controls, and each control handler writes its change straight back into m_work. Import and reset
 * replace definitions in m_work and then rebuild the lists. As the code also sets controls itself,
 * m_bFilling is raised around those calls and the handlers return at once while it is up.
 * Detectors are held as indexes into the race's detector list, with -1 for no start point or for
 * the finish.
 */
#include "dialogs/dlg_split_times.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "controls/app_message_box.h"
#include "controls/run_position.h"
#include "document/document_host.h"
#include "dialogs/split_templates.h"
#include "document/rimbo_doc.h"
#include "services/doc_locker.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"
#include "ui/menu.h"
#include "ui/services.h"

namespace {

// Bounds both the spin controls and the typed text, so the two ways of entering a pass accept the
// same numbers.
constexpr int32_t kMaxPass = 9999;
constexpr const char* kCaption = "Configuration du classement Temps Intermédiaires";

// Where the dialog stood when it last closed in this run; empty until then.
CRunPosition g_splitTimesPlace;

ui::DialogTemplate SplitTimesTemplate() {
  using ui::ControlKind;
  using D = CDlgSplitTimes;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = kCaption;
  t.size = {420, 250};
  // Left: the list spanning every row; right: the editing controls.
  t.controls = {
      {ControlKind::Static, -1, "Epreuves / Relais", 0, 0, 0, 1, 1, {7, 7, 180, 15}},
      {ControlKind::ListBox, D::IDC_LIST, "", 0, 1, 0, 1, 8, {7, 17, 180, 225}},
      {ControlKind::Static, -1, "Nom épreuve :", 0, 0, 1, 1, 1, {190, 9, 245, 17}},
      {ControlKind::Edit, D::IDC_LABEL, "", 0, 0, 2, 2, 1, {250, 7, 410, 19}},
      {ControlKind::Static, -1, "Détecteur de départ", 0, 1, 1, 1, 1, {190, 26, 270, 34}},
      {ControlKind::ComboDropList, D::IDC_FROM, "", 0, 1, 2, 1, 1, {275, 24, 340, 90}},
      {ControlKind::Static, -1, "Passage", 0, 2, 1, 1, 1, {190, 42, 230, 50}},
      {ControlKind::Edit, D::IDC_FROM_PASS, "1", ui::CS_NUMBER, 2, 2, 1, 1, {275, 40, 320, 52}},
      {ControlKind::Spin, D::IDC_FROM_SPIN, "", 0, 2, 3, 1, 1, {320, 40, 330, 52}},
      {ControlKind::Static, -1, "Détecteur d'arrivée", 0, 3, 1, 1, 1, {190, 60, 270, 68}},
      {ControlKind::ComboDropList, D::IDC_TO, "", 0, 3, 2, 1, 1, {275, 58, 340, 120}},
      {ControlKind::Static, -1, "Passage", 0, 4, 1, 1, 1, {190, 76, 230, 84}},
      {ControlKind::Edit, D::IDC_TO_PASS, "1", ui::CS_NUMBER, 4, 2, 1, 1, {275, 74, 320, 86}},
      {ControlKind::Spin, D::IDC_TO_SPIN, "", 0, 4, 3, 1, 1, {320, 74, 330, 86}},
      {ControlKind::CheckBox, D::IDC_IN_RANKING, "Prendre en compte dans le classement", 0, 5, 1,
       3, 1, {190, 94, 410, 104}},
      {ControlKind::CheckBox, D::IDC_SHOW_RANK, "Afficher le classement du coureur", 0, 6, 1, 3, 1,
       {200, 106, 410, 116}},
      {ControlKind::CheckBox, D::IDC_PENALTIES, "Inclure les pénalités", 0, 7, 1, 3, 1,
       {190, 118, 410, 128}},
      {ControlKind::CheckBox, D::IDC_REAL_TIME, "Temps réel (pour export Logica)", 0, 8, 1, 3, 1,
       {190, 130, 410, 140}},
      {ControlKind::GroupBox, -1, "Compétitions FFTRI (pour export) :", 0, 9, 1, 3, 2,
       {190, 144, 410, 190}},
      {ControlKind::Static, -1, "Type de temps :", 0, 9, 1, 1, 1, {197, 158, 260, 166}},
      {ControlKind::ComboDropList, D::IDC_TIME_TYPE, "", 0, 9, 2, 2, 1, {265, 156, 400, 210}},
      {ControlKind::Static, -1, "Discipline :", 0, 10, 1, 1, 1, {197, 174, 260, 182}},
      {ControlKind::ComboDropList, D::IDC_DISCIPLINE, "", 0, 10, 2, 2, 1, {265, 172, 400, 226}},
      {ControlKind::PushButton, D::IDC_RESET, "Réinitialiser", 0, 11, 1, 1, 1, {190, 196, 260, 210}},
      {ControlKind::PushButton, D::IDC_IMPORT, "Importer...", 0, 11, 2, 1, 1, {265, 196, 335, 210}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 12, 2, 1, 1, {290, 229, 345, 243}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 12, 3, 1, 1, {355, 229, 410, 243}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(SplitTimesTemplate);

// The controls that act on the selected definition. The list, import, reset, OK and Cancel are
// left out, so they stay usable when nothing is selected.
constexpr int32_t kEditingControls[] = {
    CDlgSplitTimes::IDC_LABEL,     CDlgSplitTimes::IDC_IN_RANKING, CDlgSplitTimes::IDC_SHOW_RANK,
    CDlgSplitTimes::IDC_REAL_TIME, CDlgSplitTimes::IDC_PENALTIES,  CDlgSplitTimes::IDC_FROM_PASS,
    CDlgSplitTimes::IDC_TO_PASS,   CDlgSplitTimes::IDC_FROM_SPIN,  CDlgSplitTimes::IDC_TO_SPIN,
    CDlgSplitTimes::IDC_FROM,      CDlgSplitTimes::IDC_TO,         CDlgSplitTimes::IDC_DISCIPLINE,
    CDlgSplitTimes::IDC_TIME_TYPE};

// A pass typed: a whole number from 1 to 9999, else nothing.
bool ParsePass(const std::string& text, int32_t& pass) {
  const std::string_view trimmed = TrimWhiteSpace(text);
  int32_t value = 0;
  // The whole trimmed text must be used up: " 12 " gives 12, while "12a", "+5" and an empty text
  // are refused. A number too large for int32_t is reported through ec.
  const auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (ec != std::errc() || end != trimmed.data() + trimmed.size()) return false;
  if (value < 1 || value > kMaxPass) return false;
  pass = value;
  return true;
}

// The stored forms separate fields with "\" and 0xA4: a label never holds them.
std::string StorableLabel(std::string text) {
  // Separators become blanks rather than vanish, so words stay apart: "Nage\T1" is kept as "Nage
  // T1". Trimming comes last, to drop blanks that a separator at either end leaves behind.
  std::replace(text.begin(), text.end(), '\\', ' ');
  std::replace(text.begin(), text.end(), CTriClassement::kListSeparator, ' ');
  TrimBlanks(text);
  return text;
}

}  // namespace

// Definition 3 labelled "Vélo", ranked with penalties and runner rank, for RACE and BIKE, gives
// "03: o=>", a tab, "Vélo", a tab and " (RACE BIKE)". Outside the ranking the marks are left out
// but the first tab stays, so the label remains in its column.
std::string FormatDefinitionLine(int32_t number, const CTriClassement& definition) {
  char head[16];
  std::snprintf(head, sizeof head, "%02d: ", number);
  std::string line = head;
  if (definition.m_bIncludeInRanking != 0) {
    line += definition.m_bIncludePenalties != 0 ? "o=" : "o-";
    line += definition.m_bShowRunnerRank != 0 ? ">" : "<";
  }
  line += '\t';
  line += definition.m_strLabel;
  if (!definition.m_strFedDiscipline.empty() || !definition.m_strFedTimeType.empty()) {
    line += "\t (";
    line += definition.m_strFedTimeType;
    line += ' ';
    line += definition.m_strFedDiscipline;
    line += ')';
  }
  return line;
}

// A detector index has a meaning only within its own race, so each one is translated through the
// detector's name. If index 2 of the other race is "D5" and "D5" is index 0 here, 2 becomes 0. A
// name not found here gives -1, which this dialog shows as no start point or as the finish.
std::array<CTriClassement, CCourse::kSplitCount> ImportSplitDefinitions(
    const CCourse& other, const CDozDetector* detectors, int32_t detectorCount) {
  std::array<CTriClassement, CCourse::kSplitCount> result = other.m_splits;
  const auto nameOf = [&other](int32_t index) {
    const CDozDetector* detector = other.GetDetectorInUse(index);
    return detector ? detector->m_strId : std::string();
  };
  const auto indexOf = [detectors, detectorCount](const std::string& name) {
    // An empty name means the other race has no such detector; without this test it could match a
    // detector here whose own name is empty.
    if (name.empty() || detectors == nullptr) return -1;
    for (int32_t i = 0; i < detectorCount; ++i)
      if (detectors[i].m_strId == name) return i;
    return -1;
  };
  for (CTriClassement& definition : result) {
    CIntermDesc& section = definition.m_section;
    section.m_nFromDetector = indexOf(nameOf(section.m_nFromDetector));
    section.m_nToDetector = indexOf(nameOf(section.m_nToDetector));
  }
  return result;
}

CDlgSplitTimes::CDlgSplitTimes() : ui::Dialog(SplitTimesTemplate()) {
  On(IDC_LIST, ui::Notify::SelChanged, [this] { OnSelchangeDefinition(); });
  On(IDC_FROM, ui::Notify::SelChanged, [this] { OnSelchangeStart(); });
  On(IDC_TO, ui::Notify::SelChanged, [this] { OnSelchangeFinish(); });
  On(IDC_FROM_PASS, ui::Notify::TextChanged, [this] { OnPassChanged(IDC_FROM_PASS); });
  On(IDC_TO_PASS, ui::Notify::TextChanged, [this] { OnPassChanged(IDC_TO_PASS); });
  On(IDC_FROM_SPIN, ui::Notify::PosChanged, [this] { OnSpinChanged(IDC_FROM_SPIN, IDC_FROM_PASS); });
  On(IDC_TO_SPIN, ui::Notify::PosChanged, [this] { OnSpinChanged(IDC_TO_SPIN, IDC_TO_PASS); });
  On(IDC_LABEL, ui::Notify::TextChanged, [this] { OnLabelChanged(); });
  // The id is captured by value, since the handler runs long after the loop variable is gone.
  for (int32_t id : {IDC_IN_RANKING, IDC_SHOW_RANK, IDC_PENALTIES, IDC_REAL_TIME})
    OnClicked(id, [this, id] { OnCheckChanged(id); });
  On(IDC_TIME_TYPE, ui::Notify::SelChanged, [this] { OnFederationChanged(IDC_TIME_TYPE); });
  On(IDC_DISCIPLINE, ui::Notify::SelChanged, [this] { OnFederationChanged(IDC_DISCIPLINE); });
  OnClicked(IDC_IMPORT, [this] { OnImport(); });
  OnClicked(IDC_RESET, [this] { OnReset(); });
}

// Gives null for -1 as well as for an index beyond the list, so a definition can name a detector
// that no longer exists without being read out of bounds.
const CDozDetector* CDlgSplitTimes::Detector(int32_t index) const {
  if (m_pDetectors == nullptr || index < 0 || index >= m_nDetectorCount) return nullptr;
  return &m_pDetectors[index];
}

bool CDlgSplitTimes::OnInitDialog() {
  g_splitTimesPlace.Place(*this);
  SetRange(IDC_FROM_SPIN, 1, kMaxPass);
  SetRange(IDC_TO_SPIN, 1, kMaxPass);
  m_bFilling = true;
  for (const char* type : {"", "RACE", "TRANSITION", "SPLIT"}) AddString(IDC_TIME_TYPE, type);
  for (const char* discipline : {"", "SWIM", "BIKE", "RUN"}) AddString(IDC_DISCIPLINE, discipline);
  m_bFilling = false;
  std::string caption = kCaption;
  if (m_pRace != nullptr) caption += " - " + m_pRace->m_strName;
  SetWindowText(caption);
  // From here on the handlers change m_work only; OnOK alone copies it back.
  if (m_pDefinitions != nullptr) m_work = *m_pDefinitions;
  FillLists();
  return true;
}

// Rebuilds the definition list and both detector lists, each line carrying its index as item data.
// It ends with no definition selected, hence the disabled controls; a caller that wants the
// selection kept must restore it.
void CDlgSplitTimes::FillLists() {
  m_bFilling = true;
  ResetContent(IDC_LIST);
  for (int32_t i = 0; i < CCourse::kSplitCount; ++i) {
    const int32_t line = AddString(IDC_LIST, FormatDefinitionLine(i + 1, m_work[static_cast<size_t>(i)]));
    SetItemData(IDC_LIST, line, i);
  }
  ResetContent(IDC_FROM);
  ResetContent(IDC_TO);
  // These are line numbers in the lists just emptied. They stay at -1 when the race has no
  // detector of that kind.
  m_nStartLine = -1;
  m_nFinishLine = -1;
  SetItemData(IDC_FROM, AddString(IDC_FROM, LoadResString(32877, "<Aucun>")), -1);
  // Only the first start detector gets a line, under a fixed text instead of its own name. This is
  // why its line number is kept: a search by name would not find it.
  for (int32_t i = 0; i < m_nDetectorCount; ++i) {
    if (!m_pDetectors[i].IsStart()) continue;
    m_nStartLine = AddString(IDC_FROM, LoadResString(32878, "Départ"));
    SetItemData(IDC_FROM, m_nStartLine, i);
    break;
  }
  for (int32_t i = 0; i < m_nDetectorCount; ++i) {
    const CDozDetector& detector = m_pDetectors[i];
    if (!detector.IsIntermediate()) continue;
    SetItemData(IDC_FROM, AddString(IDC_FROM, detector.m_strId), i);
    SetItemData(IDC_TO, AddString(IDC_TO, detector.m_strId), i);
  }
  // The first finish or lap detector becomes the finish line, and the search stops there. A lap
  // detector adds its name to the text.
  for (int32_t i = 0; i < m_nDetectorCount; ++i) {
    const CDozDetector& detector = m_pDetectors[i];
    if (detector.IsFinish()) {
      m_nFinishLine = AddString(IDC_TO, LoadResString(32879, "Arrivée"));
    } else if (detector.IsLapDetector()) {
      m_nFinishLine = AddString(IDC_TO, LoadResString(32879, "Arrivée") + " " + detector.m_strId);
    } else {
      continue;
    }
    SetItemData(IDC_TO, m_nFinishLine, i);
    break;
  }
  m_bFilling = false;
  EnableEditing(false);
}

void CDlgSplitTimes::EnableEditing(bool enable) {
  for (int32_t id : kEditingControls) EnableItem(id, enable);
}

// The pointer leads into m_work, so writing through it edits the working copy. It is null when no
// line is selected.
CTriClassement* CDlgSplitTimes::Selected() {
  const int32_t line = GetCurSel(IDC_LIST);
  if (line < 0) return nullptr;
  const intptr_t index = GetItemData(IDC_LIST, line);
  if (index < 0 || index >= CCourse::kSplitCount) return nullptr;
  return &m_work[static_cast<size_t>(index)];
}

// Replaces the text by deleting and inserting the line, which loses its item data and selection,
// so both are put back. The flag keeps OnSelchangeDefinition from running in between: it would
// reload the label field while the user is typing in it.
void CDlgSplitTimes::RewriteSelectedLine() {
  const int32_t line = GetCurSel(IDC_LIST);
  CTriClassement* definition = Selected();
  if (definition == nullptr) return;
  const intptr_t index = GetItemData(IDC_LIST, line);
  m_bFilling = true;
  DeleteString(IDC_LIST, line);
  InsertString(IDC_LIST, line, FormatDefinitionLine(static_cast<int32_t>(index) + 1, *definition));
  SetItemData(IDC_LIST, line, index);
  SetCurSel(IDC_LIST, line);
  m_bFilling = false;
}

// Shows the two current passes in the fields and spins. The flag stops these writes from coming
// back through OnPassChanged as if they had been typed.
void CDlgSplitTimes::ShowPasses() {
  m_bFilling = true;
  SetItemInt(IDC_FROM_PASS, m_nFromPass);
  SetItemInt(IDC_TO_PASS, m_nToPass);
  SetPos(IDC_FROM_SPIN, m_nFromPass);
  SetPos(IDC_TO_SPIN, m_nToPass);
  m_bFilling = false;
}

void CDlgSplitTimes::OnSelchangeDefinition() {
  if (m_bFilling) return;
  CTriClassement* definition = Selected();
  EnableEditing(definition != nullptr);
  m_bFilling = true;
  // Both choices are cleared first, so a definition whose detector no longer exists shows an empty
  // choice and not that of the definition selected before.
  SetCurSel(IDC_FROM, -1);
  SetCurSel(IDC_TO, -1);
  m_bFilling = false;
  if (definition == nullptr) return;
  CIntermDesc& section = definition->m_section;
  const CDozDetector* from = Detector(section.m_nFromDetector);
  m_bFilling = true;
  // For the start, -1 is a real choice, the "none" line. It is told apart from an index whose
  // detector is missing, for which Detector also gives null.
  if (section.m_nFromDetector == -1) {
    SetCurSel(IDC_FROM, 0);
    m_nFromPass = 1;
  } else if (from != nullptr && from->IsStart()) {
    SetCurSel(IDC_FROM, m_nStartLine);
    m_nFromPass = 1;
  } else if (from != nullptr) {
    SetCurSel(IDC_FROM, FindStringExact(IDC_FROM, from->m_strId));
    m_nFromPass = section.m_nFromPass;
  }
  const CDozDetector* to = Detector(section.m_nToDetector);
  // At this end -1 means the finish, unlike the start, where it means none.
  if (section.m_nToDetector == -1) {
    SetCurSel(IDC_TO, m_nFinishLine);
    m_nToPass = 1;
  } else if (to != nullptr) {
    SetCurSel(IDC_TO, FindStringExact(IDC_TO, to->m_strId));
    m_nToPass = section.m_nToPass;
  }
  m_bFilling = false;
  // The flag is a plain bool, not a counter, and ShowPasses leaves it down. It has to be raised
  // again before the fields below are filled.
  ShowPasses();
  // Written to the working copy as soon as the definition is selected, so OK stores "-" even if
  // nothing else was changed.
  if (definition->m_strLabel.empty()) definition->m_strLabel = "-";
  m_bFilling = true;
  SetItemText(IDC_LABEL, std::string(TrimWhiteSpace(definition->m_strLabel)));
  CheckButton(IDC_IN_RANKING, definition->m_bIncludeInRanking != 0 ? 1 : 0);
  CheckButton(IDC_SHOW_RANK, definition->m_bShowRunnerRank != 0 ? 1 : 0);
  CheckButton(IDC_PENALTIES, definition->m_bIncludePenalties != 0 ? 1 : 0);
  CheckButton(IDC_REAL_TIME, definition->m_bLogicaActualTime != 0 ? 1 : 0);
  // The rank box is usable only for a definition in the ranking. This comes after EnableEditing,
  // which has just enabled every editing control.
  EnableItem(IDC_SHOW_RANK, definition->m_bIncludeInRanking != 0);
  SetCurSel(IDC_DISCIPLINE, FindStringExact(IDC_DISCIPLINE, definition->m_strFedDiscipline));
  SetCurSel(IDC_TIME_TYPE, FindStringExact(IDC_TIME_TYPE, definition->m_strFedTimeType));
  m_bFilling = false;
  // Called with the flag down, as they would otherwise return at once. They enable or disable the
  // pass fields to suit the lines just selected.
  OnSelchangeStart();
  OnSelchangeFinish();
}

// Stores the chosen start point in the definition. A pass can be chosen only at an intermediate
// detector; for the start or no point it is set to 1 and its controls are disabled.
void CDlgSplitTimes::OnSelchangeStart() {
  if (m_bFilling) return;
  CTriClassement* definition = Selected();
  const int32_t line = GetCurSel(IDC_FROM);
  if (definition == nullptr) return;
  CIntermDesc& section = definition->m_section;
  const CDozDetector* detector =
      line > 0 ? Detector(static_cast<int32_t>(GetItemData(IDC_FROM, line))) : nullptr;
  if (line == 0 || (detector != nullptr && (detector->IsStart() || detector->IsFinish()))) {
    section.m_nFromDetector = line == 0 ? -1 : static_cast<int32_t>(GetItemData(IDC_FROM, line));
    section.m_nFromPass = 1;
    m_nFromPass = 1;
    EnableItem(IDC_FROM_PASS, false);
    EnableItem(IDC_FROM_SPIN, false);
  } else if (detector != nullptr) {
    section.m_nFromDetector = static_cast<int32_t>(GetItemData(IDC_FROM, line));
    // The pass is kept when moving between intermediate detectors: pass 3 at one stays 3 at the
    // next. Coming from the start or from none it is 1, set by the branch above.
    m_nFromPass = section.m_nFromPass;
    EnableItem(IDC_FROM_PASS, true);
    EnableItem(IDC_FROM_SPIN, true);
  } else {
    // A point whose detector is gone: nothing to edit until one is chosen.
    EnableItem(IDC_FROM_PASS, false);
    EnableItem(IDC_FROM_SPIN, false);
  }
  ShowPasses();
}

void CDlgSplitTimes::OnSelchangeFinish() {
  if (m_bFilling) return;
  CTriClassement* definition = Selected();
  const int32_t line = GetCurSel(IDC_TO);
  if (definition == nullptr) return;
  CIntermDesc& section = definition->m_section;
  const CDozDetector* detector =
      line >= 0 ? Detector(static_cast<int32_t>(GetItemData(IDC_TO, line))) : nullptr;
  // The finish is stored as -1 although its line carries a detector index. Comparing the line also
  // catches a lap detector standing in for the finish, which IsFinish need not report. The line >=
  // 0 test matters because m_nFinishLine is itself -1 when there is no finish, and would equal an
  // empty selection.
  if (line >= 0 && (line == m_nFinishLine ||
                    (detector != nullptr && (detector->IsStart() || detector->IsFinish())))) {
    section.m_nToDetector = -1;
    section.m_nToPass = 1;
    m_nToPass = 1;
    EnableItem(IDC_TO_PASS, false);
    EnableItem(IDC_TO_SPIN, false);
  } else if (detector != nullptr) {
    section.m_nToDetector = static_cast<int32_t>(GetItemData(IDC_TO, line));
    m_nToPass = section.m_nToPass;
    EnableItem(IDC_TO_PASS, true);
    EnableItem(IDC_TO_SPIN, true);
  } else {
    EnableItem(IDC_TO_PASS, false);
    EnableItem(IDC_TO_SPIN, false);
  }
  ShowPasses();
}

// Runs on each change of the text, so the definition follows the typing: "1" then "12" stores 1,
// then 12, and clearing the field leaves 12. Only the spin is updated here; the field keeps what
// was typed.
void CDlgSplitTimes::OnPassChanged(int32_t editId) {
  if (m_bFilling) return;
  CTriClassement* definition = Selected();
  if (definition == nullptr) return;
  // A text that is no pass while it is typed keeps the pass as it was.
  int32_t pass = 0;
  if (!ParsePass(GetItemText(editId), pass)) return;
  m_bFilling = true;
  if (editId == IDC_FROM_PASS) {
    m_nFromPass = definition->m_section.m_nFromPass = pass;
    SetPos(IDC_FROM_SPIN, pass);
  } else {
    m_nToPass = definition->m_section.m_nToPass = pass;
    SetPos(IDC_TO_SPIN, pass);
  }
  m_bFilling = false;
}

void CDlgSplitTimes::OnSpinChanged(int32_t spinId, int32_t editId) {
  if (m_bFilling) return;
  // The field is written with the flag up, then OnPassChanged is called once by hand. It reads the
  // number back from the field, so typed and spun passes are stored by the same code.
  m_bFilling = true;
  SetItemInt(editId, std::clamp(GetPos(spinId), 1, kMaxPass));
  m_bFilling = false;
  OnPassChanged(editId);
}

void CDlgSplitTimes::OnLabelChanged() {
  if (m_bFilling) return;
  CTriClassement* definition = Selected();
  if (definition == nullptr) return;
  // The cleaned text goes to the definition and its list line, while the field keeps the text as
  // typed.
  static_cast<void>(definition->SetLabel(StorableLabel(GetItemText(IDC_LABEL))));
  RewriteSelectedLine();
}

void CDlgSplitTimes::OnCheckChanged(int32_t id) {
  if (m_bFilling) return;
  CTriClassement* definition = Selected();
  if (definition == nullptr) return;
  const int32_t checked = GetCheck(id) != 0 ? 1 : 0;
  switch (id) {
    case IDC_IN_RANKING:
      // Leaving the ranking disables the rank box but does not clear its value, which applies
      // again if the definition is put back.
      definition->m_bIncludeInRanking = checked;
      EnableItem(IDC_SHOW_RANK, checked != 0);
      break;
    case IDC_SHOW_RANK:
      definition->m_bShowRunnerRank = checked;
      break;
    case IDC_PENALTIES:
      definition->m_bIncludePenalties = checked;
      break;
    // Takes the real-time box, the last of the four ids registered in the constructor. A further
    // check box needs its own case, or it would change this field.
    default:
      definition->m_bLogicaActualTime = checked;
      break;
  }
  RewriteSelectedLine();
}

void CDlgSplitTimes::OnFederationChanged(int32_t id) {
  if (m_bFilling) return;
  CTriClassement* definition = Selected();
  if (definition == nullptr) return;
  const int32_t line = GetCurSel(id);
  // The text of the line is stored, not its position; no selection gives an empty text.
  const std::string text = line >= 0 ? GetString(id, line) : std::string();
  (id == IDC_TIME_TYPE ? definition->m_strFedTimeType : definition->m_strFedDiscipline) = text;
  RewriteSelectedLine();
}

// Replaces all the definitions with those of another race, once the user has picked the race and
// confirmed. The lock is taken only after both dialogs have closed and covers just the check and
// the copy.
void CDlgSplitTimes::OnImport() {
  if (m_pDoc == nullptr) return;
  std::vector<CCourse*> races;
  for (const auto& race : m_pDoc->GetCourseList()) {
    // The race being edited is left out, and so are races without detectors.
    if (race && race.get() != m_pRace && race->HasDetectors()) races.push_back(race.get());
  }
  if (races.empty()) {
    AppMessageBox(LoadResString(33485, "Aucune autre course n'a été définie avec des détecteurs !"),
                  ui::MB_ICONEXCLAMATION);
    return;
  }
  IObjectDialogs* dialogs = m_pDoc->GetObjectDialogs();
  RaceChoice choice;
  if (dialogs == nullptr || !dialogs->SelectRace(*m_pDoc, races, choice) || choice.chosen == nullptr)
    return;
  std::string question = LoadResString(
      33484,
      "Tous vos temps intermédiaires vont être réinitialisés avec ceux définis pour la course\n"
      "\t%s\nEtes-vous certain ?");
  // The name is inserted as plain text, so a "%" in it has no effect. A question without the
  // placeholder is shown unchanged.
  if (const size_t at = question.find("%s"); at != std::string::npos)
    question.replace(at, 2, choice.chosen->m_strName);
  if (AppMessageBox(question, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES) return;
  // Into the working copies only: Cancel keeps the race as it was.
  {
    CDocLocker lock("OnDefineSplitTimes");
    // The chosen race may have been deleted while the question was on screen.
    const auto& held = m_pDoc->GetCourseList();
    // Compares addresses only, so nothing is read through the chosen pointer before it is found in
    // the list again.
    if (std::none_of(held.begin(), held.end(),
                     [&choice](const auto& race) { return race.get() == choice.chosen; }))
      return;
    m_work = ImportSplitDefinitions(*choice.chosen, m_pDetectors, m_nDetectorCount);
  }
  FillLists();
}

// Offers the templates in a popup menu beside the button and applies the chosen one to m_work.
// They are read again at each click, so the menu follows changes to them.
void CDlgSplitTimes::OnReset() {
  const std::vector<std::string> templates = ReadSplitTemplates(GetCustomFolder(), GetProgramFolder());
  ui::Menu menu;
  for (size_t i = 0; i < templates.size(); ++i)
    menu.AppendItem(kFirstTemplateCommand + static_cast<int32_t>(i), SplitTemplateName(templates[i]));
  const platform::Rect button = GetControlClientRect(IDC_RESET);
  const int32_t chosen =
      ui::TrackPopupMenu(menu, ClientToScreen({button.right + 3, button.top}), this);
  // Menu ids are kFirstTemplateCommand plus the position, so the subtraction gives back the index.
  // A value outside the list ends here with m_work untouched.
  const int32_t index = chosen - kFirstTemplateCommand;
  if (index < 0 || index >= static_cast<int32_t>(templates.size())) return;
  ApplySplitTemplate(templates[static_cast<size_t>(index)],
                     FindSplitLegLayout(m_pDetectors, m_nDetectorCount), m_work);
  // Read before FillLists, which empties the list and disables the controls. The selection is then
  // restored and its handler called, to load the new values of that definition.
  const int32_t selected = GetCurSel(IDC_LIST);
  FillLists();
  if (selected >= 0) {
    SetCurSel(IDC_LIST, selected);
    OnSelchangeDefinition();
  }
}

void CDlgSplitTimes::RememberPlace() { g_splitTimesPlace.Remember(*this); }

void CDlgSplitTimes::OnOK() {
  // The whole array is copied at once; until then the caller's definitions are as they were.
  if (m_pDefinitions != nullptr) *m_pDefinitions = m_work;
  RememberPlace();
  EndDialog(ui::IDOK);
}

// m_work is simply dropped, and with it whatever was edited, imported or reset.
void CDlgSplitTimes::OnCancel() {
  RememberPlace();
  EndDialog(ui::IDCANCEL);
}
