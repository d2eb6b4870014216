/*
 * Checks how the designer starts: what the command line and the language variables select, which
 * files a start writes or clears away, and how a later start hands its request to the copy already
 * running. The fixture points the data, runtime and XDG data folders at temporary places, and each
 * test creates its own application once its files and environment are ready. Language is shared
 * state of the process, so tests that switch to French switch back before they end. Questions and
 * dialogs are answered from the backend's queue, filled beforehand.
 */
#include "designer/lumadrex_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "designer/about_dlg.h"
#include "designer/lumadrex_frame.h"
#include "designer/lumadrex_texts.h"
#include "designer_fixture.h"
#include "platform/ini_file.h"
#include "platform/program_requests.h"
#include "platform/single_instance.h"
#include "services/globals.h"
#include "services/paths.h"

namespace designer_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Switches are compared as whole words without regard to case, and anything else that begins with
// a dash lands in strUnknown. Only one file is kept: in the last row b.tarn is dropped without
// being reported as unknown.
TEST(LumadrexCommandLine, SwitchesFileAndUnknownSwitches) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool reg, ping, newFile;
    const char* file;
    const char* unknown;
  };
  const Case cases[] = {
      {"nothing", {}, false, false, false, "", ""},
      {"any case", {"--PING"}, false, true, false, "", ""},
      {"whole words only", {"--pingx"}, false, false, false, "", "--pingx"},
      {"no abbreviation", {"--p"}, false, false, false, "", "--p"},
      {"a single dash is no switch of ours", {"-ping"}, false, false, false, "", "-ping"},
      {"new file beside a file", {"--newfile", "x.tarn"}, false, false, true, "x.tarn", ""},
      {"register and ping", {"--register", "--ping"}, true, true, false, "", ""},
      {"after -- a switch is a file", {"--", "--ping"}, false, false, false, "--ping", ""},
      {"a Linux path is a file", {"/home/pingu/x.tarn"}, false, false, false,
       "/home/pingu/x.tarn", ""},
      {"the first file counts", {"a.tarn", "--NewFile", "b.tarn"}, false, false, true, "a.tarn",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CLumadrexCommandLine line = ParseLumadrexCommandLine(c.args);
    EXPECT_EQ(line.bRegister, c.reg);
    EXPECT_EQ(line.bPing, c.ping);
    EXPECT_EQ(line.bNewFile, c.newFile);
    EXPECT_EQ(line.strFile, c.file);
    EXPECT_EQ(line.strUnknown, c.unknown);
  }
  EXPECT_NE(GetLumadrexUsage().find("--newfile"), std::string::npos);
}

// The variables are asked in the order LC_ALL, LC_MESSAGES, LANG, and the first one set decides
// even when it is not French: LC_ALL "C" beats LANG "fr_FR.UTF-8".
TEST(LumadrexLanguage, FirstSetVariableDecides) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    bool french;
  };
  const Case cases[] = {
      {nullptr, nullptr, "fr_FR.UTF-8", true},
      {"C", nullptr, "fr_FR.UTF-8", false},
      {nullptr, nullptr, nullptr, false},
      {nullptr, "fr_CA.UTF-8", nullptr, true},
      {"", "", "fr_BE", true},  // an empty variable is not set
      {nullptr, "en_GB.UTF-8", "fr_FR.UTF-8", false},
  };
  for (const Case& c : cases) {
    // Null stands for an unset variable and cannot be made into a std::string, so the trace shows
    // "-" instead.
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + "/" + (c.lcMessages ? c.lcMessages : "-") +
                 "/" + (c.lang ? c.lang : "-"));
    EXPECT_EQ(IsFrenchUserLanguage(c.lcAll, c.lcMessages, c.lang), c.french);
  }
}

// The French texts replace the built-in English ones, 10009 included.
TEST(LumadrexLanguage, FrenchTableTakesThePlaceOfTheBuiltInTexts) {
  EXPECT_EQ(LoadResourceText(10009, ""), "US");
  EXPECT_FALSE(IsFrenchResources());
  SelectDesignerLanguage(true);
  EXPECT_TRUE(IsFrenchResources());
  EXPECT_EQ(LoadResourceText(10011, ""), "Couper");
  EXPECT_EQ(LoadResourceText(10015, ""), "Coller à la position");
  EXPECT_EQ(LoadResourceText(10010, "").find('\n') != std::string::npos, true);
  EXPECT_EQ(DesignerText("Untitled", "Sans titre"), "Sans titre");
  // The choice holds for the whole process; without this, later tests would find French texts.
  SelectDesignerLanguage(false);
  EXPECT_EQ(LoadResourceText(10011, ""), "Cut");
}

// Each temporary folder is declared before the variable that names it, because the variable's
// initialiser reads the folder's path; at the end the variable is restored before its folder goes.
// The separate runtime folder keeps these tests apart from a designer running on the same
// computer. The application is no member, since tests prepare files and language before creating
// it.
class LumadrexStart : public DesignerTest {
 protected:
  // Sends a request as a later start does, serving this thread's posted calls meanwhile (the
  // first copy's window thread is this one).
  platform::InstanceAnswer Send(const std::string& request) {
    // The request waits on a thread of its own, because the answer depends on calls that only this
    // thread runs; waiting here directly would block both sides until the 60 seconds are over.
    // std::launch::async is required: a deferred call would never report ready, and the loop below
    // would not end.
    auto answer = std::async(std::launch::async, [request] {
      return platform::SingleInstance::SendRequest("Lumadrex", request, 60s);
    });
    while (answer.wait_for(10ms) != std::future_status::ready) backend.RunPostedCalls();
    return answer.get();
  }

  testkit::DataRoot root;
  testkit::TempDir runtime;
  testkit::ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.Path().string()};
  testkit::TempDir xdg;
  testkit::ScopedEnv xdgEnv{"XDG_DATA_HOME", xdg.Path().string()};
};

TEST_F(LumadrexStart, NoSwitchOpensTheWindowWithoutATemplate) {
  CLumadrexApp app;
  ASSERT_TRUE(app.InitInstance(CLumadrexCommandLine{}));
  EXPECT_TRUE(app.GetMainFrame().IsOpen());
  EXPECT_TRUE(app.GetChildren().empty());
  // Each start writes the file type.
  EXPECT_TRUE(fs::exists(xdg.Path() / "applications" / "lumadrex.desktop"));
}

// A kill during a save leaves its temporary file beside the settings file or the template; the
// next start of the only copy removes them, and nothing else.
TEST_F(LumadrexStart, StartRemovesTheTemporariesOfSavesAKillStopped) {
  const fs::path folder = fs::path(GetSettingsFilePath()).parent_path();
  // No application has started yet in this test, so the settings folder may not exist and is made
  // here.
  fs::create_directories(folder);
  const fs::path recent = root.Path() / "podium.tarn";
  fs::copy_file(DesignerData("new-objects.tarn"), recent);
  ASSERT_TRUE(platform::WriteIniValue(GetSettingsFilePath(), "Recent File List", "File1",
                                      recent.string()));
  const fs::path opened = root.Path() / "opened.tarn";
  fs::copy_file(DesignerData("new-objects.tarn"), opened);
  // The start learns of these three files in three ways: the settings file is its own, the recent
  // one comes from the list written above, and the opened one from the command line. Each leftover
  // has its file's full name, then ".tmp~rimbo~" and six letters or digits.
  const fs::path left[] = {fs::path(GetSettingsFilePath() + ".tmp~rimbo~A1b2C3"),
                           fs::path(recent.string() + ".tmp~rimbo~Zz9yX8"),
                           fs::path(opened.string() + ".tmp~rimbo~000aaa")};
  // The first has the right ending but belongs to a file this start knows nothing of. The other
  // two belong to known files but lack the exact marker, so they may be the user's.
  const fs::path kept[] = {root.Path() / "other.tarn.tmp~rimbo~A1b2C3",
                           fs::path(recent.string() + ".tmp-not-ours"),
                           fs::path(opened.string() + ".tmpMyCopy")};
  for (const fs::path& p : left) testkit::WriteFile(p, "half a save");
  for (const fs::path& p : kept) testkit::WriteFile(p, "not a leftover of ours");
  CLumadrexCommandLine line;
  line.strFile = opened.string();
  CLumadrexApp app;
  ASSERT_TRUE(app.InitInstance(line));
  for (const fs::path& p : left) EXPECT_FALSE(fs::exists(p)) << p;
  for (const fs::path& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::exists(recent));
}

TEST_F(LumadrexStart, NewFileOpensOnlyANewTemplate) {
  CLumadrexCommandLine line;
  line.bNewFile = true;
  line.strFile = DesignerData("new-objects.tarn");
  CLumadrexApp app;
  ASSERT_TRUE(app.InitInstance(line));
  ASSERT_EQ(app.GetChildren().size(), 1u);
  // An empty path marks a template never saved, so the file on the command line was not opened.
  EXPECT_EQ(app.GetChildren()[0]->GetDocument().GetPathName(), "");
}

TEST_F(LumadrexStart, PingShowsItsBoxAndRegisterEnds) {
  CLumadrexCommandLine line;
  line.bRegister = true;
  line.bPing = true;
  backend.QueueAnswer(ui::IDOK, "Lumadrex has been pinged");
  CLumadrexApp app;
  // False tells the caller to end the program. WasHandedOver separates this from the other reason
  // to end, a first copy that took the request.
  EXPECT_FALSE(app.InitInstance(line));
  EXPECT_FALSE(app.WasHandedOver());
  EXPECT_FALSE(app.GetMainFrame().IsOpen());
  EXPECT_TRUE(fs::exists(xdg.Path() / "mime" / "packages" / "application-x-lumadrex-tarn.xml"));
}

TEST_F(LumadrexStart, LaterStartsOpenTheirFileOrANewTemplateInTheFirst) {
  CLumadrexApp app;
  ASSERT_TRUE(app.InitInstance(CLumadrexCommandLine{}));
  // A path of 600 characters: folders of 100 characters each.
  fs::path folder = root.Path();
  while (folder.string().size() < 600) folder /= std::string(100, 'd');
  fs::create_directories(folder);
  const fs::path file = folder / "gabarit.tarn";
  fs::copy_file(DesignerData("new-objects.tarn"), file);
  ASSERT_GT(file.string().size(), 600u);

  // The answer comes back only after the first copy has dealt with the request, so its tabs can be
  // checked right away.
  EXPECT_EQ(Send(platform::MakeOpenFileRequest(file.string())), platform::InstanceAnswer::Taken);
  ASSERT_EQ(app.GetChildren().size(), 1u);
  EXPECT_EQ(app.GetChildren()[0]->GetDocument().GetPathName(), file.string());

  EXPECT_EQ(Send(std::string(kNewTemplateRequest)), platform::InstanceAnswer::Taken);
  ASSERT_EQ(app.GetChildren().size(), 2u);
  EXPECT_EQ(app.GetChildren()[1]->GetDocument().GetPathName(), "");

  EXPECT_EQ(Send(std::string(platform::kPopFrontRequest)), platform::InstanceAnswer::Taken);
  // A file that cannot be read is not taken: the later start goes on and tells its user.
  backend.QueueAnswer(ui::IDOK, "absent.tarn");
  EXPECT_EQ(Send(platform::MakeOpenFileRequest((root.Path() / "absent.tarn").string())),
            platform::InstanceAnswer::Refused);
  EXPECT_EQ(app.GetChildren().size(), 2u);
}

TEST_F(LumadrexStart, LaterStartWithoutAnswerStartsOnItsOwn) {
  // A first copy that holds the lock and never answers.
  platform::SingleInstance hung("Lumadrex");
  std::error_code error;
  ASSERT_TRUE(hung.TryLock(error));
  CLumadrexCommandLine line;
  line.strFile = DesignerData("new-objects.tarn");
  CLumadrexApp app;
  ASSERT_TRUE(app.InitInstance(line));
  EXPECT_FALSE(app.WasHandedOver());
  EXPECT_EQ(app.GetChildren().size(), 1u);
}

// A French user: the language flag, the menus, the tab's name and the background chooser.
TEST_F(LumadrexStart, FrenchUserGetsTheFrenchTexts) {
  // Both variables come before LANG, so a value from the computer running the test would hide the
  // French one.
  testkit::ScopedEnv noAll("LC_ALL", std::nullopt);
  testkit::ScopedEnv noMessages("LC_MESSAGES", std::nullopt);
  testkit::ScopedEnv lang("LANG", "fr_FR.UTF-8");
  CLumadrexCommandLine line;
  line.bNewFile = true;
  {
    // The application lives in this inner block, so it is gone before the language is switched
    // back.
    CLumadrexApp app;
    ASSERT_TRUE(app.InitInstance(line));
    EXPECT_TRUE(g_bLangFR);
    EXPECT_EQ(app.GetMainFrame().GetTitle(), "Lumadrex - Sans titre");
    std::vector<std::string> objects;
    for (const ui::MenuItem& top : app.GetMainFrame().GetMenuBar().Items()) {
      if (StripMnemonic(top.text) != "Objets") continue;
      for (const ui::MenuItem& item : top.subMenu)
        if (!item.separator) objects.push_back(StripMnemonic(item.text.substr(0, item.text.find('\t'))));
    }
    ASSERT_FALSE(objects.empty());
    EXPECT_EQ(objects.front(), "Choisir l'image de fond...");
    EXPECT_NE(std::find(objects.begin(), objects.end(), "Insérer un rectangle"), objects.end());
    // No file means the user cancels the chooser; only its title and filter matter here.
    backend.QueueFile(std::nullopt);
    ASSERT_TRUE(app.GetMainFrame().UserCommand(ID_SELECT_BACKGROUND));
    ASSERT_EQ(backend.FileChoosers().size(), 1u);
    EXPECT_EQ(backend.FileChoosers()[0].title, "Sélectionnez l'image de fond");
    // "Fichiers images " is 16 characters long, the final space included, so the list of patterns
    // after it is not checked.
    EXPECT_EQ(backend.FileChoosers()[0].filter.substr(0, 16), "Fichiers images ");
  }
  // The text table and the flag are separate, so both have to be put back.
  SelectDesignerLanguage(false);
  g_bLangFR = false;
}

// The menus' titles, items and status texts come from the designer's table: the French one
// gives every one of them in French, and no item is left without its status text.
TEST_F(LumadrexStart, MenuTextsAndStatusTextsFollowTheLanguage) {
  testkit::ScopedEnv noAll("LC_ALL", std::nullopt);
  testkit::ScopedEnv noMessages("LC_MESSAGES", std::nullopt);
  struct Shown {
    std::vector<std::string> titles;
    std::map<int32_t, std::pair<std::string, std::string>> items;  // id: text, status
  };
  // A lambda cannot call itself by name, so it receives itself as self. Submenus are opened to any
  // depth and add their items, not their titles.
  const auto walk = [](const auto& self, const std::vector<ui::MenuItem>& items,
                       Shown& shown) -> void {
    for (const ui::MenuItem& item : items) {
      if (item.IsSubMenu()) {
        self(self, item.subMenu, shown);
      } else if (!item.separator) {
        shown.items[item.id] = {item.text, item.status};
      }
    }
  };
  struct Case {
    const char* lang;
    std::vector<std::string> titles;
    int32_t id;
    const char* text;
    const char* status;
  };
  // An empty list of titles means that the row does not check them; the first two rows do so once
  // for each language.
  const Case kCases[] = {
      {"C", {"&File", "&Edit", "&Objects", "&Layout", "&View", "&?"}, ID_FILE_SAVE_AS,
       "Save &As...", "Save the active template with a new name"},
      {"fr_FR.UTF-8", {"&Fichier", "&Edition", "&Objets", "&Disposition", "&Affichage", "&?"},
       ID_FILE_SAVE_AS, "Enregistrer &sous...", "Enregistrer le modèle actif sous un nouveau nom"},
      {"C", {}, ID_ALIGN_LEFT, "&Left", "Align the selected objects on their left edges"},
      {"fr_FR.UTF-8", {}, ID_ALIGN_LEFT, "A &gauche",
       "Aligner les objets sélectionnés sur leurs bords gauches"},
      {"C", {}, ID_EDIT_CUT, "Cu&t\tCtrl+X", "Cut the selection and put it on the Clipboard"},
      {"fr_FR.UTF-8", {}, ID_EDIT_CUT, "&Couper\tCtrl+X",
       "Couper la sélection et la mettre dans le Presse-papiers"},
  };
  std::map<std::string, Shown> byLanguage;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.lang) + " " + std::to_string(c.id));
    testkit::ScopedEnv lang("LANG", c.lang);
    CLumadrexCommandLine line;
    line.bNewFile = true;
    Shown shown;
    {
      CLumadrexApp app;
      ASSERT_TRUE(app.InitInstance(line));
      for (const ui::MenuItem& top : app.GetMainFrame().GetMenuBar().Items())
        shown.titles.push_back(top.text);
      walk(walk, app.GetMainFrame().GetMenuBar().Items(), shown);
    }
    // The language goes back before the checks, so a failing ASSERT below does not leave French
    // behind for other tests.
    SelectDesignerLanguage(false);
    g_bLangFR = false;
    if (!c.titles.empty()) {
      EXPECT_EQ(shown.titles, c.titles);
    }
    ASSERT_EQ(shown.items.count(c.id), 1u);
    EXPECT_EQ(shown.items[c.id].first, c.text);
    EXPECT_EQ(shown.items[c.id].second, c.status);
    // Rows of the same language overwrite each other, which loses nothing: each holds the complete
    // menus.
    byLanguage[c.lang] = shown;
  }
  // Every item of the bar has a status text, and the French table has its own for each.
  const Shown& english = byLanguage["C"];
  const Shown& french = byLanguage["fr_FR.UTF-8"];
  // With equal sizes, and at() throwing on an id the French menus lack, the loop shows that both
  // languages have exactly the same commands.
  ASSERT_EQ(english.items.size(), french.items.size());
  EXPECT_GE(english.items.size(), 30u);
  for (const auto& [id, shownEnglish] : english.items) {
    SCOPED_TRACE(id);
    const auto& shownFrench = french.items.at(id);
    EXPECT_FALSE(shownEnglish.first.empty());
    EXPECT_FALSE(shownEnglish.second.empty());
    EXPECT_NE(shownFrench.first, shownEnglish.first);
    EXPECT_NE(shownFrench.second, shownEnglish.second);
  }
}

TEST_F(LumadrexStart, AboutBoxFollowsTheLanguageFlag) {
  struct Case {
    bool french;
    const char* line;
  };
  for (const Case c : {Case{false, "Lumadrex - Creation of Diploma Templates"},
                       Case{true, "Lumadrex - Création de modèles de fiches coureur"}}) {
    // The flag is set before the box is created, so the box is French from its first moment on.
    g_bLangFR = c.french;
    CAboutDlg about;
    // The script runs inside DoModal and has to press OK, or the call would have no result to
    // return.
    backend.QueueDialog(CAboutDlg::IDD, [&](ui::Dialog& d) {
      EXPECT_EQ(d.GetItemText(CAboutDlg::IDC_PROGRAM), c.line);
      EXPECT_EQ(d.GetItemText(CAboutDlg::IDC_VERSION), "Version 4.60 - WIP 21 nov 2o26");
      d.UserClick(ui::IDOK);
    });
    EXPECT_EQ(about.DoModal(), ui::IDOK);
  }
  g_bLangFR = false;
  // OK with Ctrl held shows the program folder first.
  CAboutDlg about;
  // The message with the folder comes up while the dialog handles OK, so its answer is queued
  // first.
  backend.QueueAnswer(ui::IDOK, GetProgramFolder());
  backend.QueueDialog(CAboutDlg::IDD, [&](ui::Dialog& d) { d.UserClick(ui::IDOK, true); });
  EXPECT_EQ(about.DoModal(), ui::IDOK);
}

}  // namespace
}  // namespace designer_test
