/*
 * Follows each time from the moment it is taken until its detection has left on the link.
 * AddTimeEntry makes a record the times list owns; AssignBib gives it a bib, hands it over to the
 * recorded detections and writes it to the run file; MarkSent then drops the entry while the
 * record stays recorded. ReturnUnsentLines goes the other way and lists a sent record again. An
 * empty bib is what tells a time from a detection throughout, and entries stay in the order of
 * their numbers.
 */
#include "timer/capture.h"

#include <algorithm>
#include <cstdio>

#include "platform/file_append.h"
#include "timer/timer_services.h"
#include "timer/trace_log.h"

namespace vantorix {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The cast matters where char is signed: the bytes of an accented letter would be negative there
// and pass for control characters.
bool IsControlOrBlank(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7F;
}

}  // namespace

CCapture::CCapture(CRecordedDetections& recorded) : m_recorded(recorded) {}

CCapture::~CCapture() = default;

// The rollover works on the formatted text, not on the clock reading, because only the local time
// of day may be counted on. With 2 days, "01:03:07.45" is parsed as 3787 seconds, "48:0:0.0" adds
// 172800, and the sum is written as "49:03:07.45".
std::string CCapture::TakeTimeText(int32_t days) const {
  CChrono now;
  now.SetNow();
  if (m_clockOffset.IsSet()) now = now.Add(m_clockOffset);
  const std::string timeOfDay = now.FormatTimeOfDay();
  if (days <= 0) return timeOfDay;
  // One day after the start, 1:03:07.45 in the morning is 25:03:07.45.
  CChrono duration;
  CChrono shift;
  if (!duration.Parse(timeOfDay) || !shift.Parse(std::to_string(days * 24) + ":0:0.0"))
    return timeOfDay;
  return duration.Add(shift).FormatDuration();
}

std::string CCapture::FormatTimeEntry(const CDozResult& record) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", static_cast<int>(record.m_nNumber));
  std::string text = std::string(number) + "> " + record.m_strTime;
  if (!record.m_strBib.empty()) text += "  n°" + record.m_strBib;
  return text;
}

// The number comes from a counter that deleting an entry does not turn back, so a number is not
// given twice until ForgetAllDetections. Appending the highest number last keeps the list in
// number order, which ReturnUnsentLines needs.
int32_t CCapture::AddTimeEntry(std::string timeText) {
  auto record = std::make_unique<CDozResult>();
  record->m_strTime = std::move(timeText);
  record->m_strDetector = m_strDetectorId;
  record->m_nNumber = m_nSequence++;
  Entry entry;
  // Taken before the move below empties the pointer; the record itself stays at the same address
  // when the vector grows or the ownership changes.
  entry.record = record.get();
  entry.owned = std::move(record);
  m_entries.push_back(std::move(entry));
  return GetEntryCount() - 1;
}

int32_t CCapture::FindUnassignedTime() const {
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (m_entries[i].record->m_strBib.empty()) return static_cast<int32_t>(i);
  return -1;
}

int32_t CCapture::FindPendingDetection() const {
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (!m_entries[i].record->m_strBib.empty()) return static_cast<int32_t>(i);
  return -1;
}

int32_t CCapture::CountPendingDetections() const {
  int32_t count = 0;
  for (const Entry& entry : m_entries)
    if (!entry.record->m_strBib.empty()) ++count;
  return count;
}

// What comes back is the trimmed text, not the number read from it: " 12abc " gives "12abc".
// "abc", "0", "-5", "+" and "12 a" are all refused.
std::optional<std::string> CCapture::CheckBibText(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (text.empty() || text.size() > kMaxBibText) return std::nullopt;
  if (std::any_of(text.begin(), text.end(), IsControlOrBlank)) return std::nullopt;
  // A decimal number above 0 first, as "%d" reads it, within 32 bits.
  size_t at = 0;
  if (text[at] == '+') ++at;
  int64_t value = 0;
  const size_t first = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at] - '0');
    // Tested after each digit, so the value is at most 2147483647 before it is multiplied again
    // and cannot overflow its 64 bits, however many digits follow.
    if (value > INT32_MAX) return std::nullopt;
    ++at;
  }
  if (at == first || value <= 0) return std::nullopt;
  return std::string(text);
}

bool CCapture::IsBibRecorded(std::string_view bib) const { return m_recorded.IsBibRecorded(bib); }

// An index outside the list throws, a negative one too, since it turns into a huge unsigned
// number.
const CDozResult& CCapture::AssignBib(int32_t index, std::string bib) {
  Entry& entry = m_entries.at(Index(index));
  CDozResult& record = *entry.record;
  record.m_strBib = std::move(bib);
  // Only the first bib moves the record to the recorded detections. An entry that already had one
  // has nothing left to hand over: its bib is replaced and a further line is written to the run
  // file.
  if (entry.owned) m_recorded.AddRecordedDetection(std::move(entry.owned));
  WriteRunFileLine(record);
  return record;
}

// The index must be that of an entry with a bib, such as FindPendingDetection gives: erasing a
// time without bib would destroy its record, which the entry still owns. The flag is set first
// because the iterator is no longer valid after the erase.
void CCapture::MarkSent(int32_t index) {
  const auto at = m_entries.begin() + static_cast<std::ptrdiff_t>(index);
  at->record->m_nSent = 1;
  m_entries.erase(at);
}

int32_t CCapture::RemoveTimeEntry(int32_t index) {
  if (index < 0 || Index(index) >= m_entries.size()) return -1;
  const size_t count = m_entries.size();
  // Moved out before the erase, so the record can still be reached below and a time without bib
  // lives until the function returns.
  Entry entry = std::move(m_entries[Index(index)]);
  m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
  // A detection not sent yet leaves the recorded ones: its bib is free again.
  if (!entry.owned) static_cast<void>(m_recorded.RemoveRecordedDetection(entry.record));
  if (count <= 1) return -1;
  // The next entry slides into the place of the deleted one. Of three entries, deleting index 1
  // selects 1 again, and deleting index 2, the last, selects 1.
  return Index(index) < m_entries.size() ? index : index - 1;
}

// A line is matched by building the command of each sent record again and comparing the texts.
// Clearing the sent flag also takes the record out of the search, so two equal lines bring back
// two different records if there are two.
int32_t CCapture::ReturnUnsentLines(const std::vector<std::string>& lines) {
  int32_t returned = 0;
  auto lock = m_recorded.LockRecordedDetections();
  for (const std::string& line : lines) {
    for (int32_t i = 0; CDozResult* record = m_recorded.GetAt(i); ++i) {
      // Only a detection that left and is no longer listed: one already listed is sent again
      // anyway, and the server answers a second copy as unchanged.
      if (record->m_nSent == 0 || DetectionCommand(*record) != line) continue;
      record->m_nSent = 0;
      // Goes before the first entry with a higher number: 5 coming back to a list of 4 and 7 lands
      // between them. The new entry owns nothing, as the record never left the recorded
      // detections.
      const auto at = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
        return e.record->m_nNumber > record->m_nNumber;
      });
      Entry entry;
      entry.record = record;
      m_entries.insert(at, std::move(entry));
      ++returned;
      break;
    }
  }
  return returned;
}

// The count covers the recorded detections, sent or not, but not the times without bib that are
// deleted too. The entries go first because they point into the recorded list.
int32_t CCapture::ForgetAllDetections() {
  const int32_t count = m_recorded.CountRecordedDetections();
  m_entries.clear();
  m_recorded.ClearRecordedDetections();
  m_nSequence = 1;
  return count;
}

std::string CCapture::DetectionCommand(const CDozResult& record) {
  return "AddDozClock(" + FormatDetectionRecord(record) + ")";
}

// The old file is let go before the new one is tried, so after a failure no file is in use and the
// same path can be tried again by a later call.
void CCapture::OpenRunDetectionFile(const std::string& path) {
  if (!m_strRunFile.empty() && m_strRunFile == path) return;
  m_strRunFile.clear();
  m_bRunFileErrorLogged = false;
  LogLine(0,
          std::string(LangText("Détections sauvegardées sous ", "Incoming detections saved in ")) +
              path);
  // Appending nothing tests whether the file can be opened without adding to it.
  if (!platform::AppendToFile(path, "")) {
    LogLine(0, std::string(LangText("Erreur ouverture fichier de détections : ",
                                    "Error opening detection file : ")) +
                   path);
    return;
  }
  m_strRunFile = path;
}

void CCapture::WriteRunFileLine(const CDozResult& record) {
  if (m_strRunFile.empty()) return;
  // The record lands whole or not at all: after a full disk the file holds whole lines only.
  if (platform::AppendToFile(m_strRunFile, FormatDetectionRecord(record) + "\n")) {
    m_bRunFileErrorLogged = false;  // the next failure is told again
    return;
  }
  // Once until a record lands again: a full disk would otherwise fill the traces too.
  if (m_bRunFileErrorLogged) return;
  m_bRunFileErrorLogged = true;
  LogAlert(std::string(LangText("Erreur d'écriture du fichier de détections : ",
                                "Error writing detection file : ")) +
               m_strRunFile,
           false);
}

std::string CCapture::CounterText(int32_t count) {
  if (count <= 0) return LangText("Aucune détection enregistrée", "No recorded detection");
  const char* s = count > 1 ? "s" : "";
  if (g_bLangFR) return std::to_string(count) + " détection" + s + " enregistrée" + s;
  return std::to_string(count) + " detection" + s + " recorded";
}

// The counter and the export and forget buttons go by the recorded detections, so a time without
// bib does not count. The times list and its button are off while the moment the bib is entered
// serves as the time.
CCaptureControls CCapture::GetControls(bool timesSelection,
                                       std::string_view captionTemplate) const {
  CCaptureControls c;
  const int32_t count = m_recorded.CountRecordedDetections();
  c.m_bExportEnabled = c.m_bForgetEnabled = count > 0;
  c.m_strCounter = CounterText(count);
  c.m_bTimesEnabled = c.m_bPushTimeEnabled = !m_bUseDozInputTime;
  c.m_bDeleteEnabled = timesSelection;
  c.m_strRecordCaption = std::string(captionTemplate) +
                         LangText("\n[détecteur : ", "\n[detector: ") + m_strDetectorId + "]";
  return c;
}

}  // namespace vantorix
