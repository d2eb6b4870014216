// The runner card: the text a registration gives, read without the dialog.
#include "dialogs/runner_card.h"

#include <gtest/gtest.h>

#include <string>

// Runner cards: the table of keys, their alternatives and their rules.
TEST(RunnerCard, KeysAndRules) {
  struct Case {
    const char* text;
    const char* why;
  };
  const auto card = [](const char* text) { return ParseRunnerCard(text); };
  {
    SCOPED_TRACE("plain card, no header");
    // The first line ends in CRLF and the others in LF, so a carriage return left on a value would
    // make "Martin" differ.
    const auto c = card("Nom=Martin\r\nPrenom=Luc\nNaissance=1985\nSexe=F\nClub=ac paris\n");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->lastName, "Martin");
    EXPECT_EQ(c->firstName, "Luc");
    EXPECT_EQ(c->birthDate, "1985");
    EXPECT_EQ(c->sex, 1);
    EXPECT_EQ(c->club, "ac paris");
    EXPECT_FALSE(c->nation) << "no Nation: the nation stays";
    EXPECT_EQ(c->publicationAllowed, 1) << "no RGPD: allowed";
    EXPECT_EQ(c->paid, 0);
  }
  {
    SCOPED_TRACE("quoted mail, case of keys, alternatives, angle brackets");
    // Quote marks and blanks before a key are dropped, as are the blanks around the value: "> >
    // LASTNAME = Durand " gives "Durand". Some fields are given twice, to show which key wins:
    // Ville before Town, Email before Email_, and Sex=x before an empty Sexe=.
    const auto c = card(
        "> > LASTNAME = Durand \n>FirstName=Zoé\n  > BirthYear=0\n> Sex=x\n>Nation=fra\n"
        ">Paye=oui\n>RGPD=non\n>Ville=<vide>\n>Town=Rennes\n>CertifMédical=1\n"
        ">Email=<a@b.fr>\n>Email_=z@d.fr\n>Sexe=\n>Course=semi\n");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->lastName, "Durand");
    EXPECT_EQ(c->firstName, "Zoé");
    EXPECT_EQ(c->birthDate, "") << "0: taken, the date left empty";
    EXPECT_EQ(c->sex, 0) << "lower-case x is not mixed";
    // value_or turns a missing nation into a plain mismatch instead of a read of an empty
    // optional.
    EXPECT_EQ(c->nation.value_or(""), "FRA");
    EXPECT_EQ(c->paid, 1);
    EXPECT_EQ(c->publicationAllowed, 0);
    EXPECT_EQ(c->medicalCertificate, 1);
    EXPECT_EQ(c->town, "") << "the first key with a value wins, <vide> is empty";
    EXPECT_EQ(c->email, "") << "a value between brackets wins and is empty";
    EXPECT_EQ(c->race, "semi");
  }
  // Last name, first name and birth date are given in the cards accepted above, and leaving out
  // either of the last two refuses the card. A value between angle brackets counts as empty, so
  // "Prenom=<inconnu>" is refused like a missing key.
  const Case refused[] = {{"Nom=Martin\nNaissance=1985\n", "no first name"},
                          {"Nom=Martin\nPrenom=<inconnu>\nNaissance=1985\n", "first name <...>"},
                          {"Nom=Martin\nPrenom=Luc\n", "no birth date"},
                          {"", "empty clipboard"}};
  for (const Case& c : refused) EXPECT_FALSE(card(c.text)) << c.why;
  // Values are read up to 2047 characters.
  const auto longCard =
      card(("Nom=" + std::string(3000, 'A') + "\nPrenom=L\nNaissance=1\n").c_str());
  // A value that is too long is cut and does not refuse the card: of 3000 letters 2047 stay.
  ASSERT_TRUE(longCard);
  EXPECT_EQ(longCard->lastName.size(), 2047u);
}

// A card fills the entry: what it does not give is cleared, except the nation and the fields
// the operator types himself (bib, time, race and club are the dialog's).
TEST(RunnerCard, TakenIntoTheEntry) {
  // The values set first fall in three groups: the nation, kept when the card has none;
  // licenseType, awards, sendResults and runnerId, cleared by the card; bib, timeText and marker,
  // left alone.
  CRunnerEntry entry;
  entry.nation = "BEL";
  entry.licenseType = "A";
  entry.awards = "1er 2019";
  entry.sendResults = 1;
  entry.runnerId = "VQZ-1";
  entry.bib = 77;
  entry.timeText = "01:02:03.00";
  entry.marker = "Mairie";
  const auto card = ParseRunnerCard(
      "Nom=Martin\nPrenom=Luc\nNaissance=1985\nSexe=X\nLicence=123\nAdresse=1 rue\n"
      "Adresse2=bis\nCP=35000\nVille=Rennes\nEtat=BZH\nPays=France\nTel=02\nEmail=l@m.fr\n"
      "Paid=yes\nRGPD=0\nMedical=1\nPass=P1\n");
  ASSERT_TRUE(card);
  TakeRunnerCard(*card, entry);
  EXPECT_EQ(entry.lastName, "Martin");
  EXPECT_EQ(entry.firstName, "Luc");
  EXPECT_EQ(entry.birthDate, "1985");
  // A capital X gives 2, where the lower-case x of the other test gives 0.
  EXPECT_EQ(entry.sex, 2);
  EXPECT_EQ(entry.nation, "BEL") << "a card without nation keeps the one typed";
  EXPECT_EQ(entry.license, "123");
  // The separators make a value that landed in the neighbouring field show up as a difference.
  EXPECT_EQ(entry.address1 + "|" + entry.address2 + "|" + entry.zipCode + "|" + entry.town + "|" +
                entry.state + "|" + entry.country + "|" + entry.phone + "|" + entry.email,
            "1 rue|bis|35000|Rennes|BZH|France|02|l@m.fr");
  EXPECT_EQ(entry.paid, 1);
  EXPECT_EQ(entry.publicationAllowed, 0);
  EXPECT_EQ(entry.medicalCertificate, 1);
  EXPECT_EQ(entry.competitionPass, "P1");
  EXPECT_EQ(entry.licenseType, "");
  EXPECT_EQ(entry.awards, "");
  EXPECT_EQ(entry.sendResults, 0);
  EXPECT_EQ(entry.runnerId, "");
  EXPECT_EQ(entry.bib, 77);
  EXPECT_EQ(entry.timeText, "01:02:03.00");
  EXPECT_EQ(entry.marker, "Mairie");
  // The same entry is filled again while it still holds "BEL", so "ESP" shows that a nation on the
  // card replaces the old one, in capitals.
  const auto withNation = ParseRunnerCard("Nom=A\nPrenom=B\nNaissance=1\nNation=esp\n");
  ASSERT_TRUE(withNation);
  TakeRunnerCard(*withNation, entry);
  EXPECT_EQ(entry.nation, "ESP");
}
