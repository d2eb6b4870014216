#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/doc_records.h"
#include "ui/dialog.h"

/// "Sélection temps intermédiaire": the column of a results file whose times are cumulated.
/// The columns named "TEMPS" (or "TIME") are offered as the official time; the others only when
/// their name matches the pattern. The list is sorted.
class CDlgSelImportColumn : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 259;
  static constexpr int32_t IDC_COLUMNS = 1446;

  CDlgSelImportColumn();

  /// The file's columns; the dialog works on its own copy.
  void SetColumns(const std::vector<CImportColumnItem>& columns) { m_columns = columns; }
  void SetPattern(const std::string& pattern) { m_strPattern = pattern; }
  /// The place in the given columns of the one chosen on OK; -1 when none.
  int32_t GetResultIndex() const { return m_nResult; }
  /// The chosen column as the dialog offered it (name upper-cased); null when none.
  const CImportColumnItem* GetResult() const;

  /// Whether a column named "TIME" counts as the official time, as "TEMPS" does.
  bool m_bTimeIsOfficial = true;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  std::vector<CImportColumnItem> m_columns;
  std::string m_strPattern;
  int32_t m_nResult = -1;
};

/// The column chooser of the stage import: the column picked among `columns` (null on Cancel
/// or when none is offered), `pattern` naming the columns offered besides the official time.
const CImportColumnItem* ChooseImportColumnInDialog(const std::vector<CImportColumnItem>& columns,
                                                    const std::string& pattern);
