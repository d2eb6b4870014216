/*
 * Builds a split-time expression from a list that shows each race's name followed by its split
 * labels. Opening parses the current expression and gives each label the effect of its matching
 * term; the radio buttons then change the effect of the selected label, and OK joins the chosen
 * effects into a new expression. The dialog is itself the list's row source and painter, so
 * m_items drives both the text and the colours. The document, title and expression must be set
 * before DoModal, because OnInitDialog reads them.
 */
#include "timing/dlg_alter_chronos.h"

#include <algorithm>

#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"
#include "ui/surface.h"

namespace {

constexpr ui::Color kAlterChronosWhite = ui::Rgb(255, 255, 255);
constexpr ui::Color kRaceGrey = ui::Rgb(192, 192, 192);
constexpr ui::Color kAddGreen = ui::Rgb(0, 128, 0);
constexpr ui::Color kDeductRed = ui::Rgb(192, 0, 0);
constexpr ui::Color kAlterChronosBlack = ui::Rgb(0, 0, 0);
constexpr int32_t kLineHeight = 16;

ui::DialogTemplate AlterChronosTemplate() {
  using ui::ControlKind;
  using D = CDlgAlterChronos;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = "Ajouter / Déduire des temps";
  t.size = {260, 230};
  t.controls = {
      {ControlKind::Static, D::IDC_TITLE, "<Perso Title>", ui::CS_CENTER, 0, 0, 3, 1,
       {7, 7, 253, 17}},
      {ControlKind::ListControl, D::IDC_LIST, "", ui::CS_EXPAND, 1, 0, 3, 1, {7, 21, 253, 170}},
      {ControlKind::RadioButton, D::IDC_NO_EFFECT, "Sans effet", ui::CS_GROUP, 2, 0, 1, 1,
       {7, 176, 80, 186}},
      {ControlKind::RadioButton, D::IDC_ADD, "Ajouter", 0, 2, 1, 1, 1, {90, 176, 160, 186}},
      {ControlKind::RadioButton, D::IDC_DEDUCT, "Déduire", 0, 2, 2, 1, 1, {170, 176, 253, 186}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 3, 1, 1, 1, {140, 208, 190, 222}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 3, 2, 1, 1, {200, 208, 250, 222}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(AlterChronosTemplate);

// The sign alone decides: above zero green, below zero red, zero black.
ui::Color EffectColor(int32_t effect) {
  return effect > 0 ? kAddGreen : effect < 0 ? kDeductRed : kAlterChronosBlack;
}

}  // namespace

// The three buttons feed SetEffect with the same values that UpdateEffectButtons uses to check
// them: 0, +1 and -1.
CDlgAlterChronos::CDlgAlterChronos() : ui::Dialog(AlterChronosTemplate()) {
  OnClicked(IDC_NO_EFFECT, [this] { SetEffect(0); });
  OnClicked(IDC_ADD, [this] { SetEffect(1); });
  OnClicked(IDC_DEDUCT, [this] { SetEffect(-1); });
}

bool CDlgAlterChronos::OnInitDialog() {
  ui::ControlLook look = GetControlLook(IDC_TITLE);
  look.bold = true;
  SetControlLook(IDC_TITLE, look);
  SetItemText(IDC_TITLE, m_strTitle);

  // Each term is expected to be a sign followed by a label; the matching below reads its first
  // character and compares the rest, so a term must not be empty.
  std::vector<std::string> terms;
  ParseSplitExpression(m_strExpression, terms);
  m_items.clear();
  if (m_pDoc != nullptr) {
    // Names and labels are copied into m_items under the lock, so the list can be drawn later
    // without taking it again. With no document the list stays empty.
    CDocLocker lock("OnAlterChronos");
    for (const auto& race : m_pDoc->GetRaceList()) {
      // The label is left empty on purpose: that is how IsRace() tells a race line from a split
      // line.
      CIntermItem raceLine;
      raceLine.title = race->m_strName;
      m_items.push_back(raceLine);
      for (const CTriClassement& split : race->m_splits) {
        const std::string label(TrimWhiteSpace(split.m_strLabel));
        // An empty label must not get through, as its line would be taken for a race title. A lone
        // "-" is passed over as well.
        if (label.empty() || label == "-") continue;
        CIntermItem line;
        line.label = label;
        line.descriptor = split.m_section;
        // The sign is cut off before comparing and case is ignored: the term "-natation" matches
        // the label "Natation" and gives effect -1. The first matching term wins, and a label with
        // no term keeps effect 0.
        const auto term = std::find_if(terms.begin(), terms.end(), [&label](const std::string& t) {
          return EqualsNoCase(std::string_view(t).substr(1), label);
        });
        if (term != terms.end()) line.effect = term->front() == '+' ? 1 : -1;
        m_items.push_back(std::move(line));
      }
    }
  }
  ui::ListControl& list = GetList(IDC_LIST);
  list.DeleteAllColumns();
  // The list now points at this object; OnOK and OnCancel both undo this before the window ends.
  list.SetRowSource(this);
  list.SetPainter(this);
  list.SetHeaderVisible(false);
  list.SetFixedRowHeight(kLineHeight);
  list.SetMultipleSelection(false);
  list.InsertColumn(0, {"", 24, ui::ListAlign::Center, 0});
  list.InsertColumn(1, {"", 380, ui::ListAlign::Left, 1});
  list.SetItemCount(static_cast<int32_t>(m_items.size()));
  list.onSelectionChanged = [this] { UpdateEffectButtons(); };
  // Brings the buttons in line with the opening selection, without waiting for a selection change.
  UpdateEffectButtons();
  return true;
}

// Column 0 holds the sign and column 1 the text. A race line leaves column 0 blank, and so does a
// split with no effect.
std::string CDlgAlterChronos::GetCellText(int32_t row, int32_t subItem) const {
  if (row < 0 || row >= static_cast<int32_t>(m_items.size())) return {};
  const CIntermItem& item = m_items[static_cast<size_t>(row)];
  if (item.IsRace()) return subItem == 1 ? item.title : std::string();
  if (subItem == 1) return item.label;
  return item.effect > 0 ? "+" : item.effect < 0 ? "-" : "";
}

bool CDlgAlterChronos::GetCellColors(int32_t row, int32_t /*subItem*/, bool selected,
                                     ui::Color& text, ui::Color& back) const {
  if (row < 0 || row >= static_cast<int32_t>(m_items.size())) return false;
  const CIntermItem& item = m_items[static_cast<size_t>(row)];
  // Race lines are tested first, so a selected one looks no different. A selected split swaps its
  // colours: with effect +1 it is white on green instead of green on white.
  if (item.IsRace()) {
    text = kRaceGrey;
    back = kAlterChronosWhite;
  } else if (selected) {
    text = kAlterChronosWhite;
    back = EffectColor(item.effect);
  } else {
    text = EffectColor(item.effect);
    back = kAlterChronosWhite;
  }
  return true;
}

// Nothing is drawn, since OnInitDialog hides the header.
bool CDlgAlterChronos::PaintHeader(ui::Surface& /*surface*/, const ui::ListControl& /*list*/,
                                   const platform::Rect& /*header*/) {
  return true;
}

// The race's name in bold; the sign and the label in the list's own weight, each in the line's
// colours.
bool CDlgAlterChronos::PaintCell(ui::Surface& surface, const ui::ListControl& list, int32_t row,
                                 int32_t index, const platform::Rect& cell, bool selected) {
  if (row < 0 || row >= static_cast<int32_t>(m_items.size())) return false;
  ui::Color text = kAlterChronosBlack;
  ui::Color back = kAlterChronosWhite;
  // The column index doubles as the subitem number, here and in GetCellText, so column 0 must stay
  // the sign and column 1 the text.
  GetCellColors(row, index, selected, text, back);
  surface.FillSolidRect(cell, back);
  ui::LogFont font = list.GetFont();
  if (m_items[static_cast<size_t>(row)].IsRace() && index == 1) font.weight = 700;
  // The font, text colour and background mode found on the surface are kept and put back after
  // drawing, so this cell's bold or colour does not carry over to what is drawn next.
  const ui::LogFont oldFont = surface.SelectFont(font);
  const ui::Color oldText = surface.SetTextColor(text);
  const bool oldOpaque = surface.SetBkOpaque(false);
  const platform::Rect box{cell.left + 4, cell.top, cell.right, cell.bottom};
  surface.DrawText(GetCellText(row, index), box,
                   (index == 0 ? ui::DT_CENTER : ui::DT_LEFT) | ui::DT_VCENTER | ui::DT_SINGLELINE);
  surface.SetBkOpaque(oldOpaque);
  surface.SetTextColor(oldText);
  static_cast<void>(surface.SelectFont(oldFont));
  return true;
}

// Null when no row is selected or the row is a race title, which has no effect to choose. The
// pointer leads into m_items and holds only as long as that vector is not refilled.
const CIntermItem* CDlgAlterChronos::SelectedItem() {
  const int32_t row = GetList(IDC_LIST).GetFirstSelectedRow();
  if (row < 0 || row >= static_cast<int32_t>(m_items.size())) return nullptr;
  const CIntermItem& item = m_items[static_cast<size_t>(row)];
  return item.IsRace() ? nullptr : &item;
}

void CDlgAlterChronos::UpdateEffectButtons() {
  const CIntermItem* item = SelectedItem();
  for (const int32_t id : {IDC_NO_EFFECT, IDC_ADD, IDC_DEDUCT}) {
    EnableItem(id, item != nullptr);
    // Without a split selected the buttons are unchecked as well as disabled, so they don't go on
    // showing the effect of the previous line.
    if (item == nullptr) CheckButton(id, 0);
  }
  if (item == nullptr) return;
  for (const int32_t id : {IDC_NO_EFFECT, IDC_ADD, IDC_DEDUCT}) {
    const int32_t effect = id == IDC_ADD ? 1 : id == IDC_DEDUCT ? -1 : 0;
    CheckButton(id, effect == item->effect ? 1 : 0);
  }
}

void CDlgAlterChronos::SetEffect(int32_t effect) {
  const CIntermItem* selected = SelectedItem();
  if (selected == nullptr) return;
  const std::string label = selected->label;
  for (CIntermItem& item : m_items)
    if (!item.IsRace() && EqualsNoCase(item.label, label)) item.effect = effect;
  // The whole list is redrawn because lines under other races may have changed along with the
  // selected one.
  GetList(IDC_LIST).RedrawAll();
}

// Terms follow the order of the list. If two races have "Natation" set to add and one has "Velo"
// set to deduct, the result is "+Natation£-Velo".
void CDlgAlterChronos::OnOK() {
  std::vector<std::string> terms;
  for (const CIntermItem& item : m_items) {
    if (item.IsRace() || item.effect == 0) continue;
    std::string term = (item.effect > 0 ? "+" : "-") + item.label;
    // A label found in several races would give the same term several times; only its first one is
    // kept.
    if (std::find(terms.begin(), terms.end(), term) == terms.end()) terms.push_back(std::move(term));
  }
  std::string expression;
  for (const std::string& term : terms) {
    if (!expression.empty()) expression += "£";
    expression += term;
  }
  // With no effect chosen anywhere the expression becomes empty. This is the only place that
  // changes it after opening, so Cancel keeps the old one.
  m_strExpression = std::move(expression);
  GetList(IDC_LIST).SetRowSource(nullptr);
  GetList(IDC_LIST).SetPainter(nullptr);
  EndDialog(ui::IDOK);
}

void CDlgAlterChronos::OnCancel() {
  GetList(IDC_LIST).SetRowSource(nullptr);
  GetList(IDC_LIST).SetPainter(nullptr);
  EndDialog(ui::IDCANCEL);
}

// On Cancel the caller's expression is left as it was.
bool RunAlterChronosDialog(CRimboDoc& doc, const std::string& title, std::string& expression) {
  CDlgAlterChronos dlg;
  dlg.SetDoc(&doc);
  dlg.SetTitle(title);
  dlg.SetExpression(expression);
  if (dlg.DoModal() != ui::IDOK) return false;
  expression = dlg.GetExpression();
  return true;
}
