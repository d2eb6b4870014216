/*
 * Shows a prompt inside an edit box as ordinary window text: it is removed when the box gets the
 * focus or a click, and put back when the focus leaves. No flag records that the prompt is
 * showing; the text is compared with it, so typing the prompt itself counts as no input. The icon
 * edit handles clicks on its icon and leaves other notifications to the prompt logic. The
 * read-only edit just applies its colours.
 */
#include "controls/prompt_edit.h"

#include "services/masked_bitmap.h"
#include "services/text_utils.h"
#include "ui/services.h"

namespace {

ui::Color ColourOfKind(int kind) {
  switch (kind) {
    case 1:
      return ui::GetSysColor(ui::SysColor::Highlight);
    case 2:
      return ui::GetSysColor(ui::SysColor::GrayText);
    case 3:
      return ui::Rgb(0, 102, 204);  // hot-light: the colour of links
    default:
      return ui::GetSysColor(ui::SysColor::WindowText);
  }
}

}  // namespace

// The colour is looked up once and kept; only SetPromptColor looks it up again.
CPromptEdit::CPromptEdit(std::string prompt, bool restoreWhenEmpty, int colourKind)
    : m_strPrompt(std::move(prompt)),
      m_bRestoreWhenEmpty(restoreWhenEmpty),
      m_nColourKind(colourKind),
      m_crPrompt(ColourOfKind(colourKind)) {}

// The text the control already has becomes the prompt, in place of the constructor's.
void CPromptEdit::PreSubclassWindow() {
  m_strPrompt = GetWindowText();
  UpdateColour();
}

void CPromptEdit::SetPromptText(const std::string& prompt) {
  m_strPrompt = prompt;
  // The comparison already uses the new prompt, so any other text in the box is replaced; set the
  // prompt before filling the box.
  if (IsAttached() && !IsPromptShown()) SetWindowText(prompt);
}

void CPromptEdit::SetPromptColor(int colourKind) {
  m_nColourKind = colourKind;
  m_crPrompt = ColourOfKind(colourKind);
  UpdateColour();
}

bool CPromptEdit::IsPromptShown() const {
  std::string text = GetWindowText();
  return TrimWhiteSpace(text) == m_strPrompt;
}

// An empty box returns 0 and leaves text as it was; a box of blanks also returns 0 but empties
// text.
int CPromptEdit::GetTrimmedText(std::string& text) const {
  std::string box = GetWindowText();
  if (box.empty()) return 0;
  text = std::string(TrimWhiteSpace(box));
  return static_cast<int>(text.size());
}

// Focus alone decides the colour, so this runs again after each focus change.
void CPromptEdit::UpdateColour() {
  if (!IsAttached()) return;
  bool focused = GetDialog()->GetFocusItem() == GetDlgCtrlID();
  ui::Color colour = focused ? ui::GetSysColor(ui::SysColor::WindowText) : m_crPrompt;
  ChangeLook([colour](ui::ControlLook& look) { look.textColor = colour; });
}

bool CPromptEdit::OnNotify(ui::Notify code) {
  switch (code) {
    case ui::Notify::SetFocus:
    case ui::Notify::Clicked:
      if (IsPromptShown()) SetWindowText(std::string());
      break;
    case ui::Notify::KillFocus: {
      std::string trimmed;
      // Without m_bRestoreWhenEmpty, a box left empty stays empty.
      if (IsPromptShown() || (m_bRestoreWhenEmpty && GetTrimmedText(trimmed) == 0)) {
        SetWindowText(m_strPrompt);
      }
      break;
    }
    default:
      return false;
  }
  UpdateColour();
  return false;
}

// The first text that is not null stays; later calls change nothing.
void CIconWnd::SetTooltip(const char* text) {
  if (!text || m_bHasTool) return;
  m_strTooltip = text;
  m_bHasTool = true;
}

void CIconEdit::PreSubclassWindow() {
  // The prompt comes from SetPromptText, not from the box's text.
  UpdateColour();
  UpdateIcon();
}

bool CIconEdit::SetIcon(int32_t iconId) {
  MaskedBitmap image;
  // On failure the previous icon stays.
  if (!MaskedBitmapLoadResource(image, iconId)) return false;
  SetIcon(image.GetPicture());
  return true;
}

void CIconEdit::SetIcon(const ui::Picture& icon) {
  m_wndIcon.SetIcon(icon);
  UpdateIcon();
}

void CIconEdit::SetIconTooltip(const char* text) {
  m_wndIcon.SetTooltip(text);
  UpdateIcon();
}

void CIconEdit::UpdateIcon() {
  ChangeLook([this](ui::ControlLook& look) {
    look.editIcon = m_wndIcon.GetIcon();
    look.editIconTooltip = m_wndIcon.GetTooltip();
  });
}

bool CIconEdit::OnNotify(ui::Notify code) {
  if (code != ui::Notify::IconClicked) return CPromptEdit::OnNotify(code);
  // Returning true keeps the click from the dialog, which is also what happens for an action not
  // listed here.
  switch (m_nAction) {
    case ICON_ACTION_NOTIFY:
      return false;  // the dialog hears of it
    case ICON_ACTION_EMPTY:
      // Emptied, not prompted: the prompt comes back when the box loses the focus.
      SetWindowText(std::string());
      return true;
    case ICON_ACTION_ENTER:
      GetDialog()->PressEnter();
      return true;
    default:
      return true;
  }
}

void CReadOnlyEdit::PreSubclassWindow() {
  if (!m_crBack) return;
  ui::Color back = *m_crBack;
  ChangeLook([back](ui::ControlLook& look) {
    look.textColor = ui::Rgb(0, 0, 0);
    look.backColor = back;
  });
}

void CReadOnlyEdit::SetBkColor(ui::Color colour) {
  m_crBack = colour;
  // Applies the colour through the same code as attaching does, with black text.
  PreSubclassWindow();
}
