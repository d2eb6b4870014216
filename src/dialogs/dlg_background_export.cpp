/*
 * Lets the user set up the periodic background export in a modal dialog, and holds the period,
 * sound, target and FTP helpers that the import dialog calls too. Starting values come from two
 * sides: members filled by the caller, and stored settings with a global sound flag. Handlers
 * bound in the constructor keep dependent controls in step while the user edits. OnOK passes
 * everything through TakeBackgroundChoice before it touches a member, so a refused OK leaves the
 * dialog open and the members as they were.
 */
#include "dialogs/dlg_background_export.h"

#include <algorithm>
#include <vector>

#include "controls/app_message_box.h"
#include "federation/dlg_ftp_servers.h"
#include "operations/background_export.h"
#include "platform/files.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/settings.h"
#include "services/text_utils.h"
#include "services/window_helpers.h"
#include "ui/dialog_templates.h"

namespace {

using DlgBackgroundExportParam = CDlgBackgroundExportParam;

constexpr const char* kBackgroundExportSettings = "Settings";
constexpr const char* kServersKey = "ExportBg.FtpServersList";
// Label and pattern alternate, each closed by a tab. Their order fixes the filter numbers OnBrowse
// works with: 1 is .txt, 2 is .zip, 3 is .gz. A new format has to be added here, in the choice of
// `initial`, in kExtensions and wherever that method says 3.
constexpr const char* kFilters = "Text file (*.txt)\t*.txt\tZIP file (*.zip)\t*.zip\tGZ file (*.gz)\t*.gz\t";

// The folder of the file chosen last in this run; none at first.
std::string g_lastFolder;

ui::DialogTemplate BackgroundExportTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgBackgroundExportParam::IDD;
  t.caption = "Paramètrage de l'export en tâche de fond";
  t.size = {330, 368};
  auto& c = t.controls;
  c.push_back({ControlKind::Static, -1,
               "L'export en tâche de fond écrit périodiquement les données et les classements "
               "dans un fichier texte, pour une exploitation automatique.",
               0, 0, 0, 4, 1, {7, 7, 323, 25}});
  c.push_back({ControlKind::Static, -1,
               "Certaines fonctions (enregistrement, impression) peuvent être suspendues pendant "
               "un export et le retarder.",
               0, 1, 0, 4, 1, {7, 28, 323, 46}});
  c.push_back({ControlKind::Static, -1,
               "Un son de 3 secondes est joué juste avant le début d'un export, un autre à sa "
               "fin, et le son d'erreur en cas de problème.",
               0, 2, 0, 4, 1, {7, 49, 323, 67}});
  c.push_back({ControlKind::CheckBox, DlgBackgroundExportParam::IDC_ACTIVE_COMPUTER, "Activer l'export sur cet ordinateur",
               0, 3, 0, 4, 1, {7, 72, 323, 82}});
  c.push_back({ControlKind::CheckBox, DlgBackgroundExportParam::IDC_ACTIVE_COMPETITION,
               "Activer l'export pour cette compétition (.ZEL)", 0, 4, 0, 4, 1, {7, 85, 323, 95}});
  c.push_back({ControlKind::CheckBox, DlgBackgroundExportParam::IDC_SOUND, "Activer les repères sonores", 0, 5, 0, 4, 1,
               {7, 98, 323, 108}});
  c.push_back({ControlKind::Static, -1, "Fichier d'export :", 0, 6, 0, 1, 1, {7, 115, 90, 125}});
  c.push_back({ControlKind::Edit, DlgBackgroundExportParam::IDC_PATH, "", 0, 6, 1, 2, 1, {92, 113, 300, 127}});
  c.push_back({ControlKind::PushButton, DlgBackgroundExportParam::IDC_BROWSE, "...", 0, 6, 3, 1, 1, {303, 113, 323, 127}});
  c.push_back({ControlKind::Static, -1, "Écrit dans :", 0, 7, 0, 1, 1, {7, 132, 90, 142}});
  c.push_back({ControlKind::Edit, DlgBackgroundExportParam::IDC_PATH_TARGET, "", ui::CS_READONLY, 7,
               1, 3, 1, {92, 130, 323, 144}});
  c.push_back({ControlKind::Static, -1, "Fréquence de l'export (s) :", 0, 8, 0, 1, 1,
               {7, 150, 90, 160}});
  c.push_back({ControlKind::Edit, DlgBackgroundExportParam::IDC_PERIOD, "", 0, 8, 1, 1, 1,
               {92, 148, 140, 162}});
  c.push_back({ControlKind::Spin, DlgBackgroundExportParam::IDC_PERIOD_SPIN, "", 0, 8, 2, 1, 1, {141, 148, 151, 162}});
  c.push_back({ControlKind::CheckBox, DlgBackgroundExportParam::IDC_FTP, "Transférer sur des serveurs par FTP :", 0, 9, 0,
               1, 1, {7, 169, 150, 179}});
  c.push_back({ControlKind::Static, DlgBackgroundExportParam::IDC_FTP_SUMMARY, "<aucun serveur FTP>", 0, 9, 1, 2, 1,
               {152, 169, 300, 179}});
  c.push_back({ControlKind::PushButton, DlgBackgroundExportParam::IDC_FTP_SERVERS, "...", 0, 9, 3, 1, 1,
               {303, 167, 323, 181}});
  c.push_back({ControlKind::GroupBox, -1, " Contenu de l'export ", 0, 10, 0, 4, 8,
               {7, 188, 323, 300}});
  // The first box shares row 10 with the group, then each goes one row and 12 units down: row 10
  // has top 200, row 11 has top 212, and a box is 10 high. The frame ends at 300, so an eighth
  // box, from 284 to 294, is the last that fits inside; a ninth would cross its edge.
  int32_t row = 10;
  for (const ExportContentBox& box : kExportContentBoxes) {
    const int32_t top = 200 + (row - 10) * 12;
    c.push_back({ControlKind::CheckBox, box.id, box.text, 0, row, 0, 4, 1,
                 {14, top, 316, top + 10}});
    ++row;
  }
  // `row` now stands one past the last content box, so the relay box and the buttons keep their
  // row order however many boxes the list holds. Their rectangles are fixed and do not move with
  // it.
  c.push_back({ControlKind::CheckBox, DlgBackgroundExportParam::IDC_RELAY_LAPS, "Boucles en Relais", 0, row, 0, 4, 1,
               {7, 308, 323, 318}});
  ++row;
  c.push_back({ControlKind::DefPushButton, ui::IDOK, "OK", 0, row, 2, 1, 1, {213, 346, 266, 360}});
  c.push_back(
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, row, 3, 1, 1, {270, 346, 323, 360}});
  return t;
}
RIMBO_DIALOG_TEMPLATE(BackgroundExportTemplate);

// The path without the extension of its file name.
std::string WithoutExtension(const std::string& path) {
  // Both separators count, as a path typed for another system may use either. A dot before the
  // last separator belongs to a folder: "run.1/out" comes back whole, while "run.1/out.txt" loses
  // ".txt".
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

std::string UpperExtension(const std::string& path) {
  const std::string base = WithoutExtension(path);
  // The `+ 1` skips the dot. "a/out.zip" has the base "a/out" and gives "ZIP"; without an
  // extension both strings are equally long and the result is empty.
  std::string ext = base.size() < path.size() ? path.substr(base.size() + 1) : std::string();
  for (char& ch : ext)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return ext;
}

}  // namespace

std::string FtpServersSummary(const std::string& list, bool toServers) {
  if (list.empty()) return g_bLangFR ? "<Aucun serveur FTP>" : " <No FTP server>";
  std::vector<std::string> labels;
  SplitString(list, "\\", labels);
  std::string text = g_bLangFR ? (toServers ? "Transfert vers " : "Transfert depuis ")
                               : (toServers ? "Transfer to " : "Transfer from ");
  // The comma goes before each label but the first: in French, with `toServers` set, the list
  // "A\B" reads "Transfert vers A, B".
  for (size_t i = 0; i < labels.size(); ++i) text += (i > 0 ? ", " : "") + labels[i];
  return text;
}

bool ChooseFtpServersOfSetting(const char* key) {
  std::vector<std::string> labels;
  SplitString(GetSettingString(kBackgroundExportSettings, key, ""), "\\", labels);
  CDlgFtpServers dlg;
  dlg.SetCheckedLabels(labels);
  if (dlg.DoModal() != ui::IDOK) return false;
  std::vector<std::string> checked;
  dlg.GetCheckedLabels(checked);
  std::string list;
  // An empty `list` marks the first label, so no separator leads: "A" and "B" are stored as "A\B",
  // the form split above and in FtpServersSummary. With nothing checked the setting becomes empty,
  // which the summary shows as no server and which makes ticking the FTP box open this choice
  // again.
  for (const std::string& label : checked) list += (list.empty() ? "" : "\\") + label;
  // Written now: the servers stay chosen even when the settings dialog is then cancelled.
  if (!WriteSettingString(kBackgroundExportSettings, key, list))
    ReportSettingNotSaved(kBackgroundExportSettings, key);
  // True stands for the OK, not for the write: a failed write has been reported just above, and
  // the caller refreshes its summary either way.
  return true;
}

// Text after the number is ignored, and a number out of range is pulled to the nearest bound: " 45
// s" gives 45, "5" and "-30" give 20, "2000" gives 900. An empty text, "abc" or a lone "-" gives
// nothing.
std::optional<int32_t> ReadBackgroundPeriod(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  int64_t value = 0;
  // The cap applied after each digit keeps `value * 10` far inside 64 bits however many digits are
  // typed. It lies above kMaxPeriod, so it does not change the clamped result.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), 1'000'000);
  if (negative) value = -value;
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, CDlgBackgroundExportParam::kMinPeriod,
                          CDlgBackgroundExportParam::kMaxPeriod));
}

void ShowBackgroundValues(ui::Dialog& dlg, const BackgroundDialogIds& ids, bool active,
                          bool onComputer, bool sound, int32_t period) {
  dlg.CheckButton(ids.competition, active ? 1 : 0);
  dlg.CheckButton(ids.computer, onComputer ? 1 : 0);
  dlg.CheckButton(ids.sound, sound ? 1 : 0);
  // Comes after the two activation boxes are set, since the rule reads them back from the dialog.
  ApplyBackgroundSoundRule(dlg, ids);
  dlg.SetItemInt(ids.period, period);
  // The range is set before the position, and the caller's period is clamped for the up-down: a
  // period of 5 puts it at 20.
  dlg.SetRange(ids.periodSpin, CDlgBackgroundExportParam::kMinPeriod,
               CDlgBackgroundExportParam::kMaxPeriod);
  dlg.SetPos(ids.periodSpin, std::clamp(period, CDlgBackgroundExportParam::kMinPeriod,
                                        CDlgBackgroundExportParam::kMaxPeriod));
}

void ApplyBackgroundSoundRule(ui::Dialog& dlg, const BackgroundDialogIds& ids) {
  dlg.EnableItem(ids.sound, dlg.GetCheck(ids.competition) != 0 && dlg.GetCheck(ids.computer) != 0);
}

void FollowTypedPeriod(ui::Dialog& dlg, const BackgroundDialogIds& ids) {
  // Half-typed values pass through here: typing 120 reads 1, 12, then 120, and asks for positions
  // 20, 20 and 120. The edit is not rewritten by this function, which would disturb the typing;
  // TakeBackgroundPeriod does that on OK.
  if (const std::optional<int32_t> period = ReadBackgroundPeriod(dlg.GetItemText(ids.period)))
    dlg.SetPos(ids.periodSpin, *period);
}

std::optional<int32_t> TakeBackgroundPeriod(ui::Dialog& dlg, const BackgroundDialogIds& ids) {
  const std::optional<int32_t> period = ReadBackgroundPeriod(dlg.GetItemText(ids.period));
  if (!period) return std::nullopt;
  // Kept within what the up-down offers, and shown so.
  dlg.SetItemInt(ids.period, *period);
  dlg.SetPos(ids.periodSpin, *period);
  return period;
}

std::optional<BackgroundChoice> TakeBackgroundChoice(ui::Dialog& dlg,
                                                     const BackgroundDialogIds& ids,
                                                     int32_t targetId, const char* emptyText) {
  // Taken first, so the edit already shows the period as kept if the message about an empty target
  // appears.
  const std::optional<int32_t> period = TakeBackgroundPeriod(dlg, ids);
  if (!period) return std::nullopt;
  BackgroundChoice choice;
  choice.period = *period;
  // A target made of blanks becomes empty here and so meets the test below.
  choice.target = TrimWhiteSpace(dlg.GetItemText(targetId));
  choice.active = dlg.GetCheck(ids.competition) != 0;
  choice.onComputer = dlg.GetCheck(ids.computer) != 0;
  // With either activation off, an empty target passes, so a task can be switched off or prepared
  // without one. Callers must therefore expect an empty `target` in a valid choice.
  if (choice.active && choice.onComputer && choice.target.empty()) {
    AppMessageBoxOwned(&dlg, emptyText, ui::MB_OK | ui::MB_ICONEXCLAMATION);
    dlg.SetFocusItem(targetId);
    return std::nullopt;
  }
  return choice;
}

CDlgBackgroundExportParam::CDlgBackgroundExportParam() : ui::Dialog(BackgroundExportTemplate()) {
  OnClicked(IDC_ACTIVE_COMPETITION, [this] { ApplyBackgroundSoundRule(*this, kIds); });
  OnClicked(IDC_ACTIVE_COMPUTER, [this] { ApplyBackgroundSoundRule(*this, kIds); });
  OnClicked(IDC_RELAY_LAPS, [this] { ApplyRelayRule(); });
  OnClicked(IDC_CONTENT_SPLITS, [this] { ApplyExportContentDependencies(*this); });
  OnClicked(IDC_CONTENT_DETECTIONS, [this] { ApplyExportContentDependencies(*this); });
  OnClicked(IDC_BROWSE, [this] { OnBrowse(); });
  OnClicked(IDC_FTP, [this] { OnFtpBox(); });
  OnClicked(IDC_FTP_SERVERS, [this] { OnChooseServers(); });
  // The edit and the up-down follow each other through these two handlers: an arrow writes the new
  // position into the edit, and a typed period moves the position. The edit is the one read on OK.
  On(IDC_PERIOD_SPIN, ui::Notify::PosChanged,
     [this] { SetItemInt(IDC_PERIOD, GetPos(IDC_PERIOD_SPIN)); });
  On(IDC_PERIOD, ui::Notify::TextChanged, [this] { FollowTypedPeriod(*this, kIds); });
  On(IDC_PATH, ui::Notify::TextChanged, [this] { ShowExportTarget(); });
}

void CDlgBackgroundExportParam::ShowExportTarget() {
  const std::string typed(TrimWhiteSpace(GetItemText(IDC_PATH)));
  const std::string target = GetBackgroundExportTarget(typed);
  ui::ControlLook look = GetControlLook(IDC_PATH);
  // No tooltip is wanted while the target is just the typed path with its separators normalised.
  look.tooltip = typed.empty() || target == platform::NormalizeSeparators(typed)
                     ? std::string()
                     : (g_bLangFR ? "Écrit dans " : "Written to ") + target;
  // This runs on each change of the path, so the look is set again only if its tooltip differs.
  if (look.tooltip != GetControlLook(IDC_PATH).tooltip) SetControlLook(IDC_PATH, std::move(look));
  const std::string shown =
      typed.empty() ? std::string()
      : target.empty()
          ? (g_bLangFR ? "<aucun dossier de données>" : "<no data folder>")
          : target;
  if (GetItemText(IDC_PATH_TARGET) != shown) SetItemText(IDC_PATH_TARGET, shown);
}

void CDlgBackgroundExportParam::ForgetLastFolder() { g_lastFolder.clear(); }

bool CDlgBackgroundExportParam::OnInitDialog() {
  ShowBackgroundValues(*this, kIds, m_bActive != 0, m_bActiveOnComputer, g_bExportBgSoundActive,
                       m_nPeriod);
  SetItemText(IDC_PATH, m_strPath);
  ShowExportTarget();
  ShowExportContent(*this, m_dwContent);
  CheckButton(IDC_RELAY_LAPS,
              GetSettingBool(kBackgroundExportSettings, "BExportBgRelayLaps", false) ? 1 : 0);
  CheckButton(IDC_FTP,
              GetSettingBool(kBackgroundExportSettings, "ExportBg.BFtpExport", false) ? 1 : 0);
  SetItemText(
      IDC_FTP_SUMMARY,
      FtpServersSummary(GetSettingString(kBackgroundExportSettings, kServersKey, ""), true));
  // Needs the relay box and the content boxes filled first: it reads the former, and the content
  // dependencies work on the latter.
  ApplyRelayRule();
  return true;
}

// Relay laps are exported without the runners' content: its boxes are greyed, the dependent
// ones too.
void CDlgBackgroundExportParam::ApplyRelayRule() {
  const bool relay = GetCheck(IDC_RELAY_LAPS) != 0;
  // The loop goes before the dependencies: run after them, it would enable again the boxes they
  // had greyed. Only the enabled state changes here, not the ticks.
  for (const ExportContentBox& box : kExportContentBoxes) EnableItem(box.id, !relay);
  if (!relay) ApplyExportContentDependencies(*this);
}

void CDlgBackgroundExportParam::OnBrowse() {
  std::string path = GetItemText(IDC_PATH);
  int initial = 1;
  if (!path.empty()) {
    const std::string ext = UpperExtension(path);
    // A missing or other extension starts the chooser on the text filter.
    initial = ext == "ZIP" ? 2 : ext == "GZ" ? 3 : 1;
  }
  // The chooser gets a copy, so a cancelled choice leaves the remembered folder alone.
  std::string folder = g_lastFolder;
  const int filter = PromptForFileExOwned(this, path, folder, false,
                                          "Ficher d'export en tâche de fond", kFilters, 3,
                                          initial, 0);
  if (filter < 0) return;
  g_lastFolder = folder;
  static constexpr const char* kExtensions[] = {".txt", ".zip", ".gz"};
  // The chosen filter decides the extension, not the name: "out.zip" with filter 1 becomes
  // "out.txt", and "out" with filter 3 becomes "out.gz". The clamp keeps the index within the
  // table, a filter of 0 counting as text.
  const int index = std::clamp(filter, 1, 3) - 1;
  SetItemText(IDC_PATH, WithoutExtension(path) + kExtensions[index]);
}

void CDlgBackgroundExportParam::OnFtpBox() {
  // The box itself is written on OK; the servers chosen now are kept at once.
  if (GetCheck(IDC_FTP) != 0 &&
      GetSettingString(kBackgroundExportSettings, kServersKey, "").empty())
    OnChooseServers();
}

void CDlgBackgroundExportParam::OnChooseServers() {
  if (!ChooseFtpServersOfSetting(kServersKey)) return;
  SetItemText(
      IDC_FTP_SUMMARY,
      FtpServersSummary(GetSettingString(kBackgroundExportSettings, kServersKey, ""), true));
}

void CDlgBackgroundExportParam::OnOK() {
  const std::optional<BackgroundChoice> choice =
      TakeBackgroundChoice(*this, kIds, IDC_PATH, "Nom de fichier vide !");
  if (!choice) return;
  m_bActive = choice->active ? 1 : 0;
  m_bActiveOnComputer = choice->onComputer;
  m_nPeriod = choice->period;
  m_strPath = choice->target;
  m_dwContent = ReadExportContent(*this);
  // The global is set before it is stored, so the running program has the new choice even when the
  // write fails.
  g_bExportBgSoundActive = GetCheck(IDC_SOUND) != 0;
  bool saved = WriteSettingBool(kBackgroundExportSettings, "BExportBgRelayLaps",
                                GetCheck(IDC_RELAY_LAPS) != 0);
  // The write stands left of `&&` and the earlier result right of it, so each setting is written
  // even after another one failed.
  saved =
      WriteSettingBool(kBackgroundExportSettings, "ExportBg.BFtpExport", GetCheck(IDC_FTP) != 0) &&
      saved;
  saved =
      WriteSettingBool(kBackgroundExportSettings, "BExportBgSoundActive", g_bExportBgSoundActive) &&
      saved;
  // One report serves the three writes, and the dialog still closes with OK, its members being
  // filled by now.
  if (!saved) ReportSettingNotSaved(kBackgroundExportSettings, "BExportBgSoundActive");
  EndDialog(ui::IDOK);
}
