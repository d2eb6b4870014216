#pragma once

#include <functional>
#include <optional>
#include <set>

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
