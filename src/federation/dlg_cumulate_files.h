#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "controls/button_st.h"
#include "controls/list_ctrl_editors.h"
#include "controls/separator_combo_box.h"
#include "platform/clock.h"
#include "ui/dialog.h"

class CRimboDoc;
class CCumulationEntry;

/// "Cumul de courses": the stage files whose results the cumulated competition takes in, how
/// many stage results count and how a stage's runners are matched. Every change goes to the
/// competition at once; "Fermer" only closes.
class CDlgCumulateFiles : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 308;
  static constexpr int32_t IDC_LIST = 1563;
  static constexpr int32_t IDC_ADD = 1525;
  static constexpr int32_t IDC_REMOVE = 1526;
  static constexpr int32_t IDC_UPDATE = 1527;
  static constexpr int32_t IDC_CUMULATE = 1566;
  static constexpr int32_t IDC_SCORING = 1569;
  static constexpr int32_t IDC_KEY = 1689;
  static constexpr int32_t IDC_KEY_HELP = 1691;
  /// The list's columns.
  enum Column { kFile, kCompetition, kDate, kResult, kImported, kLabel };

  explicit CDlgCumulateFiles(CRimboDoc& doc);
  ~CDlgCumulateFiles() override;

 protected:
  bool OnInitDialog() override;

 private:
  class RowSource;

  void UpdateButtons();
  void OnAdd();
  void OnUpdate();
  void OnRemove();
  void OnCumulate();
  void OnScoringChange();
  void OnKeyChange();
  void OnKeyHelp();
  void AskToCumulate();
  bool OnCellPress(int32_t row, int32_t index);
  void OnCellEdited(int32_t item, int32_t subItem);
  /// The stage file exported as text into a new temporary file; empty (told) when it cannot
  /// be read. `stage` receives the stage competition's name, date and town.
  std::string ExportStage(const std::string& path, std::string& name, std::string& date,
                          std::string& town);

  CRimboDoc& m_doc;
  std::unique_ptr<RowSource> m_source;
  CListCtrlEdit m_edit;
  std::string m_editText;
  CSeparatorComboBox m_scoring;
  CXPStyleButtonST m_help;
};

/// The imported moment (YYYYMMDDHHMMSS) as the list shows it: "14h05" today, "Hier 14h05" (or
/// "Yesterday 14h05") the day before, "21/11 14h05" another day; empty for none.
std::string ShortImportMoment(const std::string& moment, const platform::LocalTime& now, bool fr);
/// The matching combo's item of a stored key: "NUMBER" 0, "NAME" 1, "ORG" 2, "#Un" n + 2;
/// -1 for any other.
int32_t MatchingKeyItem(const std::string& key);
/// The stored key of a matching combo item ("" for none).
std::string MatchingKeyOfItem(int32_t item);
/// How many best stage results are summed for a scoring choice over `stages` stages; 0 or
/// less: nothing to cumulate.
int32_t BestStageCount(int32_t choice, int32_t stages);
