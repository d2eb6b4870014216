#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "operations/federation_exports.h"
#include "ui/dialog.h"

class CCourse;
class CRimboDoc;

/// "Export FFTRI": the keys the triathlon federation gives to the event, the race and the
/// timing provider, and the race's distance class. The option check boxes are hidden: the
/// option bits 0x10000 and 0x20000 pass through as given.
class CDlgOptionsExportFFTri : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 318;
  static constexpr int32_t IDC_EVENT_KEY = 1607;
  static constexpr int32_t IDC_RACE_KEY = 1608;
  static constexpr int32_t IDC_PROVIDER_KEY = 1609;
  static constexpr int32_t IDC_DISTANCE = 1610;
  static constexpr int32_t IDC_COLUMN_TITLES = 1611;  // 0x20000
  static constexpr int32_t IDC_SECONDS = 1612;        // 0x10000
  static constexpr int32_t IDC_RACE_NAME = 1613;
  static constexpr int32_t IDC_OPTIONS_FRAME = 1614;

  CDlgOptionsExportFFTri();

  const CCourse* m_pRace = nullptr;
  /// In: what the export proposes; out after OK: what the user confirmed, trimmed.
  FftriExportKeys m_keys;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

/// "Sélection de course" of the FFPM export: the race, the organisation (series) and whether
/// handicaps and penalties count in the times. The option bits are 0x100000 (handicap),
/// 0x200000 (penalties) and 0x400000 (series read from the first digit of the bib).
class CDlgSelectCourseMarkerFFPM : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 30731;
  static constexpr int32_t IDC_RACES = 113;
  static constexpr int32_t IDC_ORGANISATION = 1371;
  static constexpr int32_t IDC_HANDICAP = 1682;
  static constexpr int32_t IDC_PENALTY = 1683;
  static constexpr int32_t IDC_IGNORE_SERIES = 1685;

  CDlgSelectCourseMarkerFFPM();

  void SetDoc(const CRimboDoc* doc) { m_pDoc = doc; }
  /// The races offered, in their order.
  std::vector<CCourse*> m_races;
  /// A first entry for every race (standing for no race).
  bool m_bAllRacesEntry = false;
  /// In: the race proposed; out after OK: the chosen race, null for none or every race.
  CCourse* m_pRace = nullptr;
  /// After OK: the organisation's name, empty for none.
  std::string m_strOrganisation;
  uint32_t m_dwFlags = 0;

  /// The next dialog opens centred again (tests).
  static void ForgetPosition();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnOrganisationChange();
  std::string SelectedOrganisation() const;

  const CRimboDoc* m_pDoc = nullptr;
  std::vector<CCourse*> m_lineRaces;
};

/// The FFTRI options for `race`, as the export installs them: true on OK with `keys` replaced.
bool RunFftriExportDialog(CRimboDoc& doc, CCourse& race, FftriExportKeys& keys);
/// The FFPM choice over the document's races, `proposed` preselected: true on OK.
bool RunFfpmExportDialog(CRimboDoc& doc, CCourse* proposed, FfpmExportChoice& choice);
