/*
 * Checks the desktop alerts from watched-bib text and command templates to a notifier process that
 * really starts. The first two tests are tables over pure functions: one turns free text into a
 * sorted bib list, the other turns a template and its values into an argument vector. The fixture
 * tests go through the settings file: start-up settles the templates there, and an alert then
 * launches the program named by the environment or the settings. A small shell script stands in
 * for that program and leaves its arguments in a file, so each run must be collected before the
 * next one starts.
 */
#include "detections/desktop_alerts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/encoding.h"
#include "platform/files.h"
#include "services/paths.h"
#include "services/settings.h"
#include "testkit/testkit.h"

namespace {

using Argv = std::vector<std::string>;

TEST(ParseBibList, ReadsSortsAndRewritesTheWatchedBibs) {
  struct Case {
    const char* text;
    std::vector<int32_t> list;
    const char* rewritten;
    const char* why;
  };
  // The text is cut at blanks, commas, line breaks and dashes, then the leading digits of each
  // piece count. "12abc x7 8" gives the pieces 12abc, x7 and 8: the first yields 12, the second
  // starts with a letter and yields nothing, the third yields 8. 99999999999 exceeds the int32_t
  // maximum of 2147483647 and is left out, not clamped.
  const Case kCases[] = {
      {"12, 5\n7-9", {5, 7, 9, 12}, "5 7 9 12", "comma, line break and dash separate"},
      {"3 3 1", {1, 3, 3}, "1 3 3", "a bib given twice stays twice"},
      {"  , -\n  ", {}, "", "separators only"},
      {"", {}, "", "empty"},
      {"10-20", {10, 20}, "10 20", "a dash is no range"},
      {"-7", {7}, "7", "nor a sign"},
      {"12abc x7 8", {8, 12}, "8 12", "what follows the digits is ignored; x7 is no number"},
      {"+5 6", {6}, "6", "a piece must begin with a digit"},
      {"4\t5\r\n6", {4, 5, 6}, "4 5 6", "tabs and CRLF of a pasted column separate too"},
      {"99999999999 4", {4}, "4", "a number too large for a bib is dropped"},
      {"  0012  ", {12}, "12", "leading zeros and blanks"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::string text = c.text;
    // The leftover 99 proves that the list is replaced, not appended to, even when the text holds
    // no bib.
    std::vector<int32_t> list = {99};
    ParseBibList(text, list);
    EXPECT_EQ(list, c.list);
    EXPECT_EQ(text, c.rewritten);
  }
}

TEST(BuildAlertArgv, TemplatesBecomeArgumentVectorsAndTextsStayOneArgument) {
  AlertPlaceholders values;
  values.strExe = "/usr/bin/notify-send";
  values.strOurPath = "/opt/rimbo/rimbo32";
  values.strImage = "/opt/rimbo/snoretoast.png";
  values.strTitle = "Semi \"Nuit\"";
  values.strMessage = "Passing bib #17 : Élise Durand";
  struct Case {
    const char* templ;
    AlertPlaceholders values;
    Argv argv;
    const char* why;
  };
  // The title holds a placeholder of its own. Replacing placeholders one after another over the
  // whole text would put the message inside the title, so each value must go in once and never be
  // scanned again.
  AlertPlaceholders nasty = values;
  nasty.strTitle = "$MSG $(reboot)";
  nasty.strMessage = "x\"; rm -rf ~; echo \"";
  AlertPlaceholders dash = values;
  dash.strTitle = "--help";
  dash.strMessage = "";
  // Words are split on the template's own blanks and quotes, before values count. In "two
  // words"$TITLE the quoted part and the placeholder touch, so they form one argument, and the
  // blank and quotes inside the title neither split nor close it.
  const Case kCases[] = {
      {"\"$EXE\" -a Rimbo-Pro -i \"$IMG\" -- \"$TITLE\" \"$MSG\"", values,
       {"/usr/bin/notify-send", "-a", "Rimbo-Pro", "-i", "/opt/rimbo/snoretoast.png", "--",
        "Semi \"Nuit\"", "Passing bib #17 : Élise Durand"},
       "the default post template"},
      {"\"$EXE\" -a Rimbo-Pro -i \"$IMG\" -- \"$TITLE\" \"$MSG\"", nasty,
       {"/usr/bin/notify-send", "-a", "Rimbo-Pro", "-i", "/opt/rimbo/snoretoast.png", "--",
        "$MSG $(reboot)", "x\"; rm -rf ~; echo \""},
       "a title is never searched for placeholders, quotes and shell words stay text"},
      {"\"$EXE\" -a Rimbo-Pro -i \"$IMG\" -- \"$TITLE\" \"$MSG\"", dash,
       {"/usr/bin/notify-send", "-a", "Rimbo-Pro", "-i", "/opt/rimbo/snoretoast.png", "--",
        "--help", ""},
       "an empty quoted message stays an argument; a title like an option comes after --"},
      {"$EXE -install Rimbo-Pro \"$OURPATH\" Rimbo-Pro", values,
       {"/usr/bin/notify-send", "-install", "Rimbo-Pro", "/opt/rimbo/rimbo32", "Rimbo-Pro"},
       "an install template"},
      {"  $EXE   --icon=$IMG \"two words\"$TITLE  ", values,
       {"/usr/bin/notify-send", "--icon=/opt/rimbo/snoretoast.png", "two wordsSemi \"Nuit\""},
       "placeholders inside words, runs of blanks"},
      {"$EXE $UNKNOWN $", values, {"/usr/bin/notify-send", "$UNKNOWN", "$"},
       "other dollar words stay"},
      {"", values, {}, "an empty template runs nothing"},
      {"   ", values, {}, "nor does a blank one"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(BuildAlertArgv(c.templ, c.values), c.argv);
  }
}

// A notifier double that writes its arguments, one a line, to a file.
class DesktopAlertsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_strSettingsPath = GetCommonDataFolder() + "/Rimbo.ini";
    m_out = (m_dir / "argv.txt").string();
    m_double = (m_dir / "notifier.sh").string();
    // "$@" in quotes keeps every argument whole, and an empty one becomes an empty line. The
    // output is written under a temporary name and then renamed in the same folder, so a reader
    // that sees the final name finds complete text. The program name itself is not among the
    // lines.
    testkit::WriteFile(m_double, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                     m_out + ".tmp'\nmv '" + m_out + ".tmp' '" + m_out + "'\n");
    std::filesystem::permissions(m_double, std::filesystem::perms::owner_all);
  }
  void TearDown() override { g_strSettingsPath.clear(); }

  // The double's output, waited for with a generous deadline; empty when it never came.
  std::string WaitForRun() {
    // A steady clock keeps the deadline independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(m_out) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string text = testkit::ReadFile(m_out);
    // Removing the file lets the next wait detect a new run instead of returning the old output at
    // once.
    std::filesystem::remove(m_out);
    return text;
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_dir;
  std::string m_out;
  std::string m_double;
};

TEST_F(DesktopAlertsTest, StartUpWritesTheTemplatesAndAnAlertRunsTheNotifierWithItsArguments) {
  testkit::ScopedEnv notifier("RIMBO_NOTIFIER", m_double);
  InitDesktopAlerts();
  // The keys exist after the first start; "@" stands for a double quote in the file.
  EXPECT_EQ(GetSettingString("Alerts", "ToastCmd.Install", "<absent>"), "");
  EXPECT_EQ(GetSettingString("Alerts", "ToastCmd.Post", "<absent>"),
            "@$EXE@ -a Rimbo-Pro -i @$IMG@ -- @$TITLE@ @$MSG@");
  // The install template is empty and ran nothing, so the output awaited below can only come from
  // this alert. Its quotes, semicolon and $(id) must arrive literally, as no shell reads them.
  ShowDesktopAlert("Semi", "Arr. 2ème F : Élise \"Lili\" Durand; $(id) (#17)");
  // The program's texts reach the desktop in UTF-8.
  EXPECT_EQ(WaitForRun(), platform::Cp1252ToUtf8("-a\nRimbo-Pro\n-i\n" + GetProgramFolder() +
                                                 "/snoretoast.png\n--\nSemi\nArr. 2ème F : "
                                                 "Élise \"Lili\" Durand; $(id) (#17)\n"));
}

TEST_F(DesktopAlertsTest, TemplatesOfTheWindowsNotifierGiveWayAndOwnTemplatesAreKept) {
  testkit::ScopedEnv notifier("RIMBO_NOTIFIER", m_double);
  EXPECT_TRUE(WriteSettingString("Alerts", "ToastCmd.Install",
                                 "@$EXE@ -install Rimbo-Pro @$OURPATH@ Rimbo-Pro"));
  EXPECT_TRUE(WriteSettingString("Alerts", "ToastCmd.Post",
                                 "@$EXE@ -appID Rimbo-Pro -t @$TITLE@ -m @$MSG@ -p @$IMG@"));
  // Both stored templates use the other notifier's options: the install command becomes empty and
  // the post command the default one.
  InitDesktopAlerts();
  EXPECT_EQ(GetSettingString("Alerts", "ToastCmd.Install", "<absent>"), "");
  EXPECT_EQ(GetSettingString("Alerts", "ToastCmd.Post", "<absent>"),
            "@$EXE@ -a Rimbo-Pro -i @$IMG@ -- @$TITLE@ @$MSG@");

  EXPECT_TRUE(WriteSettingString("Alerts", "ToastCmd.Install", "@$EXE@ --register @$OURPATH@"));
  EXPECT_TRUE(WriteSettingString("Alerts", "ToastCmd.Post", "$EXE -u critical @$TITLE@ @$MSG@"));
  InitDesktopAlerts();
  // This run comes from the install template at start-up. It is collected before the alert below,
  // whose arguments would otherwise be confused with it.
  EXPECT_EQ(WaitForRun(), "--register\n" + platform::GetExecutablePath() + "\n");
  ShowDesktopAlert("10 km", "Passing bib #5 : Paul Martin");
  EXPECT_EQ(WaitForRun(), "-u\ncritical\n10 km\nPassing bib #5 : Paul Martin\n");
  EXPECT_EQ(GetSettingString("Alerts", "ToastCmd.Post", ""), "$EXE -u critical @$TITLE@ @$MSG@");
}

TEST_F(DesktopAlertsTest, WithoutTheNotifierProgramNothingHappensAndNothingFails) {
  testkit::ScopedEnv notifier("RIMBO_NOTIFIER", (m_dir / "missing-notifier").string());
  // A non-empty install template makes start-up attempt a launch too, so both calls below meet the
  // missing program.
  EXPECT_TRUE(WriteSettingString("Alerts", "ToastCmd.Install", "@$EXE@ --register"));
  InitDesktopAlerts();
  ShowDesktopAlert("Semi", "Passing bib #1 : A B");
  EXPECT_FALSE(std::filesystem::exists(m_out));
}

TEST_F(DesktopAlertsTest, TheNotifierComesFromTheEnvironmentThenTheSettings) {
  {
    testkit::ScopedEnv notifier("RIMBO_NOTIFIER", std::nullopt);
    EXPECT_EQ(GetAlertNotifier(), "notify-send");
    EXPECT_TRUE(WriteSettingString("Alerts", "Notifier", m_double));
    EXPECT_EQ(GetAlertNotifier(), m_double);
  }
  // The Notifier setting written above still names the script, so this result shows that the
  // environment wins over it.
  testkit::ScopedEnv notifier("RIMBO_NOTIFIER", "/bin/true");
  EXPECT_EQ(GetAlertNotifier(), "/bin/true");
}

TEST_F(DesktopAlertsTest, AlertSettingsLoadTheWatchedBibsAndThePodiumKind) {
  EXPECT_TRUE(WriteSettingString("Alerts", "Numbers", "12, 5 7-9"));
  EXPECT_TRUE(WriteSettingString("Alerts", "Podium", "GENDER"));
  LoadAlertSettings();
  EXPECT_EQ(g_arrAlertNumbers, (std::vector<int32_t>{5, 7, 9, 12}));
  EXPECT_EQ(g_strAlertPodium, "GENDER");
  // Nothing is written back.
  EXPECT_EQ(GetSettingString("Alerts", "Numbers", ""), "12, 5 7-9");
  // Empty settings must clear the values loaded before, not leave bibs 5, 7, 9 and 12 watched.
  EXPECT_TRUE(WriteSettingString("Alerts", "Numbers", ""));
  EXPECT_TRUE(WriteSettingString("Alerts", "Podium", ""));
  LoadAlertSettings();
  EXPECT_TRUE(g_arrAlertNumbers.empty());
  EXPECT_EQ(g_strAlertPodium, "");
}

}  // namespace
