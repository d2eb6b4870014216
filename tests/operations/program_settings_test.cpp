/*
 * Runs the two settings commands, OnEnhancedParameters and OnDetectionOptions, against a scripted
 * dialog and compares the results in three places: what the dialog was shown, the globals and
 * document field in memory, and the settings store read back as text. A test first scripts the
 * dialog double and queues the answers to the messages it expects, then calls the command, because
 * both are consulted while the command runs. The globals outlive a test, so the fixture puts known
 * values in them before and after.
 */
#include "operations/program_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "document/rimbo_doc.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

// The dialogs as the user fills them: what they were shown is kept, `edit` types into them.
class DialogDouble : public IProgramSettingsDialogs {
 public:
  bool EditEnhancedParameters(EnhancedParameters& values) override {
    // Copied before `edit` runs, so `shown` holds what the command filled in and not what the test
    // typed.
    shown = values;
    // Calling an empty std::function throws, hence the test. The edits are made even when `ok` is
    // false, which lets a test prove that a cancelled dialog's values are dropped.
    if (edit) edit(values);
    return ok;
  }
  bool EditDetectionOptions(DetectionOptions& values) override {
    shownOptions = values;
    if (editOptions) editOptions(values);
    return ok;
  }
  // False plays Cancel; both dialogs answer with it.
  bool ok = true;
  std::function<void(EnhancedParameters&)> edit;
  std::function<void(DetectionOptions&)> editOptions;
  EnhancedParameters shown;
  DetectionOptions shownOptions;
};

class ProgramSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The command side gets a plain pointer to a fixture member, so TearDown has to withdraw it
    // before the member is destroyed.
    SetProgramSettingsDialogs(&m_dialogs);
    g_dMinAvgKmH = 3.0;
    g_bIgnoreChipTable = true;
    g_bUseTwoNames = false;
    g_strClassicDetector = "31";
    g_strZelCopyPath.clear();
    m_doc.m_wMaxBibNumber = 500;
  }
  void TearDown() override {
    SetProgramSettingsDialogs(nullptr);
    g_dMinAvgKmH = 3.0;
    g_bIgnoreChipTable = true;
    g_bUseTwoNames = false;
    g_bAutoCreateRunners = true;
    g_bRefuseDetectionsForDNS = false;
    g_strClassicDetector = "31";
    g_strZelCopyPath.clear();
    // An answer left in the queue means that a message the test expected did not appear, and this
    // fails the test.
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }
  static std::string Stored(const char* key) { return GetSettingString("Settings", key, "<none>"); }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  // Built from m_ui, which therefore has to be declared above it: members are built in order of
  // declaration and destroyed in reverse.
  ui::ScopedBackend m_installed{m_ui};
  DialogDouble m_dialogs;
  CRimboDoc m_doc;
};

TEST_F(ProgramSettingsTest, TheDialogShowsTheValuesInMemoryAndCancelChangesNothing) {
  m_dialogs.ok = false;
  m_dialogs.edit = [](EnhancedParameters& v) { v.useTwoNames = true; };
  EXPECT_FALSE(OnEnhancedParameters(&m_doc));
  EXPECT_EQ(m_dialogs.shown.categoryChangeDate, "0901");
  EXPECT_EQ(m_dialogs.shown.classicDetector, "31");
  EXPECT_EQ(m_dialogs.shown.minAvgKmH, "3.00");
  EXPECT_EQ(m_dialogs.shown.maxBibNumber, "500");
  EXPECT_FALSE(m_dialogs.shown.useChipTables);  // the opposite of "BIgnoreChipTable"
  EXPECT_FALSE(g_bUseTwoNames);
  EXPECT_EQ(Stored("BUseTwoNames"), "<none>");
  // Without a competition, or a largest bib of 0, the field is empty.
  m_doc.m_wMaxBibNumber = 0;
  EXPECT_FALSE(OnEnhancedParameters(&m_doc));
  EXPECT_EQ(m_dialogs.shown.maxBibNumber, "");
  // Back to 500, so that the empty field checked next can come from the null document alone and
  // not from a largest bib of 0.
  m_doc.m_wMaxBibNumber = 500;
  EXPECT_FALSE(OnEnhancedParameters(nullptr));
  EXPECT_EQ(m_dialogs.shown.maxBibNumber, "");
}

TEST_F(ProgramSettingsTest, TheSpeedLimitTakesACommaAndKeepsThePreviousOutsideTheRange) {
  // The rows run in order and share their state: a refused entry must leave the value of the last
  // accepted row. "45" expects the 3.50 that "3,5" stored, "-1" and "abc" the 12.25. Both ends of
  // the range, 0 and 40, are accepted.
  struct Case {
    const char* typed;
    const char* stored;
    double inMemory;
  } cases[] = {
      {"3,5", "3.50", 3.5},  // a comma separates the decimals
      {"45", "3.50", 3.5},   // beyond 40: the previous value, written back
      {"12.25", "12.25", 12.25},
      {"-1", "12.25", 12.25},
      {"abc", "12.25", 12.25},  // no number: kept, not read as 0
      {"0", "0.00", 0.0},
      {"40", "40.00", 40.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    m_dialogs.edit = [&c](EnhancedParameters& v) { v.minAvgKmH = c.typed; };
    // A speed outside the range does not stop the command, unlike a wrong bib number: it returns
    // true and stores the previous speed again.
    EXPECT_TRUE(OnEnhancedParameters(&m_doc));
    EXPECT_EQ(Stored("MinAvgKmH"), c.stored);
    EXPECT_DOUBLE_EQ(g_dMinAvgKmH.load(), c.inMemory);
  }
}

TEST_F(ProgramSettingsTest, TheLargestBibIsStoredOrRefusedWithNothingWritten) {
  // Refused: a message, and no value of the dialog stored at all.
  for (const char* typed : {"abc", "70000", "-3", "12x", "1 2"}) {
    // The entries fail for different reasons: no digit, above the 65535 that a uint16_t holds,
    // negative, a letter after the digits, a blank between them.
    SCOPED_TRACE(typed);
    // The two other fields are valid and differ from the values in memory, so a command that
    // stored them before checking the bib would show up as 5 instead of 3.0.
    m_dialogs.edit = [typed](EnhancedParameters& v) {
      v.maxBibNumber = typed;
      v.useTwoNames = true;
      v.minAvgKmH = "5";
    };
    m_ui.QueueAnswer(ui::IDOK, "Numéro de dossard maximum invalide !\nInvalid Max Runner Number !");
    // Cleared so that a flag found set afterwards can come from this run alone.
    m_doc.SetModifiedFlag(false);
    EXPECT_FALSE(OnEnhancedParameters(&m_doc));
    EXPECT_EQ(m_doc.m_wMaxBibNumber, 500);
    EXPECT_FALSE(m_doc.IsModified());
    EXPECT_FALSE(g_bUseTwoNames);
    EXPECT_DOUBLE_EQ(g_dMinAvgKmH.load(), 3.0);
    EXPECT_EQ(Stored("BUseTwoNames"), "<none>");
    EXPECT_EQ(Stored("MinAvgKmH"), "<none>");
  }
  // Blanks around a number are dropped, and an entry of blanks counts as empty and gives 0, the
  // value the dialog shows as an empty field. 65535 is the largest number that fits.
  struct Case {
    const char* typed;
    uint16_t stored;
  } cases[] = {{"", 0}, {"  ", 0}, {" 1200 ", 1200}, {"65535", 65535}, {"800", 800}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    m_dialogs.edit = [&c](EnhancedParameters& v) { v.maxBibNumber = c.typed; };
    // The second row stores 0 over the 0 of the first, and the document must still be marked as
    // modified: the flag follows the accepted entry, not a change of value.
    m_doc.SetModifiedFlag(false);
    EXPECT_TRUE(OnEnhancedParameters(&m_doc));
    EXPECT_EQ(m_doc.m_wMaxBibNumber, c.stored);
    EXPECT_TRUE(m_doc.IsModified());
  }
}

TEST_F(ProgramSettingsTest, EveryValueIsStoredInMemoryAndInTheSettings) {
  m_dialogs.edit = [](EnhancedParameters& v) {
    v.categoryChangeDate = "1001";
    v.classicDetector = "40";
    v.useTwoNames = true;
    v.useChipTables = false;  // unticked: "BIgnoreChipTable" true
    v.dobExportFormat = "JJ/MM/AAAA";
    v.exportAsZelFile = true;
    v.zelCopyPath = "/srv/copy.zel";
  };
  // False shows the box ticked, so unticking it is a real change: global false, box true, then box
  // false, "1" stored and global true.
  g_bIgnoreChipTable = false;
  EXPECT_TRUE(OnEnhancedParameters(&m_doc));
  EXPECT_TRUE(m_dialogs.shown.useChipTables);
  EXPECT_EQ(Stored("BIgnoreChipTable"), "1");
  EXPECT_TRUE(g_bIgnoreChipTable);
  EXPECT_EQ(GetSettingInt("Settings", "CATEGORY_CHANGE_DATE", 0), 1001);
  EXPECT_EQ(Stored("DOZ_CLASSIC_DETECTOR"), "40");
  EXPECT_EQ(g_strClassicDetector, "40");
  EXPECT_EQ(Stored("BUseTwoNames"), "1");
  EXPECT_EQ(Stored("FormatExportDoB"), "JJ/MM/AAAA");
  EXPECT_EQ(Stored("BExportAsZelFile"), "1");
  EXPECT_EQ(Stored("ExportAsZelFileLocation"), "/srv/copy.zel");
  EXPECT_EQ(g_strZelCopyPath, "/srv/copy.zel");
  // The script does not touch this option; its "0" shows that unedited values are written too.
  EXPECT_EQ(Stored("BUseMilliIO"), "0");
  // Ticked again: false; a date that is no number keeps the one stored.
  m_dialogs.edit = [](EnhancedParameters& v) {
    v.useChipTables = true;
    v.categoryChangeDate = "next";
  };
  // A date without a number is not refused as a bib would be: the command succeeds and 1001 stays.
  EXPECT_TRUE(OnEnhancedParameters(&m_doc));
  EXPECT_EQ(Stored("BIgnoreChipTable"), "0");
  EXPECT_EQ(GetSettingInt("Settings", "CATEGORY_CHANGE_DATE", 0), 1001);
  // TearDown leaves these two globals alone, so the test that changed them sets them back.
  g_bExportAsZelFile = false;
  g_strDobExportFormat = "AAAAMMJJ";
}

TEST_F(ProgramSettingsTest, DetectionOptionsAreShownAndStored) {
  // Both start as the opposite of what the script types, so that the shown and the stored values
  // cannot be confused.
  g_bAutoCreateRunners = true;
  g_bRefuseDetectionsForDNS = false;
  m_dialogs.editOptions = [](DetectionOptions& v) {
    v.autoCreateRunners = false;
    v.refuseForDNS = true;
  };
  EXPECT_TRUE(OnDetectionOptions());
  EXPECT_TRUE(m_dialogs.shownOptions.autoCreateRunners);
  EXPECT_FALSE(m_dialogs.shownOptions.refuseForDNS);
  EXPECT_FALSE(g_bAutoCreateRunners);
  EXPECT_TRUE(g_bRefuseDetectionsForDNS);
  EXPECT_EQ(Stored("BAutoCreateRunners"), "0");
  EXPECT_EQ(Stored("BRefuseDetectionsForDNS"), "1");
  EXPECT_EQ(Stored("BRefuseDetectionsForArrived"), "0");
  EXPECT_EQ(Stored("BRefuseDetectionsForNonStartedRaces"), "0");
  EXPECT_EQ(Stored("BDetectionsCannotChangeRunnerRace"), "0");
  m_dialogs.ok = false;
  m_dialogs.editOptions = [](DetectionOptions& v) { v.autoCreateRunners = true; };
  EXPECT_FALSE(OnDetectionOptions());
  EXPECT_FALSE(g_bAutoCreateRunners);
}

TEST_F(ProgramSettingsTest, ASettingThatCouldNotBeWrittenIsTold) {
  // Written while the folder still accepts it, so that the store exists and holds the opposite of
  // the value typed below.
  ASSERT_TRUE(WriteSettingBool("Settings", "BAutoCreateRunners", true));
  // With no settings path set, the store is the legacy one, and its folder is the one to lock.
  const std::string store = g_strSettingsPath.empty() ? GetLegacyStorePath() : g_strSettingsPath;
  testkit::ReadOnlyFolder readOnly(std::filesystem::path(store).parent_path());
  m_ui.QueueAnswer(ui::IDOK, "Settings/BAutoCreateRunners n'a pas pu être enregistré");
  m_dialogs.editOptions = [](DetectionOptions& v) { v.autoCreateRunners = false; };
  // The failed write is told by the message, which names section and key, and not by the result,
  // which stays true.
  EXPECT_TRUE(OnDetectionOptions());
  // In memory all the same, for this run.
  EXPECT_FALSE(g_bAutoCreateRunners);
}

}  // namespace
