#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/chrono.h"
#include "model/pr_perso.h"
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
inline constexpr int32_t ID_PRINT_REGISTRATIONS = 32778;
inline constexpr int32_t ID_PRINT_TEAM_RANKING = 32781;
inline constexpr int32_t ID_PRINT_CATEGORY_RANKING = 32788;
inline constexpr int32_t ID_PRINT_CLUB_SHEETS = 32827;
inline constexpr int32_t ID_PRINT_TRIATHLON_TEAM_RANKING = 32310;
inline constexpr int32_t ID_PRINT_CUMULATED_SPLITS = 33264;
inline constexpr int32_t ID_PRINT_RACE_LIST = 32320;
inline constexpr int32_t ID_PRINT_CLUB_LIST = 32321;
inline constexpr int32_t ID_CHOOSE_PRINT_FONT = 32787;
inline constexpr int32_t ID_PRECOMPUTE_PAGES = 32856;
inline constexpr int32_t ID_FILE_PRINT = 57607;
inline constexpr int32_t ID_FILE_PRINT_PREVIEW = 57609;

/// A runner chosen for a print, by identity: its address serves as a key only and is never
/// followed, with its bib; the print looks the runner up again in the competition.
struct PrintRunnerKey {
  const void* key = nullptr;
  int32_t bib = 0;
  friend bool operator==(const PrintRunnerKey&, const PrintRunnerKey&) = default;
};

/// The pages and runners a ranking print covers.
struct PrintRange {
  int32_t firstPage = 1;
  int32_t lastPage = 1000;
  /// Starting at the official time of the classified runner with the start bib.
  bool fromRunner = false;
  int32_t startBib = 0;
  CChrono startTime{};
  /// At most the ranking limit of runners.
  bool limitOn = false;
};

/// The print choices kept for the run of the program (never saved).
struct PrintRunOptions {
  // Rankings.
  int32_t separateSexes = 0;
  int32_t pageBreakBetweenSexes = 1;
  int32_t rankingLimit = 3;
  int32_t ignoreHandicap = 0;
  PrintRange range{};
  /// Where the last ranking print was asked: its competition file and print race; the first
  /// page and start bib it leaves are offered again for the same two.
  std::string lastRankingFile{};
  std::string lastRankingRace{};
  int32_t lastFirstPage = 1;
  int32_t lastStartBib = 0;
  // Category ranking: leave out the first N of the general ranking.
  int32_t excludeGeneralPodium = 0;
  int32_t excludeCount = 3;
  // Registrations: 0 alphabetical, 1 by bib, 2 random, and the random draw's limit.
  int32_t registrationsOrder = 0;
  int32_t registrationsLimit = 25;
  // The preview chooser's last entry.
  int32_t previewIndex = 0;
  // Club result sheets: the names of the clubs chosen, compared exactly.
  std::vector<std::string> clubSheetClubs{};
  // Triathlon team ranking: its data lines are also written to a file (Ctrl held on the
  // command); taken by the next begin step only.
  bool triathlonCsv = false;
  // Team ranking by passings with substitutes: the substitutes' passings count too. The
  // preview asks; the print command uses what the last preview left.
  int32_t substituteDetections = 0;
};

/// The four operations of a print type; CountPages may be empty.
struct PrintKind {
  using Step = std::function<void(CPrintFrame&, ui::Surface&, ui::PrintInfo&)>;
  Step begin;
  Step page;
  Step end;
  Step countPages;
  /// The begin step takes the competition lock itself, in short holds, and measures the
  /// list's widths on its copies; else the frame holds the lock for the whole step.
  bool beginLocksItself = false;
};

/// The race and the organisation chosen for a print; a null race for all races.
struct PrintRaceAndOrganisation {
  CCourse* race = nullptr;
  /// The organisation pattern typed or chosen; empty: every organisation.
  std::string organisation{};
};

/// The choosers the print commands open, installed by the application.
class IPrintDialogs {
 public:
  virtual ~IPrintDialogs() = default;
  /// The race chooser over the competition's races, `preselected` (may be null) chosen first,
  /// with an entry for all races when `offerAll`. Nothing on Cancel; a null race for all races.
  virtual std::optional<CCourse*> SelectRace(CRimboDoc& doc, CCourse* preselected,
                                             bool offerAll) = 0;
  /// The race chooser with the competition's organisations beside it. Nothing on Cancel or
  /// without a chooser.
  virtual std::optional<PrintRaceAndOrganisation> SelectRaceAndOrganisation(
      CRimboDoc& /*doc*/, CCourse* /*preselected*/, bool /*offerAll*/) {
    return std::nullopt;
  }
  /// The club chooser: the names of the clubs chosen; nothing on Cancel or without a chooser.
  virtual std::optional<std::vector<std::string>> SelectClubs(CRimboDoc& /*doc*/) {
    return std::nullopt;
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
  /// The organisation pattern chosen with the print race ("*" any run, "?" one character).
  void SetOrganisationFilter(std::string filter) { m_organisation = std::move(filter); }
  int32_t GetListCopies() const { return m_listCopies; }
  void SetListCopies(int32_t copies) { m_listCopies = std::max(1, copies); }
  int32_t GetRankingCopies() const { return m_rankingCopies; }
  void SetRankingCopies(int32_t copies) { m_rankingCopies = std::max(1, copies); }
  /// The race question: none asked for no race or one race; else the chooser. False on Cancel.
  /// Every organisation is printed after it.
  bool SelectPrintRace(bool offerAll);
  /// The race question of every print that asks one: when the competition offers a choice of
  /// organisation (its ranking option) and has organisations, the race and the organisation
  /// are asked together, even with one race, and both are kept; else the race question above.
  bool SelectPrintRaceAndOrganisation(bool offerAll);
  /// The choices of the option dialogs, kept for the run.
  PrintRunOptions& GetOptions() { return m_options; }
  const PrintRunOptions& GetOptions() const { return m_options; }
  /// The runners of the runner detections print, by identity.
  void SetDetectionRunners(std::vector<PrintRunnerKey> runners) {
    m_detectionRunners = std::move(runners);
  }
  const std::vector<PrintRunnerKey>& GetDetectionRunners() const { return m_detectionRunners; }
  /// The user-defined print of type 7 and the copy of its definition the print uses; the print
  /// is a key only (it may be deleted while the copy prints).
  void SetUserPrint(const CPrPerso* print, const CPrPerso* definition);
  const CPrPerso* GetUserPrintDefinition() const {
    return m_userPrintCopy ? &*m_userPrintCopy : nullptr;
  }
  const void* GetUserPrintKey() const { return m_userPrint; }

  /// The title of the document: the competition file's name without its extension, "Sans
  /// titre" without one, unless a print has set another.
  std::string GetDocTitle() const;
  void SetDocTitle(std::string title) { m_title = std::move(title); }
  /// The name of the list of the current type ("Classement Général"; a user-defined print's own
  /// title).
  std::string GetListName() const;
  /// The print job's name, which names its PDF: the title a print set, else the competition's
  /// name (the document's title when it has none), the list, and the race or the runners
  /// printed ("Foulées du Lac - Classement Général - 10 km").
  std::string GetJobName();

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
  /// Something a print step asks of the user (a chooser, a message): while the competition
  /// lock is held it waits, in turn with the messages, for the lock to be released.
  void AfterRelease(std::function<void()> action);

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
  PrintRunOptions m_options;
  std::vector<PrintRunnerKey> m_detectionRunners;
  const void* m_userPrint = nullptr;
  std::optional<CPrPerso> m_userPrintCopy;
  std::string m_title;
  bool m_begun = false;
  bool m_locked = false;
  std::vector<std::function<void()>> m_waitingActions;
};
