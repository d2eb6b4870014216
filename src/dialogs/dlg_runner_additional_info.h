#pragma once

#include <array>
#include <memory>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/runner_list.h"
#include "model/ori_desc.h"
#include "ui/dialog.h"

// The competition's 25 additional pieces of information per runner: their definitions edited
// as a list, one definition at a time, and exchanged with other competitions as ".ori" files.

/// The definitions of a competition.
using RunnerInfoDefinitions = std::array<COriDesc, 25>;

/// The one line of an ".ori" file: each definition's label, default value and allowed values
/// separated by "§", followed by "µ"; without the line end.
std::string BuildOriLine(const RunnerInfoDefinitions& descs);
/// Takes the line of an ".ori" file: its n-th item goes into definition n. An item always gives
/// the label, the default and allowed values only when it holds them; an empty item leaves its
/// definition as it was, and the definitions past the last item keep their texts.
void ApplyOriLine(std::string_view line, RunnerInfoDefinitions& descs);
/// The path of an exported file: ".ori" added unless the name already ends with it (any case).
std::string OriFilePath(std::string path);
/// The first line of an ".ori" file, at most 4095 characters, without its line end and the
/// white space around it; nothing when the file cannot be read.
std::optional<std::string> ReadOriLine(const std::string& path);
/// Writes the line and CR LF through a replacement file; false when it could not be written.
[[nodiscard]] bool WriteOriFile(const std::string& path, const std::string& line);

/// The split labels a definition can show ("$" and the label): every race's split-time labels
/// in race order, trimmed, without empty ones, "-" and those already met (case counts).
std::vector<std::string> CollectSplitLabels(const CCourseList& races);

/// "Information additionnelle coureur": one definition.
class CDlgRunnerAdditionalInfoEntry : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 302;
  static constexpr int32_t IDC_LABEL = 1528;
  static constexpr int32_t IDC_DEFAULT = 1529;
  static constexpr int32_t IDC_ALLOWED = 1530;
  static constexpr int32_t IDC_CHOOSE_SPLIT = 1686;
  /// Command of the "v" menu's item k (from 1); the greyed item of no split is this one.
  static constexpr int32_t ID_SPLIT_BASE = 1124;

  CDlgRunnerAdditionalInfoEntry();

  /// Texts in and out.
  std::string m_strLabel;
  std::string m_strDefault;
  std::string m_strAllowed;
  /// The split labels offered by the "v" button (CollectSplitLabels).
  std::vector<std::string> m_splitLabels;

  /// The separators of the stored forms of runner data ("µ", "§", "\\", "¤") become blanks,
  /// then the blanks around the text go.
  static std::string CleanInfoText(std::string_view text);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void OnChooseSplit();
  void ShowTexts();
};

/// "Informations additionnelles coureur": the 25 definitions as a list.
class CDlgRunnerAdditionalInfo : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 301;
  static constexpr int32_t IDC_LIST = 1520;
  static constexpr int32_t IDC_MODIFY = 1527;
  static constexpr int32_t IDC_CLEAR = 1401;
  static constexpr int32_t IDC_IMPORT = 1427;
  static constexpr int32_t IDC_EXPORT = 1385;

  CDlgRunnerAdditionalInfo();

  /// The working definitions: given before DoModal, the edited ones after IDOK.
  RunnerInfoDefinitions m_descs;
  /// The split labels the entry dialog offers.
  std::vector<std::string> m_splitLabels;

  /// The definition shown in row `row`.
  const COriDesc& GetRow(int32_t row) const { return m_rows.at(static_cast<size_t>(row)); }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  class RowSource;
  void FillList();
  void UpdateButtons();
  int32_t SelectedRow() const;
  void OnModify();
  void OnClearRow();
  void OnImport();
  void OnExport();

  std::vector<COriDesc> m_rows;
  std::unique_ptr<ui::ListRowSource> m_source;
};
