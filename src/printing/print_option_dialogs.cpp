/*
 * Asks the user what to print and how, then starts the print. The dialogs are built from templates
 * written in code; the Ask functions fill a dialog's members, run it, and on OK copy the answers
 * to the frame's options, some also to the document or the settings. RunPrintCommand chains these
 * questions by print type and prints only when none of them was cancelled. The document is locked
 * while values are read or written, and the lock is released while a dialog is open. Most dialogs
 * share one map of window places, keyed by template id.
 */
#include "printing/print_option_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/monitors.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/text_encoding.h"
#include "ui/dialog_templates.h"
#include "ui/frame.h"
#include "ui/services.h"

namespace {

using ui::ControlKind;

constexpr int kNoRaceString = 33033;
// Bounds the page numbers and also the runner limit of the ranking dialog, in its spins and in its
// checks on OK.
constexpr int32_t kMaxPage = 999;

// Returns one of the two pointers as it is, without a copy, so both texts must outlive the use;
// literals do.
const char* PrintOptionDialogsLang(const char* en, const char* fr) { return g_bLangFR ? fr : en; }

// The place of each dialog that remembers it, for the run.
std::map<int32_t, platform::Rect>& Places() {
  // Built on the first call and kept in memory only. The key is the template id, so two openings
  // of the same dialog share one place.
  static std::map<int32_t, platform::Rect> places;
  return places;
}

// Opens the dialog where it was last left; the first time centred on the main window (on the
// screen without one). A place off every screen comes back onto one.
void PlaceDialog(ui::Dialog& dlg) {
  const int32_t id = dlg.GetTemplate().id;
  platform::Rect rect = dlg.GetWindowRect();
  const auto known = Places().find(id);
  if (known != Places().end()) {
    // Only the corner comes from the remembered place; the size stays that of the window just
    // created.
    rect.MoveTo(known->second.left, known->second.top);
  } else {
    // The screen is the fallback owner. The cast gives null both for a missing main window and for
    // one that is not a frame, and either way the screen is kept.
    platform::Rect owner = ui::GetScreenRect();
    if (const auto* frame = dynamic_cast<const ui::Frame*>(g_pMainWnd)) {
      owner = frame->GetWindowRect();
    }
    // Half of the spare room goes on each side: an owner 1000 wide starting at 200 and a dialog
    // 300 wide give a left edge of 200 + 350 = 550. A dialog larger than its owner gets a negative
    // offset, which is one reason for the bounds step below.
    rect.MoveTo(owner.left + (owner.Width() - rect.Width()) / 2,
                owner.top + (owner.Height() - rect.Height()) / 2);
  }
  // Without a list of monitors (no display), the screen of the window system.
  platform::Rect screen;
  GetVirtualScreenRect(screen);
  if (screen.Width() <= 0 || screen.Height() <= 0) screen = ui::GetScreenRect();
  // Applied to remembered and centred places alike, before the only move of the window: the
  // monitors may have changed since the place was kept.
  KeepRectInBounds(rect, screen, KWOS_TOP | KWOS_LEFT | KWOS_BOTTOM | KWOS_RIGHT);
  dlg.MoveWindow(rect);
}

// Inserts or overwrites, so the last closing decides where the dialog opens next.
void RememberPlace(const ui::Dialog& dlg) { Places()[dlg.GetTemplate().id] = dlg.GetWindowRect(); }

// Closes the dialog, its place kept for the next opening.
void EndPlaced(ui::Dialog& dlg, int32_t code) {
  // The rectangle has to be read before the dialog ends, while its window still stands where the
  // user left it.
  RememberPlace(dlg);
  dlg.EndDialog(code);
}

// The range message of a refused number, the focus back on its field with its text selected.
bool CheckRange(ui::Dialog& dlg, int32_t id, int32_t low, int32_t high, int32_t& value) {
  // Both bounds are accepted values. `value` is written only on success, so a caller that stops on
  // false still has what it passed in.
  bool ok = false;
  const int32_t read = dlg.GetItemInt(id, &ok);
  if (ok && read >= low && read <= high) {
    value = read;
    return true;
  }
  RefuseIntegerRange(dlg, id, low, high);
  return false;
}

// Same contract as CheckRange without the bounds: `value` changes only on success. After a refusal
// the whole text is selected, so that typing replaces it.
bool CheckWhole(ui::Dialog& dlg, int32_t id, int32_t& value) {
  bool ok = false;
  const int32_t read = dlg.GetItemInt(id, &ok);
  if (ok) {
    value = read;
    return true;
  }
  static_cast<void>(
      AppMessageBox(PrintOptionDialogsLang("Please enter an integer.", "Veuillez entrer un entier."),
                    ui::MB_ICONEXCLAMATION));
  dlg.SetFocusItem(id);
  dlg.SetEditSel(id, 0, -1);
  return false;
}

// A number as "%d" reads it: leading digits after blanks and a sign; nothing without digits.
std::optional<int32_t> ScanInt(const std::string& text) {
  int value = 0;
  // sscanf returns the number of fields it converted: "12abc" gives 1 and the value 12, "abc"
  // gives 0 and an empty text gives EOF. Comparing with 1 refuses the last two together.
  if (std::sscanf(text.c_str(), "%d", &value) != 1) return std::nullopt;
  return static_cast<int32_t>(value);
}

// The buttons of a print question: OK (the default) and Cancel, on one row of the grid.
struct OkCancelRow {
  int32_t row;
  int32_t okCol;
  platform::Rect ok;
  int32_t cancelCol;
  platform::Rect cancel;
};

// A print question: its controls, then its OK and Cancel.
ui::DialogTemplate PrintDialogTemplate(int32_t id, const char* caption, platform::Size size,
                                       std::vector<ui::ControlDesc> controls,
                                       const OkCancelRow& buttons) {
  ui::DialogTemplate t;
  t.id = id;
  t.caption = caption;
  t.size = size;
  t.controls = std::move(controls);
  // The buttons are appended after the question's own controls and use the standard IDOK and
  // IDCANCEL ids, the same codes the dialogs end with and the Ask functions compare.
  t.controls.push_back({ControlKind::DefPushButton, ui::IDOK, "OK", 0, buttons.row, buttons.okCol,
                        1, 1, buttons.ok});
  t.controls.push_back({ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, buttons.row,
                        buttons.cancelCol, 1, 1, buttons.cancel});
  return t;
}

ui::DialogTemplate PreviewTemplate() {
  using D = CDlgPreview;
  // An entry holds kind, id, text, style, grid row and column, the two spans and the rectangle. Id
  // -1 marks a control that no code addresses.
  std::vector<ui::ControlDesc> controls = {
      {ControlKind::Static, -1, "Sélectionnez l'aperçu désiré", 0, 0, 0, 2, 1, {7, 7, 179, 15}},
      {ControlKind::ListBox, D::IDC_LIST, "", 0, 1, 0, 2, 1, {7, 18, 179, 145}},
  };
  // The last braces fill OkCancelRow in field order: row 2, OK in column 0 with its rectangle,
  // Cancel in column 1 with its own. The order matters, since nothing names the fields here.
  return PrintDialogTemplate(D::IDD, "Aperçu avant Impression", {186, 170}, std::move(controls),
                             {2, 0, {40, 150, 90, 164}, 1, {96, 150, 146, 164}});
}
RIMBO_DIALOG_TEMPLATE(PreviewTemplate);

ui::DialogTemplate GeneralTemplate() {
  using D = CDlgPrintGeneral;
  // The four radio buttons have edits and spins between them, and SetMode checks and unchecks them
  // one by one. The "?" button starts hidden; OnInitDialog shows it when pages cannot be chosen.
  // The start bib has no CS_NUMBER style, unlike the other edits, and is checked as any integer.
  std::vector<ui::ControlDesc> controls = {
      {ControlKind::CheckBox, D::IDC_SEPARATE, "Séparer hommes, femmes et mixtes", 0, 0, 0, 5, 1,
       {7, 7, 200, 17}},
      {ControlKind::CheckBox, D::IDC_PAGE_BREAK, "Saut de page entre chaque genre", 0, 1, 0, 5,
       1, {17, 19, 200, 29}},
      {ControlKind::RadioButton, D::IDC_ALL, "Imprimer tout", ui::CS_GROUP, 2, 0, 5, 1,
       {7, 36, 200, 46}},
      {ControlKind::RadioButton, D::IDC_PAGES, "Imprimer de la page n°", 0, 3, 0, 1, 1,
       {7, 52, 96, 62}},
      {ControlKind::Edit, D::IDC_FIRST_PAGE, "", ui::CS_NUMBER, 3, 1, 1, 1, {98, 50, 124, 62}},
      {ControlKind::Spin, D::IDC_FIRST_PAGE_SPIN, "", 0, 3, 2, 1, 1, {124, 50, 134, 62}},
      {ControlKind::Static, -1, "à la page n°", 0, 3, 3, 1, 1, {140, 52, 186, 62}},
      {ControlKind::Edit, D::IDC_LAST_PAGE, "", ui::CS_NUMBER, 3, 4, 1, 1, {188, 50, 214, 62}},
      {ControlKind::Spin, D::IDC_LAST_PAGE_SPIN, "", 0, 3, 5, 1, 1, {214, 50, 224, 62}},
      {ControlKind::RadioButton, D::IDC_FROM_RUNNER, "Imprimer à partir du coureur n°", 0, 4, 0,
       1, 1, {7, 68, 130, 78}},
      {ControlKind::Edit, D::IDC_START_BIB, "", 0, 4, 1, 1, 1, {132, 66, 172, 78}},
      {ControlKind::RadioButton, D::IDC_LIMIT, "Limiter à ", 0, 5, 0, 1, 1, {7, 84, 60, 94}},
      {ControlKind::Edit, D::IDC_LIMIT_COUNT, "", ui::CS_NUMBER, 5, 1, 1, 1, {62, 82, 88, 94}},
      {ControlKind::Spin, D::IDC_LIMIT_SPIN, "", 0, 5, 2, 1, 1, {88, 82, 98, 94}},
      {ControlKind::Static, -1, "coureurs", 0, 5, 3, 1, 1, {102, 84, 140, 94}},
      {ControlKind::Static, -1, "Nombre de copies : ", 0, 6, 0, 1, 1, {7, 106, 80, 116}},
      {ControlKind::Edit, D::IDC_COPIES, "", ui::CS_NUMBER, 6, 1, 1, 1, {82, 104, 108, 116}},
      {ControlKind::Spin, D::IDC_COPIES_SPIN, "", 0, 6, 2, 1, 1, {108, 104, 118, 116}},
      {ControlKind::CheckBox, D::IDC_IGNORE_HANDICAP, "Ignorer le handicap des coureurs", 0, 7,
       0, 5, 1, {7, 126, 200, 136}},
      {ControlKind::Static, -1, "Cela peut être utile pour vérifier les résultats officiels", 0,
       8, 0, 5, 1, {17, 138, 250, 148}},
      {ControlKind::PushButton, D::IDC_HELP, "?", ui::CS_HIDDEN, 3, 6, 1, 1, {230, 50, 250, 64}},
  };
  return PrintDialogTemplate(D::IDD, "Impression de classement général", {262, 206},
                             std::move(controls),
                             {9, 1, {140, 184, 194, 198}, 3, {200, 184, 254, 198}});
}
RIMBO_DIALOG_TEMPLATE(GeneralTemplate);

ui::DialogTemplate InscriptTemplate() {
  using D = CDlgPrintInscriptSortType;
  // The two texts around the limit have ids of their own, unlike the other texts, because
  // EnableLimit greys them together with the edit.
  std::vector<ui::ControlDesc> controls = {
      {ControlKind::Static, -1,
       "Indiquez ci-dessous si vous voulez que votre liste d'inscrits soit triée selon l'ordre "
       "alphabétique, par numéro de dossard",
       0, 0, 0, 4, 1, {7, 7, 293, 25}},
      {ControlKind::Static, -1, "ou dans un ordre aléatoire.", 0, 1, 0, 4, 1, {7, 26, 293, 34}},
      {ControlKind::RadioButton, D::IDC_ALPHABETICAL, "Tri par ordre alphabétique", ui::CS_GROUP,
       2, 0, 4, 1, {7, 42, 200, 52}},
      {ControlKind::Static, -1,
       "Particulièrement utile à l'affichage pour indiquer aux coureurx leur numéro de dossard "
       "et les guider vers telle ou telle table de retrait de dossard.",
       0, 3, 0, 4, 1, {19, 54, 293, 72}},
      {ControlKind::RadioButton, D::IDC_BY_BIB, "Tri par numéro de dossard", 0, 4, 0, 4, 1,
       {7, 80, 200, 90}},
      {ControlKind::Static, -1,
       "Utile pour l'organisateur derrière la table de retrait de dossard, pour retrouver le "
       "coureur et voir rapidement s'il a fourni ou non son certificat médical par exemple.",
       0, 5, 0, 4, 1, {19, 92, 293, 110}},
      {ControlKind::RadioButton, D::IDC_RANDOM, "Tri aléatoire", 0, 6, 0, 1, 1,
       {7, 118, 80, 128}},
      {ControlKind::Static, D::IDC_LIMIT_LABEL, "limité à ", 0, 6, 1, 1, 1, {84, 120, 118, 128}},
      {ControlKind::Edit, D::IDC_LIMIT, "", 0, 6, 2, 1, 1, {120, 117, 150, 129}},
      {ControlKind::Static, D::IDC_LIMIT_UNIT, "coureurs", 0, 6, 3, 1, 1, {154, 120, 200, 128}},
      {ControlKind::Static, -1,
       "Utile pour l'organisateur s'il souhaite tirer au sort des participants pour des "
       "récompenses par exemple.",
       0, 7, 0, 4, 1, {19, 132, 293, 150}},
      {ControlKind::Static, -1,
       "Notez que dans ce cas chaque impression fournit une liste de coureurs triée de façon "
       "différente.",
       0, 8, 0, 4, 1, {19, 152, 293, 170}},
  };
  return PrintDialogTemplate(D::IDD, "Impression des inscriptions", {300, 226}, std::move(controls),
                             {9, 2, {180, 204, 234, 218}, 3, {240, 204, 293, 218}});
}
RIMBO_DIALOG_TEMPLATE(InscriptTemplate);

ui::DialogTemplate CategoriesTemplate() {
  using D = CDlgPrintCategoriesRanking;
  // The limit and exclusion edits each follow the check box that enables them; OnCheck keeps each
  // pair in step after a click and OnInitDialog sets it at opening.
  std::vector<ui::ControlDesc> controls = {
      {ControlKind::GroupBox, -1, " Général ", 0, 0, 0, 4, 6, {7, 7, 283, 118}},
      {ControlKind::Static, -1, "Ordre des impressions :", 0, 1, 0, 4, 1, {15, 20, 200, 28}},
      {ControlKind::RadioButton, D::IDC_BY_SEX, "Grouper les coureurs par sexe", ui::CS_GROUP, 2,
       0, 4, 1, {23, 32, 200, 42}},
      {ControlKind::RadioButton, D::IDC_BY_AGE, "Grouper les coureurs par âge", 0, 3, 0, 4, 1,
       {23, 44, 200, 54}},
      {ControlKind::CheckBox, D::IDC_PAGE_BREAK, "Saut de page entre chaque catégorie",
       ui::CS_GROUP, 4, 0, 4, 1, {15, 62, 200, 72}},
      {ControlKind::CheckBox, D::IDC_LIMIT_ON, "Limité à ", 0, 5, 0, 1, 1, {15, 80, 60, 90}},
      {ControlKind::Edit, D::IDC_LIMIT, "", ui::CS_NUMBER, 5, 1, 1, 1, {62, 78, 90, 90}},
      {ControlKind::Static, -1, "coureurs par catégorie", 0, 5, 2, 2, 1, {94, 80, 200, 90}},
      {ControlKind::GroupBox, -1, " Podiums ", 0, 6, 0, 4, 4, {7, 122, 283, 164}},
      {ControlKind::CheckBox, D::IDC_PODIUM, "Utiliser les catégories Podium", 0, 7, 0, 4, 1,
       {15, 134, 200, 144}},
      {ControlKind::CheckBox, D::IDC_EXCLUDE_ON, "Ne pas inclure les coureurs figurant dans les",
       0, 8, 0, 1, 1, {15, 148, 180, 158}},
      {ControlKind::Edit, D::IDC_EXCLUDE, "", ui::CS_NUMBER, 8, 1, 1, 1, {182, 146, 206, 158}},
      {ControlKind::Static, -1, "premiers du classement général", 0, 9, 0, 4, 1,
       {25, 160, 200, 168}},
  };
  return PrintDialogTemplate(D::IDD, "Impression de classement par catégories", {290, 186},
                             std::move(controls),
                             {10, 2, {170, 168, 224, 182}, 3, {229, 168, 283, 182}});
}
RIMBO_DIALOG_TEMPLATE(CategoriesTemplate);

ui::DialogTemplate CopiesTemplate() {
  using D = CDlgNbCopies;
  std::vector<ui::ControlDesc> controls = {
      {ControlKind::Static, -1, "Copies :", 0, 0, 0, 1, 1, {7, 10, 50, 18}},
      {ControlKind::Edit, D::IDC_COPIES, "", ui::CS_NUMBER, 0, 1, 1, 1, {52, 8, 82, 20}},
      {ControlKind::Spin, D::IDC_COPIES_SPIN, "", 0, 0, 2, 1, 1, {82, 8, 92, 20}},
  };
  return PrintDialogTemplate(D::IDD, "Nombre de copies", {150, 56}, std::move(controls),
                             {1, 1, {30, 34, 84, 48}, 2, {89, 34, 143, 48}});
}
RIMBO_DIALOG_TEMPLATE(CopiesTemplate);

// A spin moves the number of the edit beside it.
void TieSpin(ui::Dialog& dlg, int32_t spin, int32_t edit) {
  // The link goes one way, from the spin to the edit, and the edit is what OnOK reads. The handler
  // holds the dialog by reference and is registered on that same dialog.
  dlg.On(spin, ui::Notify::PosChanged, [&dlg, spin, edit] { dlg.SetItemInt(edit, dlg.GetPos(spin)); });
}

}  // namespace

std::optional<platform::Rect> GetPrintDialogPlace(int32_t templateId) {
  // Uses find and not operator[], which would insert an empty rectangle that PlaceDialog would
  // then take for a remembered place.
  const auto it = Places().find(templateId);
  if (it == Places().end()) return std::nullopt;
  return it->second;
}

// After this each dialog opens centred again, as on its first opening.
void ForgetPrintDialogPlaces() { Places().clear(); }

// PlaceDialog and RememberPlace are in the unnamed namespace, out of reach of other source files;
// this wrapper and the next one give access to the same map of places.
void PlacePrintDialog(ui::Dialog& dlg) { PlaceDialog(dlg); }

void RememberPrintDialogPlace(const ui::Dialog& dlg) { RememberPlace(dlg); }

// ---------------------------------------------------------------------------------------------
// Preview chooser.

CDlgPreview::CDlgPreview(std::vector<Entry> entries)
    : ui::Dialog(PreviewTemplate()), m_entries(std::move(entries)) {
  // A double click takes the same path as the OK button, so the selection check and the kept place
  // apply to it too.
  On(IDC_LIST, ui::Notify::DoubleClicked, [this] { OnOK(); });
}

bool CDlgPreview::OnInitDialog() {
  PlaceDialog(*this);
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const int32_t row = AddString(IDC_LIST, m_entries[i].text);
    SetItemData(IDC_LIST, row, static_cast<intptr_t>(i));
  }
  const int32_t count = static_cast<int32_t>(m_entries.size());
  // The list can be shorter than when the index was kept, since some entries depend on the
  // document and on the selected runners. An index out of range falls back to the second row: 8
  // entries give row 1, a single one gives row 0, none gives -1, no selection.
  SetCurSel(IDC_LIST, m_nIndex >= 0 && m_nIndex < count ? m_nIndex : std::min(1, count - 1));
  SetFocusItem(IDC_LIST);
  // False tells the framework that the focus has already been set here, on the list.
  return false;
}

void CDlgPreview::OnOK() {
  const int32_t row = GetCurSel(IDC_LIST);
  // Without a selected row the dialog stays open, so an OK result always comes with a valid row in
  // m_nIndex.
  if (row < 0) return;
  // AskPreviewType uses this row as an index into m_entries, so the rows must stay in the order in
  // which the entries were added.
  m_nIndex = row;
  EndPlaced(*this, ui::IDOK);
}

void CDlgPreview::OnCancel() {
  EndPlaced(*this, ui::IDCANCEL);
}

// Reads the races and the custom prints directly, without locking: the caller holds the document
// lock, as AskPreviewType does. The fixed entries come first, then those that depend on the
// document or the selection, then the custom prints.
std::vector<CDlgPreview::Entry> BuildPreviewEntries(CRimboDoc& doc, bool runnersSelected) {
  std::vector<CDlgPreview::Entry> entries = {
      {LoadResString(32922, "Inscriptions"), kPrintRegistrations},
      {LoadResString(33463, "Liste des Courses"), kPrintRaceList},
      {LoadResString(33465, "Liste des Clubs"), kPrintClubList},
      {LoadResString(32923, "Classement Général"), kPrintGeneralRanking},
      {LoadResString(32924, "Classement par Catégorie"), kPrintCategoryRanking},
      {LoadResString(32925, "Classement par Equipe"), kPrintTeamRanking},
      {LoadResString(32946, "Classement par Equipe (Triathlon)"), kPrintTriathlonTeamRanking},
      {LoadResString(32926, "Fiches Résultats Clubs"), kPrintClubSheets},
  };
  const bool cumulated = doc.GetCumulationCount() > 0;
  const auto& races = doc.GetRaceList();
  // One race with detectors is enough to offer the split details. That entry and the stage details
  // exclude each other, both being decided by `cumulated`.
  const bool detectors = std::any_of(races.begin(), races.end(),
                                     [](const auto& race) { return race->HasDetectors(); });
  if (!cumulated && detectors) {
    entries.push_back({LoadResString(32927, "Détails Temps Intermédiaires"), kPrintSplitDetail});
  }
  if (cumulated) {
    entries.push_back({LoadResString(32959, "Détails Temps Cumulés"), kPrintStageDetail});
  }
  if (runnersSelected) {
    entries.push_back({LoadResString(33461, "Détections coureurs"), kPrintRunnerDetections});
  }
  // Custom prints are numbered from just above the last built-in type: two of them get
  // kLastPrintType + 1 and + 2. The number only tells them from built-in types; the pointer stored
  // beside it identifies the print and does not own it.
  int32_t value = CDlgPreview::kLastPrintType + 1;
  for (const auto& print : doc.GetCustomPrints()) {
    entries.push_back({print->m_strTitle, value++, print.get()});
  }
  return entries;
}

// ---------------------------------------------------------------------------------------------
// Ranking options.

CDlgPrintGeneral::CDlgPrintGeneral() : ui::Dialog(GeneralTemplate()) {
  // The page break only makes sense between separated lists, so its box follows this one; greying
  // it does not clear its check.
  OnClicked(IDC_SEPARATE, [this] { EnableItem(IDC_PAGE_BREAK, GetCheck(IDC_SEPARATE) != 0); });
  OnClicked(IDC_ALL, [this] { SetMode(0); });
  OnClicked(IDC_PAGES, [this] { SetMode(1); });
  OnClicked(IDC_FROM_RUNNER, [this] { SetMode(2); });
  OnClicked(IDC_LIMIT, [this] { SetMode(3); });
  OnClicked(IDC_HELP, [this] {
    ShowAppBalloon(PrintOptionDialogsLang("If pages pages numbers are grayed, the page numbers\ncomputation may "
                        "not be active.\nSee the menu Print...",
                        "Si le choix des numéros de pages est grisé, il y a des chances\nque le "
                        "calcul des numéros de pages soit désactivé\nConsultez le menu "
                        "Imprimer..."),
                   IDC_HELP, *this);
  });
  TieSpin(*this, IDC_FIRST_PAGE_SPIN, IDC_FIRST_PAGE);
  TieSpin(*this, IDC_LAST_PAGE_SPIN, IDC_LAST_PAGE);
  TieSpin(*this, IDC_LIMIT_SPIN, IDC_LIMIT_COUNT);
  TieSpin(*this, IDC_COPIES_SPIN, IDC_COPIES);
}

void CDlgPrintGeneral::SetMode(int32_t mode) {
  // The position in this table is the mode number that the click handlers pass and that OnOK works
  // out again: 0 all, 1 pages, 2 from a runner, 3 limited. Mode 2, for instance, checks
  // IDC_FROM_RUNNER, enables the bib field and greys the page and limit fields.
  static constexpr int32_t kModes[] = {IDC_ALL, IDC_PAGES, IDC_FROM_RUNNER, IDC_LIMIT};
  for (int32_t i = 0; i < 4; ++i) CheckButton(kModes[i], i == mode ? 1 : 0);
  for (int32_t id : {IDC_FIRST_PAGE, IDC_LAST_PAGE, IDC_FIRST_PAGE_SPIN, IDC_LAST_PAGE_SPIN}) {
    EnableItem(id, mode == 1);
  }
  EnableItem(IDC_START_BIB, mode == 2);
  EnableItem(IDC_LIMIT_COUNT, mode == 3);
  EnableItem(IDC_LIMIT_SPIN, mode == 3);
  m_nMode = mode;
}

bool CDlgPrintGeneral::OnInitDialog() {
  PlaceDialog(*this);
  CheckButton(IDC_SEPARATE, m_bSeparate ? 1 : 0);
  CheckButton(IDC_PAGE_BREAK, m_bPageBreak ? 1 : 0);
  EnableItem(IDC_PAGE_BREAK, m_bSeparate != 0);
  SetItemInt(IDC_FIRST_PAGE, m_nFirstPage);
  SetItemInt(IDC_LAST_PAGE, m_nLastPage);
  SetItemInt(IDC_START_BIB, m_nStartBib);
  SetItemInt(IDC_LIMIT_COUNT, m_nLimit);
  CheckButton(IDC_IGNORE_HANDICAP, m_bIgnoreHandicap ? 1 : 0);
  SetRange(IDC_FIRST_PAGE_SPIN, 1, kMaxPage);
  SetRange(IDC_LAST_PAGE_SPIN, 1, kMaxPage);
  // Starts at 3, the same lowest limit that OnOK accepts.
  SetRange(IDC_LIMIT_SPIN, 3, kMaxPage);
  SetRange(IDC_COPIES_SPIN, 1, 99);
  SetPos(IDC_FIRST_PAGE_SPIN, m_nFirstPage);
  SetPos(IDC_LAST_PAGE_SPIN, m_nLastPage);
  SetPos(IDC_LIMIT_SPIN, m_nLimit);
  // A count of -1 means that the caller does not ask for copies. It is replaced by 1 and the field
  // greyed; the replacement is needed because OnOK checks the greyed field too and would refuse
  // -1.
  const bool copiesAsked = m_nCopies != -1;
  if (!copiesAsked) m_nCopies = 1;
  SetItemInt(IDC_COPIES, m_nCopies);
  SetPos(IDC_COPIES_SPIN, m_nCopies);
  EnableItem(IDC_COPIES, copiesAsked);
  EnableItem(IDC_COPIES_SPIN, copiesAsked);
  // Every opening starts with everything printed, whatever was chosen before.
  SetMode(0);
  // SetMode leaves the state of the page button itself alone, so it is greyed here when page
  // numbers are not computed ahead, and the help button appears to explain why.
  if (!m_bPageNumbers) {
    EnableItem(IDC_PAGES, false);
    ShowItem(IDC_HELP, true);
  }
  return true;
}

void CDlgPrintGeneral::OnOK() {
  // The answers are read into locals and reach the members only after the last check, so a refused
  // entry leaves the dialog open with its members unchanged.
  int32_t first = m_nFirstPage;
  int32_t last = m_nLastPage;
  int32_t bib = m_nStartBib;
  int32_t limit = m_nLimit;
  int32_t copies = m_nCopies;
  // The five number fields are checked whatever the mode, and the first refusal stops the
  // sequence, so the user sees one message at a time.
  if (!CheckRange(*this, IDC_FIRST_PAGE, 1, kMaxPage, first)) return;
  if (!CheckRange(*this, IDC_LAST_PAGE, 1, kMaxPage, last)) return;
  if (!CheckWhole(*this, IDC_START_BIB, bib)) return;
  if (!CheckRange(*this, IDC_LIMIT_COUNT, 3, kMaxPage, limit)) return;
  if (!CheckRange(*this, IDC_COPIES, 1, 99, copies)) return;
  // Mode 0 is the fallback when none of the other three buttons is checked.
  const int32_t mode = GetCheck(IDC_PAGES)         ? 1
                       : GetCheck(IDC_FROM_RUNNER) ? 2
                       : GetCheck(IDC_LIMIT)       ? 3
                                                   : 0;
  // The order of the pages matters in mode 1 alone. Equal numbers pass, so 4 to 4 is a single
  // page, while 5 to 4 is refused and the dialog stays open.
  if (mode == 1 && last < first) {
    static_cast<void>(AppMessageBox(
        LoadResString(kPageRangeString, "Numéros de pages incompatibles..."), ui::MB_ICONWARNING));
    return;
  }
  m_bSeparate = GetCheck(IDC_SEPARATE) != 0;
  m_bPageBreak = GetCheck(IDC_PAGE_BREAK) != 0;
  m_nMode = mode;
  m_nFirstPage = first;
  m_nLastPage = last;
  m_nStartBib = bib;
  m_nLimit = limit;
  m_nCopies = copies;
  m_bIgnoreHandicap = GetCheck(IDC_IGNORE_HANDICAP) != 0;
  EndPlaced(*this, ui::IDOK);
}

void CDlgPrintGeneral::OnCancel() {
  EndPlaced(*this, ui::IDCANCEL);
}

// ---------------------------------------------------------------------------------------------
// Registrations order.

CDlgPrintInscriptSortType::CDlgPrintInscriptSortType() : ui::Dialog(InscriptTemplate()) {
  // The handler is on all three buttons, since leaving the random order must grey the limit just
  // as choosing it enables it.
  for (int32_t id : {IDC_ALPHABETICAL, IDC_BY_BIB, IDC_RANDOM}) {
    OnClicked(id, [this] { EnableLimit(); });
  }
}

void CDlgPrintInscriptSortType::EnableLimit() {
  const bool random = GetCheck(IDC_RANDOM) != 0;
  for (int32_t id : {IDC_LIMIT_LABEL, IDC_LIMIT, IDC_LIMIT_UNIT}) EnableItem(id, random);
}

bool CDlgPrintInscriptSortType::OnInitDialog() {
  // The stored settings replace whatever the caller put in the members: alphabetical order and a
  // limit of 25 when nothing is stored.
  m_nOrder = GetSettingInt("Settings", "PrintInscriptType", 0);
  m_nLimit = GetSettingInt("Settings", "PrintInscriptLimit", 25);
  static constexpr int32_t kChoices[] = {IDC_ALPHABETICAL, IDC_BY_BIB, IDC_RANDOM};
  // A stored order outside 0 to 2 would index past the table; in that case no button is checked,
  // and Store leaves m_nOrder as read until the user picks one.
  if (m_nOrder >= 0 && m_nOrder <= 2) CheckRadioButton(IDC_ALPHABETICAL, IDC_RANDOM, kChoices[m_nOrder]);
  char text[16];
  std::snprintf(text, sizeof text, "%d", m_nLimit);
  SetItemText(IDC_LIMIT, text);
  // Has to follow the choice of the radio button, whose state it reads.
  EnableLimit();
  return true;
}

void CDlgPrintInscriptSortType::Store() {
  if (GetCheck(IDC_ALPHABETICAL)) {
    m_nOrder = 0;
  } else if (GetCheck(IDC_BY_BIB)) {
    m_nOrder = 1;
  } else if (GetCheck(IDC_RANDOM)) {
    m_nOrder = 2;
  }
  // Text that is not a number and negative numbers both end as 0: "12abc" gives 12, an empty field
  // 0 and "-5" 0. Nothing is refused, so the dialog can close whatever was typed.
  m_nLimit = std::max(0, ScanInt(GetItemText(IDC_LIMIT)).value_or(0));
  // A failed write is reported but does not stop the closing: the members hold the choice and the
  // current print can use it.
  if (!WriteSettingInt("Settings", "PrintInscriptType", m_nOrder)) {
    ReportSettingNotSaved("Settings", "PrintInscriptType");
  }
  if (!WriteSettingInt("Settings", "PrintInscriptLimit", m_nLimit)) {
    ReportSettingNotSaved("Settings", "PrintInscriptLimit");
  }
}

void CDlgPrintInscriptSortType::OnOK() {
  Store();
  // Ends directly, not through EndPlaced: this dialog neither restores nor keeps its place.
  EndDialog(ui::IDOK);
}

// Cancel keeps the choice for the next time too; only the print is left out.
void CDlgPrintInscriptSortType::OnCancel() {
  Store();
  EndDialog(ui::IDCANCEL);
}

// ---------------------------------------------------------------------------------------------
// Category ranking options.

CDlgPrintCategoriesRanking::CDlgPrintCategoriesRanking() : ui::Dialog(CategoriesTemplate()) {
  // Only the limit asks for a default, because it has a lowest value to respect; the exclusion
  // count may stay at 0.
  OnClicked(IDC_LIMIT_ON, [this] { OnCheck(IDC_LIMIT_ON, IDC_LIMIT, true); });
  OnClicked(IDC_EXCLUDE_ON, [this] { OnCheck(IDC_EXCLUDE_ON, IDC_EXCLUDE, false); });
}

void CDlgPrintCategoriesRanking::OnCheck(int32_t checkId, int32_t editId, bool withDefault) {
  const bool on = GetCheck(checkId) != 0;
  // A limit of 0 becomes 3, the lowest that OnOK accepts. It is written before the selection
  // below, so the proposed number is selected and typing replaces it.
  if (on && withDefault && GetItemInt(editId) == 0) SetItemText(editId, "3");
  EnableItem(editId, on);
  if (on) {
    SetFocusItem(editId);
    SetEditSel(editId, 0, -1);
  }
}

bool CDlgPrintCategoriesRanking::OnInitDialog() {
  PlaceDialog(*this);
  // A document without a limit arrives here as 0 with the box unticked; 3 is shown so that ticking
  // the box starts from an accepted value.
  if (!m_bLimitOn && m_nLimit == 0) m_nLimit = 3;
  CheckRadioButton(IDC_BY_SEX, IDC_BY_AGE, m_bAgeFirst ? IDC_BY_AGE : IDC_BY_SEX);
  CheckButton(IDC_PAGE_BREAK, m_bPageBreak ? 1 : 0);
  CheckButton(IDC_LIMIT_ON, m_bLimitOn ? 1 : 0);
  SetItemInt(IDC_LIMIT, m_nLimit);
  EnableItem(IDC_LIMIT, m_bLimitOn != 0);
  CheckButton(IDC_PODIUM, m_bPodium ? 1 : 0);
  CheckButton(IDC_EXCLUDE_ON, m_bExcludeOn ? 1 : 0);
  SetItemInt(IDC_EXCLUDE, m_nExclude);
  EnableItem(IDC_EXCLUDE, m_bExcludeOn != 0);
  return true;
}

void CDlgPrintCategoriesRanking::OnOK() {
  int32_t limit = m_nLimit;
  int32_t exclude = m_nExclude;
  // Both fields must hold an integer even when their boxes are unticked, because both numbers are
  // stored below.
  if (!CheckWhole(*this, IDC_LIMIT, limit)) return;
  if (!CheckWhole(*this, IDC_EXCLUDE, exclude)) return;
  const bool limitOn = GetCheck(IDC_LIMIT_ON) != 0;
  // The minimum counts only while the box is ticked. With the box off, 2 passes, and
  // AskCategoryRankingOptions then stores 0 in the document whatever the number.
  if (limitOn && limit < 3) {
    SetFocusItem(IDC_LIMIT);
    SetEditSel(IDC_LIMIT, 0, -1);
    ShowControlBalloonText(*this,
                           LoadResString(kLimitTooLowString,
                                         "Le nombre de coureurs pour le classement par "
                                         "catégorie\nne peut être inférieur à 3 !"),
                           IDC_LIMIT);
    return;
  }
  m_bLimitOn = limitOn;
  m_nLimit = limit;
  m_nExclude = exclude;
  m_bExcludeOn = GetCheck(IDC_EXCLUDE_ON) != 0;
  m_bPageBreak = GetCheck(IDC_PAGE_BREAK) != 0;
  m_bPodium = GetCheck(IDC_PODIUM) != 0;
  m_bAgeFirst = GetCheck(IDC_BY_AGE) != 0;
  EndPlaced(*this, ui::IDOK);
}

void CDlgPrintCategoriesRanking::OnCancel() {
  EndPlaced(*this, ui::IDCANCEL);
}

// ---------------------------------------------------------------------------------------------
// Copies.

CDlgNbCopies::CDlgNbCopies() : ui::Dialog(CopiesTemplate()) {
  TieSpin(*this, IDC_COPIES_SPIN, IDC_COPIES);
}

bool CDlgNbCopies::OnInitDialog() {
  PlaceDialog(*this);
  SetItemInt(IDC_COPIES, m_nCopies);
  SetRange(IDC_COPIES_SPIN, 1, 99);
  // With 100 copies kept from an earlier typed answer, the edit shows 100 while the spin is set to
  // 99, the end of its range.
  SetPos(IDC_COPIES_SPIN, std::clamp(m_nCopies, 1, 99));
  return true;
}

// The spin stops at 99, but a hundred copies may be typed.
void CDlgNbCopies::OnOK() {
  int32_t copies = m_nCopies;
  if (!CheckRange(*this, IDC_COPIES, 1, 100, copies)) return;
  m_nCopies = copies;
  EndPlaced(*this, ui::IDOK);
}

void CDlgNbCopies::OnCancel() {
  EndPlaced(*this, ui::IDCANCEL);
}

// ---------------------------------------------------------------------------------------------
// Font.

CDlgFontPicker::CDlgFontPicker(const ui::LogFont* initial, int32_t pointSize, ui::Window* parent)
    : m_pointSize(pointSize), m_parent(parent) {
  // Without an initial font the default-built one stays, and the chooser starts from its fields.
  if (initial) m_font = *initial;
}

int CDlgFontPicker::DoModal() {
  // The chooser works on a copy, so a cancel returns with the font and the size as they were. The
  // point size travels apart from the font record, in m_pointSize.
  ui::FontDesc desc;
  desc.face = m_font.face;
  desc.pointSize = m_pointSize;
  desc.weight = m_font.weight;
  desc.italic = m_font.italic;
  // The print font has neither colour, strike-out nor underline.
  if (!ui::ChooseFont(desc, m_parent)) return ui::IDCANCEL;
  m_font.face = desc.face;
  m_font.weight = desc.weight;
  m_font.italic = desc.italic;
  m_font.underline = false;
  m_font.strikeOut = false;
  // The size kept is at least 1, even if the chooser gives back 0 or less.
  m_pointSize = std::max(1, desc.pointSize);
  return ui::IDOK;
}

// ---------------------------------------------------------------------------------------------
// The questions of the print commands.

std::optional<int32_t> AskPreviewType(CPrintFrame& frame,
                                      const std::vector<PrintRunnerKey>& selectedRunners) {
  CRimboDoc* doc = frame.GetDocument();
  if (doc == nullptr) return std::nullopt;
  std::vector<CDlgPreview::Entry> entries;
  {
    // The lock covers only the building of the list. Held during DoModal, it would make every
    // other user of the document wait for the answer.
    CDocLocker lock("AskPreviewType");
    entries = BuildPreviewEntries(*doc, !selectedRunners.empty());
  }
  CDlgPreview dlg(std::move(entries));
  dlg.m_nIndex = frame.GetOptions().previewIndex;
  if (dlg.DoModal() != ui::IDOK) return std::nullopt;
  frame.GetOptions().previewIndex = dlg.m_nIndex;
  const CDlgPreview::Entry& chosen = dlg.m_entries[static_cast<size_t>(dlg.m_nIndex)];
  // The runners are handed over only for the print that uses them; any other choice leaves those
  // set earlier in the frame.
  if (chosen.value == kPrintRunnerDetections) frame.SetDetectionRunners(selectedRunners);
  if (chosen.value <= CDlgPreview::kLastPrintType) return chosen.value;
  // A user print: looked up again, it may have gone while the chooser was open.
  CDocLocker lock("AskPreviewType");
  // Only the addresses are compared. The pointer in the entry may belong to a print deleted
  // meanwhile, so it is not followed; without a match the function returns nothing and no type is
  // chosen.
  for (const auto& print : doc->GetCustomPrints()) {
    if (print.get() == chosen.userPrint) {
      frame.SetUserPrint(print.get(), print.get());
      return kPrintUserDefined;
    }
  }
  return std::nullopt;
}

// Gives the bib of the classified runner of the race with the lowest official time, or 0 when
// there is none. The strict comparison keeps the first in list order on a tie: times of 3600, 3590
// and 3590 give the second runner. It takes no lock, so the caller must hold it.
int32_t BestTimeBib(CRimboDoc& doc, const CCourse* race) {
  const CRunner* best = nullptr;
  for (const auto& runner : doc.GetRunnerList()) {
    if (runner->m_pCourse != race || !runner->IsClassified()) continue;
    if (best == nullptr || runner->GetOfficialTime() < best->GetOfficialTime()) best = runner.get();
  }
  return best ? best->m_nBib : 0;
}

bool AskRankingPrintOptions(CPrintFrame& frame, bool withCopies) {
  CRimboDoc* doc = frame.GetDocument();
  if (doc == nullptr) return false;
  PrintRunOptions& options = frame.GetOptions();
  CDlgPrintGeneral dlg;
  // Copied under the lock and used after it is released. Left empty when there is no print race,
  // which the test below turns into the warning.
  std::string raceName;
  {
    CDocLocker lock("AskRankingPrintOptions");
    const CCourse* race = frame.GetPrintRace();
    if (race != nullptr) {
      raceName = race->m_strName;
      dlg.m_bSeparate = doc->m_bSeparateSexes;
      // Earlier answers are proposed again only for the same file and the same race, as a bib from
      // another race would mean nothing here. Otherwise the start bib is that of the best time.
      const bool sameRanking =
          options.lastRankingFile == doc->GetPathName() && options.lastRankingRace == raceName;
      dlg.m_nFirstPage = sameRanking ? options.lastFirstPage : 1;
      dlg.m_nLastPage = sameRanking ? options.lastFirstPage : 1;
      dlg.m_nStartBib = sameRanking ? options.lastStartBib : BestTimeBib(*doc, race);
    }
  }
  if (raceName.empty()) {
    static_cast<void>(AppMessageBox(
        LoadResString(kNoRaceString, "Votre compétition ne comporte aucune course !"),
        ui::MB_ICONWARNING));
    return false;
  }
  dlg.m_bPageBreak = options.pageBreakBetweenSexes;
  dlg.m_nLimit = options.rankingLimit;
  // -1 makes the dialog grey its copies field; the frame is then set to one copy on OK.
  dlg.m_nCopies = withCopies ? frame.GetRankingCopies() : -1;
  dlg.m_bIgnoreHandicap = options.ignoreHandicap;
  dlg.m_bPageNumbers = CPrintFrame::IsPreComputePages();
  if (dlg.DoModal() != ui::IDOK) return false;
  frame.SetRankingCopies(withCopies ? dlg.m_nCopies : 1);
  options.rankingLimit = dlg.m_nLimit;
  options.separateSexes = dlg.m_bSeparate;
  options.pageBreakBetweenSexes = dlg.m_bPageBreak;
  options.ignoreHandicap = dlg.m_bIgnoreHandicap;
  options.lastRankingFile = doc->GetPathName();
  options.lastRankingRace = raceName;
  // Starts from a fresh range, so nothing from the previous print stays in it. Mode 0 leaves the
  // defaults, and the other modes fill only their own fields.
  PrintRange range;
  range.limitOn = dlg.m_nMode == 3;
  if (dlg.m_nMode == 1) {
    range.firstPage = dlg.m_nFirstPage;
    range.lastPage = dlg.m_nLastPage;
  }
  // Locked again for the runner search and the changes to the document, which may have changed
  // while the dialog was open.
  CDocLocker lock("AskRankingPrintOptions");
  if (dlg.m_nMode == 2) {
    range.fromRunner = true;
    range.startBib = dlg.m_nStartBib;
    options.lastStartBib = dlg.m_nStartBib;
    // Asked for again rather than kept from the first lock, since the race could have gone between
    // the two.
    const CCourse* race = frame.GetPrintRace();
    // The start time is the official time of the classified runner of this race who has the bib.
    // If no runner matches, fromRunner stays set and startTime keeps its default.
    for (const auto& runner : doc->GetRunnerList()) {
      if (runner->m_pCourse == race && runner->IsClassified() &&
          runner->m_nBib == dlg.m_nStartBib) {
        range.startTime = runner->GetOfficialTime();
        break;
      }
    }
  }
  options.range = range;
  // The document is marked as modified only when a value really changes, so printing with the same
  // options does not call for a save.
  if (doc->m_bSeparateSexes != dlg.m_bSeparate ||
      doc->m_bPageBreakBetweenSexes != dlg.m_bPageBreak) {
    doc->m_bSeparateSexes = dlg.m_bSeparate;
    doc->m_bPageBreakBetweenSexes = dlg.m_bPageBreak;
    doc->SetModifiedFlag();
  }
  return true;
}

bool AskRegistrationsSortOptions(CPrintFrame& frame) {
  CDlgPrintInscriptSortType dlg;
  const bool ok = dlg.DoModal() == ui::IDOK;
  // On a cancel the frame's options stay as they were, although the dialog has already written its
  // choice to the settings.
  if (ok) {
    frame.GetOptions().registrationsOrder = dlg.m_nOrder;
    frame.GetOptions().registrationsLimit = dlg.m_nLimit;
  }
  return ok;
}

bool AskCategoryRankingOptions(CPrintFrame& frame) {
  CRimboDoc* doc = frame.GetDocument();
  if (doc == nullptr) return false;
  PrintRunOptions& options = frame.GetOptions();
  CDlgPrintCategoriesRanking dlg;
  {
    CDocLocker lock("AskCategoryRankingOptions");
    // In the document a limit of 0 stands for no limit; the dialog splits it into a check box and
    // a number.
    dlg.m_bLimitOn = doc->m_wCategoryRankLimit != 0;
    dlg.m_nLimit = doc->m_wCategoryRankLimit;
    dlg.m_bPageBreak = doc->m_bPageBreakBetweenCategories;
  }
  dlg.m_bExcludeOn = options.excludeGeneralPodium;
  dlg.m_nExclude = options.excludeCount;
  // These two choices come from the program settings and not from the document, so they apply to
  // whichever competition is opened next.
  dlg.m_bPodium = GetSettingBool("Settings", "BUsePodiumCategory", false);
  dlg.m_bAgeFirst = GetSettingBool("Settings", "BSortCategoryAgeFirst", false);
  if (dlg.DoModal() != ui::IDOK) return false;
  options.excludeGeneralPodium = dlg.m_bExcludeOn;
  options.excludeCount = dlg.m_nExclude;
  if (!WriteSettingBool("Settings", "BUsePodiumCategory", dlg.m_bPodium != 0)) {
    ReportSettingNotSaved("Settings", "BUsePodiumCategory");
  }
  if (!WriteSettingBool("Settings", "BSortCategoryAgeFirst", dlg.m_bAgeFirst != 0)) {
    ReportSettingNotSaved("Settings", "BSortCategoryAgeFirst");
  }
  // The file keeps the limit in 16 bits.
  const auto limit =
      static_cast<uint16_t>(dlg.m_bLimitOn ? std::clamp(dlg.m_nLimit, 0, 0xFFFF) : 0);
  CDocLocker lock("AskCategoryRankingOptions");
  // The limit is already in its stored form here: 70000 has become 65535, and an unticked box has
  // given 0. Comparing in that form avoids marking the document as modified for an equal value.
  if (doc->m_wCategoryRankLimit != limit ||
      doc->m_bPageBreakBetweenCategories != dlg.m_bPageBreak) {
    doc->m_wCategoryRankLimit = limit;
    doc->m_bPageBreakBetweenCategories = dlg.m_bPageBreak;
    doc->SetModifiedFlag();
  }
  return true;
}

bool AskCopies(CPrintFrame& frame) {
  CDlgNbCopies dlg;
  // The lists have a copy count of their own in the frame, apart from the one of the rankings.
  dlg.m_nCopies = frame.GetListCopies();
  if (dlg.DoModal() != ui::IDOK) return false;
  frame.SetListCopies(dlg.m_nCopies);
  return true;
}

bool AskClubSelection(CPrintFrame& frame) {
  CRimboDoc* doc = frame.GetDocument();
  IPrintDialogs* dialogs = GetPrintDialogs();
  if (doc == nullptr || dialogs == nullptr) return false;
  std::optional<std::vector<std::string>> clubs = dialogs->SelectClubs(*doc);
  // No value means that the choice was abandoned and the previous clubs stay. A value holding an
  // empty list is still an answer and replaces them.
  if (!clubs) return false;
  frame.GetOptions().clubSheetClubs = std::move(*clubs);
  return true;
}

void RunPrintCommand(CPrintFrame& frame, int32_t type) {
  if (frame.GetDocument() == nullptr) return;
  // Must come before the questions: AskRankingPrintOptions reads the print race from the frame for
  // its proposals.
  if (!frame.SelectPrintRaceAndOrganisation(type == kPrintRegistrations)) return;
  switch (type) {
    case kPrintRegistrations:
      // The second question is asked only after the first is accepted. Answers already accepted
      // stay stored if a later question is cancelled, and only the print is dropped.
      if (!AskRegistrationsSortOptions(frame) || !AskCopies(frame)) return;
      break;
    case kPrintGeneralRanking:
    case kPrintSplitDetail:
    case kPrintCumulatedSplits:
    case kPrintStageDetail:
      // The ranking dialog holds its own copies field, so AskCopies is not called for these types.
      if (!AskRankingPrintOptions(frame, true)) return;
      break;
    case kPrintCategoryRanking:
      if (!AskCategoryRankingOptions(frame) || !AskCopies(frame)) return;
      break;
    case kPrintClubSheets:
      if (!AskClubSelection(frame) || !AskCopies(frame)) return;
      break;
    default:
      if (!AskCopies(frame)) return;
      break;
  }
  frame.PrintType(type);
}

void RunPrintSplitDetails(CPrintFrame& frame) {
  CRimboDoc* doc = frame.GetDocument();
  if (doc == nullptr) return;
  // A competition with cumulated stages prints the stage details, any other the split details: the
  // same rule that decides which of the two BuildPreviewEntries may offer.
  RunPrintCommand(frame, doc->GetCumulationCount() > 0 ? kPrintStageDetail : kPrintSplitDetail);
}
