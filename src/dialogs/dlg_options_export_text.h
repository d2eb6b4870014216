#pragma once

#include <cstdint>

#include "dialogs/export_content_boxes.h"
#include "model/runner_list.h"
#include "ui/dialog.h"

class CCourse;
class CRimboDoc;
class CRunPosition;
struct ExportTextChoice;

/// "Options d'export fichier texte", simple form: which runners a text export holds and the
/// race (or every race). The option flags hold one of 0x01 (every registered runner), 0x02 (the
/// runners who finished), 0x04 (the qualified runners) and one of 0x10 (since the start of the
/// race), 0x20 (since the last export).
class CDlgOptionsExportSimpleText : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 162;
  static constexpr int32_t IDC_RACE = 113;
  static constexpr int32_t IDC_SINCE_START = 183;
  static constexpr int32_t IDC_SINCE_LAST = 184;
  static constexpr int32_t IDC_ALL = 185;
  static constexpr int32_t IDC_FINISHED = 186;
  static constexpr int32_t IDC_QUALIFIED = 1218;

  CDlgOptionsExportSimpleText();

  void SetFlags(uint16_t flags) { m_wFlags = flags; }
  /// The option flags; after OK, rebuilt from the buttons.
  uint16_t GetFlags() const { return m_wFlags; }
  /// The races offered after "Toutes les courses"; none: only that line.
  void SetRaceList(const CCourseList* races) { m_pRaces = races; }
  /// The race chosen on OK; null for every race.
  CCourse* GetRace() const { return m_pRace; }

  /// Both dialogs open centred again (tests).
  static void ForgetPositions();

 protected:
  CDlgOptionsExportSimpleText(ui::DialogTemplate tmpl, CRunPosition& place);

  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void ShowFlags();
  void OnRunnerChoice(uint16_t low);
  void OnPeriod(uint16_t flags);

  CRunPosition& m_place;
  const CCourseList* m_pRaces = nullptr;
  CCourse* m_pRace = nullptr;
  uint16_t m_wFlags = 0x0011;
};

/// "Options d'export fichier texte", full form: also the optional content of the export, the
/// last choice kept in setting "LastExportContentFlags".
class CDlgOptionsExportText : public CDlgOptionsExportSimpleText {
 public:
  static constexpr int32_t IDD = 290;
  static constexpr int32_t IDC_SPLIT_RANKS = IDC_CONTENT_SPLIT_RANKS;
  static constexpr int32_t IDC_BEST_PASSES = IDC_CONTENT_BEST_PASSES;
  static constexpr int32_t IDC_DETECTIONS = IDC_CONTENT_DETECTIONS;
  static constexpr int32_t IDC_DETECTION_RANKS = IDC_CONTENT_DETECTION_RANKS;
  static constexpr int32_t IDC_SPLITS = IDC_CONTENT_SPLITS;
  static constexpr int32_t IDC_SPLIT_DISTANCES = IDC_CONTENT_SPLIT_DISTANCES;
  static constexpr int32_t IDC_GAP_TO_FIRST = IDC_CONTENT_GAP_TO_FIRST;
  static constexpr int32_t IDC_GAP_TO_PREVIOUS = IDC_CONTENT_GAP_TO_PREVIOUS;

  CDlgOptionsExportText();

  /// The competition: a cumulated one offers only the split times.
  void SetDoc(const CRimboDoc* doc) { m_pDoc = doc; }
  /// The content flags chosen on OK.
  uint32_t GetExtraFlags() const { return m_dwExtraFlags; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  const CRimboDoc* m_pDoc = nullptr;
  uint32_t m_dwExtraFlags = 0;
};

/// The option dialog of a text export: the full one when `choice.full`, else the simple one,
/// offering the document's races. True on OK with `choice` filled.
bool RunExportTextOptions(CRimboDoc& doc, ExportTextChoice& choice);
