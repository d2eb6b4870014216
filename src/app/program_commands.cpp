#include "app/program_commands.h"

#include <algorithm>

#include "app/app_commands.h"
#include "app/file_commands.h"
#include "app/program_dialogs.h"
#include "app/rimbo_app.h"
#include "detections/detection_import.h"
#include "detections/doc_detection_commands.h"
#include "dialogs/dlg_directories.h"
#include "dialogs/dlg_runner_diploma_screen.h"
#include "document/rimbo_doc.h"
#include "federation/league_file.h"
#include "federation/spi_exchange.h"
#include "mainwindow/list_menus.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_view.h"
#include "model/runner.h"
#include "operations/club_exports.h"
#include "operations/publisher_texts.h"
#include "operations/companion_programs.h"
#include "operations/customer_specials.h"
#include "operations/document_dialogs.h"
#include "operations/last_detected.h"
#include "operations/maintenance.h"
#include "operations/object_commands.h"
#include "operations/program_settings.h"
#include "operations/races_json.h"
#include "operations/settings_commands.h"
#include "operations/shared_folders.h"
#include "operations/team_exports.h"
#include "operations/split_rankings.h"
#include "printing/dlg_user_defined_printing.h"
#include "printing/print_option_dialogs.h"
#include "printing/print_preview.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "printing/user_defined_print.h"
#include "timing/dlg_alerts.h"
#include "timing/dlg_times.h"
#include "timing/repair_lists.h"
#include "services/window_helpers.h"

namespace {

using ui::ACC_ALT;
using ui::ACC_CTRL;
using ui::ACC_SHIFT;

// A command of the open competition; nothing before the first competition exists.
std::function<void()> Doc(void (CRimboDoc::*member)()) {
  return [member] {
    if (g_pCurrentDoc) (g_pCurrentDoc->*member)();
  };
}

// A command the application object runs itself.
std::function<void()> App(int32_t id) {
  return [id] { static_cast<void>(theApp.OnCommand(id)); };
}

// A command of the main window, as the window gives its row.
CommandRow Frame(int32_t id) {
  const CommandTable rows = CMainFrame::GetFrameCommands();
  const CommandRow* row = FindCommandRow(rows, id);
  return row ? *row : CommandRow{};
}

bool ProgramCommandsHasRace() { return g_pCurrentDoc && !g_pCurrentDoc->GetRaceList().empty(); }
// The arrivals repair needs a started race timed without chips.
bool HasRepairableRace() {
  if (!g_pCurrentDoc) return false;
  const CCourseList& races = g_pCurrentDoc->GetRaceList();
  return std::any_of(races.begin(), races.end(),
                     [](const auto& race) { return CRepairLists::IsRepairable(*race); });
}
bool HasClub() { return g_pCurrentDoc && !g_pCurrentDoc->GetTeamList().empty(); }

// A list of the main view's print frame printed at once.
std::function<void()> PrintList(int32_t type) {
  return [type] {
    if (g_pMainView && g_pCurrentDoc) g_pMainView->GetPrintFrame().PrintType(type);
  };
}

bool HasRunner() { return g_pCurrentDoc && !g_pCurrentDoc->GetRunnerList().empty(); }

// The split-times print of a cumulated competition prints its stages' times, and says so.
std::string SplitTimesPrintMenuText() {
  if (g_pCurrentDoc != nullptr && g_pCurrentDoc->GetCumulationCount() > 0)
    return g_bLangFR ? LoadResString(32959, "Détails Temps Cumulés") : "Cumulated times details";
  return g_bLangFR ? "Détail Temps Intermédiaires" : "Split times details";
}

// A list of the main view's print frame printed after its questions.
std::function<void()> PrintAsking(int32_t type) {
  return [type] {
    if (g_pMainView && g_pCurrentDoc) RunPrintCommand(g_pMainView->GetPrintFrame(), type);
  };
}

// The runners selected in the main view's list, by identity. GetSelectedItems answers the
// kind of the first row, and a runner's kind is 0 as "nothing": the rows themselves tell.
std::vector<PrintRunnerKey> SelectedRunnerKeys() {
  std::vector<PrintRunnerKey> keys;
  if (g_pMainView == nullptr) return keys;
  // The bibs are read under the lock: the detection thread changes runners at any moment.
  CDocLocker lock("SelectedRunnerKeys");
  std::vector<CItem*> items;
  g_pMainView->GetSelectedItems(items);
  for (const CItem* item : items) {
    if (item->GetItemKind() != CItem::kRunner) continue;
    keys.push_back({item, static_cast<const CRunner*>(item)->m_nBib});
  }
  return keys;
}

}  // namespace

std::vector<std::string> GetProgramMenuOrder() {
  // The third, the object menu, is named after the list shown (runners first); its name has
  // no key, as "Course" and "Club" would share the C of "Compétition". "ZEL-Pro" has none
  // either: its Z is ZEL Classic's.
  return {"&Fichier",     "&Imprimer", "Coureur",      "&Voir",
          "&Compétition", "&Spécial",  "&ZEL Classic", "ZEL-Pro", "&?"};
}

CommandTable BuildProgramCommands() {
  // id, menu, French text, English text, key, handler, enable rule, check mark.
  CommandTable t = {
      // Fichier
      {ID_FILE_NEW, "Fichier", "&Nouveau", "&New", 0, 0, [] { theApp.OnFileNew(); }},
      {ID_FILE_OPEN, "Fichier", "&Ouvrir...", "&Open...", ACC_CTRL, 'O',
       [] { theApp.OnFileOpen(); }},
      {ID_FILE_SAVE, "Fichier", "&Enregistrer", "&Save", ACC_CTRL, 'S',
       [] { static_cast<void>(theApp.OnFileSave()); }},
      {ID_FILE_SAVE_AS, "Fichier", "Enregistrer &sous...", "Save &As...", 0, 0,
       [] { static_cast<void>(theApp.OnFileSaveAs()); }},
      {ID_FILE_IMPORT_TEXT, "Fichier > Importer", "Fichier texte...", "Text file...", 0, 0,
       Doc(&CRimboDoc::OnImportTextData), {}, {}, {}, true},
      {ID_FILE_MERGE, "Fichier > Importer", "Fichier Rimbo...", "Rimbo file...", 0, 0,
       Doc(&CRimboDoc::OnFileMerge)},
      {ID_IMPORT_LYNX, "Fichier > Importer", "Importer fichier EVT Lynx", "Import Lynx EVT file",
       ACC_CTRL | ACC_ALT, 'Y', Doc(&CRimboDoc::OnImportLynxFile)},
      {ID_IMPORT_DETECTIONS, "Fichier > Importer", "Import de détections...",
       "Import detections...", ACC_CTRL, 'D',
       [] {
         if (g_pCurrentDoc) OnImportDozResults(*g_pCurrentDoc);
       },
       [] { return g_pCurrentDoc && OnUpdateImportDozResults(*g_pCurrentDoc); }},
      // The online registration service: a competition made from its package (a key without
      // menu item), and the registrations made online fetched from it.
      {ID_SPI_INIT_COMPET, "", "Initialisation inscriptions en ligne",
       "Online registrations initialisation", ACC_CTRL | ACC_ALT, 'I',
       Doc(&CRimboDoc::OnSpiInitCompet)},
      {ID_SPI_DOWNLOAD, "Fichier > Importer", "[Internet] Inscriptions faites en ligne", "",
       ACC_CTRL | ACC_ALT, 'U', Doc(&CRimboDoc::OnSpiDownload),
       [] { return g_pCurrentDoc && IsSpiDownloadEnabled(*g_pCurrentDoc); }, {},
       [] {
         return g_pCurrentDoc ? GetSpiDownloadMenuText(*g_pCurrentDoc)
                              : std::string("[Internet] Inscriptions faites en ligne");
       }},
      {ID_EXPORT_TEXT, "Fichier > Exporter...", "Tout dans un fichier texte...",
       "Everything to a text file...", 0, 0, Doc(&CRimboDoc::OnExportTextData)},
      {ID_EXPORT_ITRA, "Fichier > Exporter...",
       "Résultats au format ITRA (solo) dans un fichier texte...",
       "ITRA results (solo) to a text file...", 0, 0, Doc(&CRimboDoc::OnExportItra), ProgramCommandsHasRace},
      {ID_EXPORT_FFS, "Fichier > Exporter...",
       "Résultats pour la FFSki dans un fichier texte...", "FFSki results to a text file...", 0,
       0, Doc(&CRimboDoc::OnExportFFS), ProgramCommandsHasRace},
      // The race's times as detections of one detector, and the federations' result files.
      {ID_EXPORT_AS_DOZ_INPUT, "Fichier > Exporter...", "Temps dans un fichier de détections...",
       "Times to a detections file...", 0, 0, Doc(&CRimboDoc::OnExportAsDozInput), ProgramCommandsHasRace},
      {ID_EXPORT_FFTRI, "Fichier > Exporter...",
       "Résultats pour la FFTRI (individuel) dans un fichier CSV...",
       "FFTRI results (individual) to a CSV file...", 0, 0, Doc(&CRimboDoc::OnExportFFTri),
       ProgramCommandsHasRace},
      {ID_EXPORT_FFPM, "Fichier > Exporter...",
       "Résultats pour la FFPM (Cardsys) dans un fichier texte...",
       "FFPM results (Cardsys) to a text file...", 0, 0, Doc(&CRimboDoc::OnExportPM), ProgramCommandsHasRace},
      {ID_EXPORT_ELOGICA, "Fichier > Exporter...", "Résultats pour Logica au format e-Logic@...",
       "Results for Logica in e-Logic@ format...", 0, 0, Doc(&CRimboDoc::OnExportELogica),
       [] { return g_pCurrentDoc && g_pCurrentDoc->OnUpdateExportLogica(); }},
      // The older layout, for the federation's software that has not moved to eLog yet.
      {ID_EXPORT_LOGICA, "Fichier > Exporter...", "Résultats pour Logica Cross Route...",
       "Results for Logica Cross Route...", 0, 0, Doc(&CRimboDoc::OnExportLogica),
       [] { return g_pCurrentDoc && g_pCurrentDoc->OnUpdateExportLogica(); }},
      // The club results synthesis, the team ranking, and the customer's specials (a key without
      // menu item).
      {ID_EXPORT_CLUB_SYNTHESIS, "Fichier > Exporter...",
       "Synthèse des Résultats Clubs dans un fichier texte...",
       "Clubs results synthesis to a text file...", 0, 0,
       [] {
         if (g_pCurrentDoc) OnTeamResults(*g_pCurrentDoc);
       },
       ProgramCommandsHasRace},
      {ID_EXPORT_TEAM_RANKING, "Fichier > Exporter...",
       "Classement par Equipe dans un fichier texte...", "Team ranking to a text file...", 0, 0,
       [] {
         if (g_pCurrentDoc) OnExportTeamClt(*g_pCurrentDoc);
       },
       ProgramCommandsHasRace},
      {ID_TUMI_SPECIALS, "", "Tumi specials", "Tumi specials", ACC_CTRL | ACC_SHIFT, 'X',
       [] {
         if (g_pCurrentDoc) OnTumiSpecials(*g_pCurrentDoc);
       }},
      // The clubs for a spreadsheet, or as a competition file without races or runners.
      {ID_EXPORT_TEXT_TEAMS, "Fichier > Exporter...", "Clubs dans un fichier texte...",
       "Clubs to a text file...", 0, 0,
       [] {
         if (g_pCurrentDoc) ExportTextTeams(*g_pCurrentDoc);
       },
       HasClub},
      {ID_EXPORT_TEAMS, "Fichier > Exporter...", "Clubs dans un fichier Rimbo...",
       "Clubs to a Rimbo file...", 0, 0,
       [] {
         if (g_pCurrentDoc) ExportTeamsFile(*g_pCurrentDoc);
       },
       HasClub},
      // One race's results for the results publishers: Sport-Info, and the videotex service
      // (no menu item or key).
      {ID_EXPORT_SPORT_INFO, "Fichier > Exporter...",
       "Résultats pour Sport-Info dans un fichier texte...",
       "Sport-Info results to a text file...", 0, 0,
       [] {
         if (g_pCurrentDoc) ExportPublisherText(*g_pCurrentDoc, PublisherText::kSportInfo);
       },
       ProgramCommandsHasRace},
      // The registrations entered here and the results, sent to the online registration
      // service: last of the menu, so the earlier exports keep the places timekeepers know.
      {ID_SPI_SEND_UPDATES, "Fichier > Exporter...", "[Internet] Inscriptions en ligne", "", 0, 0,
       Doc(&CRimboDoc::OnSpiSendUpdates),
       [] { return g_pCurrentDoc && IsSpiSendUpdatesEnabled(*g_pCurrentDoc); }, {},
       [] {
         return g_pCurrentDoc ? GetSpiSendUpdatesMenuText(*g_pCurrentDoc)
                              : std::string("[Internet] Inscriptions en ligne");
       }},
      {ID_SPI_SEND_RESULTS, "Fichier > Exporter...", "[Internet] Résultats en ligne", "", 0, 0,
       Doc(&CRimboDoc::OnSpiSendResults),
       [] { return g_pCurrentDoc && IsSpiSendResultsEnabled(*g_pCurrentDoc); }, {},
       [] {
         return g_pCurrentDoc ? GetSpiSendResultsMenuText(*g_pCurrentDoc)
                              : std::string("[Internet] Résultats en ligne");
       }},
      {ID_EXPORT_VIDEOTEX, "", "Exporter pour le 3615 SCRATCH...",
       "Export for the 3615 SCRATCH service...", 0, 0,
       [] {
         if (g_pCurrentDoc) ExportPublisherText(*g_pCurrentDoc, PublisherText::kVideotex);
       },
       ProgramCommandsHasRace},
      // The competition saved, then its file copied to the export disk: no menu item or key.
      {ID_COPY_TO_EXPORT_DISK, "", "Enregistre et Copie la compétition sur un disque externe",
       "Save and copy the competition to an external disk", 0, 0,
       [] {
         if (g_pCurrentDoc) CopyCompetitionToExportDisk(*g_pCurrentDoc);
       },
       [] { return g_pCurrentDoc && !g_pCurrentDoc->GetPathName().empty(); }},
      // The set-up of races as JSON: a key without menu item.
      {ID_EXPORT_JSON_RACES, "", "Export Json Races", "Export Json Races", ACC_CTRL | ACC_SHIFT,
       'J',
       [] {
         if (g_pCurrentDoc) ExportJsonRaces(*g_pCurrentDoc);
       },
       ProgramCommandsHasRace},
      Frame(ID_APP_EXIT),
      // Imprimer
      {ID_FILE_PRINT_SETUP, "Imprimer", "Configuration de l'imprimante....", "Print Setup...", 0,
       0, App(ID_FILE_PRINT_SETUP)},
      {ID_PRINT_RACE_LIST, "Imprimer", "Liste des courses", "Race list", 0, 0,
       PrintList(kPrintRaceList), ProgramCommandsHasRace},
      {ID_PRINT_CLUB_LIST, "Imprimer", "Liste des clubs", "Club list", 0, 0,
       PrintList(kPrintClubList),
       [] { return g_pCurrentDoc && !g_pCurrentDoc->GetTeamList().empty(); }},
      {ID_CHOOSE_PRINT_FONT, "Imprimer", "Choisir Police...", "Choose Font...", 0, 0,
       [] {
         if (g_pMainView) g_pMainView->GetPrintFrame().OnChooseFont();
       }},
      {ID_PRECOMPUTE_PAGES, "Imprimer", "Calcul des numéros de page actif",
       "Page numbers computing on", ACC_CTRL | ACC_SHIFT, 'I',
       [] { CPrintFrame::TogglePreComputePages(); }, {},
       [] { return CPrintFrame::IsPreComputePages(); }},
      {ID_FILE_PRINT_PREVIEW, "Imprimer", "Apercu avant impression...", "Print Preview...", 0, 0,
       [] {
         if (g_pMainView && g_pCurrentDoc) {
           OnFilePrintPreview(g_pMainView->GetPrintFrame(), SelectedRunnerKeys());
         }
       }},
      // The lists that ask their options first.
      {ID_PRINT_REGISTRATIONS, "Imprimer", "Inscriptions", "Registrations", 0, 0,
       PrintAsking(kPrintRegistrations), HasRunner},
      {ID_PRINT_GENERAL_RANKING, "Imprimer", "Classement Général", "General ranking", 0, 0,
       PrintAsking(kPrintGeneralRanking), HasRunner},
      {ID_PRINT_CATEGORY_RANKING, "Imprimer", "Classement par Catégorie", "Category ranking", 0,
       0, PrintAsking(kPrintCategoryRanking), HasRunner},
      {ID_PRINT_TEAM_RANKING, "Imprimer", "Classement par Equipe", "Team ranking", 0, 0,
       PrintAsking(kPrintTeamRanking), HasRunner},
      {ID_PRINT_TRIATHLON_TEAM_RANKING, "Imprimer", "Classement par Equipe (Triathlon)",
       "Team ranking (Triathlon)", 0, 0,
       [] {
         // Ctrl held on the command: the ranking's data lines are also written to a file.
         if (!g_pMainView || !g_pCurrentDoc) return;
         CPrintFrame& frame = g_pMainView->GetPrintFrame();
         frame.GetOptions().triathlonCsv = IsCtrlDown();
         RunPrintCommand(frame, kPrintTriathlonTeamRanking);
         frame.GetOptions().triathlonCsv = false;
       },
       HasRunner},
      {ID_PRINT_CLUB_SHEETS, "Imprimer", "Fiches Résultats Clubs", "Club result sheets", 0, 0,
       PrintAsking(kPrintClubSheets), HasRunner},
      {ID_PRINT_SPLIT_TIMES, "Imprimer", "Détail Temps Intermédiaires", "Split times details", 0,
       0,
       [] {
         if (g_pMainView && g_pCurrentDoc) RunPrintSplitDetails(g_pMainView->GetPrintFrame());
       },
       HasRunner, {}, SplitTimesPrintMenuText},
      // The cumulated split times: a key without menu item.
      {ID_PRINT_CUMULATED_SPLITS, "", "Impression du cumul des Temps Intermédiaires",
       "Cumulated split times print", ACC_CTRL | ACC_ALT, 'P',
       PrintAsking(kPrintCumulatedSplits), HasRunner},
      // The object menu: the view names it after what it shows.
      {ID_OBJ_NEW, "Coureur", "Nouveau...", "New...", ACC_CTRL, ui::KEY_RETURN,
       Doc(&CRimboDoc::OnObjNew)},
      {ID_OBJ_EDIT, "Coureur", "Editer...", "Edit...", 0, 0, Doc(&CRimboDoc::OnObjEdit),
       [] { return g_pCurrentDoc && CanEditObject(*g_pCurrentDoc); }},
      {ID_OBJ_DEL, "Coureur", "Supprimer", "Delete", ACC_SHIFT, ui::KEY_DELETE,
       Doc(&CRimboDoc::OnObjDel),
       [] { return g_pCurrentDoc && CanDeleteObjects(*g_pCurrentDoc); }},
      Frame(ID_FIND_RUNNER),
      // A runner's detections and their correction, through the dialogs the runner list opens;
      // each does nothing without a selected runner (the key may come at any time).
      {ID_RUNNER_DETECTIONS, "Coureur", "Détections coureur...", "Runner detections...", 0,
       ui::KEY_F1 + 1,
       [] {
         if (g_pCurrentDoc)
           static_cast<void>(RunRunnerDetectionsCommand(
               *g_pCurrentDoc, GetRunnerMenuDialogs().runnerDetections));
       }},
      {ID_DETECTIONS_CORRECTION, "Coureur", "Correction des détections...",
       "Detections correction...", 0, 0,
       [] {
         if (g_pCurrentDoc &&
             RunDetectionsCorrectionCommand(*g_pCurrentDoc,
                                            GetRunnerMenuDialogs().correctDetections))
           g_pCurrentDoc->UpdateRankingsTimestamp();
       }},
      // Voir
      Frame(ID_VIEW_RUNNERS),
      Frame(ID_VIEW_RACES),
      Frame(ID_VIEW_CLUBS),
      Frame(ID_VIEW_REFRESH),
      Frame(ID_VIEW_LIST_TOP),
      Frame(ID_VIEW_LIST_BOTTOM),
      Frame(ID_NEXT_RUNNER_IN_ERROR),
      Frame(ID_PREVIOUS_RUNNER_IN_ERROR),
      Frame(ID_VIEW_LOG_WINDOW),
      Frame(ID_VIEW_CONNECTED_CLIENTS),
      {ID_TOOLTIPS, "Voir", "Bulles d'aide", "Tooltips", 0, 0, App(ID_TOOLTIPS), {},
       [] { return g_bToolTipsOn.load(); }},
      // Compétition
      {ID_OVER_MIDNIGHT, "Compétition", "Détections après minuit...",
       "Detections after midnight...", ACC_CTRL | ACC_SHIFT, 'M', App(ID_OVER_MIDNIGHT)},
      {ID_DETECTOR_TRANSLATION, "Compétition", "Substitution de détecteur..",
       "Detector substitution..", 0, 0, App(ID_DETECTOR_TRANSLATION)},
      {ID_DETECTION_OPTIONS, "Compétition", "Options des détections...", "Detection options...", 0,
       0, [] { static_cast<void>(OnDetectionOptions()); }},
      {ID_RACE_STARTS, "Compétition", "Démarrage de courses...", "Races start...", 0, 0,
       [] {
         if (g_pCurrentDoc) static_cast<void>(OnStartRaces(*g_pCurrentDoc));
       },
       [] { return g_pCurrentDoc && CanStartRaces(*g_pCurrentDoc); }},
      // The finish console.
      {ID_TIMING_CONSOLE, "Compétition", "Chronométrage automatique et arrivées...",
       "Automatic timing and arrivals...", ACC_CTRL, 'C',
       [] {
         if (g_pCurrentDoc) {
           CRimboDoc& doc = *g_pCurrentDoc;
           static_cast<void>(RunTimingConsoleCommand(doc, [&doc] { RunTimesConsole(doc); }));
         }
       }},
      {ID_ARRIVALS_CHART, "Compétition > Statistiques", "Répartition des Arrivées...",
       "Arrivals distribution...", 0, ui::KEY_F1 + 9, Doc(&CRimboDoc::OnReptimes), ProgramCommandsHasRace},
      // The split times of the selected race (or the selected runner's): a key, no item.
      {ID_DEFINE_SPLIT_TIMES, "", "Temps intermédiaires...", "Split times...", ACC_CTRL | ACC_SHIFT,
       'T', App(ID_DEFINE_SPLIT_TIMES)},
      // The detectors of the selected race (or the selected runner's): no item, no key.
      {ID_DEFINE_DETECTORS, "", "Paramétrage Détecteurs...", "Detectors set-up...", 0, 0,
       [] {
         if (g_pCurrentDoc) static_cast<void>(RunDetectorsSetUp(*g_pCurrentDoc));
       }},
      // Spécial
      Frame(ID_JOYSTICK_SETUP),
      {ID_CHECK_BASE, "Spécial", "Test de cohérence", "Consistency test", 0, 0,
       Doc(&CRimboDoc::OnCheckBase), {}, {}, {}, true},
      {ID_RESET_NUMBERS, "Spécial", "Remise à zéro des n° de dossards", "Reset bib numbers", 0, 0,
       Doc(&CRimboDoc::OnResetnumbers),
       [] { return g_pCurrentDoc && g_pCurrentDoc->CanChangeAllRunners(); }, {}, {}, true},
      {ID_DELETE_NO_NUMBERS, "Spécial", "Suppression des coureurs sans dossard",
       "Delete runners without bib", 0, 0, Doc(&CRimboDoc::OnDelnonumbers),
       [] { return g_pCurrentDoc && g_pCurrentDoc->CanChangeAllRunners(); }},
      {ID_RESET_TIMES, "Spécial", "Remise à zéro des temps de tous les coureurs",
       "Reset the times of every runner", 0, 0, Doc(&CRimboDoc::OnResettimes),
       [] { return g_pCurrentDoc && g_pCurrentDoc->CanChangeAllRunners(); }},
      {ID_MARK_ALL_STARTED, "Spécial > Marques partant / non-partant",
       "Marquer tous les coureurs comme Partants", "Mark every runner as started", 0, 0,
       Doc(&CRimboDoc::OnMarkAllStarted),
       [] { return g_pCurrentDoc && g_pCurrentDoc->CanChangeAllRunners(); }},
      {ID_MARK_NONE_STARTED, "Spécial > Marques partant / non-partant",
       "Marquer tous les coureurs comme NON-Partants", "Mark every runner as NOT started", 0, 0,
       Doc(&CRimboDoc::OnMarkNoneStarted),
       [] { return g_pCurrentDoc && g_pCurrentDoc->CanChangeAllRunners(); }},
      // Maintenance of the registrations and arrivals, the timing programs, the detector check.
      {ID_RECOMPUTE_CATEGORIES, "Spécial", "Réaffectation des catégories",
       "Category reassignment", 0, 0, Doc(&CRimboDoc::OnRecomputeCategories),
       [] { return g_pCurrentDoc && g_pCurrentDoc->CanChangeAllRunners(); }},
      {ID_DELETE_PUSHED_TIMES, "Spécial", "Suppression des tops chrono non affectés",
       "Deletion of the unassigned pushed times", 0, 0, Doc(&CRimboDoc::OnDelpushedtimes),
       [] { return g_pCurrentDoc && !g_pCurrentDoc->GetPushedTimes().empty(); }},
      // The exchange of two runners' times.
      {ID_PERMUTE_TIMES, "Spécial", "Permutation de temps...", "Times permutation...", 0, 0,
       Doc(&CRimboDoc::OnPermute)},
      // The arrivals of a race timed without chips rebuilt from its times and bibs.
      {ID_REPAIR_ARRIVALS, "Spécial", "Réorganisation des arrivées...", "Arrivals repair...",
       ACC_CTRL, ui::KEY_F1 + 8, Doc(&CRimboDoc::OnRepair), HasRepairableRace},
      {ID_START_TIMING_PROGRAM, "Fichier > Importer", "Vantorix...", "Vantorix...",
       ACC_CTRL | ACC_SHIFT, 'C', Doc(&CRimboDoc::OnStartTimingProgram)},
      // ZEL Classic: the detection commands beside the result-monitor options.
      {ID_RESULT_MONITOR_OPTIONS, "ZEL Classic", "Options du ResultMonitor...",
       "ResultMonitor options...", 0, ui::KEY_F1 + 11, App(ID_RESULT_MONITOR_OPTIONS)},
      {ID_CHECK_START_TIMES, "ZEL Classic", "Vérification des temps sur lignes de départ...",
       "Check of the start-line times...", 0, 0, Doc(&CRimboDoc::OnCheckStartTimes), ProgramCommandsHasRace,
       {}, {}, true},
      {ID_CLEAN_DETECTIONS, "ZEL Classic", "Nettoyage des détections de départ et d'arrivée...",
       "Clean-up of start and arrival detections...", 0, 0, Doc(&CRimboDoc::OnCleanDetections),
       ProgramCommandsHasRace},
      {ID_LAST_IMPORT_RESULTS, "ZEL Classic", "Résultats dernier import...",
       "Last import results...", 0, 0, OnLastImportResults, HasLastImportResults},
      // ?
      {ID_HELP_INDEX, "?", "Documentation de Rimbo", "Rimbo documentation", 0, ui::KEY_F1,
       App(ID_HELP_INDEX)},
      {ID_HELP_SECOND_MANUAL, "?", "Documentation du chronométrage", "Timing documentation", 0,
       0, App(ID_HELP_SECOND_MANUAL)},
      {ID_WEB_SITE, "?", "Site Web...", "Web site...", 0, 0, App(ID_WEB_SITE), {}, {}, {}, true},
      {ID_CHECK_UPDATES, "?", "Chercher des mises à jour...", "Check for updates...", 0, 0,
       App(ID_CHECK_UPDATES)},
      {ID_APP_ABOUT, "?", "A propos de Rimbo...", "About Rimbo...", 0, 0, App(ID_APP_ABOUT), {},
       {}, {}, true},
      // Keys without a menu item.
      {ID_NOTHING, "", "", "", ACC_CTRL | ACC_SHIFT, 'L', [] {}},
      {ID_DEBUG_OPTIONS, "", "Debug Options", "", ACC_CTRL | ACC_SHIFT, 'G', App(ID_DEBUG_OPTIONS)},
      {ID_INVERT_TEAMS_MARKERS, "", "Invert Teams Markers", "", ACC_CTRL | ACC_SHIFT, ' ',
       Doc(&CRimboDoc::OnInvertTeamsMarkers), ProgramCommandsHasRace},
      {ID_INVERT_TEAMS_NATIONS, "", "Invert Teams Nations", "", ACC_CTRL | ACC_ALT, ' ',
       Doc(&CRimboDoc::OnInvertTeamsNations), ProgramCommandsHasRace},
      {ID_ENHANCED_PARAMETERS, "", "Enhanced Parameters", "",
       ACC_CTRL | ACC_SHIFT, 'H', [] { static_cast<void>(OnEnhancedParameters(g_pCurrentDoc)); }},
      Frame(ID_SERVER_INFO),
      Frame(ID_RELOAD_LOCALIZATION),
      Frame(ID_SELECT_ALL_ITEMS),
      Frame(ID_SELECT_CATEGORY_PODIUMS),
      {ID_LOCATE_LAST_DETECTED, "", "Locate last detected on detectors",
       "Locate last detected on detectors", ACC_CTRL | ACC_ALT, 'L',
       Doc(&CRimboDoc::OnLocateLastDetected)},
      // The split-time commands of a race with detectors: in no menu and on no key, run when
      // their id reaches the program (a menu of the localisation library).
      {ID_EXPORT_TRI_CLT, "", "Export classement triathlon", "Triathlon ranking export", 0, 0,
       [] {
         if (g_pCurrentDoc) OnExportTriClt(*g_pCurrentDoc);
       }},
      {ID_CUMULATE_STAGE, "", "Cumuler les temps de l'étape...", "Cumulate the stage times...",
       0, 0,
       [] {
         if (g_pCurrentDoc) OnCumulate(*g_pCurrentDoc);
       }},
      {ID_RESET_CUMUL, "", "Remettre à zéro les temps cumulés...", "Reset the cumulated times...",
       0, 0,
       [] {
         if (g_pCurrentDoc) OnResetCumul(*g_pCurrentDoc);
       }},
  };
  // The runner search, the participation counts, the identity card, the notes and the
  // certificate station's backdrop.
  {
    t.push_back({ID_STATISTICS, "Compétition > Statistiques", "Participations...",
                 "Participations...", 0, 0, Doc(&CRimboDoc::OnStats), ProgramCommandsHasRace});
    t.push_back({ID_FFA_POINTS, "Compétition > Statistiques", "Points FFA", "FFA points",
                 ACC_CTRL | ACC_SHIFT, 'P', Doc(&CRimboDoc::OnFfaPoints), ProgramCommandsHasRace});
    // The identity card comes right under the search in the object menu.
    auto search = std::find_if(t.begin(), t.end(),
                               [](const CommandRow& row) { return row.id == ID_FIND_RUNNER; });
    if (search != t.end()) ++search;
    t.insert(search, {ID_RUNNER_INFO, "Coureur", "Aperçu identité coureur...",
                      "Runner identity preview...", ACC_ALT, 'R', Doc(&CRimboDoc::OnRunnerInfo)});
    t.push_back({ID_COMPETITION_NOTES, "Compétition", "Notes...", "Notes...", ACC_CTRL, 'N',
                 Doc(&CRimboDoc::OnCompetitionNotes)});
    t.push_back({ID_PRINTED_PAGES, "Imprimer", "Configuration des pages imprimées...",
                 "Printed pages configuration...", 0, 0, Doc(&CRimboDoc::OnPrintedPagesConfig)});
    // The sheets of the runners; with Ctrl on a competition without runners, the certificate
    // station. Both come with the program's dialogs.
    t.push_back({ID_RUNNER_SHEETS, "Imprimer", "Fiches Individuelles coureurs",
                 "Individual runner sheets", 0, 0, Doc(&CRimboDoc::OnRunnerForm), [] {
                   return g_pCurrentDoc && HasCertificateStation() &&
                          CanOpenRunnerSheets(*g_pCurrentDoc, IsCtrlDown());
                 }});
  }
  // A stage race: each stage's competition file taken into this one, and the stages cumulated.
  t.push_back({ID_CUMULATE_RESULTS, "Compétition", "Cumul de courses à étapes...",
               "Stage races cumulation...", ACC_CTRL | ACC_ALT, 'C',
               Doc(&CRimboDoc::OnCumulateResults)});
  // Finish times typed with bibs from a paper list, and the detection alerts.
  t.push_back({ID_TIMES_WITH_BIBS, "Compétition", "Saisie Manuelle des temps et arrivées...",
               "Manual entry of times and arrivals...", ACC_CTRL, 'M',
               Doc(&CRimboDoc::OnTimesNumber),
               [] { return g_pCurrentDoc && CanEnterTimesWithBibs(*g_pCurrentDoc); }});
  t.push_back({ID_ALERTS, "ZEL-Pro", "Alertes...", "Alerts...", 0, 0, [] {
                 static_cast<void>(RunAlertsCommand([](AlertsDialogValues& values) {
                   return RunAlertsDialog(values.strPodium, values.strBibs);
                 }));
               }});
  // The ranking rules, the handicap and penalty of the selected runners, and the bibs of the
  // pre-registered runners.
  {
    const auto handicap = [](bool penalty) {
      return [penalty] {
        const RunnerMenuDialogs& dialogs = GetRunnerMenuDialogs();
        if (!g_pCurrentDoc || !dialogs.handicap) return;
        static_cast<void>(RunRunnerHandicapCommand(
            *g_pCurrentDoc, GetSelectedRunners(*g_pCurrentDoc), penalty,
            [&dialogs, penalty](HandicapDialogValues& values) {
              return dialogs.handicap(values, penalty);
            }));
      };
    };
    const auto runnersSelected = [] {
      return g_pCurrentDoc && GetRunnerMenuDialogs().handicap &&
             !GetSelectedRunners(*g_pCurrentDoc).empty();
    };
    t.push_back({ID_RANKINGS_PARAM, "Compétition", "Paramétrage des classements...",
                 "Rankings settings...", 0, 0, Doc(&CRimboDoc::OnRankingsParam)});
    // In the object menu, above the runners' detections.
    auto detections = std::find_if(t.begin(), t.end(), [](const CommandRow& row) {
      return row.id == ID_RUNNER_DETECTIONS;
    });
    detections = t.insert(detections, {ID_RUNNER_PENALTY, "Coureur", "Pénalité coureurs...",
                                       "Runners penalty...", 0, 0, handicap(true),
                                       runnersSelected});
    t.insert(detections, {ID_RUNNER_HANDICAP, "Coureur", "Handicap coureurs...",
                          "Runners handicap...", 0, 0, handicap(false), runnersSelected});
    // The background export and imports: their settings, and the export switched on or off.
    t.push_back({ID_BACKGROUND_EXPORT_SETTINGS, "Spécial", "Paramétrage export en tâche de fond...",
                 "Background export settings...", ACC_CTRL, ui::KEY_F1 + 2,
                 Doc(&CRimboDoc::OnBackgroundExportSettings), {}, {}, {}, true});
    t.push_back({ID_BACKGROUND_EXPORT_ACTIVE, "Spécial", "Export en tâche de fond actif",
                 "Background export active", 0, 0,
                 [] {
                   if (g_pCurrentDoc) ToggleBackgroundExportActive(*g_pCurrentDoc);
                 },
                 [] { return g_pCurrentDoc && HasBackgroundExportPath(*g_pCurrentDoc); },
                 [] { return g_pCurrentDoc && IsBackgroundExportActive(*g_pCurrentDoc); }});
    t.push_back({ID_BACKGROUND_IMPORT_DET_SETTINGS, "Spécial > Paramétrage import en tâche de fond",
                 "Import de détections...", "Detections import...", 0, 0,
                 Doc(&CRimboDoc::OnBackgroundImportDetSettings)});
    t.push_back({ID_BACKGROUND_IMPORT_REG_SETTINGS, "Spécial > Paramétrage import en tâche de fond",
                 "Import d'inscriptions...", "Registrations import...", 0, 0,
                 Doc(&CRimboDoc::OnBackgroundImportRegSettings)});
    t.push_back({ID_SET_NUMBERS, "Spécial", "Attribution des dossards...", "Bib assignment...", 0,
                 0,
                 [] {
                   if (g_pCurrentDoc) static_cast<void>(OnSetNumbers(*g_pCurrentDoc));
                 },
                 [] { return g_pCurrentDoc && CanAssignBibs(*g_pCurrentDoc); }});
    // The folders the stations of a race exchange files through.
    t.push_back({ID_SHARED_DIRECTORIES, "Spécial", "Répertoires d'import / export...",
                 "Import / export folders...", 0, 0, [] { OnSharedDirectories(); }});
    // A league file from the national licensee file, last of the menu.
    t.push_back({ID_CREATE_LEAGUE_FILE, "Spécial", "Création d'un fichier ligue (format FHS)...",
                 "League file creation (FHS format)...", 0, 0,
                 Doc(&CRimboDoc::OnCreateLeagueFile)});
  }
  // The competition's parameters head the Compétition menu (also posted when an opened
  // competition has no name).
  {
    auto first = std::find_if(t.begin(), t.end(),
                              [](const CommandRow& row) { return row.menu == "Compétition"; });
    t.insert(first, {ID_COMPETITION_PARAMETERS, "Compétition", "Paramétrage de la compétition...",
                     "Competition parameters...", 0, 0, Doc(&CRimboDoc::OnCompetParam)});
  }
  // The user prints' definitions, and the section each race with detectors is shown and
  // ranked on.
  t.push_back({ID_USER_PRINT_DEFINITION, "Imprimer > Impression Personnalisée", "Définition...",
               "Definition...", ACC_CTRL, 'P',
               [] {
                 if (g_pCurrentDoc) static_cast<void>(OnUserDefinedPrintDefinition(*g_pCurrentDoc));
               },
               [] { return g_pCurrentDoc != nullptr; }});
  t.push_back({ID_VIEW_SHOWN_TIME, "Voir", "Temps affiché...", "Displayed time...", 0,
               ui::KEY_F1 + 3, Doc(&CRimboDoc::OnSelectDagtime),
               [] { return g_pCurrentDoc && g_pCurrentDoc->OnUpdateSelectDagtime(); }});
  // The competition's own prints: an entry for each of the first 30, named and enabled as the
  // competition stands when the menu opens. The submenu's other rows (the definitions) follow
  // the entries, wherever the table holds them.
  {
    const std::string menu = "Imprimer > Impression Personnalisée";
    CommandTable others;
    for (auto row = t.begin(); row != t.end();) {
      if (row->menu != menu) {
        ++row;
        continue;
      }
      others.push_back(std::move(*row));
      row = t.erase(row);
    }
    for (int32_t k = 0; k < kMaxPrintPersoEntries; ++k) {
      CommandRow row;
      row.id = ID_PRINT_PERSO_LIST + k;
      row.menu = menu;
      row.textFR = "Liste des impressions";
      row.handler = [k] {
        if (g_pMainView) OnPrintPersoList(g_pMainView->GetPrintFrame(), ID_PRINT_PERSO_LIST + k);
      };
      row.enabled = [k] { return IsPrintPersoEntryEnabled(g_pCurrentDoc, k); };
      row.text = [k] { return GetPrintPersoEntryText(g_pCurrentDoc, k); };
      t.push_back(std::move(row));
    }
    for (CommandRow& row : others) t.push_back(std::move(row));
  }
  // The recent files, between Enregistrer sous and Quitter: an item for each file listed.
  CommandTable recent;
  for (int32_t i = 0; i < kRecentFileCount; ++i) {
    CommandRow row;
    row.id = ID_FILE_MRU_FILE1 + i;
    row.menu = "Fichier";
    row.textFR = "Fichier récent";
    row.textEN = "Recent file";
    row.handler = [i] { theApp.OnOpenRecentFile(i); };
    row.text = [i] {
      const std::vector<std::string>& files = theApp.GetRecentFiles();
      return i < static_cast<int32_t>(files.size()) ? MakeRecentFileMenuText(i, files[i])
                                                    : std::string();
    };
    row.separatorBefore = i == 0;
    recent.push_back(std::move(row));
  }
  auto exitRow = t.begin();
  while (exitRow != t.end() && exitRow->id != ID_APP_EXIT) ++exitRow;
  t.insert(exitRow, recent.begin(), recent.end());
  return t;
}

bool CAppFrameHost::OnCommand(int32_t id) { return theApp.OnCommand(id); }

bool CAppFrameHost::CanCloseFrame() { return theApp.CanCloseMainWindow(); }
