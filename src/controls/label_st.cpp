/*
 * Keeps a label's colours, font and link settings in members and copies them into the control's
 * look after each change. A click on a link either opens the label's text or reaches the dialog as
 * LabelClicked. The colour swatch does the same with a single colour and has no click handling of
 * its own.
 */
#include "controls/label_st.h"

#include "controls/button_st.h"
#include "ui/services.h"

CLabelST::CLabelST() : m_crText(ui::GetSysColor(ui::SysColor::WindowText)) {}

CLabelST& CLabelST::SetBkColor(ui::Color colour) {
  m_crBack = colour;
  UpdateLook();
  return *this;
}

CLabelST& CLabelST::SetTextColor(ui::Color colour) {
  m_crText = colour;
  UpdateLook();
  return *this;
}

CLabelST& CLabelST::SetText(const std::string& text) {
  SetWindowText(text);
  return *this;
}

CLabelST& CLabelST::SetFontBold(bool bold) {
  m_bBold = bold;
  UpdateLook();
  return *this;
}

CLabelST& CLabelST::SetFontUnderline(bool underline) {
  m_bUnderline = underline;
  UpdateLook();
  return *this;
}

CLabelST& CLabelST::SetFontSize(int points) {
  m_nPoints = points;
  UpdateLook();
  return *this;
}

CLabelST& CLabelST::SetTransparent(bool transparent) {
  m_bTransparent = transparent;
  UpdateLook();
  return *this;
}

CLabelST& CLabelST::SetLink(bool link, bool openWithShell) {
  m_bLink = link;
  m_bOpenWithShell = openWithShell;
  UpdateLook();
  return *this;
}

CLabelST& CLabelST::SetLinkCursor(bool hand) {
  m_bHandCursor = hand;
  UpdateLook();
  return *this;
}

// Writes all these fields together because they depend on each other: m_crBack is kept while the
// label is transparent, so SetTransparent(false) brings the earlier background back.
void CLabelST::UpdateLook() {
  ChangeLook([this](ui::ControlLook& look) {
    look.textColor = m_crText;
    // A transparent label shows the dialog under its text.
    look.backColor = m_bTransparent ? std::nullopt : m_crBack;
    look.bold = m_bBold;
    look.underline = m_bUnderline;
    look.points = m_nPoints;
    look.handCursor = m_bHandCursor;
    look.clickable = m_bLink;
  });
}

bool CLabelST::OnNotify(ui::Notify code) {
  if (code != ui::Notify::Clicked) return false;
  // Only a link hears clicks.
  if (!m_bLink) return true;
  if (m_bOpenWithShell) {
    OpenLink(GetWindowText());
  } else {
    GetDialog()->SendNotify(GetDlgCtrlID(), ui::Notify::LabelClicked);
  }
  // LabelClicked has been sent by now; false leaves the plain click to the dialog as well.
  return false;
}

void CColorStatic::PreSubclassWindow() {
  ChangeLook([this](ui::ControlLook& look) {
    look.swatch = true;
    look.swatchColor = m_color;
    look.handCursor = true;
  });
}

// Changes the colour alone; the swatch flag and the hand cursor come from PreSubclassWindow.
void CColorStatic::SetColor(ui::Color colour) {
  m_color = colour;
  ChangeLook([colour](ui::ControlLook& look) { look.swatchColor = colour; });
}
