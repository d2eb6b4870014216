/*
 * Lets the user set up one of two periodic imports, detections or registrations, through a single
 * dialog class, and runs the settings dialog of whichever background task is asked for. The kind
 * given to the constructor picks the template, the prefix of the setting keys and the global sound
 * flag; the handlers are common to both. RunBackgroundSettingsDialog copies the settings into the
 * dialog's members, runs it, and copies them back on OK. The FTP and sound choices bypass that
 * copy: the dialog stores them itself.
 */
#include "dialogs/dlg_background_import.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "controls/app_message_box.h"
#include "controls/folder_chooser.h"
#include "dialogs/dlg_background_export.h"
#include "operations/settings_commands.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/settings.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"

namespace {

using DlgBackgroundImportParam = CDlgBackgroundImportParam;

constexpr const char* kBackgroundImportSettings = "Settings";

// The flag changes the id, the caption and the title line; control ids and positions are the same
// for both, which is what lets one set of handlers serve the two dialogs.
ui::DialogTemplate BackgroundImportTemplate(bool detections) {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = detections ? DlgBackgroundImportParam::IDD_DETECTIONS
                    : DlgBackgroundImportParam::IDD_REGISTRATIONS;
  t.caption = detections ? "Paramètrage de l'import de détections en tâche de fond"
                         : "Paramètrage de l'import d'inscriptions en tâche de fond";
  t.size = {320, 150};
  auto& c = t.controls;
  c.push_back({ControlKind::Static, DlgBackgroundImportParam::IDC_TITLE,
               detections
                   ? "Ce paramétrage concerne l'import périodique de fichiers de détections (DOZ)."
                   : "Ce paramétrage concerne l'import périodique de fichiers d'inscriptions (TXT).",
               0, 0, 0, 4, 1, {7, 7, 313, 17}});
  c.push_back({ControlKind::Static, -1, "Répertoire d'import :", 0, 1, 0, 1, 1, {7, 26, 95, 36}});
  c.push_back({ControlKind::Edit, DlgBackgroundImportParam::IDC_FOLDER, "", 0, 1, 1, 2, 1, {97, 24, 290, 38}});
  c.push_back({ControlKind::PushButton, DlgBackgroundImportParam::IDC_BROWSE, "...", 0, 1, 3, 1, 1, {293, 24, 313, 38}});
  c.push_back({ControlKind::CheckBox, DlgBackgroundImportParam::IDC_FTP, "Importer depuis un serveur par FTP :", 0, 2, 0,
               1, 1, {7, 45, 150, 55}});
  c.push_back({ControlKind::Static, DlgBackgroundImportParam::IDC_FTP_SUMMARY, "<aucun serveur FTP>", 0, 2, 1, 2, 1,
               {152, 45, 290, 55}});
  c.push_back({ControlKind::PushButton, DlgBackgroundImportParam::IDC_FTP_SERVERS, "...", 0, 2, 3, 1, 1,
               {293, 43, 313, 57}});
  c.push_back({ControlKind::Static, -1, "Fréquence de l'import FTP :", 0, 3, 0, 1, 1,
               {7, 64, 95, 74}});
  c.push_back({ControlKind::Edit, DlgBackgroundImportParam::IDC_PERIOD, "", 0, 3, 1, 1, 1, {97, 62, 145, 76}});
  c.push_back({ControlKind::Spin, DlgBackgroundImportParam::IDC_PERIOD_SPIN, "", 0, 3, 2, 1, 1, {146, 62, 156, 76}});
  c.push_back({ControlKind::CheckBox, DlgBackgroundImportParam::IDC_ACTIVE_COMPUTER, "Activer l'import sur cet ordinateur",
               0, 4, 0, 4, 1, {7, 83, 313, 93}});
  c.push_back({ControlKind::CheckBox, DlgBackgroundImportParam::IDC_ACTIVE_COMPETITION,
               "Activer l'import pour cette compétition (.ZEL)", 0, 5, 0, 4, 1, {7, 96, 313, 106}});
  c.push_back({ControlKind::CheckBox, DlgBackgroundImportParam::IDC_SOUND, "Activer les repères sonores", 0, 6, 0, 4, 1,
               {7, 109, 313, 119}});
  c.push_back({ControlKind::DefPushButton, ui::IDOK, "OK", 0, 7, 2, 1, 1, {203, 129, 256, 143}});
  c.push_back(
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 7, 3, 1, 1, {260, 129, 313, 143}});
  return t;
}
// Each wrapper fixes the flag, so the macro gets a function without parameters, as it does for the
// export's template.
ui::DialogTemplate DetectionsTemplate() { return BackgroundImportTemplate(true); }
RIMBO_DIALOG_TEMPLATE(DetectionsTemplate);
ui::DialogTemplate RegistrationsTemplate() { return BackgroundImportTemplate(false); }
RIMBO_DIALOG_TEMPLATE(RegistrationsTemplate);

// Returns the flag itself and not its value, so that OnInitDialog reads and OnOK writes the same
// atomic.
std::atomic<bool>& SoundFlag(WatchedFolderKind kind) {
  return kind == WatchedFolderKind::Detections ? g_bImportBgDetSoundActive
                                               : g_bImportBgRegSoundActive;
}

}  // namespace

// The base class is built before `m_kind`, so the template must be picked from the parameter; the
// handlers run later and can rely on the member.
CDlgBackgroundImportParam::CDlgBackgroundImportParam(WatchedFolderKind kind)
    : ui::Dialog(BackgroundImportTemplate(kind == WatchedFolderKind::Detections)), m_kind(kind) {
  OnClicked(IDC_ACTIVE_COMPETITION, [this] { ApplyBackgroundSoundRule(*this, kIds); });
  OnClicked(IDC_ACTIVE_COMPUTER, [this] { ApplyBackgroundSoundRule(*this, kIds); });
  OnClicked(IDC_BROWSE, [this] { OnBrowse(); });
  OnClicked(IDC_FTP, [this] { OnFtpBox(); });
  OnClicked(IDC_FTP_SERVERS, [this] { OnChooseServers(); });
  On(IDC_PERIOD_SPIN, ui::Notify::PosChanged,
     [this] { SetItemInt(IDC_PERIOD, GetPos(IDC_PERIOD_SPIN)); });
  On(IDC_PERIOD, ui::Notify::TextChanged, [this] { FollowTypedPeriod(*this, kIds); });
}

std::string CDlgBackgroundImportParam::Key(const char* name) const {
  // For detections, "BFtpImport" becomes "ImportBgDet.BFtpImport". The prefix keeps the servers,
  // FTP box and sound of the two imports apart within the one "Settings" section.
  return std::string(m_kind == WatchedFolderKind::Detections ? "ImportBgDet." : "ImportBgReg.") +
         name;
}

bool CDlgBackgroundImportParam::OnInitDialog() {
  ShowBackgroundValues(*this, kIds, m_bActive != 0, m_bActiveOnComputer, SoundFlag(m_kind),
                       m_nPeriod);
  SetItemText(IDC_FOLDER, m_strFolder);
  CheckButton(IDC_FTP, GetSettingBool(kBackgroundImportSettings, Key("BFtpImport"), false) ? 1 : 0);
  ShowSummary();
  // The look is read, changed and set back whole, so the title keeps its other attributes.
  ui::ControlLook look = GetControlLook(IDC_TITLE);
  look.bold = true;
  SetControlLook(IDC_TITLE, look);
  return true;
}

void CDlgBackgroundImportParam::ShowSummary() {
  SetItemText(IDC_FTP_SUMMARY,
              FtpServersSummary(
                  GetSettingString(kBackgroundImportSettings, Key("FtpServersList"), ""), false));
}

void CDlgBackgroundImportParam::OnBrowse() {
  // The chooser starts from the folder typed so far; when it gives none, the edit stays as it is.
  if (const std::optional<std::string> folder = ChooseFolder(GetItemText(IDC_FOLDER)))
    SetItemText(IDC_FOLDER, *folder);
}

void CDlgBackgroundImportParam::OnFtpBox() {
  // Ticking the box with no server stored leads straight to the choice of servers; unticking it,
  // or having servers already, opens nothing.
  if (GetCheck(IDC_FTP) != 0 &&
      GetSettingString(kBackgroundImportSettings, Key("FtpServersList"), "").empty())
    OnChooseServers();
}

void CDlgBackgroundImportParam::OnChooseServers() {
  const std::string key = Key("FtpServersList");
  // The new list has been handed to the settings by the time this returns true, so ShowSummary can
  // read it from there. On cancel the summary stays.
  if (ChooseFtpServersOfSetting(key.c_str())) ShowSummary();
}

void CDlgBackgroundImportParam::OnOK() {
  // Comes before any side effect: a refused OK makes no folder, fills no member, writes no setting
  // and leaves the dialog open.
  const std::optional<BackgroundChoice> choice =
      TakeBackgroundChoice(*this, kIds, IDC_FOLDER, "Répertoire d'import vide !");
  if (!choice) return;
  // A folder that cannot be made is accepted: the import finds no file there.
  if (!choice->target.empty()) static_cast<void>(MakeDirectoryTree(choice->target));
  m_bActive = choice->active ? 1 : 0;
  m_bActiveOnComputer = choice->onComputer;
  m_nPeriod = choice->period;
  m_strFolder = choice->target;
  SoundFlag(m_kind) = GetCheck(IDC_SOUND) != 0;
  bool saved =
      WriteSettingBool(kBackgroundImportSettings, Key("BFtpImport"), GetCheck(IDC_FTP) != 0);
  // The write comes before `&& saved`, so the sound setting is written even when the FTP one
  // failed.
  saved =
      WriteSettingBool(kBackgroundImportSettings, Key("BSoundActive"), SoundFlag(m_kind).load()) &&
      saved;
  if (!saved) ReportSettingNotSaved(kBackgroundImportSettings, Key("BSoundActive"));
  EndDialog(ui::IDOK);
}

bool RunBackgroundSettingsDialog(BackgroundTask task, BackgroundSettings& s) {
  if (task == BackgroundTask::Export) {
    CDlgBackgroundExportParam dlg;
    dlg.m_bActive = s.active;
    dlg.m_bActiveOnComputer = s.activeOnComputer;
    dlg.m_nPeriod = s.period;
    // The content flags are signed in the settings and unsigned in the dialog, hence a cast each
    // way. The imports have no such member and leave `s.content` untouched.
    dlg.m_dwContent = static_cast<uint32_t>(s.content);
    dlg.m_strPath = s.path;
    // Cancel leaves `s` as it was, though servers confirmed from within the dialog have already
    // been written to their setting.
    if (dlg.DoModal() != ui::IDOK) return false;
    s.active = dlg.m_bActive;
    s.activeOnComputer = dlg.m_bActiveOnComputer;
    s.period = dlg.m_nPeriod;
    s.content = static_cast<int32_t>(dlg.m_dwContent);
    s.path = dlg.m_strPath;
    return true;
  }
  // Takes the base class, so one body serves both imports. `s.path` is the watched folder here,
  // where the export uses it for its file.
  const auto run = [&s](CDlgBackgroundImportParam& dlg) {
    dlg.m_bActive = s.active;
    dlg.m_bActiveOnComputer = s.activeOnComputer;
    dlg.m_nPeriod = s.period;
    dlg.m_strFolder = s.path;
    if (dlg.DoModal() != ui::IDOK) return false;
    s.active = dlg.m_bActive;
    s.activeOnComputer = dlg.m_bActiveOnComputer;
    s.period = dlg.m_nPeriod;
    s.path = dlg.m_strFolder;
    return true;
  };
  if (task == BackgroundTask::ImportDetections) {
    CDlgBackgroundImportDetParam dlg;
    return run(dlg);
  }
  // A task that is neither Export nor ImportDetections ends up here, so a new one needs its own
  // branch above.
  CDlgBackgroundImportRegParam dlg;
  return run(dlg);
}
