#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/print_loop.h"
#include "ui/surface.h"

class CCourse;
class CRimboDoc;
class CPrintFrame;

// Print types of the main view.
inline constexpr int32_t kPrintRegistrations = 1;
inline constexpr int32_t kPrintGeneralRanking = 2;
inline constexpr int32_t kPrintSplitDetail = 3;
inline constexpr int32_t kPrintCategoryRanking = 4;
inline constexpr int32_t kPrintTeamRanking = 5;
inline constexpr int32_t kPrintClubSheets = 6;
inline constexpr int32_t kPrintUserDefined = 7;
inline constexpr int32_t kPrintCumulatedSplits = 8;
inline constexpr int32_t kPrintTriathlonTeamRanking = 9;
inline constexpr int32_t kPrintStageDetail = 10;
inline constexpr int32_t kPrintRunnerDetections = 11;
inline constexpr int32_t kPrintRaceList = 12;
inline constexpr int32_t kPrintClubList = 13;

// Commands of the print frame.
inline constexpr int32_t ID_PRINT_RACE_LIST = 32320;
inline constexpr int32_t ID_PRINT_CLUB_LIST = 32321;
inline constexpr int32_t ID_CHOOSE_PRINT_FONT = 32787;
inline constexpr int32_t ID_PRECOMPUTE_PAGES = 32856;
inline constexpr int32_t ID_FILE_PRINT = 57607;
inline constexpr int32_t ID_FILE_PRINT_PREVIEW = 57609;

/// The four operations of a print type; CountPages may be empty.
struct PrintKind {
  using Step = std::function<void(CPrintFrame&, ui::Surface&, ui::PrintInfo&)>;
  Step begin;
  Step page;
  Step end;
  Step countPages;
};

/// The choosers the print commands open, installed by the application.
class IPrintDialogs {
 public:
  virtual ~IPrintDialogs() = default;
  /// The race chooser over the competition's races, `preselected` (may be null) chosen first,
  /// with an entry for all races when `offerAll`. Nothing on Cancel; a null race for all races.
  virtual std::optional<CCourse*> SelectRace(CRimboDoc& doc, CCourse* preselected,
                                             bool offerAll) = 0;
  /// The list to preview; nothing on Cancel. Without it the preview shows the current type.
  virtual std::optional<int32_t> ChoosePreviewType(CRimboDoc& doc, int32_t current) {
    (void)doc;
    return current;
  }
};
/// Installs the choosers (not owned; null: none, a race question is then cancelled).
void SetPrintDialogs(IPrintDialogs* dialogs);
IPrintDialogs* GetPrintDialogs();

/// The steps of the frame's jobs and previews, as a print loop calls them.
class CPrintFramePrintout : public ui::Printout {
 public:
  explicit CPrintFramePrintout(CPrintFrame& frame) : m_frame(frame) {}
  bool WantsLandscape() override;
  void OnBeginPrinting(ui::Surface& dc, ui::PrintInfo& info) override;
  void OnPrint(ui::Surface& dc, ui::PrintInfo& info) override;
  void OnEndPrinting(ui::Surface& dc, ui::PrintInfo& info) override;

 private:
  CPrintFrame& m_frame;
};

/// The print frame of the main view: the print type, the choices remembered between prints,
/// the operations of each type and the print loop that runs them on the program's printer.
class CPrintFrame {
 public:
  CPrintFrame();

  /// The competition printed (not owned; null: none open).
  void SetDocument(CRimboDoc* doc) { m_doc = doc; }
  CRimboDoc* GetDocument() const { return m_doc; }
  int32_t GetType() const { return m_type; }
  void SetType(int32_t type) { m_type = type; }

  /// Installs the operations of a type.
  void SetKind(int32_t type, PrintKind kind) { m_kinds[type] = std::move(kind); }
  /// The operations of the current type; the default kind for a type without its own.
  const PrintKind& GetKind() const;

  // Remembered choices.
  /// The print race, when it is still one of the competition's races; else it is forgotten.
  CCourse* GetPrintRace();
  void SetPrintRace(CCourse* race);
  const std::string& GetOrganisationFilter() const { return m_organisation; }
  int32_t GetListCopies() const { return m_listCopies; }
  void SetListCopies(int32_t copies) { m_listCopies = std::max(1, copies); }
  int32_t GetRankingCopies() const { return m_rankingCopies; }
  void SetRankingCopies(int32_t copies) { m_rankingCopies = std::max(1, copies); }
  /// The race question: none asked for no race or one race; else the chooser. False on Cancel.
  bool SelectPrintRace(bool offerAll);

  /// The title of the document, the print jobs' name: the competition file's name without
  /// its extension, "Sans titre" without one, unless a print has set another.
  std::string GetDocTitle() const;
  void SetDocTitle(std::string title) { m_title = std::move(title); }

  /// A print command of that type: the jobs (one per copy) of the type, the title kept.
  void PrintType(int32_t type);
  /// One print job of the current type on the program's printer; false when it did not run.
  bool RunPrintJob();
  /// The orientation of the current type.
  bool WantsLandscape() const;

  // The steps of a job or a preview.
  void OnBeginPrinting(ui::Surface& dc, ui::PrintInfo& info);
  void OnPrint(ui::Surface& dc, ui::PrintInfo& info);
  void OnEndPrinting(ui::Surface& dc, ui::PrintInfo& info);
  /// The preview lays itself out again: the per-run data of the last begin is released first.
  void Relayout(ui::Surface& dc, ui::PrintInfo& info);
  bool IsBegun() const { return m_begun; }

  /// The page-count dry run: every page drawn on a measuring surface, nothing printed; the
  /// pages may correct the page count. Does nothing (0) while "PreComputePages" is off.
  int32_t CountPages(ui::Surface& dc, ui::PrintInfo& info);
  /// The dry run switch, and the command that toggles it (the warning when switched on).
  static bool IsPreComputePages();
  static void TogglePreComputePages();

  /// A message of a print step for the user: while the competition lock is held it waits for
  /// the lock to be released.
  void ShowMessage(const std::string& text, uint32_t style);

  /// The font command: the font chooser, the chosen font becomes the print font.
  void OnChooseFont();

 private:
  void ShowWaitingMessages();

  CRimboDoc* m_doc = nullptr;
  int32_t m_type = 0;
  std::map<int32_t, PrintKind> m_kinds;
  PrintKind m_defaultKind;
  const CCourse* m_printRace = nullptr;
  std::string m_printRaceName;
  std::string m_organisation;
  int32_t m_listCopies = 1;
  int32_t m_rankingCopies = 1;
  std::string m_title;
  bool m_begun = false;
  bool m_locked = false;
  std::vector<std::pair<std::string, uint32_t>> m_waitingMessages;
};
