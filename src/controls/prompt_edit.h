#pragma once

#include <optional>
#include <string>

#include "controls/dlg_control.h"
#include "ui/ui_types.h"

/// An edit that shows a prompt while it is empty and has not the focus. The prompt is the
/// edit's text while shown: callers read IsPromptShown and GetTrimmedText.
class CPromptEdit : public CDlgControl {
 public:
  /// Colour kinds of the prompt: 0 window text, 1 highlight, 2 grey text, 3 hot-light.
  explicit CPromptEdit(std::string prompt = {}, bool restoreWhenEmpty = true, int colourKind = 0);

  virtual void SetPromptText(const std::string& prompt);
  virtual void SetPromptColor(int colourKind);
  /// The text, trimmed of white space, is the prompt (an empty box shows an empty prompt).
  virtual bool IsPromptShown() const;
  /// The trimmed text and its length; 0 and `text` untouched for an empty box.
  virtual int GetTrimmedText(std::string& text) const;

  const std::string& GetPromptText() const { return m_strPrompt; }
  ui::Color GetPromptColor() const { return m_crPrompt; }

 protected:
  void PreSubclassWindow() override;
  bool OnNotify(ui::Notify code) override;
  /// The text colour follows the focus only: the prompt colour whenever the box has not the
  /// focus, whatever it holds.
  void UpdateColour();

 private:
  std::string m_strPrompt;
  bool m_bRestoreWhenEmpty;
  int m_nColourKind;
  ui::Color m_crPrompt = 0;
};

/// Actions of a click on the icon of a CIconEdit.
inline constexpr int ICON_ACTION_NONE = 0;
inline constexpr int ICON_ACTION_NOTIFY = 1;  // the dialog gets IconClicked
inline constexpr int ICON_ACTION_EMPTY = 2;   // the box is emptied
inline constexpr int ICON_ACTION_ENTER = 3;   // the dialog's Enter: its default button acts

/// The small picture button at the right end of a CIconEdit; its tooltip is set once.
class CIconWnd {
 public:
  void SetIcon(const ui::Picture& icon) { m_icon = icon; }
  const ui::Picture& GetIcon() const { return m_icon; }
  /// The first text stays: later texts do not replace it.
  void SetTooltip(const char* text);
  const std::string& GetTooltip() const { return m_strTooltip; }

 private:
  ui::Picture m_icon;
  std::string m_strTooltip;
  bool m_bHasTool = false;
};

/// A prompt edit with an icon at its right end; a click on the icon notifies the dialog,
/// empties the box or presses Enter.
class CIconEdit : public CPromptEdit {
 public:
  CIconEdit() : CPromptEdit(std::string(), true, 0) {}
  /// The built-in picture `iconId`; false when there is none.
  bool SetIcon(int32_t iconId);
  void SetIcon(const ui::Picture& icon);
  void SetIconAction(int action) { m_nAction = action; }
  void SetIconTooltip(const char* text);
  const CIconWnd& GetIconWnd() const { return m_wndIcon; }

 protected:
  void PreSubclassWindow() override;
  bool OnNotify(ui::Notify code) override;

 private:
  void UpdateIcon();

  CIconWnd m_wndIcon;
  int m_nAction = ICON_ACTION_NONE;
};

/// An edit shown with black text on its own background colour.
class CReadOnlyEdit : public CDlgControl {
 public:
  void SetBkColor(ui::Color colour);

 protected:
  void PreSubclassWindow() override;

 private:
  std::optional<ui::Color> m_crBack;
};
