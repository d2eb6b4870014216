#include "federation/league_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "controls/app_message_box.h"
#include "controls/dlg_progress.h"
#include "document/doc_format.h"
#include "document/rimbo_doc.h"
#include "document/runner_import.h"
#include "federation/ffa_team.h"
#include "federation/licensee_list.h"
#include "model/category_table.h"
#include "model/fede_runner.h"
#include "platform/files.h"
#include "services/paths.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"
#include "ui/ui_types.h"

namespace {

constexpr size_t kNationalLineChars = 510;

// The age categories of children: "Eveil athlétique" to "Minime".
bool IsChild(const CFedeRunner& record) {
  static constexpr std::array<std::string_view, 4> kChildren = {"EA", "PO", "BE", "MI"};
  return std::find(kChildren.begin(), kChildren.end(), std::string_view(record.m_strCode2)) !=
         kChildren.end();
}

bool IsNumberedName(std::string_view fileName) { return fileName.ends_with("ljk"); }

// A value of the numbered-field layout: runs of tabs are one separator there, so an empty value
// is written "-" and the later fields keep their numbers.
std::string NumberedValue(std::string_view text) {
  const std::string_view trimmed = TrimWhiteSpace(text);
  return trimmed.empty() ? std::string("-") : std::string(trimmed);
}

std::string LeagueLine(const CFedeRunner& r) {
  return FormatString("%s\t%s\t%s\t%s\t%d\t%s\t%s\n", r.m_strLicense.c_str(), r.m_strLastName.c_str(),
                      r.m_strFirstName.c_str(), GetSexLabel(r.m_wSex).c_str(),
                      static_cast<int>(r.m_wBirthYear), r.m_strClubNumber.c_str(),
                      r.m_strClubName.c_str());
}

// Licence, last name, first name, birth year, age category, sex, club code: the fields 1 to 7
// that the numbered-field reader takes (the club name comes from the club list there).
std::string NumberedLine(const CFedeRunner& r) {
  char year[16];
  std::snprintf(year, sizeof year, "%d", static_cast<int>(r.m_wBirthYear));
  return NumberedValue(r.m_strLicense) + "\t" + NumberedValue(r.m_strLastName) + "\t" +
         NumberedValue(r.m_strFirstName) + "\t" + NumberedValue(year) + "\t" +
         NumberedValue(r.m_strCode2) + "\t" + NumberedValue(GetSexLabel(r.m_wSex)) + "\t" +
         NumberedValue(r.m_strClubNumber) + "\n";
}

// Field 5 of a numbered line: the age category, which the numbered reader leaves aside.
std::string NumberedField5(std::string_view line) {
  size_t count = 0, at = 0;
  while (true) {
    at = line.find_first_not_of("\t\r\n", at);
    if (at == std::string_view::npos) return {};
    const size_t end = std::min(line.find_first_of("\t\r\n", at), line.size());
    if (++count == 5) return std::string(line.substr(at, end - at));
    at = end;
  }
}

void Warn(const std::string& text) { AppMessageBox(text, ui::MB_OK | ui::MB_ICONWARNING); }

}  // namespace

bool CreateLeagueFile(const std::string& league, const std::string& label, bool includeChildren,
                      const std::string& fileName) {
  return CreateLeagueFile(league, label, includeChildren, fileName, GetFederationFolders());
}

bool CreateLeagueFile(const std::string& league, const std::string& label, bool includeChildren,
                      const std::string& fileName, const FederationFolders& folders) {
  std::string nationalPath;
  for (const std::string* folder : {&folders.common, &folders.program}) {
    if (folder->empty()) continue;
    const std::string candidate = *folder + "/licffa.txt";
    if (platform::FileExists(candidate)) {
      nationalPath = candidate;
      break;
    }
  }
  CFederationTextFile national(nationalPath);
  if (nationalPath.empty() || !national.IsOpen()) {
    Warn("Vous ne disposez pas du fichier des licenciés FFA\nou il n'est pas situé dans le bon "
         "répertoire !...");
    return false;
  }
  const std::string target = folders.common + "/" + fileName;
  const bool numbered = IsNumberedName(fileName);

  std::error_code error;
  const auto size = std::filesystem::file_size(nationalPath, error);
  CDlgProgress progress;
  const bool shown = progress.Create();
  if (shown) {
    progress.SetRange(0, error ? 0 : static_cast<int32_t>(std::min<uintmax_t>(size / 1024, INT32_MAX)));
    progress.SetWindowText("Création fichier ligue " + fileName);
  }

  // First pass: the league's licensees in the file's order, as lines of the new file.
  std::vector<std::string> lines;
  CFederationLineDecoder decoder;
  std::string line;
  uint64_t read = 0;
  bool clubsRead = false;
  while (national.ReadLine(line, kNationalLineChars)) {
    read += line.size();
    if (line.size() >= 2) decoder.Decode(line);
    CFedeRunner record;
    if (record.ParseLine(line, CFedeRunner::kFixedWidth, "")) {
      if (!includeChildren && IsChild(record)) continue;
      // The club list is read at the first licensee kept (once: an empty list stays empty).
      if (!clubsRead && !LoadFederationClubs(folders)) return false;
      clubsRead = true;
      const CFFATeam* club = nullptr;
      int32_t code = 0;
      if (!record.m_strClubNumber.empty() && ReadImportNumber(record.m_strClubNumber, code)) {
        club = FindFirstFederationClub(code);
        if (club != nullptr) {
          club = &GetTopmostClub(*club);
          record.m_strClubNumber = FormatString("%06d", club->m_nCode);
          record.m_strClubName = club->m_strName.empty() ? "Club Code " + record.m_strClubNumber
                                                         : club->m_strName;
        }
      }
      if (club != nullptr && club->m_strLeague == league) {
        lines.push_back(numbered ? NumberedLine(record) : LeagueLine(record));
        if (shown && lines.size() % 10 == 0)
          progress.SetWindowText(FormatString("%s (%s) : %d licenciés", label.c_str(),
                                              fileName.c_str(), static_cast<int>(lines.size())));
      }
    }
    if (shown) progress.SetPos(static_cast<int32_t>(std::min<uint64_t>(read / 1024, INT32_MAX)));
  }

  // Second pass: each line read back as the licensee list will read it, so that the file holds
  // only what that reader takes, its names in the reader's form.
  CFedeRunnerList records;
  for (const std::string& written : lines) {
    if (TrimWhiteSpace(written).empty()) continue;
    auto record = std::make_unique<CFedeRunner>();
    if (!record->ParseLine(written,
                           numbered ? CFedeRunner::kNumberedFields : CFedeRunner::kTabSeparated, ""))
      continue;
    if (numbered) record->m_strCode2 = NumberedField5(written);
    records.push_back(std::move(record));
  }
  if (records.empty()) return false;

  if (shown) progress.SetWindowText("Tri des coureurs...");
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
    const int byLast = a->m_strLastName.compare(b->m_strLastName);
    if (byLast != 0) return byLast < 0;
    return a->m_strFirstName.compare(b->m_strFirstName) < 0;
  });

  // The whole file or the previous one: the licensee list may read it at any moment.
  std::string text;
  for (const auto& record : records) text += numbered ? NumberedLine(*record) : LeagueLine(*record);
  if (!platform::ReplaceFileAtomically(target, text)) {
    Warn("Erreur lors de l'ouverture du fichier");
    return false;
  }
  return true;
}

namespace {

using DlgLeague = CDlgLeague;

ui::DialogTemplate LeagueTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgLeague::IDD;
  t.caption = "Création fichier ligue";
  t.size = {260, 140};
  t.controls = {
      {ControlKind::Static, -1,
       "Cette fonction vous permet de créer des fichiers\nLigue au format FHS) à partir du fichier "
       "national des licenciés",
       0, 0, 0, 3, 2, {7, 7, 253, 25}},
      {ControlKind::Static, -1,
       "Sélectionnez la ligue à prendre en compte\net spécifiez si les enfants (E.A. jusqu'à "
       "Minime) doivent être inclus dans le fichier.",
       0, 2, 0, 3, 2, {7, 30, 253, 50}},
      {ControlKind::Static, -1, "Ligue :", 0, 4, 0, 1, 1, {7, 60, 45, 68}},
      {ControlKind::ComboDropList, DlgLeague::IDC_LEAGUE, "", ui::CS_EXPAND, 4, 1, 2, 1, {48, 58, 253, 150}},
      {ControlKind::CheckBox, DlgLeague::IDC_CHILDREN, "Inclure les enfants", 0, 5, 1, 2, 1, {48, 78, 200, 88}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 6, 1, 1, 1, {141, 119, 195, 133}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 6, 2, 1, 1, {199, 119, 253, 133}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(LeagueTemplate);

}  // namespace

CDlgLeague::CDlgLeague() : ui::Dialog(LeagueTemplate()) {}

bool CDlgLeague::OnInitDialog() {
  if (m_strFolder.empty()) m_strFolder = GetCommonDataFolder();
  // The offered table is built at its first use, whether the licensee list has been opened
  // in this run or not.
  const std::vector<OfferedFederationFile>& rows = GetOfferedFederationFiles();
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string_view name = rows[i].fileName;
    std::string text;
    if (name.ends_with("fhs"))
      text = "Ligue " + rows[i].label;
    else if (name.ends_with("ljk"))
      text = "Logica " + rows[i].label;
    else
      continue;
    const int32_t index = AddString(IDC_LEAGUE, text);
    SetItemData(IDC_LEAGUE, index, static_cast<intptr_t>(i));
  }
  SetCurSel(IDC_LEAGUE, 0);
  CheckButton(IDC_CHILDREN, m_bIncludeChildren ? 1 : 0);
  return true;
}

void CDlgLeague::OnOK() {
  const int32_t index = GetCurSel(IDC_LEAGUE);
  const std::vector<OfferedFederationFile>& rows = GetOfferedFederationFiles();
  if (index < 0) {
    AppMessageBox("Aucune ligue n'a été sélectionnée !", ui::MB_OK | ui::MB_ICONWARNING);
    return;
  }
  const auto at = static_cast<size_t>(GetItemData(IDC_LEAGUE, index));
  if (at >= rows.size()) return;
  m_strFileName = rows[at].fileName;
  m_strLeague = rows[at].league;
  m_bIncludeChildren = GetCheck(IDC_CHILDREN) != 0;
  // The program folder is read-only once installed: the file goes to the data folder, where the
  // licensee list looks first, and the question names it in full.
  const std::string question = "Cette opération va créer le fichier\n" + m_strFolder + "/" +
                               m_strFileName + "\nEtes vous d'accord ?";
  if (AppMessageBox(question, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES) return;
  m_strLabel = rows[at].label;
  EndDialog(ui::IDOK);
}

void CRimboDoc::OnCreateLeagueFile() {
  CDlgLeague dlg;
  if (dlg.DoModal() != ui::IDOK) return;
  if (!CreateLeagueFile(dlg.GetLeague(), dlg.GetLabel(), dlg.GetIncludeChildren(), dlg.GetFileName()))
    AppMessageBox("Erreur de création du fichier Ligue", ui::MB_OK);
}
