#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CRimboDoc;
class CTumiTeam;

// The customer's specials: one command (Ctrl+Shift+X) offers a set of operations made for one
// customer in a dialog of buttons. The dialog only chooses; the command runs the operation.

/// What a button of the specials dialog asks for. The values are the result codes the buttons
/// end the dialog with.
enum class CustomerSpecial {
  ComputeAutomaticPenalties = 837102,
  SortTeamsWithWomen = 7403,
  ExportPress = 63958,
  ExportUci = 63959,
  ExportTriathlonLiga = 918736,
  PrepareRelayDiplomas = 917363,
  ExportShortTeamRankings = 916084,
  ExportUphill = 1599,
};

/// Asks the user for one special among all eight; the buttons of the codes outside `available`
/// are disabled. Nothing on Cancel.
using CustomerSpecialsChooser =
    std::function<std::optional<CustomerSpecial>(const std::set<CustomerSpecial>& available)>;

/// Installed by the dialog layer; empty until then.
void SetCustomerSpecialsChooser(CustomerSpecialsChooser chooser);
CustomerSpecialsChooser GetCustomerSpecialsChooser();

/// What each special runs; a code without an operation is offered disabled.
struct CustomerSpecialOperations {
  std::function<void(CRimboDoc&)> computeAutomaticPenalties;
  std::function<void(CRimboDoc&)> sortTeamsWithWomen;
  std::function<void(CRimboDoc&)> exportPress;
  std::function<void(CRimboDoc&)> exportUci;
  std::function<void(CRimboDoc&)> exportTriathlonLiga;
  std::function<void(CRimboDoc&)> prepareRelayDiplomas;
  std::function<void(CRimboDoc&)> exportShortTeamRankings;
};
/// The operations of the program.
CustomerSpecialOperations GetCustomerSpecialOperations();
/// The codes that have an operation; the uphill export (reached from the races' menu) always.
std::set<CustomerSpecial> GetAvailableSpecials(const CustomerSpecialOperations& operations);
/// Runs the operation of `code`; the uphill code points to the races' context menu.
void RunCustomerSpecial(CRimboDoc& doc, CustomerSpecial code,
                        const CustomerSpecialOperations& operations);
/// The specials command (Ctrl+Shift+X): the chooser, then the operation chosen. Nothing
/// without a chooser installed or on Cancel.
void OnTumiSpecials(CRimboDoc& doc);
void OnTumiSpecials(CRimboDoc& doc, const CustomerSpecialOperations& operations);

// ---------------------------------------------------------------------------------------------
// The teams ranked by their share of women

using CTumiTeamList = std::vector<std::unique_ptr<CTumiTeam>>;

/// Puts the entry in the list kept in descending order of ratio: first when its ratio is at
/// least the first's, last when at most the last's, else before the first entry whose ratio
/// is not above its own.
void InsertTumiTeamByRatio(CTumiTeamList& list, std::unique_ptr<CTumiTeam> entry);
/// The teams with 10 counted runners or more (classified, neither disqualified nor stopped, in
/// a started race), by share of women.
CTumiTeamList RankTeamsByWomen(const CRimboDoc& doc);
/// The text shown: the first ten, each on a line of its own after a line break.
std::string FormatWomenRanking(const CTumiTeamList& list);
void TumiSortTeamsWithWomens(CRimboDoc& doc);

// ---------------------------------------------------------------------------------------------
// The data of the relay runners' certificates

/// Writes into the leg runners of each relay race (in this competition or in the file of
/// relay runners the race names) #U20 the team's passings with the runner's bib, #U21 the
/// team's passings of found runners, #U22 the team's rank, #U23 the team name, #U24 the race.
/// The files are named in one question before any is written; a file that cannot be read is
/// told and its races left alone.
void TumiPrepareRelayDiplomas(CRimboDoc& doc);
/// The relay-runners file of a race as a path: a relative name is taken from the competition's
/// folder; empty when the leg runners are in the competition (no name, or its own file).
std::string ResolveRelayRunnersFile(const CRimboDoc& doc, const std::string& name);
