#include "dialogs/dlg_get_label.h"

#include <gtest/gtest.h>

#include <string>

#include "dialogs/dlg_team.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

class PromptTest : public ::testing::Test {
 protected:
  PromptTest() {
    CDlgGetLabel::ForgetPosition();
    CDlgGetBibNumber::ForgetPosition();
    g_bLangFR = true;
  }
  ~PromptTest() override {
    g_bLangFR = m_bWasFrench;
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  // The bib dialog with `typed` in its field and OK pressed; the end code, the bib, and
  // whether it stayed open with a balloon at the field.
  struct BibResult {
    int code;
    int32_t bib;
    bool refused;
  };
  BibResult TypeBib(const std::string& typed, int32_t initial = 7) {
    CDlgGetBibNumber dlg;
    dlg.m_nBib = initial;
    bool refused = false;
    const size_t balloons = m_ui.Popups().size();
    m_ui.QueueDialog(CDlgGetBibNumber::IDD, [&](ui::Dialog& d) {
      EXPECT_EQ(d.GetItemText(CDlgGetBibNumber::IDC_BIB), std::to_string(initial));
      d.UserType(CDlgGetBibNumber::IDC_BIB, typed);
      d.PressEnter();
      if (!d.HasEnded()) {
        refused = m_ui.Popups().size() == balloons + 1;
        d.PressEscape();
      }
    });
    const int code = dlg.DoModal();
    return {code, dlg.m_nBib, refused};
  }

  const bool m_bWasFrench = g_bLangFR;
  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
};

}  // namespace

// The prompt shows its caption and value, in clear unless asked to mask, and gives back the
// text typed without the blanks around it; Cancel keeps the value as it was.
TEST_F(PromptTest, LabelPromptTrimsAndMasksOnlyPasswords) {
  CDlgGetLabel dlg;
  dlg.SetTitle("Saisissez la valeur pour Club");
  dlg.SetValue("ligne 1\nligne 2");
  m_ui.QueueDialog(CDlgGetLabel::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Saisissez la valeur pour Club");
    EXPECT_EQ(d.GetItemText(CDlgGetLabel::IDC_VALUE), "ligne 1\r\nligne 2");
    EXPECT_EQ(d.GetItemText(CDlgGetLabel::IDC_LABEL), "");
    EXPECT_FALSE(d.IsPasswordMode(CDlgGetLabel::IDC_VALUE)) << "typed text shows in clear";
    EXPECT_EQ(d.GetItemText(ui::IDOK), "OK");
    EXPECT_EQ(d.GetItemText(ui::IDCANCEL), "Annuler");
    d.UserType(CDlgGetLabel::IDC_VALUE, "  \tAC Lyon  ");
    d.PressEnter();
  });
  ASSERT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.GetValue(), "AC Lyon");
  EXPECT_EQ(dlg.GetValue(), "AC Lyon");

  CDlgGetLabel password;
  password.SetPasswordMode();
  m_ui.QueueDialog(CDlgGetLabel::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "<Get Label>") << "no title given";
    EXPECT_TRUE(d.IsPasswordMode(CDlgGetLabel::IDC_VALUE));
    d.UserType(CDlgGetLabel::IDC_VALUE, " secret ");
    d.PressEscape();
  });
  EXPECT_EQ(password.DoModal(), ui::IDCANCEL);
  EXPECT_EQ(password.GetValue(), "");
}

// The prompt as the program's commands open it, through the object dialogs.
TEST_F(PromptTest, ThePromptOfTheObjectDialogs) {
  CObjectDialogs dialogs;
  m_ui.QueueDialog(CDlgGetLabel::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Entrez votre mot de passe administrateur");
    EXPECT_TRUE(d.IsPasswordMode(CDlgGetLabel::IDC_VALUE));
    d.UserType(CDlgGetLabel::IDC_VALUE, " s3cret ");
    d.PressEnter();
  });
  EXPECT_EQ(dialogs.AskText("Entrez votre mot de passe administrateur", "", true), "s3cret");
  m_ui.QueueDialog(CDlgGetLabel::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(CDlgGetLabel::IDC_VALUE), "AC");
    d.PressEscape();
  });
  EXPECT_EQ(dialogs.AskText("Saisissez la valeur pour Club", "AC", false), std::nullopt);
}

// A long initial value is no buffer's size: it comes back whole.
TEST_F(PromptTest, LabelPromptTakesALongValueWhole) {
  const std::string longValue(5000, 'x');
  CDlgGetLabel dlg;
  dlg.SetValue(longValue);
  m_ui.QueueDialog(CDlgGetLabel::IDD, [](ui::Dialog& d) { d.PressEnter(); });
  ASSERT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.GetValue(), longValue);
}

// Every prompt of the run opens at the point of the first, centred on the work area, even when
// the user moved one.
TEST_F(PromptTest, LabelPromptOpensAtTheSamePointEveryTime) {
  platform::Point first{};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    CDlgGetLabel dlg;
    m_ui.QueueDialog(CDlgGetLabel::IDD, [&](ui::Dialog& d) {
      const platform::Rect r = d.GetWindowRect();
      if (i == 0) {
        const platform::Rect area = ui::GetWorkArea();
        EXPECT_EQ(r.left, area.left + (area.Width() - r.Width()) / 2);
        EXPECT_EQ(r.top, area.top + (area.Height() - r.Height()) / 2);
        first = {r.left, r.top};
      } else {
        EXPECT_EQ(r.left, first.x);
        EXPECT_EQ(r.top, first.y);
      }
      platform::Rect moved = r;
      moved.MoveTo(10 + i, 20 + i);
      d.MoveWindow(moved);
      static_cast<void>(i == 1 ? d.PressEscape() : d.PressEnter());
    });
    static_cast<void>(dlg.DoModal());
  }
}

// The bib field: a whole number from 0 to 65535; empty is 0. A bib that does not fit the 16-bit
// field is refused at the field, never cut (65578 would become bib 42, another runner).
TEST_F(PromptTest, BibPromptTakesOnlyBibsThatFit) {
  struct Case {
    const char* typed;
    bool accepted;
    int32_t bib;
  };
  const Case cases[] = {
      {"", true, 0},      {"0", true, 0},          {"42", true, 42},
      {"65535", true, 65535}, {"65536", false, 7}, {"65578", false, 7},
      {"70000", false, 7}, {"-3", false, 7},       {"12a", false, 7},
      {"99999999999999999999", false, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const BibResult r = TypeBib(c.typed);
    EXPECT_EQ(r.code, c.accepted ? ui::IDOK : ui::IDCANCEL);
    EXPECT_EQ(r.refused, !c.accepted) << "a balloon at the field";
    EXPECT_EQ(r.bib, c.bib);
  }
  const BibResult big = TypeBib("70000");
  ASSERT_FALSE(m_ui.Popups().empty());
  EXPECT_NE(m_ui.Popups().back().text.find("65535"), std::string::npos);
  EXPECT_EQ(big.code, ui::IDCANCEL);
}

// What the bib dialog shows, and its place: centred at first, then where it was left, after
// OK as after Cancel.
TEST_F(PromptTest, BibPromptShowsItsTextsAndKeepsItsPlace) {
  CDlgGetBibNumber dlg;
  m_ui.QueueDialog(CDlgGetBibNumber::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Dossard de contrôle");
    std::string texts;
    for (const ui::ControlState& c : d.GetControls()) texts += c.desc.text + "|";
    EXPECT_NE(texts.find("Numéro de dossard :"), std::string::npos);
    EXPECT_NE(texts.find("Mettez 0 pour supprimer le dossard de contrôle."), std::string::npos);
    EXPECT_NE(texts.find("Saisissez ici le numéro de dossard associé au temps sélectionné."),
              std::string::npos);
    const platform::Rect r = d.GetWindowRect();
    const platform::Rect screen = ui::GetScreenRect();
    EXPECT_EQ(r.left, (screen.Width() - r.Width()) / 2);
    platform::Rect moved = r;
    moved.MoveTo(300, 100);
    d.MoveWindow(moved);
    d.PressEscape();
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  CDlgGetBibNumber again;
  m_ui.QueueDialog(CDlgGetBibNumber::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowRect().left, 300);
    EXPECT_EQ(d.GetWindowRect().top, 100);
    d.PressEnter();
  });
  EXPECT_EQ(again.DoModal(), ui::IDOK);
}
