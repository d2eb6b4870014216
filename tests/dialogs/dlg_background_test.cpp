// The background export and import settings: what the timekeeper sees at opening and after a
// click, the file and server choosers behind the "..." buttons, and what OK keeps.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/dlg_background_export.h"
#include "dialogs/dlg_background_import.h"
#include "dialogs/dlg_options_export_text.h"
#include "document/rimbo_doc.h"
#include "federation/dlg_ftp_servers.h"
#include "operations/background_export.h"
#include "operations/export_text_options.h"
#include "operations/settings_commands.h"
#include "platform/files.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using E = CDlgBackgroundExportParam;
using I = CDlgBackgroundImportParam;

// The two import dialogs: one for detection files, one for registrations, each with its own
// template and caption.
TEST(BackgroundImportDialogs, DetectionsAndRegistrationsHaveEachTheirTemplate) {
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed(backend);
  const CDlgBackgroundImportDetParam detections;
  const CDlgBackgroundImportRegParam registrations;
  EXPECT_EQ(detections.GetTemplate().id, I::IDD_DETECTIONS);
  EXPECT_EQ(registrations.GetTemplate().id, I::IDD_REGISTRATIONS);
  EXPECT_NE(detections.GetTemplate().caption.find("détections"), std::string::npos);
  EXPECT_NE(registrations.GetTemplate().caption.find("inscriptions"), std::string::npos);
}

class BackgroundSettingsDialogTest : public ::testing::Test {
 protected:
  BackgroundSettingsDialogTest() {
    g_bLangFR = true;
    g_bExportBgSoundActive = true;
    E::ForgetLastFolder();
  }
  ~BackgroundSettingsDialogTest() override { EXPECT_EQ(m_ui.UnusedAnswers(), ""); }

  // The export dialog on `values`, played by `play`; the values read back after OK.
  bool RunExport(BackgroundSettings& values, const std::function<void(ui::Dialog&)>& play) {
    m_ui.QueueDialog(E::IDD, play);
    return RunBackgroundSettingsDialog(BackgroundTask::Export, values);
  }
  bool RunImport(BackgroundTask task, BackgroundSettings& values,
                 const std::function<void(ui::Dialog&)>& play) {
    m_ui.QueueDialog(task == BackgroundTask::ImportDetections ? I::IDD_DETECTIONS
                                                              : I::IDD_REGISTRATIONS,
                     play);
    return RunBackgroundSettingsDialog(task, values);
  }

  static BackgroundSettings Export(int32_t content = 24) {
    BackgroundSettings s;
    s.active = 1;
    s.activeOnComputer = true;
    s.period = 180;
    s.content = content;
    s.path = "/data/export.txt";
    return s;
  }

  // The content boxes' bits that are greyed.
  static uint32_t Disabled(const ui::Dialog& dlg) {
    uint32_t bits = 0;
    for (const ExportContentBox& box : kExportContentBoxes)
      if (!dlg.IsItemEnabled(box.id)) bits |= box.bit;
    return bits;
  }

  // Two servers in the computer's list.
  static void WriteServers() {
    testkit::WriteFile(GetFtpServersFile(), "Alpha\th1\tu\tp\td\r\nBeta\th2\tu\tp\td\r\n");
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
};

}  // namespace

// Relay laps are exported without the runners' content: at opening every content box is greyed,
// also those a ticked parent would enable; unticking gives the dependency rule back.
TEST_F(BackgroundSettingsDialogTest, RelayLapsGreysTheEightContentBoxes) {
  ASSERT_TRUE(WriteSettingBool("Settings", "BExportBgRelayLaps", true));
  BackgroundSettings s = Export(0xFF);
  ASSERT_FALSE(RunExport(s, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetCheck(E::IDC_RELAY_LAPS), 1);
    EXPECT_EQ(Disabled(dlg), 0xFFu);
    ASSERT_TRUE(dlg.UserClick(E::IDC_RELAY_LAPS));
    EXPECT_EQ(Disabled(dlg), 0u) << "both parents ticked";
    ASSERT_TRUE(dlg.UserClick(E::IDC_RELAY_LAPS));
    EXPECT_EQ(Disabled(dlg), 0xFFu);
    EXPECT_TRUE(dlg.PressEscape());
  }));
}

// The split rankings and distances need the split times, the detection rankings and the gap
// since the previous detection need the detections: the same rule in both dialogs that choose
// the content, at opening and on each click of a parent.
TEST_F(BackgroundSettingsDialogTest, ContentBoxesFollowTheirParentInBothDialogs) {
  struct Case {
    const char* why;
    uint32_t content;
    std::vector<int32_t> clicks;
    uint32_t disabled;
  };
  const Case cases[] = {
      {"no parent ticked", 0x00, {}, 0x10 | 0x20 | 0x04 | 0x80},
      {"split times ticked", 0x08, {}, 0x04 | 0x80},
      {"detections ticked", 0x02, {}, 0x10 | 0x20},
      {"both parents ticked", 0x0A, {}, 0},
      {"split times unticked", 0x0A | 0x10, {IDC_CONTENT_SPLITS}, 0x10 | 0x20},
      {"detections ticked by a click", 0x00, {IDC_CONTENT_DETECTIONS}, 0x10 | 0x20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto play = [&c](ui::Dialog& dlg) {
      for (int32_t id : c.clicks) ASSERT_TRUE(dlg.UserClick(id));
      EXPECT_EQ(Disabled(dlg), c.disabled);
      EXPECT_TRUE(dlg.PressEscape());
    };
    {
      SCOPED_TRACE("background export");
      BackgroundSettings s = Export(static_cast<int32_t>(c.content));
      EXPECT_FALSE(RunExport(s, play));
    }
    {
      SCOPED_TRACE("text export options");
      ASSERT_TRUE(WriteSettingInt("Settings", "LastExportContentFlags",
                                  static_cast<int32_t>(c.content)));
      CRimboDoc doc;
      ExportTextChoice choice;
      choice.full = true;
      m_ui.QueueDialog(CDlgOptionsExportText::IDD, play);
      EXPECT_FALSE(RunExportTextOptions(doc, choice));
    }
  }
}

// The sound cues play only where the export runs: the box is enabled while both activations
// are ticked, in the export and in both import dialogs.
TEST_F(BackgroundSettingsDialogTest, SoundBoxNeedsBothActivations) {
  struct Dialog {
    const char* name;
    BackgroundTask task;
    int32_t competition, computer, sound;
  };
  for (const Dialog& d :
       {Dialog{"export", BackgroundTask::Export, E::IDC_ACTIVE_COMPETITION, E::IDC_ACTIVE_COMPUTER,
               E::IDC_SOUND},
        Dialog{"detections", BackgroundTask::ImportDetections, I::IDC_ACTIVE_COMPETITION,
               I::IDC_ACTIVE_COMPUTER, I::IDC_SOUND},
        Dialog{"registrations", BackgroundTask::ImportRegistrations, I::IDC_ACTIVE_COMPETITION,
               I::IDC_ACTIVE_COMPUTER, I::IDC_SOUND}}) {
    SCOPED_TRACE(d.name);
    BackgroundSettings s = Export();
    s.activeOnComputer = false;
    const auto play = [&d](ui::Dialog& dlg) {
      EXPECT_FALSE(dlg.IsItemEnabled(d.sound)) << "one activation at opening";
      ASSERT_TRUE(dlg.UserClick(d.computer));
      EXPECT_TRUE(dlg.IsItemEnabled(d.sound));
      ASSERT_TRUE(dlg.UserClick(d.competition));
      EXPECT_FALSE(dlg.IsItemEnabled(d.sound)) << "the competition's unticked";
      EXPECT_TRUE(dlg.PressEscape());
    };
    if (d.task == BackgroundTask::Export)
      EXPECT_FALSE(RunExport(s, play));
    else
      EXPECT_FALSE(RunImport(d.task, s, play));
  }
}

// The file chooser opens on the filter of the path's extension, whatever its case, in the
// folder chosen last; the filter chosen there gives the extension.
TEST_F(BackgroundSettingsDialogTest, FileChooserFilterAndExtension) {
  struct Case {
    const char* why;
    const char* path;
    int initialFilter;
    const char* chosen;
    int chosenFilter;
    const char* shown;
  };
  const Case cases[] = {
      {"GZ in capitals: the third filter; the first gives .txt", "/data/RESULTS.GZ", 3,
       "/out/results.gz", 1, "/out/results.txt"},
      {"zip: the second filter", "/data/r.zip", 2, "/out/r", 2, "/out/r.zip"},
      {"another extension: the first", "/data/r.csv", 1, "/out/r.csv", 3, "/out/r.gz"},
      {"a dot in a folder is no extension", "/data.v2/r", 1, "/out.v2/r", 1, "/out.v2/r.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BackgroundSettings s = Export();
    s.path = c.path;
    m_ui.QueueFile(std::string(c.chosen), c.chosenFilter);
    const size_t before = m_ui.FileChoosers().size();
    ASSERT_TRUE(RunExport(s, [](ui::Dialog& dlg) {
      ASSERT_TRUE(dlg.UserClick(E::IDC_BROWSE));
      EXPECT_TRUE(dlg.UserClick(ui::IDOK));
    }));
    ASSERT_EQ(m_ui.FileChoosers().size(), before + 1);
    const ui::FileDialogOptions& shown = m_ui.FileChoosers().back();
    EXPECT_EQ(shown.filterIndex, c.initialFilter);
    EXPECT_EQ(shown.title, "Ficher d'export en tâche de fond");
    EXPECT_TRUE(shown.save);
    EXPECT_EQ(s.path, c.shown);
  }
  // The next chooser starts in the folder of the last file chosen.
  BackgroundSettings s = Export();
  m_ui.QueueFile(std::nullopt);
  ASSERT_FALSE(RunExport(s, [](ui::Dialog& dlg) {
    ASSERT_TRUE(dlg.UserClick(E::IDC_BROWSE));
    EXPECT_EQ(dlg.GetItemText(E::IDC_PATH), "/data/export.txt") << "cancelled: unchanged";
    EXPECT_TRUE(dlg.PressEscape());
  }));
  EXPECT_EQ(m_ui.FileChoosers().back().folder, "/out.v2");
}

// Ticking the FTP box with no server chosen opens the server list at once; cancelled, the box
// stays ticked and the summary says no server. Servers chosen there are kept even when the
// settings dialog is then cancelled, in the export and in both imports.
TEST_F(BackgroundSettingsDialogTest, ServerChooserWritesTheListAtOnce) {
  WriteServers();
  struct Dialog {
    const char* name;
    BackgroundTask task;
    const char* listKey;
    const char* boxKey;
    const char* summary;
  };
  for (const Dialog& d :
       {Dialog{"export", BackgroundTask::Export, "ExportBg.FtpServersList", "ExportBg.BFtpExport",
               "Transfert vers Alpha, Beta"},
        Dialog{"detections", BackgroundTask::ImportDetections, "ImportBgDet.FtpServersList",
               "ImportBgDet.BFtpImport", "Transfert depuis Alpha, Beta"},
        Dialog{"registrations", BackgroundTask::ImportRegistrations, "ImportBgReg.FtpServersList",
               "ImportBgReg.BFtpImport", "Transfert depuis Alpha, Beta"}}) {
    SCOPED_TRACE(d.name);
    ASSERT_TRUE(WriteSettingString("Settings", d.listKey, ""));
    BackgroundSettings s = Export();
    const auto play = [&](ui::Dialog& dlg) {
      EXPECT_EQ(dlg.GetItemText(E::IDC_FTP_SUMMARY), "<Aucun serveur FTP>");
      m_ui.QueueDialog(CDlgFtpServers::IDD, [](ui::Dialog& servers) {
        EXPECT_EQ(servers.GetWindowText(), "Serveurs  FTP");
        EXPECT_TRUE(servers.PressEscape());
      });
      ASSERT_TRUE(dlg.UserClick(E::IDC_FTP));
      EXPECT_EQ(dlg.GetCheck(E::IDC_FTP), 1);
      EXPECT_EQ(dlg.GetItemText(E::IDC_FTP_SUMMARY), "<Aucun serveur FTP>");
      // The "..." button: both servers ticked, OK.
      m_ui.QueueDialog(CDlgFtpServers::IDD, [](ui::Dialog& servers) {
        ui::ListControl& list = servers.GetList(CDlgFtpServers::IDC_LIST);
        ASSERT_TRUE(list.UserClickCheck(0, 0));
        ASSERT_TRUE(list.UserClickCheck(1, 0));
        EXPECT_TRUE(servers.UserClick(ui::IDOK));
      });
      ASSERT_TRUE(dlg.UserClick(E::IDC_FTP_SERVERS));
      EXPECT_EQ(dlg.GetItemText(E::IDC_FTP_SUMMARY), d.summary);
      EXPECT_TRUE(dlg.PressEscape());
    };
    if (d.task == BackgroundTask::Export)
      EXPECT_FALSE(RunExport(s, play));
    else
      EXPECT_FALSE(RunImport(d.task, s, play));
    EXPECT_EQ(GetSettingString("Settings", d.listKey, ""), "Alpha\\Beta");
    EXPECT_FALSE(GetSettingBool("Settings", d.boxKey, false)) << "the box is written on OK";
  }
  // In English the summary names the way and "no server" keeps its leading blank.
  g_bLangFR = false;
  EXPECT_EQ(FtpServersSummary("A\\B", true), "Transfer to A, B");
  EXPECT_EQ(FtpServersSummary("A", false), "Transfer from A");
  EXPECT_EQ(FtpServersSummary("", true), " <No FTP server>");
}

// An empty file name or folder is refused only where the task would run: both activations.
TEST_F(BackgroundSettingsDialogTest, EmptyPathRefusedOnlyWithBothActivations) {
  struct Case {
    const char* why;
    BackgroundTask task;
    bool competition, computer;
    const char* refusal;  // empty: OK closes
  };
  const Case cases[] = {
      {"export, both", BackgroundTask::Export, true, true, "Nom de fichier vide !"},
      {"export, competition only", BackgroundTask::Export, true, false, ""},
      {"export, computer only", BackgroundTask::Export, false, true, ""},
      {"detections, both", BackgroundTask::ImportDetections, true, true,
       "Répertoire d'import vide !"},
      {"registrations, computer only", BackgroundTask::ImportRegistrations, false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BackgroundSettings s = Export();
    s.active = c.competition ? 1 : 0;
    s.activeOnComputer = c.computer;
    s.path = "  ";
    const bool refused = *c.refusal != 0;
    if (refused) m_ui.QueueAnswer(ui::IDOK, c.refusal);
    const auto play = [&](ui::Dialog& dlg) {
      EXPECT_TRUE(dlg.UserClick(ui::IDOK));
      EXPECT_EQ(dlg.HasEnded(), !refused);
      if (refused) {
        EXPECT_TRUE(dlg.PressEscape());
      }
    };
    const bool ok = c.task == BackgroundTask::Export ? RunExport(s, play) : RunImport(c.task, s, play);
    EXPECT_EQ(ok, !refused);
    if (ok) {
      EXPECT_EQ(s.path, "") << "blanks trimmed";
    }
  }
}

// A period outside what the up-down offers is brought within 20 to 900, and shown so; a text
// with no number leaves the dialog open without a word.
TEST_F(BackgroundSettingsDialogTest, PeriodKeptWithinItsRange) {
  struct Case {
    const char* typed;
    int32_t kept;  // 0: stays open
  };
  const Case cases[] = {{"5", 20},     {"5000", 900},   {"abc", 0}, {"45", 45},
                        {" 60s", 60}, {"-3", 20}, {"99999999999999", 900}, {"", 0}};
  for (const BackgroundTask task : {BackgroundTask::Export, BackgroundTask::ImportDetections}) {
    const int32_t edit = task == BackgroundTask::Export ? E::IDC_PERIOD : I::IDC_PERIOD;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.typed) + (task == BackgroundTask::Export ? " (export)" : " (import)"));
      BackgroundSettings s = Export();
      s.path = platform::FromFsPath(m_root.Path()) + "/in";
      const auto play = [&](ui::Dialog& dlg) {
        dlg.SetItemText(edit, "");
        if (*c.typed != 0) {
          ASSERT_TRUE(dlg.UserType(edit, c.typed));
        }
        EXPECT_TRUE(dlg.UserClick(ui::IDOK));
        if (c.kept == 0) {
          EXPECT_FALSE(dlg.HasEnded());
          EXPECT_EQ(dlg.GetItemText(edit), c.typed);
          EXPECT_TRUE(dlg.PressEscape());
        } else {
          EXPECT_EQ(dlg.GetItemText(edit), std::to_string(c.kept));
        }
      };
      const bool ok = task == BackgroundTask::Export ? RunExport(s, play) : RunImport(task, s, play);
      EXPECT_EQ(ok, c.kept != 0);
      if (ok) {
        EXPECT_EQ(s.period, c.kept);
      }
    }
  }
}

// The up-down follows the period typed in its edit: its arrows step from what the edit shows,
// not from the period of the opening; an unreadable text leaves it where it was.
TEST_F(BackgroundSettingsDialogTest, UpDownFollowsTheTypedPeriod) {
  for (const BackgroundTask task : {BackgroundTask::Export, BackgroundTask::ImportDetections}) {
    SCOPED_TRACE(task == BackgroundTask::Export ? "export" : "import");
    const bool exporting = task == BackgroundTask::Export;
    const int32_t edit = exporting ? E::IDC_PERIOD : I::IDC_PERIOD;
    const int32_t spin = exporting ? E::IDC_PERIOD_SPIN : I::IDC_PERIOD_SPIN;
    BackgroundSettings s = Export();
    s.path = platform::FromFsPath(m_root.Path()) + "/in";
    const auto play = [&](ui::Dialog& dlg) {
      EXPECT_EQ(dlg.GetPos(spin), 180);
      ASSERT_TRUE(dlg.UserType(edit, "20"));
      EXPECT_EQ(dlg.GetPos(spin), 20);
      // One step up from there.
      ASSERT_TRUE(dlg.UserSetPos(spin, dlg.GetPos(spin) + 1));
      EXPECT_EQ(dlg.GetItemText(edit), "21");
      ASSERT_TRUE(dlg.UserType(edit, "abc"));
      EXPECT_EQ(dlg.GetPos(spin), 21);
      ASSERT_TRUE(dlg.UserType(edit, "5000"));
      EXPECT_EQ(dlg.GetPos(spin), 900);
      ASSERT_TRUE(dlg.UserType(edit, "45"));
      EXPECT_EQ(dlg.GetPos(spin), 45);
      EXPECT_TRUE(dlg.UserClick(ui::IDOK));
    };
    ASSERT_TRUE(exporting ? RunExport(s, play) : RunImport(task, s, play));
    EXPECT_EQ(s.period, 45);
  }
}

// OK makes the import folder and its missing parents; the folder chooser's answer goes into
// the edit; the sound and FTP boxes are written for this computer.
TEST_F(BackgroundSettingsDialogTest, ImportOkMakesTheFolderAndWritesTheBoxes) {
  WriteServers();
  const std::string folder = platform::FromFsPath(m_root.Path()) + "/drop/det";
  m_ui.QueueFolder(folder + "/");
  BackgroundSettings s = Export();
  s.path = "";
  g_bImportBgDetSoundActive = true;
  ASSERT_TRUE(RunImport(BackgroundTask::ImportDetections, s, [&](ui::Dialog& dlg) {
    EXPECT_TRUE(dlg.GetControlLook(I::IDC_TITLE).bold);
    ASSERT_TRUE(dlg.UserClick(I::IDC_BROWSE));
    EXPECT_EQ(dlg.GetItemText(I::IDC_FOLDER), folder) << "without its final separator";
    ASSERT_TRUE(dlg.UserClick(I::IDC_SOUND));
    m_ui.QueueDialog(CDlgFtpServers::IDD, [](ui::Dialog& servers) {
      ASSERT_TRUE(servers.GetList(CDlgFtpServers::IDC_LIST).UserClickCheck(1, 0));
      EXPECT_TRUE(servers.UserClick(ui::IDOK));
    });
    ASSERT_TRUE(dlg.UserClick(I::IDC_FTP));
    EXPECT_FALSE(std::filesystem::exists(platform::ToFsPath(folder))) << "made on OK only";
    EXPECT_TRUE(dlg.UserClick(ui::IDOK));
  }));
  EXPECT_EQ(s.path, folder);
  EXPECT_TRUE(std::filesystem::is_directory(platform::ToFsPath(folder)));
  EXPECT_FALSE(g_bImportBgDetSoundActive);
  EXPECT_FALSE(GetSettingBool("Settings", "ImportBgDet.BSoundActive", true));
  EXPECT_TRUE(GetSettingBool("Settings", "ImportBgDet.BFtpImport", false));
  EXPECT_EQ(GetSettingString("Settings", "ImportBgDet.FtpServersList", ""), "Beta");
  EXPECT_EQ(GetSettingString("Settings", "ImportBgReg.FtpServersList", ""), "")
      << "the other kind keeps its own";
  g_bImportBgDetSoundActive = true;
}

// The default path of older competition files is a Windows one: the path keeps its text, and
// its tooltip tells where the export goes on this computer; a path of this system needs none.
TEST_F(BackgroundSettingsDialogTest, WindowsPathTellsWhereItGoes) {
  BackgroundSettings s = Export();
  s.path = "C:\\Rimbo-Background-Export.txt";
  const std::string target = GetDataFolder() + "/Exports/Rimbo-Background-Export.txt";
  ASSERT_TRUE(RunExport(s, [&target](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetItemText(E::IDC_PATH), "C:\\Rimbo-Background-Export.txt");
    EXPECT_EQ(dlg.GetControlLook(E::IDC_PATH).tooltip, "Écrit dans " + target);
    ASSERT_TRUE(dlg.UserType(E::IDC_PATH, "/data/live.txt"));
    EXPECT_EQ(dlg.GetControlLook(E::IDC_PATH).tooltip, "");
    ASSERT_TRUE(dlg.UserType(E::IDC_PATH, "D:\\Courses\\live.zip"));
    EXPECT_EQ(dlg.GetControlLook(E::IDC_PATH).tooltip,
              "Écrit dans " + GetDataFolder() + "/Exports/live.zip");
    EXPECT_TRUE(dlg.UserClick(ui::IDOK));
  }));
  EXPECT_EQ(s.path, "D:\\Courses\\live.zip") << "the text is kept as typed";
}

// Beside the field, the file the export will write, read as the timekeeper types: a Windows path
// lands in the data folder's "Exports", a path of this system is itself; the field keeps the text.
TEST_F(BackgroundSettingsDialogTest, TheFileWrittenIsShownBesideThePath) {
  BackgroundSettings s = Export();
  s.path = "C:\\Rimbo-Background-Export.txt";
  const std::string exports = GetDataFolder() + "/Exports/";
  const std::pair<const char*, std::string> kTyped[] = {
      {"D:\\Courses\\live.zip", exports + "live.zip"},
      {"/data/live.txt", "/data/live.txt"},
      {"", ""},
      {"C:\\Rimbo-Background-Export.txt", exports + "Rimbo-Background-Export.txt"},
  };
  ASSERT_TRUE(RunExport(s, [&](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetItemText(E::IDC_PATH_TARGET), exports + "Rimbo-Background-Export.txt")
        << "shown as the dialog opens";
    for (const auto& [typed, shown] : kTyped) {
      SCOPED_TRACE(typed);
      ASSERT_TRUE(dlg.UserType(E::IDC_PATH, typed));
      EXPECT_EQ(dlg.GetItemText(E::IDC_PATH_TARGET), shown);
      EXPECT_EQ(dlg.GetItemText(E::IDC_PATH), typed);
    }
    EXPECT_TRUE(dlg.UserClick(ui::IDOK));
  }));
  EXPECT_EQ(s.path, "C:\\Rimbo-Background-Export.txt") << "the stored value, as typed";
}
