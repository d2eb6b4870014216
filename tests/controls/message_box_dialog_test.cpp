/*
 * Checks how message boxes choose their buttons, how they end, and how answers are stored in the
 * settings file and reused. A test first queues what the user will do, either a bare answer or a
 * script that works on the open dialog, and then calls AppMessageBox or DoModal, which consumes
 * it. The backend is strict, so a box with nothing queued throws, and an answer left over fails
 * the test in TearDown. Silence is thus checked too: a call that succeeds with nothing queued has
 * shown no window.
 */
#include "controls/message_box_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "controls/app_message_box.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using namespace std::chrono_literals;
using ui::headless::HeadlessBackend;

constexpr uint32_t kRememberQuestion = ui::MBX_REMEMBER_QUESTION;

// A settings file in a fresh data root and a strict window system without a display.
class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The members are already built when SetUp runs, so the folder is asked for with the fresh
    // data root in place.
    m_ini = GetCommonDataFolder() + "/Rimbo.ini";
    g_strSettingsPath = m_ini;
    g_strAppTitle = "Rimbo";
  }
  void TearDown() override {
    // A queued answer that nobody asked for means an expected box never appeared, so it fails the
    // test even when the returned values were right.
    EXPECT_EQ(m_backend.UnusedAnswers(), "");
    g_strSettingsPath.clear();
  }
  std::string Stored(const std::string& key) {
    // The default text tells a key that is missing from one that holds a value.
    return ReadIniFileString("MessageBoxes", key, "<absent>", m_ini);
  }

  testkit::DataRoot m_root;
  std::string m_ini;
  HeadlessBackend m_backend;
  ui::ScopedBackend m_installed{m_backend};
};

TEST(MessageBoxStyle, ButtonsDefaultAndCancelOfEachSet) {
  using namespace ui;
  struct Case {
    uint32_t style;
    std::vector<int> buttons;
    int def;
    // -1 means no button answers for Escape, so such a box can only be left by one of its buttons.
    int cancel;
    const char* why;
  };
  // The default button is an index in steps of 0x100, counted from zero. 0x200 on Yes, No and Help
  // is index 2, so Help; 0x300 on Yes and No is index 3, past the end, so it falls back to the
  // first button.
  const Case kCases[] = {
      {MB_OK, {IDOK}, IDOK, IDOK, "OK alone is default and cancel"},
      {MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK, IDCANCEL, "OK/Cancel"},
      {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, IDABORT, -1, "set 2 has no cancel"},
      {MB_YESNOCANCEL | MBX_YES_ALL | MBX_NO_ALL,
       {IDYES, IDMBX_YESALL, IDNO, IDMBX_NOALL, IDCANCEL},
       IDYES,
       IDCANCEL,
       "to-all buttons right after Yes and No"},
      {MB_YESNO, {IDYES, IDNO}, IDYES, -1, "set 4 has no cancel"},
      {MB_YESNO | MBX_NO_ALL, {IDYES, IDNO, IDMBX_NOALL}, IDYES, -1, "no to all only"},
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL, "retry/cancel"},
      {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDCANCEL, IDCANCEL,
       "Cancel first, default and cancel"},
      {MBX_SET_CONTINUEABORT, {IDCONTINUE, IDABORT}, IDCONTINUE, -1, "set 7 has no cancel"},
      {MBX_SET_PASSPASSALLCANCEL, {IDMBX_PASS, IDMBX_PASSALL, IDCANCEL}, IDMBX_PASS, IDCANCEL,
       "pass set"},
      {MBX_SET_IGNOREIGNOREALLCANCEL, {IDIGNORE, IDMBX_IGNOREALL, IDCANCEL}, IDIGNORE, IDCANCEL,
       "ignore set"},
      {0xA, {IDOK}, IDOK, IDOK, "sets 10 to 15 act as OK"},
      {MB_OKCANCEL | MB_HELP, {IDOK, IDCANCEL, IDHELP}, IDOK, IDCANCEL, "help appended"},
      {MB_YESNO | 0x300, {IDYES, IDNO}, IDYES, -1, "0x300 on two buttons keeps the default"},
      {MB_YESNO | MB_HELP | 0x200, {IDYES, IDNO, IDHELP}, IDHELP, -1,
       "the help button counts among the buttons"},
      {MB_ABORTRETRYIGNORE | 0x100, {IDABORT, IDRETRY, IDIGNORE}, IDRETRY, -1, "second button"},
      {MB_ABORTRETRYIGNORE | 0x600, {IDABORT, IDRETRY, IDIGNORE}, IDABORT, -1,
       "0x600 and above: the first"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const MessageBoxButtons b = MessageBoxButtonsOfStyle(c.style);
    EXPECT_EQ(b.buttons, c.buttons);
    EXPECT_EQ(b.defaultId, c.def);
    EXPECT_EQ(b.cancelId, c.cancel);
    EXPECT_EQ(ButtonsOfStyle(c.style), c.buttons);
  }
}

TEST_F(MessageBoxTest, QueuedAnswerAnswersTheBoxAndTheLabelsComeFromTheTable) {
  // The script runs while AppMessageBox below is waiting, and its click on No is what lets that
  // call return.
  m_backend.QueueDialog(CMessageBoxDialog::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Rimbo");
    EXPECT_EQ(d.GetItemText(ui::IDYES), "&Oui");
    EXPECT_EQ(d.GetItemText(ui::IDNO), "&Non");
    EXPECT_EQ(d.GetItemText(CMessageBoxDialog::IDC_MBX_REMEMBER),
              "Ne plus poser cette &question.");
    EXPECT_EQ(d.GetDefaultButton(), ui::IDYES);
    EXPECT_EQ(d.GetFocusItem(), ui::IDYES);
    EXPECT_TRUE(d.UserClick(ui::IDNO));
  });
  EXPECT_EQ(AppMessageBox("Effacer ?", ui::MB_YESNO | ui::MB_ICONQUESTION | kRememberQuestion, 77),
            ui::IDNO);
  EXPECT_EQ(m_backend.Beeps(), (std::vector<uint32_t>{ui::MB_ICONQUESTION}));
  // The style only offers the check box; nothing is stored unless it is ticked when the box ends.
  EXPECT_EQ(Stored("77"), "<absent>") << "the box was not ticked";

  m_backend.QueueAnswer(ui::IDYES, "Effacer");
  EXPECT_EQ(AppMessageBox("Effacer ?", ui::MB_YESNO | kRememberQuestion, 77), ui::IDYES);
  // Two boxes were shown but one question is counted: a box answered by a script is not listed
  // among the questions.
  ASSERT_EQ(m_backend.Questions().size(), 1u);
  EXPECT_EQ(m_backend.Questions()[0].caption, "Rimbo");
}

TEST_F(MessageBoxTest, RememberedAnswerComesBackWithoutWindowOrSound) {
  for (int remembered : {ui::IDCANCEL, ui::IDOK}) {
    SCOPED_TRACE(remembered);
    EXPECT_TRUE(WriteSettingInt("MessageBoxes", "1234", remembered));
    // Strict backend: any window or question would throw.
    EXPECT_EQ(AppMessageBox("Fichier absent", 0x1000031, 1234), remembered);
    EXPECT_TRUE(m_backend.Beeps().empty());
    EXPECT_TRUE(m_backend.Questions().empty());
  }
  // A remembered answer is read only when the style asks for it.
  m_backend.QueueAnswer(ui::IDOK);
  // The loop left IDOK in the file, the same value as the queued answer, so the result alone
  // proves little. It is the TearDown check for unused answers that shows the box was really
  // asked.
  EXPECT_EQ(AppMessageBox("Fichier absent", ui::MB_OKCANCEL, 1234), ui::IDOK);
}

TEST_F(MessageBoxTest, TickedBoxAndEscapeStoreTheCancelAnswer) {
  m_backend.QueueDialog(CMessageBoxDialog::IDD, [](ui::Dialog& d) {
    EXPECT_TRUE(d.UserClick(CMessageBoxDialog::IDC_MBX_REMEMBER));
    EXPECT_TRUE(d.PressEscape());
  });
  EXPECT_EQ(AppMessageBox("Continuer ?", 0x1000031, 4321), ui::IDCANCEL);
  // The answer is stored as the decimal number of the button, 2 for IDCANCEL, under the message
  // number as key.
  EXPECT_EQ(Stored("4321"), "2");
  // Asked again: answered at once.
  EXPECT_EQ(AppMessageBox("Continuer ?", 0x1000031, 4321), ui::IDCANCEL);
  // Forgotten: asked again.
  ResetMessageBoxAnswers();
  EXPECT_EQ(Stored("4321"), "<absent>");
  m_backend.QueueAnswer(ui::IDOK);
  EXPECT_EQ(AppMessageBox("Continuer ?", 0x1000031, 4321), ui::IDOK);
}

TEST_F(MessageBoxTest, PreTickedBoxStoresTheDefaultOfAnEnter) {
  m_backend.QueueDialog(CMessageBoxDialog::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetCheck(CMessageBoxDialog::IDC_MBX_REMEMBER), 1);
    EXPECT_TRUE(d.PressEnter());
  });
  // The style names no button set, which gives OK alone, so Enter answers IDOK and the ticked box
  // stores it as 1.
  EXPECT_EQ(AppMessageBox("Info", ui::MBX_REMEMBER_MESSAGE | ui::MBX_PRETICKED | ui::MBX_SILENT,
                          55),
            ui::IDOK);
  EXPECT_EQ(Stored("55"), "1");
  EXPECT_TRUE(m_backend.Beeps().empty()) << "silent box";
}

TEST_F(MessageBoxTest, EnterOnAFocusedButtonPressesThatButton) {
  m_backend.QueueDialog(CMessageBoxDialog::IDD, [](ui::Dialog& d) {
    // Yes is the default here, but Enter goes to the button that has the focus, so the answer is
    // No.
    EXPECT_TRUE(d.UserFocus(ui::IDNO));
    EXPECT_TRUE(d.PressEnter());
  });
  EXPECT_EQ(AppMessageBox("Quitter ?", ui::MB_YESNOCANCEL), ui::IDNO);
}

TEST_F(MessageBoxTest, WithoutCancelIdEscapeAndCloseBoxDoNothing) {
  // Built directly rather than through AppMessageBox, so that the template can be looked at before
  // the box runs.
  CMessageBoxDialog box(nullptr, "Oui ou non ?", "", ui::MB_YESNO, 0);
  EXPECT_FALSE(box.GetTemplate().closeBox);
  m_backend.QueueDialog(CMessageBoxDialog::IDD, [](ui::Dialog& d) {
    d.PressEscape();
    EXPECT_FALSE(d.HasEnded());
    // Escape left the box open, so the script has to click a button for DoModal to return.
    EXPECT_TRUE(d.UserClick(ui::IDYES));
  });
  EXPECT_EQ(box.DoModal(), ui::IDYES);
}

TEST_F(MessageBoxTest, HelpButtonKeepsTheBoxOpen) {
  m_backend.QueueDialog(CMessageBoxDialog::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(ui::IDHELP), "&Aide");
    EXPECT_TRUE(d.UserClick(ui::IDHELP));
    EXPECT_FALSE(d.HasEnded());
    // Help gives no answer, so the script still needs Escape to end the box.
    EXPECT_TRUE(d.PressEscape());
  });
  EXPECT_EQ(AppMessageBox("Aide ?", ui::MB_OK | ui::MB_HELP), ui::IDOK)
      << "Escape on an OK box answers OK";
}

TEST_F(MessageBoxTest, CountDownShowsTheSecondsThenPressesTheDefault) {
  m_backend.QueueDialog(CMessageBoxDialog::IDD, [this](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(ui::IDOK), "&Ok");
    // Time moves only when the script advances it. The label starts without a number, shows 2 and
    // 1 after the first two seconds, and the third second presses OK.
    m_backend.AdvanceTime(1s);
    EXPECT_EQ(d.GetItemText(ui::IDOK), "&Ok = 2");
    m_backend.AdvanceTime(1s);
    EXPECT_EQ(d.GetItemText(ui::IDOK), "&Ok = 1");
    EXPECT_FALSE(d.HasEnded());
    m_backend.AdvanceTime(1s);
    EXPECT_TRUE(d.HasEnded());
  });
  EXPECT_EQ(AppMessageBox("Départ dans 3 s", ui::MB_OK, 0, 3), ui::IDOK);
}

TEST_F(MessageBoxTest, CountDownWithDisabledButtonsHoldsTheBox) {
  CMessageBoxDialog box(nullptr, "Patientez", "", ui::MB_OKCANCEL | ui::MBX_REMEMBER_MESSAGE, 9);
  // Set before the template is read, because the fit texts carry the full count: "&Ok = 2" needs
  // more room than the plain "&Ok" that returns at the end.
  box.SetTimeout(2, true);
  EXPECT_EQ(box.GetTemplate().buttonFitTexts,
            (std::vector<std::string>{"&Ok = 2", "&Annuler = 2"}));
  m_backend.QueueDialog(CMessageBoxDialog::IDD, [this](ui::Dialog& d) {
    EXPECT_FALSE(d.IsItemEnabled(ui::IDOK));
    EXPECT_FALSE(d.IsItemEnabled(CMessageBoxDialog::IDC_MBX_REMEMBER));
    // Escape, Enter and a click are all tried during the wait, and none may end the box. With this
    // flag the end of the count gives the buttons back instead of pressing the default.
    d.PressEscape();
    d.PressEnter();
    EXPECT_FALSE(d.UserClick(ui::IDCANCEL));
    EXPECT_FALSE(d.HasEnded());
    m_backend.AdvanceTime(1s);
    EXPECT_EQ(d.GetItemText(ui::IDOK), "&Ok = 1");
    m_backend.AdvanceTime(1s);
    EXPECT_TRUE(d.IsItemEnabled(ui::IDOK));
    EXPECT_TRUE(d.IsItemEnabled(CMessageBoxDialog::IDC_MBX_REMEMBER));
    EXPECT_EQ(d.GetItemText(ui::IDOK), "&Ok");
    m_backend.AdvanceTime(5s);
    EXPECT_FALSE(d.HasEnded()) << "the box stays open once the buttons are back";
    EXPECT_TRUE(d.PressEscape());
  });
  EXPECT_EQ(box.DoModal(), ui::IDCANCEL);
}

// Without a message number the answer was once filed under a checksum of the text, shared by
// every one-letter text and the empty text: one question then answered another.
TEST_F(MessageBoxTest, WithoutMessageNumberNothingIsRemembered) {
  // A cancel answer is planted under key 0. If a box without a number looked there, it would
  // return IDCANCEL instead of the IDOK expected below, and if it stored its answer, the 2 would
  // change.
  EXPECT_TRUE(WriteSettingInt("MessageBoxes", "0", ui::IDCANCEL));
  CMessageBoxDialog box(nullptr, "a", "", ui::MB_OKCANCEL | ui::MBX_REMEMBER_QUESTION |
                                              ui::MBX_PRETICKED, 0);
  EXPECT_FALSE(box.CanRemember());
  EXPECT_EQ(box.MakeAnswerKey(0), "");
  m_backend.QueueDialog(CMessageBoxDialog::IDD, [](ui::Dialog& d) {
    EXPECT_FALSE(d.HasControl(CMessageBoxDialog::IDC_MBX_REMEMBER)) << "no check box";
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  EXPECT_EQ(box.DoModal(), ui::IDOK);
  m_backend.QueueAnswer(ui::IDOK, "b");
  EXPECT_EQ(AppMessageBox("b", ui::MB_OKCANCEL | ui::MBX_REMEMBER_QUESTION), ui::IDOK);
  EXPECT_EQ(Stored("0"), "2") << "nothing else written";
}

TEST_F(MessageBoxTest, FromIdTakesTheStringOrSaysItIsMissing) {
  m_backend.QueueAnswer(ui::IDOK);
  m_backend.QueueAnswer(ui::IDOK);
  AppMessageBoxFromId(33157, ui::MB_OK, 0);
  AppMessageBoxFromId(99999, ui::MB_OK, 0);
  ASSERT_EQ(m_backend.Questions().size(), 2u);
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the text.
  EXPECT_EQ(m_backend.Questions()[0].text.rfind("Vous avez lanc", 0), 0u);
  EXPECT_EQ(m_backend.Questions()[1].text, "<unknown message text>");
}

TEST_F(MessageBoxTest, WorkerGetsTheRememberedAnswerOrTheDefaultAndTheBoxWaitsForTheUi) {
  EXPECT_TRUE(WriteSettingInt("MessageBoxes", "31", ui::IDNO));
  int remembered = 0, unknown = 0;
  // The worker must not wait for a box: the posted calls run only after the join, so waiting for
  // an answer would hang here. Q1 returns its stored No, and Q2, with nothing stored, returns its
  // default, the second button, also No.
  std::thread([&] {
    remembered = AppMessageBox("Q1", ui::MB_YESNO | kRememberQuestion, 31);
    unknown = AppMessageBox("Q2", ui::MB_YESNO | ui::MB_DEFBUTTON2 | kRememberQuestion, 32);
  }).join();
  EXPECT_EQ(remembered, ui::IDNO);
  EXPECT_EQ(unknown, ui::IDNO);
  m_backend.QueueAnswer(ui::IDYES, "Q2");
  // Only Q2 was posted, since Q1 was settled from the file. Its box appears now, long after the
  // worker got its answer, so the Yes given here cannot change what was returned.
  EXPECT_EQ(m_backend.RunPostedCalls(), 1u);
  EXPECT_EQ(m_backend.Questions().size(), 1u);
}

}  // namespace
