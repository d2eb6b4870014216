#include <gtest/gtest.h>

#include "app/program_commands.h"
#include "dialogs/dlg_enhanced_param.h"
#include "operations/program_settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

// The hidden advanced settings command: a key and no menu item; its row opens the dialog.
TEST(AdvancedSettingsRow, CtrlShiftHOpensTheDialog) {
  testkit::DataRoot root;
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed(backend);
  CProgramSettingsDialogs dialogs;
  SetProgramSettingsDialogs(&dialogs);
  const CommandTable table = BuildProgramCommands();
  const CommandRow* row = FindCommandRow(table, ID_ENHANCED_PARAMETERS);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->menu, "") << "reached by its key only";
  EXPECT_EQ(GetKeyText(row->modifiers, row->key), "Ctrl+Shift+H");
  bool shown = false;
  backend.QueueDialog(CDlgEnhancedParam::IDD, [&shown](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Paramétrage avancé");
    shown = true;
    EXPECT_TRUE(d.PressEscape());
  });
  row->handler();
  EXPECT_TRUE(shown);
  SetProgramSettingsDialogs(nullptr);
  EXPECT_EQ(backend.UnusedAnswers(), "");
}
