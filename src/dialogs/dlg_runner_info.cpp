/*
 * Shows a short identity card for the runner whose bib is typed, again and again without closing.
 * The OK command is the search: it reads the bib, has the card's lines built from the document
 * under a lock, writes them to the labels and selects the bib for the next entry. The document
 * pointer has to be set before a search can find anyone; without it the answer is the same as for
 * an unknown bib.
 */
#include "dialogs/dlg_runner_info.h"

#include <string>

#include "controls/balloon_help.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "ui/dialog_templates.h"

namespace {

// The search button carries IDOK and is the default one, so Enter runs OnOK. The texts in angle
// brackets are placeholders that OnInitDialog empties before use.
ui::DialogTemplate RunnerInfoTemplate() {
  using ui::ControlKind;
  using D = CDlgRunnerInfo;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = "Identité coureur";
  t.size = {260, 190};
  t.controls = {
      {ControlKind::Static, -1, "Fiche d'identité coureur pour commentateur", ui::CS_CENTER, 0, 0,
       3, 1, {7, 7, 253, 15}},
      {ControlKind::Static, -1, "Dossard :", 0, 1, 0, 1, 1, {7, 22, 60, 30}},
      {ControlKind::Edit, D::IDC_BIB, "", ui::CS_CENTER, 1, 1, 1, 1, {65, 20, 125, 32}},
      {ControlKind::DefPushButton, ui::IDOK, "Rechercher", 0, 1, 2, 1, 1, {130, 19, 190, 33}},
      {ControlKind::Static, D::IDC_NAME, "<nom>", ui::CS_EXPAND, 2, 0, 3, 1, {7, 40, 253, 50}},
      {ControlKind::Static, D::IDC_CLUB, "<club>", 0, 3, 0, 3, 1, {7, 54, 253, 62}},
      {ControlKind::Static, D::IDC_CATEGORY, "<catégorie>", 0, 4, 0, 3, 1, {7, 66, 253, 74}},
      {ControlKind::Static, D::IDC_RACE, "<course>", 0, 5, 0, 3, 1, {7, 78, 253, 86}},
      {ControlKind::GroupBox, -1, "Palmarès", 0, 6, 0, 3, 1, {7, 92, 253, 160}},
      {ControlKind::Static, D::IDC_RECORD, "<palmares>", 0, 6, 0, 3, 1, {12, 102, 248, 155}},
      {ControlKind::Static, -1, "Appuyez sur ECHAP pour sortir de ce mode", ui::CS_CENTER, 7, 0,
       3, 1, {7, 168, 253, 176}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(RunnerInfoTemplate);

// Any code other than 1 and 2, zero included, gives the masculine text.
std::string SexAbbreviation(uint16_t sex) {
  switch (sex) {
    case 1:
      return LoadResString(33000, "Fém.");
    case 2:
      return LoadResString(33315, "Mixte");
    default:
      return LoadResString(32999, "Masc.");
  }
}

}  // namespace

// The lock is held until the return, and the runner and race pointers are used only inside it. The
// result holds strings of its own, so the caller can show them after the lock is gone.
RunnerCardLines GetRunnerCardLines(const CRimboDoc& doc, int32_t bib) {
  RunnerCardLines lines;
  CDocLocker lock("OnRunnerInfo");
  // Bib 0 is "no bib": it names none of the runners without one.
  const CRunner* runner = doc.FindRunnerWithBib(bib);
  if (runner == nullptr) {
    lines.name = "?????????";
    return lines;
  }
  lines.name = runner->m_strFirstName + " " + runner->m_strLastName;
  lines.category = runner->GetCategoryName(doc.GetCategories()) + " " +
                   SexAbbreviation(runner->m_wSex);
  lines.club = runner->GetTeamNameWithRegion();
  // A runner may have no race; that line then stays empty.
  if (const CCourse* race = runner->m_pCourse)
    lines.race = race->m_strName + " (" + race->GetDistanceText() + ")";
  lines.record = runner->Details().m_strAwards;
  return lines;
}

CDlgRunnerInfo::CDlgRunnerInfo() : ui::Dialog(RunnerInfoTemplate()) {}

bool CDlgRunnerInfo::OnInitDialog() {
  SetItemInt(IDC_BIB, 0);
  for (const int32_t id : {IDC_NAME, IDC_CLUB, IDC_CATEGORY, IDC_RACE, IDC_RECORD})
    SetItemText(id, std::string());
  SetFocusItem(IDC_BIB);
  // From 0 to -1 selects the whole text, so the first digit typed replaces the 0.
  SetEditSel(IDC_BIB, 0, -1);
  // As in the Win32 convention, false says that the focus was set here, so the default choice must
  // not move it away from the bib.
  return false;
}

void CDlgRunnerInfo::OnOK() {
  // Stays false when the field holds no whole number. The old card then remains on show, and the
  // bib is selected for retyping.
  bool whole = false;
  const int32_t bib = GetItemInt(IDC_BIB, &whole);
  if (!whole) {
    ShowControlBalloonText(*this, g_bLangFR ? "Entrez un nombre entier." : "Please enter an integer.",
                           IDC_BIB);
    SetFocusItem(IDC_BIB);
    SetEditSel(IDC_BIB, 0, -1);
    return;
  }
  RunnerCardLines lines;
  if (m_pDoc != nullptr)
    lines = GetRunnerCardLines(*m_pDoc, bib);
  else
    lines.name = "?????????";
  // All five labels are written each time, so an unknown bib also clears the club, category, race
  // and record of the runner before.
  SetItemText(IDC_NAME, lines.name);
  SetItemText(IDC_CLUB, lines.club);
  SetItemText(IDC_CATEGORY, lines.category);
  SetItemText(IDC_RACE, lines.race);
  SetItemText(IDC_RECORD, lines.record);
  // The next bib typed replaces this one.
  SetFocusItem(IDC_BIB);
  SetEditSel(IDC_BIB, 0, -1);
}
