/*
 * Shows that a newer version exists and stores the date from which the notice may come back. The
 * link, the close button and cancelling all go through SaveReminder, which turns the selected list
 * line into a date with MakeNextReminder; IsUpdateReminderDue later compares such a date with
 * today. The dialog downloads nothing itself: the return code tells the caller whether the link
 * was clicked.
 */
#include "dialogs/dlg_software_update.h"

#include <cstdio>

#include "platform/clock.h"
#include "services/settings.h"
#include "ui/dialog_templates.h"

namespace {

using DlgSoftwareUpdate = CDlgSoftwareUpdate;

ui::DialogTemplate SoftwareUpdateTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgSoftwareUpdate::IDD;
  t.caption = "Nouvelle version de";
  t.size = {250, 100};
  t.controls = {
      {ControlKind::Static, DlgSoftwareUpdate::IDC_PRODUCT, "<Rimbo>", ui::CS_CENTER, 0, 0, 3, 1, {7, 7, 243, 17}},
      {ControlKind::Static, -1, "est désormais disponible en version", ui::CS_CENTER, 1, 0, 3, 1,
       {7, 20, 243, 28}},
      {ControlKind::Static, DlgSoftwareUpdate::IDC_VERSION, "<3.96d>", ui::CS_CENTER, 2, 0, 3, 1,
       {7, 31, 243, 41}},
      {ControlKind::Static, DlgSoftwareUpdate::IDC_DOWNLOAD, "Télécharger cette version...", ui::CS_CENTER, 3, 0,
       3, 1, {7, 48, 243, 58}},
      {ControlKind::Static, -1, "Me le rappeler...", 0, 4, 0, 3, 1, {7, 66, 180, 74}},
      {ControlKind::ComboDropList, DlgSoftwareUpdate::IDC_REMINDER, "", 0, 5, 0, 2, 1, {7, 78, 180, 140}},
      {ControlKind::DefPushButton, ui::IDOK, "Fermer", 0, 5, 2, 1, 1, {190, 78, 243, 92}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(SoftwareUpdateTemplate);

// Indexed by the line of the reminder list, so the order must match the texts added in
// OnInitDialog.
constexpr int kReminderDays[] = {0, 1, 2, 7, 14};

}  // namespace

std::string MakeNextReminder(int item, int year, int month, int day) {
  if (item <= 0 || item >= static_cast<int>(std::size(kReminderDays))) return {};
  platform::LocalTime t;
  t.year = year;
  t.month = month;
  // The sum may pass the end of the month and relies on the conversion there and back to become a
  // real date: 30 December 2024 plus 7 is day 37, which must come out as "20250106".
  t.day = day + kReminderDays[item];
  t.hour = 12;  // midday: a change of summer time moves no date
  const platform::LocalTime next = platform::ToLocalTime(
      std::chrono::system_clock::time_point(std::chrono::seconds(platform::FromLocalTime(t))));
  char text[16];
  std::snprintf(text, sizeof text, "%d%02d%02d", next.year, next.month, next.day);
  return text;
}

bool IsUpdateReminderDue(const std::string& stored, const std::string& today) {
  // Text order is date order here because the month and day are padded with zeros: "20241230"
  // sorts before "20250106".
  return stored.empty() || stored <= today;
}

CDlgSoftwareUpdate::CDlgSoftwareUpdate() : ui::Dialog(SoftwareUpdateTemplate()) {
  On(IDC_DOWNLOAD, ui::Notify::LabelClicked, [this] { OnDownload(); });
}

bool CDlgSoftwareUpdate::OnInitDialog() {
  SetWindowText(GetTemplate().caption + " " + m_strProductName);
  SetItemText(IDC_PRODUCT, m_strProductName);
  SetItemText(IDC_VERSION, m_strVersionText);
  // The link look is applied only if the label could be attached to its control.
  if (m_download.SubclassDlgItem(IDC_DOWNLOAD, *this)) {
    m_download.SetTextColor(0xFF0000)
        .SetTransparent(true)
        .SetLinkCursor(true)
        .SetFontUnderline(true)
        .SetLink(true, false);
  }
  for (const char* text :
       {"à chaque lancement", "demain", "après-demain", "dans 1 semaine", "dans 2 semaines"}) {
    AddString(IDC_REMINDER, text);
  }
  SetCurSel(IDC_REMINDER, 0);
  return true;
}

void CDlgSoftwareUpdate::SaveReminder() {
  const platform::LocalTime now = platform::LocalNow();
  const std::string next = MakeNextReminder(GetCurSel(IDC_REMINDER), now.year, now.month, now.day);
  // The notice comes back sooner than asked when the setting cannot be written: nothing lost.
  static_cast<void>(WriteSettingString("Updates", "NextRemainder", next));
}

void CDlgSoftwareUpdate::OnDownload() {
  // The choice is read from the list control, so it is stored before the dialog ends.
  SaveReminder();
  EndDialog(ui::IDOK);
}

void CDlgSoftwareUpdate::OnOK() {
  SaveReminder();
  EndDialog(ui::IDCANCEL);
}

void CDlgSoftwareUpdate::OnCancel() {
  SaveReminder();
  EndDialog(ui::IDCANCEL);
}
