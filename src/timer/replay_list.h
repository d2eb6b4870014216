#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "timer/chrono.h"

// The detections of a detection file as the replay window sends them again: read from the
// run files and export files of the timing program (and any file of the same blank-separated
// layout), sorted by time, each one once. No window here: the replay window shows what this
// gives.

namespace vantorix {

/// A line of a detection file longer than this (without its LF) is refused whole.
inline constexpr size_t kMaxReplayLine = 2047;
/// A word longer than this refuses its line.
inline constexpr size_t kMaxReplayWord = 255;

/// One detection to replay. The timing program's own record, apart from rimbo32's.
class CDetection {
 public:
  virtual ~CDetection() = default;

  /// Reads the line's words: five (number, detector, bib, state, time: a run file's line;
  /// an export line's sixth word is not read), four (number, detector, bib, time) or three
  /// (detector, bib, time). Fewer words, a word over kMaxReplayWord characters or a time that
  /// does not read refuse the line; false leaves the record as it was.
  [[nodiscard]] bool Parse(std::string_view line);
  /// "AddDozClock(1\tsource\tbib\t1\ttime)" with the time in duration form.
  std::string FormatCommand() const;
  /// "%04d\t%s\t%s\t%s": position, source, bib and the time in duration form.
  std::string FormatListText(int32_t position) const;

  /// Same source, bib and time.
  bool operator==(const CDetection& other) const;

  CChrono m_time;
  std::string m_strSource;
  std::string m_strBib;
};

using CDetectionList = std::vector<std::unique_ptr<CDetection>>;

/// What a load of a detection file gave.
struct CReplayLoad {
  bool m_bOpened = false;    ///< the file could be opened
  int32_t m_nAccepted = 0;   ///< lines read into a record
  CDetectionList m_records;  ///< sorted, each detection once
};

/// Reads the file line by line; `progress` hears the texts the window shows while it works
/// ("Chargement\ndétections\n%d" after every 1000 lines read, then the sort, the removal of the
/// doubles and the filling, each with the number of lines read).
CReplayLoad LoadDetectionFile(const std::string& path,
                              const std::function<void(const std::string&)>& progress = {});

/// Sorts by time, earlier first, times not set last, then removes every record equal to one
/// kept before it.
void SortAndDeduplicate(CDetectionList& records);

/// What the replay window's information text and buttons show. An empty optional leaves the
/// control as it is.
struct CReplayStatus {
  std::string m_strText;
  std::optional<bool> m_bPlay;
  bool m_bSendNext = false;
  bool m_bPause = false;
  bool m_bRewind = false;
  std::optional<bool> m_bFrequencyAndList;
};

/// The status for `count` detections listed, the list's selection (-1: none) and the playing
/// flag.
CReplayStatus GetReplayStatus(int32_t count, int32_t selection, bool playing);

}  // namespace vantorix
