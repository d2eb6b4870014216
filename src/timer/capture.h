#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "timer/chrono.h"
#include "timer/doz_result.h"

// The capture of the timing program, without its window: the times list (times taken and
// detections not yet sent), the bibs given to them, the sequence numbers, the run detection
// file every detection is written to, and what the capture's controls show. The main window
// reads and changes it on the user-interface thread only.

namespace vantorix {

/// The bib edit takes at most this many characters: the record line stays short.
inline constexpr size_t kMaxBibText = 15;

/// What the capture's controls show (RefreshCaptureControls).
struct CCaptureControls {
  bool m_bExportEnabled = false;   ///< 1016
  bool m_bForgetEnabled = false;   ///< 1011
  std::string m_strCounter;        ///< label 1017
  bool m_bTimesEnabled = true;     ///< list 1003
  bool m_bPushTimeEnabled = true;  ///< 1001
  bool m_bDeleteEnabled = false;   ///< 1008
  std::string m_strRecordCaption;  ///< the default button 1
};

class CCapture {
 public:
  explicit CCapture(CRecordedDetections& recorded = RecordedDetectionList());
  CCapture(const CCapture&) = delete;
  CCapture& operator=(const CCapture&) = delete;
  ~CCapture();

  // Settings the capture follows (the window sets them at start and after the configuration).
  void SetUseDozInputTime(bool on) { m_bUseDozInputTime = on; }
  bool GetUseDozInputTime() const { return m_bUseDozInputTime; }
  void SetForbidDuplicates(bool on) { m_bForbidDuplicates = on; }
  bool GetForbidDuplicates() const { return m_bForbidDuplicates; }
  void SetDetectorId(std::string id) { m_strDetectorId = std::move(id); }
  const std::string& GetDetectorId() const { return m_strDetectorId; }
  /// Added to every time taken (unset: nothing added).
  void SetClockOffset(const CChrono& offset) { m_clockOffset = offset; }

  /// The time now plus the clock offset, as the files and the link carry it: the time of day,
  /// or with `days` days of rollover the hours counted on by 24 per day ("25:03:07.45").
  std::string TakeTimeText(int32_t days) const;

  // The times list, oldest first.
  int32_t GetEntryCount() const { return static_cast<int32_t>(m_entries.size()); }
  const CDozResult& GetEntry(int32_t index) const { return *m_entries.at(Index(index)).record; }
  /// "%03d> %s" for a time, "%03d> %s  n°%s" once it has a bib.
  static std::string FormatTimeEntry(const CDozResult& record);
  /// A time taken: a record without bib, the detector id and the next number, appended to the
  /// times list. Its index.
  int32_t AddTimeEntry(std::string timeText);
  /// The first entry without bib; -1 when every entry has one.
  int32_t FindUnassignedTime() const;
  /// The first entry with a bib (a detection not sent); -1 when none.
  int32_t FindPendingDetection() const;
  /// The entries with a bib: detections stored and not sent.
  int32_t CountPendingDetections() const;

  /// The bib as the edit gives it, checked: blanks around it dropped, a number from 1 to
  /// 2147483647 first, letters after it kept ("12abc"), at most kMaxBibText characters. A
  /// blank, tab or control character inside is refused: the tab parts the line's fields and a
  /// blank the fields of the plain detection files, so the server would read another record.
  static std::optional<std::string> CheckBibText(std::string_view text);
  /// Whether this bib was given already (sent or not), byte for byte.
  bool IsBibRecorded(std::string_view bib) const;

  /// Gives the entry's time the bib: it joins the recorded detections and its line is written
  /// to the run detection file. The record.
  const CDozResult& AssignBib(int32_t index, std::string bib);
  /// The entry's detection left on the link: marked sent, its entry leaves the times list.
  void MarkSent(int32_t index);
  /// Deletes the entry (and its detection when it had a bib); the index to select after, -1
  /// when the list is empty.
  int32_t RemoveTimeEntry(int32_t index);
  /// Detection lines ("AddDozClock(...)") the server did not store: their detections come back
  /// into the times list, unsent, in number order. How many came back.
  int32_t ReturnUnsentLines(const std::vector<std::string>& lines);
  /// Deletes every detection and time, numbers start again at 1; the count there was.
  int32_t ForgetAllDetections();

  /// The line the link carries for a detection: "AddDozClock(" + its record + ")".
  static std::string DetectionCommand(const CDozResult& record);

  /// Appends the detections to `path` from now on; nothing when it is the file in use. Logs
  /// the file, and the failure when it cannot be opened (detections are recorded all the same).
  void OpenRunDetectionFile(const std::string& path);
  void CloseRunDetectionFile() { m_strRunFile.clear(); }
  /// The file in use; empty when none is open.
  const std::string& GetRunDetectionFile() const { return m_strRunFile; }

  /// "%d détection%s enregistrée%s", or "Aucune détection enregistrée".
  static std::string CounterText(int32_t count);
  /// What the controls show; `timesSelection` whether list 1003 has a selection,
  /// `captionTemplate` the default button's own caption.
  CCaptureControls GetControls(bool timesSelection, std::string_view captionTemplate) const;

 private:
  struct Entry {
    CDozResult* record = nullptr;
    std::unique_ptr<CDozResult> owned;  ///< the time without bib; the recorded list owns the rest
  };
  size_t Index(int32_t index) const { return static_cast<size_t>(index); }
  void WriteRunFileLine(const CDozResult& record);

  CRecordedDetections& m_recorded;
  std::vector<Entry> m_entries;
  int32_t m_nSequence = 1;
  CChrono m_clockOffset;
  bool m_bUseDozInputTime = true;
  bool m_bForbidDuplicates = true;
  std::string m_strDetectorId = "31";
  std::string m_strRunFile;
  bool m_bRunFileErrorLogged = false;
};

}  // namespace vantorix
