/*
 * Checks the dialog that asks for a detector id before times are exported as a detection file. Ask
 * queues a script and calls AskDetectorId, which opens the dialog and returns the id, or nothing
 * after Cancel. A confirmed id is also kept in the setting "LastExportAsDetectionsDetector", which
 * decides what the next opening proposes. The last test installs AskDetectorId as the prompt of
 * the export command and follows the id into the written file.
 */
#include "dialogs/dlg_doz_id_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../operations/export_fixture.h"
#include "operations/runner_exports.h"
#include "services/settings.h"

namespace {

using DlgDozIdInput = CDlgDozIdInput;
using optest::Hms;

class DozIdInputTest : public optest::ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    // The "31" at the head of the list and in the exported lines comes from this global.
    g_strClassicDetector = "31";
  }
  void TearDown() override {
    // The export test installs a prompt that is not part of the fixture object; without this it
    // would stay in place for later tests.
    SetDetectorIdPrompt({});
    ExportTest::TearDown();
  }

  // The chooser as the export opens it, played by `play`.
  std::optional<std::string> Ask(std::function<void(ui::Dialog&)> play) {
    // The script runs inside the AskDetectorId call on the next line. Scripts may therefore
    // capture a test's locals by reference: those are still alive when the script is played.
    m_ui.QueueDialog(DlgDozIdInput::IDD, std::move(play));
    return AskDetectorId(m_doc);
  }
};

}  // namespace

TEST_F(DozIdInputTest, ShowsTheElevenDetectorsAndOpensOnTheClassicOneFirst) {
  const std::optional<std::string> id = Ask([](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Export en fichier de détections");
    ASSERT_EQ(d.GetCount(DlgDozIdInput::IDC_DETECTOR), 11);
    // A line is the id followed by five blanks, and only the classic detector has a label after
    // them. The trailing blanks are part of the text, so a returned id has to be cut out of its
    // line.
    const std::vector<std::string> expected = {"31     CLASSIC", "10     ", "11     ", "12     ",
                                               "13     ",        "14     ", "20     ", "21     ",
                                               "22     ",        "23     ", "24     "};
    for (int32_t i = 0; i < 11; ++i)
      EXPECT_EQ(d.GetString(DlgDozIdInput::IDC_DETECTOR, i), expected[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(d.GetCurSel(DlgDozIdInput::IDC_DETECTOR), 0);
    EXPECT_EQ(d.GetItemText(DlgDozIdInput::IDC_DETECTOR), "31     CLASSIC");
    EXPECT_TRUE(d.HasControl(ui::IDOK));
    EXPECT_TRUE(d.HasControl(ui::IDCANCEL));
    d.PressEscape();
  });
  EXPECT_FALSE(id.has_value());
  // The fallback "-" would be replaced by any stored value, even an empty one.
  EXPECT_EQ(GetSettingString("Settings", "LastExportAsDetectionsDetector", "-"), "-")
      << "Cancel stores nothing";
}

// Each choice is returned as one word and proposed again at the next opening.
TEST_F(DozIdInputTest, TheChoiceIsOneWordAndReopensSelected) {
  struct Case {
    int32_t line;
    const char* returned;
    int32_t reopened;
  };
  const Case cases[] = {
      {3, "12", 3},  // "12     "
      {0, "31", 0},  // "31     CLASSIC": its first word, not the label with its blanks
      {10, "24", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.returned);
    const std::optional<std::string> id = Ask([&](ui::Dialog& d) {
      EXPECT_TRUE(d.UserSelect(DlgDozIdInput::IDC_DETECTOR, c.line));
      d.PressEnter();
    });
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, c.returned);
    EXPECT_EQ(GetSettingString("Settings", "LastExportAsDetectionsDetector", ""), c.returned);
    // The second opening only looks at the selection and leaves by Escape, so the stored id does
    // not change.
    Ask([&](ui::Dialog& d) {
      EXPECT_EQ(d.GetCurSel(DlgDozIdInput::IDC_DETECTOR), c.reopened);
      d.PressEscape();
    });
  }
}

TEST_F(DozIdInputTest, AnIdThatTheDetectionLinesCannotCarryIsRefusedWithABalloon) {
  // Empty or blank text, an inner blank, either parenthesis, a tab and a control character are
  // refused. The exported fields are separated by tabs, so a tab in the id would add a field. In
  // the last string the escape ends before 'y' because that is not a hexadecimal digit.
  const char* refused[] = {"", "   ", "A B", "a)", "(x", "a\tb", "x\x01y"};
  for (const char* typed : refused) {
    SCOPED_TRACE(typed);
    const std::optional<std::string> id = Ask([&](ui::Dialog& d) {
      const size_t before = m_ui.Popups().size();
      EXPECT_TRUE(d.UserType(DlgDozIdInput::IDC_DETECTOR, typed));
      d.PressEnter();
      // The refused Enter leaves the dialog open, so the script has to end it itself with Escape.
      EXPECT_FALSE(d.HasEnded());
      ASSERT_EQ(m_ui.Popups().size(), before + 1);
      EXPECT_EQ(m_ui.Popups().back().kind, "balloon");
      d.PressEscape();
    });
    EXPECT_FALSE(id.has_value());
  }
  // A typed id of one word is taken, blanks around it removed, and proposed as typed next time.
  const std::optional<std::string> id = Ask([](ui::Dialog& d) {
    EXPECT_TRUE(d.UserType(DlgDozIdInput::IDC_DETECTOR, "  ARR "));
    d.PressEnter();
  });
  EXPECT_EQ(id, std::optional<std::string>("ARR"));
  Ask([](ui::Dialog& d) {
    // Compared by text and not by position, because "ARR" is not one of the eleven listed lines.
    EXPECT_EQ(d.GetItemText(DlgDozIdInput::IDC_DETECTOR), "ARR");
    d.PressEscape();
  });
}

// The command of the File menu writes the race's times under the classic detector's id alone.
TEST_F(DozIdInputTest, TheExportWritesTheClassicDetectorsIdInEveryLine) {
  CCourse* race = AddRace("10 km", Hms(9, 0, 0));
  // The last argument of Hms is in milliseconds and the file shows hundredths: 370 becomes ".37"
  // in "00:41:02.37".
  AddRunner(race, 5, "Durand", "Luc", 0, Hms(0, 41, 2, 370));
  AddRunner(race, 6, "Petit", "Léa", 1, Hms(0, 45, 0));
  SetDetectorIdPrompt(AskDetectorId);
  m_ui.QueueDialog(DlgDozIdInput::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetString(DlgDozIdInput::IDC_DETECTOR, d.GetCurSel(DlgDozIdInput::IDC_DETECTOR)),
              "31     CLASSIC");
    d.PressEnter();
  });
  // The file name and the answer to the closing message are queued before the command starts,
  // since it asks for them while it runs. The name is given without an extension and the file is
  // read back as "times.doz".
  m_ui.QueueFile(PathOf("times"));
  m_ui.QueueAnswer(ui::IDOK, "Export terminé");
  m_doc.OnExportAsDozInput();
  EXPECT_EQ(Read("times.doz"),
            "0001\t31\t5\t01\t00:41:02.37\r\n"
            "0002\t31\t6\t01\t00:45:00.00\r\n");
}
