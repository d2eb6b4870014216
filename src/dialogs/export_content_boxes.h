#pragma once

#include <array>
#include <cstdint>

namespace ui {
class Dialog;
}

// The eight boxes that choose the optional content of a text export: the same ids, texts and
// bits in the text export options and in the background export settings.

/// One content box: its bit of the content flags, its control id and its text.
struct ExportContentBox {
  uint32_t bit;
  int32_t id;
  const char* text;
};

inline constexpr int32_t IDC_CONTENT_SPLIT_RANKS = 1479;       // 0x10
inline constexpr int32_t IDC_CONTENT_BEST_PASSES = 1480;       // 0x01
inline constexpr int32_t IDC_CONTENT_DETECTIONS = 1481;        // 0x02
inline constexpr int32_t IDC_CONTENT_DETECTION_RANKS = 1482;   // 0x04
inline constexpr int32_t IDC_CONTENT_SPLITS = 1483;            // 0x08
inline constexpr int32_t IDC_CONTENT_SPLIT_DISTANCES = 1487;   // 0x20
inline constexpr int32_t IDC_CONTENT_GAP_TO_FIRST = 1488;      // 0x40
inline constexpr int32_t IDC_CONTENT_GAP_TO_PREVIOUS = 1454;   // 0x80

/// The boxes in the order of their bits.
inline constexpr std::array<ExportContentBox, 8> kExportContentBoxes{{
    {0x01, IDC_CONTENT_BEST_PASSES, "Meilleurs passages sur détecteurs"},
    {0x02, IDC_CONTENT_DETECTIONS, "Détail Détections"},
    {0x04, IDC_CONTENT_DETECTION_RANKS, "Classements sur détail détections"},
    {0x08, IDC_CONTENT_SPLITS, "Temps intermédiaires définis pour la course"},
    {0x10, IDC_CONTENT_SPLIT_RANKS, "Classements sur temps intermédiaires"},
    {0x20, IDC_CONTENT_SPLIT_DISTANCES, "Distance des temps intermédiaires"},
    {0x40, IDC_CONTENT_GAP_TO_FIRST, "Ecart avec le premier"},
    {0x80, IDC_CONTENT_GAP_TO_PREVIOUS, "Ecart depuis détection précédente"},
}};

/// Ticks each box from its bit.
void ShowExportContent(ui::Dialog& dlg, uint32_t flags);
/// The flags of the ticked boxes, enabled or not.
uint32_t ReadExportContent(const ui::Dialog& dlg);
/// The rankings at the splits and the split distances need the split times; the rankings at the
/// detections and the gap since the previous detection need the detections. A box whose parent
/// is greyed stays greyed, ticked or not: its content could not be written without the parent's.
void ApplyExportContentDependencies(ui::Dialog& dlg);
