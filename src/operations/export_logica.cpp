// Results for the athletics federation's results software: the Logica and eLog layouts, each
// for individual and relay races.

#include "operations/export_logica.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "controls/app_message_box.h"
#include "document/rimbo_doc.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/interm_desc.h"
#include "model/ori_desc.h"
#include "model/relays.h"
#include "model/runner.h"
#include "model/team.h"
#include "services/doc_locker.h"
#include "services/file_operations.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "services/version.h"
#include "services/window_helpers.h"
#include "ui/services.h"

// ---------------------------------------------------------------------------------------------
// Columns

namespace {

// Columns 1 to 37, the same in both Logica forms.
#define LOGICA_COMMON_COLUMNS                                                               \
  {"Dossard", "dossard", 0}, {"Licence", "nolicence", 0}, {"Nom", "nom", 20},               \
      {"Prénom", "prenom", 15}, {"Nationalité", "nationalite", 3},                          \
      {"N° club athlète", "noclub", 6}, {"N° club équipe", "noclubequipe", 6},              \
      {"équipe", "nomequipe", 30}, {"N° équipe", "indiceequipe", 0},                        \
      {"E/I", "typeengagement", 0}, {"info libre", "commentaireengagement", 0},             \
      {"Département équipe", "nodeptequipe", 0}, {"Ligue équipe", "ligueequipe", 0},        \
      {"Challenge", "typeparticipant", 0}, {"Info utilisateur", "commentaire", 0},          \
      {"Année naissance", "anneenaissance", 0}, {"Catégorie", "categorie", 0},              \
      {"Sexe", "sexe", 0}, {"Département", "nodept", 0}, {"Ligue", "noligue", 0},           \
      {"Nom liste d'engagé(e)s", "nomepreuve", 20}, {"Nom course", "nomcourse", 40},        \
      {"Code d'appel", "codeappel", 0}, {"Distance", "distancecourse", 0},                  \
      {"Durée", "duree", 0}, {"Place", "place", 0}, {"Perf", "performancen", 0},            \
      {"Qualif", "qualif", 0}, {"Lieu", "lieucompetition", 0},                              \
      {"Titre compétition", "nomcompetition", 0}, {"Date compétition", "debutcompetition", 0}, \
      {"Adresse 1 athlète", "adresse1", 0}, {"Adresse 2 athlète", "adresse2", 0},           \
      {"Code postal athlète", "codepostal", 0}, {"Ville athlète", "ville", 0},              \
      {"Pratiquant", "pratiquant", 0}, {"type de licence", "typelicence", 0}

}  // namespace

// Position in this table is the contract with MakeLogicaIndividualFields: f[n] is written under
// entry n. The shared macro fills positions 0 to 36, so "Cotisation" is 37 and "tpsreel" is 42.
// Inserting, removing or moving an entry means renumbering the assignments there, and a change
// inside the macro shifts the relay form too. The third value is the width in bytes that
// FormatLogicaRow passes on, 0 leaving the field whole.
const std::array<LogicaColumn, kLogicaColumnCount> kLogicaIndividualColumns = {{
    LOGICA_COMMON_COLUMNS,
    {"Cotisation", "cotisationpaye", 0},
    {"Certif. médical", "certifmedicalfourni", 0},
    {"HC", "hc", 0},
    {"Invite", "invite", 0},
    {"Perf Engagement", "perfengagementn", 0},
    {"tpsreel", "tpsreel", 0},
}};

// Only positions 37 to 42 differ from the individual table, and the relay branch of
// MakeLogicaRelayRows fills these six from the leg and the team: 37 is the leg number, 40 the
// team's place, 42 the time of the leg. Both tables have the same array type, which lets the
// formatting functions pick one by reference.
const std::array<LogicaColumn, kLogicaColumnCount> kLogicaRelayColumns = {{
    LOGICA_COMMON_COLUMNS,
    {"Ordre composition Ekiden", "ordreathlete", 0},
    {"Catégorie équipe", "categorieekiden", 0},
    {"Sexe équipe", "sexeekiden", 0},
    {"Place équipe Ekiden", "placeekiden", 0},
    {"Perf Ekiden", "performancecumuln", 0},
    {"Perf indiv Ekiden", "performanceindn", 0},
}};

#undef LOGICA_COMMON_COLUMNS

// The order of the entries fixes the positions used in MakeELogIndividualFields and in the eLog
// branch of MakeLogicaRelayRows, for example 14 for "Perf" and 39 for "OrdreRelaiAthlete". Each
// entry gives the three header texts of one column: group, title and key. There is no width here;
// FormatELogRow sets the single cut itself.
const std::array<ELogColumn, kELogColumnCount> ELogColumnTable = {{
    {"ENG", "Numéro de dossard", "NumDossard"},
    {"ATH", "Num licence", "Licence"},
    {"ATH", "Nom", "Nom"},
    {"ATH", "Prénom", "Prenom"},
    {"ATH", "Nationalité", "Nationalite"},
    {"ATH", "Date de naissance", "DateNaissance"},
    {"ATH", "Sexe", "Sexe"},
    {"ATH", "Catégorie", "Categorie"},
    {"ATH", "j'autorise l'affichage de mon résultat", "RGPD"},
    {"EQU", "Nom de l'équipe", "NomEquipe"},
    {"EQU", "Numero de l'équipe", "NumEquipe"},
    {"EPR", "Distance", "DistanceEpreuve"},
    {"EPR", "Durée", "DureeEpreuve"},
    {"RES", "Place", "Place"},
    {"RES", "Perf", "Perf"},
    {"RES", "Perf Réelle", "PerfReelle"},
    {"ekiden", "Ordre d'édition de la sous-épreuve", "OrdreEditionSousEpreuve"},
    {"ekiden", "Catégorie de l'équipe", "CategorieEquipe"},
    {"ekiden", "Sexe de l'équipe", "SexeEquipe"},
    {"ekiden", "Perf Parcours cumulée", "PerfCumulee"},
    {"ekiden", "Perf Athlète", "PerfAthlete"},
    {"RES", "Qualif", "Qualif"},
    {"ATH", "Numéro FFA du club de l'athlète", "STRCODNUMClubAthlete"},
    {"ENG", "Info libre liée à l'athlète", "InformationLibre"},
    {"EQU", "Code FFA de l'équipe", "STRCODNUMClubEquipe"},
    {"EQU", "Lettre de l'Equipe (interclub)", "LettreEquipe"},
    {"EQU", "Challenge", "ChallengeEquipe"},
    {"EPR", "Code Epreuve FFA", "CodeAppel"},
    {"EPR", "Libellé complémentaire épreuve", "NomEpreuve"},
    {"EPR", "Ordre d'édition de l'épreuve dans l'interface", "OrdreEditionEpreuve"},
    {"EPR", "Catégorie de l'épreuve", "CategorieEp"},
    {"EPR", "Sexe de l'épreuve", "SexeEpreuve"},
    {"EPR", "Commentaire épreuve", "CommentaireEpreuve"},
    {"EPR", "Code FFA sous épreuve", "CodeAppelSousEpreuve"},
    {"EPR", "Libellé complémentaire sous épreuve", "NomSousEpreuve"},
    {"INT", "Type de Cross", "TypeCross"},
    {"INT", "Nom InterClub", "NomInterClub"},
    {"INT", "Sexe InterClub", "CodeSexeInterClub"},
    {"INT", "Catégorie InterClub", "CategorieInterClub"},
    {"ENG", "Ordre dans le relais", "OrdreRelaiAthlete"},
}};

namespace {

// `member` is a pointer to the column's field to print, so the same loop writes the titles, the
// keys or the groups depending on what the caller passes.
template <size_t N, typename Column, typename Member>
std::string HeaderRow(const std::array<Column, N>& columns, Member member) {
  std::string row;
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) row += '\t';
    row += columns[i].*member;
  }
  // The newline belongs to the header row because the callers simply concatenate two or three of
  // them. JoinFields, which makes the data rows, leaves it out.
  row += '\n';
  return row;
}

// Fields of one layout, joined by tabs; `widths` cut a field to that many bytes (0: whole).
template <size_t N>
std::string JoinFields(const std::array<std::string, N>& fields,
                       const std::array<int32_t, N>& widths, int32_t& replaced) {
  std::string row;
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) row += '\t';
    std::string_view field = fields[i];
    // The cut is made on the raw field, before CleanExportField sees it, so the width limits the
    // bytes taken from the source. With a width of 3, "FRANCE" becomes "FRA"; a field of 3 bytes
    // or fewer passes unchanged.
    if (widths[i] > 0 && field.size() > static_cast<size_t>(widths[i]))
      field = field.substr(0, static_cast<size_t>(widths[i]));
    row += CleanExportField(field, replaced);
  }
  return row;
}

std::string ExportLogicaNumber(int64_t value) { return std::to_string(value); }

// Any value other than 0 counts as set. The two layouts spell the answer differently: "O" or "N"
// for eLog, "VRAI" or "FAUX" for Logica.
std::string ExportLogicaFlag(int32_t value, bool elog) {
  if (elog) return value != 0 ? "O" : "N";
  return value != 0 ? "VRAI" : "FAUX";
}

// A runner without a team is normal here, and gives an empty text. The relay rows rely on that
// emptiness to fall back to another name or code.
std::string TeamName(const CTeam* team) { return team != nullptr ? team->m_strName : ""; }
std::string TeamCode(const CTeam* team) { return team != nullptr ? team->m_strFedCode : ""; }

// Official time less the race start, only once the race has started.
CChrono ExportLogicaRaceTime(const CRunner& runner, const CCourse& race) {
  // An unset time is returned before the start, since there is nothing to subtract from. Once
  // started, an official time of 10:42:15 with a start at 10:00:00 gives 0:42:15.
  if (!race.HasStartTime()) return {};
  return runner.GetOfficialTime() - race.m_startTime;
}

// Two sources are tried in order: the runner's own GetLogicaActualTime, then the split from start
// to finish. The time is cleared after each failure, so a value left behind by a call that
// returned false cannot reach the file. The callers test IsSet and write an empty column when
// neither source answers.
CChrono ActualTime(const CRunner& runner, const CCourse& race) {
  CChrono time;
  if (!race.HasStartTime()) return time;
  if (!runner.GetLogicaActualTime(time)) {
    time.Clear();
    if (!runner.GetStartToFinishSplitTime(time)) time.Clear();
  }
  return time;
}

// An empty text means that the race is run over a distance. The row builders take any other result
// as a race of fixed duration, where the distance covered is the performance.
std::string Duration(const CCourse& race) {
  std::string duration;
  if (!race.GuessDurationFromName(duration)) duration.clear();
  return duration;
}

// The duration is tested first, so a race of "240000" gets "298" whatever its distance. Other
// durations fall through to the distance table like a plain race: 10 km gives "261", and a
// distance outside the table gives an empty code.
std::string IndividualCallCode(const CCourse& race, const std::string& duration) {
  return duration == "240000" ? "298" : GetLogicaCallCode(race.m_dDistance, false);
}

// Takes the beginning of `from` and the end of `to`. Passing the same section twice gives the time
// of one leg; passing the first section and a later one gives the time cumulated up to the end of
// that later leg.
CChrono Between(const CRunner& runner, const CIntermDesc& from, const CIntermDesc& to) {
  return runner.GetTimeBetweenPassings(from.m_nFromDetector, from.m_nFromPass, to.m_nToDetector,
                                       to.m_nToPass);
}

}  // namespace

// Two header lines, the titles then the keys, both read from the table that FormatLogicaRow takes
// its widths from. `relay` must therefore be the same for the header and the rows of a file.
std::string FormatLogicaHeader(bool relay) {
  const auto& columns = relay ? kLogicaRelayColumns : kLogicaIndividualColumns;
  return HeaderRow(columns, &LogicaColumn::title) + HeaderRow(columns, &LogicaColumn::key);
}

// Three header lines in this layout: groups, titles, keys. Individual and relay races share them,
// so columns that do not apply to a race stay in the file as empty fields.
std::string FormatELogHeader() {
  return HeaderRow(ELogColumnTable, &ELogColumn::group) +
         HeaderRow(ELogColumnTable, &ELogColumn::title) + HeaderRow(ELogColumnTable, &ELogColumn::key);
}

std::string FormatLogicaRow(const LogicaFields& fields, bool relay, int32_t& replaced) {
  std::array<int32_t, kLogicaColumnCount> widths{};
  const auto& columns = relay ? kLogicaRelayColumns : kLogicaIndividualColumns;
  for (size_t i = 0; i < widths.size(); ++i) widths[i] = columns[i].width;
  return JoinFields(fields, widths, replaced);
}

std::string FormatELogRow(const ELogFields& fields, int32_t& replaced) {
  // The widths start at zero, which JoinFields reads as "do not cut"; only position 4 is then
  // limited.
  std::array<int32_t, kELogColumnCount> widths{};
  widths[4] = 3;  // the nationality
  return JoinFields(fields, widths, replaced);
}

// ---------------------------------------------------------------------------------------------
// Shared values

std::string GetLogicaCallCode(double distanceKm, bool relay) {
  struct Code {
    double km;
    const char* individual;
    const char* relay;
  };
  // A null code means that the row does not apply to that kind of race. The half marathon needs
  // this: 21.1 km is listed for individual races and 21.0 km for relays, both with "271".
  static constexpr Code kCodes[] = {
      {10.0, "261", "261"},   {15.0, "265", "265"},     {20.0, "269", "269"},
      {21.1, "271", nullptr}, {21.0, nullptr, "271"},   {25.0, "275", "275"},
      {42.195, "295", "296"}, {100.0, "299", nullptr},
  };
  for (const Code& code : kCodes) {
    // Distances are compared with a tolerance of one metre, because a double entered or computed
    // in kilometres may not equal the constant exactly. 42.1955 still matches 42.195, while 42.2
    // does not.
    if (std::fabs(distanceKm - code.km) >= 0.001) continue;
    const char* text = relay ? code.relay : code.individual;
    // A matching row without a code for this kind of race does not end the search. A 100 km relay
    // matches the last row, finds null there and leaves the loop with an empty result.
    if (text != nullptr) return text;
  }
  return {};
}

// Adding 0.5 before the truncation rounds to the nearest metre. Without it, a product such as
// 42194.999 would be written as 42194 instead of 42195. The formula suits distances of zero or
// more.
int32_t LogicaMetres(double km) { return static_cast<int32_t>(km * 1000.0 + 0.5); }

std::string GetLogicaBirthText(const CRunner& runner) {
  const std::string date = runner.GetBirthDateText(true, '/');
  // Ten characters is the length of a complete date such as 01/02/1980. Anything shorter or longer
  // falls back to the year alone, and a year of 0 means unknown and gives an empty text.
  if (date.size() == 10) return date;
  return runner.m_wBirthYear != 0 ? ExportLogicaNumber(runner.m_wBirthYear) : "";
}

// Looks for the user field by its label, ignoring case, and the first match wins. The result -1 is
// a valid answer that GetLogicaEntryType accepts. WriteLogicaFile does this search once per export
// rather than once per runner.
int32_t FindLogicaEntryTypeField() {
  for (int i = 0; i < CRunner::kUserFieldCount; ++i)
    if (EqualsNoCase(GetOriDesc(i).m_strLabel, "LOGICA E/I")) return i;
  return -1;
}

std::string GetLogicaEntryType(const CRunner& runner, int32_t field) {
  if (field < 0) return {};
  const std::string text = runner.GetUserFieldText(field, false);
  return !text.empty() && (text[0] == 'I' || text[0] == 'i') ? "I" : "";
}

std::string GetInstallationUserName() {
  // No registration names a user on this system yet: the column stays empty.
  return {};
}

std::string GetLogicaVersionText() {
  return GetInstallationUserName() + " - " + RIMBO_VERSION_TEXT;
}

std::string LogicaSexLetter(uint16_t sex) {
  const char letter = GetSexInitial(sex);
  // The null character has to be turned into an empty string here. A string built from it would
  // have length one and put a zero byte into the exported line.
  return letter != '\0' ? std::string(1, letter) : std::string();
}

// Derives the team's category and sex from its first members, in the different codes of the two
// layouts. One member with a category number below 8 makes the team open: numbers 9, 10 and 7 give
// "TC", while 9, 10 and 8 give "VE" for Logica and "MA" for eLog.
RelayTeamKind ComputeRelayTeamKind(
    const CRunner& team, const std::array<const CRunner*, kLogicaTeamKindMembers>& members) {
  const CRunner& first = members[0] != nullptr ? *members[0] : team;
  bool mixed = false;
  // The starting value only has to be 8 or more, because the result is used for nothing but the
  // comparison with 8 below.
  int32_t smallest = 11;
  for (const CRunner* member : members) {
    // An empty place is counted with the sex and category of the team's own entry. That entry can
    // therefore decide the result: two members of sex 0 and an empty place in a team entered with
    // sex 1 count as mixed.
    const CRunner& counted = member != nullptr ? *member : team;
    if (counted.m_wSex != first.m_wSex) mixed = true;
    smallest = std::min<int32_t>(smallest, counted.GetCategory());
  }
  const bool open = smallest < 8;
  const char* sex = first.m_wSex == 0 ? "M" : "F";
  RelayTeamKind kind;
  // The layouts express a mixed team differently. Logica puts "MIX" in the category of an open
  // team and leaves the sex empty; eLog keeps the age category and writes "X" as the sex. A mixed
  // team that is not open remains "VE" in Logica.
  kind.logicaCategory = mixed ? (open ? "MIX" : "VE") : (open ? "TC" : "VE");
  kind.logicaSex = mixed ? "" : sex;
  kind.elogCategory = open ? "TC" : "MA";
  kind.elogSex = mixed ? "X" : sex;
  return kind;
}

// A relative name is taken from the folder of the competition file, so with the folder /data/race
// the name runners.zel becomes /data/race/runners.zel. An empty name is returned as it is, because
// ExportAnyLogica reads it as "the members are in this competition".
std::string ResolveRelayRunnerFile(const std::string& file, const std::string& competitionPath) {
  if (file.empty()) return file;
  // A slash or backslash in front, or a colon in second position as in a drive letter, counts as
  // absolute. Both styles are recognised on any system.
  const bool absolute = file[0] == '/' || file[0] == '\\' ||
                        (file.size() > 1 && file[1] == ':');
  if (absolute) return file;
  const std::string folder = GetFolderPart(competitionPath);
  return folder.empty() ? file : folder + "/" + file;
}

// ---------------------------------------------------------------------------------------------
// Members

LogicaMemberSource::LogicaMemberSource(const CRunnerList& runners) : m_runners(&runners) {}

// Takes ownership of a loaded document, which must not be null. The runner list is reached through
// m_loaded because the parameter is empty after the move, so m_loaded has to be declared before
// m_runners in the class.
LogicaMemberSource::LogicaMemberSource(std::unique_ptr<CRimboDoc> loaded)
    : m_loaded(std::move(loaded)), m_runners(&m_loaded->GetRunnerList()) {
  // The categories of the file the members come from, not of the open competition.
  for (const auto& runner : m_loaded->GetRunnerList())
    runner->CacheCategoryTexts(m_loaded->m_categories);
  // This constructor indexes at once. The one that borrows a list does not, and its caller must
  // call Index before the first Find.
  Index();
}

LogicaMemberSource::~LogicaMemberSource() {
  // Only an owned document is emptied; a borrowed list is left alone. The call is made here
  // because m_loaded still holds the document during the destructor's body and is released just
  // after it.
  if (m_loaded) m_loaded->DeleteAllObjects();
}

// Maps each bib to its runner so that finding members does not scan the list for every leg of
// every team. When several runners have the same bib, emplace keeps the first in list order. The
// map holds plain pointers: the list must outlive it, and Index must run again if runners are
// added, removed or renumbered.
void LogicaMemberSource::Index() {
  m_byBib.clear();
  m_byBib.reserve(m_runners->size());
  for (const auto& runner : *m_runners) m_byBib.emplace(runner->m_nBib, runner.get());
}

// Null means that nobody has this bib. MakeLogicaRelayRows uses that to recognise the end of a
// team.
const CRunner* LogicaMemberSource::Find(int32_t bib) const {
  const auto it = m_byBib.find(bib);
  return it != m_byBib.end() ? it->second : nullptr;
}

// `categories` is the table of the exported competition and would be the wrong one for members
// from another file. Those use the abbreviation cached by the constructor from their own document.
std::string LogicaMemberSource::CategoryText(const CRunner& member,
                                             const CCategoryTable& categories) const {
  return m_loaded ? member.Details().m_strCategoryAbbreviation
                  : member.GetCategoryAbbreviation(categories);
}

// ---------------------------------------------------------------------------------------------
// Individual rows

LogicaFields MakeLogicaIndividualFields(const CRunner& runner, const CCourse& race,
                                        const LogicaContext& context) {
  const std::string duration = Duration(race);
  const bool timed = !duration.empty();
  // In a race of fixed duration the metres covered go into both the distance and the performance
  // columns: 52.3 km gives "52300" in f[23] and f[26]. Otherwise these hold the race distance and
  // the race time.
  const std::string covered = ExportLogicaNumber(LogicaMetres(runner.GetDistanceDone()));
  const CChrono actual = ActualTime(runner, race);
  // Positions not assigned below remain empty strings, but JoinFields still writes their tabs,
  // which keeps the later columns aligned.
  LogicaFields f;
  f[0] = ExportLogicaNumber(runner.GetBibInRace());
  f[1] = runner.Details().m_strLicense;
  f[2] = runner.m_strLastName;
  f[3] = runner.m_strFirstName;
  f[4] = runner.m_strNation;
  f[5] = TeamCode(runner.m_pTeam);
  f[7] = TeamName(runner.m_pTeam);
  f[9] = GetLogicaEntryType(runner, context.entryTypeField);
  f[10] = "Génération via Rimbo";
  f[14] = "Utilisateur Rimbo";
  f[15] = GetLogicaBirthText(runner);
  f[16] = runner.GetCategoryAbbreviation(*context.categories);
  f[17] = LogicaSexLetter(runner.m_wSex);
  f[20] = context.competitionName;
  f[21] = race.m_strName;
  f[22] = IndividualCallCode(race, duration);
  f[23] = timed ? covered : ExportLogicaNumber(LogicaMetres(race.m_dDistance));
  f[24] = duration;
  f[25] = ExportLogicaNumber(runner.m_wGeneralRank);
  f[26] = timed ? covered : ExportLogicaRaceTime(runner, race).FormatDigits();
  f[28] = context.town;
  f[29] = context.competitionName;
  f[30] = context.date;
  f[31] = runner.Details().m_strAddress1;
  f[32] = runner.Details().m_strAddress2;
  f[33] = runner.Details().m_strZipCode;
  f[34] = runner.Details().m_strTown;
  f[36] = runner.Details().m_strLicenseType;
  f[37] = ExportLogicaFlag(runner.m_bPaid, false);
  f[38] = ExportLogicaFlag(runner.m_bMedicalCertificate, false);
  f[40] = ExportLogicaFlag(runner.m_bInvited, false);
  f[42] = actual.IsSet() ? actual.FormatDigits() : "";
  return f;
}

ELogFields MakeELogIndividualFields(const CRunner& runner, const CCourse& race,
                                    const LogicaContext& context) {
  const std::string duration = Duration(race);
  const bool timed = !duration.empty();
  const CChrono actual = ActualTime(runner, race);
  ELogFields f;
  f[0] = ExportLogicaNumber(runner.GetBibInRace());
  f[1] = runner.Details().m_strLicense;
  // This layout gets the names in capitals without accents, whereas the Logica rows keep them as
  // entered.
  f[2] = ToUpperNoAccent(runner.m_strLastName);
  f[3] = ToUpperNoAccent(runner.m_strFirstName);
  f[4] = runner.m_strNation;
  f[5] = GetLogicaBirthText(runner);
  f[6] = LogicaSexLetter(runner.m_wSex);
  f[7] = runner.GetCategoryAbbreviation(*context.categories);
  f[8] = ExportLogicaFlag(runner.m_bPublicationAllowed, true);
  f[9] = TeamName(runner.m_pTeam);
  // Unlike the Logica row, a race of fixed duration leaves the distance column empty here. The
  // metres covered appear only as the performance in f[14].
  f[11] = timed ? "" : ExportLogicaNumber(LogicaMetres(race.m_dDistance));
  f[12] = duration;
  f[13] = ExportLogicaNumber(runner.m_wGeneralRank);
  f[14] = timed ? ExportLogicaNumber(LogicaMetres(runner.GetDistanceDone()))
                : ExportLogicaRaceTime(runner, race).FormatDigits();
  f[15] = actual.IsSet() ? actual.FormatDigits() : "";
  f[22] = TeamCode(runner.m_pTeam);
  f[23] = context.version;
  f[24] = TeamCode(runner.m_pTeam);
  f[27] = IndividualCallCode(race, duration);
  f[28] = context.competitionName;
  return f;
}

// ---------------------------------------------------------------------------------------------
// Relay rows

LogicaLegRanks::LogicaLegRanks(const CRunnerList& runners, const CCourse& race)
    : m_runners(runners), m_race(race) {}

namespace {

// A strict order on time, then name, used both to sort the entries of a leg and to search them.
// The two uses must share it, since lower_bound is only valid on a list sorted by the same order.
bool RankedBefore(const CChrono& timeA, const std::string& nameA, const CChrono& timeB,
                  const std::string& nameB) {
  return timeA < timeB || (timeA == timeB && nameA < nameB);
}

}  // namespace

// Ranks a team on one leg, counted from 0 while the rows count from 1. The leg's times are
// collected and sorted at the first request, then each team is placed by binary search. The result
// 0 means no rank: leg out of range, race not started, team stopped or disqualified, or no time on
// this leg.
int32_t LogicaLegRanks::RankAt(const CRunner& team, int32_t leg) {
  if (leg < 0 || leg >= kLogicaMaxLegs || !m_race.HasStartTime()) return 0;
  if (team.m_bStopped != 0 || team.m_bDisqualified != 0) return 0;
  const CIntermDesc& section = m_race.m_splits[static_cast<size_t>(leg)].m_section;
  const auto at = [&section](const CRunner& runner) {
    return runner.GetTimeBetweenPassings(section.m_nFromDetector, section.m_nFromPass,
                                         section.m_nToDetector, section.m_nToPass);
  };
  std::vector<Entry>& sorted = m_sorted[static_cast<size_t>(leg)];
  // A separate flag is needed because an empty list is also a finished result: a leg that nobody
  // has completed would otherwise be scanned again for each team. Nothing resets the flag, so the
  // object serves only while the runners and their times do not change.
  if (!m_built[static_cast<size_t>(leg)]) {
    m_built[static_cast<size_t>(leg)] = true;
    for (const auto& runner : m_runners) {
      // The same exclusions as for the team asked about, so a stopped or disqualified team neither
      // receives a rank nor pushes another one down.
      if (runner->m_pCourse != &m_race || runner->m_bStopped != 0 || runner->m_bDisqualified != 0)
        continue;
      CChrono time = at(*runner);
      if (time.IsSet()) sorted.push_back({time, runner->m_strLastName + runner->m_strFirstName});
    }
    std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
      return RankedBefore(a.time, a.name, b.time, b.name);
    });
  }
  const CChrono time = at(team);
  if (!time.IsSet()) return 0;
  const std::string name = team.m_strLastName + team.m_strFirstName;
  // Those strictly ahead: a faster time, or the same time and a name before.
  const auto ahead = std::lower_bound(sorted.begin(), sorted.end(), Entry{time, name},
                                      [](const Entry& a, const Entry& b) {
                                        return RankedBefore(a.time, a.name, b.time, b.name);
                                      });
  // The number of entries ahead plus one. With A at 30:00 and B and C both at 31:00, the ranks are
  // 1, 2 and 3, the name separating B from C. Only teams equal in both time and name share a rank.
  return static_cast<int32_t>(ahead - sorted.begin()) + 1;
}

std::vector<std::string> MakeLogicaRelayRows(bool elog, const CRunner& team, const CCourse& race,
                                             const LogicaMemberSource& members,
                                             const LogicaContext& context, LogicaLegRanks* ranks,
                                             int32_t& replaced) {
  std::vector<std::string> rows;
  std::array<const CRunner*, kLogicaMaxLegs> found{};
  // The members are looked up before any row is made, because the team's category and sex depend
  // on several of them and are repeated in each row.
  for (int32_t n = 1; n <= kLogicaMaxLegs; ++n)
    found[static_cast<size_t>(n - 1)] =
        members.Find(ComputeRelayMemberBib(team.m_nBib, n, race.m_nRelayNumbering));
  std::array<const CRunner*, kLogicaTeamKindMembers> firstSix{};
  std::copy_n(found.begin(), kLogicaTeamKindMembers, firstSix.begin());
  const RelayTeamKind kind = ComputeRelayTeamKind(team, firstSix);
  const std::string callCode = GetLogicaCallCode(race.m_dDistance, true);
  const std::string teamTime = ExportLogicaRaceTime(team, race).FormatDigits();

  // The relay team entry's own name: "Last First", the first name left out when it says none.
  const std::string& first = team.m_strFirstName;
  const bool noFirst = first.empty() || first == "-";
  std::string logicaEntryName = team.m_strLastName;
  if (!noFirst) logicaEntryName += " " + first;
  std::string entryName = team.m_strLastName;
  // The layouts treat a first name of "." differently: with the last name "Rapides", Logica gets
  // "Rapides ." and eLog gets "Rapides". A first name of "-" is dropped in both.
  if (!noFirst && first != ".") entryName += " " + first;

  const CIntermDesc& firstSplit = race.m_splits[0].m_section;
  for (int32_t n = 1; n <= kLogicaMaxLegs; ++n) {
    const CRunner* member = found[static_cast<size_t>(n - 1)];
    // The rows stop at the first missing member, so with members 1, 2 and 4 only two rows are
    // written. A team whose first member is missing gives none, and WriteLogicaFile then leaves it
    // out.
    if (member == nullptr) break;
    const CTriClassement& split = race.m_splits[static_cast<size_t>(n - 1)];
    const CIntermDesc& leg = split.m_section;
    const std::string legTime = Between(team, leg, leg).FormatDigits();
    // Measured from the start of the first section, so the first leg has the same value as
    // legTime. If a first leg of 30:00 is followed directly by one of 28:00, the second row shows
    // 58:00 cumulated and 28:00 for the leg.
    const std::string cumulated = Between(team, firstSplit, leg).FormatDigits();
    // A leg whose end detector is -1 runs to the end of the race, so its length is what remains
    // after its starting point. In a race of 42.195 km, a last leg starting at 37.195 km is
    // written as 5000 metres.
    const double legKm =
        leg.m_nToDetector == -1
            ? race.m_dDistance - race.GetPassDistance(leg.m_nFromDetector, leg.m_nFromPass)
            : race.GetDistanceBetween(leg.m_nFromDetector, leg.m_nFromPass, leg.m_nToDetector,
                                      leg.m_nToPass);
    const std::string legMetres = ExportLogicaNumber(LogicaMetres(legKm));
    // The name comes from the member's team, else the team of the relay entry, else the name of
    // the entry itself. The team code below has no third choice and may stay empty. Only the
    // Logica rows use this name; eLog always writes the entry's own.
    std::string logicaTeamName = TeamName(member->m_pTeam);
    if (logicaTeamName.empty()) logicaTeamName = TeamName(team.m_pTeam);
    if (logicaTeamName.empty()) logicaTeamName = logicaEntryName;
    std::string teamCode = TeamCode(member->m_pTeam);
    if (teamCode.empty()) teamCode = TeamCode(team.m_pTeam);
    const std::string category = members.CategoryText(*member, *context.categories);
    if (elog) {
      ELogFields f;
      f[0] = ExportLogicaNumber(member->GetBibInRace());
      f[1] = member->Details().m_strLicense;
      f[2] = ToUpperNoAccent(member->m_strLastName);
      f[3] = ToUpperNoAccent(member->m_strFirstName);
      f[4] = member->m_strNation;
      f[5] = GetLogicaBirthText(*member);
      f[6] = LogicaSexLetter(member->m_wSex);
      f[7] = category;
      f[8] = ExportLogicaFlag(member->m_bPublicationAllowed, true);
      f[9] = entryName;
      f[10] = ExportLogicaNumber(team.m_nBib);
      f[11] = legMetres;
      // The place here is that of the whole team. In the Logica rows position 25 holds the rank on
      // the leg, and the team's place goes to position 40.
      f[13] = ExportLogicaNumber(team.m_wGeneralRank);
      f[14] = teamTime;
      f[17] = kind.elogCategory;
      f[18] = kind.elogSex;
      f[19] = cumulated;
      f[20] = legTime;
      f[22] = teamCode;
      f[23] = context.version;
      f[27] = callCode;
      // For a relay this column holds the race name, since the name of the leg goes to position
      // 34. The individual rows put the competition's name here.
      f[28] = race.m_strName;
      f[34] = split.m_strLabel;
      f[39] = ExportLogicaNumber(n);
      rows.push_back(FormatELogRow(f, replaced));
    } else {
      // `ranks` may be null, which gives 0 like a team without a rank; f[25] is then left empty
      // instead of showing "0".
      const int32_t rank = ranks != nullptr ? ranks->RankAt(team, n - 1) : 0;
      LogicaFields f;
      f[0] = ExportLogicaNumber(member->m_nBib);
      f[1] = member->Details().m_strLicense;
      f[2] = member->m_strLastName;
      f[3] = member->m_strFirstName;
      f[4] = member->m_strNation;
      f[5] = teamCode;
      f[7] = logicaTeamName;
      f[8] = ExportLogicaNumber(team.m_nBib);
      f[10] = context.version;
      f[14] = context.userName;
      f[15] = GetLogicaBirthText(*member);
      f[16] = category;
      f[17] = LogicaSexLetter(member->m_wSex);
      f[20] = context.competitionName;
      f[21] = split.m_strLabel;
      f[22] = callCode;
      f[23] = legMetres;
      f[25] = rank != 0 ? ExportLogicaNumber(rank) : "";
      f[26] = cumulated;
      f[28] = context.town;
      f[29] = context.competitionName;
      f[30] = context.date;
      f[31] = member->Details().m_strAddress1;
      f[32] = member->Details().m_strAddress2;
      f[33] = member->Details().m_strZipCode;
      f[34] = member->Details().m_strTown;
      f[36] = team.Details().m_strLicenseType;
      f[37] = ExportLogicaNumber(n);
      f[38] = kind.logicaCategory;
      f[39] = kind.logicaSex;
      // The place and the total time of the team are repeated in each of its rows. The values
      // specific to the leg are f[26], cumulated up to its end, and f[42], the leg alone.
      f[40] = ExportLogicaNumber(team.m_wGeneralRank);
      f[41] = teamTime;
      f[42] = legTime;
      rows.push_back(FormatLogicaRow(f, true, replaced));
    }
  }
  return rows;
}

// ---------------------------------------------------------------------------------------------
// The file

RunnerExportOutcome WriteLogicaFile(CRimboDoc& doc, const std::string& path, CCourse* race,
                                    uint32_t generation, bool elog, LogicaMemberSource* members) {
  // The export is described to RunRunnerExport by a header and three callbacks. `started` updates
  // the competition itself, `copied` prepares what the lines need from the copy, and `line` turns
  // one runner into text. They capture local variables by reference, so these must stay alive, and
  // the callbacks must not be kept, beyond the call at the end. `line` depends on `copied` having
  // run first.
  const bool relay = race->m_nRaceType == CCourse::kRelay;
  LogicaContext context;
  std::unique_ptr<LogicaLegRanks> ranks;
  RunnerExport run;
  run.lockLabel = "ExportAnyLogica";
  run.path = path;
  run.race = race;
  run.raceGeneration = generation;
  run.header = elog ? FormatELogHeader() : FormatLogicaHeader(relay);
  run.started = [&] {
    // The split ranks are stored results: the competition has changed.
    doc.ComputeRaceSplitTimes(race, nullptr, true);
    doc.SetModifiedFlag(true);
  };
  // The race of the copy that the lines are written from, and the members of a relay found in
  // the copy when they are the competition's own.
  const CCourse* only = nullptr;
  std::unique_ptr<LogicaMemberSource> ownMembers;
  run.copied = [&](CRimboDoc& copy, const CCourse* copied) {
    // The copy has its own race objects. `line` compares the course pointers of the copied
    // runners, which would not match the competition's `race`.
    only = copied;
    // The split ranks written are those of the race once recomputed: computed again on the
    // copy, after its recomputing, as the competition computed them after its own.
    for (const auto& r : copy.GetRaceList())
      if (r.get() == copied) copy.ComputeRaceSplitTimes(r.get(), nullptr, true);
    context.competitionName = copy.m_strCompetitionName;
    context.town = copy.m_strTown;
    context.date = copy.m_strCompetitionDate;
    context.categories = &copy.m_categories;
    // The eLog layout has no entry type column, so the search is skipped; -1 is the value for "no
    // such field".
    context.entryTypeField = elog ? -1 : FindLogicaEntryTypeField();
    context.userName = GetInstallationUserName();
    context.version = GetLogicaVersionText();
    // A source that is not loaded refers to the competition's live runners, which may change while
    // the lines are written. It is replaced by one over the copy. `ownMembers` is declared outside
    // the callback so that the new source lasts until the last line.
    if (relay && members != nullptr && !members->IsLoaded()) {
      ownMembers = std::make_unique<LogicaMemberSource>(copy.GetRunnerList());
      ownMembers->Index();
      members = ownMembers.get();
    }
    // Created only after the recomputing above, and only for the Logica relay rows, which alone
    // show a rank per leg. The object keeps references to the copy's list and race, and reads them
    // later, when the first rank is asked for.
    if (relay && !elog) ranks = std::make_unique<LogicaLegRanks>(copy.GetRunnerList(), *only);
  };
  run.line = [&](const CRunner& runner, int32_t& replaced) -> std::optional<std::string> {
    if (runner.m_pCourse != only) return std::nullopt;
    if (!relay) {
      // Before the start the file serves as an entry list with all the runners of the race. Once
      // started, only those who have arrived are written. Relays apply a stricter test below: the
      // team has to be classified.
      if (only->HasStartTime() && !runner.IsArrived(false)) return std::nullopt;
      if (elog) return FormatELogRow(MakeELogIndividualFields(runner, *only, context), replaced);
      return FormatLogicaRow(MakeLogicaIndividualFields(runner, *only, context), false, replaced);
    }
    if (members == nullptr) return std::nullopt;
    if (only->HasStartTime() && !runner.IsClassified()) return std::nullopt;
    const std::vector<std::string> rows =
        MakeLogicaRelayRows(elog, runner, *only, *members, context, ranks.get(), replaced);
    if (rows.empty()) return std::nullopt;
    // One team produces several lines but is returned as a single text. The newlines go between
    // the rows and not after the last, so the text ends like that of an individual runner.
    std::string text;
    for (const std::string& row : rows) {
      if (!text.empty()) text += '\n';
      text += row;
    }
    return text;
  };
  return RunRunnerExport(doc, run);
}

// ---------------------------------------------------------------------------------------------
// The commands

namespace {

// The folder of the previous Logica or eLog file, for the run of the program.
std::string g_strLogicaExportFolder;

}  // namespace

void CRimboDoc::OnExportELogica() { ExportAnyLogica(1); }

void CRimboDoc::OnExportLogica() { ExportAnyLogica(0); }

bool CRimboDoc::OnUpdateExportLogica() const { return !m_courses.empty(); }

// Runs both commands; any `layout` other than 0 selects eLog. The race is chosen first, its data
// are read under the lock, then the file is asked for and the members are prepared before the
// writing starts. Leaving at any of these steps writes no file.
void CRimboDoc::ExportAnyLogica(int32_t layout) {
  const bool elog = layout != 0;
  CCourse* race = nullptr;
  if (!ChooseRace(GetSelectedRace(), race) || race == nullptr) return;
  uint32_t generation = 0;
  int32_t raceType = 0;
  std::string path;
  std::string membersFile;
  {
    // What the later steps need is copied in one hold of the lock, because the file dialog and the
    // messages come after it is released. The generation is read together with the check that the
    // race is still listed, so that both describe the same state.
    CDocLocker lock("ExportAnyLogica");
    generation = GetRaceGeneration();
    // The race was chosen without the lock and may have been deleted since. Only the pointer's
    // value is compared here; `race` is dereferenced after it has been found in the list.
    const bool listed = std::any_of(m_courses.begin(), m_courses.end(),
                                    [&](const auto& r) { return r.get() == race; });
    if (!listed) return;
    raceType = race->m_nRaceType;
    path = MakeExportFileName(race, elog ? "eLog" : "Logica", "txt");
    membersFile = ResolveRelayRunnerFile(race->m_strRelayMembersFile, m_strPathName);
  }
  if (raceType != CCourse::kIndividual && raceType != CCourse::kRelay) {
    AppMessageBox("L'export Logica n'est pas possible pour ce type de course !",
                  ui::MB_ICONEXCLAMATION);
    return;
  }
  if (!AskExportFile(path, g_strLogicaExportFolder, LoadResString(32847, "Exporter sous..."), "txt"))
    return;

  // Stays null for an individual race, whose rows need no members. For a relay it must be set,
  // since WriteLogicaFile writes no team without it.
  std::unique_ptr<LogicaMemberSource> members;
  if (raceType == CCourse::kRelay) {
    if (membersFile.empty()) {
      // No Index call is needed here: WriteLogicaFile replaces this source with an indexed one
      // over the copy. It only tells that the members are the competition's own.
      members = std::make_unique<LogicaMemberSource>(m_runners);
    } else {
      // The second document changes nothing of this competition; it goes when the export ends.
      std::unique_ptr<CRimboDoc> loaded = LoadDocument(membersFile);
      if (!loaded) {
        AppMessageBox((g_bLangFR ? "Le fichier des coureurs du relais ne peut pas être lu :\n"
                                 : "The relay runner file cannot be read:\n") +
                          membersFile +
                          (g_bLangFR ? "\nRien n'a été exporté." : "\nNothing was exported."),
                      ui::MB_ICONEXCLAMATION);
        return;
      }
      // Only eLog refuses a file without runners. The Logica layout goes on, and since no member
      // can be found, its teams produce no rows.
      if (elog && loaded->GetRunnerList().empty()) {
        // No LogicaMemberSource owns the document yet, so the emptying that its destructor would
        // do has to be done by hand before leaving.
        loaded->DeleteAllObjects();
        AppMessageBox("Le fichier ZEL des coureurs ne comprend aucun coureur",
                      ui::MB_ICONINFORMATION);
        return;
      }
      members = std::make_unique<LogicaMemberSource>(std::move(loaded));
    }
  }

  const RunnerExportOutcome outcome =
      WriteLogicaFile(*this, path, race, generation, elog, members.get());
  // The members are released before the outcome is told, so a loaded second document is not kept
  // in memory while a message waits for an answer.
  members.reset();
  if (!TellExportOutcome(*this, path, outcome, LoadResString(33229, "Export terminé"))) return;
  // The Ctrl key is read at this moment, after the export, not when the command was started.
  // Without it the file is not offered for opening.
  if (IsCtrlDown() &&
      AppMessageBox("Ouvrir le fichier d'export ?", ui::MB_YESNO | ui::MB_ICONQUESTION) ==
          ui::IDYES)
    static_cast<void>(ShellOpen(path));
}
