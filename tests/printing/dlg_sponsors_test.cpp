/*
 * Plays scripted sessions of the sponsors dialog and checks what the controls show, whether the
 * dialog was accepted and which values ended up under "Settings". A test writes any starting
 * settings, then hands a script to Run, which queues it and opens the dialog on the fixture's
 * document. Settings, remembered folders and dialog places lie outside the dialog object, so one
 * run can see what an earlier one left; the last test depends on that between its two runs.
 */
#include "printing/dlg_sponsors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "dialog_layout_checks.h"
#include "print_fixture.h"
#include "printing/print_option_dialogs.h"

namespace {

namespace fs = std::filesystem;
using P = CDlgSponsors;

class SponsorsTest : public printtest::PrintTest {
 protected:
  // Folders and places are forgotten at both ends, so that a test neither inherits them nor leaves
  // them to the next one.
  void SetUp() override {
    PrintTest::SetUp();
    ForgetPrintDialogPlaces();
    CDlgSponsors::ForgetFolders();
  }
  void TearDown() override {
    CBalloonHelp::CloseAllBalloons();
    ForgetPrintDialogPlaces();
    CDlgSponsors::ForgetFolders();
    PrintTest::TearDown();
  }

  // The script must be queued before the dialog runs, because it is played while RunSponsorsDialog
  // is still on the stack. The result is true after an accepted dialog and false after Escape.
  bool Run(std::function<void(ui::Dialog&)> play) {
    m_ui.QueueDialog(P::IDD, [play = std::move(play)](ui::Dialog& d) {
      play(d);
      // A script may return with the dialog still open, as the refused cases do, and a failed
      // ASSERT leaves only the script. Escape then ends the dialog and makes Run give false.
      if (!d.HasEnded()) d.PressEscape();
    });
    return RunSponsorsDialog(m_doc);
  }

  // The default differs from an empty path, so a test can tell a stored "" from a setting that was
  // not written.
  static std::string Top() { return GetSettingString("Settings", "SponsorTopFile", "<absent>"); }
  static std::string Bottom() {
    return GetSettingString("Settings", "SponsorBottomFile", "<absent>");
  }
};

}  // namespace

TEST_F(SponsorsTest, TheWindowShowsItsControlsAndTakesEmptyPaths) {
  const bool ok = Run([](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Sponsors");
    printtest::ExpectTemplateControlsInsideAndApart(d.GetTemplate());
    std::vector<std::string> statics;
    for (const ui::ControlDesc& c : d.GetTemplate().controls) {
      if (c.kind == ui::ControlKind::Static) statics.push_back(c.text);
    }
    ASSERT_GE(statics.size(), 4u);
    EXPECT_EQ(statics[2],
              "Ces informations sont mémorisées au niveau de votre poste, et non avec le fichier "
              "de votre compétition.");
    EXPECT_EQ(statics[3], "Laissez ce champ vide pour ne pas spécifier de sponsor.");
    // The defaults: no file, 12 mm, left.
    EXPECT_EQ(d.GetItemText(P::IDC_TOP_FILE), "");
    EXPECT_EQ(d.GetItemText(P::IDC_TOP_HEIGHT), "12");
    EXPECT_EQ(d.GetItemText(P::IDC_BOTTOM_HEIGHT), "12");
    EXPECT_EQ(d.GetCheck(P::IDC_TOP_LEFT), 1);
    EXPECT_EQ(d.GetCheck(P::IDC_BOTTOM_LEFT), 1);
    EXPECT_FALSE(d.GetControlLook(P::IDC_TOP_FILE).editIcon.IsEmpty());
    // Only the bottom alignment is changed, so the stored pair differs (-1 at the top for left, 1
    // at the bottom for right) and a mix-up of the two would show.
    d.UserClick(P::IDC_BOTTOM_RIGHT);
    d.PressEnter();
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(Top(), "");
  EXPECT_EQ(Bottom(), "");
  EXPECT_EQ(GetSettingInt("Settings", "SponsorTopMmHeight", 0), 12);
  EXPECT_EQ(GetSettingInt("Settings", "SponsorBottomMmHeight", 0), 12);
  EXPECT_EQ(GetSettingInt("Settings", "SponsorTopAlign", 7), -1);
  EXPECT_EQ(GetSettingInt("Settings", "SponsorBottomAlign", 7), 1);
  EXPECT_TRUE(GetPrintDialogPlace(P::IDD).has_value());
}

TEST_F(SponsorsTest, RefusedValuesShowTheirBalloonAndStoreNothing) {
  const std::string picture = (m_dir.Path() / "logo.bmp").string();
  testkit::WriteFile(picture, printtest::MakeBmp(4, 2));
  struct Case {
    const char* why;
    const char* topFile;
    const char* topHeight;
    const char* bottomFile;
    const char* bottomHeight;
    int32_t control;  // 0: accepted
    const char* text;
  };
  // The rows below keep c_str() pointers, so these strings must outlive the table.
  const std::string missing = (m_dir.Path() / "absent.bmp").string();
  const std::string perRace = (m_dir.Path() / "logo-<race>.bmp").string();
  // Each refused row has one bad field, so the balloon can only belong to that control. The
  // heights 20 and 8 occur only in the accepted row, so the check after the loop proves that this
  // row was stored.
  const Case cases[] = {
      {"a bottom height that is no number", "", "12", "", "x", P::IDC_BOTTOM_HEIGHT,
       "Hauteur invalide !"},
      {"a top height of 0", "", "0", "", "12", P::IDC_TOP_HEIGHT, "Hauteur invalide !"},
      {"a top file that is not there", missing.c_str(), "12", "", "12", P::IDC_TOP_FILE,
       "Le fichier image spécifié n'est pas accessible !"},
      {"a bottom file that is not there", picture.c_str(), "12", missing.c_str(), "12",
       P::IDC_BOTTOM_FILE, "Le fichier image spécifié n'est pas accessible !"},
      {"a path for each race is not looked for", perRace.c_str(), "20", picture.c_str(), "8", 0,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_TRUE(WriteSettingString("Settings", "SponsorTopFile", "before"));
    CBalloonHelp::CloseAllBalloons();
    const bool ok = Run([&](ui::Dialog& d) {
      d.UserType(P::IDC_TOP_FILE, c.topFile);
      d.UserType(P::IDC_TOP_HEIGHT, c.topHeight);
      d.UserType(P::IDC_BOTTOM_FILE, c.bottomFile);
      d.UserType(P::IDC_BOTTOM_HEIGHT, c.bottomHeight);
      d.UserClick(ui::IDOK);
      if (c.control == 0) return;
      EXPECT_FALSE(d.HasEnded());
      EXPECT_TRUE(printtest::LastBalloonAt(m_ui, d, c.control, c.text));
    });
    EXPECT_EQ(ok, c.control == 0);
    // The accepted path is stored with its "<race>" still in it, though no file of that name
    // exists.
    EXPECT_EQ(Top(), c.control == 0 ? perRace : "before");
  }
  EXPECT_EQ(GetSettingInt("Settings", "SponsorTopMmHeight", 0), 20);
  EXPECT_EQ(GetSettingInt("Settings", "SponsorBottomMmHeight", 0), 8);
}

TEST_F(SponsorsTest, AlignmentOutOfRangeChecksNoButtonAndComesBack) {
  // The buttons stand for -1, 0 and 1, so 5 matches none of them, while 0 checks the centre one.
  ASSERT_TRUE(WriteSettingInt("Settings", "SponsorTopAlign", 5));
  ASSERT_TRUE(WriteSettingInt("Settings", "SponsorBottomAlign", 0));
  ASSERT_TRUE(WriteSettingInt("Settings", "SponsorTopMmHeight", -3));
  EXPECT_TRUE(Run([](ui::Dialog& d) {
    for (int32_t id : {P::IDC_TOP_LEFT, P::IDC_TOP_CENTRE, P::IDC_TOP_RIGHT})
      EXPECT_EQ(d.GetCheck(id), 0) << id;
    EXPECT_EQ(d.GetCheck(P::IDC_BOTTOM_CENTRE), 1);
    EXPECT_EQ(d.GetItemText(P::IDC_TOP_HEIGHT), "1") << "a height under 1 is shown as 1";
    d.PressEnter();
  }));
  // With no button checked, Enter leaves the 5 as it was, whereas the height -3 is replaced by the
  // 1 that was shown.
  EXPECT_EQ(GetSettingInt("Settings", "SponsorTopAlign", 7), 5);
  EXPECT_EQ(GetSettingInt("Settings", "SponsorBottomAlign", 7), 0);
  EXPECT_EQ(GetSettingInt("Settings", "SponsorTopMmHeight", 0), 1);
}

TEST_F(SponsorsTest, IconEmptiesItsOwnPathAndEachButtonKeepsItsFolder) {
  const fs::path topFolder = m_dir.Path() / "haut";
  const fs::path bottomFolder = m_dir.Path() / "bas";
  fs::create_directories(topFolder);
  fs::create_directories(bottomFolder);
  const std::string top = (topFolder / "a.bmp").string();
  const std::string bottom = (bottomFolder / "b.jpg").string();
  testkit::WriteFile(top, printtest::MakeBmp(2, 2));
  // Plain text rather than a JPEG image: the dialog takes it, so acceptance here does not depend
  // on the content.
  testkit::WriteFile(bottom, "jpeg");
  m_ui.QueueFile(top);
  m_ui.QueueFile(bottom);
  EXPECT_TRUE(Run([&](ui::Dialog& d) {
    d.UserClick(P::IDC_TOP_BROWSE);
    d.UserClick(P::IDC_BOTTOM_BROWSE);
    EXPECT_EQ(d.GetItemText(P::IDC_TOP_FILE), top);
    EXPECT_EQ(d.GetItemText(P::IDC_BOTTOM_FILE), bottom);
    ASSERT_TRUE(d.UserClickIcon(P::IDC_TOP_FILE));
    EXPECT_EQ(d.GetItemText(P::IDC_TOP_FILE), "");
    EXPECT_EQ(d.GetItemText(P::IDC_BOTTOM_FILE), bottom);
    d.UserClick(ui::IDOK);
  }));
  EXPECT_EQ(Top(), "");
  EXPECT_EQ(Bottom(), bottom);
  ASSERT_EQ(m_ui.FileChoosers().size(), 2u);
  EXPECT_EQ(m_ui.FileChoosers()[0].title, "Fichier image sponsor");
  EXPECT_TRUE(m_ui.FileChoosers()[0].mustExist);
  EXPECT_NE(m_ui.FileChoosers()[0].filter.find("*.bmp;*.jpg"), std::string::npos);
  // The next run: each "..." opens in its own last folder; Cancel changes nothing.
  m_ui.QueueFile(std::nullopt);
  m_ui.QueueFile(std::nullopt);
  // The bottom button is clicked first this time, so the folders checked below must follow the
  // button and not the order of use.
  EXPECT_FALSE(Run([](ui::Dialog& d) {
    d.UserClick(P::IDC_BOTTOM_BROWSE);
    d.UserClick(P::IDC_TOP_BROWSE);
    d.PressEscape();
  }));
  ASSERT_EQ(m_ui.FileChoosers().size(), 4u);
  EXPECT_EQ(fs::path(m_ui.FileChoosers()[2].folder), bottomFolder);
  // The top path was emptied before OK, yet its button still opens in "haut": the folder is
  // remembered apart from the path.
  EXPECT_EQ(fs::path(m_ui.FileChoosers()[3].folder), topFolder);
  EXPECT_EQ(Bottom(), bottom);
}
