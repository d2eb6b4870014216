#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "controls/label_st.h"
#include "designer/property_dialogs.h"
#include "designer/report_entity_settings.h"

// The property dialogs of the texts (labels, fields) and of QR codes, and the menu of variables
// the field and QR-code dialogs type into their text.

/// A variable the designer offers: the text inserted and what the menu says of it, each
/// without blanks at either end.
struct CReplacementField {
  CReplacementField(std::string_view variable, std::string_view description);
  std::string variable;
  std::string description;
};

/// The pairs of a variable-fields file: lines of at most 509 characters (a longer one counts
/// as several), "#" or ";" first for a comment, the variable before the first tab and its
/// description after it; a line without a tab says nothing.
std::vector<CReplacementField> ParseVariableFields(std::string_view text);
/// The keys of section "CoverStrings" of the main program's settings file `file` written
/// between "<<" and ">>", in file order, each with its value.
std::vector<CReplacementField> ReadCoverStrings(const std::string& file);
/// Every variable the menus offer: those of the variable-fields file, then the cover strings.
/// A missing variable-fields file is told (with its path) and gives none at all.
std::vector<CReplacementField> LoadReplacementFields(ui::Window* owner);
/// The menu of the variables under the pointer; the variable chosen is left on the clipboard
/// and typed over the selection of edit `editId`, which gets the focus back. `tabbed`: the
/// description in the menu's right-hand part, else after " - ".
void InsertVariableFromMenu(ui::Dialog& dialog, int32_t editId, bool tabbed);

/// The label's and the field's dialog: the text, its alignment, font, colour and turn.
class CReportTextProperties : public CDrawPropertyDlg {
 public:
  enum : int32_t {
    IDC_TEXT = 1025,
    IDC_FONT = 1026,
    IDC_LEFT = 1027,
    IDC_CENTRED = 1028,
    IDC_RIGHT = 1029,
    IDC_VARIABLE = 1056,
    IDC_COLOUR = 1058,
    IDC_TURN_LEFT = 1060,
    IDC_TURN_RIGHT = 1061,
    IDC_TURN_NONE = 1062,
  };
  CReportTextProperties(ui::DialogTemplate tmpl, CDrawEntity& object, bool label);

  void ShowObjectValues() override;
  /// The font the dialog holds (its size in tenths of a point).
  const CReportFont& GetFontDescription() const { return m_font; }

 protected:
  bool OnInitDialog() override;
  bool ReadControls() override;
  void ApplyTo(CDrawEntity& object) const override;
  void ApplyDefaults() const override;

 private:
  void ShowControls();
  void OnFont();
  void OnColour();

  bool m_label;  ///< a label: its text is its name and its title is carried
  CColorStatic m_swatch;
  std::string m_text;
  std::string m_title;
  CReportFont m_font;
  int32_t m_colour = 0;
  int32_t m_justification = 0;
  int32_t m_turn = 1;  ///< 0: 90 left, 1: none, 2: 90 right
};

class CReportLabelProperties : public CReportTextProperties {
 public:
  enum : int32_t { IDD = 133 };
  explicit CReportLabelProperties(CDrawEntity& object);
};

class CReportFieldProperties : public CReportTextProperties {
 public:
  enum : int32_t { IDD = 157 };
  explicit CReportFieldProperties(CDrawEntity& object);
};

/// The QR code's dialog: the text it encodes.
class CReportQRCodeProperties : public CDrawPropertyDlg {
 public:
  enum : int32_t { IDD = 158, IDC_TEXT = 1025, IDC_VARIABLE = 1056 };
  explicit CReportQRCodeProperties(CDrawEntity& object);

  void ShowObjectValues() override;

 protected:
  bool ReadControls() override;
  void ApplyTo(CDrawEntity& object) const override;
  void ApplyDefaults() const override {}

 private:
  std::string m_text;
};
