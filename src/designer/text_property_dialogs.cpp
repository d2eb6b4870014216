#include "designer/text_property_dialogs.h"

#include <algorithm>
#include <string>
#include <utility>

#include "designer/draw_entity.h"
#include "designer/lumadrex_frame.h"
#include "designer/lumadrex_texts.h"
#include "designer/report_entities.h"
#include "platform/files.h"
#include "services/settings.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"
#include "ui/menu.h"
#include "ui/services.h"

using ui::ControlKind;

namespace {

// The menu's first item; an item's place in the list is its number less this.
constexpr int32_t kFirstVariableCommand = 1325;
// The longest line the variable-fields file is read in; a longer one counts as several.
constexpr size_t kFieldsLinePiece = 509;
// A variable-fields file is a short list typed by hand: anything larger is no such list.
constexpr uint64_t kMaxFieldsFileBytes = 4u << 20;

// The rotations of the turn options 0, 1 and 2, in tenths of a degree.
constexpr int32_t kTurnEscapement[] = {900, 0, 2700};

using T = CReportTextProperties;

// The turn options in the order of their index.
constexpr int32_t kTurnIds[] = {T::IDC_TURN_LEFT, T::IDC_TURN_NONE, T::IDC_TURN_RIGHT};

// The group that offers the variables: the button and its two-line hint, from row `row`.
void AddVariableGroup(ui::DialogTemplate& t, int32_t row, int32_t top) {
  t.controls.push_back({ControlKind::GroupBox,
                        -1,
                        " Variables ",
                        0,
                        row,
                        0,
                        3,
                        2,
                        {7, top, t.size.cx - 7, top + 36}});
  t.controls.push_back(PropertyDialogButton(
      T::IDC_VARIABLE, DesignerText("Insert variable   v", "Insérer une variable   v"), row, 0,
      {14, top + 12, 94, top + 26}));
  t.controls.push_back(
      PropertyDialogText(DesignerText("Click this button to insert a variable",
                                      "Cliquez sur ce bouton pour insérer une variable"),
                         row, 1, {100, top + 10, t.size.cx - 14, top + 18}, 2));
  t.controls.push_back(
      PropertyDialogText(DesignerText("in your text at the current cursor location.",
                                      "dans votre texte à la position du curseur."),
                         row + 1, 1, {100, top + 20, t.size.cx - 14, top + 28}, 2));
}

ui::DialogTemplate TextTemplate(int32_t id, bool variables) {
  ui::DialogTemplate t;
  t.id = id;
  t.caption = DesignerText("Text properties", "Propriétés du texte");
  t.size = {250, variables ? 176 : 136};
  t.controls = {
      {ControlKind::Edit, T::IDC_TEXT, "", ui::CS_MULTILINE, 0, 0, 3, 1, {7, 7, 243, 57}}};
  // The variables stand right below the text they are typed into.
  const int32_t row = variables ? 3 : 1;
  const int32_t top = variables ? 103 : 63;
  if (variables) AddVariableGroup(t, 1, 62);
  auto option = [&t](int32_t optionId, std::string text, uint32_t style, int32_t optionRow,
                     int32_t col, int32_t y) {
    const int32_t left = 7 + 75 * col;
    t.controls.push_back(PropertyDialogOption(optionId, std::move(text), style, optionRow, col,
                                              {left, y, left + 70, y + 10}));
  };
  option(T::IDC_LEFT, DesignerText("Left", "Gauche"), ui::CS_GROUP, row, 0, top);
  option(T::IDC_CENTRED, DesignerText("Centered", "Centré"), 0, row, 1, top);
  option(T::IDC_RIGHT, DesignerText("Right", "Droite"), 0, row, 2, top);
  t.controls.push_back(PropertyDialogButton(T::IDC_FONT, DesignerText("Font...", "Police..."),
                                            row + 1, 0, {7, top + 15, 77, top + 29}));
  t.controls.push_back(
      {ControlKind::Static, T::IDC_COLOUR, "", 0, row + 1, 1, 1, 1, {82, top + 15, 112, top + 29}});
  option(T::IDC_TURN_LEFT, DesignerText("90 left", "90 à gauche"), ui::CS_GROUP, row + 2, 0,
         top + 35);
  option(T::IDC_TURN_NONE, DesignerText("None", "Aucune"), 0, row + 2, 1, top + 35);
  option(T::IDC_TURN_RIGHT, DesignerText("90 right", "90 à droite"), 0, row + 2, 2, top + 35);
  AddPropertyDialogButtons(t, row + 3);
  return t;
}

ui::DialogTemplate LabelTemplate() { return TextTemplate(CReportLabelProperties::IDD, false); }
RIMBO_DIALOG_TEMPLATE(LabelTemplate);

ui::DialogTemplate FieldTemplate() { return TextTemplate(CReportFieldProperties::IDD, true); }
RIMBO_DIALOG_TEMPLATE(FieldTemplate);

ui::DialogTemplate QRCodeTemplate() {
  ui::DialogTemplate t;
  t.id = CReportQRCodeProperties::IDD;
  t.caption = DesignerText("QR Code properties", "Propriétés du QR Code");
  t.size = {250, 90};
  t.controls = {
      {ControlKind::Edit, CReportQRCodeProperties::IDC_TEXT, "", 0, 0, 0, 3, 1, {7, 7, 243, 19}},
  };
  AddVariableGroup(t, 1, 26);
  AddPropertyDialogButtons(t, 3);
  return t;
}
RIMBO_DIALOG_TEMPLATE(QRCodeTemplate);

// Types `text` over the selection of edit `id` (at the caret when nothing is selected); the
// caret then stands after it.
void ReplaceSelection(ui::Dialog& dialog, int32_t id, const std::string& text) {
  std::string now = dialog.GetItemText(id);
  const platform::Point selection = dialog.GetEditSel(id);
  const int32_t length = static_cast<int32_t>(now.size());
  const int32_t start = std::clamp(std::min(selection.x, selection.y), 0, length);
  const int32_t end = std::clamp(std::max(selection.x, selection.y), 0, length);
  now.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), text);
  dialog.SetItemText(id, now);
  const int32_t caret = start + static_cast<int32_t>(text.size());
  dialog.SetEditSel(id, caret, caret);
  dialog.SendNotify(id, ui::Notify::TextChanged);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The variables

CReplacementField::CReplacementField(std::string_view variableText,
                                     std::string_view descriptionText)
    : variable(TrimWhiteSpace(variableText)), description(TrimWhiteSpace(descriptionText)) {}

std::vector<CReplacementField> ParseVariableFields(std::string_view text) {
  std::vector<CReplacementField> fields;
  size_t at = 0;
  while (at < text.size()) {
    const size_t newline = text.find('\n', at);
    const size_t lineEnd = newline == std::string_view::npos ? text.size() : newline + 1;
    std::string_view piece = text.substr(at, std::min(lineEnd - at, kFieldsLinePiece));
    at += piece.size();
    // A line end written as CR LF is one line end, as a file read in text mode has it.
    if (piece.size() >= 2 && piece.substr(piece.size() - 2) == "\r\n") {
      piece.remove_suffix(2);
    } else if (!piece.empty() && piece.back() == '\n') {
      piece.remove_suffix(1);
    }
    if (piece.empty() || piece.front() == '#' || piece.front() == ';') continue;
    const size_t tab = piece.find('\t');
    if (tab == std::string_view::npos) continue;
    fields.emplace_back(piece.substr(0, tab), piece.substr(tab + 1));
  }
  return fields;
}

std::vector<CReplacementField> ReadCoverStrings(const std::string& file) {
  std::vector<CReplacementField> fields;
  for (const std::string& key : ReadIniFileKeys("CoverStrings", file)) {
    if (key.size() >= 4 && key.starts_with("<<") && key.ends_with(">>")) {
      fields.emplace_back(key, ReadIniFileString("CoverStrings", key, "", file));
    }
  }
  return fields;
}

std::vector<CReplacementField> LoadReplacementFields(ui::Window* owner) {
  const std::string path = GetFieldsFilePath();
  if (path.empty() || !platform::FileExists(path)) {
    ui::MessageBox(FormatResourceText(10008, "Variable fields file not found: %s", path.c_str()),
                   "Lumadrex", ui::MB_OK | ui::MB_ICONWARNING, owner);
    return {};
  }
  std::vector<CReplacementField> fields;
  // A file that cannot be read (or is no list) adds nothing; the cover strings still come.
  std::string bytes;
  if (platform::ReadRegularFile(path, kMaxFieldsFileBytes, bytes) ==
      platform::RegularFileRead::kDone) {
    fields = ParseVariableFields(bytes);
  }
  std::vector<CReplacementField> cover = ReadCoverStrings(GetMainSettingsFilePath());
  fields.insert(fields.end(), std::make_move_iterator(cover.begin()),
                std::make_move_iterator(cover.end()));
  return fields;
}

void InsertVariableFromMenu(ui::Dialog& dialog, int32_t editId, bool tabbed) {
  const std::vector<CReplacementField> fields = LoadReplacementFields(&dialog);
  if (!fields.empty()) {
    ui::Menu menu;
    for (size_t i = 0; i < fields.size(); ++i) {
      const CReplacementField& f = fields[i];
      menu.AppendItem(kFirstVariableCommand + static_cast<int32_t>(i),
                      f.variable + (tabbed ? "\t" : " - ") + f.description);
    }
    menu.SetCentredOnPoint(true);
    platform::Point at = ui::GetMessagePoint();
    at.y += 6;
    const int32_t chosen = ui::TrackPopupMenu(menu, at, &dialog) - kFirstVariableCommand;
    if (chosen >= 0 && chosen < static_cast<int32_t>(fields.size())) {
      const std::string& variable = fields[static_cast<size_t>(chosen)].variable;
      // The clipboard keeps it for the user's next paste too; a clipboard that refuses it
      // does not keep the variable from the text.
      static_cast<void>(ui::SetClipboardText(variable));
      ReplaceSelection(dialog, editId, variable);
    }
  }
  dialog.SetFocusItem(editId);
}

// ---------------------------------------------------------------------------------------------
// Labels and fields

CReportTextProperties::CReportTextProperties(ui::DialogTemplate tmpl, CDrawEntity& object,
                                             bool label)
    : CDrawPropertyDlg(std::move(tmpl), object), m_label(label) {
  OnClicked(IDC_FONT, [this] { OnFont(); });
  OnClicked(IDC_COLOUR, [this] { OnColour(); });
}

bool CReportTextProperties::OnInitDialog() {
  SetupSwatch(m_swatch, IDC_COLOUR, m_colour);
  ShowControls();
  return true;
}

void CReportTextProperties::ShowObjectValues() {
  const CDrawObjectFields& f = Object().Object().Fields();
  m_text = m_label ? f.name : f.title;
  m_title = f.title;
  m_font = FontOfFields(f);
  m_colour = f.colour;
  m_justification = f.justification;
  // A turn the dialog does not offer (a file may hold any) leaves the option as it was.
  const auto* turn = std::find(std::begin(kTurnEscapement), std::end(kTurnEscapement),
                               f.escapement);
  if (turn != std::end(kTurnEscapement)) {
    m_turn = static_cast<int32_t>(turn - std::begin(kTurnEscapement));
  }
  if (IsOpen()) ShowControls();
}

void CReportTextProperties::ShowControls() {
  SetItemText(IDC_TEXT, m_text);
  CheckRadioButton(IDC_LEFT, IDC_RIGHT, IDC_LEFT + m_justification);
  CheckRadioButton(IDC_TURN_LEFT, IDC_TURN_NONE, kTurnIds[m_turn]);
  m_swatch.SetColor(static_cast<ui::Color>(m_colour));
}

void CReportTextProperties::OnFont() {
  // The chooser opens at whole points; Cancel keeps the size with its tenth. A text takes no
  // effects from it: its underline, strike-out and colour are set elsewhere.
  ui::FontDesc font = FontForChooser(m_font, m_colour);
  if (!ui::ChooseFont(font, this)) return;
  TakeChosenFace(m_font, font);
}

void CReportTextProperties::OnColour() {
  if (!PickColour(m_colour)) return;
  m_swatch.SetColor(static_cast<ui::Color>(m_colour));
  static_cast<void>(ReadControls());
}

bool CReportTextProperties::ReadControls() {
  std::optional<std::string> text = ReadBoundedText(IDC_TEXT);
  if (!text) return false;
  m_text = std::move(*text);
  if (const int32_t checked = GetCheckedRadioButton(IDC_LEFT, IDC_RIGHT); checked != 0) {
    m_justification = checked - IDC_LEFT;
  }
  const int32_t turn = GetCheckedRadioButton(IDC_TURN_LEFT, IDC_TURN_NONE);
  const auto* id = std::find(std::begin(kTurnIds), std::end(kTurnIds), turn);
  if (id != std::end(kTurnIds)) m_turn = static_cast<int32_t>(id - std::begin(kTurnIds));
  return true;
}

void CReportTextProperties::ApplyTo(CDrawEntity& object) const {
  CDrawObjectFields& f = object.Object().Fields();
  PutFontFields(f, m_font);
  f.colour = m_colour;
  // Bold is the bold weight itself: a semi-bold choice prints as the normal weight.
  f.bold = m_font.weight == 700 ? 1 : 0;
  if (m_label) {
    object.SetNameText(m_text);
    object.SetTitleText(m_title);
  } else {
    object.SetTitleText(m_text);
  }
  f.justification = m_justification;
  f.escapement = kTurnEscapement[m_turn];
}

void CReportTextProperties::ApplyDefaults() const {
  CReportEntitySettings& defaults = GetObjectDefaults();
  defaults.SetFont(m_font);
  defaults.SetTextColour(m_colour);
  defaults.SetJustification(m_justification);
}

CReportLabelProperties::CReportLabelProperties(CDrawEntity& object)
    : CReportTextProperties(LabelTemplate(), object, true) {}

CReportFieldProperties::CReportFieldProperties(CDrawEntity& object)
    : CReportTextProperties(FieldTemplate(), object, false) {
  OnClicked(IDC_VARIABLE, [this] { InsertVariableFromMenu(*this, IDC_TEXT, true); });
}

// ---------------------------------------------------------------------------------------------
// QR codes

CReportQRCodeProperties::CReportQRCodeProperties(CDrawEntity& object)
    : CDrawPropertyDlg(QRCodeTemplate(), object) {
  OnClicked(IDC_VARIABLE, [this] { InsertVariableFromMenu(*this, IDC_TEXT, false); });
}

void CReportQRCodeProperties::ShowObjectValues() {
  m_text = Object().GetTitleText();
  if (IsOpen()) SetItemText(IDC_TEXT, m_text);
}

bool CReportQRCodeProperties::ReadControls() {
  std::optional<std::string> text = ReadBoundedText(IDC_TEXT);
  if (!text) return false;
  m_text = std::move(*text);
  return true;
}

void CReportQRCodeProperties::ApplyTo(CDrawEntity& object) const {
  object.SetTitleText(m_text);
  // The next painting encodes the new text.
  if (auto* code = dynamic_cast<CReportEntityQRCode*>(&object)) code->DropCodeImage();
}
