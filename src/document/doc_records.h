#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/chrono.h"

class CCourse;
class CTeam;

// Small records that the competition keeps in its lists, or that imports and exports build
// for a while. Each is a plain record: its constructor sets every field.

/// One stage of a stage cumulation (the cumulation dialog adds one per stage file).
class CCumulationEntry {
 public:
  /// Path of the stage's competition file.
  std::string m_strStagePath;
  /// The stage competition's name and date.
  std::string m_strStageName;
  std::string m_strStageDate;
  /// When the stage was added: "%4d%02d%02d" then "%02d%02d%02d".
  std::string m_strAddedOn;
  /// The column that matched the runners, as the stage import returned it, and its index.
  std::string m_strKeyColumnText;
  int32_t m_nKeyColumnIndex = 0;
  /// The stage competition's town, else "CUMUL_%d" with the stage's position from 1.
  std::string m_strStageLabel;

  /// The stage's label from its competition's town; `existingEntries` stages come before it.
  static std::string MakeStageLabel(const std::string& town, size_t existingEntries);
};

/// One user-defined print ("Définition d'impressions personnalisées").
class CPrPerso {
 public:
  // Runner bits of `m_nFilter`, each the check box of that label.
  static constexpr int32_t kMen = 0x1;
  static constexpr int32_t kWomen = 0x2;
  static constexpr int32_t kMixed = 0x20000;
  static constexpr int32_t kStarting = 0x8000;
  static constexpr int32_t kNonStarting = 0x10000;
  /// Nineteen runner bits, 0x80000, the sort by its second choice and the second print type.
  static constexpr int32_t kDefaultFilter = 0x202FFFFF;

  std::string m_strTitle = "<Nouvelle Impression>";
  int32_t m_nFilter = kDefaultFilter;
  /// "Organisme" and "Sponsor" choices.
  std::string m_strMarkerFilter;
  std::string m_strSponsorFilter;
  /// The electronic-timing section: from detector and pass to detector and pass.
  std::string m_strFromDetector;
  int32_t m_nFromPass = 1;
  std::string m_strToDetector;
  int32_t m_nToPass = 1;
  /// Relay races: 0 the relay's name, 8559 the detected runner, else the runner of that index.
  int32_t m_nRelayRunner = 0;
  /// "Limité à" that many runners; 0 for no limit.
  int32_t m_nRunnerLimit = 0;
  /// "Ajouter / Déduire des temps..."
  std::string m_strTimeAdjustment;
  /// The print uses its own columns (`m_strLayoutText`), else the default ones.
  int32_t m_bHasLayoutText = 0;
  std::string m_strLayoutText;
  int32_t m_bLandscape = 0;
};

/// One column choice of the runner text import: the column title and the text in parentheses.
class CImportColumnItem {
 public:
  CImportColumnItem() = default;
  CImportColumnItem(std::string title, std::string detail)
      : m_strTitle(std::move(title)), m_strDetail(std::move(detail)) {}

  std::string m_strTitle;
  std::string m_strDetail;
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

/// The entry of `key` among the first `count` entries, appended at `count` (count + 1) when
/// missing; then a detection (time, text) is appended to it. Null, with nothing changed, when
/// the key is new and the array already holds `capacity` entries.
CTmpRunner* FindOrAddTmpRunner(int32_t key, const CChrono& time, const std::string& text,
                               std::vector<std::unique_ptr<CTmpRunner>>& entries, size_t& count,
                               size_t capacity = kMaxTmpRunners);
/// Deletes the first `count` entries with their detections and sets `count` to 0.
void FreeTmpRunners(std::vector<std::unique_ptr<CTmpRunner>>& entries, size_t& count);

/// One team in the ranking by women ratio.
class CTumiTeam {
 public:
  explicit CTumiTeam(CTeam* team = nullptr) : m_pTeam(team) {}

  CTeam* m_pTeam = nullptr;
  int32_t m_nMembers = 0;
  int32_t m_nWomen = 0;
  double m_dRatio = 0.0;
};

/// A reserved time of the manual timing: a number given to one of the competition's pushed
/// times (observed; the pushed-times list owns it).
class CReservedChrono {
 public:
  CReservedChrono(uint16_t number, CChrono* pushedTime) : m_wNumber(number), m_pChrono(pushedTime) {}

  uint16_t m_wNumber = 0;
  CChrono* m_pChrono = nullptr;
};
