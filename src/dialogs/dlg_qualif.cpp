/*
 * Edits a table of qualifying times, one per category and sex, through a single time field. The
 * list shows the categories of the sex chosen with their times, and the field shows the time of
 * the pair in m_nCategory and m_nSex. Each change of selection first commits the field to the old
 * pair, then moves to the new one; OK commits once more. The lists are rebuilt on the way, so
 * m_bFilling makes OnSelchange ignore notifications raised by the dialog's own updates.
 * EditQualifyingTimes works on a copy of the race's times and writes it back after OK.
 */
#include "dialogs/dlg_qualif.h"

#include "controls/app_message_box.h"
#include "controls/run_position.h"
#include "model/course.h"
#include "services/res_strings.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"

namespace {

// Marks that the time field does not show a pair's time yet. Without it the first CommitTime would
// read the empty field as a deletion and clear the time of the first category.
constexpr const char* kNothingTyped = "<none>";

// Where the dialog stood when it last closed in this run; empty until then.
CRunPosition g_qualifPlace;

ui::DialogTemplate QualifTemplate() {
  using ui::ControlKind;
  using D = CDlgQualif;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = "Temps Qualificatifs";
  t.size = {250, 250};
  t.controls = {
      {ControlKind::Static, -1, "Sexe", 0, 0, 0, 1, 1, {7, 9, 60, 17}},
      {ControlKind::ComboDropList, D::IDC_SEX, "", 0, 0, 1, 1, 1, {65, 7, 160, 60}},
      {ControlKind::Static, -1, "Catégories", 0, 1, 0, 2, 1, {7, 24, 160, 32}},
      {ControlKind::ListBox, D::IDC_CATEGORIES, "", 0, 2, 0, 2, 1, {7, 34, 243, 180}},
      {ControlKind::GroupBox, -1, "Minima", 0, 3, 0, 2, 2, {7, 184, 243, 224}},
      {ControlKind::Static, -1, "Saisissez ici le minima pour la catégorie sélectionnée", 0, 3, 0,
       2, 1, {14, 196, 236, 204}},
      {ControlKind::Edit, D::IDC_TIME, "", 0, 4, 0, 2, 1, {14, 207, 120, 219}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 5, 0, 1, 1, {130, 230, 185, 244}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 5, 1, 1, 1, {190, 230, 243, 244}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(QualifTemplate);

}  // namespace

CDlgQualif::CDlgQualif() : ui::Dialog(QualifTemplate()) {
  // A change of sex also changes the names and times in the list, so it asks for a refill; a
  // change of category does not.
  On(IDC_SEX, ui::Notify::SelChanged, [this] { OnSelchange(true); });
  On(IDC_CATEGORIES, ui::Notify::SelChanged, [this] { OnSelchange(false); });
}

// A time that is not set gives an empty text, and CommitTime takes an empty text as "clear", so an
// empty pair stays empty when it is visited.
std::string CDlgQualif::TimeText(int32_t category, int32_t sex) const {
  const CChrono& time = m_times[static_cast<size_t>(category)][static_cast<size_t>(sex)];
  return time.IsSet() ? time.Format() : std::string();
}

// The selection is set before FillList, which reads m_nSex. The closing OnSelchange shows the
// first pair's time, and has to come after m_bFilling is lowered or it would return at once.
bool CDlgQualif::OnInitDialog() {
  g_qualifPlace.Place(*this);
  m_bFilling = true;
  for (const char* sex : {"Masculin", "Féminin", "Mixte"}) AddString(IDC_SEX, sex);
  m_nCategory = 0;
  m_nSex = 0;
  SetCurSel(IDC_SEX, 0);
  FillList();
  SetCurSel(IDC_CATEGORIES, 0);
  m_bFilling = false;
  m_strTime = kNothingTyped;
  OnSelchange(false);
  return true;
}

void CDlgQualif::FillList() {
  // The previous flag is put back rather than false, so a call made while OnInitDialog is still
  // filling does not end its protection early.
  const bool filling = m_bFilling;
  m_bFilling = true;
  ResetContent(IDC_CATEGORIES);
  for (int32_t i = 0; i < CCategoryTable::kCategoryCount; ++i) {
    const std::string name =
        m_pCategories ? m_pCategories->GetName(static_cast<uint16_t>(m_nSex), i) : std::string("-");
    // Rows are added in index order, so the row number is the category index used in m_times. The
    // tab separates the name from the time. Refilling drops the selection, which callers set
    // again.
    AddString(IDC_CATEGORIES, name + "\t" + TimeText(i, m_nSex));
  }
  m_bFilling = filling;
}

void CDlgQualif::RestoreSelections() {
  const bool filling = m_bFilling;
  m_bFilling = true;
  SetCurSel(IDC_SEX, m_nSex);
  SetCurSel(IDC_CATEGORIES, m_nCategory);
  m_bFilling = filling;
}

// Stores the field under m_nCategory and m_nSex, the pair it was shown for, whatever the lists now
// select.
bool CDlgQualif::CommitTime() {
  if (m_strTime == kNothingTyped) return true;
  m_strTime = GetItemText(IDC_TIME);
  CChrono& time = m_times[static_cast<size_t>(m_nCategory)][static_cast<size_t>(m_nSex)];
  if (m_strTime.empty()) {
    time.Clear();
  } else {
    // Parsed into a local first, so a text that is refused leaves the stored time as it was.
    CChrono typed;
    if (!typed.ParseAuto(m_strTime)) {
      AppMessageBox(LoadResString(32900, "Temps qualificatif invalide...\nFormat hh:mn:ss.ct"),
                    ui::MB_ICONEXCLAMATION);
      RestoreSelections();
      SetFocusItem(IDC_TIME);
      return false;
    }
    time = typed;
  }
  // The list carries the times as text, so it is rebuilt to show the new one.
  FillList();
  RestoreSelections();
  return true;
}

void CDlgQualif::OnSelchange(bool sexChanged) {
  if (m_bFilling) return;
  // What the user chose; the time typed belongs to the pair chosen before.
  const int32_t sex = GetCurSel(IDC_SEX);
  const int32_t category = GetCurSel(IDC_CATEGORIES);
  if (!CommitTime()) return;
  // A list without a selection gives a negative index; the former one is then kept, so m_times is
  // not indexed with it.
  if (sex >= 0) m_nSex = sex;
  if (category >= 0) m_nCategory = category;
  // CommitTime has refilled the list with the old sex, or not at all on the first pass, so a new
  // sex needs its own refill.
  if (sexChanged) FillList();
  RestoreSelections();
  m_strTime = TimeText(m_nCategory, m_nSex);
  m_bFilling = true;
  SetItemText(IDC_TIME, m_strTime);
  m_bFilling = false;
  EnableItem(IDC_TIME, true);
  SetFocusItem(IDC_TIME);
  SetEditSel(IDC_TIME, 0, -1);
}

void CDlgQualif::OnOK() {
  // A time that does not parse keeps the dialog open, with the focus in its field.
  if (!CommitTime()) return;
  g_qualifPlace.Remember(*this);
  EndDialog(ui::IDOK);
}

void CDlgQualif::OnCancel() {
  g_qualifPlace.Remember(*this);
  EndDialog(ui::IDCANCEL);
}

bool EditQualifyingTimes(const CCategoryTable& categories, CCourse& race) {
  CDlgQualif dlg;
  // The dialog keeps only a pointer to the race's category table, which has to outlive DoModal.
  dlg.SetCategories(&race.GetCategories(categories));
  dlg.m_times = race.m_qualifyingTimes;
  if (dlg.DoModal() != ui::IDOK) return false;
  race.m_qualifyingTimes = dlg.m_times;
  return true;
}
