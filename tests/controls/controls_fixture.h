/*
 * Supplies the dialog and test fixture for tests of the custom controls. The dialog's constructor
 * registers handlers that log notifications in heard, and opening it binds each control object to
 * its template item. The fixture opens the dialog on a headless backend before each test and
 * redirects links into opened, so tests act on dlg and then read those two lists.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/ac_edit_ctrl.h"
#include "controls/button_st.h"
#include "controls/label_st.h"
#include "controls/prompt_edit.h"
#include "controls/separator_combo_box.h"
#include "ui/dialog.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

// A dialog with one control of each class, attached when the dialog opens, as the program's
// dialogs do.
namespace ctltest {

// These ids tie together the template entries, the attach calls and the tests, so each must be
// unique in the dialog and differ from ui::IDOK and ui::IDCANCEL.
enum : int32_t {
  IDC_BUTTON = 10,
  IDC_TOGGLE = 11,
  IDC_CITY = 20,
  IDC_SEARCH = 21,
  IDC_FILE = 22,
  IDC_LOG = 23,
  IDC_HEADING = 30,
  IDC_SWATCH = 31,
  IDC_FILES = 40,
};

class ControlsDialog : public ui::Dialog {
 public:
  ControlsDialog() : ui::Dialog(MakeTemplate()) {
    On(IDC_BUTTON, ui::Notify::Clicked, [this] { heard.push_back("button"); });
    On(IDC_TOGGLE, ui::Notify::Clicked, [this] { heard.push_back("toggle"); });
    On(IDC_HEADING, ui::Notify::LabelClicked, [this] { heard.push_back("label"); });
    On(IDC_FILE, ui::Notify::IconClicked, [this] { heard.push_back("icon"); });
  }

  // Static because the constructor calls it to build the base class, before the dialog's own
  // members exist.
  static ui::DialogTemplate MakeTemplate() {
    using ui::ControlKind;
    ui::DialogTemplate t;
    t.id = 900;
    t.caption = "Contrôles";
    t.size = {200, 120};
    // The order counts: focus passes from the button to the toggle listed after it.
    t.controls = {
        {ControlKind::Static, IDC_HEADING, "www.example.org", 0, 0, 0, 2},
        {ControlKind::Edit, IDC_CITY, "", 0, 1, 0},
        {ControlKind::Edit, IDC_SEARCH, "<dossard ou nom>", 0, 1, 1},
        {ControlKind::Edit, IDC_FILE, "", 0, 2, 0},
        {ControlKind::Edit, IDC_LOG, "", ui::CS_READONLY, 2, 1},
        {ControlKind::PushButton, IDC_BUTTON, "Couleur", 0, 3, 0},
        {ControlKind::CheckBox, IDC_TOGGLE, "Loupe", 0, 3, 1},
        {ControlKind::Static, IDC_SWATCH, "", 0, 4, 0},
        {ControlKind::ComboDropList, IDC_FILES, "", 0, 4, 1},
        {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 5, 0},
        {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 5, 1},
    };
    return t;
  }

  CButtonST button;
  CButtonST toggle;
  CACEditCtrl city;
  CPromptEdit search;
  CIconEdit file;
  CReadOnlyEdit log;
  CLabelST heading;
  CColorStatic swatch;
  CSeparatorComboBox files;
  std::vector<std::string> heard;

 protected:
  bool OnInitDialog() override {
    button.SubclassDlgItem(IDC_BUTTON, *this);
    toggle.SubclassDlgItem(IDC_TOGGLE, *this);
    city.SubclassDlgItem(IDC_CITY, *this);
    search.SubclassDlgItem(IDC_SEARCH, *this);
    search.SetPromptColor(2);
    file.SubclassDlgItem(IDC_FILE, *this);
    // This box has an empty text in the template, so its prompt is set here.
    file.SetPromptText("<fichier>");
    log.SubclassDlgItem(IDC_LOG, *this);
    heading.SubclassDlgItem(IDC_HEADING, *this);
    swatch.SubclassDlgItem(IDC_SWATCH, *this);
    files.SubclassDlgItem(IDC_FILES, *this);
    return true;
  }
};

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed Create is fatal, so the test body does not run on a dialog that never opened.
    ASSERT_TRUE(dlg.Create());
    SetLinkOpener([this](const std::string& target) {
      opened.push_back(target);
      // A test can set openResult to false to play a link that fails to open.
      return openResult;
    });
  }
  // The opener captures this fixture and is held outside it, so it must be removed before the
  // fixture is destroyed.
  void TearDown() override { SetLinkOpener(nullptr); }

  // Declaration order matters: the backend is built and installed before the dialog, and
  // destruction in reverse order removes the dialog while its backend is still installed.
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed{backend};
  ControlsDialog dlg;
  std::vector<std::string> opened;
  bool openResult = true;
};

}  // namespace ctltest
