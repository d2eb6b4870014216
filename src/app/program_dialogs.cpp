#include "app/program_dialogs.h"

#include <optional>

#include "controls/folder_chooser.h"
#include "detections/detection_files.h"
#include "detections/doc_detection_commands.h"
#include "dialogs/dlg_enhanced_param.h"
#include "dialogs/dlg_get_label.h"
#include "dialogs/dlg_get_path.h"
#include "dialogs/dlg_merge.h"
#include "dialogs/dlg_select_detector.h"
#include "dialogs/dlg_split_times.h"
#include "dialogs/dlg_team.h"
#include "document/rimbo_doc.h"
#include "mainwindow/list_menus.h"
#include "operations/keypad_capture.h"

namespace {

// The control bib of a time captured with the keypad in cross mode: nothing on Cancel.
std::optional<int32_t> AskPushedTimeBib() {
  CDlgGetBibNumber dlg;
  dlg.m_nBib = 0;
  if (dlg.DoModal() != ui::IDOK) return std::nullopt;
  return dlg.m_nBib;
}

}  // namespace

void InstallProgramDialogs(CRimboDoc& doc) {
  static CObjectDialogs objectDialogs;
  doc.SetObjectDialogs(&objectDialogs);
  SetPushedTimeBibPrompt(AskPushedTimeBib);
  SetDetectorChooser(ChooseDetector);
  static CMergeDialogs mergeDialogs;
  SetMergeDialogs(&mergeDialogs);
  static CProgramSettingsDialogs settingsDialogs;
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
}

bool RunSplitTimesSetUp(CRimboDoc& doc) {
  return RunDefineSplitTimesCommand(
      doc, [&doc](CCourse& race, std::array<CTriClassement, CCourse::kSplitCount>& splits) {
        CDlgSplitTimes dlg;
        dlg.SetDoc(&doc);
        dlg.SetRace(&race);
        const int32_t count = race.GetDetectorCount();
        dlg.SetArrays(count > 0 ? &race.GetDetector(0) : nullptr, count, &splits);
        return dlg.DoModal() == ui::IDOK;
      });
}
