// The runner text import: a spreadsheet saved as text becomes runners, clubs and races.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "controls/app_message_box.h"
#include "controls/message_box_dialog.h"
#include "document/doc_format.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "document/runner_import.h"
#include "document/zel_file.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/reference_lists.h"
#include "model/runner.h"
#include "model/runner_bib_index.h"
#include "model/sponsor.h"
#include "model/team.h"
#include "platform/encoding.h"
#include "platform/stdio_file.h"
#include "services/doc_lock_releaser.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/text_encoding.h"
#include "services/text_utils.h"
#include "services/window_helpers.h"
#include "ui/services.h"
#include "ui/ui_types.h"

namespace {

constexpr uint16_t kLogError = LOG_ERROR | LOG_WINDOW | LOG_IMPORT;  // 770
constexpr uint16_t kLogFileError = LOG_ERROR | LOG_WINDOW;            // 258
constexpr uint32_t kAskLineError =
    ui::MB_OKCANCEL | ui::MB_ICONEXCLAMATION | ui::MBX_REMEMBER_QUESTION;
constexpr uint32_t kLineErrorMessage = 745;

__attribute__((format_arg(1))) __attribute__((format_arg(2))) const char* RunnerFileImportLang(const char* en,
                                                                               const char* fr) {
  return g_bLangFR ? fr : en;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
    text.replace(pos, from.size(), to);
  return text;
}

// UTF-8 (already checked well-formed) to the program's code page. A character the code page
// lacks becomes "?", and is counted so that the log can say how many were lost.
int32_t Utf8LineToAnsi(std::string& line) {
  if (std::all_of(line.begin(), line.end(), [](char c) { return (c & 0x80) == 0; })) return 0;
  std::string out;
  out.reserve(line.size());
  int32_t replaced = 0;
  size_t pos = 0;
  while (pos < line.size()) {
    char32_t cp = 0;
    if (!platform::DecodeUtf8(line, pos, cp)) {
      out += '?';
      ++replaced;
      ++pos;
      continue;
    }
    const int byte = platform::CodePointToCp1252(cp);
    if (byte < 0) {
      out += '?';
      ++replaced;
    } else {
      out += static_cast<char>(byte);
    }
  }
  line.swap(out);
  return replaced;
}

// The encoding of a file without a byte-order mark that is UTF-16 all the same: text files
// hold no zero bytes, UTF-16 text has one in every other byte.
std::string GuessUtf16(const std::string& bytes) {
  if (bytes.size() >= 2 && bytes[1] == '\0' && bytes[0] != '\0') return "UTF16-LE";
  if (bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] != '\0') return "UTF16-BE";
  return {};
}

// Ask: the line cannot become a runner and its question waits (CRunnerImport::TakeQuestion).
enum class LineEnd { Next, Stop, Ask };

// A line that cannot become a runner: both log lines.
void LogLineError(const std::string& logEn, const std::string& logFr, const std::string& line) {
  LogMessage(kLogError, "%s", "%s", g_bLangFR ? logFr.c_str() : logEn.c_str());
  LogMessage(kLogError, "> %s", "> %s ", line.c_str());
}

// The question of a line that cannot become a runner: the reason, then the line.
std::string LineQuestion(const std::string& message, const std::string& line) {
  return message + "\n-----\n" + ReplaceAll(line, "\t", "<tab>");
}

// OK goes on with the next line, Cancel stops the import.
LineEnd AskLineQuestion(const std::string& question) {
  return AppMessageBox(question, kAskLineError, kLineErrorMessage) == ui::IDCANCEL ? LineEnd::Stop
                                                                                    : LineEnd::Next;
}

// One import: the counters, and the indexes that find runners, clubs, races and nations in
// constant time (a registration file of tens of thousands of lines meets as many runners).
// New runners, clubs and races go to the head of their lists; they are held apart while the
// lines are read and put in place at the end, in the order head insertion gives.
class CRunnerImport {
 public:
  CRunnerImport(CRimboDoc& doc, bool importTimes, bool silent)
      : m_doc(doc), m_importTimes(importTimes), m_silent(silent) {
    for (const auto& runner : doc.GetRunnerList()) IndexRunner(*runner, false);
    for (const auto& team : doc.GetTeamList())
      m_clubs.emplace(StoredClubName(team->m_strName), team.get());
    for (const auto& race : doc.GetRaceList()) m_races.emplace(UpperRaceName(race->m_strName), race.get());
    for (const auto& nation : GetNationList()) {
      m_nations.emplace(nation->m_strLabel, nation->m_strCode);
      m_nations.emplace(nation->m_strCode, nation->m_strCode);
    }
    for (int i = 0; i < CRunner::kUserFieldCount; ++i)
      m_userFieldUsed[static_cast<size_t>(i)] = !GetOriDesc(i).m_strLabel.empty();
  }
  CRunnerImport(const CRunnerImport&) = delete;
  CRunnerImport& operator=(const CRunnerImport&) = delete;
  ~CRunnerImport() {
    Commit();
    MoveRunnersToTheirRaces();
  }

  /// Puts the new objects at the head of their lists (the last one created first).
  void Commit() {
    m_doc.InsertRunnersAtHead(m_newRunners);
    InsertAtHead(m_doc.GetTeamList(), m_newClubs);
    InsertAtHead(m_doc.GetRaceList(), m_newRaces);
  }

  LineEnd ProcessLine(const std::string& line, int32_t lineNumber);
  /// The question of the line that ended in LineEnd::Ask.
  std::string TakeQuestion() { return std::move(m_question); }
  /// After a question asked with the competition let go: the runners the detections added
  /// meanwhile are indexed too (the ones already known are noted once).
  void CatchUp() {
    for (const auto& runner : m_doc.GetRunnerList()) IndexRunner(*runner, false);
  }

  int32_t m_nAdded = 0;
  int32_t m_nUpdated = 0;
  int32_t m_nClubsAdded = 0;
  int32_t m_nRacesAdded = 0;
  /// Runners that did not take the bib of their line: another runner wears it.
  int32_t m_nBibsWorn = 0;

 private:
  static std::string UpperRaceName(std::string name) {
    MakeUpperAnsi(name);
    return name;
  }
  template <typename T>
  static void InsertAtHead(std::vector<std::unique_ptr<T>>& list,
                           std::vector<std::unique_ptr<T>>& added) {
    if (added.empty()) return;
    std::reverse(added.begin(), added.end());
    list.insert(list.begin(), std::make_move_iterator(added.begin()),
                std::make_move_iterator(added.end()));
    added.clear();
  }
  /// Notes a runner in the indexes; a runner that goes to the head of the list comes first.
  void IndexRunner(CRunner& runner, bool atHead) {
    NoteWearer(runner);
    if (!runner.Details().m_strRunnerId.empty()) {
      if (atHead)
        m_byId[runner.Details().m_strRunnerId] = &runner;
      else
        m_byId.emplace(runner.Details().m_strRunnerId, &runner);
    }
    if (runner.m_strLastName.starts_with('?') && runner.m_nBib != 0) {
      auto& list = m_placeholders[runner.m_nBib];
      if (std::find(list.begin(), list.end(), &runner) == list.end()) {
        if (atHead)
          list.insert(list.begin(), &runner);
        else
          list.push_back(&runner);
      }
    }
  }
  /// Notes the runner as wearing its bib (once, whatever the number of calls).
  void NoteWearer(CRunner& runner) {
    if (runner.m_nBib == 0) return;
    auto& list = m_wearers[runner.m_nBib];
    if (std::find(list.begin(), list.end(), &runner) == list.end()) list.push_back(&runner);
  }
  /// The runner wearing `bib` other than `runner`; null when nobody else does.
  const CRunner* OtherWearer(int32_t bib, const CRunner& runner) const {
    const auto it = m_wearers.find(bib);
    if (it == m_wearers.end()) return nullptr;
    for (const CRunner* wearer : it->second)
      if (wearer != &runner && wearer->m_nBib == bib) return wearer;
    return nullptr;
  }
  /// The runner takes `bib` unless another runner, of the competition or of an earlier line,
  /// wears it: a detection of that bib goes to the first runner found with it, so a second
  /// wearer would silently give one runner's times to the other. The line is then named in the
  /// import log, a new runner goes without a bib and a known one keeps its own.
  void GiveBib(CRunner& runner, int32_t bib, bool isNew, const std::string& line,
               int32_t lineNumber) {
    if (bib == runner.m_nBib) return;
    if (const CRunner* wearer = OtherWearer(bib, runner)) {
      ++m_nBibsWorn;
      const std::string name = runner.GetFullName(false);
      const std::string race = wearer->m_pCourse != nullptr ? wearer->m_pCourse->m_strName : "";
      if (isNew) {
        LogMessage(LOG_IMPORT | LOG_WINDOW | LOG_WARNING,
                   "Line %d: bib %d is worn by %s of race %s: runner %s imported without a bib",
                   "Ligne %d : le dossard %d est porté par %s de la course %s : coureur %s importé "
                   "sans dossard",
                   lineNumber, bib, wearer->GetFullName(false).c_str(), race.c_str(),
                   name.c_str());
      } else {
        LogMessage(LOG_IMPORT | LOG_WINDOW | LOG_WARNING,
                   "Line %d: bib %d is worn by %s of race %s: runner %s keeps bib %d",
                   "Ligne %d : le dossard %d est porté par %s de la course %s : le coureur %s "
                   "garde le dossard %d",
                   lineNumber, bib, wearer->GetFullName(false).c_str(), race.c_str(),
                   name.c_str(), runner.m_nBib);
      }
      LogMessage(LOG_IMPORT | LOG_WARNING, "> %s", "> %s ", line.c_str());
      return;
    }
    SetRunnerBib(runner, bib);
    // A runner of the competition wears its new bib from now on; a new one is noted once its
    // line is read whole (a line error deletes it).
    if (!isNew) NoteWearer(runner);
  }
  CRunner* FindById(const std::string& id) const {
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
  }
  CRunner* FindPlaceholder(const std::string& bibText) const {
    if (bibText.empty() || bibText == kNotProvidedText) return nullptr;
    int32_t bib = 0;
    if (!ReadImportNumber(bibText, bib) || bib == 0) return nullptr;
    const auto it = m_placeholders.find(bib);
    if (it == m_placeholders.end()) return nullptr;
    const std::string firstName = "#" + std::to_string(bib);
    for (CRunner* runner : it->second)
      if (runner->m_nBib == bib && runner->m_strFirstName == firstName &&
          runner->m_strLastName.starts_with('?'))
        return runner;
    return nullptr;
  }
  CCourse* FirstRace() const {
    if (!m_newRaces.empty()) return m_newRaces.back().get();
    return m_doc.GetRaceList().empty() ? nullptr : m_doc.GetRaceList().front().get();
  }
  bool HasRaces() const { return !m_newRaces.empty() || !m_doc.GetRaceList().empty(); }
  CCourse* AddRace(const std::string& name, double distance) {
    auto race = std::make_unique<CCourse>();
    race->m_strName = name;
    race->m_dDistance = distance;
    CCourse* added = race.get();
    m_newRaces.push_back(std::move(race));
    m_races[UpperRaceName(name)] = added;
    ++m_nRacesAdded;
    return added;
  }
  std::string Cell(const std::string& line, int entry) const {
    std::string text;
    GetImportColumnText(text, line, entry);
    return text;
  }
  std::string Value(const std::string& line, int entry) const {
    std::string text;
    GetImportColumnValue(text, line, entry);
    return text;
  }
  /// Errors A to D: logged, then asked by the caller with the import's hold let go (OK goes
  /// on, Cancel stops the import); a silent import goes on.
  LineEnd LineError(const std::string& logEn, const std::string& logFr,
                    const std::string& message, const std::string& line);
  void SetClub(CRunner& runner, const std::string& line, int32_t lineNumber, bool isNew);
  void SetNation(CRunner& runner, const std::string& line, int32_t lineNumber, bool isNew);
  void SetRace(CRunner& runner, const std::string& line, bool isNew);
  /// Puts the runner in the race; a runner of the competition is noted to be moved at the end.
  void PutInRace(CRunner& runner, CCourse* race, bool isNew);
  /// Moves the runners of the competition the file put in another race through the document.
  void MoveRunnersToTheirRaces();
  static void SetCategoryFromBirthYear(CRunner& runner, const CCategoryTable& table);

  CRimboDoc& m_doc;
  bool m_importTimes;
  bool m_silent;
  std::unordered_map<std::string, CRunner*> m_byId;
  std::unordered_map<int32_t, std::vector<CRunner*>> m_placeholders;
  // Bib -> the runners wearing it; a runner whose bib changed is found by its bib, not its key.
  std::unordered_map<int32_t, std::vector<CRunner*>> m_wearers;
  std::unordered_map<std::string, CTeam*> m_clubs;
  std::unordered_map<std::string, CCourse*> m_races;
  std::unordered_map<std::string, std::string> m_nations;
  std::array<bool, CRunner::kUserFieldCount> m_userFieldUsed{};
  CRunnerList m_newRunners;
  CTeamList m_newClubs;
  CCourseList m_newRaces;
  /// Runners of the competition whose line named another race, with the race they left.
  std::vector<std::pair<CRunner*, CCourse*>> m_moved;
  std::string m_question;
};

LineEnd CRunnerImport::LineError(const std::string& logEn, const std::string& logFr,
                                 const std::string& message, const std::string& line) {
  LogLineError(logEn, logFr, line);
  if (m_silent) return LineEnd::Next;
  m_question = LineQuestion(message, line);
  return LineEnd::Ask;
}

void CRunnerImport::SetClub(CRunner& runner, const std::string& line, int32_t lineNumber,
                            bool isNew) {
  const std::string value = Value(line, IC_TEAM);
  // An absent column or an empty cell says nothing of the club: an updated runner keeps it.
  if (value == kNotProvidedText || value.empty()) {
    if (isNew) runner.m_pTeam = nullptr;
    return;
  }
  if (value == kEmptyMarkerText) {
    runner.m_pTeam = nullptr;
    return;
  }
  std::string club = value;
  const auto isTrimmed = [](char c) { return c == '"' || c == ' '; };
  while (!club.empty() && isTrimmed(club.front())) club.erase(club.begin());
  while (!club.empty() && isTrimmed(club.back())) club.pop_back();
  std::string upper = club;
  MakeUpper(upper);
  if (upper.empty() || upper == "INDIVIDUEL") {
    runner.m_pTeam = nullptr;
    return;
  }
  // Clubs are found by the name the competition file keeps: "AC\Sud" is the club "AC Sud" now,
  // as it would be once the file is saved and opened again.
  const std::string stored = StoredClubName(club);
  if (stored != club)
    LogMessage(LOG_IMPORT | LOG_WARNING, "Line %d: club [%s] is kept as [%s]",
               "Ligne %d : le club [%s] est gardé sous le nom [%s]", lineNumber, club.c_str(),
               stored.c_str());
  const auto it = m_clubs.find(stored);
  if (it != m_clubs.end()) {
    runner.m_pTeam = it->second;
    return;
  }
  std::string code = Value(line, IC_TEAMCODE);
  if (code == kNotProvidedText) code.clear();
  if (!code.empty() && IsAllDigits(code) && code.size() < 6) code.insert(0, 6 - code.size(), '0');
  auto team = std::make_unique<CTeam>();
  team->m_strName = stored;
  team->m_strFedCode = code;
  std::string error;
  runner.m_pTeam = m_doc.AddClub(team, m_newClubs, error);
  if (runner.m_pTeam == nullptr) {
    LogMessage(kLogError, "Line %d: %s: runner without a club", "Ligne %d : %s : coureur sans club",
               lineNumber, error.c_str());
    return;
  }
  m_clubs.emplace(stored, runner.m_pTeam);
  ++m_nClubsAdded;
}

void CRunnerImport::SetNation(CRunner& runner, const std::string& line, int32_t lineNumber,
                              bool isNew) {
  if (!IsImportColumnPresent(IC_NATION)) return;
  const std::string cell = Cell(line, IC_NATION);
  if (cell.empty()) {
    // An empty cell never erases: only a new runner takes the competition's nation.
    if (isNew) runner.m_strNation = m_doc.GetNation();
    return;
  }
  if (cell == kEmptyMarkerText) {
    runner.m_strNation = m_doc.GetNation();
    return;
  }
  std::string upper = cell;
  MakeUpperAnsi(upper);
  const auto it = m_nations.find(upper);
  if (it != m_nations.end()) {
    runner.m_strNation = it->second;
    return;
  }
  LogMessage(kLogError, "Line %d: unknown runner nation: [%s]", "Ligne %d : nationalité inconnue : [%s]",
             lineNumber, cell.c_str());
  LogMessage(kLogError, "> %s", "> %s ", line.c_str());
  runner.m_strNation = m_doc.GetNation();
}

void CRunnerImport::SetRace(CRunner& runner, const std::string& line, bool isNew) {
  std::string raceText;
  SetIfProvided(raceText, Value(line, IC_RACE));
  std::erase(raceText, '"');
  double distance = 10.0;
  const std::string distanceCell = Cell(line, IC_DISTANCE);
  if (!distanceCell.empty()) {
    std::string text = distanceCell.substr(0, 40);
    std::replace(text.begin(), text.end(), ',', '.');
    double read = 0.0;
    if (std::sscanf(text.c_str(), "%lf", &read) == 1) distance = ParseDecimal(text);
  }
  const std::string upper = UpperRaceName(raceText);
  if (upper.empty()) {
    // A runner already in a race stays there when the file does not name one.
    if (!isNew && runner.m_pCourse != nullptr) return;
    if (!HasRaces()) {
      PutInRace(runner, AddRace(LoadResString(33137, "Course"), 10.0), isNew);
      return;
    }
    PutInRace(runner, FirstRace(), isNew);
    return;
  }
  const auto it = m_races.find(upper);
  if (it != m_races.end()) {
    PutInRace(runner, it->second, isNew);
    return;
  }
  CCourse* race = AddRace(raceText, distance);
  if (IDocumentWindows* windows = m_doc.GetWindows(); windows && windows->HasRaceSelector())
    windows->AddRaceToSelector({race->m_strName, race});
  PutInRace(runner, race, isNew);
}

void CRunnerImport::PutInRace(CRunner& runner, CCourse* race, bool isNew) {
  if (!isNew && race != runner.m_pCourse &&
      std::none_of(m_moved.begin(), m_moved.end(),
                   [&runner](const auto& moved) { return moved.first == &runner; }))
    m_moved.emplace_back(&runner, runner.m_pCourse);
  // The rest of the line reads the runner's new race (its categories, its start).
  runner.m_pCourse = race;
}

void CRunnerImport::MoveRunnersToTheirRaces() {
  // A runner of the competition the file puts in another race changes race as in the runner's
  // own dialog: his passings offered to the new race, what it refuses kept aside, the races left
  // and joined timed again; then the ranks, once for the whole file.
  std::vector<std::pair<CCourse*, std::vector<CRunner*>>> byRace;
  for (const auto& [runner, left] : m_moved) {
    CCourse* const race = runner->m_pCourse;
    if (race == left || race == nullptr) continue;
    runner->m_pCourse = left;
    auto group = std::find_if(byRace.begin(), byRace.end(),
                              [race](const auto& entry) { return entry.first == race; });
    if (group == byRace.end()) group = byRace.insert(byRace.end(), {race, {}});
    group->second.push_back(runner);
  }
  m_moved.clear();
  for (const auto& [race, runners] : byRace) m_doc.MoveRunnersToRace(runners, *race);
  if (!byRace.empty()) m_doc.RecomputeRunnerRanks();
}

void CRunnerImport::SetCategoryFromBirthYear(CRunner& runner, const CCategoryTable& table) {
  const int32_t year = runner.m_wBirthYear;
  for (int i = 0; i < CCategoryTable::kCategoryCount; ++i) {
    const uint16_t from = table.GetYearFrom(runner.m_wSex, i);
    const uint16_t to = table.GetYearTo(runner.m_wSex, i);
    if (from == 0 && to == 0) continue;
    const int32_t low = from == 0 ? -14000 : from;
    const int32_t high = to == 0 ? 14000 : to;
    if (year >= low && year <= high) {
      runner.SetCategory(static_cast<uint16_t>(i));
      return;
    }
  }
}

LineEnd CRunnerImport::ProcessLine(const std::string& line, int32_t lineNumber) {
  const std::string lastName = Cell(line, IC_LASTNAME);
  if (lastName.empty()) return LineEnd::Next;

  CRunner* runner = nullptr;
  std::unique_ptr<CRunner> created;
  bool logged = true;
  bool placeholder = false;
  const std::string id = Cell(line, IC_RUNNERID);
  if (!id.empty()) {
    if (CRunner* known = FindById(id)) {
      if (!g_bUpdateImportedIdentifiedRunners) {
        if (!known->m_bMedicalCertificate && IsYesText(Cell(line, IC_MEDPROVIDED)))
          known->m_bMedicalCertificate = 1;
        if (!known->m_bPaid && IsYesText(Cell(line, IC_PAID))) known->m_bPaid = 1;
        return LineEnd::Next;
      }
      runner = known;
      logged = false;
    }
  }
  if (runner == nullptr) {
    runner = FindPlaceholder(Value(line, IC_NUMBER));
    if (runner != nullptr) {
      placeholder = true;
    } else {
      created = std::make_unique<CRunner>(false);
      created->ClearTimes();
      created->m_wGeneralRank = 0;
      runner = created.get();
    }
  }
  const bool isNew = created != nullptr;
  CRunner& r = *runner;

  SetIfProvided(r, &CRunnerDetails::m_strRunnerId, id);
  std::string upperLast = Value(line, IC_LASTNAME);
  MakeUpperAnsi(upperLast);
  SetIfProvided(r.m_strLastName, upperLast);
  SetIfProvided(r.m_strFirstName, Value(line, IC_FIRSTNAME));
  SetIfProvided(r, &CRunnerDetails::m_strAddress1, Value(line, IC_ADDRESS1));
  SetIfProvided(r, &CRunnerDetails::m_strAddress2, Value(line, IC_ADDRESS2));
  SetIfProvided(r, &CRunnerDetails::m_strZipCode, Value(line, IC_ZIPCODE));
  SetIfProvided(r, &CRunnerDetails::m_strTown, Value(line, IC_TOWN));
  SetIfProvided(r, &CRunnerDetails::m_strState, Value(line, IC_STATE));
  SetIfProvided(r, &CRunnerDetails::m_strCountry, Value(line, IC_COUNTRY));
  SetIfProvided(r, &CRunnerDetails::m_strLicenseType, Value(line, IC_LICENSETYPE));
  SetIfProvided(r, &CRunnerDetails::m_strPhone, Value(line, IC_PHONE));
  SetIfProvided(r, &CRunnerDetails::m_strEmail, Value(line, IC_EMAIL));

  if (IsYesText(Cell(line, IC_MEDPROVIDED))) r.m_bMedicalCertificate = 1;
  if (IsYesText(Cell(line, IC_PAID))) r.m_bPaid = 1;

  // Sex: an updated runner keeps its own when the file says nothing.
  const std::string sex = Cell(line, IC_SEX);
  if (sex.empty() || sex == kEmptyMarkerText) {
    if (isNew || sex == kEmptyMarkerText) r.m_wSex = 0;
  } else {
    r.m_wSex = SexFromImportLetter(sex.front());
  }

  const std::string bibValue = Value(line, IC_NUMBER);
  if (!bibValue.empty() && bibValue != kNotProvidedText) {
    int32_t bib = 0;
    if (!ReadImportNumber(bibValue, bib)) {
      return LineError(
          FormatString("Line %d: invalid runner number: [%s]", lineNumber, bibValue.c_str()),
          FormatString("Ligne %d : numéro de dossard invalide : [%s]", lineNumber,
                       bibValue.c_str()),
          FormatResString(33133, "Numéro de dossard invalide (%s)\nCoureur %s Ligne %d",
                          bibValue.c_str(), r.m_strLastName.c_str(), lineNumber),
          line);
    }
    if (bib != 0) GiveBib(r, bib, isNew, line, lineNumber);
  }

  for (int i = 0; i < CRunner::kUserFieldCount; ++i) {
    if (!m_userFieldUsed[static_cast<size_t>(i)]) continue;
    if (IsImportColumnPresent(IC_USER1 + i)) {
      std::string field = r.GetUserField(i);
      if (SetIfProvided(field, Value(line, IC_USER1 + i))) r.SetUserField(i, field);
    }
    std::string field = r.GetUserField(i);
    if (field.find_first_of("\xB5\xA7") != std::string::npos) {
      std::replace(field.begin(), field.end(), '\xB5', ' ');
      std::replace(field.begin(), field.end(), '\xA7', ' ');
      r.SetUserField(i, field);
    }
  }

  SetIfProvided(r, &CRunnerDetails::m_strLicense, Value(line, IC_LICENSE));
  if (r.Details().m_strLicense.starts_with('?'))
    r.SetDetail(&CRunnerDetails::m_strLicense, "??????");
  if (r.Details().m_strLicense.empty()) r.SetDetail(&CRunnerDetails::m_strLicenseType, {});
  SetIfProvided(r, &CRunnerDetails::m_strCompetitionPass, Value(line, IC_PASS));

  // Birth year: an absent column or an empty cell keeps what the runner had; "<empty>" clears.
  const std::string yearValue = Value(line, IC_BIRTHYEAR);
  if (yearValue == kEmptyMarkerText) {
    r.m_wBirthYear = r.m_wBirthMonth = r.m_wBirthDay = 0;
  } else if (!yearValue.empty() && yearValue != kNotProvidedText) {
    int32_t year = 0;
    if (!ReadImportNumber(yearValue, year) || year < 0 || year > 65535) {
      return LineError(
          FormatString("Line %d: invalid runner birth year: [%s]", lineNumber, yearValue.c_str()),
          FormatString("Ligne %d : année de naissance invalide : [%s]", lineNumber,
                       yearValue.c_str()),
          FormatResString(33134, "Erreur année de naissance\nCoureur %s Ligne %d",
                          r.m_strLastName.c_str(), lineNumber),
          line);
    }
    if (year >= 1 && year <= 99) year += 1900;
    r.m_wBirthYear = static_cast<uint16_t>(year);
  }

  const std::string dateValue = Value(line, IC_DATEOFBIRTH);
  if (dateValue == kEmptyMarkerText) {
    r.m_wBirthYear = r.m_wBirthMonth = r.m_wBirthDay = 0;
  } else if (!dateValue.empty() && dateValue != kNotProvidedText) {
    int day = 0, month = 0, year = 0;
    if (ParseDate(dateValue, day, month, year)) {
      r.m_wBirthYear = static_cast<uint16_t>(year);
      r.m_wBirthMonth = static_cast<uint16_t>(month);
      r.m_wBirthDay = static_cast<uint16_t>(day);
    }
  }

  SetClub(r, line, lineNumber, isNew);

  const auto setMark = [&](int entry, auto& mark, bool yes) {
    std::string text;
    SetIfProvided(text, Value(line, entry));
    if (!text.empty()) mark = yes ? IsYesText(text) : !IsNoText(text);
  };
  setMark(IC_INVITED, r.m_bInvited, true);
  setMark(IC_ALLOWPUBLICATION, r.m_bPublicationAllowed, false);
  setMark(IC_STOPPED, r.m_bStopped, true);
  setMark(IC_DISQUALIFIED, r.m_bDisqualified, true);
  setMark(IC_MARKED_STARTED, r.m_bStarted, true);
  setMark(IC_OFINTEREST, r.m_bOfInterest, true);

  SetNation(r, line, lineNumber, isNew);

  std::string awards = Cell(line, IC_AWARDS);
  if (!awards.empty()) {
    std::string lines;
    for (char c : awards) {
      if (c == '\xB2')
        lines += "\r\n";
      else if (c != '\n')
        lines += c;
    }
    awards = lines;
  }
  if (SetIfProvided(r, &CRunnerDetails::m_strAwards,
                    IsImportColumnPresent(IC_AWARDS) ? awards : std::string(kNotProvidedText)) &&
      r.HasDetails())
    r.EditDetails().m_strAwards.Update([](std::string& text) { std::erase(text, '"'); });

  std::string marker = r.GetMarkerName();
  SetIfProvided(marker, Value(line, IC_ORGANIZATION));
  r.m_pMarker = m_doc.AddMarkerByName(marker);
  std::string sponsor = r.GetSponsorName();
  SetIfProvided(sponsor, Value(line, IC_SPONSOR));
  r.m_pSponsor = m_doc.AddSponsorByName(sponsor);

  setMark(IC_SENDRESULTS, r.m_bSendResults, true);

  SetRace(r, line, isNew);

  const std::string category = Cell(line, IC_CATEGORY);
  if (!category.empty() && category != kEmptyMarkerText) {
    int32_t index = 0;
    if (!ReadImportNumber(category, index)) {
      return LineError(
          FormatString("Line %d: invalid category index: [%s]", lineNumber, category.c_str()),
          FormatString("Ligne %d : index de catégorie invalide : [%s]", lineNumber,
                       category.c_str()),
          FormatResString(33135,
                          "Erreur de catégorie\nCoureur %s Ligne %d\nSaisissez un "
                          "numéro d'ordre (1..25)",
                          r.m_strLastName.c_str(), lineNumber),
          line);
    }
    if (index < 1 || index > CCategoryTable::kCategoryCount) {
      return LineError(
          FormatString("Line %d: invalid category index: [%s]. Should be between 1 and %d.",
                       lineNumber, category.c_str(), CCategoryTable::kCategoryCount),
          FormatString("Ligne %d : index de catégorie invalide : [%s]. Devrait être entre 1 et %d",
                       lineNumber, category.c_str(), CCategoryTable::kCategoryCount),
          FormatString("Erreur de catégorie\nCoureur %s Ligne %d\nCatégorie hors bornes (1..%d)",
                       r.m_strLastName.c_str(), lineNumber, CCategoryTable::kCategoryCount),
          line);
    }
    r.SetCategory(static_cast<uint16_t>(index - 1));
  } else if (r.m_wBirthYear != 0) {
    SetCategoryFromBirthYear(r, r.GetCategoryTable(m_doc.GetCategories()));
  }

  if (m_importTimes) {
    const std::string timeCell = Cell(line, IC_TIME);
    if (timeCell == kEmptyMarkerText) {
      r.ClearRawTime();
    } else if (!timeCell.empty()) {
      CChrono time;
      if (time.ParseHuman(timeCell)) {
        if (!time.IsSet()) {
          r.ClearRawTime();
        } else if (r.m_pCourse != nullptr) {
          if (!r.m_pCourse->HasStartTime())
            static_cast<void>(r.m_pCourse->m_startTime.ParseAuto("00:00:01.00"));
          r.SetOfficialTime(r.m_pCourse->m_startTime + time);
        }
      }
    }
  }

  const std::string handicap = Cell(line, IC_HANDICAP);
  if (handicap == kEmptyMarkerText) {
    r.ClearHandicap();
  } else if (!handicap.empty()) {
    CChrono time;
    if (time.ParseHuman(handicap)) r.SetHandicap(time);
  }
  std::string penalty = Cell(line, IC_MANUAL_PENALTY);
  if (penalty.empty()) penalty = Cell(line, IC_PENALTY);
  if (penalty == kEmptyMarkerText) {
    r.m_manualPenalty.Clear();
  } else if (!penalty.empty()) {
    CChrono time;
    if (time.ParseHuman(penalty)) r.m_manualPenalty = time;
  }

  if (logged) {
    const char* suffixEn = placeholder ? "  -> Identification of runner created automatically" : "";
    const char* suffixFr = placeholder ? "  -> Identification de coureur créé automatiquement" : "";
    LogMessage(placeholder ? LOG_IMPORT | LOG_WINDOW : LOG_IMPORT, "Import of runner #%d (%s) %s",
               "Import du coureur de dossard %d (%s) %s", r.m_nBib, r.GetFullName(false).c_str(),
               g_bLangFR ? suffixFr : suffixEn);
  }

  // A new runner goes to the head of the list: later lines find it before the others.
  IndexRunner(r, isNew);
  if (isNew) {
    m_newRunners.push_back(std::move(created));
    ++m_nAdded;
  } else {
    ++m_nUpdated;
  }
  return LineEnd::Next;
}

}  // namespace

// No lock here: the chooser and the race dialog stay on screen as long as the timekeeper
// needs, while detections keep arriving; the import takes the lock for its read.
void CRimboDoc::OnImportTextData() { static_cast<void>(ChooseAndImportRunnerFile(true)); }

int32_t CRimboDoc::ChooseAndImportRunnerFile(bool importTimes) {
  if (m_courses.empty()) {
    const int answer = AppMessageBox(
        LoadResString(33130,
                      "Pour pouvoir importer des coureurs au format texte\nvotre compétition doit "
                      "comporter une course,\nsauf si votre fichier texte comprend une colonne\n"
                      "COURSE pour chaque coureur.\nVoulez-vous créer une course maintenant ?"),
        ui::MB_YESNO | ui::MB_ICONQUESTION);
    if (answer == ui::IDYES && NewObject(CItem::kRace) == nullptr) return -1;
  }
  // The folder chosen stays offered for the rest of the run.
  static std::string folder;
  std::string path;
  if (!PromptForFile(path, folder, true, LoadResString(33131, "Importer fichier texte..."),
                     "TXT  *.txt", "*.txt", 0x1000))
    return -1;
  BeginImportLog("Import-Runners");
  LogMessage(LOG_WINDOW, "Import runner file %s", "Import du fichier de coureurs %s", path.c_str());
  LogMessage(LOG_IMPORT, "Import runner file %s", "Import du fichier de coureurs %s", path.c_str());
  const int32_t added = ImportRunnersFromText(path, importTimes, false);
  // A file refused before its lines leaves no summary to close the import log.
  if (!GetImportLogFile().empty()) EndImportLog();
  return added;
}

int32_t CRimboDoc::ImportRunnersFromText(const std::string& path, bool importTimes, bool silent) {
  // The file is read, and its refusals told, with the competition free.
  platform::StdioFile file = platform::OpenFileForReading(path);
  if (!file) {
    const std::string text = FormatResString(33132, "Erreur ouverture fichier\n%s", path.c_str());
    if (!silent) AppMessageBox(text, ui::MB_ICONEXCLAMATION);
    LogMessage(kLogFileError, "%s", "%s", text.c_str());
    return -1;
  }
  std::string encoding;
  if (!DetectTextEncoding(file.get(), encoding)) {
    file.reset();
    const std::string text =
        FormatString(RunnerFileImportLang("Error loading file %s\nEmpty file?",
                          "Erreur de chargement du fichier %s\nFichier vide ?"),
                     path.c_str());
    if (!silent) AppMessageBox(text, ui::MB_ICONEXCLAMATION);
    LogMessage(kLogFileError, "%s", "%s", ReplaceAll(text, "\n", " - ").c_str());
    LogMessage(kLogFileError, "Error opening file to guess its encoding",
               "Erreur d'ouverture du fichier pour tester son encodage");
    return -1;
  }
  std::string bytes;
  {
    char buffer[65536];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, read);
  }
  file.reset();
  if (encoding == "ANSI") {
    const std::string utf16 = GuessUtf16(bytes);
    if (!utf16.empty()) encoding = utf16;
  }
  size_t pos = 0;
  if (encoding == "UTF8 (BOM)") {
    pos = 3;
  } else if (encoding != "ANSI") {
    const std::string text =
        FormatString(RunnerFileImportLang("Error loading file %s\nFile is encoded in %s and not in ANSI",
                          "Erreur de chargement du fichier %s\nIl est encodé en %s et non en ANSI"),
                     path.c_str(), encoding.c_str());
    if (!silent) AppMessageBox(text, ui::MB_ICONEXCLAMATION);
    LogMessage(kLogFileError, "%s", "%s", ReplaceAll(text, "\n", " - ").c_str());
    return -1;
  }

  std::optional<CDocLocker> lock(std::in_place, "ImportRunnersFromText");
  NoteManyRunnersChanged();
  SettingMayStayUnsaved(DeleteSetting(kMessageBoxesSection, std::to_string(kLineErrorMessage)));
  ui::WaitCursor wait;
  static_cast<void>(LoadNationsFile(GetNationsFilePath(), true));

  // Made once the header is read: the indexes are built for the import's own columns.
  std::unique_ptr<CRunnerImport> import;
  // A line's question is asked outside the import's hold: what the import read before the line
  // is put in place first, so that the detections that come in while the timekeeper reads find
  // those runners rather than making others with their bibs. The import then looks again at the
  // runners (CRunnerImport::CatchUp).
  const auto askOutsideHold = [this, &import](const std::string& question) {
    if (import) import->Commit();
    LineEnd answer = LineEnd::Next;
    {
      const CDocLockReleaser letGo;
      answer = AskLineQuestion(question);
    }
    NoteManyRunnersChanged();
    if (import) import->CatchUp();
    return answer;
  };
  int32_t lineNumber = 0;
  int32_t replacedTotal = 0;
  std::string line;
  std::string tabbed;
  int32_t delimiter = ID_NONE;
  std::string_view read;
  while (NextTextLine(bytes, pos, read)) {
    line.assign(read);
    ++lineNumber;
    if (line.empty()) continue;
    if (line.size() > kImportLineLimit) {
      // One runner per line: a line this long is no runner's, and cutting it would make
      // runners of its pieces.
      const std::string shown = line.substr(0, 80) + "...";
      LogLineError(FormatString("Line %d: line longer than %d characters, ignored", lineNumber,
                                static_cast<int>(kImportLineLimit)),
                   FormatString("Ligne %d : ligne de plus de %d caractères, ignorée", lineNumber,
                                static_cast<int>(kImportLineLimit)),
                   shown);
      const std::string message = FormatString(
          RunnerFileImportLang("Line too long (more than %d characters)\nLine %d ignored",
                               "Ligne trop longue (plus de %d caractères)\nLigne %d ignorée"),
          static_cast<int>(kImportLineLimit), lineNumber);
      const LineEnd answer = silent ? LineEnd::Next : askOutsideHold(LineQuestion(message, shown));
      if (!import) {
        ClearNationList();
        return -1;
      }
      if (answer == LineEnd::Stop) break;
      continue;
    }
    if (IsValidUtf8(line)) {
      const int32_t replaced = Utf8LineToAnsi(line);
      if (replaced > 0) {
        replacedTotal += replaced;
        LogMessage(LOG_IMPORT | LOG_WARNING,
                   "Line %d: %d character(s) without an ANSI form replaced by \"?\"",
                   "Ligne %d : %d caractère(s) sans équivalent ANSI remplacé(s) par \"?\"",
                   lineNumber, replaced);
      }
    }
    if (!import) {
      int parsed = 0;
      {
        // Nothing of the competition is read yet: its refusal is told with the competition free.
        // A silent import tells nothing and keeps its hold.
        std::optional<CDocLockReleaser> letGo;
        if (!silent) letGo.emplace();
        parsed = ParseImportHeader(line, delimiter, silent, nullptr);
      }
      if (parsed == 0) return -1;
      for (int i = 0; i < CRunner::kUserFieldCount; ++i) {
        COriDesc& desc = GetOriDesc(i);
        if (!IsImportColumnPresent(IC_USER1 + i) || !desc.m_strLabel.empty()) continue;
        std::string title;
        GetImportColumnText(title, line, IC_USER1 + i);
        char label[256] = {0};
        if (std::sscanf(title.c_str(), "%*s (%255[^)])", label) == 1 && label[0] != '\0') {
          std::string text = label;
          std::replace(text.begin(), text.end(), '\xB5', ' ');
          std::replace(text.begin(), text.end(), '\xA7', ' ');
          desc.m_strLabel = text;
        }
      }
      import = std::make_unique<CRunnerImport>(*this, importTimes, silent);
      continue;
    }
    if (delimiter == ID_SEMICOLON || delimiter == ID_COMMA) {
      DelimitedLineToTabs(tabbed, line, ImportDelimiterChar(delimiter));
      line.swap(tabbed);
    }
    LineEnd end = import->ProcessLine(line, lineNumber);
    if (end == LineEnd::Ask) end = askOutsideHold(import->TakeQuestion());
    if (end == LineEnd::Stop) break;
  }

  int32_t added = 0, updated = 0, clubs = 0, races = 0, bibsWorn = 0;
  if (import) {
    added = import->m_nAdded;
    updated = import->m_nUpdated;
    clubs = import->m_nClubsAdded;
    races = import->m_nRacesAdded;
    bibsWorn = import->m_nBibsWorn;
    import.reset();
  }
  ClearNationList();
  SetModifiedFlag();
  if (added > 0 && m_pWindows && m_pWindows->HasMainView()) m_pWindows->RefreshView(false);
  lock.reset();

  if (replacedTotal > 0) {
    LogMessage(LOG_IMPORT | LOG_WINDOW | LOG_WARNING,
               "%d character(s) of the file without an ANSI form were replaced by \"?\"",
               "%d caractère(s) du fichier sans équivalent ANSI remplacé(s) par \"?\"",
               replacedTotal);
  }
  const std::string summary = FormatString(
      RunnerFileImportLang("\n---------------------------------\n>>>>> Import result\n"
           "---------------------------------\n\t%d runner(s) added\n\t%d runner(s) updated\n"
           "\t%d team(s) added\n\t%d race(s) added\n"
           "\t%d runner(s) without the bib of their line (worn by another runner)\n"
           "\t%d character(s) without an ANSI form replaced by \"?\"",
           "\n---------------------------------\n>>>>> Bilan de l'import de coureurs\n"
           "---------------------------------\n\t%d coureur(s) ajouté(s)\n\t%d coureur(s) mis à "
           "jour\n\t%d club(s) ajouté(s)\n\t%d course(s) ajoutée(s)\n"
           "\t%d coureur(s) sans le dossard de leur ligne (porté par un autre coureur)\n"
           "\t%d caractère(s) sans équivalent ANSI remplacé(s) par \"?\""),
      added, updated, clubs, races, bibsWorn, replacedTotal);
  if (!silent) AppMessageBox(summary, ui::MB_OK);
  LogMessage(LOG_IMPORT, "%s", "%s", summary.c_str());
  std::string oneLine = summary;
  std::erase(oneLine, '>');
  oneLine = ReplaceAll(oneLine, "---------", "-");
  std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
  std::replace(oneLine.begin(), oneLine.end(), '\t', ' ');
  const std::string logFile = GetImportLogFile();
  EndImportLog();
  LogMessage(LOG_WINDOW, "%s", "%s", oneLine.c_str());
  LogMessage(LOG_WINDOW, "Import detail may be found in file %s",
             "Le détail de cet import est dans le fichier %s", logFile.c_str());
  ShowStatusText(oneLine);
  return added;
}
