/*
 * Turns pasted key=value text into a CRunnerCard and copies that card into a runner entry.
 * ParseRunnerCard cleans the lines, puts them under a section header, has them parsed as an INI
 * document and reads each field through GetCardValue. TakeRunnerCard is the separate second step,
 * so a rejected card leaves the entry untouched.
 */
#include "dialogs/runner_card.h"

#include "services/text_utils.h"

namespace {

constexpr const char* kCardSection = "RIMBO";
constexpr size_t kCardValueMax = 2047;

}  // namespace

std::string GetCardValue(std::string_view keys, const std::string& def,
                         const platform::IniDocument& card) {
  std::string value;
  size_t from = 0;
  for (;;) {
    if (from > keys.size()) return def;
    const size_t dash = keys.find('-', from);
    const std::string_view key =
        keys.substr(from, dash == std::string_view::npos ? std::string_view::npos : dash - from);
    // One past the end marks that the last key has been taken; the test at the top of the loop
    // then returns `def`.
    from = dash == std::string_view::npos ? keys.size() + 1 : dash + 1;
    value = card.Get(kCardSection, key).value_or(def).substr(0, kCardValueMax);
    if (!value.empty()) break;
  }
  // A placeholder such as "<name>" has already ended the search as a non-empty value, so the later
  // keys are not tried and the field comes back empty.
  if (value.size() >= 2 && value.front() == '<' && value.back() == '>') value.clear();
  return value;
}

std::optional<CRunnerCard> ParseRunnerCard(std::string_view text) {
  // Each line cleaned as a mail quotes it; the section header is the program's own.
  std::string lines = std::string("[") + kCardSection + "]\n";
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    // A quoted line "> > Nom=Dupont" becomes "Nom=Dupont"; the empty line between "\r" and "\n" is
    // dropped below.
    std::string_view line = TrimWhiteSpace(text.substr(at, end - at));
    while (!line.empty() && (line.front() == ' ' || line.front() == '>')) line.remove_prefix(1);
    if (!line.empty()) {
      lines.append(line);
      lines += '\n';
    }
    at = end + 1;
  }
  const platform::IniDocument card = platform::IniDocument::Parse(lines);
  const auto value = [&card](std::string_view keys) { return GetCardValue(keys, {}, card); };
  const auto upperFirst = [&value](std::string_view keys) {
    std::string v = value(keys);
    MakeUpperAnsi(v);
    return v.empty() ? '\0' : v.front();
  };
  CRunnerCard c;
  c.lastName = value("Nom-Name-Lastname");
  c.firstName = value("Prenom-Firstname");
  c.birthDate = value("Annee-Naissance-BirthYear");
  if (c.lastName.empty() || c.firstName.empty() || c.birthDate.empty()) return std::nullopt;
  // Must follow the test above: "0" passes there as a given birth date and only then becomes
  // empty.
  if (c.birthDate == "0") c.birthDate.clear();
  const std::string sex = value("Sexe-Sex");
  c.sex = sex.empty() ? 0 : sex.front() == 'F' ? 1 : sex.front() == 'X' ? 2 : 0;
  std::string nation = value("Nation");
  if (!nation.empty()) {
    // "France" becomes "FRA"; without a value the field stays unset, which lets TakeRunnerCard
    // keep the entry's nation.
    nation = nation.substr(0, 3);
    MakeUpperAnsi(nation);
    c.nation = nation;
  }
  c.club = value("Club-Team");
  c.race = value("Course-Course_Choisie-Race");
  c.license = value("Licence-License");
  c.address1 = value("Adresse-Adresse1-Adress-Address1");
  c.address2 = value("Adresse2-Address2");
  c.zipCode = value("CP-CodePostal-ZipCode");
  c.town = value("Ville-Town");
  c.state = value("Etat-State");
  c.country = value("Pays-Country");
  c.phone = value("Telephone-Tel-Phone");
  c.email = value("Email-Email_");
  const auto yes = [](char first) { return first == 'O' || first == '1' || first == 'Y'; };
  c.paid = yes(upperFirst("Payé-Paye-Paid")) ? 1 : 0;
  const char publication = upperFirst("RGPD-AllowPublication");
  // Publication is allowed unless refused: "Non" or "0" gives 0, while a missing key yields '\0'
  // and so 1. Payment and medical certificate work the other way and need an explicit yes.
  c.publicationAllowed = publication == 'N' || publication == '0' ? 0 : 1;
  c.medicalCertificate =
      yes(upperFirst("CertifMedical-CertifMédical-CertificatMedical-CertificatMédical-Medical"))
          ? 1
          : 0;
  c.competitionPass = value("Pass-PassCompetition");
  return c;
}

void TakeRunnerCard(const CRunnerCard& card, CRunnerEntry& e) {
  e.lastName = card.lastName;
  e.firstName = card.firstName;
  e.birthDate = card.birthDate;
  e.sex = card.sex;
  if (card.nation) e.nation = *card.nation;
  e.license = card.license;
  TakeAddress(card, e);
  e.paid = card.paid;
  e.publicationAllowed = card.publicationAllowed;
  e.medicalCertificate = card.medicalCertificate;
  e.competitionPass = card.competitionPass;
  e.licenseType.clear();
  e.awards.clear();
  e.sendResults = 0;
  e.runnerId.clear();
}
