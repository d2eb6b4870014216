#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "printing/print_frame.h"
#include "ui/dialog.h"
#include "ui/surface.h"

class CPrPerso;
class CRimboDoc;

// The questions a print or a preview asks before it starts: what to preview, the options of
// the rankings, the order of the registrations, the options of the category ranking, the
// copies and the print font. Each dialog only exchanges values with its caller; the Ask
// functions move them between the dialog, the document, the settings and the print frame's
// choices kept for the run. No dialog shows while the competition lock is held.

/// Where the print dialogs that remember it open next (one place each for the run): none
/// before the first opening.
std::optional<platform::Rect> GetPrintDialogPlace(int32_t templateId);
/// Forgets every remembered place (a new run).
void ForgetPrintDialogPlaces();
/// Opens a print dialog where it was last left, without changing its size; the first time
/// centred on the main window.
void PlacePrintDialog(ui::Dialog& dlg);
/// Keeps the dialog's place for its next opening in this run.
void RememberPrintDialogPlace(const ui::Dialog& dlg);

/// "Aperçu avant Impression": the list to preview; a double click is OK.
class CDlgPreview : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 155;
  static constexpr int32_t IDC_LIST = 166;
  /// A value above this is a user-defined print, not a print type.
  static constexpr int32_t kLastPrintType = 19;

  struct Entry {
    std::string text;
    int32_t value = 0;
    const CPrPerso* userPrint = nullptr;
  };

  explicit CDlgPreview(std::vector<Entry> entries);

  std::vector<Entry> m_entries;
  /// In: the entry chosen last time (the second one when it is past the end); out: the choice.
  int32_t m_nIndex = 0;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
};

/// The entries of the preview chooser: the lists in their order, the split-time details only
/// without stage cumulation and with a race that has detectors, the stage details only with
/// cumulation, the runner detections only with runners selected, then the user prints.
std::vector<CDlgPreview::Entry> BuildPreviewEntries(CRimboDoc& doc, bool runnersSelected);

/// "Impression de classement général": the options of the rankings.
class CDlgPrintGeneral : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 143;
  static constexpr int32_t IDC_SEPARATE = 1022;
  static constexpr int32_t IDC_PAGE_BREAK = 1645;
  static constexpr int32_t IDC_ALL = 1146;
  static constexpr int32_t IDC_PAGES = 1147;
  static constexpr int32_t IDC_FROM_RUNNER = 1148;
  static constexpr int32_t IDC_LIMIT = 1151;
  static constexpr int32_t IDC_FIRST_PAGE = 1149;
  static constexpr int32_t IDC_FIRST_PAGE_SPIN = 1156;
  static constexpr int32_t IDC_LAST_PAGE = 1150;
  static constexpr int32_t IDC_LAST_PAGE_SPIN = 1157;
  static constexpr int32_t IDC_START_BIB = 195;
  static constexpr int32_t IDC_LIMIT_COUNT = 1581;
  static constexpr int32_t IDC_LIMIT_SPIN = 1580;
  static constexpr int32_t IDC_COPIES = 1154;
  static constexpr int32_t IDC_COPIES_SPIN = 1155;
  static constexpr int32_t IDC_IGNORE_HANDICAP = 1631;
  static constexpr int32_t IDC_HELP = 1716;
  static constexpr int32_t kPageRangeString = 32895;

  CDlgPrintGeneral();

  int32_t m_bSeparate = 0;
  int32_t m_bPageBreak = 1;
  /// 0 everything, 1 a page range, 2 from a runner, 3 at most the limit.
  int32_t m_nMode = 0;
  int32_t m_nFirstPage = 1;
  int32_t m_nLastPage = 1;
  int32_t m_nStartBib = 0;
  int32_t m_nLimit = 3;
  /// -1: no copies asked (a preview); 1 then, greyed.
  int32_t m_nCopies = 1;
  int32_t m_bIgnoreHandicap = 0;
  /// The page-count dry run is on: page ranges can be chosen.
  bool m_bPageNumbers = true;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void SetMode(int32_t mode);
};

/// "Impression des inscriptions": the order of the registrations list and the limit of the
/// random order, read from and written back to the settings on OK and on Cancel alike.
class CDlgPrintInscriptSortType : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 224;
  static constexpr int32_t IDC_ALPHABETICAL = 1395;
  static constexpr int32_t IDC_BY_BIB = 1396;
  static constexpr int32_t IDC_RANDOM = 1397;
  static constexpr int32_t IDC_LIMIT_LABEL = 1680;
  static constexpr int32_t IDC_LIMIT = 1679;
  static constexpr int32_t IDC_LIMIT_UNIT = 1681;

  CDlgPrintInscriptSortType();

  int32_t m_nOrder = 0;
  int32_t m_nLimit = 25;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void EnableLimit();
  void Store();
};

/// "Impression de classement par catégories": the options of the category ranking.
class CDlgPrintCategoriesRanking : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 312;
  static constexpr int32_t IDC_BY_SEX = 1207;
  static constexpr int32_t IDC_BY_AGE = 1208;
  static constexpr int32_t IDC_PAGE_BREAK = 1398;
  static constexpr int32_t IDC_LIMIT_ON = 1027;
  static constexpr int32_t IDC_LIMIT = 1165;
  static constexpr int32_t IDC_PODIUM = 1615;
  static constexpr int32_t IDC_EXCLUDE_ON = 1028;
  static constexpr int32_t IDC_EXCLUDE = 1166;
  static constexpr int32_t kLimitTooLowString = 32874;

  CDlgPrintCategoriesRanking();

  int32_t m_bAgeFirst = 0;
  int32_t m_bPageBreak = 0;
  int32_t m_bLimitOn = 0;
  int32_t m_nLimit = 0;
  int32_t m_bPodium = 0;
  int32_t m_bExcludeOn = 0;
  int32_t m_nExclude = 3;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnCheck(int32_t checkId, int32_t editId, bool withDefault);
};

/// "Nombre de copies": the copies of the lists other than the rankings.
class CDlgNbCopies : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 144;
  static constexpr int32_t IDC_COPIES = 1157;
  static constexpr int32_t IDC_COPIES_SPIN = 1155;

  CDlgNbCopies();

  int32_t m_nCopies = 1;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
};

/// The print font chooser: the window system's font chooser, centred, offering the face, the
/// style and the size only.
class CDlgFontPicker {
 public:
  /// Starts from `initial` (none: the chooser's own), the size in points.
  CDlgFontPicker(const ui::LogFont* initial, int32_t pointSize, ui::Window* parent = nullptr);
  /// IDOK when a font was chosen, IDCANCEL otherwise.
  int DoModal();
  const ui::LogFont& GetLogFont() const { return m_font; }
  int32_t GetPointSize() const { return m_pointSize; }

 private:
  ui::LogFont m_font{};
  int32_t m_pointSize = 10;
  ui::Window* m_parent = nullptr;
};

// The questions of the print commands; each returns false on Cancel, nothing printed then.

/// The list to preview: the print type, or 7 with the user print set on the frame. Chosen
/// runner detections replace the frame's runner list with `selectedRunners`.
std::optional<int32_t> AskPreviewType(CPrintFrame& frame,
                                      const std::vector<PrintRunnerKey>& selectedRunners);
/// The ranking options (copies -1 in the dialog when not wanted); needs a print race.
bool AskRankingPrintOptions(CPrintFrame& frame, bool withCopies);
/// The order of the registrations list and the limit of the random order.
bool AskRegistrationsSortOptions(CPrintFrame& frame);
/// The category ranking options: the document's limit and page break, the two settings.
bool AskCategoryRankingOptions(CPrintFrame& frame);
/// The copies of the other lists.
bool AskCopies(CPrintFrame& frame);
/// The clubs of the club result sheets, through the frame's chooser.
bool AskClubSelection(CPrintFrame& frame);
/// The bib of the classified runner of the race with the best time; 0 when none.
int32_t BestTimeBib(CRimboDoc& doc, const CCourse* race);

/// A print command of the main view: the print race, the questions of its type, then the jobs
/// (one per copy). Cancel in any question prints nothing.
void RunPrintCommand(CPrintFrame& frame, int32_t type);
/// The split-time details command: stage details for a competition with stage cumulation.
void RunPrintSplitDetails(CPrintFrame& frame);
