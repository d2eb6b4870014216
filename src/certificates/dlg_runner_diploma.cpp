/*
 * Runs an unattended print station that stays open from one bib to the next. OnOK goes to
 * PrintTypedBib, which reads the number and lets PrintBib load the competition file, find the
 * runner and print; the text that comes back goes to the status line through SetStatus. OnCancel
 * and OnConfigure both have to pass CheckAdministrator, which asks through a prompt installed once
 * for the whole program. File paths are read from the settings for each bib, so a new set-up takes
 * effect at the next print.
 */
#include "certificates/dlg_runner_diploma.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "certificates/admin_password.h"
#include "certificates/dlg_runner_diploma_config.h"
#include "document/rimbo_doc.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "platform/files.h"
#include "printing/certificate_run.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/sounds.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"

namespace {

using DlgRunnerDiploma = CDlgRunnerDiploma;

// A static inside a function is created at its first use, so the prompt can be installed at any
// point of start-up.
CDlgRunnerDiploma::PasswordPrompt& PromptHook() {
  static CDlgRunnerDiploma::PasswordPrompt prompt;
  return prompt;
}

ui::DialogTemplate StationTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgRunnerDiploma::IDD;
  t.caption = "";
  t.size = {360, 170};
  t.popup = true;
  t.closeBox = false;
  t.backColor = ui::Rgb(255, 255, 255);
  t.controls = {
      {ControlKind::Static, DlgRunnerDiploma::IDC_TITLE, "", ui::CS_CENTER, 0, 0, 4, 1, {10, 10, 350, 34}},
      {ControlKind::Static, DlgRunnerDiploma::IDC_BIB_LABEL, "", ui::CS_RIGHT, 1, 0, 2, 1, {10, 50, 170, 70}},
      {ControlKind::Edit, DlgRunnerDiploma::IDC_BIB, "", ui::CS_CENTER, 1, 2, 1, 1, {176, 48, 260, 72}},
      {ControlKind::DefPushButton, ui::IDOK, "", 0, 2, 1, 2, 1, {120, 86, 240, 110}},
      {ControlKind::PushButton, ui::IDCANCEL, "", ui::CS_HIDDEN, 2, 3, 1, 1, {300, 86, 340, 110}},
      {ControlKind::PushButton, DlgRunnerDiploma::IDC_CONFIG, "...", 0, 2, 0, 1, 1, {10, 140, 26, 154}},
      {ControlKind::Static, DlgRunnerDiploma::IDC_STATUS, "", ui::CS_CENTER | ui::CS_MULTILINE, 3, 0, 4, 1,
       {30, 120, 350, 164}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(StationTemplate);

std::string StationSetting(const char* key) { return GetSettingString("RunnerDiploma", key, ""); }

bool IsUsableFile(const std::string& path) { return !path.empty() && platform::FileExists(path); }

}  // namespace

void CDlgRunnerDiploma::SetPasswordPrompt(PasswordPrompt prompt) { PromptHook() = std::move(prompt); }

CDlgRunnerDiploma::CDlgRunnerDiploma(CRimboDoc* doc) : ui::Dialog(StationTemplate()), m_pDoc(doc) {
  OnClicked(IDC_CONFIG, [this] { OnConfigure(); });
}

bool CDlgRunnerDiploma::OnInitDialog() {
  // White everywhere, large text: the station is read from a step away.
  ui::ControlLook look;
  look.backColor = ui::Rgb(255, 255, 255);
  look.points = 18;
  for (const int32_t id : {IDC_TITLE, IDC_BIB_LABEL, IDC_BIB, static_cast<int32_t>(ui::IDOK),
                           IDC_CONFIG, IDC_STATUS})
    SetControlLook(id, look);
  SetItemText(IDC_STATUS, "");
  // Written without SetStatus, so no timer is started and the warning stays until the next
  // SetStatus. When both files are bad, only the competition file is reported.
  if (!IsUsableFile(StationSetting("ZelFile")))
    SetItemText(IDC_STATUS, LoadResString(20006, "Invalid ZEL File"));
  else if (!IsUsableFile(StationSetting("RtfFile")))
    SetItemText(IDC_STATUS, LoadResString(20007, "Invalid RTF File"));
  SetItemText(IDC_TITLE, LoadResString(20011, "Print Runner Diploma"));
  SetItemText(IDC_BIB_LABEL, LoadResString(20012, "Runner #:"));
  SetItemText(ui::IDOK, LoadResString(20013, "Print"));
  CenterWindow();
  SetFocusItem(IDC_BIB);
  // False goes with the focus already placed on the bib above.
  return false;
}

void CDlgRunnerDiploma::SetStatus(const std::string& text) {
  SetItemText(IDC_STATUS, text);
  // A longer text widens the station: it stays in the middle of the screen.
  CenterWindow();
  // Restarting the timer gives each text its full 15 seconds: if a second text comes 10 seconds
  // after the first, the line empties at 25 seconds, not at 15.
  KillTimer(kStatusTimer);
  SetTimer(kStatusTimer, kStatusMs);
  SetFocusItem(IDC_BIB);
}

void CDlgRunnerDiploma::OnTimer(uint32_t id) {
  if (id != kStatusTimer) return;
  KillTimer(kStatusTimer);
  SetItemText(IDC_STATUS, "");
}

bool CDlgRunnerDiploma::CheckAdministrator() {
  const std::string title =
      LoadResString(20001, "Enter your administator password");
  // The optional stays empty when the prompt is cancelled or none is installed, and both refuse
  // access. A blank entry is still an entry and goes on to the password check.
  std::optional<std::string> entry;
  if (PromptHook()) entry = PromptHook()(title);
  if (!entry) {
    SetStatus("");
    return false;
  }
  if (CheckAdminPassword(*entry)) {
    SetStatus("");
    return true;
  }
  SetStatus(LoadResString(20003, "Invalid password"));
  return false;
}

void CDlgRunnerDiploma::OnOK() { PrintTypedBib(); }

void CDlgRunnerDiploma::OnCancel() {
  SetStatus(LoadResString(20001, "Enter your administator password"));
  if (CheckAdministrator()) {
    EndDialog(ui::IDCANCEL);
    return;
  }
  // A wrong password stays on the line until its time is up; a cancelled prompt has emptied it.
}

void CDlgRunnerDiploma::OnConfigure() {
  SetStatus(LoadResString(20001, "Enter your administator password"));
  if (!CheckAdministrator()) return;
  SetStatus("");
  CDlgRunnerDiplomaConfig config;
  // The result is ignored, so the callback below runs after "Annuler" as well as after OK.
  static_cast<void>(config.DoModal(this));
  SetStatus("");
  // The backdrop behind shows the banners just chosen.
  if (m_onConfigured) m_onConfigured();
}

void CDlgRunnerDiploma::PrintTypedBib() {
  const std::string text = GetItemText(IDC_BIB);
  int bib = 0;
  // %d skips leading blanks and stops at the first character that is not a digit: " 12a" gives 12,
  // while "a12" or an empty field gives no number and asks again.
  if (std::sscanf(text.c_str(), "%d", &bib) != 1) {
    SetItemText(IDC_BIB, "");
    SetStatus(LoadResString(20004, "Enter a runner bib number"));
    return;
  }
  bool failed = false;
  const std::string status = PrintBib(bib, failed);
  SetItemText(IDC_BIB, "");
  SetStatus(status);
  if (failed) static_cast<void>(PlayWaveResource(kErrorSound));
}

std::string CDlgRunnerDiploma::PrintBib(int32_t bib, bool& failed) {
  // Set at the start so that every early return counts as a failure; it is cleared only after a
  // print run without failures.
  failed = true;
  const std::string zel = StationSetting("ZelFile");
  const std::string model = StationSetting("RtfFile");
  // Reading a competition replaces the program's additional-information definitions: the
  // open competition keeps its own.
  const std::string definitions = OriDescsToText();
  // Locals are destroyed in reverse order, and this relies on it: release empties the loaded
  // document, results then deletes it, and restore puts the definitions back last. An early return
  // follows the same path.
  struct Restore {
    const std::string& text;
    ~Restore() { OriDescsFromText(text); }
  } restore{definitions};

  std::unique_ptr<CRimboDoc> results;
  if (m_pDoc != nullptr && !zel.empty()) results = m_pDoc->LoadDocument(zel);
  if (!results) return LoadResString(20005, "Error opening result ZEL file!");
  struct Release {
    CRimboDoc& doc;
    ~Release() { doc.DeleteAllObjects(); }
  } release{*results};

  static_cast<void>(results->DozRecompute());
  const CRunnerList& runners = results->GetRunnerList();
  {
    // The order of the sorts depends on the competition: 3, 2, 6 when m_bSeparateSexes is set,
    // otherwise 3, 6, 2.
    const bool timeBeforeSex = results->m_bSeparateSexes != 0;
    static_cast<void>(results->SortRunners(3, nullptr));
    static_cast<void>(results->SortRunners(timeBeforeSex ? 2 : 6, nullptr));
    static_cast<void>(results->SortRunners(timeBeforeSex ? 6 : 2, nullptr));
  }
  CRunner* runner = nullptr;
  // If a bib occurs twice, the first runner in the sorted list is taken.
  for (const auto& candidate : runners)
    if (candidate->m_nBib == bib) {
      runner = candidate.get();
      break;
    }
  if (runner == nullptr) return FormatResString(20010, "Runner #%d not found!", bib);
  const std::string name = runner->m_strFirstName + " " + runner->m_strLastName;
  if (!runner->IsClassified())
    return FormatResString(20009, "Runner #%d not arrived!", bib) + "\n" + name;
  // Checked after the runner, so an unknown bib is reported as such even when the model is
  // missing.
  if (!IsUsableFile(model)) return LoadResString(20007, "Invalid RTF File");
  PrintRunnersWithModel(*results, {runner}, model);
  if (GetLastSheetRunFailures() != 0)
    return FormatResString(20014, "Certificate of #%d not printed!", bib) + "\n" + name;
  failed = false;
  return FormatResString(20008, "Printing done for #%d", bib) + "\n" + name;
}
