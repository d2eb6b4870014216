/*
 * Builds a message box from a style word and runs it, unless an answer is already stored under its
 * message number. The style gives the buttons, the default and the cancel id, and from these comes
 * the dialog template. While the box is open, a button, a permitted Escape or the end of a plain
 * count-down leads to EndWithAnswer, which stores the answer if the check box is ticked.
 * SetTimeout has to be called before DoModal, since the timer is started when the window opens.
 */
#include "controls/message_box_dialog.h"

#include <algorithm>
#include <cstdio>

#include "services/globals.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "ui/services.h"

namespace {

// The label string of each answer.
int32_t LabelOf(int32_t id) {
  switch (id) {
    case ui::IDOK:
      return 9001;
    case ui::IDCANCEL:
      return 9002;
    case ui::IDABORT:
      return 9003;
    case ui::IDRETRY:
    case ui::IDTRYAGAIN:
      return 9004;
    case ui::IDIGNORE:
      return 9005;
    case ui::IDMBX_IGNOREALL:
      return 9006;
    case ui::IDYES:
      return 9007;
    case ui::IDMBX_YESALL:
      return 9008;
    case ui::IDNO:
      return 9009;
    case ui::IDMBX_NOALL:
      return 9010;
    case ui::IDCONTINUE:
      return 9011;
    case ui::IDMBX_PASS:
      return 9012;
    case ui::IDMBX_PASSALL:
      return 9013;
    case ui::IDHELP:
      return 9014;
    default:
      return 0;
  }
}

// "OK" with 5 seconds left gives "OK = 5".
std::string CountDownLabel(const std::string& label, uint32_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, " = %d", static_cast<int>(seconds));
  return label + text;
}

// Either bit allows an answer to be remembered; they differ in the text of the check box.
constexpr uint32_t kRememberBits = ui::MBX_REMEMBER_MESSAGE | ui::MBX_REMEMBER_QUESTION;

}  // namespace

CMessageBoxDialog::CMessageBoxDialog(ui::Window* pParent, std::string strMessage,
                                     std::string strTitle, uint32_t nStyle, uint32_t nMessageId)
    : ui::Dialog(ui::DialogTemplate{}),
      m_strMessage(std::move(strMessage)),
      m_strTitle(strTitle.empty() ? g_strAppTitle : std::move(strTitle)),
      m_nStyle(nStyle),
      m_nMessageId(nMessageId),
      m_pParent(pParent) {
  // BuildTemplate reads the buttons, the default and the cancel id, so BuildButtons must run
  // first. The base class starts with an empty template because these members do not exist yet
  // when it is constructed.
  BuildButtons();
  SetTemplate(BuildTemplate());
}

CMessageBoxDialog::CMessageBoxDialog(ui::Window* pParent, int nMessageStrId, int nTitleStrId,
                                     uint32_t nStyle, uint32_t nMessageId)
    : CMessageBoxDialog(pParent, LoadResString(nMessageStrId, ""),
                        nTitleStrId == 0 ? std::string() : LoadResString(nTitleStrId, ""), nStyle,
                        nMessageId) {}

std::string CMessageBoxDialog::ButtonLabel(int32_t nLabelID) {
  // Labels come from the program's own strings, never from the override file.
  return LoadBuiltInResString(nLabelID, "");
}

void CMessageBoxDialog::BuildButtons() {
  const ui::MessageBoxButtons set = ui::MessageBoxButtonsOfStyle(m_nStyle);
  m_buttons.clear();
  for (int id : set.buttons) m_buttons.push_back({id, LabelOf(id)});
  m_defaultId = set.defaultId;
  m_cancelId = set.cancelId;
  m_question = {m_strMessage, m_strTitle, m_nStyle, set.buttons};
}

bool CMessageBoxDialog::CanRemember(uint32_t nStyle, uint32_t nMessageId) {
  // Without a number there is nothing to file the answer under: a key made from the text
  // would let one question answer another.
  return (nStyle & kRememberBits) != 0 && nMessageId != 0;
}

// Message 1200 gives "1200"; numbers above 2147483647 come out negative, so 4294967295 gives "-1".
// Stored answers are found by this text, and another format would lose them.
std::string CMessageBoxDialog::MakeAnswerKey(uint32_t nMessageId) {
  if (nMessageId == 0) return {};
  return std::to_string(static_cast<int32_t>(nMessageId));
}

std::optional<int> CMessageBoxDialog::RememberedAnswerOf(uint32_t nStyle, uint32_t nMessageId) {
  if (!CanRemember(nStyle, nMessageId)) return std::nullopt;
  // -1 stands for a missing entry, so a stored -1 also counts as no answer.
  const int32_t answer = GetSettingInt(kMessageBoxesSection, MakeAnswerKey(nMessageId), -1);
  if (answer == -1) return std::nullopt;
  return answer;
}

ui::DialogTemplate CMessageBoxDialog::BuildTemplate() const {
  ui::DialogTemplate tmpl;
  tmpl.id = IDD;
  tmpl.caption = m_strTitle;
  tmpl.layout = ui::DialogLayout::MessageBox;
  tmpl.icon = ui::IconOfStyle(m_nStyle);
  tmpl.boldText = (m_nStyle & ui::MBX_BOLD_TEXT) != 0;
  tmpl.buttonsRight = (m_nStyle & ui::MBX_BUTTONS_RIGHT) != 0;
  tmpl.rightToLeft = (m_nStyle & ui::MB_RTLREADING) != 0;
  tmpl.foreground = (m_nStyle & ui::MB_SETFOREGROUND) != 0;
  // A cancel id of -1 means the set cannot be left without a choice, so the box gets no close box.
  tmpl.closeBox = m_cancelId != -1;
  // On a screen 1920 wide the text wraps at 1920 / 2 + 100 = 1060.
  tmpl.wrapWidth = ui::GetScreenRect().Width() / 2 + 100;
  tmpl.controls.push_back({ui::ControlKind::Static, -1, m_strMessage,
                           (m_nStyle & ui::MB_RIGHT) ? ui::CS_RIGHT : 0u});
  if (CanRemember()) {
    // With both remember bits set, the wording for messages wins over the one for questions.
    const int32_t textId = (m_nStyle & ui::MBX_REMEMBER_MESSAGE) ? 9015 : 9016;
    tmpl.controls.push_back({ui::ControlKind::CheckBox, IDC_MBX_REMEMBER, ButtonLabel(textId)});
  }
  for (const MSGBOXBTN& b : m_buttons) {
    const std::string label = ButtonLabel(b.nLabelID);
    tmpl.controls.push_back({b.nID == m_defaultId ? ui::ControlKind::DefPushButton
                                                  : ui::ControlKind::PushButton,
                             b.nID, label});
    // The count only falls, so its first text is the longest the default button will show: "OK =
    // 10" comes before "OK = 9".
    if (m_remaining > 0) tmpl.buttonFitTexts.push_back(CountDownLabel(label, m_remaining));
  }
  return tmpl;
}

// The template is built again because the count-down texts in it depend on m_remaining. With 0
// seconds no timer is started and the buttons stay enabled.
void CMessageBoxDialog::SetTimeout(uint32_t seconds, bool disableButtons) {
  m_remaining = seconds;
  m_disableDuringCountDown = disableButtons;
  SetTemplate(BuildTemplate());
}

int CMessageBoxDialog::DoModal() {
  // A stored answer is returned without opening a window, so a message number must not be reused
  // for a different question.
  if (std::optional<int> answer = RememberedAnswer()) return *answer;
  return ui::Dialog::DoModal(m_pParent);
}

bool CMessageBoxDialog::IsButton(int32_t id) const {
  return std::any_of(m_buttons.begin(), m_buttons.end(),
                     [id](const MSGBOXBTN& b) { return b.nID == id; });
}

void CMessageBoxDialog::EnableButtons(bool enable) {
  for (const MSGBOXBTN& b : m_buttons) EnableItem(b.nID, enable);
  if (HasControl(IDC_MBX_REMEMBER)) EnableItem(IDC_MBX_REMEMBER, enable);
}

bool CMessageBoxDialog::OnInitDialog() {
  SetWindowText(m_strTitle);
  if (HasControl(IDC_MBX_REMEMBER) && (m_nStyle & ui::MBX_PRETICKED)) {
    CheckButton(IDC_MBX_REMEMBER, 1);
  }
  if (!(m_nStyle & ui::MBX_SILENT)) ui::MessageBeep(m_nStyle & ui::MB_ICONMASK);
  if (m_nStyle & ui::MB_TOPMOST) SetTopmost(true);
  if (m_remaining > 0) {
    // Has to come before the focus is set below, where a disabled default button is passed over.
    if (m_disableDuringCountDown) EnableButtons(false);
    SetTimer(kCountDownTimer, 1000);
  }
  if (m_defaultId != -1) {
    SetDefaultButton(m_defaultId);
    if (IsItemEnabled(m_defaultId)) SetFocusItem(m_defaultId);
    return false;
  }
  return true;
}

bool CMessageBoxDialog::OnCommand(int32_t id, ui::Notify code) {
  // The message text has id -1; neither it nor the check box ends the box, so both go to the base
  // class.
  if (code != ui::Notify::Clicked || id == -1 || id == IDC_MBX_REMEMBER) {
    return ui::Dialog::OnCommand(id, code);
  }
  if (id == ui::IDHELP && IsButton(id)) return true;  // the box stays open
  if (IsButton(id)) {
    EndWithAnswer(id);
    return true;
  }
  if (id == ui::IDCANCEL) {
    // Escape or the close box: the cancel id, when the set has one and no count-down holds
    // the box.
    if (!CountDownBlocks() && m_cancelId != -1) EndWithAnswer(m_cancelId);
    return true;
  }
  // Clicks with an id outside the set are taken here and not passed on, so they have no effect.
  return true;
}

// With SetTimeout(3, false) the default button has its plain label at first, then "OK = 2" and "OK
// = 1", and the third tick ends the box with the default id. When the buttons were disabled, the
// last tick enables them instead and puts the plain label back.
void CMessageBoxDialog::OnTimer(uint32_t id) {
  // A tick at zero must stop here: m_remaining is unsigned, and the decrement would wrap to
  // 4294967295.
  if (id != kCountDownTimer || m_remaining == 0) return;
  --m_remaining;
  if (m_remaining == 0) {
    KillTimer(kCountDownTimer);
    if (m_disableDuringCountDown) {
      EnableButtons(true);
    } else {
      EndWithAnswer(m_defaultId);
      return;
    }
  }
  if (m_defaultId == -1 || !HasControl(m_defaultId)) return;
  const std::string label = ButtonLabel(LabelOf(m_defaultId));
  SetItemText(m_defaultId, m_remaining > 0 ? CountDownLabel(label, m_remaining) : label);
}

void CMessageBoxDialog::EndWithAnswer(int32_t id) {
  // Read before EndDialog, while the check box is still there. A ticked box also stores an answer
  // that came from the count-down or Escape, as the default or cancel id.
  if (CanRemember() && HasControl(IDC_MBX_REMEMBER) && GetCheck(IDC_MBX_REMEMBER) != 0) {
    SettingMayStayUnsaved(WriteSettingInt(kMessageBoxesSection, MakeAnswerKey(m_nMessageId), id));
  }
  EndDialog(id);
}
