/*
 * Builds two dialogs, a race dialog with many kinds of control and a small prompt it opens on top
 * of itself. Templates lay out the controls by id, the DemoDialog constructor ties handlers to
 * those ids, and OnInitDialog fills the controls from the public members. OnOK copies the name
 * back and ends the dialog, while the kind and the cleared flag are written as the user acts. The
 * runner list asks RunnerRows for each cell by row number, so its 60000 rows take no storage.
 */
#include "demo_dialog.h"

#include "ui/services.h"

namespace demo {

namespace {

using ui::ControlKind;

ui::DialogTemplate DemoTemplate() {
  using K = ControlKind;
  ui::DialogTemplate t;
  t.id = IDD_DEMO;
  t.caption = "Course";
  t.size = {388, 229};
  // Designated initializers must follow the order in which the struct declares its members. The
  // group box starts at row 6 and spans 4 rows, so it covers the check boxes and radio buttons of
  // rows 6 to 9; moving those means moving it too.
  t.controls = {
      {.kind = K::Static, .text = "Nom :", .row = 0, .col = 0},
      {.kind = K::Edit, .id = IDC_NAME, .style = ui::CS_EXPAND, .row = 0, .col = 1, .colSpan = 2},
      {.kind = K::Static, .text = "Km :", .row = 1, .col = 0},
      {.kind = K::Edit, .id = IDC_DISTANCE, .style = ui::CS_CENTER, .row = 1, .col = 1},
      {.kind = K::Static, .text = "Delta (s) :", .row = 2, .col = 0},
      {.kind = K::Edit,
       .id = IDC_DELTA,
       .style = ui::CS_READONLY | ui::CS_DISABLED,
       .row = 2,
       .col = 1},
      {.kind = K::Static, .text = "Mot de passe :", .row = 3, .col = 0},
      {.kind = K::Edit, .id = IDC_PASSWORD, .style = ui::CS_PASSWORD, .row = 3, .col = 1},
      {.kind = K::Static, .text = "Bib Offset:", .row = 4, .col = 0},
      {.kind = K::Edit, .id = IDC_OFFSET, .style = ui::CS_NUMBER, .row = 4, .col = 1},
      {.kind = K::Edit,
       .id = IDC_NOTES,
       .style = ui::CS_MULTILINE | ui::CS_EXPAND,
       .row = 5,
       .col = 0,
       .colSpan = 3},
      {.kind = K::GroupBox,
       .id = IDC_GROUP,
       .text = "Courses par détections",
       .row = 6,
       .rowSpan = 4},
      {.kind = K::CheckBox,
       .id = IDC_IGNORE,
       .text = "Ignorer toutes les détections",
       .row = 6,
       .col = 0,
       .colSpan = 2},
      {.kind = K::CheckBox,
       .id = IDC_NOCREATE,
       .text = "Interdire la création de coureurs",
       .style = ui::CS_DISABLED,
       .row = 7,
       .col = 0,
       .colSpan = 2},
      {.kind = K::RadioButton,
       .id = IDC_INDIVIDUAL,
       .text = "Course Individuelle",
       .style = ui::CS_GROUP,
       .row = 8,
       .col = 0},
      {.kind = K::RadioButton, .id = IDC_RELAY, .text = "Relais (Ekiden)", .row = 8, .col = 1},
      {.kind = K::PushButton, .id = IDC_RELAY_PARAMS, .text = ">>>", .row = 8, .col = 2},
      {.kind = K::RadioButton, .id = IDC_BACKYARD, .text = "Backyard", .row = 9, .col = 1},
      {.kind = K::PushButton, .id = IDC_BACKYARD_PARAMS, .text = ">>>", .row = 9, .col = 2},
      {.kind = K::ComboDropList, .id = IDC_CATEGORY, .row = 10, .col = 0},
      {.kind = K::Static, .id = IDC_CATEGORY_LABEL, .text = "-", .row = 10, .col = 1},
      {.kind = K::ComboEdit, .id = IDC_CITY, .text = "Lyon", .row = 10, .col = 2},
      {.kind = K::ListBox, .id = IDC_DETECTORS, .style = ui::CS_SORT, .row = 11, .col = 0},
      {.kind = K::Spin, .id = IDC_LAPS, .row = 11, .col = 1},
      {.kind = K::Progress, .id = IDC_PROGRESS, .row = 11, .col = 2},
      {.kind = K::Slider, .id = IDC_VOLUME, .row = 12, .col = 0},
      {.kind = K::DatePicker, .id = IDC_DATE, .row = 12, .col = 1},
      {.kind = K::TimePicker, .id = IDC_TIME, .row = 12, .col = 2},
      {.kind = K::Picture, .id = IDC_PICTURE, .text = "flag", .row = 13, .col = 0},
      {.kind = K::ListControl,
       .id = IDC_RUNNERS,
       .style = ui::CS_MULTISEL | ui::CS_EXPAND,
       .row = 14,
       .col = 0,
       .colSpan = 3},
      {.kind = K::PushButton, .id = IDC_PROMPT_BUTTON, .text = "Nom...", .row = 15, .col = 0},
      {.kind = K::PushButton, .id = IDC_CLEAR_BUTTON, .text = "Effacer...", .row = 15, .col = 1},
      {.kind = K::DefPushButton, .id = ui::IDOK, .text = "OK", .row = 16, .col = 1},
      {.kind = K::PushButton, .id = ui::IDCANCEL, .text = "Annuler", .row = 16, .col = 2},
  };
  return t;
}

// The caption and the password style are only starting values: PromptDialog::OnInitDialog replaces
// the first and turns off the second. The edit's id, 1528, is also that of the demo's password
// field, which works because each dialog has its own controls.
ui::DialogTemplate PromptTemplate() {
  using K = ControlKind;
  ui::DialogTemplate t;
  t.id = IDD_PROMPT;
  t.caption = "<Get Label>";
  t.size = {200, 60};
  t.controls = {
      {.kind = K::Edit,
       .id = IDC_PROMPT_EDIT,
       .style = ui::CS_PASSWORD | ui::CS_EXPAND,
       .row = 0,
       .col = 0,
       .colSpan = 2},
      {.kind = K::DefPushButton, .id = ui::IDOK, .text = "OK", .row = 1, .col = 0},
      {.kind = K::PushButton, .id = ui::IDCANCEL, .text = "Annuler", .row = 1, .col = 1},
  };
  return t;
}

}  // namespace

// Row numbers start at 0 and the shown ones at 1: row 4 gives "5", "Coureur 5" and, being even,
// "Élite". A column past the second gets the category text.
std::string RunnerRows::GetCellText(int32_t row, int32_t subItem) const {
  switch (subItem) {
    case 0:
      return std::to_string(row + 1);
    case 1:
      return "Coureur " + std::to_string(row + 1);
    default:
      return row % 2 ? "Défi" : "Élite";
  }
}

// Colours every tenth row, from row 0, across all its columns. On false, as for a selected row,
// `text` and `back` are left untouched, so a caller may rely on them only after true.
bool RunnerRows::GetCellColors(int32_t row, int32_t, bool selected, ui::Color& text,
                               ui::Color& back) const {
  if (selected || row % 10 != 0) return false;
  text = ui::Rgb(255, 255, 255);
  back = ui::Rgb(0, 150, 0);
  return true;
}

// Only the first column has a check: rows 0, 3, 6 and so on give state 2, the others 0. On false
// `state` is not written.
bool RunnerRows::GetCheck(int32_t row, int32_t subItem, int32_t& state) const {
  if (subItem != 0) return false;
  state = row % 3 == 0 ? 2 : 0;
  return true;
}

PromptDialog::PromptDialog() : ui::Dialog(PromptTemplate()) {}

bool PromptDialog::OnInitDialog() {
  SetWindowText("Saisissez le nom");
  SetPasswordMode(IDC_PROMPT_EDIT, false);
  // The caller sets `value` before DoModal, and it becomes the starting text.
  SetItemText(IDC_PROMPT_EDIT, value);
  return true;
}

void PromptDialog::OnOK() {
  // `value` changes only here, so leaving the prompt without OK keeps the text the caller put in.
  value = GetItemText(IDC_PROMPT_EDIT);
  EndDialog(ui::IDOK);
}

DemoDialog::DemoDialog() : ui::Dialog(DemoTemplate()) {
  OnClicked(IDC_INDIVIDUAL, [this] { SetKind(0); });
  OnClicked(IDC_RELAY, [this] { SetKind(1); });
  OnClicked(IDC_BACKYARD, [this] { SetKind(3); });
  // The template starts IDC_NOCREATE disabled, which matches a box not yet ticked; from then on it
  // follows each click.
  OnClicked(IDC_IGNORE, [this] { EnableItem(IDC_NOCREATE, GetCheck(IDC_IGNORE) != 0); });
  OnClicked(IDC_PROMPT_BUTTON, [this] { OnPrompt(); });
  OnClicked(IDC_CLEAR_BUTTON, [this] { OnClear(); });
  On(IDC_CATEGORY, ui::Notify::SelChanged,
     [this] { SetItemText(IDC_CATEGORY_LABEL, GetItemText(IDC_CATEGORY)); });
  // Laps run from 0 to 10 and progress from 0 to 100, so 7 laps show as 70. Changing either range
  // in OnInitDialog means changing this factor.
  On(IDC_LAPS, ui::Notify::PosChanged, [this] { SetPos(IDC_PROGRESS, GetPos(IDC_LAPS) * 10); });
  On(IDC_NAME, ui::Notify::KillFocus, [this] {
    ++nameFocusLost;
    std::string text = GetItemText(IDC_NAME);
    size_t first = text.find_first_not_of(' ');
    size_t last = text.find_last_not_of(' ');
    // A text of spaces alone has no first character to keep, and substr from npos would throw,
    // hence the empty string. For "  Ana " first is 2 and last is 4, which keeps 3 characters.
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    if (text != GetItemText(IDC_NAME)) SetItemText(IDC_NAME, text);
  });
}

bool DemoDialog::OnInitDialog() {
  SetItemText(IDC_NAME, name);
  SetItemText(IDC_DISTANCE, "42.195");
  SetItemInt(IDC_DELTA, 5);
  SetItemText(IDC_NOTES, "Départ\r\nArrivée");
  SetItemInt(IDC_OFFSET, 0);
  for (const char* category : {"SE", "V1", "V2", "ES"}) AddString(IDC_CATEGORY, category);
  SetCurSel(IDC_CATEGORY, 0);
  // Sets the label directly, so that it is right from the start without relying on SetCurSel to
  // raise SelChanged.
  SetItemText(IDC_CATEGORY_LABEL, GetItemText(IDC_CATEGORY));
  AddString(IDC_CITY, "Lyon");
  AddString(IDC_CITY, "Genève");
  // The list box has the sort style, so the order of adding is not the order shown.
  for (const char* detector : {"Km10", "Arrivée", "Départ"}) AddString(IDC_DETECTORS, detector);
  // Each range is set before its position, so that the position is measured against the right
  // limits.
  SetRange(IDC_LAPS, 0, 10);
  SetPos(IDC_LAPS, 1);
  SetRange(IDC_PROGRESS, 0, 100);
  SetPos(IDC_PROGRESS, 10);
  SetRange(IDC_VOLUME, 0, 50);
  SetPos(IDC_VOLUME, 25);
  SetDateTime(IDC_DATE, {.year = 2026, .month = 5, .day = 17});
  SetDateTime(IDC_TIME, {.year = 2026, .month = 5, .day = 17, .hour = 9, .minute = 30});

  ui::ListControl& list = GetList(IDC_RUNNERS);
  list.InsertColumn(0, {.title = "Dossard", .width = 70, .align = ui::ListAlign::Right});
  list.InsertColumn(1, {.title = "Nom", .width = 160});
  list.InsertColumn(2, {.title = "Catégorie", .width = 90, .align = ui::ListAlign::Center});
  // The source is a member and not a local, because the list asks for rows long after this method
  // has returned.
  list.SetRowSource(&m_rows);
  list.SetItemCount(kRunnerRows);
  list.onDoubleClick = [this](int32_t row) { lastDoubleClickedRow = row; };
  list.onHeaderClick = [this](int32_t index) { lastHeaderClicked = index; };

  // Applies the kind the caller may have set before opening, so the radio buttons and the two
  // ">>>" buttons agree with it.
  SetKind(kind);
  return true;
}

// Keeps `kind`, the checked radio button and the parameter buttons in step; go through here rather
// than assigning `kind` while the dialog is open. A value other than 1 or 3 checks the individual
// race and disables both ">>>" buttons, though `kind` keeps the number given.
void DemoDialog::SetKind(int32_t newKind) {
  kind = newKind;
  CheckRadioButton(IDC_INDIVIDUAL, IDC_BACKYARD,
                   kind == 1   ? IDC_RELAY
                   : kind == 3 ? IDC_BACKYARD
                               : IDC_INDIVIDUAL);
  EnableItem(IDC_RELAY_PARAMS, kind == 1);
  EnableItem(IDC_BACKYARD_PARAMS, kind == 3);
}

void DemoDialog::OnPrompt() {
  PromptDialog prompt;
  prompt.value = GetItemText(IDC_NAME);
  // Writes to the edit and not to `name`, which changes only when this dialog itself is accepted.
  if (prompt.DoModal(this) == ui::IDOK) SetItemText(IDC_NAME, prompt.value);
}

void DemoDialog::OnClear() {
  if (ui::MessageBox("Effacer les détections de la course ?", "Course",
                     ui::MB_YESNO | ui::MB_ICONQUESTION, this) == ui::IDYES) {
    // Nothing here sets the flag back, so it stays true however the dialog is closed afterwards.
    detectionsCleared = true;
    ResetContent(IDC_DETECTORS);
  }
}

void DemoDialog::OnOK() {
  std::string text = GetItemText(IDC_NAME);
  if (text.empty()) {
    SetFocusItem(IDC_NAME);
    SetEditSel(IDC_NAME, 0, -1);
    // Returning without EndDialog keeps the dialog open until a name is typed.
    return;
  }
  name = text;
  EndDialog(ui::IDOK);
}

}  // namespace demo
