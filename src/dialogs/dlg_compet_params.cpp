#include "dialogs/dlg_compet_params.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "dialogs/dlg_runner_additional_info.h"
#include "document/rimbo_doc.h"
#include "printing/dlg_sponsors.h"
#include "platform/clock.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/masked_bitmap.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "services/transparent_blit.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"
#include "ui/surface.h"

namespace {

using DlgCompetParams = CDlgCompetParams;
using CategoryEditor = CCategoryEditor;

// The window's top-left corner for the run, once it was closed.
std::optional<platform::Point> g_competParamsAt;

// The picker's range: 1 January 1990 to 1 January 2038.
constexpr int kFirstYear = 1990;
constexpr int kLastYear = 2038;

ui::DialogTemplate CompetParamsTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgCompetParams::IDD;
  t.caption = "Paramètres de la compétition";
  t.size = {471, 352};
  t.controls = {
      {ControlKind::Static, -1, "Nom de la compétition :", 0, 0, 0, 1, 1, {7, 9, 80, 17}},
      {ControlKind::Edit, DlgCompetParams::IDC_NAME, "", 0, 0, 1, 3, 1, {85, 7, 338, 19}},
      {ControlKind::Static, -1, "Ville :", 0, 0, 4, 1, 1, {345, 9, 370, 17}},
      {ControlKind::Edit, DlgCompetParams::IDC_TOWN, "", 0, 0, 5, 1, 1, {375, 7, 464, 19}},
      {ControlKind::Static, -1, "Code Postal :", 0, 1, 0, 1, 1, {7, 27, 80, 35}},
      {ControlKind::Edit, DlgCompetParams::IDC_POSTAL_CODE, "", 0, 1, 1, 1, 1, {85, 25, 150, 37}},
      {ControlKind::Static, -1, "Date :", 0, 1, 2, 1, 1, {160, 27, 185, 35}},
      {ControlKind::DatePicker, DlgCompetParams::IDC_DATE, "", 0, 1, 3, 1, 1, {190, 25, 270, 37}},
  };
  CategoryEditor::AppendControls(t.controls, 2, 42);
  const std::vector<ui::ControlDesc> side = {
      {ControlKind::Static, -1, "Couleur de fond", 0, 2, 4, 1, 1, {345, 56, 400, 64}},
      {ControlKind::Static, DlgCompetParams::IDC_COLOUR, "", 0, 2, 5, 1, 1, {405, 54, 464, 66}},
      {ControlKind::PaintArea, DlgCompetParams::IDC_LOGO, "", 0, 3, 4, 2, 1, {349, 72, 460, 134}},
      {ControlKind::Static, DlgCompetParams::IDC_NATION_LABEL, "<LblNation> par défaut :", 0, 4, 4, 1, 1,
       {351, 202, 420, 210}},
      {ControlKind::Edit, DlgCompetParams::IDC_NATION, "", ui::CS_CENTER, 4, 5, 1, 1, {425, 200, 458, 212}},
      {ControlKind::CheckBox, DlgCompetParams::IDC_FIRST_NAME, "Prénom du coureur obligatoire", 0, 5, 4, 2, 1,
       {351, 218, 458, 228}},
      {ControlKind::PushButton, DlgCompetParams::IDC_RUNNER_INFO, "Infos coureurs...", 0, 6, 4, 2, 1,
       {351, 236, 458, 250}},
      {ControlKind::PushButton, DlgCompetParams::IDC_SPONSORS, "Sponsors...", 0, 7, 4, 2, 1,
       {351, 256, 458, 270}},
      // OK and Annuler under the frames, on a row of their own: they close the whole dialog.
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 11, 4, 1, 1, {345, 334, 402, 348}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 11, 5, 1, 1, {407, 334, 464, 348}},
  };
  t.controls.insert(t.controls.end(), side.begin(), side.end());
  return t;
}
RIMBO_DIALOG_TEMPLATE(CompetParamsTemplate);

// "dd/mm/yyyy" read as the picker takes it; nothing when it is no date of the picker's range.
std::optional<platform::LocalTime> ParseCompetitionDate(const std::string& text) {
  int day = 0;
  int month = 0;
  int year = 0;
  if (std::sscanf(text.c_str(), "%d/%d/%d", &day, &month, &year) != 3) return std::nullopt;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return std::nullopt;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return std::nullopt;
  if (year < kFirstYear || year > kLastYear || (year == kLastYear && (month > 1 || day > 1)))
    return std::nullopt;
  platform::LocalTime date;
  date.year = year;
  date.month = month;
  date.day = day;
  return date;
}

// "YYYYMMDD" of a stored date, for the federation's categories; empty when it is none.
std::string RefDateOf(const std::string& text) {
  const std::optional<platform::LocalTime> date = ParseCompetitionDate(text);
  if (!date) return {};
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", date->year, date->month, date->day);
  return buffer;
}

}  // namespace

CDlgCompetParams::CDlgCompetParams() : ui::Dialog(CompetParamsTemplate()) {
  OnClicked(IDC_RUNNER_INFO, [this] { OnRunnerInfo(); });
  OnClicked(IDC_COLOUR, [this] { OnBackgroundColour(); });
  OnClicked(IDC_SPONSORS, [this] {
    if (m_pDoc) static_cast<void>(RunSponsorsDialog(*m_pDoc));
  });
}

void CDlgCompetParams::ForgetPosition() { g_competParamsAt.reset(); }

bool CDlgCompetParams::OnInitDialog() {
  // 1. Where it was last closed in this run, else in the middle of the screen.
  if (g_competParamsAt) {
    platform::Rect r = GetWindowRect();
    r = {g_competParamsAt->x, g_competParamsAt->y, g_competParamsAt->x + r.Width(),
         g_competParamsAt->y + r.Height()};
    MoveWindow(r);
  } else {
    CenterWindow();
  }
  // 2. The nation's label as the nations file names it.
  std::string label = GetItemText(IDC_NATION_LABEL);
  const std::string nation =
      g_strNationLongLabel.empty() ? LoadResString(33420, "Nationalité") : g_strNationLongLabel;
  const size_t at = label.find("<LblNation>");
  if (at != std::string::npos) label.replace(at, 11, nation);
  SetItemText(IDC_NATION_LABEL, label);
  SetItemText(IDC_NAME, m_values.competitionName);
  SetItemText(IDC_TOWN, m_values.town);
  SetItemText(IDC_POSTAL_CODE, m_values.postalCode);
  SetItemText(IDC_NATION, m_values.defaultNation);
  // 3. The categories editor on its working copy.
  m_pEditor = std::make_unique<CCategoryEditor>(*this, CCategoryEditor::Host::Competition,
                                                RefDateOf(m_values.competitionDate));
  m_pEditor->Table() = m_values.categories;
  m_pEditor->Open(m_values.categoriesBySex != 0);
  // "Fédération" proposes the date the picker shows when it is pressed, typed meanwhile or not.
  m_pEditor->SetRefDateSource([this] {
    const platform::LocalTime date = GetDateTime(IDC_DATE);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", date.year, date.month, date.day);
    return std::string(buffer);
  });
  // 4. The logo.
  MaskedBitmap logo;
  if (MaskedBitmapLoadResource(logo, IDB_LOGO)) m_logo = logo.GetPicture();
  // 5. The date: today unless a date is stored; a stored text that is no date is told.
  SetDateTime(IDC_DATE, platform::LocalNow());
  if (!m_values.competitionDate.empty()) {
    if (const std::optional<platform::LocalTime> date =
            ParseCompetitionDate(m_values.competitionDate)) {
      SetDateTime(IDC_DATE, *date);
    } else {
      ShowControlBalloonText(
          *this, LoadResString(32892, "Date de la compétition invalide ou non saisie..."), IDC_DATE);
    }
  }
  // 6. and 7.
  CheckButton(IDC_FIRST_NAME, m_values.firstNameRequired != 0 ? 1 : 0);
  m_colour.SubclassDlgItem(IDC_COLOUR, *this);
  m_colour.SetColor(m_values.backgroundColour);
  ui::ControlLook look = GetControlLook(IDC_COLOUR);
  look.clickable = true;
  SetControlLook(IDC_COLOUR, std::move(look));
  // The sponsor banners are kept in the settings and need a competition to be set up for.
  EnableItem(IDC_SPONSORS, m_pDoc != nullptr);
  // The categories editor put the keyboard on its own line: the competition's name comes first.
  SetFocusItem(IDC_NAME);
  SetEditSel(IDC_NAME, 0, -1);
  return false;
}

void CDlgCompetParams::OnPaintArea(int32_t id, ui::Surface& surface) {
  if (id != IDC_LOGO || m_logo.IsEmpty()) return;
  static_cast<void>(TransparentBlit(surface, 0, 0, m_logo.width, m_logo.height, m_logo, 0, 0,
                                    ui::Rgb(255, 255, 255)));
}

bool CDlgCompetParams::ChooseBackgroundColour() {
  ui::Color colour = m_values.backgroundColour;
  if (!ui::ChooseColor(colour, this)) return false;
  m_values.backgroundColour = colour;
  m_colour.SetColor(colour);
  // Shown in the lists at once; the command puts the competition's colour back on Cancel.
  g_clrListBackground = colour;
  return true;
}

void CDlgCompetParams::OnBackgroundColour() { static_cast<void>(ChooseBackgroundColour()); }

void CDlgCompetParams::Refuse(int32_t stringId, const char* text, int32_t id) {
  ShowControlBalloonText(*this, LoadResString(stringId, text), id);
  EnableItem(id, true);
  SetFocusItem(id);
  SetEditSel(id, 0, -1);
}

void CDlgCompetParams::OnOK() {
  // Ctrl held on OK: the colour alone, the dialog stays open.
  if (IsClickCtrlDown() && ChooseBackgroundColour()) return;
  std::string name = GetItemText(IDC_NAME);
  TrimBlanks(name);
  if (name.empty()) {
    Refuse(32339, "Le nom de la compétition est obligatoire !", IDC_NAME);
    return;
  }
  std::string town = GetItemText(IDC_TOWN);
  TrimBlanks(town);
  if (town.empty()) {
    Refuse(32338, "Le nom de la ville est obligatoire !", IDC_TOWN);
    return;
  }
  std::string nation = GetItemText(IDC_NATION);
  MakeUpperAnsi(nation);
  if (nation.size() > 3) {
    AppMessageBoxOwned(this,
                       g_bLangFR ? "Veuillez ne pas entrer plus de 3 caractères."
                                 : "Please enter no more than 3 characters.",
                       ui::MB_ICONEXCLAMATION);
    SetFocusItem(IDC_NATION);
    SetEditSel(IDC_NATION, 0, -1);
    return;
  }
  const platform::LocalTime date = GetDateTime(IDC_DATE);
  char dateText[32];
  std::snprintf(dateText, sizeof dateText, "%02d/%02d/%04d", date.day, date.month, date.year);
  if (!m_pEditor->CommitForOK()) return;
  m_values.competitionName = name;
  m_values.town = town;
  m_values.postalCode = GetItemText(IDC_POSTAL_CODE);
  m_values.defaultNation = nation;
  m_values.competitionDate = dateText;
  m_values.categories = m_pEditor->Table();
  m_values.categoriesBySex = m_pEditor->SeparateBySex() ? 1 : 0;
  m_values.firstNameRequired = GetCheck(IDC_FIRST_NAME) != 0 ? 1 : 0;
  SavePosition();
  EndDialog(ui::IDOK);
}

void CDlgCompetParams::OnCancel() {
  SavePosition();
  EndDialog(ui::IDCANCEL);
}

void CDlgCompetParams::SavePosition() { g_competParamsAt = GetWindowRect().TopLeft(); }

void CDlgCompetParams::OnRunnerInfo() {
  if (m_pDoc == nullptr) return;
  CDlgRunnerAdditionalInfo dlg;
  {
    CDocLocker lock("OnOtherRunnerInfo");
    dlg.m_descs = m_pDoc->m_userFieldDescs;
    dlg.m_splitLabels = CollectSplitLabels(m_pDoc->GetRaceList());
  }
  if (dlg.DoModal(this) != ui::IDOK) return;
  // The definitions stand even when this dialog is cancelled.
  static_cast<void>(ApplyRunnerInfoDefinitions(*m_pDoc, dlg.m_descs));
}

bool EditCompetitionSettingsInDialog(CRimboDoc& doc, CompetitionSettings& values) {
  CDlgCompetParams dlg;
  dlg.SetDoc(&doc);
  dlg.m_values = values;
  if (dlg.DoModal() != ui::IDOK) return false;
  values = std::move(dlg.m_values);
  return true;
}
