#include "app/program_dialogs.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "certificates/dlg_print_runner.h"
#include "certificates/dlg_runner_diploma.h"
#include "controls/folder_chooser.h"
#include "detections/detection_files.h"
#include "detections/doc_detection_commands.h"
#include "dialogs/dlg_background_import.h"
#include "dialogs/dlg_classements.h"
#include "dialogs/dlg_compet_params.h"
#include "dialogs/dlg_doz_id_input.h"
#include "dialogs/dlg_enhanced_param.h"
#include "dialogs/dlg_federation_export_options.h"
#include "dialogs/dlg_find_runner_tool.h"
#include "dialogs/dlg_get_label.h"
#include "dialogs/dlg_get_path.h"
#include "dialogs/dlg_merge.h"
#include "dialogs/dlg_notes.h"
#include "dialogs/dlg_options_export_text.h"
#include "dialogs/dlg_runner.h"
#include "dialogs/dlg_sel_import_column.h"
#include "dialogs/dlg_runner_diploma_screen.h"
#include "dialogs/dlg_runner_handicap.h"
#include "dialogs/dlg_runner_info.h"
#include "dialogs/dlg_select_course.h"
#include "dialogs/dlg_select_team.h"
#include "dialogs/dlg_set_bib_numbers.h"
#include "dialogs/dlg_select_detector.h"
#include "dialogs/dlg_split_times.h"
#include "dialogs/dlg_stats.h"
#include "dialogs/dlg_team.h"
#include "dialogs/split_expression_hook.h"
#include "dialogs/dlg_tumi_specials.h"
#include "dialogs/race_detectors_hook.h"
#include "document/rimbo_doc.h"
#include "document/runner_import.h"
#include "document/stage_cumulation.h"
#include "federation/dlg_cumulate_files.h"
#include "federation/dlg_fede_list.h"
#include "federation/dlg_fede_team.h"
#include "federation/ffa_points.h"
#include "federation/licensee_list.h"
#include "mainwindow/list_menus.h"
#include "mainwindow/main_frame.h"
#include "operations/customer_specials.h"
#include "operations/detection_exports.h"
#include "mainwindow/main_view.h"
#include "model/course.h"
#include "model/runner.h"
#include "operations/document_dialogs.h"
#include "operations/export_text_options.h"
#include "operations/federation_exports.h"
#include "operations/keypad_capture.h"
#include "operations/object_commands.h"
#include "operations/runner_exports.h"
#include "printing/certificate_run.h"
#include "printing/dlg_print_columns.h"
#include "printing/dlg_user_defined_printing.h"
#include "printing/print_frame.h"
#include "operations/settings_commands.h"
#include "printing/report_printer.h"
#include "printing/runner_detections_print.h"
#include "services/doc_locker.h"
#include "timing/dlg_alter_chronos.h"
#include "timing/dlg_chrono.h"
#include "timing/dlg_export_detections.h"
#include "timing/dlg_time_number.h"
#include "timing/dlg_detections_options.h"
#include "timing/dlg_detectors.h"
#include "timing/dlg_insert_detections.h"
#include "timing/dlg_refuse_race_detections.h"
#include "timing/dlg_repair_arrivals.h"
#include "timing/dlg_joystick.h"
#include "timing/dlg_permute.h"
#include "timing/dlg_rep_times.h"
#include "timing/dlg_runner_detections.h"

namespace {

// The control bib of a time captured with the keypad in cross mode: nothing on Cancel.
std::optional<int32_t> AskPushedTimeBib() {
  CDlgGetBibNumber dlg;
  dlg.m_nBib = 0;
  if (dlg.DoModal() != ui::IDOK) return std::nullopt;
  return dlg.m_nBib;
}

// The race chooser of the print commands, the competition's races in their order.
class CPrintRaceChooser : public IPrintDialogs {
 public:
  std::optional<CCourse*> SelectRace(CRimboDoc& doc, CCourse* preselected,
                                     bool offerAll) override {
    std::vector<CCourse*> races;
    for (const auto& race : doc.GetRaceList()) races.push_back(race.get());
    CDlgSelectCourse dlg;
    dlg.m_pRaces = &races;
    dlg.m_pChosen = preselected;
    dlg.m_bAllRacesEntry = offerAll;
    if (dlg.DoModal() != ui::IDOK) return std::nullopt;
    return dlg.m_pChosen;
  }
  std::optional<PrintRaceAndOrganisation> SelectRaceAndOrganisation(CRimboDoc& doc,
                                                                    CCourse* preselected,
                                                                    bool offerAll) override {
    std::vector<CCourse*> races;
    for (const auto& race : doc.GetRaceList()) races.push_back(race.get());
    CDlgSelectCourseMarker dlg;
    dlg.SetDoc(&doc);
    dlg.m_pRaces = &races;
    dlg.m_pChosen = preselected;
    dlg.m_bAllRacesEntry = offerAll;
    if (dlg.DoModal() != ui::IDOK) return std::nullopt;
    return PrintRaceAndOrganisation{dlg.m_pChosen, dlg.m_strOrganisation};
  }
  std::optional<std::vector<std::string>> SelectClubs(CRimboDoc& doc) override {
    CDlgSelectTeam dlg;
    dlg.m_pDoc = &doc;
    if (dlg.DoModal() != ui::IDOK) return std::nullopt;
    return dlg.m_chosenNames;
  }
};

// The competition commands' dialogs built so far; the others open nothing yet.
class CCompetitionDialogs : public ICompetitionDialogs {
 public:
  // The time permutation: the window asks with the competition free; the command applies.
  std::optional<PermuteRequest> AskPermutation(CRimboDoc& doc, int32_t first,
                                               int32_t second) override {
    return RunPermuteDialog(doc, first, second);
  }
  void ShowArrivalsChart(const std::string& raceName, const std::string& subtitle,
                         const std::vector<ArrivalEntry>& entries) override {
    RepTimesInput input;
    input.raceName = raceName;
    input.raceStarted = true;  // the command answers a race not started itself
    input.subtitle = subtitle;
    input.runners.reserve(entries.size());
    for (const ArrivalEntry& entry : entries) input.runners.push_back({entry.minutes, entry.sex});
    RunArrivalsChart(input);
  }
  // The statistics, the identity card, the notes and the certificate backdrop open without
  // the lock: each takes it for the moment it reads or writes the competition.
  void ShowStatistics(CRimboDoc& doc, CCourse& race) override {
    CDlgStats dlg;
    dlg.SetDoc(&doc);
    dlg.SetRace(&race);
    static_cast<void>(dlg.DoModal());
  }
  // The points of a race: computed and shown on copies of the race and its runners, taken
  // under a short lock; detections go on while the window is open.
  void ShowFfaPoints(CRimboDoc& doc, CCourse& race) override {
    CCourse raceCopy;
    CRunnerList runners;
    {
      CDocLocker lock("OnFfaPoints");
      const CCourseList& races = doc.GetRaceList();
      // The race may have gone while the chooser was open.
      if (std::none_of(races.begin(), races.end(), [&race](const auto& r) { return r.get() == &race; }))
        return;
      raceCopy.CopyFrom(race);
      for (const auto& runner : doc.GetRunnerList()) {
        if (runner->m_pCourse != &race) continue;
        auto copy = std::make_unique<CRunner>();
        copy->CopyFrom(*runner);
        copy->m_pCourse = &raceCopy;
        runners.push_back(std::move(copy));
      }
    }
    CDlgFfaPoints dlg;
    dlg.SetRace(&raceCopy);
    dlg.SetRunners(&runners);
    static_cast<void>(dlg.DoModal());
  }
  // The times typed with bibs: the command holds the lock while the window is open.
  void EnterTimesWithBibs(CRimboDoc& doc) override { RunTimeNumberDialog(doc); }
  void ShowRunnerInfo(CRimboDoc& doc) override {
    CDlgRunnerInfo dlg;
    dlg.SetDoc(&doc);
    static_cast<void>(dlg.DoModal());
  }
  bool EditNotes(CRimboDoc& doc) override {
    CDlgNotes dlg;
    dlg.SetDoc(&doc);
    return dlg.DoModal() == ui::IDOK;
  }
  // The runner sheets open at once; the copies are ranked and marked under a short lock when
  // the user prints, and the print sees those copies only.
  void PrintRunnerSheets(CRimboDoc& doc, const RunnerSheetCopier& makeCopies,
                         const RunnerSheetTarget& target) override {
    CDlgPrintRunner dlg;
    dlg.SetDoc(&doc);
    dlg.SetRunnerCopier(makeCopies);
    dlg.SetBib(target.bib);
    dlg.SetBibRanges(target.bibList);
    dlg.SetRace(target.race);
    static_cast<void>(dlg.DoModal());
  }
  // The columns of the printed pages: the dialog stores its layouts in the competition itself.
  void EditPrintColumns(CRimboDoc& doc) override { RunPrintColumnsDialog(doc); }
  void ShowCertificateScreen(CRimboDoc& doc) override {
    if (!HasCertificateStation()) return;
    CDlgRunnerDiplomaScreen screen(&doc);
    static_cast<void>(screen.DoModal());
  }
};

// The workstation settings' dialogs: the advanced settings and the detection options.
class CWorkstationSettingsDialogs : public CProgramSettingsDialogs {
 public:
  bool EditDetectionOptions(DetectionOptions& values) override {
    return RunDetectionsOptionsDialog(values);
  }
};

// The competition's settings dialogs.
class CSettingsDialogs : public ISettingsDialogs {
 public:
  bool EditRankingSettings(CRimboDoc& doc, RankingSettings& settings) override {
    return EditRankingSettingsInDialog(doc, settings);
  }
  bool EditCompetitionSettings(CRimboDoc& doc, CompetitionSettings& settings) override {
    return EditCompetitionSettingsInDialog(doc, settings);
  }
  bool EditBackgroundSettings(BackgroundTask task, CRimboDoc& /*doc*/,
                              BackgroundSettings& settings) override {
    return RunBackgroundSettingsDialog(task, settings);
  }
};

// The runner search tool: one for the whole run, made at the first search over the main
// window; it lives until the program ends.
CDlgFindRunnerTool* g_pFindRunnerTool = nullptr;

void ShowFindRunnerTool(const platform::Rect& frameRect) {
  if (g_pFindRunnerTool == nullptr) {
    g_pFindRunnerTool = new CDlgFindRunnerTool([](std::string text, bool forward) {
      if (g_pMainView != nullptr) g_pMainView->PostFindRunner(std::move(text), forward);
    });
    if (!g_pFindRunnerTool->Create(g_pMainFrame, frameRect)) return;
  }
  g_pFindRunnerTool->Show();
}

// The licensee chosen in the federation's licensee list, as the runner dialog takes it.
int ChooseLicensee(CRimboDoc& doc, const std::string& license, const std::string& searchText,
                   CLicenseeChoice& choice) {
  CDlgFedeList dlg;
  dlg.SetDoc(&doc);
  dlg.SetLicenseToSelect(license);
  dlg.SetInitialSearch(searchText);
  if (dlg.DoModal() != ui::IDOK) {
    choice.lastName = dlg.GetResultLastName();
    return ui::IDCANCEL;
  }
  const CFedeRunner& r = dlg.GetResult();
  choice.lastName = r.m_strLastName;
  choice.firstName = r.m_strFirstName;
  choice.sex = r.m_wSex;
  choice.license = r.m_strLicense;
  choice.licenseType = r.m_strLicenseType;
  choice.birthDate = dlg.GetResultBirthDate();
  choice.clubName = r.m_strClubName;
  choice.clubCode = r.m_strClubNumber;
  choice.nation = r.m_strNation;
  choice.withAddress = dlg.GetImportAddress();
  choice.address1 = r.m_strAddress1;
  choice.address2 = r.m_strAddress2;
  choice.zipCode = r.m_strZipCode;
  choice.town = r.m_strTown;
  choice.state = r.m_strState;
  choice.country = r.m_strCountry;
  choice.email = r.m_strEmail;
  choice.phone = r.m_strPhone;
  choice.competitionPass = r.m_strCompetitionPass;
  choice.publicationAllowed = r.m_bPublicationAllowed;
  choice.department = r.m_wDepartment;
  return ui::IDOK;
}

}  // namespace

void InstallFederationDialogs() {
  // Both open centred on the main window the first time.
  SetFederationMainWindowCall([]() -> std::optional<platform::Rect> {
    if (g_pMainFrame == nullptr) return std::nullopt;
    return g_pMainFrame->GetWindowRect();
  });
  SetLicenseeChooser(ChooseLicensee);
  SetFederationClubChooser([](const std::string& search, std::string& code, std::string& name) {
    CDlgFedeTeam dlg;
    dlg.SetSearchText(search);
    if (dlg.DoModal() != ui::IDOK) return false;
    code = dlg.GetResultCode();
    name = dlg.GetResultName();
    return true;
  });
}

void InstallCertificateStation() {
  // The station over its backdrop, and its masked administrator prompt.
  SetCertificateStation([](CRimboDoc& doc, const std::function<void()>& redrawBackdrop) {
    CDlgRunnerDiploma station(&doc);
    station.SetOnConfigured(redrawBackdrop);
    static_cast<void>(station.DoModal());
  });
  CDlgRunnerDiploma::SetPasswordPrompt(
      [](const std::string& title) -> std::optional<std::string> {
        CDlgGetLabel dlg;
        dlg.SetTitle(title);
        dlg.SetPasswordMode();
        if (dlg.DoModal() != ui::IDOK) return std::nullopt;
        return dlg.GetValue();
      });
}

void InstallProgramDialogs(CRimboDoc& doc) {
  static CObjectDialogs objectDialogs;
  doc.SetObjectDialogs(&objectDialogs);
  static CCompetitionDialogs competitionDialogs;
  SetCompetitionDialogs(&competitionDialogs);
  SetPushedTimeBibPrompt(AskPushedTimeBib);
  SetDetectorChooser(ChooseDetector);
  SetJoystickSetupDialog(RunJoystickSetupDialog);
  SetCumulationDialog([](CRimboDoc& owner) {
    CDlgCumulateFiles dlg(owner);
    dlg.DoModal();
  });
  static CMergeDialogs mergeDialogs;
  SetMergeDialogs(&mergeDialogs);
  // "Imprimer" of a runner's detections window: the runner's detection sheet.
  SetRunnerDetectionSheetPrinter([](const CRunner& runner) {
    if (g_pMainView) PrintRunnerDetections(g_pMainView->GetPrintFrame(), runner);
  });
  // The race start: every race listed, the command's race selected.
  SetRaceStartDialog([](CRimboDoc& owner, CCourse& race) {
    CDlgChrono dlg;
    dlg.SetRaceList(&owner.GetRaceList());
    dlg.SetSelectedRace(&race);
    dlg.SetDoc(&owner);
    static_cast<void>(dlg.DoModal());
  });
  static CWorkstationSettingsDialogs settingsDialogs;
  SetProgramSettingsDialogs(&settingsDialogs);
  SetFolderChooser([](const std::string& start) -> std::optional<std::string> {
    CDlgGetPath dlg;
    dlg.SetPath(start);
    if (dlg.DoModal() != ui::IDOK) return std::nullopt;
    return dlg.GetPath();
  });
  // The runner menu's typed value of a user field ("Saisissez la valeur pour ...").
  RunnerMenuDialogs& menuDialogs = GetRunnerMenuDialogs();
  menuDialogs.valuePrompt = [](const std::string& title,
                               const std::string& value) -> std::optional<std::string> {
    CDlgGetLabel dlg;
    dlg.SetTitle(title);
    dlg.SetValue(value);
    if (dlg.DoModal() != ui::IDOK) return std::nullopt;
    return dlg.GetValue();
  };
  // A runner's detections (F2) and the correction of detections, from the menus and the list.
  menuDialogs.runnerDetections = RunRunnerDetectionsDialog;
  menuDialogs.correctDetections = RunDetectionsCorrectionDialog;
  // The insertion of one detection for each selected runner.
  menuDialogs.insertDetections = [](const std::vector<int32_t>& bibs,
                                     InsertedDetections& values) {
    return g_pCurrentDoc != nullptr &&
           RunInsertDetectionsDialog(*g_pCurrentDoc, bibs, values.strDetector, values.time);
  };
  // The runners, race and content of a text export (also of the ski federation's export).
  SetExportTextOptionsDialog(RunExportTextOptions);
  // The stage import's time column, the detections-file export's detector, the federation
  // exports' options and the customer's specials.
  SetImportColumnChooser(ChooseImportColumnInDialog);
  SetDetectorIdPrompt(AskDetectorId);
  SetFftriExportDialog(RunFftriExportDialog);
  SetFfpmExportDialog(RunFfpmExportDialog);
  SetCustomerSpecialsChooser(ChooseCustomerSpecial);
  // Report templates print on the program's printer.
  InstallReportPrinter();
  // Runner sheets and certificates from a rich-text model or a template.
  CRimboDoc::SetRunnerSheetPrinter(&::PrintRunnersWithModel);
  // The federation licensees loaded for the licensee list go with the document.
  CRimboDoc::SetDocumentEndCall([] { GetLicenseeList().ClearRunnerList(); });
  InstallCertificateStation();
  InstallFederationDialogs();
  // The refusal of a race's detections, from the race menu.
  SetRaceRefusalDialog(RunRefuseRaceDetectionsDialog);
  // The ranking rules, the handicap and penalty of runners, and the bib assignment.
  static CSettingsDialogs competitionSettingsDialogs;
  SetSettingsDialogs(&competitionSettingsDialogs);
  menuDialogs.handicap = RunRunnerHandicapDialog;
  SetBibAssignmentDialog(RunBibAssignmentDialog);
  // The runner search (Ctrl+R, F3).
  SetFindRunnerTool(ShowFindRunnerTool);
  // The detectors of the relay and chunk detection exports, and the split-time expression of
  // a custom print.
  SetRelayDetectionsDialog(RunRelayDetectionsDialog);
  SetChunkDetectionsDialog(RunChunkDetectionsDialog);
  SetSplitExpressionDialog(RunAlterChronosDialog);
  // The time alterations and the columns of a user print, from its definition dialog; the
  // columns of the rankings from the ranking settings; the columns panel over the main window.
  SetUserPrintTimesDialog(RunAlterChronosDialog);
  SetUserPrintColumnsDialog(RunUserPrintColumnsDialog);
  SetPrintColumnsDialog(RunPrintColumnsDialog);
  // The print race of the print commands and the preview.
  static CPrintRaceChooser printRaceChooser;
  SetPrintDialogs(&printRaceChooser);
  // The arrivals repair's window, run by its command with the competition held.
  InstallArrivalsRepairWindow();
  // The detectors of a race, from the race dialog's button on its own working copy; the race
  // start agreed in it is the race's at once, as the race dialog expects.
  SetRaceDetectorsDialog([](CCourse& race, DetectorsDialogValues& values) {
    if (g_pCurrentDoc == nullptr || !RunDetectorsDialog(*g_pCurrentDoc, race, values)) return false;
    static_cast<void>(ApplyDetectorsRaceStart(*g_pCurrentDoc, race, values));
    return true;
  });
}

bool RunSplitTimesSetUp(CRimboDoc& doc) {
  return RunDefineSplitTimesCommand(
      doc, [&doc](CCourse& race, std::array<CTriClassement, CCourse::kSplitCount>& splits) {
        // The dialog reads its own copy of the detectors: the race's own are the detection
        // threads' while it is open.
        std::vector<CDozDetector> detectors;
        {
          CDocLocker lock("OnDefineSplitTimes");
          for (int i = 0; i < race.GetDetectorCount(); ++i) detectors.push_back(race.GetDetector(i));
        }
        CDlgSplitTimes dlg;
        dlg.SetDoc(&doc);
        dlg.SetRace(&race);
        dlg.SetArrays(detectors.empty() ? nullptr : detectors.data(),
                      static_cast<int32_t>(detectors.size()), &splits);
        return dlg.DoModal() == ui::IDOK;
      });
}

bool RunDetectorsSetUp(CRimboDoc& doc) {
  return RunDefineDetectorsCommand(doc, [&doc](CCourse& race, DetectorsDialogValues& values) {
    return RunDetectorsDialog(doc, race, values);
  });
}
