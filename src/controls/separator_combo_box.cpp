/*
 * Keeps separator positions in one list and passes it to the control's look when one is added.
 */
#include "controls/separator_combo_box.h"

int CSeparatorComboBox::AddSeparator(int32_t position) {
  m_separators.push_back(position);
  UpdateLook();
  return static_cast<int>(m_separators.size()) - 1;
}

std::vector<int32_t> CSeparatorComboBox::GetSeparatorRows() const {
  // The item count below comes from the dialog.
  if (!IsAttached()) return {};
  return ui::SeparatorLineRows(m_separators, GetDialog()->GetCount(GetDlgCtrlID()));
}

void CSeparatorComboBox::UpdateLook() {
  ChangeLook([this](ui::ControlLook& look) {
    look.separators = m_separators;
    look.itemHeightExtra = m_separators.empty() ? 0 : 3;
  });
}
