/*
 * Shows a modal chooser of customer operations and turns the button clicked into a
 * CustomerSpecial. One table, kButtons, feeds the template, the click handlers and both lookups,
 * so a new operation needs its row there. ChooseCustomerSpecial fills m_available before DoModal,
 * OnInitDialog greys the buttons outside that set, and the dialog result is mapped back through
 * SpecialOfResult. The birth date button stands apart: it flips a stored setting and ends the
 * dialog as a Cancel.
 */
#include "dialogs/dlg_tumi_specials.h"

#include <array>

#include "services/settings.h"
#include "ui/dialog_templates.h"

namespace {

using DlgTumiSpecials = CDlgTumiSpecials;

// The enum value of `special` doubles as the dialog result, so it must differ from ui::IDCANCEL
// and from the other rows' values.
struct SpecialButton {
  CustomerSpecial special;
  int32_t id;
  const char* text;
};

// In the order of the dialog, top to bottom.
constexpr std::array<SpecialButton, 8> kButtons{{
    {CustomerSpecial::SortTeamsWithWomen, DlgTumiSpecials::IDC_SORT_TEAMS_WITH_WOMEN,
     "Sort teams with women\n(Triathlon League specific) ?"},
    {CustomerSpecial::PrepareRelayDiplomas, DlgTumiSpecials::IDC_RELAY_DIPLOMAS,
     "Prepare Data for Relay Runners Diplomas"},
    {CustomerSpecial::ComputeAutomaticPenalties, DlgTumiSpecials::IDC_AUTOMATIC_PENALTIES,
     "Compute Automatic Penalties...."},
    {CustomerSpecial::ExportUphill, DlgTumiSpecials::IDC_EXPORT_UPHILL, "Export Uphill detections"},
    {CustomerSpecial::ExportUci, DlgTumiSpecials::IDC_EXPORT_UCI, "Export UCI stuff"},
    {CustomerSpecial::ExportTriathlonLiga, DlgTumiSpecials::IDC_EXPORT_TRIATHLON_LIGA,
     "Export New Triathlon Liga"},
    {CustomerSpecial::ExportPress, DlgTumiSpecials::IDC_EXPORT_PRESS, "Export Press stuff"},
    {CustomerSpecial::ExportShortTeamRankings, DlgTumiSpecials::IDC_SHORT_TEAM_RANKINGS,
     "Export Short Team Rankings"},
}};

constexpr const char* kBirthDateText = "Export full Date of Birth : set flag to   %s";
constexpr const char* kTumiSpecialsSection = "Settings";
constexpr const char* kBirthDateKey = "BExportLatestFormat.Tumi.Deprecated";

ui::DialogTemplate TumiTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgTumiSpecials::IDD;
  t.caption = "Tumi Specials";
  t.size = {200, 300};
  t.controls.push_back({ControlKind::Static, -1, "Hi Tumi.\nWhat do you want to do ?",
                        ui::CS_CENTER, 0, 0, 1, 1, {7, 7, 193, 27}});
  int32_t row = 1;
  // Each button is 24 high with a gap of 4: row 1 starts at 32, row 8 at 228 and ends at 252, just
  // above the birth date button at 256. A ninth entry would overlap that button.
  for (const SpecialButton& button : kButtons) {
    const int32_t top = 32 + (row - 1) * 28;
    t.controls.push_back({ControlKind::PushButton, button.id, button.text, ui::CS_MULTILINE, row,
                          0, 1, 1, {20, top, 180, top + 24}});
    ++row;
  }
  // After the loop `row` is 9: this button takes row 9 and Cancel row 10.
  t.controls.push_back({ControlKind::PushButton, DlgTumiSpecials::IDC_BIRTH_DATE_FLAG, kBirthDateText,
                        ui::CS_HIDDEN, row++, 0, 1, 1, {20, 256, 180, 270}});
  t.controls.push_back({ControlKind::PushButton, ui::IDCANCEL, "Cancel", 0, row, 0, 1, 1,
                        {70, 279, 130, 293}});
  return t;
}
RIMBO_DIALOG_TEMPLATE(TumiTemplate);

}  // namespace

CDlgTumiSpecials::CDlgTumiSpecials() : ui::Dialog(TumiTemplate()) {
  for (const SpecialButton& button : kButtons) {
    m_available.insert(button.special);
    // The code is captured by value, since the handler runs long after the loop has ended.
    const int code = static_cast<int>(button.special);
    OnClicked(button.id, [this, code] { EndDialog(code); });
  }
  OnClicked(IDC_BIRTH_DATE_FLAG, [this] { OnToggleBirthDate(); });
}

int32_t CDlgTumiSpecials::ButtonOf(CustomerSpecial special) {
  for (const SpecialButton& button : kButtons)
    if (button.special == special) return button.id;
  // -1 is also the id of the greeting text, so a caller must test for it before using the result
  // as a button.
  return -1;
}

std::optional<CustomerSpecial> CDlgTumiSpecials::SpecialOfResult(int result) {
  for (const SpecialButton& button : kButtons)
    if (static_cast<int>(button.special) == result) return button.special;
  return std::nullopt;
}

bool CDlgTumiSpecials::OnInitDialog() {
  for (const SpecialButton& button : kButtons)
    EnableItem(button.id, m_available.contains(button.special));
  // The text tells the value a click would set.
  std::string text = kBirthDateText;
  const bool set = GetSettingInt(kTumiSpecialsSection, kBirthDateKey, 1) != 0;
  // The "%s" must stay in kBirthDateText: without it find gives npos and replace throws.
  text.replace(text.find("%s"), 2, set ? "OFF" : "ON");
  SetItemText(IDC_BIRTH_DATE_FLAG, text);
  return true;
}

void CDlgTumiSpecials::OnToggleBirthDate() {
  // A missing setting counts as 1, here as in OnInitDialog, so the first click writes 0, as the
  // text "OFF" announced.
  const bool set = GetSettingInt(kTumiSpecialsSection, kBirthDateKey, 1) != 0;
  if (!WriteSettingInt(kTumiSpecialsSection, kBirthDateKey, set ? 0 : 1))
    ReportSettingNotSaved(kTumiSpecialsSection, kBirthDateKey);
  // The dialog closes even when the write failed, and the caller sees no operation chosen.
  EndDialog(ui::IDCANCEL);
}

std::optional<CustomerSpecial> ChooseCustomerSpecial(const std::set<CustomerSpecial>& available) {
  CDlgTumiSpecials dlg;
  dlg.m_available = available;
  // A button outside the set is disabled: a result for it cannot come, and is ignored if it did.
  const std::optional<CustomerSpecial> chosen = CDlgTumiSpecials::SpecialOfResult(dlg.DoModal());
  if (!chosen || !available.contains(*chosen)) return std::nullopt;
  return chosen;
}
