#include "dialogs/dlg_notes.h"

#include <gtest/gtest.h>

#include <string>

#include "document/rimbo_doc.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using DlgNotes = CDlgNotes;

class NotesTest : public ::testing::Test {
 protected:
  ~NotesTest() override { EXPECT_EQ(m_ui.UnusedAnswers(), ""); }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
};

}  // namespace

// The notes open with the caret at their end; Tab types a tab where the caret is (over a
// selection) and keeps the focus; Enter does not close; OK writes the text, its line ends as
// CR LF.
TEST_F(NotesTest, TabTypesATabAndOkWritesTheNotes) {
  m_doc.m_strCompetitionNotes = "Ravito\r\nkm 5";
  DlgNotes dlg;
  dlg.SetDoc(&m_doc);
  m_ui.QueueDialog(DlgNotes::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Notes");
    EXPECT_EQ(d.GetItemText(ui::IDOK), "OK");
    EXPECT_EQ(d.GetItemText(ui::IDCANCEL), "Annuler");
    EXPECT_EQ(d.GetItemText(DlgNotes::IDC_NOTES), "Ravito\r\nkm 5");
    EXPECT_EQ(d.GetFocusItem(), DlgNotes::IDC_NOTES);
    EXPECT_EQ(d.GetEditSel(DlgNotes::IDC_NOTES), (platform::Point{12, 12}));
    EXPECT_NE(d.GetTemplate().controls[0].style & ui::CS_WANTTAB, 0u);
    EXPECT_TRUE(d.UserKey(DlgNotes::IDC_NOTES, ui::VK_TAB));
    EXPECT_EQ(d.GetItemText(DlgNotes::IDC_NOTES), "Ravito\r\nkm 5\t");
    EXPECT_EQ(d.GetFocusItem(), DlgNotes::IDC_NOTES);
    d.SetEditSel(DlgNotes::IDC_NOTES, 8, 10);  // "km" replaced
    EXPECT_TRUE(d.UserKey(DlgNotes::IDC_NOTES, ui::VK_TAB));
    EXPECT_EQ(d.GetItemText(DlgNotes::IDC_NOTES), "Ravito\r\n\t 5\t");
    EXPECT_EQ(d.GetEditSel(DlgNotes::IDC_NOTES), (platform::Point{9, 9}));
    EXPECT_FALSE(d.PressEnter()) << "Enter is a line break in the notes";
    EXPECT_FALSE(d.HasEnded());
    d.SetItemText(DlgNotes::IDC_NOTES, "ligne 1\nligne 2\t");  // as the window's edit gives it
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(m_doc.m_strCompetitionNotes, "ligne 1\r\nligne 2\t");
}

// Cancel leaves the notes and the modified state; empty notes open as an empty edit with the
// caret at the start.
TEST_F(NotesTest, CancelKeepsTheNotesAndEmptyNotesOpenEmpty) {
  DlgNotes dlg;
  dlg.SetDoc(&m_doc);
  m_doc.SetModifiedFlag(false);
  m_ui.QueueDialog(DlgNotes::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(DlgNotes::IDC_NOTES), "");
    EXPECT_EQ(d.GetEditSel(DlgNotes::IDC_NOTES), (platform::Point{0, 0}));
    EXPECT_TRUE(d.UserType(DlgNotes::IDC_NOTES, "brouillon"));
    EXPECT_TRUE(d.PressEscape());
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  EXPECT_EQ(m_doc.m_strCompetitionNotes, "");
  EXPECT_FALSE(m_doc.IsModified());
}
