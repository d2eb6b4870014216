#pragma once

#include <cstdint>

#include "controls/tab_edit.h"
#include "ui/dialog.h"

class CRimboDoc;

/// "Notes": the competition's free notes, saved with its file. Tab types a tab and Enter a
/// line break in the edit; OK writes the notes into the competition, Cancel leaves them.
class CDlgNotes : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 330;
  static constexpr int32_t IDC_NOTES = 1666;

  CDlgNotes();

  void SetDoc(CRimboDoc* doc) { m_pDoc = doc; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  CRimboDoc* m_pDoc = nullptr;
  CTabEdit m_edit;
};
