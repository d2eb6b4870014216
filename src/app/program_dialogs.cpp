#include "app/program_dialogs.h"

#include <optional>

#include "detections/detection_files.h"
#include "dialogs/dlg_get_label.h"
#include "dialogs/dlg_merge.h"
#include "dialogs/dlg_select_detector.h"
#include "dialogs/dlg_team.h"
#include "document/rimbo_doc.h"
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
}
