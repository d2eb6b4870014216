#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dialogs/runner_entry.h"
#include "platform/ini_file.h"

/// What a runner card gives: the fields the dialog takes from it. A card is text of key=value
/// lines (a registration e-mail, a web page): keys without regard to case, several names for a
/// field, "<...>" as no value.
struct CRunnerCard {
  std::string lastName, firstName, birthDate;
  int32_t sex = 0;
  std::optional<std::string> nation;
  std::string club, race, license;
  std::string address1, address2, zipCode, town, state, country, phone, email;
  int32_t paid = 0, publicationAllowed = 1, medicalCertificate = 0;
  std::string competitionPass;
};
/// Reads a card from the clipboard's text, in memory; nothing when it lacks a last name, a first
/// name or a birth date. A birth date "0" means none.
std::optional<CRunnerCard> ParseRunnerCard(std::string_view text);
/// The first non-empty value of the keys (alternatives apart with "-") in the card's lines; a
/// value "<...>" is empty; `def` when none has one.
std::string GetCardValue(std::string_view keys, const std::string& def,
                         const platform::IniDocument& card);
/// The card's fields written into the entry; what a card does not give (licence type, awards,
/// results wanted, runner id) is cleared, the nation kept when the card has none. The club and
/// the race are the dialog's to find.
void TakeRunnerCard(const CRunnerCard& card, CRunnerEntry& entry);
