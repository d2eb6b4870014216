#pragma once

#include <optional>
#include <string>

#include "controls/dlg_control.h"
#include "ui/ui_types.h"

/// A static text with its own colours and font, and an optional link: a click opens the text
/// with the desktop's program, or tells the dialog (LabelClicked). Setters chain.
class CLabelST : public CDlgControl {
 public:
  CLabelST();
  virtual CLabelST& SetBkColor(ui::Color colour);
  virtual CLabelST& SetTextColor(ui::Color colour);
  virtual CLabelST& SetText(const std::string& text);
  virtual CLabelST& SetFontBold(bool bold);
  virtual CLabelST& SetFontUnderline(bool underline);
  virtual CLabelST& SetFontSize(int points);
  virtual CLabelST& SetTransparent(bool transparent);
  /// `link`: clicks reach the label; `openWithShell`: a click opens the text, else the dialog
  /// gets LabelClicked.
  virtual CLabelST& SetLink(bool link, bool openWithShell);
  /// A hand cursor over the label.
  virtual CLabelST& SetLinkCursor(bool hand);

  bool IsLink() const { return m_bLink; }
  bool IsBold() const { return m_bBold; }
  bool IsUnderline() const { return m_bUnderline; }
  int GetFontSize() const { return m_nPoints; }
  ui::Color GetTextColor() const { return m_crText; }
  std::optional<ui::Color> GetBkColor() const { return m_crBack; }
  bool IsTransparent() const { return m_bTransparent; }

 protected:
  void PreSubclassWindow() override { UpdateLook(); }
  bool OnNotify(ui::Notify code) override;

 private:
  void UpdateLook();

  ui::Color m_crText = 0;
  std::optional<ui::Color> m_crBack;
  bool m_bBold = false;
  bool m_bUnderline = false;
  int m_nPoints = 0;
  bool m_bTransparent = false;
  bool m_bLink = false;
  bool m_bOpenWithShell = false;
  bool m_bHandCursor = false;
};

/// A colour swatch: the control filled with one colour, outlined in black, a hand cursor over it.
class CColorStatic : public CDlgControl {
 public:
  void SetColor(ui::Color colour);
  ui::Color GetColor() const { return m_color; }

 protected:
  void PreSubclassWindow() override;

 private:
  ui::Color m_color = 0;
};
