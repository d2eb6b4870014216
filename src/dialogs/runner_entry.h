#pragma once

#include <array>
#include <cstdint>
#include <string>

class CCourse;
class CTeam;

/// The fields of a runner as the runner dialog edits them: the runner itself changes only when
/// the entry is committed.
struct CRunnerEntry {
  static constexpr int kUserFieldCount = 25;

  std::string lastName, firstName;
  int32_t sex = 0;
  int32_t category = 7;
  std::string nation;
  std::string birthDate;
  std::string license, licenseType, competitionPass;
  std::string runnerId;
  std::string address1, address2, zipCode, town, state, country;
  std::string phone, email;
  int32_t sendResults = 0;
  CTeam* club = nullptr;
  CCourse* race = nullptr;
  std::string marker, sponsor, awards;
  int32_t disqualified = 0, stopped = 0, started = 1;
  int32_t bib = 0;
  std::string timeText = "00:00:00.00";
  std::string reference;
  int32_t paid = 0, invited = 0, medicalCertificate = 0, publicationAllowed = 1;
  std::array<std::string, kUserFieldCount> userFields{};
};

/// The address, phone and e-mail of a runner card or a licensee, written into the entry.
template <typename From>
void TakeAddress(const From& from, CRunnerEntry& entry) {
  entry.address1 = from.address1;
  entry.address2 = from.address2;
  entry.zipCode = from.zipCode;
  entry.town = from.town;
  entry.state = from.state;
  entry.country = from.country;
  entry.phone = from.phone;
  entry.email = from.email;
}
