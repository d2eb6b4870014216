/*
 * Converts between the content flags and the check boxes; ApplyExportContentDependencies reads the
 * current ticks, so it has to run after ShowExportContent and after each change of a parent box.
 */
#include "dialogs/export_content_boxes.h"

#include "ui/dialog.h"

void ShowExportContent(ui::Dialog& dlg, uint32_t flags) {
  for (const ExportContentBox& box : kExportContentBoxes)
    dlg.CheckButton(box.id, (flags & box.bit) != 0 ? 1 : 0);
}

uint32_t ReadExportContent(const ui::Dialog& dlg) {
  uint32_t flags = 0;
  for (const ExportContentBox& box : kExportContentBoxes)
    if (dlg.GetCheck(box.id) != 0) flags |= box.bit;
  return flags;
}

void ApplyExportContentDependencies(ui::Dialog& dlg) {
  // A parent counts only when ticked and enabled, so its own enabled state must be settled first.
  const auto parentOn = [&dlg](int32_t id) {
    return dlg.GetCheck(id) != 0 && dlg.IsItemEnabled(id);
  };
  const bool splits = parentOn(IDC_CONTENT_SPLITS);
  dlg.EnableItem(IDC_CONTENT_SPLIT_RANKS, splits);
  dlg.EnableItem(IDC_CONTENT_SPLIT_DISTANCES, splits);
  const bool detections = parentOn(IDC_CONTENT_DETECTIONS);
  dlg.EnableItem(IDC_CONTENT_DETECTION_RANKS, detections);
  dlg.EnableItem(IDC_CONTENT_GAP_TO_PREVIOUS, detections);
}
