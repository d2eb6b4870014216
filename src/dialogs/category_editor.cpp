/*
 * Runs the controls that edit a table of categories per sex and keeps their list, edit boxes and
 * combos in step with one working table. Typed text stays in the edit boxes until
 * OnCategorySelChange checks it, writes it to the table and loads the selected line. m_nSex and
 * m_nCurrent say which entry the edit boxes belong to, and m_nCurrent at -1 means nothing is to be
 * written back. Handlers that change the table themselves therefore set it to -1 before they
 * reload. The host sets the table, calls Open, and calls CommitForOK before it takes the result.
 */
#include "dialogs/category_editor.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "dialogs/dlg_select_categories_ref_date.h"
#include "platform/files.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "services/text_encoding.h"

namespace {

using CategoryEditor = CCategoryEditor;

constexpr ui::Color kBlue = 0x00FF0000;  // RGB(0, 0, 255) as the bitmaps store it
// These stand for an open start and an open end when ranges are compared. They lie outside the
// years 1 to 9999 that ReadYear accepts, so an open side reaches past every typed year. The
// negative value needs a signed type wider than the uint16_t of the years.
constexpr int32_t kOpenStart = -14200;
constexpr int32_t kOpenEnd = 14200;
// Half a character and 24 characters of the list's first column, in dialog units (4 a character).
constexpr int32_t kFirstColumnUnits = 2 + 24 * 4;

// One year text: empty is open (0); otherwise a number at its start, read as "%d" reads it.
bool ReadYear(std::string_view text, uint16_t& year) {
  year = 0;
  if (text.empty()) return true;
  const std::string s(text);
  int value = 0;
  if (std::sscanf(s.c_str(), "%d", &value) != 1) return false;
  // Two-digit years are of the 1900s: "85" gives 1985 and "5" gives 1905. A typed "0" becomes
  // 1900, so only an empty text gives an open year.
  if (value < 100) value += 1900;
  // The range is checked after 1900 is added and before the cast, so the value fits uint16_t and a
  // year that was typed never ends up as 0, which means open.
  if (value < 1 || value > 9999) return false;
  year = static_cast<uint16_t>(value);
  return true;
}

// Builds a refusal. The nonzero stringId is what makes Accepted() false, and both years stay 0, so
// callers must not use them.
CategoryFieldsCheck CategoryEditorRefuse(int32_t stringId, std::string_view text, int32_t controlId) {
  CategoryFieldsCheck r;
  r.stringId = stringId;
  r.controlId = controlId;
  r.message = LoadResString(stringId, text);
  return r;
}


bool IsFrench() { return LoadResString(33251, "FR") == "FR"; }

int MaxAbbreviation() { return g_nCategoryAbbrevWidth.load(); }

std::string YearText(uint16_t year) { return year == 0 ? std::string() : std::to_string(year); }

}  // namespace

// Keeps the width between 1 and 9: "12" gives 9, while "0" and "abc" both give 5.
int32_t ReadCategoryAbbreviationWidth(const std::string& text) {
  int width = 0;
  if (std::sscanf(text.c_str(), "%d", &width) != 1 || width < 1) return 5;
  return width > 9 ? 9 : width;
}

// The tests run in a fixed order and the first failure is returned, so the user sees one message
// at a time: abbreviation, name, first year, last year, then the order of the two years. Only an
// accepted result carries both years.
CategoryFieldsCheck CheckCategoryFields(std::string_view name, std::string_view abbreviation,
                                        std::string_view firstYear, std::string_view lastYear,
                                        int maxAbbreviation) {
  if (static_cast<int>(abbreviation.size()) > maxAbbreviation) {
    CategoryFieldsCheck r = CategoryEditorRefuse(32884, "", CategoryEditor::IDC_ABBREVIATION);
    // The limit has to be put into the text, so the message built by the helper is replaced by a
    // formatted one.
    r.message = FormatResString(32884, "L'abréviation doit avoir au plus %d caractères",
                                maxAbbreviation);
    return r;
  }
  if (abbreviation.empty())
    return CategoryEditorRefuse(32885, "L'abréviation ne peut être vide",
                                CategoryEditor::IDC_ABBREVIATION);
  if (static_cast<int>(name.size()) > kMaxCategoryNameLength) {
    CategoryFieldsCheck r = CategoryEditorRefuse(32886, "", CategoryEditor::IDC_NAME);
    r.message = FormatResString(32886, "Le nom de catégorie doit avoir au plus %d caractères",
                                kMaxCategoryNameLength);
    return r;
  }
  if (name.empty())
    return CategoryEditorRefuse(32887, "La catégorie ne peut être vide", CategoryEditor::IDC_NAME);
  CategoryFieldsCheck r;
  if (!ReadYear(firstYear, r.yearFrom))
    return CategoryEditorRefuse(32888, "L'année de départ de la catégorie est invalide",
                                CategoryEditor::IDC_FIRST_YEAR);
  if (!ReadYear(lastYear, r.yearTo))
    return CategoryEditorRefuse(32889, "L'année de fin de la catégorie est invalide",
                                CategoryEditor::IDC_LAST_YEAR);
  // An open end is stored as 0 and would fail the plain comparison, hence the first half: 1980 to
  // open passes there. Open to 1990 passes as 1990 >= 0, both open as 0 >= 0, and 1990 to 1980 is
  // refused.
  if (!((r.yearFrom != 0 && r.yearTo == 0) || r.yearTo >= r.yearFrom)) {
    return CategoryEditorRefuse(32890, "La catégorie commence avant qu'elle n'ait fini !",
                                CategoryEditor::IDC_FIRST_YEAR);
  }
  return r;
}

// Counts the open sides first, then compares the ranges pair by pair. Categories with neither year
// are left out of both steps, so they never clash with anything.
bool CheckCategoryOverlaps(const CCategoryTable& table, uint16_t sex) {
  int first = 0;
  int last = 0;
  int bounded = 0;
  for (int i = 0; i < CCategoryTable::kCategoryCount; ++i) {
    const bool hasFrom = table.GetYearFrom(sex, i) != 0;
    const bool hasTo = table.GetYearTo(sex, i) != 0;
    first += hasFrom ? 1 : 0;
    last += hasTo ? 1 : 0;
    bounded += (hasFrom || hasTo) ? 1 : 0;
  }
  if (first == 0 && last == 0) return true;
  // Among the categories with at least one year, one may lack a start and one may lack an end.
  // With open-1970, 1971-1980 and 1981-open, first and last are 2 and bounded is 3, so 2 < 2 is
  // false and the check goes on. A second open start would make first 1 and refuse the table.
  if (first < bounded - 1 || last < bounded - 1) return false;
  auto bounds = [&](int i, int32_t& s, int32_t& e) {
    const uint16_t from = table.GetYearFrom(sex, i);
    const uint16_t to = table.GetYearTo(sex, i);
    s = from != 0 ? from : kOpenStart;
    e = to != 0 ? to : kOpenEnd;
    return from != 0 || to != 0;
  };
  for (int k = 0; k < CCategoryTable::kCategoryCount - 1; ++k) {
    int32_t s = 0;
    int32_t e = 0;
    if (!bounds(k, s, e)) continue;
    for (int m = k + 1; m < CCategoryTable::kCategoryCount; ++m) {
      int32_t s2 = 0;
      int32_t e2 = 0;
      if (!bounds(m, s2, e2)) continue;
      // Both ends belong to a range, so sharing a single year is an overlap: 1980-1985 and
      // 1985-1990 clash, as 1985 <= 1985 and 1980 <= 1990. Starting the second at 1986 clears it.
      if (s2 <= e && s <= e2) return false;
    }
  }
  return true;
}

// A category from 1980 with no end, named "A" and ranked with "B", reads "1980 - >>>>: A", a tab,
// then " Aw: B" in English. An empty name gives an empty line, whatever years are stored. Without
// birth years the line starts at the name.
std::string FormatCategoryLine(const CCategoryTable& table, uint16_t sex, int index, bool french) {
  const std::string name = table.GetName(sex, index);
  if (name.empty()) return {};
  std::string line;
  if (table.UseBirthYears()) {
    const uint16_t from = table.GetYearFrom(sex, index);
    const uint16_t to = table.GetYearTo(sex, index);
    if (from != 0 || to != 0) {
      line = from != 0 ? std::to_string(from) : "<<<<";
      line += french ? " à " : " - ";
      line += to != 0 ? std::to_string(to) : ">>>>";
    } else {
      line = french ? "____ à ____" : "____ - ____";
    }
    line += ": ";
  }
  line += name;
  const int32_t podium = table.GetRankingCategory(sex, index);
  // -1 means the category is not ranked with another one, and the tab is then left out too.
  if (podium != -1) {
    line += "\t ";
    line += french ? "Pod" : "Aw";
    line += ": " + table.GetName(sex, podium);
  }
  return line;
}

void LoadCategoriesForDate(CCategoryTable& table, const std::string& date) {
  int year = 0;
  int month = 0;
  int day = 0;
  const std::string when = date.size() == 8 ? date : GetCurrentDateText();
  // The field widths split the eight digits: "20240315" gives 2024, 3 and 15. A month such as 13
  // fails the range test and today's date overwrites all three values. The day is only held to 31,
  // whatever the month.
  if (std::sscanf(when.c_str(), "%4d%2d%2d", &year, &month, &day) != 3 || month < 1 ||
      month > 12 || day < 1 || day > 31) {
    const std::string today = GetCurrentDateText();
    (void)std::sscanf(today.c_str(), "%4d%2d%2d", &year, &month, &day);
  }
  for (const std::string& folder : {GetCustomFolder(), GetProgramFolder()}) {
    const std::string path = folder + "/Categories.dat";
    if (!platform::FileExists(path)) continue;
    // The first folder that has the file decides. If that file cannot be loaded, the built-in
    // categories are used and the next folder is not tried.
    if (!table.LoadFromFile(path, year, month, day)) table.LoadDefaults(year, month, day);
    return;
  }
  table.LoadDefaults(year, month, day);
}

void CCategoryEditor::AppendControls(std::vector<ui::ControlDesc>& controls, int32_t r,
                                     int32_t top) {
  using ui::ControlKind;
  const int32_t y = top;
  // Takes rows r to r + 8 and the units from top to top + 280, so a host must place its own
  // controls outside them. Open fills in the "%d" of the abbreviation label and gives the four
  // buttons without text their bitmaps.
  const std::vector<ui::ControlDesc> editor = {
      {ControlKind::GroupBox, -1, " Définition des catégories ", 0, r, 0, 4, 2, {7, y, 338, y + 142}},
      {ControlKind::ComboDropList, CategoryEditor::IDC_SEX, "", 0, r, 0, 2, 1, {14, y + 12, 120, y + 70}},
      {ControlKind::PushButton, CategoryEditor::IDC_MOVE_UP, "", 0, r, 2, 1, 1, {300, y + 12, 314, y + 25}},
      {ControlKind::PushButton, CategoryEditor::IDC_MOVE_DOWN, "", 0, r, 3, 1, 1, {317, y + 12, 331, y + 25}},
      {ControlKind::ListBox, CategoryEditor::IDC_LIST, "", ui::CS_EXPAND, r + 1, 0, 4, 1,
       {14, y + 28, 331, y + 136}},
      {ControlKind::GroupBox, -1, " Propriétés ", 0, r + 2, 0, 4, 7, {7, y + 146, 338, y + 280}},
      {ControlKind::Static, -1, "Catégorie :", 0, r + 2, 0, 1, 1, {14, y + 160, 70, y + 168}},
      {ControlKind::Edit, CategoryEditor::IDC_NAME, "", 0, r + 2, 1, 3, 1, {75, y + 158, 331, y + 170}},
      {ControlKind::Static, CategoryEditor::IDC_ABBREV_LABEL, "Abréviation :\n(%d car. max.)", 0, r + 3, 0, 1,
       1, {14, y + 174, 70, y + 190}},
      {ControlKind::Edit, CategoryEditor::IDC_ABBREVIATION, "", 0, r + 3, 1, 1, 1, {75, y + 176, 130, y + 188}},
      {ControlKind::Static, CategoryEditor::IDC_FIRST_LABEL, "Si né entre :", 0, r + 4, 0, 1, 1,
       {14, y + 196, 70, y + 204}},
      {ControlKind::Edit, CategoryEditor::IDC_FIRST_YEAR, "", 0, r + 4, 1, 1, 1, {75, y + 194, 120, y + 206}},
      {ControlKind::Static, CategoryEditor::IDC_LAST_LABEL, "et", 0, r + 4, 2, 1, 1, {125, y + 196, 140, y + 204}},
      {ControlKind::Edit, CategoryEditor::IDC_LAST_YEAR, "", 0, r + 4, 3, 1, 1, {145, y + 194, 190, y + 206}},
      {ControlKind::Static, -1, "Catégorie pour Podium", 0, r + 5, 0, 1, 1,
       {14, y + 214, 90, y + 222}},
      {ControlKind::ComboDropList, CategoryEditor::IDC_PODIUM, "", 0, r + 5, 1, 3, 1,
       {95, y + 212, 331, y + 280}},
      {ControlKind::CheckBox, CategoryEditor::IDC_SEPARATE, "Séparer par sexe", 0, r + 6, 0, 2, 1,
       {14, y + 230, 120, y + 240}},
      {ControlKind::CheckBox, CategoryEditor::IDC_USE_YEARS, "Utiliser les années de naissance", 0, r + 6, 2,
       2, 1, {130, y + 230, 280, y + 240}},
      {ControlKind::Static, CategoryEditor::IDC_SHIFT_LABEL, "Décaler toutes les\nannées de naissance :", 0,
       r + 7, 0, 2, 1, {14, y + 244, 100, y + 260}},
      {ControlKind::PushButton, CategoryEditor::IDC_SHIFT_UP, "", 0, r + 7, 2, 1, 1, {105, y + 246, 119, y + 259}},
      {ControlKind::PushButton, CategoryEditor::IDC_SHIFT_DOWN, "", 0, r + 7, 3, 1, 1,
       {122, y + 246, 136, y + 259}},
      {ControlKind::PushButton, CategoryEditor::IDC_CLEAR, "Effacer tout", 0, r + 8, 0, 2, 1,
       {14, y + 264, 80, y + 276}},
      {ControlKind::PushButton, CategoryEditor::IDC_FEDERATION, "Fédération", 0, r + 8, 2, 2, 1,
       {85, y + 264, 150, y + 276}},
  };
  controls.insert(controls.end(), editor.begin(), editor.end());
}

CCategoryEditor::CCategoryEditor(ui::Dialog& dlg, Host host, std::string refDate)
    : m_dlg(dlg), m_host(host), m_strRefDate(std::move(refDate)) {
  // The handlers capture this, so the editor must stay at its address and live as long as the
  // dialog can call them.
  m_dlg.On(IDC_LIST, ui::Notify::SelChanged, [this] { OnCategorySelChange(); });
  m_dlg.On(IDC_PODIUM, ui::Notify::SelChanged, [this] { OnPodiumCategory(); });
  m_dlg.On(IDC_SEX, ui::Notify::SelChanged, [this] { OnSexChange(); });
  m_dlg.OnClicked(IDC_MOVE_UP, [this] { OnMove(true); });
  m_dlg.OnClicked(IDC_MOVE_DOWN, [this] { OnMove(false); });
  m_dlg.OnClicked(IDC_SHIFT_UP, [this] { OnShiftYears(true); });
  m_dlg.OnClicked(IDC_SHIFT_DOWN, [this] { OnShiftYears(false); });
  m_dlg.OnClicked(IDC_USE_YEARS, [this] { OnUseBirthYears(); });
  m_dlg.OnClicked(IDC_SEPARATE, [this] { OnSeparateBySex(); });
  m_dlg.OnClicked(IDC_CLEAR, [this] { OnClearCategories(); });
  m_dlg.OnClicked(IDC_FEDERATION, [this] { OnFederationCategories(); });
}

// The table must already be filled, because the check box, the list and the edit boxes are all
// loaded from it here.
void CCategoryEditor::Open(bool separateBySex) {
  m_bSeparate = separateBySex;
  const bool years = m_table.UseBirthYears();
  m_dlg.CheckButton(IDC_USE_YEARS, years ? 1 : 0);
  EnableYearControls(years);
  std::string label = m_dlg.GetItemText(IDC_ABBREV_LABEL);
  // The label is changed in place, so a later call finds no "%d" and leaves the text as it is.
  if (const size_t at = label.find("%d"); at != std::string::npos)
    label.replace(at, 2, std::to_string(MaxAbbreviation()));
  m_dlg.SetItemText(IDC_ABBREV_LABEL, label);
  m_dlg.ResetContent(IDC_SEX);
  // The order matters: the position in this combo is used directly as the sex index of the table,
  // 0 being the men.
  m_dlg.AddString(IDC_SEX, "Masculin");
  m_dlg.AddString(IDC_SEX, "Féminin");
  m_dlg.AddString(IDC_SEX, "Mixte");
  m_nSex = 0;
  m_dlg.SetCurSel(IDC_SEX, 0);
  // Two columns: the years and the name in the first, 24 average characters wide and half a
  // character in from the left; the podium category after the tab in the second.
  ui::ControlLook look = m_dlg.GetControlLook(IDC_LIST);
  look.tabStops = {kFirstColumnUnits};
  m_dlg.SetControlLook(IDC_LIST, std::move(look));
  m_dlg.CheckButton(IDC_SEPARATE, m_bSeparate ? 1 : 0);
  ReloadList();
  OnCategorySelChange();
  m_dlg.EnableItem(IDC_SEX, m_bSeparate);

  const bool french = IsFrench();
  const bool race = m_host == Host::Race;
  const std::string later = !french ? "Increase years"
                            : race  ? "Augmenter les années"
                                    : "Avancer les années";
  const std::string earlier = !french ? "Decrease years"
                              : race  ? "Descendre les années"
                                      : "Reculer les années";
  const struct {
    int32_t id;
    int32_t bitmap;
    std::string tooltip;
    bool flat;
  } buttons[] = {{IDC_MOVE_UP, 283, LoadResString(33368, "Remonter"), !race},
                 {IDC_MOVE_DOWN, 284, LoadResString(33369, "Descendre"), !race},
                 {IDC_SHIFT_UP, 305, later, false},
                 {IDC_SHIFT_DOWN, 306, earlier, false}};
  // Entries are matched by position with m_buttons, so the table above must have as many rows as
  // that array. A button that cannot be attached is skipped and the others are still set up.
  for (size_t i = 0; i < m_buttons.size(); ++i) {
    m_buttons[i] = std::make_unique<CXPStyleButtonST>();
    CXPStyleButtonST& b = *m_buttons[i];
    if (!b.SubclassDlgItem(buttons[i].id, m_dlg)) continue;
    // The helper outlives the buttons that receive its address, since m_theme is declared before
    // m_buttons and so destroyed after them.
    b.SetThemeHelper(&m_theme);
    (void)b.SetBitmaps(buttons[i].bitmap, kBlue, 0, 0);
    (void)b.SetFlat(buttons[i].flat);
    (void)b.DrawBorder(true);
    (void)b.SetTooltipText(buttons[i].tooltip.c_str());
  }
}

// Adds one line per category, even an unnamed one, so that a line number in the list is also the
// category's index in the table. The other methods rely on this.
void CCategoryEditor::FillList() {
  m_dlg.ResetContent(IDC_LIST);
  const bool french = IsFrench();
  for (int i = 0; i < CCategoryTable::kCategoryCount; ++i)
    m_dlg.AddString(IDC_LIST, FormatCategoryLine(m_table, static_cast<uint16_t>(m_nSex), i, french));
}

void CCategoryEditor::ReplaceLine(int index) {
  m_dlg.DeleteString(IDC_LIST, index);
  m_dlg.InsertString(IDC_LIST, index,
                     FormatCategoryLine(m_table, static_cast<uint16_t>(m_nSex), index, IsFrench()));
}

void CCategoryEditor::ReloadList() {
  FillList();
  m_nCurrent = -1;
  m_dlg.SetCurSel(IDC_LIST, 0);
}

// Shows a line after the table has been changed. The edit boxes still hold the old category, and
// with m_nCurrent at -1 OnCategorySelChange loads the line without writing those old texts over
// the new content.
void CCategoryEditor::SelectLineAndLoad(int line) {
  FillList();
  m_nCurrent = -1;
  m_dlg.SetCurSel(IDC_LIST, line);
  OnCategorySelChange();
}

bool CCategoryEditor::CheckFields() {
  const CategoryFieldsCheck r = CheckCategoryFields(
      m_dlg.GetItemText(IDC_NAME), m_dlg.GetItemText(IDC_ABBREVIATION),
      m_dlg.GetItemText(IDC_FIRST_YEAR), m_dlg.GetItemText(IDC_LAST_YEAR), MaxAbbreviation());
  if (r.Accepted()) return true;
  ShowControlBalloonText(m_dlg, r.message, r.controlId);
  // The control is enabled first, as a disabled one cannot take the focus.
  m_dlg.EnableItem(r.controlId, true);
  m_dlg.SetFocusItem(r.controlId);
  m_dlg.SetEditSel(r.controlId, 0, -1);
  return false;
}

bool CCategoryEditor::CheckOverlaps() {
  if (CheckCategoryOverlaps(m_table, static_cast<uint16_t>(m_nSex))) return true;
  ShowControlBalloonText(m_dlg,
                         LoadResString(32891,
                                       "Recouvrement de catégories !\nPlus d'une date indéfinie "
                                       "est spécifiée\npour un début ou une fin de catégorie"),
                         IDC_LIST);
  return false;
}

// Works in two halves: the typed fields go to m_nCurrent, then the selected line is loaded. Other
// handlers also call it with the selection unchanged, to store what is typed and redraw that line.
bool CCategoryEditor::OnCategorySelChange() {
  // The selection is read before ReplaceLine deletes and reinserts a line, and is set again once
  // the new line is loaded.
  const int line = m_dlg.GetCurSel(IDC_LIST);
  const auto sex = static_cast<uint16_t>(m_nSex);
  if (m_nCurrent >= 0) {
    const CategoryFieldsCheck r = CheckCategoryFields(
        m_dlg.GetItemText(IDC_NAME), m_dlg.GetItemText(IDC_ABBREVIATION),
        m_dlg.GetItemText(IDC_FIRST_YEAR), m_dlg.GetItemText(IDC_LAST_YEAR), MaxAbbreviation());
    if (!r.Accepted()) {
      // Runs the same check again for its balloon and focus; then the list goes back to the
      // refused category, so its text can be corrected.
      CheckFields();
      m_dlg.SetCurSel(IDC_LIST, m_nCurrent);
      return false;
    }
    m_table.SetName(sex, m_nCurrent, m_dlg.GetItemText(IDC_NAME));
    m_table.SetAbbreviation(sex, m_nCurrent, m_dlg.GetItemText(IDC_ABBREVIATION));
    // Without birth years the two boxes are blank, and writing them would erase the years the
    // table still holds. Keeping them lets the years reappear when the box is ticked again.
    if (m_table.UseBirthYears()) m_table.SetYears(sex, m_nCurrent, r.yearFrom, r.yearTo);
    ReplaceLine(m_nCurrent);
  }
  if (line < 0) return true;
  m_nCurrent = line;
  m_dlg.SetItemText(IDC_NAME, m_table.GetName(sex, line));
  m_dlg.SetItemText(IDC_ABBREVIATION, m_table.GetAbbreviation(sex, line));
  LoadYearsIntoEdits();
  m_dlg.SetCurSel(IDC_LIST, line);
  FillPodiumCombo();
  m_dlg.EnableItem(IDC_NAME, true);
  m_dlg.SetFocusItem(IDC_NAME);
  m_dlg.SetEditSel(IDC_NAME, 0, -1);
  return true;
}

void CCategoryEditor::LoadYearsIntoEdits() {
  const auto sex = static_cast<uint16_t>(m_nSex);
  const bool years = m_table.UseBirthYears() && m_nCurrent >= 0;
  m_dlg.SetItemText(IDC_FIRST_YEAR, years ? YearText(m_table.GetYearFrom(sex, m_nCurrent)) : "");
  m_dlg.SetItemText(IDC_LAST_YEAR, years ? YearText(m_table.GetYearTo(sex, m_nCurrent)) : "");
}

void CCategoryEditor::FillPodiumCombo() {
  m_dlg.ResetContent(IDC_PODIUM);
  const int line = m_dlg.GetCurSel(IDC_LIST);
  if (line < 0) return;
  const auto sex = static_cast<uint16_t>(m_nSex);
  m_dlg.SetItemData(IDC_PODIUM, m_dlg.AddString(IDC_PODIUM, ""), -1);
  const int32_t podium = m_table.GetRankingCategory(sex, line);
  // Position 0 is the blank entry, which stays selected when the category has no ranking or its
  // ranking category is not offered.
  int32_t selected = 0;
  for (int i = 0; i < CCategoryTable::kCategoryCount; ++i) {
    const std::string name = m_table.GetName(sex, i);
    if (i == line || name.empty() || name == "-") continue;
    const int32_t at = m_dlg.AddString(IDC_PODIUM, name);
    m_dlg.SetItemData(IDC_PODIUM, at, i);
    if (i == podium) selected = at;
  }
  m_dlg.SetCurSel(IDC_PODIUM, selected);
}

void CCategoryEditor::OnPodiumCategory() {
  const int line = m_dlg.GetCurSel(IDC_LIST);
  const int32_t at = m_dlg.GetCurSel(IDC_PODIUM);
  if (line < 0 || at < 0) return;
  // Stored before the call below, because that call redraws the line and refills the combo from
  // the table.
  m_table.SetRankingCategory(static_cast<uint16_t>(m_nSex), line,
                             static_cast<int32_t>(m_dlg.GetItemData(IDC_PODIUM, at)));
  OnCategorySelChange();
}

void CCategoryEditor::OnMove(bool up) {
  const int line = m_dlg.GetCurSel(IDC_LIST);
  if (line < 0) return;
  // The first line cannot go up and the last, kCategoryCount - 1, cannot go down.
  if (up ? line == 0 : line > CCategoryTable::kCategoryCount - 2) return;
  if (!OnCategorySelChange()) return;
  const auto sex = static_cast<uint16_t>(m_nSex);
  if (up) {
    m_table.MoveUp(sex, line);
  } else {
    m_table.MoveDown(sex, line);
  }
  SelectLineAndLoad(up ? line - 1 : line + 1);
}

void CCategoryEditor::OnShiftYears(bool later) {
  if (m_dlg.GetCheck(IDC_USE_YEARS) == 0) return;
  if (later) {
    m_table.ShiftYearsUp();
  } else {
    m_table.ShiftYearsDown();
  }
  const int line = m_dlg.GetCurSel(IDC_LIST);
  FillList();
  if (line >= 0) {
    // Without this, the unshifted years still in the edit boxes would be written back over the
    // shifted ones.
    m_nCurrent = -1;
    m_dlg.SetCurSel(IDC_LIST, line);
    OnCategorySelChange();
  }
}

void CCategoryEditor::EnableYearControls(bool enable) {
  for (const int32_t id : {IDC_FIRST_YEAR, IDC_LAST_YEAR, IDC_FIRST_LABEL, IDC_LAST_LABEL,
                           IDC_SHIFT_UP, IDC_SHIFT_DOWN, IDC_SHIFT_LABEL}) {
    m_dlg.EnableItem(id, enable);
  }
}

void CCategoryEditor::OnUseBirthYears() {
  const bool years = m_dlg.GetCheck(IDC_USE_YEARS) != 0;
  m_table.SetUseBirthYears(years);
  // m_nCurrent is kept, so a name being typed stays in its box and is stored at the next commit.
  // Only the year boxes are reloaded, from the table or as blanks.
  const int current = m_nCurrent;
  FillList();
  m_dlg.SetCurSel(IDC_LIST, current);
  LoadYearsIntoEdits();
  EnableYearControls(years);
}

void CCategoryEditor::OnSexChange() {
  const int chosen = m_dlg.GetCurSel(IDC_SEX);
  // m_nSex still holds the old sex here, so the typed fields are stored and the ranges checked for
  // the sex being left. Only then does the new one take over; on a refusal the combo returns to
  // the old one.
  if (OnCategorySelChange() && CheckFields() && CheckOverlaps()) {
    m_nSex = chosen < 0 ? 0 : chosen;
    SelectLineAndLoad(0);
    return;
  }
  m_dlg.SetCurSel(IDC_SEX, m_nSex);
}

void CCategoryEditor::OnSeparateBySex() {
  if (!(OnCategorySelChange() && CheckFields() && CheckOverlaps())) {
    m_dlg.SetCurSel(IDC_SEX, m_nSex);
    m_dlg.CheckButton(IDC_SEPARATE, m_bSeparate ? 1 : 0);
    return;
  }
  m_bSeparate = m_dlg.GetCheck(IDC_SEPARATE) != 0;
  // Going back to one set shows the men's categories through the normal change of sex. The other
  // sexes keep their entries for now; CommitForOK overwrites them.
  if (!m_bSeparate) {
    m_dlg.SetCurSel(IDC_SEX, 0);
    OnSexChange();
  }
  m_dlg.CheckButton(IDC_SEPARATE, m_bSeparate ? 1 : 0);
  m_dlg.EnableItem(IDC_SEX, m_bSeparate);
}

void CCategoryEditor::OnClearCategories() {
  if (AppMessageBox(LoadResString(32809,
                                  "Cette commande va effacer toutes vos catégories.\nContinuer ?"),
                    ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK) {
    return;
  }
  // The reload that follows must not store the edit boxes, or the selected category would come
  // back.
  m_table.Reset();
  SelectLineAndLoad(0);
}

void CCategoryEditor::OnFederationCategories() {
  // The host's source, when set, takes precedence over the date given at construction. No answer
  // leaves the table and the controls untouched.
  const std::optional<std::string> answer =
      ChooseCategoriesRefDate(m_refDateSource ? m_refDateSource() : m_strRefDate);
  if (!answer) return;
  m_dlg.CheckButton(IDC_SEPARATE, 0);
  m_table.Reset();
  LoadCategoriesForDate(m_table, *answer);
  FillList();
  m_nCurrent = -1;
  m_dlg.SetCurSel(IDC_LIST, 0);
  m_bSeparate = false;
  m_nSex = 0;
  m_dlg.SetCurSel(IDC_SEX, 0);
  OnCategorySelChange();
  m_dlg.EnableItem(IDC_SEX, false);
}

bool CCategoryEditor::CommitForOK() {
  // The order counts: the typed fields must be in the table before its ranges are compared. Only
  // the current sex is checked here; OnSexChange checks a sex before leaving it.
  if (!OnCategorySelChange() || !CheckFields() || !CheckOverlaps()) return false;
  // The copy waits for the checks, so a refused OK leaves the other sexes as they were.
  if (!m_bSeparate) m_table.CopyFirstSexToOthers();
  return true;
}

void CCategoryEditor::EnableAll(bool enable) {
  for (const int32_t id : {IDC_SEX, IDC_CLEAR, IDC_LIST, IDC_NAME, IDC_ABBREVIATION,
                           IDC_SEPARATE, IDC_FEDERATION, IDC_USE_YEARS, IDC_MOVE_UP,
                           IDC_MOVE_DOWN}) {
    m_dlg.EnableItem(id, enable);
  }
  // Years typed while the table uses none would be dropped without a word: their fields stay
  // greyed with the shift buttons.
  EnableYearControls(enable && m_dlg.GetCheck(IDC_USE_YEARS) != 0);
  // The loop above has just enabled the sex combo, so it is greyed again here when all sexes share
  // one set.
  if (enable && !m_bSeparate) m_dlg.EnableItem(IDC_SEX, false);
}
