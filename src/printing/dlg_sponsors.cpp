/*
 * Lets the user choose a picture, a height in millimetres and an alignment for the top and the
 * bottom of printed pages. RunSponsorsDialog fills the dialog's public members from the settings,
 * shows it, and writes them back only when it closes with OK. In between, OnInitDialog copies the
 * members into the controls, the alignment buttons and file choosers update members as they are
 * used, and OnOK reads paths and heights from the controls again and checks them. The last folders
 * chosen are static strings, so they outlast each dialog.
 */
#include "printing/dlg_sponsors.h"

#include <cstdio>
#include <string>
#include <vector>

#include "controls/balloon_help.h"
#include "platform/files.h"
#include "printing/print_option_dialogs.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/window_helpers.h"
#include "ui/dialog_templates.h"

namespace {

using ui::ControlKind;

constexpr int kInvalidHeightString = 32109;
constexpr int kMissingFileString = 32897;

// The folders the two "..." buttons last chose a file in, for the run.
std::string& TopFolder() {
  static std::string folder;
  return folder;
}
std::string& BottomFolder() {
  static std::string folder;
  return folder;
}

ui::DialogTemplate SponsorsTemplate() {
  using D = CDlgSponsors;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = "Sponsors";
  // One frame for each edge: the file on its first line, the height and alignment below.
  const auto edge = [](int32_t row, int32_t top, const char* title, int32_t file, int32_t browse,
                       int32_t height, int32_t left) {
    // The radio buttons get left, left + 1 and left + 2, so the three identifiers of an edge must
    // be consecutive, as SetAlign also assumes. CS_GROUP on the first starts a new group, which
    // keeps the top buttons apart from the bottom ones.
    const std::vector<ui::ControlDesc> controls = {
        {ControlKind::GroupBox, -1, title, 0, row, 0, 7, 2, {7, top, 313, top + 46}},
        {ControlKind::Static, -1, "Fichier image :", 0, row, 0, 1, 1, {15, top + 14, 70, top + 24}},
        {ControlKind::Edit, file, "", 0, row, 1, 5, 1, {72, top + 12, 285, top + 26}},
        {ControlKind::PushButton, browse, "...", 0, row, 6, 1, 1, {289, top + 12, 305, top + 26}},
        {ControlKind::Static, -1, "Hauteur :", 0, row + 1, 0, 1, 1, {15, top + 30, 70, top + 40}},
        {ControlKind::Edit, height, "", 0, row + 1, 1, 1, 1, {72, top + 28, 100, top + 42}},
        {ControlKind::Static, -1, "mm", 0, row + 1, 2, 1, 1, {102, top + 30, 118, top + 40}},
        {ControlKind::Static,
         -1,
         "Alignement : ",
         0,
         row + 1,
         3,
         1,
         1,
         {130, top + 30, 178, top + 40}},
        {ControlKind::RadioButton,
         left,
         "Gauche",
         ui::CS_GROUP,
         row + 1,
         4,
         1,
         1,
         {180, top + 30, 220, top + 40}},
        {ControlKind::RadioButton,
         left + 1,
         "Centre",
         0,
         row + 1,
         5,
         1,
         1,
         {222, top + 30, 262, top + 40}},
        {ControlKind::RadioButton,
         left + 2,
         "Droite",
         0,
         row + 1,
         6,
         1,
         1,
         {264, top + 30, 305, top + 40}},
    };
    return controls;
  };
  t.size = {320, 200};
  t.controls = {
      {ControlKind::Static,
       -1,
       "Cette boîte de dialogue vous permet de spécifier des images au format BMP qui seront "
       "imprimées en haut ou en bas de chaque page.",
       0,
       0,
       0,
       7,
       1,
       {7, 7, 313, 25}},
      {ControlKind::Static,
       -1,
       "L'image spécifiée est typiquement le logo du ou des sponsors de votre compétition.",
       0,
       1,
       0,
       7,
       1,
       {7, 27, 313, 37}},
      {ControlKind::Static,
       -1,
       "Ces informations sont mémorisées au niveau de votre poste, et non avec le fichier de "
       "votre compétition.",
       0,
       2,
       0,
       7,
       1,
       {7, 39, 313, 57}},
      {ControlKind::Static,
       -1,
       "Laissez ce champ vide pour ne pas spécifier de sponsor.",
       0,
       3,
       0,
       7,
       1,
       {7, 59, 313, 69}},
  };
  // Each edge takes two grid rows and 46 units of height: the top one has rows 4 and 5 and spans
  // 72 to 118, the bottom one rows 6 and 7 and spans 122 to 168. Row 8 is left for the buttons, at
  // 178.
  for (const auto& c : edge(4, 72, " Haut de page ", D::IDC_TOP_FILE, D::IDC_TOP_BROWSE,
                            D::IDC_TOP_HEIGHT, D::IDC_TOP_LEFT))
    t.controls.push_back(c);
  for (const auto& c : edge(6, 122, " Bas de page ", D::IDC_BOTTOM_FILE, D::IDC_BOTTOM_BROWSE,
                            D::IDC_BOTTOM_HEIGHT, D::IDC_BOTTOM_LEFT))
    t.controls.push_back(c);
  t.controls.push_back(
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 8, 4, 1, 1, {199, 178, 253, 192}});
  t.controls.push_back(
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 8, 5, 2, 1, {259, 178, 313, 192}});
  return t;
}
RIMBO_DIALOG_TEMPLATE(SponsorsTemplate);

}  // namespace

void CDlgSponsors::ForgetFolders() {
  TopFolder().clear();
  BottomFolder().clear();
}

CDlgSponsors::CDlgSponsors() : ui::Dialog(SponsorsTemplate()) {
  OnClicked(IDC_TOP_BROWSE, [this] { OnBrowse(IDC_TOP_FILE, m_strTopFile, TopFolder()); });
  OnClicked(IDC_BOTTOM_BROWSE,
            [this] { OnBrowse(IDC_BOTTOM_FILE, m_strBottomFile, BottomFolder()); });
  // Button offset i stands for alignment i - 1: 0 is left (-1), 1 is centre (0), 2 is right (1).
  for (int32_t i = 0; i < 3; ++i) {
    OnClicked(IDC_TOP_LEFT + i, [this, i] { SetAlign(IDC_TOP_LEFT, i - 1, m_nTopAlign); });
    OnClicked(IDC_BOTTOM_LEFT + i, [this, i] { SetAlign(IDC_BOTTOM_LEFT, i - 1, m_nBottomAlign); });
  }
}

// Sets all three buttons, not just the one clicked, so that the previous choice is cleared: value
// 1 unchecks offsets 0 and 1 and checks offset 2. The value is then stored through the reference.
void CDlgSponsors::SetAlign(int32_t first, int32_t value, int32_t& align) {
  for (int32_t i = 0; i < 3; ++i) CheckButton(first + i, i - 1 == value ? 1 : 0);
  align = value;
}

bool CDlgSponsors::OnInitDialog() {
  PlacePrintDialog(*this);
  // A value out of -1..1 checks no button and stays as it is unless one is clicked.
  for (const auto& [first, align] :
       {std::pair{IDC_TOP_LEFT, &m_nTopAlign}, std::pair{IDC_BOTTOM_LEFT, &m_nBottomAlign}}) {
    if (*align >= -1 && *align <= 1) SetAlign(first, *align, *align);
  }
  // CheckEdge refuses a height of 0 or less, so such a stored value is raised to 1; otherwise OK
  // would stop at a number the user had not typed.
  if (m_nTopHeight <= 0) m_nTopHeight = 1;
  if (m_nBottomHeight <= 0) m_nBottomHeight = 1;
  SetItemInt(IDC_TOP_HEIGHT, m_nTopHeight);
  SetItemInt(IDC_BOTTOM_HEIGHT, m_nBottomHeight);
  SetItemText(IDC_TOP_FILE, m_strTopFile);
  SetItemText(IDC_BOTTOM_FILE, m_strBottomFile);
  for (CIconEdit* edit : {&m_topEdit, &m_bottomEdit}) {
    edit->SubclassDlgItem(edit == &m_topEdit ? IDC_TOP_FILE : IDC_BOTTOM_FILE, *this);
    static_cast<void>(edit->SetIcon(kClearIcon));
    edit->SetIconAction(ICON_ACTION_EMPTY);
  }
  return true;
}

// Works on local strings, so leaving the chooser without a file changes neither the path, the
// folder nor the edit. OnOK reads the edit again, so text typed there afterwards replaces the path
// set here.
void CDlgSponsors::OnBrowse(int32_t editId, std::string& path, std::string& folder) {
  std::string chosen;
  std::string where = folder;
  if (!PromptForFile(chosen, where, true, LoadResString(20000, "Fichier image sponsors"),
                     "Images  *.bmp,*.jpg", "*.bmp;*.jpg", OFN_FILEMUSTEXIST))
    return;
  folder = where;
  path = chosen;
  SetItemText(editId, path);
}

// Checks one edge, the height before the file, and shows a balloon on the control at the first
// problem. The height is written only when both pass. An empty path is accepted: the edge then has
// no picture.
bool CDlgSponsors::CheckEdge(int32_t heightId, int32_t fileId, const std::string& path,
                             int32_t& height) {
  // Reading stops at the first character that cannot belong to the number: "12.5" and "12 mm" both
  // give 12, while "abc" or an empty text gives no number and is refused.
  int value = 0;
  // One number greater than 0, as "%d" reads it.
  if (std::sscanf(GetItemText(heightId).c_str(), "%d", &value) != 1 || value <= 0) {
    ShowControlBalloon(*this, kInvalidHeightString, heightId);
    return false;
  }
  // "<race>" stands for each race's name: such a path names no one file to look for.
  if (!path.empty() && path.find("<race>") == std::string::npos && !platform::FileExists(path)) {
    ShowControlBalloon(*this, kMissingFileString, fileId);
    return false;
  }
  height = value;
  return true;
}

// The heights go through locals: if the top edge passes and the bottom one fails, neither height
// member changes and the dialog stays open. The alignments need no reading, since SetAlign stores
// them at each click.
void CDlgSponsors::OnOK() {
  m_strTopFile = GetItemText(IDC_TOP_FILE);
  m_strBottomFile = GetItemText(IDC_BOTTOM_FILE);
  int32_t top = m_nTopHeight;
  int32_t bottom = m_nBottomHeight;
  if (!CheckEdge(IDC_TOP_HEIGHT, IDC_TOP_FILE, m_strTopFile, top)) return;
  if (!CheckEdge(IDC_BOTTOM_HEIGHT, IDC_BOTTOM_FILE, m_strBottomFile, bottom)) return;
  m_nTopHeight = top;
  m_nBottomHeight = bottom;
  RememberPrintDialogPlace(*this);
  EndDialog(ui::IDOK);
}

// Clicks and browsing may already have changed members; RunSponsorsDialog drops them when the
// result is not IDOK.
void CDlgSponsors::OnCancel() {
  RememberPrintDialogPlace(*this);
  EndDialog(ui::IDCANCEL);
}

bool RunSponsorsDialog(CRimboDoc& /*doc*/) {
  CDlgSponsors dlg;
  dlg.m_strTopFile = GetSettingString("Settings", "SponsorTopFile", "");
  dlg.m_nTopAlign = GetSettingInt("Settings", "SponsorTopAlign", -1);
  dlg.m_nTopHeight = GetSettingInt("Settings", "SponsorTopMmHeight", 12);
  dlg.m_strBottomFile = GetSettingString("Settings", "SponsorBottomFile", "");
  dlg.m_nBottomAlign = GetSettingInt("Settings", "SponsorBottomAlign", -1);
  dlg.m_nBottomHeight = GetSettingInt("Settings", "SponsorBottomMmHeight", 12);
  if (dlg.DoModal() != ui::IDOK) return false;
  // Each key is written and reported by itself, so one failure does not stop the others. The
  // function still returns true, which says only that the dialog closed with OK.
  const auto write = [](const char* key, bool written) {
    if (!written) ReportSettingNotSaved("Settings", key);
  };
  write("SponsorTopFile", WriteSettingString("Settings", "SponsorTopFile", dlg.m_strTopFile));
  write("SponsorTopAlign", WriteSettingInt("Settings", "SponsorTopAlign", dlg.m_nTopAlign));
  write("SponsorTopMmHeight", WriteSettingInt("Settings", "SponsorTopMmHeight", dlg.m_nTopHeight));
  write("SponsorBottomFile",
        WriteSettingString("Settings", "SponsorBottomFile", dlg.m_strBottomFile));
  write("SponsorBottomAlign",
        WriteSettingInt("Settings", "SponsorBottomAlign", dlg.m_nBottomAlign));
  write("SponsorBottomMmHeight",
        WriteSettingInt("Settings", "SponsorBottomMmHeight", dlg.m_nBottomHeight));
  return true;
}
