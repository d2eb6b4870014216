#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/chrono.h"
#include "model/runner_list.h"
#include "operations/export_support.h"

class CCategoryTable;
class CCourse;
class CIntermDesc;
class CRimboDoc;
class CRunner;

// The results of one race for the athletics federation's results software, in its two layouts:
// Logica (43 columns, titles and keys) and eLog (40 columns, groups, titles and keys). Each has
// an individual form, one row per runner, and a relay form, one row per leg of each relay team.
// Every column, width and header row is read by the federation's software: the columns are
// tables here, and a row is made from its fields by one rule per layout.

/// One column of the Logica layout: French title, key, and the most bytes its value keeps (0:
/// all of them).
struct LogicaColumn {
  const char* title;
  const char* key;
  int32_t width;
};
/// One column of the eLog layout: its group, French title and key.
struct ELogColumn {
  const char* group;
  const char* title;
  const char* key;
};

constexpr int32_t kLogicaColumnCount = 43;
constexpr int32_t kELogColumnCount = 40;
/// Legs of a relay team written at most.
constexpr int32_t kLogicaMaxLegs = 20;
/// Members that decide a relay team's category and sex.
constexpr int32_t kLogicaTeamKindMembers = 6;

using LogicaFields = std::array<std::string, kLogicaColumnCount>;
using ELogFields = std::array<std::string, kELogColumnCount>;

extern const std::array<LogicaColumn, kLogicaColumnCount> kLogicaIndividualColumns;
extern const std::array<LogicaColumn, kLogicaColumnCount> kLogicaRelayColumns;
extern const std::array<ELogColumn, kELogColumnCount> ELogColumnTable;

/// The two header rows of the Logica layout (titles, keys), each ended by "\n".
std::string FormatLogicaHeader(bool relay);
/// The three header rows of the eLog layout (groups, titles, keys), each ended by "\n".
std::string FormatELogHeader();
/// A Logica row without its line end: the fields joined by tabs, each cut to its column's width
/// in bytes. Tabs and line ends inside a field become blanks, counted in `replaced`.
std::string FormatLogicaRow(const LogicaFields& fields, bool relay, int32_t& replaced);
/// An eLog row without its line end: the nationality (column 5) cut to 3 bytes.
std::string FormatELogRow(const ELogFields& fields, int32_t& replaced);

/// The federation's call code of a race distance in km (within 0.001 km): 10 "261", 15 "265",
/// 20 "269", 21.1 (individual) or 21 (relay) "271", 25 "275", 42.195 "295" ("296" relay), 100
/// "299" (individual only); empty otherwise.
std::string GetLogicaCallCode(double distanceKm, bool relay);
/// Kilometres as whole metres, rounded.
int32_t LogicaMetres(double km);
/// The birth year ("%d", empty when 0), or the day-first date "05/03/1990" when it is whole.
std::string GetLogicaBirthText(const CRunner& runner);
/// The first user field whose label is "LOGICA E/I" in any case; -1 when none.
int32_t FindLogicaEntryTypeField();
/// "I" when the runner's text in the entry-type field starts with I or i; empty otherwise or
/// without the field (-1).
std::string GetLogicaEntryType(const CRunner& runner, int32_t field);
/// The name of the user this installation is registered to; empty while none is set.
std::string GetInstallationUserName();
/// "<user> - Rimbo Version 4.60 (u2111)".
std::string GetLogicaVersionText();
/// The sex letter of a sex code as a field (empty for no letter).
std::string LogicaSexLetter(uint16_t sex);

/// A relay team's category and sex in both layouts, from its first six members (a member not
/// found counts as the relay team entry itself).
struct RelayTeamKind {
  std::string logicaCategory;
  std::string logicaSex;
  std::string elogCategory;
  std::string elogSex;
};
RelayTeamKind ComputeRelayTeamKind(const CRunner& team,
                                   const std::array<const CRunner*, kLogicaTeamKindMembers>& members);

/// Where the members of the relay teams are read: the open competition, or the relay-runner
/// file of the race read as a second document. Members are found by bib through an index built
/// once.
class LogicaMemberSource {
 public:
  /// The members of the open competition (its list must outlive the source).
  explicit LogicaMemberSource(const CRunnerList& runners);
  /// The members of a loaded relay-runner file: each keeps its category texts computed against
  /// the file's own categories.
  explicit LogicaMemberSource(std::unique_ptr<CRimboDoc> loaded);
  ~LogicaMemberSource();
  LogicaMemberSource(const LogicaMemberSource&) = delete;
  LogicaMemberSource& operator=(const LogicaMemberSource&) = delete;

  /// The first runner of the source's list with that bib; null for none.
  const CRunner* Find(int32_t bib) const;
  /// The member's category abbreviation: cached from its own file, or against `categories`.
  std::string CategoryText(const CRunner& member, const CCategoryTable& categories) const;
  bool IsLoaded() const { return m_loaded != nullptr; }
  /// Builds the bib index (under the competition lock when the source is the competition).
  void Index();

 private:
  std::unique_ptr<CRimboDoc> m_loaded;
  const CRunnerList* m_runners = nullptr;
  std::unordered_map<int32_t, const CRunner*> m_byBib;
};

/// What the rows read of the competition, gathered under the lock before the first row.
struct LogicaContext {
  std::string competitionName;
  std::string town;
  std::string date;
  const CCategoryTable* categories = nullptr;
  int32_t entryTypeField = -1;
  std::string userName;
  std::string version;
};

/// The Logica fields of one runner of an individual race.
LogicaFields MakeLogicaIndividualFields(const CRunner& runner, const CCourse& race,
                                        const LogicaContext& context);
/// The eLog fields of one runner of an individual race.
ELogFields MakeELogIndividualFields(const CRunner& runner, const CCourse& race,
                                    const LogicaContext& context);

/// The relay team's overall rank at the end of each leg, among the runners of its race in the
/// competition: one sorted pass per leg instead of a walk of the list per team.
class LogicaLegRanks {
 public:
  LogicaLegRanks(const CRunnerList& runners, const CCourse& race);
  /// The team's rank at the end of the leg's split definition; 0 when it has none.
  int32_t RankAt(const CRunner& team, int32_t leg);

 private:
  struct Entry {
    CChrono time;
    std::string name;
  };
  const CRunnerList& m_runners;
  const CCourse& m_race;
  std::array<std::vector<Entry>, kLogicaMaxLegs> m_sorted;
  std::array<bool, kLogicaMaxLegs> m_built{};
};

/// The rows of one relay team (without the last line end), one per leg up to the first member
/// not found; nothing when member 1 is not found. `ranks` only for the Logica layout.
std::vector<std::string> MakeLogicaRelayRows(bool elog, const CRunner& team, const CCourse& race,
                                             const LogicaMemberSource& members,
                                             const LogicaContext& context, LogicaLegRanks* ranks,
                                             int32_t& replaced);

/// Writes the file of `race` (its generation read with the choice) in the layout; a relay race
/// reads its members from `members`.
[[nodiscard]] RunnerExportOutcome WriteLogicaFile(CRimboDoc& doc, const std::string& path,
                                                  CCourse* race, uint32_t generation, bool elog,
                                                  LogicaMemberSource* members);

/// The relay-runner file of a race as it is read: a relative name from the competition file's
/// folder.
std::string ResolveRelayRunnerFile(const std::string& file, const std::string& competitionPath);
