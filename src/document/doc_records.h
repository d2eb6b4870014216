#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/chrono.h"
#include "model/cumulation_entry.h"
#include "model/pr_perso.h"
#include "model/pushed_time.h"

class CCourse;
class CTeam;

// Small records that the competition keeps in its lists, or that imports and exports build
// for a while. Each is a plain record: its constructor sets every field.

/// One column choice of the runner text import: the column title, the text in parentheses and
/// the column's position from 1.
class CImportColumnItem {
 public:
  CImportColumnItem() = default;
  CImportColumnItem(std::string title, std::string detail, int32_t column = 0)
      : m_strTitle(std::move(title)), m_strDetail(std::move(detail)), m_nColumn(column) {}

  std::string m_strTitle;
  std::string m_strDetail;
  int32_t m_nColumn = 0;
};

/// One machine address: the dotted IPv4 text and a value.
class CNetInfoItem {
 public:
  CNetInfoItem() = default;
  CNetInfoItem(std::string address, int32_t value) : m_strAddress(std::move(address)), m_nValue(value) {}

  std::string m_strAddress;
  int32_t m_nValue = 0;
};

/// A detector as the text export lists it: its identity and the largest number of passings of
/// any runner there.
class CDetectorExportInfo {
 public:
  explicit CDetectorExportInfo(std::string name = {}) : m_strName(std::move(name)) {}

  std::string m_strName;
  int32_t m_nPassCount = 0;
};

/// A split label as the text export lists it: its index in the races that share it (-1 when
/// it stands at another index in another race) and the first race that has it.
class CIntermExportInfo {
 public:
  explicit CIntermExportInfo(std::string label = {}, const CCourse* race = nullptr)
      : m_strLabel(std::move(label)), m_pRace(race) {}

  std::string m_strLabel;
  int32_t m_nIndex = -1;
  const CCourse* m_pRace = nullptr;
};

/// One detection of a runner in the detection exports.
class CDetection {
 public:
  CDetection() = default;
  CDetection(const CChrono& time, std::string text) : m_time(time), m_strText(std::move(text)) {}

  CChrono m_time;
  std::string m_strText;
};

/// A runner of the detection exports, by the key the caller chose, with its detections in
/// arrival order.
class CTmpRunner {
 public:
  explicit CTmpRunner(int32_t key = 0) : m_nKey(key) {}

  int32_t m_nKey = 0;
  std::vector<std::unique_ptr<CDetection>> m_detections;
};

/// The work arrays of the detection exports hold at most this many runners.
inline constexpr size_t kMaxTmpRunners = 30000;

/// Where each key's entry is, for arrays of many runners: kept by the two functions below.
using TmpRunnerIndex = std::unordered_map<int32_t, size_t>;

/// The entry of `key` among the first `count` entries, appended at `count` (count + 1) when
/// missing; then a detection (time, text) is appended to it. Null, with nothing changed, when
/// the key is new and the array already holds `capacity` entries. With an `index` (kept by
/// these functions alone), the entry is found without walking the array.
CTmpRunner* FindOrAddTmpRunner(int32_t key, const CChrono& time, const std::string& text,
                               std::vector<std::unique_ptr<CTmpRunner>>& entries, size_t& count,
                               size_t capacity = kMaxTmpRunners, TmpRunnerIndex* index = nullptr);
/// Deletes the first `count` entries with their detections and sets `count` to 0; the index
/// given to FindOrAddTmpRunner is emptied with them.
void FreeTmpRunners(std::vector<std::unique_ptr<CTmpRunner>>& entries, size_t& count,
                    TmpRunnerIndex* index = nullptr);

/// One team in the ranking by women ratio.
class CTumiTeam {
 public:
  explicit CTumiTeam(CTeam* team = nullptr) : m_pTeam(team) {}

  CTeam* m_pTeam = nullptr;
  int32_t m_nMembers = 0;
  int32_t m_nWomen = 0;
  double m_dRatio = 0.0;
};
