/*
 * Implements the runner record: its copying, its base archive record, its user fields and the
 * values derived from them, such as category, official time, status and display texts. Only the
 * raw time is stored; the official and compensated times are worked out from it with the handicap
 * and the manual penalty at each call. Status builds on that in a chain, from HasOfficialTime
 * through IsClassified to IsArrived, and the first link requires a race. Less common texts sit in
 * a details record made only when something is written to it. The definitions of the user fields
 * are shared by all runners of a thread, either the program's set or one the thread has installed.
 */
#include "model/runner.h"

#include <cstdio>
#include <cstdlib>

#include "model/category_table.h"
#include "model/course.h"
#include "model/passings_aside.h"
#include "model/runner_bib_index.h"
#include "model/serial_classes.h"
#include "model/team.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/text_utils.h"

namespace {

// The set used by each thread that has not installed its own with SetThreadOriDescs.
std::array<COriDesc, CRunner::kUserFieldCount> g_programOriDescs;
thread_local std::array<COriDesc, CRunner::kUserFieldCount>* t_pThreadOriDescs = nullptr;

// Everything here that needs the definitions asks this function, so one thread can work with
// another set, without the others seeing it.
std::array<COriDesc, CRunner::kUserFieldCount>& OriDescs() {
  return t_pThreadOriDescs != nullptr ? *t_pThreadOriDescs : g_programOriDescs;
}

constexpr char kNoBreakSpace = '\xA0';

// Appends `part` with its separators made blanks: a separator inside one of the texts would
// shift every field stored after it.
void AppendWithoutSeparators(std::string& text, std::string_view part,
                             std::string_view separators) {
  // Only the part added now is cleaned; the separators already in `text` are the real ones and
  // must stay.
  const size_t from = text.size();
  text += part;
  for (size_t at = from; at < text.size(); ++at) {
    if (separators.find(text[at]) != std::string_view::npos) text[at] = ' ';
  }
}

void ReplaceChar(std::string& text, char from, char to) {
  for (char& c : text) {
    if (c == from) c = to;
  }
}

void RemoveChars(std::string& text, std::string_view chars) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    if (chars.find(c) == std::string_view::npos) kept += c;
  }
  text = std::move(kept);
}

void TrimChar(std::string& text, char c) {
  const size_t first = text.find_first_not_of(c);
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  // The tail goes first: erasing the front would move the characters and make the position of the
  // last one wrong.
  text.erase(text.find_last_not_of(c) + 1);
  text.erase(0, first);
}

// Names in the file: "\" separates fields of older records, so it never stays in a name.
void CleanName(std::string& name) {
  ReplaceChar(name, '\\', ' ');
  TrimBlanks(name);
}

// Reads "%d" as the C library does: leading blanks, a sign, digits; 0 when no number starts.
bool ReadInt(std::string_view text, int32_t& value) {
  // strtol needs a terminating zero, which a string_view does not promise.
  const std::string copy(text);
  char* end = nullptr;
  const long parsed = std::strtol(copy.c_str(), &end, 10);
  // When no digit was read, strtol leaves `end` at the start; `value` is then left untouched.
  if (end == copy.c_str()) return false;
  value = static_cast<int32_t>(parsed);
  return true;
}

std::string Format04(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "%04d", value);
  return buffer;
}

std::string Format02(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "%02d", value);
  return buffer;
}

// Keeps the first byte and the blanks, so the number and length of the words still show: "De La
// Tour" becomes "D. .. ....". A name of one byte is returned whole.
std::string Masked(const std::string& name) {
  if (name.size() <= 1) return name;
  std::string masked = name;
  for (size_t i = 1; i < masked.size(); ++i) {
    if (masked[i] != ' ') masked[i] = '.';
  }
  return masked;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Continues after the inserted text, so a replacement that contains `from` is not replaced
    // again without end.
    pos += to.size();
  }
}

std::unique_ptr<platform::SerialObject> CreateRunner() { return std::make_unique<CRunner>(false); }

}  // namespace

const platform::SerialClass CRunner::classCRunner{"CRunner", 10, &CreateRunner, &CItem::classCItem};

platform::Archive& operator>>(platform::Archive& ar, std::unique_ptr<CRunner>& runner) {
  runner = ReadSerialObject<CRunner>(ar, CRunner::classCRunner);
  return ar;
}

// --- Additional-information definitions -------------------------------------------------------

COriDesc& GetOriDesc(int index) { return OriDescs().at(static_cast<size_t>(index)); }

// Installs a set of definitions for the calling thread and returns the one it replaces, so that
// the caller can put it back afterwards. The array is not owned and must outlive its use here;
// null brings back the program's set.
std::array<COriDesc, CRunner::kUserFieldCount>* SetThreadOriDescs(
    std::array<COriDesc, CRunner::kUserFieldCount>* descs) {
  std::array<COriDesc, CRunner::kUserFieldCount>* previous = t_pThreadOriDescs;
  t_pThreadOriDescs = descs;
  return previous;
}

void ResetOriDescs() {
  for (COriDesc& desc : OriDescs()) desc.Clear();
}

// Each definition becomes label, default and allowed values with kSeparator between them, closed
// by kUserFieldSeparator. Empty definitions are written too, because the position in the text is
// what tells the index.
std::string OriDescsToText() {
  // The closing zero lets the array be passed as a string_view, whose length is found by looking
  // for it.
  static constexpr char kSeparators[] = {COriDesc::kSeparator, CRunner::kUserFieldSeparator, 0};
  std::string text;
  for (const COriDesc& desc : OriDescs()) {
    AppendWithoutSeparators(text, desc.m_strLabel, kSeparators);
    text += COriDesc::kSeparator;
    AppendWithoutSeparators(text, desc.m_strDefault, kSeparators);
    text += COriDesc::kSeparator;
    AppendWithoutSeparators(text, desc.m_strAllowed, kSeparators);
    text += CRunner::kUserFieldSeparator;
  }
  return text;
}

void OriDescsFromText(std::string_view text) {
  std::vector<std::string> items;
  SplitString(text, std::string_view(&CRunner::kUserFieldSeparator, 1), items);
  auto& descs = OriDescs();
  // Items beyond the last definition are ignored, and definitions beyond the last item keep what
  // they held; ResetOriDescs empties them beforehand where that is not wanted.
  for (size_t i = 0; i < items.size() && i < descs.size(); ++i) {
    descs[i].FromString(items[i]);
  }
}

int FindUserFieldIndex(std::string_view label) {
  const auto& descs = OriDescs();
  for (size_t i = 0; i < descs.size(); ++i) {
    // Most labels differ in length: those are passed over without a call.
    const std::string& own = descs[i].m_strLabel;
    if (own.size() == label.size() && EqualsNoCase(own, label)) return static_cast<int>(i);
  }
  // GetUserField and GetUserFieldInt accept this -1 and answer with an empty text or 0, so lookups
  // by label need no test of their own.
  return -1;
}

// --- Arrival record ---------------------------------------------------------------------------

void ArrivalInfo::Reset() {
  m_pDetector = nullptr;
  m_nNumber = 0;
  m_nPassingCount = 0;
  m_time.Clear();
}

bool ArrivalInfo::IsArrival() const { return m_pDetector != nullptr && m_pDetector->IsArrival(); }

// --- Construction, copy, trimming ---------------------------------------------------------------

CRunner::CRunner(bool keepEmpty) : CItem(kRunner) {
  m_strNation = LoadResString(33277, "FRA");
  // With keepEmpty the user fields start without the defaults of their definitions. The nation is
  // set in both cases.
  if (!keepEmpty) {
    const auto& descs = OriDescs();
    for (size_t i = 0; i < descs.size(); ++i) {
      // Empty defaults are passed over because writing to a field makes an entry for it, even for
      // an empty text.
      if (!descs[i].m_strDefault.empty()) m_userFields[i] = descs[i].m_strDefault;
    }
  }
}

CRunner::~CRunner() {
  // Must come while the runner is still whole, since the call is given the object itself. A
  // generation of 0 skips it.
  if (m_nBibIndexGeneration != 0) ForgetIndexedRunner(*this);
  // Head first, as the list was built.
  while (!m_passings.empty()) m_passings.erase(m_passings.begin());
}

// Copies the whole record but keeps this runner's own work lists and aside passings, by moving
// them out before the assignment and back after it. A new member that must not be copied needs the
// same treatment.
void CRunnerDetails::CopyTexts(const CRunnerDetails& other) {
  if (&other == this) return;
  LazyList<void*> workList1 = std::move(m_workList1);
  LazyList<void*> workList2 = std::move(m_workList2);
  CPassingsAside aside = std::move(m_aside);
  *this = other;
  m_workList1 = std::move(workList1);
  m_workList2 = std::move(workList2);
  m_aside = std::move(aside);
}

// The texts that TrimTexts cleans. The cached category name and abbreviation are not among them; a
// new text must be added here, and the array size raised, to be trimmed.
std::array<LazyText*, 16> CRunnerDetails::TypedTexts() {
  return {&m_strLicense,   &m_strLicenseType, &m_strAddress1,  &m_strAddress2,
          &m_strZipCode,   &m_strTown,        &m_strState,     &m_strCountry,
          &m_freeTexts[0], &m_freeTexts[1],   &m_freeTexts[2], &m_strPhone,
          &m_strAwards,    &m_strRunnerId,    &m_strEmail,     &m_strCompetitionPass};
}

// One empty record shared by all runners, const so that nobody can write into it. Writers go
// through EditDetails, which makes a record of the runner's own.
const CRunnerDetails& CRunner::NoDetails() {
  static const CRunnerDetails kNone;
  return kNone;
}

CRunnerDetails& CRunner::EditDetails() {
  if (!m_pDetails) m_pDetails = std::make_unique<CRunnerDetails>();
  return *m_pDetails;
}

void CRunner::SetDetail(LazyText CRunnerDetails::*text, std::string value) {
  // Clearing a text that was never there must not create a record. With a record present, the
  // empty value goes through and erases the old text.
  if (value.empty() && !m_pDetails) return;
  EditDetails().*text = std::move(value);
}

// Copies field by field, so a member added to the class must be added here as well. With
// withoutStages this runner keeps its own stage results and counters. sparePassings is a stock of
// used passing objects to fill again instead of allocating new ones; those used are taken out of
// it.
void CRunner::CopyFrom(const CRunner& other, bool withoutStages,
                       std::vector<std::unique_ptr<CIntermChrono>>* sparePassings) {
  if (&other == this) return;
  m_strLastName = other.m_strLastName;
  m_strFirstName = other.m_strFirstName;
  m_wSex = other.m_wSex;
  // The bib goes through SetRunnerBib, as it does when a file is read, rather than straight into
  // m_nBib. The index generation is not copied: it belongs to each runner.
  SetRunnerBib(*this, other.m_nBib);
  m_pTeam = other.m_pTeam;
  m_pMarker = other.m_pMarker;
  m_pNationTeam = other.m_pNationTeam;
  m_pCourse = other.m_pCourse;
  // The copied passings are added after those this runner already has; a caller who wants only the
  // other's must empty the list first.
  m_passings.reserve(m_passings.size() + other.m_passings.size());
  for (const auto& passing : other.m_passings) {
    if (sparePassings != nullptr && !sparePassings->empty()) {
      // Taken from the back, which moves no other element. The assignment that follows overwrites
      // the old content, and once the stock is empty the remaining passings are allocated.
      std::unique_ptr<CIntermChrono> spare = std::move(sparePassings->back());
      sparePassings->pop_back();
      *spare = *passing;
      m_passings.push_back(std::move(spare));
    } else {
      m_passings.push_back(std::make_unique<CIntermChrono>(*passing));
    }
  }
  CopyPassingsAside(*this, other);
  m_bRefusesDetections = other.m_bRefusesDetections;
  m_bRankingMark = other.m_bRankingMark;
  m_bOfInterest = other.m_bOfInterest;
  m_rawTime = other.m_rawTime;
  m_wCategory = other.m_wCategory;
  m_bSendResults = other.m_bSendResults;
  m_wBirthYear = other.m_wBirthYear;
  m_wBirthMonth = other.m_wBirthMonth;
  m_wBirthDay = other.m_wBirthDay;
  m_strNation = other.m_strNation;
  m_bPaid = other.m_bPaid;
  m_bInvited = other.m_bInvited;
  m_nSpareFlag = other.m_nSpareFlag;
  m_bQualifiedMark = other.m_bQualifiedMark;
  m_bPublicationAllowed = other.m_bPublicationAllowed;
  m_bTeamSubstitute = other.m_bTeamSubstitute;
  m_wGeneralRank = other.m_wGeneralRank;
  m_wCategoryRank = other.m_wCategoryRank;
  m_wSexRank = other.m_wSexRank;
  m_wTeamRankingValue = other.m_wTeamRankingValue;
  m_gapToFirst = other.m_gapToFirst;
  m_gapToFirstOfSex = other.m_gapToFirstOfSex;
  m_gapToFirstOfCategory = other.m_gapToFirstOfCategory;
  m_nLapsBehindFirst = other.m_nLapsBehindFirst;
  m_nLapsBehindFirstOfSex = other.m_nLapsBehindFirstOfSex;
  m_nLapsBehindFirstOfCategory = other.m_nLapsBehindFirstOfCategory;
  m_gapToPrevious = other.m_gapToPrevious;
  m_nLapsBehindPrevious = other.m_nLapsBehindPrevious;
  m_rankingResults = other.m_rankingResults;
  m_furtherTime = other.m_furtherTime;
  m_wRankingResult = other.m_wRankingResult;
  m_nLapCount = other.m_nLapCount;
  m_strEndPoint = other.m_strEndPoint;
  m_nEndNumber = other.m_nEndNumber;
  m_bDisqualified = other.m_bDisqualified;
  m_bStopped = other.m_bStopped;
  m_bMedicalCertificate = other.m_bMedicalCertificate;
  m_bStarted = other.m_bStarted;
  m_pSponsor = other.m_pSponsor;
  m_splitResults = other.m_splitResults;
  m_handicap = other.m_handicap;
  m_manualPenalty = other.m_manualPenalty;
  m_autoPenalty = other.m_autoPenalty;
  m_userFields = other.m_userFields;
  m_dPointsValue = other.m_dPointsValue;
  m_wholeCumulation = other.m_wholeCumulation;
  if (!withoutStages) {
    m_stageResults = other.m_stageResults;
    m_stageCounters = other.m_stageCounters;
  }
  // Runs also when only this runner has details: the other's are then empty, and copying them
  // clears the old texts. When neither has any, no record is made. CopyTexts keeps this runner's
  // m_aside, so what CopyPassingsAside left there survives.
  if (m_pDetails || other.m_pDetails) EditDetails().CopyTexts(other.Details());
}

void CRunner::TrimTexts() {
  for (std::string* text : {&m_strLastName, &m_strFirstName, &m_strNation}) TrimBlanks(*text);
  if (m_pDetails) {
    for (LazyText* text : m_pDetails->TypedTexts()) {
      // Edit gives write access, so texts that hold nothing are passed over instead of being
      // opened for no reason.
      if (!text->IsHeld()) continue;
      TrimBlanks(text->Edit());
      text->Tidy();
    }
  }
  if (m_userFields.IsEmpty()) return;
  for (auto& entry : m_userFields.EditEntries()) TrimBlanks(entry.second);
  // Comes after the trimming, so a field that held only blanks loses its entry too.
  m_userFields.EraseIf([](const std::string& field) { return field.empty(); });
}

// --- Base archive record ------------------------------------------------------------------------

void CRunner::SerializeBase(platform::Archive& ar, uint16_t fileVersion) {
  // Storing also changes the runner: names are cleaned and tabs in the address lines and the town
  // become blanks in memory, not only in the file. The reading half must take the values in the
  // same order and widths, as nothing in the record marks where a value begins.
  if (ar.IsStoring()) {
    CleanName(m_strLastName);
    CleanName(m_strFirstName);
    ar << m_strLastName << m_strFirstName;
    // The sex takes the low byte and the of-interest mark the high one: sex 1 with the mark gives
    // 0x0101. The mark is reduced to 0 or 1 first.
    const uint16_t sexWord =
        static_cast<uint16_t>((m_wSex & 0xFF) | ((m_bOfInterest != 0 ? 1 : 0) << 8));
    ar << sexWord << m_nBib;
    // The 40 added tells the reader which layout follows: category 3 is stored as 43, and values
    // below 40 are left to older records.
    ar << static_cast<uint16_t>(m_wCategory + 40);
    if (m_pDetails) {
      for (LazyText* text :
           {&m_pDetails->m_strAddress1, &m_pDetails->m_strAddress2, &m_pDetails->m_strTown}) {
        if (text->find('\t') != std::string::npos) ReplaceChar(text->Edit(), '\t', ' ');
      }
    }
    // Taken after the tabs were replaced, so the cleaned texts are the ones written.
    const CRunnerDetails& details = Details();
    ar << details.m_strLicense << m_wBirthYear;
    ar << details.m_strAddress1 << details.m_strAddress2 << details.m_strZipCode
       << details.m_strTown;
    m_rawTime.Serialize(ar);
    return;
  }

  for (std::string* name : {&m_strLastName, &m_strFirstName}) {
    ar >> *name;
    CleanName(*name);
    // Runs after the blanks are trimmed, and takes no-break spaces off both ends only; those
    // inside a name stay.
    TrimChar(*name, kNoBreakSpace);
  }
  uint16_t sexWord = 0;
  ar >> sexWord;
  m_bOfInterest = sexWord >> 8;
  // Kept aside until the end, where the file version decides how to read it.
  const uint8_t sexByte = static_cast<uint8_t>(sexWord & 0xFF);
  // Older files hold the bib in 16 bits. Reading the wrong width would shift every value that
  // follows.
  if (fileVersion < 0xEF67) {
    uint16_t bib = 0;
    ar >> bib;
    SetRunnerBib(*this, bib);
  } else {
    int32_t bib = 0;
    ar >> bib;
    SetRunnerBib(*this, bib);
  }
  uint16_t category = 0;
  ar >> category;
  // The stored number gives both category and layout. Below 20 it is the category itself and no
  // texts follow; 20 to 39 means the category plus 19, so 25 is category 6; from 40 on it is the
  // category plus 40, so 43 is category 3.
  if (category < 20) {
    // The oldest records end here but for the raw time.
    m_wCategory = category;
  } else {
    m_wCategory = static_cast<uint16_t>(category < 40 ? category - 19 : category - 40);
    std::string text;
    ar >> text >> m_wBirthYear;
    SetDetail(&CRunnerDetails::m_strLicense, std::move(text));
    // Two-digit years are taken as 19xx, so 85 becomes 1985. A year of 0 means unknown and stays.
    if (m_wBirthYear >= 1 && m_wBirthYear <= 99) m_wBirthYear += 1900;
    for (LazyText CRunnerDetails::*field :
         {&CRunnerDetails::m_strAddress1, &CRunnerDetails::m_strAddress2,
          &CRunnerDetails::m_strZipCode, &CRunnerDetails::m_strTown}) {
      ar >> text;
      // The zip code loses its quote marks; the other three texts have their tabs made blanks, as
      // on storing.
      if (field == &CRunnerDetails::m_strZipCode) {
        RemoveChars(text, "\"'");
      } else {
        ReplaceChar(text, '\t', ' ');
      }
      SetDetail(field, std::move(text));
    }
  }
  // The raw time closes the record in every layout, so it is read outside the branches.
  m_rawTime.Serialize(ar);
  // Files before 0xEF75 coded the sex the other way round.
  if (fileVersion < 0xEF75) {
    // 0 becomes 1 and any other value becomes 0.
    m_wSex = sexByte == 0 ? 1 : 0;
  } else {
    m_wSex = sexByte;
  }
}

// --- User fields --------------------------------------------------------------------------------

std::string CRunner::GetUserFieldsText() const {
  static constexpr char kSeparators[] = {kUserFieldSeparator, 0};
  std::string text;
  // Every field is written with its separator, the empty ones too, so that SetUserFieldsFromText
  // can tell the index by counting.
  for (size_t i = 0; i < m_userFields.size(); ++i) {
    AppendWithoutSeparators(text, m_userFields[i], kSeparators);
    text += kUserFieldSeparator;
  }
  return text;
}

void CRunner::SetUserFieldsFromText(std::string_view text) {
  // Fields the text does not reach end up empty rather than keeping their old value.
  m_userFields.Clear();
  // Field by field in place: a file's runners mostly leave every field empty, and then nothing
  // is made.
  for (size_t i = 0; i < m_userFields.size() && !text.empty(); ++i) {
    const size_t cut = text.find(kUserFieldSeparator);
    // Without a further separator `cut` is npos, and substr then takes the whole rest; the loop
    // ends after that field. The fields "a", "" and "c" set indexes 0 and 2 and leave 1 without an
    // entry.
    const std::string_view field = text.substr(0, cut);
    if (!field.empty()) m_userFields[i] = std::string(field);
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
}

std::string CRunner::GetUserField(int index) const {
  if (index < 0 || index >= kUserFieldCount) return {};
  return m_userFields[static_cast<size_t>(index)];
}

std::string CRunner::GetUserFieldByLabel(std::string_view label) const {
  return GetUserField(FindUserFieldIndex(label));
}

void CRunner::SetUserField(int index, std::string_view text) {
  if (index < 0 || index >= kUserFieldCount) return;
  // An empty text removes the entry instead of storing an empty one, which keeps IsEmpty
  // meaningful for TrimTexts.
  if (text.empty())
    m_userFields.Erase(static_cast<size_t>(index));
  else
    m_userFields[static_cast<size_t>(index)] = std::string(text);
}

int32_t CRunner::GetUserFieldInt(int index) const {
  int32_t value = 0;
  if (index < 0 || index >= kUserFieldCount) return 0;
  // Only the number at the start counts: "12 km" gives 12 and "abc" gives 0. The caller cannot
  // tell a stored 0 from a text without a number.
  return ReadInt(m_userFields[static_cast<size_t>(index)], value) ? value : 0;
}

int32_t CRunner::GetUserFieldIntByLabel(std::string_view label) const {
  return GetUserFieldInt(FindUserFieldIndex(label));
}

void CRunner::SetUserFieldInt(int index, int32_t number) {
  SetUserField(index, std::to_string(number));
}

// The text to show for a field. When the runner has a race, certain labels stand for values
// computed from it, and these win over the stored text; any other label, or a runner without a
// race, gives the stored text as GetUserField does.
std::string CRunner::GetUserFieldText(int index, bool wholeSeconds) const {
  if (index < 0 || index >= kUserFieldCount) return {};
  auto timeText = [wholeSeconds](const CChrono& time) -> std::string {
    // An unset time shows as nothing rather than as zero.
    if (!time.IsSet()) return {};
    return wholeSeconds ? time.FormatHMS() : time.Format();
  };
  const std::string& label = OriDescs()[static_cast<size_t>(index)].m_strLabel;
  if (m_pCourse != nullptr) {
    if (EqualsNoCase(label, m_pCourse->m_strLastLoopLabel)) return timeText(GetLastLapTime(""));
    if (EqualsNoCase(label, m_pCourse->m_strBackyardTimeLabel)) {
      CChrono total;
      const int32_t passings = CountPassings(-1);
      // Each passing but the last counts as one full loop interval, whatever the runner really
      // took, and the last lap counts with its own time. With 4 passings and an interval of one
      // hour, the total is 3 hours plus the last lap.
      for (int32_t i = 1; i < passings; ++i) total = total + m_pCourse->m_loopInterval;
      return timeText(total + GetLastLapTime(""));
    }
    if (EqualsNoCase(label, "Det.Points")) return std::to_string(GetDetectionPoints("", true));
    // A "$" before the label asks for the time of the race's split of that name. Results and
    // splits are matched by index, so both must keep the same order. When no split has the name,
    // the stored text is returned.
    if (!label.empty() && label[0] == '$') {
      const std::string_view split = std::string_view(label).substr(1);
      for (size_t i = 0; i < m_pCourse->m_splits.size(); ++i) {
        if (EqualsNoCase(m_pCourse->m_splits[i].m_strLabel, split)) {
          return timeText(m_splitResults[i].m_time);
        }
      }
    }
  }
  return m_userFields[static_cast<size_t>(index)];
}

CChrono CRunner::GetPersonalBestTime() const {
  CChrono time;
  const std::string text = GetUserFieldByLabel("PBT");
  // A text that does not parse gives an unset time, so callers need only test IsSet.
  if (text.empty() || !time.ParseHundredths(text)) time.Clear();
  return time;
}

// --- Categories ---------------------------------------------------------------------------------

const CCategoryTable& CRunner::GetCategoryTable(const CCategoryTable& table) const {
  // The race chooses the table, given the caller's as argument; without a race the caller's is
  // used. The category lookups here all pass through this, so a runner's name, abbreviation and
  // ranking category come from the same table.
  return m_pCourse != nullptr ? m_pCourse->GetCategories(table) : table;
}

std::string CRunner::GetCategoryName(const CCategoryTable& table) const {
  return GetCategoryTable(table).GetName(m_wSex, m_wCategory);
}

std::string CRunner::GetCategoryAbbreviation(const CCategoryTable& table) const {
  return GetCategoryTable(table).GetAbbreviation(m_wSex, m_wCategory);
}

int32_t CRunner::GetRankingCategory(const CCategoryTable& table) const {
  const int32_t ranking = GetCategoryTable(table).GetRankingCategory(m_wSex, m_wCategory);
  // -1 means the table names no separate ranking category; the runner is then ranked in its own.
  return ranking != -1 ? ranking : m_wCategory;
}

std::string CRunner::GetRankingCategoryName(const CCategoryTable& table) const {
  return GetCategoryTable(table).GetName(m_wSex, GetRankingCategory(table));
}

std::string CRunner::GetRankingCategoryAbbreviation(const CCategoryTable& table) const {
  return GetCategoryTable(table).GetAbbreviation(m_wSex, GetRankingCategory(table));
}

int32_t CRunner::GetCategoryChoice(bool ranking, const CCategoryTable& table) const {
  return ranking ? GetRankingCategory(table) : m_wCategory;
}

std::string CRunner::GetCategoryNameChoice(bool ranking, const CCategoryTable& table) const {
  return ranking ? GetRankingCategoryName(table) : GetCategoryName(table);
}

std::string CRunner::GetCategoryAbbreviationChoice(bool ranking,
                                                   const CCategoryTable& table) const {
  return ranking ? GetRankingCategoryAbbreviation(table) : GetCategoryAbbreviation(table);
}

// Stores the two texts as they are now. A later change of sex, category or table does not reach
// them, so they must be cached again or cleared with ClearCategoryTexts.
void CRunner::CacheCategoryTexts(const CCategoryTable& table) {
  SetDetail(&CRunnerDetails::m_strCategoryName, GetCategoryName(table));
  SetDetail(&CRunnerDetails::m_strCategoryAbbreviation, GetCategoryAbbreviation(table));
}

void CRunner::ClearCategoryTexts() {
  if (!m_pDetails) return;
  m_pDetails->m_strCategoryName.clear();
  m_pDetails->m_strCategoryAbbreviation.clear();
}

namespace {

// The first category of the sex that holds the birth year; -1 when none does.
int32_t FindBirthYearCategory(const CCategoryTable& table, uint16_t sex, int32_t year) {
  for (int i = 0; i < CCategoryTable::kCategoryCount; ++i) {
    const int32_t first = table.GetYearFrom(sex, i);
    const int32_t last = table.GetYearTo(sex, i);
    // A category with both years at 0 has no range and would otherwise accept everybody.
    if (first == 0 && last == 0) continue;
    // One year at 0 leaves that side open: from 0 to 1960 holds 1960 and everything before it.
    // Both ends are included, and where ranges overlap the lower index wins.
    if ((first != 0 ? first : -14000) <= year && year <= (last != 0 ? last : 14000)) return i;
  }
  return -1;
}

}  // namespace

// Returns -1 when there is nothing to check (the table does not use birth years, or the year is
// unknown), 0 when the category fits, 1 when another category fits, and 2 when none holds the
// year.
int32_t CRunner::CheckCategory(const CCategoryTable& table) const {
  const CCategoryTable& used = GetCategoryTable(table);
  if (!used.UseBirthYears() || m_wBirthYear == 0) return -1;
  const int32_t year = m_wBirthYear < 100 ? 1900 + m_wBirthYear : m_wBirthYear;
  const int32_t found = FindBirthYearCategory(used, m_wSex, year);
  if (found < 0) return 2;
  return found == m_wCategory ? 0 : 1;
}

int32_t CRunner::UpdateCategoryFromBirthYear(const CCategoryTable& table) {
  // Only the answer 1 goes on. It guarantees that the search below finds a category, so its -1
  // never reaches the unsigned cast.
  if (CheckCategory(table) != 1) return 0;
  const int32_t year = m_wBirthYear < 100 ? 1900 + m_wBirthYear : m_wBirthYear;
  m_wCategory = static_cast<uint16_t>(FindBirthYearCategory(GetCategoryTable(table), m_wSex, year));
  return 1;
}

// --- Times --------------------------------------------------------------------------------------

CChrono CRunner::GetOfficialTime() const {
  // Most runners have neither: the ranking reads this for every runner after every detection.
  if (!m_rawTime.IsSet() || (!m_handicap.IsSet() && !m_manualPenalty.IsSet())) return m_rawTime;
  // With a raw time of 10:30:00, a handicap of 5 minutes and a manual penalty of 2 minutes, the
  // official time is 10:27:00. The automatic penalty plays no part here.
  return m_rawTime - m_handicap + m_manualPenalty;
}

void CRunner::SetOfficialTime(const CChrono& time) {
  // The inverse of GetOfficialTime: 10:27:00 with the same 5 and 2 minutes stores 10:30:00.
  // Handicap and penalty must be set first; changing them later moves the official time.
  m_rawTime = time + m_handicap - m_manualPenalty;
}

// Unlike the official time, this leaves the manual penalty out; SetCompensatedTime is its inverse.
CChrono CRunner::GetCompensatedTime() const { return m_rawTime - m_handicap; }

void CRunner::SetCompensatedTime(const CChrono& time) { m_rawTime = time + m_handicap; }

bool CRunner::HasOfficialTime() const { return m_pCourse != nullptr && GetOfficialTime().IsSet(); }

// Forgets what was measured and the ranks that came from it. Handicap, penalties and the stopped
// and disqualified marks stay, so they apply to the next raw time.
void CRunner::ClearTimes() {
  m_rawTime.Clear();
  m_passings.clear();
  ForgetPassingsAside(*this);
  m_wholeCumulation.Reset();
  m_stageResults.Clear();
  m_stageCounters.Clear();
  m_nLapCount = 0;
  m_strEndPoint.clear();
  ClearRanks();
}

// Clears the three ranks with their gaps and laps behind. The team ranking value and the stored
// ranking results are not touched.
void CRunner::ClearRanks() {
  m_wGeneralRank = 0;
  m_wCategoryRank = 0;
  m_wSexRank = 0;
  m_gapToFirst.Clear();
  m_gapToFirstOfSex.Clear();
  m_gapToFirstOfCategory.Clear();
  m_gapToPrevious.Clear();
  m_nLapsBehindFirst = 0;
  m_nLapsBehindFirstOfSex = 0;
  m_nLapsBehindFirstOfCategory = 0;
  m_nLapsBehindPrevious = 0;
}

// Whole minutes since the race's start, rounded down: 3599 seconds give 59. The 0 also stands for
// a runner who is not classified, a race not started, or an official time before the start.
int32_t CRunner::GetRaceMinutes() const {
  if (m_pCourse == nullptr || !m_pCourse->HasStartTime() || !IsClassified()) return 0;
  const CChrono official = GetOfficialTime();
  if (official < m_pCourse->m_startTime) return 0;
  return static_cast<int32_t>((official - m_pCourse->m_startTime).GetSeconds() / 60.0);
}

// --- Status -------------------------------------------------------------------------------------

bool CRunner::IsClassified() const {
  // HasOfficialTime is false without a race, so callers may use m_pCourse freely once this
  // returned true.
  return m_bStopped == 0 && m_bDisqualified == 0 && HasOfficialTime();
}

bool CRunner::IsArrived(bool useMaximum) const {
  if (!IsClassified()) return false;
  // Without detectors there is no passing to look at, and an official time is enough.
  if (!m_pCourse->HasDetectors()) return true;
  const CDozDetector* detector = nullptr;
  int32_t count = 0;
  bool isArrival = false;
  // Also fills `detector` and `count`. A null result must be handled first, because `detector` may
  // then still be null.
  if (FindArrivalPassing(&detector, count, isArrival) == nullptr) return false;
  if (detector->IsArrival()) return true;
  if (detector->IsLapDetector()) {
    // On a lap detector the runner has arrived once its count reaches the detector's minimum, or
    // its maximum when the caller asks for that. With a minimum of 3 and a maximum of 5, 4
    // passings count only for useMaximum false.
    return count >= (useMaximum ? detector->m_nMaxPassings : detector->m_nMinPassings);
  }
  return false;
}

double CRunner::GetDistanceDone() const {
  if (m_pCourse == nullptr) return 0.0;
  // Without detectors it is all or nothing: the full race distance with an official time, else 0.
  if (!m_pCourse->HasDetectors()) return HasOfficialTime() ? m_pCourse->m_dDistance : 0.0;
  const CDozDetector* detector = nullptr;
  int32_t count = 0;
  bool isArrival = false;
  if (FindArrivalPassing(&detector, count, isArrival) == nullptr) return 0.0;
  if (detector->IsArrival()) return m_pCourse->m_dDistance;
  // Short of the arrival, the detector tells the distance that belongs to this number of passings.
  return detector->GetPassageDistance(count);
}

// Runs through the conditions that exclude a runner, then compares the time since the start with
// the limit of its category and sex. The manual mark is read last, so it cannot make up for a
// missing limit, another nation or a runner who is not classified.
bool CRunner::IsQualified(std::string_view nation) const {
  if (m_pCourse == nullptr) return false;
  // The nations are compared only when both are known; an empty one on either side excludes
  // nobody.
  if (!m_strNation.empty() && !nation.empty() && m_strNation != nation) return false;
  if (m_bDisqualified != 0 || m_bStopped != 0) return false;
  if (m_pCourse->IsTimedFromDetector() || !m_pCourse->IsToArrival()) return false;
  // Guards the table access on the next line, whose rows hold one limit for each of three sexes.
  if (m_wCategory >= m_pCourse->m_qualifyingTimes.size() || m_wSex >= 3) return false;
  const CChrono& limit = m_pCourse->m_qualifyingTimes[m_wCategory][m_wSex];
  if (!m_pCourse->HasStartTime() || !limit.IsSet() || !IsClassified()) return false;
  const CChrono official = GetOfficialTime();
  if (official < m_pCourse->m_startTime) return false;
  const CChrono elapsed = official - m_pCourse->m_startTime;
  if (elapsed <= limit) {
    // Within the limit a licence is still required, and the manual mark does not replace it.
    if (Details().m_strLicense.empty()) return false;
    if (m_pTeam != nullptr) {
      const std::string& code = m_pTeam->m_strFedCode;
      // A club code of more than three characters ending in "999" marks an individual licence:
      // "012999" does, "999" alone does not. These runners qualify only when the setting allows
      // it.
      const bool individual = code.size() > 3 && code.compare(code.size() - 3, 3, "999") == 0;
      if (individual && !GetSettingBool("Settings", "BQualifIndLicensed", false)) return false;
    }
    return true;
  }
  // Reached only by runners slower than the limit: the mark can still qualify them.
  return m_bQualifiedMark != 0;
}

// --- Birth date ---------------------------------------------------------------------------------

std::string CRunner::GetBirthYearText() const {
  return m_wBirthYear == 0 ? std::string() : Format04(m_wBirthYear);
}

std::string CRunner::GetBirthYearTwoDigits() const {
  // The last two digits, with a leading zero: 2005 gives "05".
  return m_wBirthYear == 0 ? std::string() : Format02(m_wBirthYear % 100);
}

std::string CRunner::GetBirthDateText(bool dayFirst, char separator) const {
  if (m_wBirthYear == 0) return {};
  if (m_wBirthMonth == 0) return Format04(m_wBirthYear);
  char buffer[64];
  // 5 March 1985 with "/" gives "05/03/1985" with the day first and "03/05/1985" otherwise. The
  // width of 2 is a minimum, so the year is printed in full.
  std::snprintf(buffer, sizeof(buffer), "%02d%c%02d%c%02d", dayFirst ? m_wBirthDay : m_wBirthMonth,
                separator, dayFirst ? m_wBirthMonth : m_wBirthDay, separator, m_wBirthYear);
  return buffer;
}

std::string CRunner::FormatBirthDate(std::string_view mask) const {
  if (m_wBirthYear == 0) return {};
  if (m_wBirthMonth == 0) return Format04(m_wBirthYear);
  std::string text(mask);
  // Both the English and the French letters are accepted, so "DD.MM.YYYY" and "JJ.MM.AAAA" give
  // the same text. The inserted digits cannot match a later pattern.
  ReplaceAll(text, "YYYY", Format04(m_wBirthYear));
  ReplaceAll(text, "AAAA", Format04(m_wBirthYear));
  ReplaceAll(text, "MM", Format02(m_wBirthMonth));
  ReplaceAll(text, "DD", Format02(m_wBirthDay));
  ReplaceAll(text, "JJ", Format02(m_wBirthDay));
  return text;
}

std::string CRunner::GetBirthDateIso() const {
  if (m_wBirthYear == 0) return {};
  if (m_wBirthMonth == 0) return Format04(m_wBirthYear);
  // Year first with fixed widths, so that these texts sort in date order.
  return Format04(m_wBirthYear) + "-" + Format02(m_wBirthMonth) + "-" + Format02(m_wBirthDay);
}

std::string CRunner::GetBirthDateIsoText() const { return GetBirthDateIso(); }

// --- Names, team, nation, bib -------------------------------------------------------------------

std::string CRunner::GetLastNameText(bool mask) const {
  // Masking needs both: the caller asks for it and the runner has not allowed publication.
  return (mask && m_bPublicationAllowed == 0) ? Masked(m_strLastName) : m_strLastName;
}

std::string CRunner::GetFirstNameText(bool mask) const {
  return (mask && m_bPublicationAllowed == 0) ? Masked(m_strFirstName) : m_strFirstName;
}

std::string CRunner::GetFullName(bool mask) const {
  return GetLastNameText(mask) + " " + GetFirstNameText(mask);
}

std::string CRunner::GetFullNameFirstLast(bool mask) const {
  // A first name of "-" stands for none and is left out here; GetFullName keeps it.
  if (m_strFirstName == "-") return GetLastNameText(mask);
  return GetFirstNameText(mask) + " " + GetLastNameText(mask);
}

// Builds a key from the names; bit 2 of the options adds the sex, bit 1 the birth date, and 3 adds
// both in that order. With options 0, "De La Tour" and "Anne-Lise" give "DELATOUR_ANNELISE".
std::string CRunner::GetFileBaseName(int32_t options) const {
  std::string key = m_strLastName + "_" + m_strFirstName;
  if ((options & 2) != 0) key += "_" + GetSexLabel(m_wSex);
  if ((options & 1) != 0) key += "_" + GetBirthDateText(true, '/');
  // Done once all parts are joined, so the sex label and date text are treated like the names.
  MakeUpperNoAccent(key);
  RemoveChars(key, ".-'\" ");
  return key;
}

std::string CRunner::GetTeamName() const {
  return m_pTeam != nullptr ? m_pTeam->m_strName : GetIndividualString();
}

std::string CRunner::GetRegionCode() const {
  // The runner's own zip code comes before the team's region: "75011" gives "75". The team is
  // asked only when the zip code is empty.
  if (!Details().m_strZipCode.empty()) return Details().m_strZipCode.substr(0, 2);
  std::string region;
  if (m_pTeam != nullptr) m_pTeam->GetRegionCode(region);
  return region;
}

std::string CRunner::GetTeamNameWithRegion() const {
  const std::string region = GetRegionCode();
  if (region.empty()) return GetTeamName();
  return "[" + region + "] " + GetTeamName();
}

int32_t CRunner::GetBibInRace() const {
  // The bib must be strictly above the offset, so the result is at least 1: with an offset of
  // 1000, bib 1012 gives 12, while 1000 and 900 stay as they are.
  if (m_pCourse != nullptr && m_pCourse->m_nBibOffset > 0 && m_pCourse->m_nBibOffset < m_nBib) {
    return m_nBib - m_pCourse->m_nBibOffset;
  }
  return m_nBib;
}

std::string CRunner::GetBibText() const { return FormatBibText(m_nBib); }

// The full bib without the race's offset taken off, unlike GetBibText. Three digits are a minimum:
// 7 gives "007" after the prefix, 1012 stays "1012".
std::string CRunner::GetRawBibText() const {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%03d", m_nBib);
  return g_strBibPrefix + buffer;
}

// Formats any number, not only this runner's bib, but with the offset of this runner's race and by
// the same rule as GetBibInRace.
std::string CRunner::FormatBibText(int32_t number) const {
  if (m_pCourse != nullptr && m_pCourse->m_nBibOffset > 0 && m_pCourse->m_nBibOffset < number) {
    number -= m_pCourse->m_nBibOffset;
  }
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%03d", number);
  return g_strBibPrefix + buffer;
}
