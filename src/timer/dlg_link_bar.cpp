#include "timer/dlg_link_bar.h"

#include <utility>

#include "timer/timer_services.h"
#include "ui/dialog_templates.h"

namespace vantorix {

namespace {

using B = CDlgLinkBar;

ui::DialogTemplate LinkBarTemplate() {
  using ui::ControlKind;
  using ui::CS_FIXEDSIZE;
  using ui::CS_HIDDEN;
  ui::DialogTemplate t;
  t.id = B::IDD;
  t.caption = LangText("Liaison Rimbo", "Rimbo link");
  t.size = {250, 58};
  // It appears by itself while the timekeeper types bibs: the keyboard stays with the bib.
  t.showWithoutActivating = true;
  // A click on it, on a button or beside them, leaves the keyboard with the bib.
  t.keepsNoKeyboard = true;
  t.toolWindow = true;
  t.closeBox = false;
  // The longest text it shows: its room is made for it, the first line wrapped.
  t.controls = {
      {ControlKind::Static,
       B::IDC_TEXT,
       "rimbo32 répond dans le désordre : liaison arrêtée, 9999 détections gardées\n"
       "Désirez vous envoyer maintenant les détections stockées ?",
       CS_FIXEDSIZE,
       0,
       0,
       4,
       1,
       {7, 4, 243, 34}},
      {ControlKind::PushButton, B::IDC_SEEN, "Vu", CS_HIDDEN | CS_FIXEDSIZE, 1, 0, 1, 1,
       {7, 38, 67, 52}},
      {ControlKind::PushButton, B::IDC_YES, "Oui", CS_HIDDEN | CS_FIXEDSIZE, 1, 1, 1, 1,
       {72, 38, 132, 52}},
      {ControlKind::PushButton, B::IDC_NO, "Non", CS_HIDDEN | CS_FIXEDSIZE, 1, 2, 1, 1,
       {137, 38, 197, 52}},
      // Takes the room the text leaves beside the buttons.
      {ControlKind::Static, -1, "", CS_HIDDEN | CS_FIXEDSIZE, 1, 3, 1, 1, {0, 0, 0, 0}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(LinkBarTemplate);

}  // namespace

CDlgLinkBar::CDlgLinkBar(std::function<void(int32_t id)> onClick)
    : ui::Dialog(LinkBarTemplate()), m_onClick(std::move(onClick)) {
  for (const int32_t id : {IDC_SEEN, IDC_YES, IDC_NO})
    OnClicked(id, [this, id] {
      if (m_onClick) m_onClick(id);
    });
}

void CDlgLinkBar::Tell(const std::string& text, bool question, bool notice) {
  if (GetItemText(IDC_TEXT) != text) SetItemText(IDC_TEXT, text);
  ShowItem(IDC_SEEN, notice);
  ShowItem(IDC_YES, question);
  ShowItem(IDC_NO, question);
}

}  // namespace vantorix
