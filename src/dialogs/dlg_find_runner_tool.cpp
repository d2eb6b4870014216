/*
 * Turns a name or bib typed in a small window into a call of the callback given to the
 * constructor. Enter, the icon in the edit, the hidden button and OnOK lead to OnFindNext, which
 * reads the text and the direction at that moment. Create comes first and Show then prepares an
 * empty box for typing.
 */
#include "dialogs/dlg_find_runner_tool.h"

#include <string>
#include <utility>

#include "services/res_strings.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"

namespace {

ui::DialogTemplate FindRunnerTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgFindRunnerTool::IDD;
  t.caption = "Recherche de coureur";
  t.size = {262, 40};
  t.toolWindow = true;
  t.controls = {
      {ControlKind::Static, -1, "Début du nom du coureur ou n° de dossard :", ui::CS_RIGHT, 0, 0,
       2, 1, {4, 6, 150, 14}},
      {ControlKind::Edit, CDlgFindRunnerTool::IDC_TEXT, "", ui::CS_EXPAND, 0, 2, 2, 1,
       {154, 4, 258, 16}},
      {ControlKind::DefPushButton, CDlgFindRunnerTool::IDC_FIND_NEXT, "Rechercher Suivant",
       ui::CS_HIDDEN, 1, 0, 1, 1, {4, 22, 60, 36}},
      {ControlKind::RadioButton, CDlgFindRunnerTool::IDC_DOWN, "Vers le bas", ui::CS_GROUP, 1, 2,
       1, 1, {154, 24, 204, 34}},
      {ControlKind::RadioButton, CDlgFindRunnerTool::IDC_UP, "Vers le haut", 0, 1, 3, 1, 1,
       {206, 24, 258, 34}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(FindRunnerTemplate);

}  // namespace

CDlgFindRunnerTool::CDlgFindRunnerTool(SearchPoster poster)
    : ui::Dialog(FindRunnerTemplate()), m_poster(std::move(poster)) {
  OnClicked(IDC_FIND_NEXT, [this] { OnFindNext(); });
  On(IDC_TEXT, ui::Notify::IconClicked, [this] { OnFindNext(); });
}

bool CDlgFindRunnerTool::Create(ui::Window* parent, const platform::Rect& anchor) {
  // Stored before the base class creates the window, because OnInitDialog reads it to place the
  // window.
  m_anchor = anchor;
  return ui::Dialog::Create(parent);
}

bool CDlgFindRunnerTool::OnInitDialog() {
  // Same size and height on screen, centred over the anchor's width.
  const platform::Rect window = GetWindowRect();
  // An anchor from 100 to 900 and a window 300 wide give 100 + (800 - 300) / 2 = 350. A window
  // wider than the anchor sticks out equally on both sides.
  const int32_t left = m_anchor.left + (m_anchor.Width() - window.Width()) / 2;
  MoveWindow({left, window.top, left + window.Width(), window.bottom});
  CheckRadioButton(IDC_DOWN, IDC_UP, IDC_DOWN);
  m_edit.SubclassDlgItem(IDC_TEXT, *this);
  m_edit.SetPromptText(LoadResString(33413, "<dossard ou nom>"));
  m_edit.SetPromptColor(2);
  static_cast<void>(m_edit.SetIcon(IDI_FIND));
  m_edit.SetIconTooltip((LoadResString(32009, "Rechercher") + "...").c_str());
  m_edit.SetIconAction(ICON_ACTION_NOTIFY);
  // Enter in the box searches: the search button it stands for is hidden, and a hidden
  // button is no default the window system presses.
  SetKeyHook(IDC_TEXT, [this](int32_t key) {
    if (key != ui::VK_RETURN) return false;
    OnFindNext();
    return true;
  });
  return true;
}

void CDlgFindRunnerTool::Show() {
  ShowWindow(true);
  EnableItem(IDC_TEXT, true);
  SetItemText(IDC_TEXT, std::string());
  SetFocusItem(IDC_TEXT);
  SetEditSel(IDC_TEXT, 0, -1);
}

void CDlgFindRunnerTool::OnFindNext() {
  const bool forward = GetCheck(IDC_DOWN) != 0;
  std::string text(TrimWhiteSpace(GetItemText(IDC_TEXT)));
  // An empty box, or the prompt itself, searches nothing.
  if (text.empty() || text[0] == '<' || !m_poster) return;
  MakeUpperAnsi(text);
  // The edit keeps its text, so a further Enter sends the same search again.
  m_poster(std::move(text), forward);
}
