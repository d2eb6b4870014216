#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/chrono.h"
#include "model/pr_perso.h"
#include "model/runner_list.h"
#include "model/runner_texts.h"
#include "printing/print_columns.h"

class CCourse;
class CDetectionDetail;
class CPrintFrame;
class CPrintLine;
class CRimboDoc;
class CRunner;
struct MeasuredWidths;

// The competition's own prints (print type 7): a definition chooses the runners of the print
// race, the timed section their times are measured on, the order, how many, the columns and,
// for a relay race, the member or the passing lines printed. The print ranks copies of the
// runners and of the print race: the competition itself is never written.

// Bits of a definition's flags beyond the runner groups.
inline constexpr int32_t kUserPrintSortName = 0x100000;
inline constexpr int32_t kUserPrintSortTime = 0x200000;
inline constexpr int32_t kUserPrintSortBib = 0x400000;
inline constexpr int32_t kUserPrintSortPassings = 0x800000;
inline constexpr int32_t kUserPrintSortBestLap = 0x1000000;
inline constexpr int32_t kUserPrintSortPoints = 0x2000000;
inline constexpr int32_t kUserPrintKindList = 0x10000000;
inline constexpr int32_t kUserPrintKindRanking = 0x20000000;

// Relay members of a definition.
inline constexpr int32_t kRelayTeam = 0;
inline constexpr int32_t kRelayDetectedMember = 8559;
inline constexpr int32_t kRelayPassingLines = 10;
inline constexpr int32_t kRelayGroupedPassings = 11;

/// Line colour of a relay member missing from the members' file, and of an error line.
inline constexpr uint32_t kUserPrintNotFoundColor = 0x006ED2;
inline constexpr uint32_t kUserPrintGreyColor = 0x808080;

/// The first sort bit the flags set, in the order of the definition dialog; 0 for none.
int32_t GetUserPrintSortBit(int32_t flags);
/// Whether every runner group of the flags admits the runner (sex, licence, status, start
/// detection, certificate, payment, invitation, starter). A group with no bit admits nobody.
bool AdmitsUserPrintRunner(const CRunner& runner, int32_t flags);
/// A text matches a definition's pattern: "*" any run, "?" one character, case counts.
bool MatchFilterText(std::string_view text, std::string_view pattern);
/// Position in the runner's passing list of its fastest lap (the earliest of equal laps);
/// -1 without a timed passing.
int32_t FindBestLapIndex(const CRunner& runner);

/// One user-defined print from its begin step to its end step: the definition's values, the
/// copies it ranks and prints from and where the pages stand.
struct UserPrintRun {
  /// Where a page starts: the row, and within its passing lines.
  struct Position {
    int32_t cursor = 0;
    int32_t ordinal = -1;
    int32_t passing = -1;
    CChrono previous{};
    bool hasPrevious = false;
  };

  /// The definition's values copied at the command.
  CPrPerso definition;
  const CRimboDoc* doc = nullptr;
  RunnerTextOptions options;
  /// The copies of every runner; those of the print race point to `race`.
  CRunnerList copies;
  /// The copy of the print race (owned here), null without print race.
  std::vector<std::unique_ptr<CCourse>> raceCopy;
  CCourse* race = nullptr;
  std::string organisation;
  /// The members' competition file of a relay race, read by the command before its jobs
  /// (not owned; kept by Reset).
  const CRimboDoc* membersFile = nullptr;
  /// The members this print looks up: the members' file, or none (the print copies stand in
  /// when the race names no file).
  const CRimboDoc* relayDoc = nullptr;
  /// The selected copies in print order.
  std::vector<CRunner*> items;
  int32_t extraLines = 0;
  /// The finish was given as "*" and a detector: passings counted there.
  bool star = false;
  std::string finishText;
  int32_t sortBit = 0;
  bool landscape = false;
  int32_t bibWidth = 4;
  CPrintColumnList layout;
  std::string title;
  std::string footer;
  Position at;
  /// Entry k: where page k + 1 starts.
  std::vector<Position> pageStarts;

  bool RankingKind() const { return (definition.m_nFilter & kUserPrintKindRanking) != 0; }
  bool PassingCountMode() const { return sortBit == kUserPrintSortPassings || star; }
  bool BestLapMode() const { return sortBit == kUserPrintSortBestLap && !star; }
  /// Whether relay members are looked up (a relay race and its members at hand).
  bool HasRelayMembers() const;
  /// Whether a print of the definition over the race reads the race's members' file.
  static bool WantsMembersFile(const CCourse* printRace, const CPrPerso& definition);
  /// The member of that bib among the members (the print copies when the open competition
  /// stands in for them); null when none.
  const CRunner* FindMember(int32_t bib) const;
  /// Drops everything but the definition.
  void Reset();
};

/// The print of the main view (tests reach it).
UserPrintRun& GetUserPrintRun();

/// Installs the print's operations into the frame.
void InstallUserDefinedPrint(CPrintFrame& frame);

/// The default columns of a definition over the print race.
CPrintColumnList GetDefaultColumnsUserDefined(const CRimboDoc& doc, const CPrPerso& definition,
                                              const CCourse* race, const MeasuredWidths& widths);
/// The definition's own layout when it has one, else the default columns.
CPrintColumnList GetPrintColumnsUserDefined(const CRimboDoc& doc, const CPrPerso& definition,
                                            const CCourse* race, const MeasuredWidths& widths);

/// The texts of one runner line (a copy of the run): `printed` is the relay member shown, the
/// runner itself otherwise.
CLineInfoList MakeUserDefinedLineInfos(const UserPrintRun& run, const CRunner& runner,
                                       const CRunner& printed, int32_t lineNumber,
                                       const CPrintColumnList& layout);
/// One runner line along the layout, or the headings without a runner, into `line`.
void FormatUserDefinedLine(const UserPrintRun& run, const CRunner* runner, int32_t lineNumber,
                           const CPrintColumnList& layout, CPrintLine& line);
/// A passing of a relay team: its member (or none), lap, race time, best-lap mark, number and
/// the member's passings.
void FormatRelayPassingLine(const UserPrintRun& run, const CRunner* member, const CChrono& lap,
                            const CChrono& raceTime, bool best, int32_t number,
                            const CDetectionDetail* detail, CPrintLine& line);
/// Passings grouped on one line.
struct GroupedPassing {
  int32_t number = 0;
  CChrono lap{};
  CChrono raceTime{};
  bool timed = false;
  int32_t place = 0;
};
void FormatGroupedPassingsLine(const UserPrintRun& run, const std::vector<GroupedPassing>& group,
                               CPrintLine& line);
void FormatErrorLine(const std::string& text, CPrintLine& line);

/// Prepares the print: copies (the runners in short holds of the lock, so the caller holds it
/// not), the list's widths measured on them, the definition's section and order, the
/// selection. Sets the page count (0 when nobody is selected or there is no print race).
void BeginUserDefinedPrint(UserPrintRun& run, CRimboDoc& doc, const CCourse* printRace,
                           const std::string& organisation, int32_t linesPerPage,
                           int32_t& maxPage);

// The entries of the competition's prints in the print menu: entry k carries command
// 57720 + k, for the first 30 prints.
inline constexpr int32_t ID_PRINT_PERSO_LIST = 57720;
inline constexpr int32_t kMaxPrintPersoEntries = 30;
/// The text of entry k: the print's name; for entry 0 of a competition without prints the
/// placeholder "<impression personnalisée>"; empty (no entry) otherwise.
std::string GetPrintPersoEntryText(CRimboDoc* doc, int32_t k);
/// Entry k prints: it names a print and the competition has runners.
bool IsPrintPersoEntryEnabled(CRimboDoc* doc, int32_t k);
/// The command of entry `id`: the race question, the copies, then one job per copy named
/// after the print and the document; the document's title is kept.
void OnPrintPersoList(CPrintFrame& frame, int32_t id);
