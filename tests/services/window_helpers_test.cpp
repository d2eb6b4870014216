/*
 * Checks the key, message-position, file-dialog, font and message-box helpers with no desktop
 * behind them. The fixture's tests script a HeadlessBackend first (keys held, message point,
 * queued file choices), call the helper, then compare its result and the dialog options the
 * backend recorded. A file choice has to be queued before the prompt that uses it. The font test
 * is plain arithmetic and needs no backend.
 */
#include "services/window_helpers.h"

#include <gtest/gtest.h>

#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using ui::headless::HeadlessBackend;

class WindowHelpers : public ::testing::Test {
 protected:
  HeadlessBackend backend;
  // Built from `backend`, so it has to be declared after it: members are destroyed in reverse
  // order, and the backend then outlives its installation.
  ui::ScopedBackend installed{backend};
};

TEST_F(WindowHelpers, KeyStates) {
  EXPECT_FALSE(IsCtrlDown());
  EXPECT_FALSE(IsShiftDown());
  backend.SetKeyDown(ui::VK_CONTROL, true);
  backend.SetKeyDown(ui::VK_SHIFT, true);
  EXPECT_TRUE(IsCtrlDown());
  EXPECT_TRUE(IsShiftDown());
  EXPECT_FALSE(IsShiftCtrlSDown()) << "S is not held";
  backend.SetKeyDown('S', true);
  EXPECT_TRUE(IsShiftCtrlSDown());
  backend.SetKeyDown(ui::VK_SHIFT, false);
  EXPECT_FALSE(IsShiftCtrlSDown());
}

TEST_F(WindowHelpers, MessagePointIsSixteenBitsSigned) {
  platform::Point at;
  backend.SetMessagePoint({-1920, 35});
  GetMessagePoint(at);
  EXPECT_EQ(at, (platform::Point{-1920, 35})) << "left of the primary monitor stays negative";
  // Each coordinate keeps its low 16 bits, read as signed: 70000 - 65536 = 4464, and 65535 - 65536
  // = -1.
  backend.SetMessagePoint({70000, 65535});
  GetMessagePoint(at);
  EXPECT_EQ(at, (platform::Point{4464, -1}));
}

TEST_F(WindowHelpers, PromptForFileRemembersTheFolderOnlyWhenConfirmed) {
  std::string path = "course.zel";
  std::string folder = "/home/chrono/2026";
  backend.QueueFile(std::nullopt);
  EXPECT_FALSE(
      PromptForFile(path, folder, true, "Ouvrir", "ZEL  *.zel", "*.zel", OFN_FILEMUSTEXIST));
  EXPECT_EQ(path, "course.zel");
  EXPECT_EQ(folder, "/home/chrono/2026") << "cancelled: the folder is unchanged";

  backend.QueueFile(std::string("/media/usb/Marathon.zel"));
  EXPECT_TRUE(
      PromptForFile(path, folder, true, "Ouvrir", "ZEL  *.zel", "*.zel", OFN_FILEMUSTEXIST));
  EXPECT_EQ(path, "/media/usb/Marathon.zel");
  EXPECT_EQ(folder, "/media/usb");

  // The second dialog must have opened on the values held before the choice, not on those `folder`
  // and `path` hold by now.
  ASSERT_EQ(backend.FileChoosers().size(), 2u);
  const ui::FileDialogOptions& shown = backend.FileChoosers()[1];
  EXPECT_FALSE(shown.save);
  EXPECT_TRUE(shown.mustExist);
  EXPECT_EQ(shown.folder, "/home/chrono/2026");
  EXPECT_EQ(shown.fileName, "course.zel");
  EXPECT_EQ(shown.filter, "ZEL  *.zel|*.zel||");
  EXPECT_EQ(shown.title, "Ouvrir");
}

TEST_F(WindowHelpers, PromptForFileExReportsTheFilterTheUserEndedWith) {
  // Four fields, each closed by a tab, make two label and pattern pairs, the count of 2 passed in
  // the calls below.
  const std::string filters = "Lynx Event *.evt\t*.evt\tLynx Results  *.lif\t*.lif\t";
  std::string path;
  std::string folder;
  struct Case {
    int initial;
    int shownFirst;
    const char* why;
  };
  const Case kCases[] = {{0, 1, "0 stands for the first filter"},
                         {2, 2, "second filter"},
                         {5, 2, "beyond the count: the last one"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // A queued filter of 0 names none, and the call then returns the one the dialog started on: an
    // initial 5 with two filters gives 2.
    backend.QueueFile(std::string("/data/lynx/evt1.lif"), 0);
    EXPECT_EQ(PromptForFileEx(path, folder, true, "Importer", filters, 2, c.initial, 0),
              c.shownFirst);
    EXPECT_EQ(backend.FileChoosers().back().filterIndex, c.shownFirst);
    EXPECT_EQ(backend.FileChoosers().back().filter,
              "Lynx Event *.evt|*.evt|Lynx Results  *.lif|*.lif||");
  }
  backend.QueueFile(std::string("/data/lynx/day1.evt"), 1);
  EXPECT_EQ(PromptForFileExOwned(nullptr, path, folder, false, "Exporter", filters, 2, 2, 0), 1);
  EXPECT_EQ(folder, "/data/lynx");
  EXPECT_TRUE(backend.FileChoosers().back().save);
  EXPECT_TRUE(backend.FileChoosers().back().overwritePrompt);

  // Filters count from 1, so -1 for a cancelled dialog cannot be mistaken for a choice.
  backend.QueueFile(std::nullopt);
  EXPECT_EQ(PromptForFileEx(path, folder, true, "Importer", filters, 2, 1, 0), -1);
}

TEST_F(WindowHelpers, PromptForFileByExtensionStartsOnTheMatchingFilter) {
  const std::string filters = "Texte\t*.txt;*.csv\tRimbo\t*.ZEL\tTout\t*.*";
  struct Case {
    const char* path;
    int initial;
    const char* why;
  };
  // The last pair's *.* does not count as a match: photo.jpg gives the default 0 passed in, not 3.
  const Case kCases[] = {
      {"/tmp/inscrits.CSV", 1, "second pattern of the first pair, any case"},
      {"/tmp/course.zel", 2, "pattern in capitals"},
      {"/tmp/photo.jpg", 0, "no pattern ends so: the default filter"},
      {"", 0, "no path"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::string path = c.path;
    std::string folder;
    backend.QueueFile(std::string("/srv/x.txt"));
    EXPECT_TRUE(PromptForFileByExtension(path, folder, true, "Ouvrir", filters, 0));
    EXPECT_EQ(backend.FileChoosers().back().filterIndex, c.initial);
    EXPECT_EQ(backend.FileChoosers().back().filter, "Texte|*.txt;*.csv|Rimbo|*.ZEL|Tout|*.*||");
    EXPECT_EQ(folder, "/srv");
  }
}

TEST(CreatePointSizeFont, SizesFromTheDeviceResolution) {
  struct Case {
    int dpi;
    int points;
    int32_t height;
    const char* why;
  };
  // The height is minus points x dpi / 72, rounded: 10 x 600 / 72 = 83.33 gives -83.
  const Case kCases[] = {{96, 10, -13, "screen: 13.33 rounds to 13"},
                         {96, 12, -16, "screen, 12 points"},
                         {600, 10, -83, "printer: 83.33"},
                         {72, 9, -9, "one pixel a point"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    ui::LogFont font;
    // Of the three flags the middle one decides the weight, 700 or 400, and the last argument goes
    // to both escapement and orientation.
    CreatePointSizeFont(font, c.dpi, "Tahoma", c.points, false, true, false, 900);
    EXPECT_EQ(font.height, c.height);
    EXPECT_EQ(font.weight, 700);
    EXPECT_EQ(font.escapement, 900);
    EXPECT_EQ(font.orientation, 900);
    EXPECT_EQ(font.pitchAndFamily, 0x12);
    EXPECT_EQ(font.face, "Tahoma");
  }
  ui::LogFont plain;
  CreatePointSizeFont(plain, 96, "Arial", 8, true, false, true, 0);
  EXPECT_EQ(plain.weight, 400);
  EXPECT_TRUE(plain.underline);
  EXPECT_TRUE(plain.italic);
}

TEST(UiMessageBox, WorkerThreadsNeverWaitForTheUser) {
  HeadlessBackend backend;
  ui::ScopedBackend installed(backend);
  int answer = 0;
  std::thread worker(
      [&] { answer = ui::MessageBox("Disque plein", "Rimbo", ui::MB_YESNO | ui::MB_DEFBUTTON2); });
  // No answer is queued yet, so a call that waited for one would hang here. The join also makes it
  // valid to read `answer` from this thread.
  worker.join();
  EXPECT_EQ(answer, ui::IDNO) << "the default button, at once";
  EXPECT_TRUE(backend.Questions().empty());
  backend.QueueAnswer(ui::IDYES, "Disque plein");
  // The worker's call left the box behind as a posted call; running it on this thread is what
  // records the question.
  EXPECT_EQ(backend.RunPostedCalls(), 1u);
  ASSERT_EQ(backend.Questions().size(), 1u) << "the box is shown by the user-interface thread";
}

}  // namespace
