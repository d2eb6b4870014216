#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialog.h"

// The program's message box: an icon, the text, a check box that remembers the answer of a
// numbered message, and a row of buttons chosen by the style word (ui_types.h), with an
// optional count-down on the default button.

/// Settings section of the remembered answers: key = the message number, value = the button.
inline constexpr const char* kMessageBoxesSection = "MessageBoxes";

class CMessageBoxDialog : public ui::Dialog {
 public:
  /// One button: its id and the string number of its label.
  struct MSGBOXBTN {
    int32_t nID;
    int32_t nLabelID;
  };

  enum : int32_t {
    IDD = 281,
    IDC_MBX_REMEMBER = 19,  // the check box
  };
  static constexpr uint32_t kCountDownTimer = 2201;

  /// Empty title: the application's title.
  CMessageBoxDialog(ui::Window* pParent, std::string strMessage, std::string strTitle,
                    uint32_t nStyle, uint32_t nMessageId);
  /// Text and title from the string table (title 0: the application's title).
  CMessageBoxDialog(ui::Window* pParent, int nMessageStrId, int nTitleStrId, uint32_t nStyle,
                    uint32_t nMessageId);

  /// Arms a count-down of `seconds` that presses the default button, or with `disableButtons`
  /// keeps every button and the check box disabled until it runs out.
  void SetTimeout(uint32_t seconds, bool disableButtons);
  /// The remembered answer when there is one, else the button that ended the box.
  int DoModal();
  /// The remembered answer of this box, nothing when none is stored or none may be.
  std::optional<int> RememberedAnswer() const { return RememberedAnswerOf(m_nStyle, m_nMessageId); }
  /// The same for any style word and message number; callable from any thread.
  static std::optional<int> RememberedAnswerOf(uint32_t nStyle, uint32_t nMessageId);
  /// Whether a box may remember its answer: a remember bit and a message number.
  static bool CanRemember(uint32_t nStyle, uint32_t nMessageId);
  bool CanRemember() const { return CanRemember(m_nStyle, m_nMessageId); }
  /// Settings key of the remembered answer: the message number; empty without one.
  static std::string MakeAnswerKey(uint32_t nMessageId);

  const std::vector<MSGBOXBTN>& GetButtons() const { return m_buttons; }
  int32_t GetDefaultId() const { return m_defaultId; }
  int32_t GetCancelId() const { return m_cancelId; }
  uint32_t GetRemainingSeconds() const { return m_remaining; }
  /// The label of a button as the string table gives it.
  static std::string ButtonLabel(int32_t nLabelID);

  const ui::QuestionDesc* GetQuestion() const override { return &m_question; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int32_t id, ui::Notify code) override;
  void OnTimer(uint32_t id) override;

 private:
  void BuildButtons();
  ui::DialogTemplate BuildTemplate() const;
  bool IsButton(int32_t id) const;
  bool CountDownBlocks() const { return m_disableDuringCountDown && m_remaining > 0; }
  void EnableButtons(bool enable);
  /// Every way of closing ends here: stores the answer when the box is ticked.
  void EndWithAnswer(int32_t id);

  std::string m_strMessage;
  std::string m_strTitle;
  uint32_t m_nStyle;
  uint32_t m_nMessageId;
  ui::Window* m_pParent;
  uint32_t m_remaining = 0;
  bool m_disableDuringCountDown = false;
  std::vector<MSGBOXBTN> m_buttons;
  int32_t m_defaultId = -1;
  int32_t m_cancelId = -1;
  ui::QuestionDesc m_question;
};
