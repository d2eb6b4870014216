/*
 * Edits the settings that the print station works from: two banner images, the model, the
 * competition file and the administrator password. OnInitDialog loads the four paths, the Browse
 * buttons replace one of them through a file prompt, and OnOK checks them all before it writes
 * anything. The fields are only text until then, so cancelling changes no setting. The browse
 * folder is shared by the four choosers and lasts beyond the dialog.
 */
#include "certificates/dlg_runner_diploma_config.h"

#include <string>

#include "certificates/admin_password.h"
#include "controls/app_message_box.h"
#include "platform/files.h"
#include "services/globals.h"
#include "services/settings.h"
#include "services/text_utils.h"
#include "services/window_helpers.h"
#include "ui/dialog_templates.h"

namespace {

using DlgRunnerDiplomaConfig = CDlgRunnerDiplomaConfig;

// Must stay the same name as the section StationSetting reads in the station, or the station would
// not find these paths.
constexpr const char* kRunnerDiplomaConfigSection = "RunnerDiploma";
// One folder for the four choosers of the run.
std::string g_folder;

ui::DialogTemplate ConfigTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgRunnerDiplomaConfig::IDD;
  t.caption = "Configuration du service d'impression de diplômes";
  t.size = {320, 130};
  t.controls = {
      {ControlKind::Static, -1, "Bannière haute :", 0, 0, 0, 1, 1, {7, 9, 70, 17}},
      {ControlKind::Edit, DlgRunnerDiplomaConfig::IDC_TOP, "", ui::CS_EXPAND, 0, 1, 1, 1, {74, 7, 290, 19}},
      {ControlKind::PushButton, DlgRunnerDiplomaConfig::IDC_TOP_BROWSE, "...", 0, 0, 2, 1, 1, {294, 7, 312, 19}},
      {ControlKind::Static, -1, "Bannière basse :", 0, 1, 0, 1, 1, {7, 27, 70, 35}},
      {ControlKind::Edit, DlgRunnerDiplomaConfig::IDC_BOTTOM, "", ui::CS_EXPAND, 1, 1, 1, 1, {74, 25, 290, 37}},
      {ControlKind::PushButton, DlgRunnerDiplomaConfig::IDC_BOTTOM_BROWSE, "...", 0, 1, 2, 1, 1, {294, 25, 312, 37}},
      {ControlKind::Static, -1, "Fichier Modèle :", 0, 2, 0, 1, 1, {7, 45, 70, 53}},
      {ControlKind::Edit, DlgRunnerDiplomaConfig::IDC_MODEL, "", ui::CS_EXPAND, 2, 1, 1, 1, {74, 43, 290, 55}},
      {ControlKind::PushButton, DlgRunnerDiplomaConfig::IDC_MODEL_BROWSE, "...", 0, 2, 2, 1, 1, {294, 43, 312, 55}},
      {ControlKind::Static, -1, "Fichier ZEL :", 0, 3, 0, 1, 1, {7, 63, 70, 71}},
      {ControlKind::Edit, DlgRunnerDiplomaConfig::IDC_ZEL, "", ui::CS_EXPAND, 3, 1, 1, 1, {74, 61, 290, 73}},
      {ControlKind::PushButton, DlgRunnerDiplomaConfig::IDC_ZEL_BROWSE, "...", 0, 3, 2, 1, 1, {294, 61, 312, 73}},
      {ControlKind::Static, -1, "Nouveau mot de passe :", 0, 4, 0, 1, 1, {7, 81, 70, 89}},
      {ControlKind::Edit, DlgRunnerDiplomaConfig::IDC_PASSWORD, "", ui::CS_PASSWORD | ui::CS_EXPAND, 4, 1, 1, 1,
       {74, 79, 290, 91}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 5, 1, 1, 1, {206, 108, 256, 122}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 5, 2, 1, 1, {262, 108, 312, 122}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(ConfigTemplate);

// Copies the trimmed text into a string of its own, so a temporary such as the result of
// GetItemText can be passed in.
std::string RunnerDiplomaConfigTrimmed(const std::string& text) {
  return std::string(TrimWhiteSpace(text));
}

}  // namespace

CDlgRunnerDiplomaConfig::CDlgRunnerDiplomaConfig() : ui::Dialog(ConfigTemplate()) {
  // Points to a string literal, which lives as long as the program, so the handlers can keep a
  // copy of the pointer after the constructor ends.
  const char* images = "Images  *.bmp,*.jpg";
  OnClicked(IDC_ZEL_BROWSE,
            [this] { Browse(IDC_ZEL, "Fichier de course .ZEL", "ZEL file", "ZEL  *.zel"); });
  OnClicked(IDC_MODEL_BROWSE,
            [this] { Browse(IDC_MODEL, "Fichier modèle .RTF", "RTF model file", "RTF  *.rtf"); });
  OnClicked(IDC_TOP_BROWSE, [this, images] {
    Browse(IDC_TOP, "Fichier image haute", "Top Image file", images);
  });
  OnClicked(IDC_BOTTOM_BROWSE, [this, images] {
    Browse(IDC_BOTTOM, "Fichier image basse", "Bottom Image file", images);
  });
}

void CDlgRunnerDiplomaConfig::ForgetFolder() { g_folder.clear(); }

bool CDlgRunnerDiplomaConfig::OnInitDialog() {
  SetItemText(IDC_TOP, GetSettingString(kRunnerDiplomaConfigSection, "TopImageFile", ""));
  SetItemText(IDC_BOTTOM, GetSettingString(kRunnerDiplomaConfigSection, "BottomImageFile", ""));
  SetItemText(IDC_MODEL, GetSettingString(kRunnerDiplomaConfigSection, "RtfFile", ""));
  SetItemText(IDC_ZEL, GetSettingString(kRunnerDiplomaConfigSection, "ZelFile", ""));
  // The stored password is not shown. A field left blank means no change when OnOK reads it.
  SetItemText(IDC_PASSWORD, "");
  CenterWindow();
  return true;
}

void CDlgRunnerDiplomaConfig::Browse(int32_t edit, const char* titleFr, const char* titleEn,
                                     const char* filter) {
  std::string path = GetItemText(edit);
  const std::string description = filter;
  // The pattern follows from the field: a field other than the competition file or the model is
  // taken as an image. A new kind of field would need its own case here.
  const std::string pattern = edit == IDC_ZEL     ? "*.zel"
                              : edit == IDC_MODEL ? "*.rtf"
                                                  : "*.bmp;*.jpg";
  // The prompt works on a copy of the field's text, so a cancelled choice leaves the field as it
  // was. The title follows the program's language.
  if (!PromptForFile(path, g_folder, true, g_bLangFR ? titleFr : titleEn, description, pattern,
                     OFN_FILEMUSTEXIST))
    return;
  SetItemText(edit, path);
}

void CDlgRunnerDiplomaConfig::OnOK() {
  const std::string zel = RunnerDiplomaConfigTrimmed(GetItemText(IDC_ZEL));
  const std::string model = RunnerDiplomaConfigTrimmed(GetItemText(IDC_MODEL));
  const std::string top = RunnerDiplomaConfigTrimmed(GetItemText(IDC_TOP));
  const std::string bottom = RunnerDiplomaConfigTrimmed(GetItemText(IDC_BOTTOM));
  const std::string password = RunnerDiplomaConfigTrimmed(GetItemText(IDC_PASSWORD));
  // Returns void, which lets each check below show its message and leave OnOK in one statement.
  // The dialog stays open with the entries as typed.
  const auto refuse = [](const char* text) {
    static_cast<void>(AppMessageBox(text, ui::MB_OK));
  };
  if (zel.empty() || !platform::FileExists(zel)) return refuse("Invalid ZEL File");
  if (model.empty() || !platform::FileExists(model)) return refuse("Invalid RTF File");
  // Banners are optional: an empty field passes and is stored as empty, while a path that is given
  // must exist. The competition file and the model above are required.
  if (!top.empty() && !platform::FileExists(top)) return refuse("Invalid Top Image File");
  if (!bottom.empty() && !platform::FileExists(bottom)) return refuse("Invalid Bottom Image File");
  // The password first: a set-up half written would leave the station open to the old one.
  if (!password.empty() && !SetAdminPassword(password)) {
    refuse("The administrator password could not be saved");
    return;
  }
  // Reached only when all four paths have passed and a new password, if any, is saved. The trimmed
  // paths are written, not the raw text of the fields.
  static_cast<void>(WriteSettingString(kRunnerDiplomaConfigSection, "ZelFile", zel));
  static_cast<void>(WriteSettingString(kRunnerDiplomaConfigSection, "RtfFile", model));
  static_cast<void>(WriteSettingString(kRunnerDiplomaConfigSection, "TopImageFile", top));
  static_cast<void>(WriteSettingString(kRunnerDiplomaConfigSection, "BottomImageFile", bottom));
  EndDialog(ui::IDOK);
}
