#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "controls/label_st.h"
#include "designer/report_entity_settings.h"
#include "reports/draw_objects.h"
#include "ui/dialog.h"
#include "ui/picture.h"

class CDrawEntity;

/// A text of a property dialog's template, in cell (row, col).
ui::ControlDesc PropertyDialogText(std::string text, int32_t row, int32_t col, platform::Rect rect,
                                   int32_t colSpan = 1);
/// A check box of a property dialog's template.
ui::ControlDesc PropertyDialogCheck(int32_t id, std::string text, int32_t row, int32_t col,
                                    platform::Rect rect, int32_t colSpan = 1);
/// An option button; `style` ui::CS_GROUP opens its group.
ui::ControlDesc PropertyDialogOption(int32_t id, std::string text, uint32_t style, int32_t row,
                                     int32_t col, platform::Rect rect);
/// A push button.
ui::ControlDesc PropertyDialogButton(int32_t id, std::string text, int32_t row, int32_t col,
                                     platform::Rect rect);
/// OK and Cancel, in row `row` at the foot of the template.
void AddPropertyDialogButtons(ui::DialogTemplate& t, int32_t row);

/// Where the thickness and style rows of a line's dialog stand: rows `row` and `row + 1`, the
/// thickness box's top at `top` and the style row 18 units lower; the labels end at
/// `labelRight`, the boxes start 5 units after them; the style list ends at `listRight` and
/// drops down to `listBottom`.
struct ThicknessStyleRows {
  int32_t thicknessId;
  int32_t spinId;
  int32_t styleId;
  int32_t row;
  int32_t top;
  int32_t labelRight;
  int32_t listRight;
  int32_t listBottom;
};
/// "Thickness:" with its box and spin, then "Style:" with its list.
void AddThicknessStyleRows(ui::DialogTemplate& t, const ThicknessStyleRows& rows);

/// The font the font chooser opens on: whole points (the tenth dropped), effects and colour.
ui::FontDesc FontForChooser(const CReportFont& font, int32_t colour);
/// Takes the face, the size (whole points) and the weight and italic the chooser gave.
void TakeChosenFace(CReportFont& font, const ui::FontDesc& chosen);

// The property dialogs of the drawing objects. Each is a modeless window its object owns,
// created the first time it is shown, with the canvas as parent and redraw window; OK writes
// the values into the object (one undo step, the template marked modified) and into the
// defaults new objects start with, Cancel only hides.

class CDrawPropertyDlg : public ui::Dialog {
 public:
  CDrawPropertyDlg(ui::DialogTemplate tmpl, CDrawEntity& object);

  ui::Window* GetRedrawWindow() const { return m_redraw; }
  void SetRedrawWindow(ui::Window* window) { m_redraw = window; }
  void RedrawOwner();
  /// Creates the window when needed, fills every control from the object and shows it.
  void ShowFor(ui::Window* canvas);
  /// Fills the controls from the object.
  virtual void ShowObjectValues() = 0;

 protected:
  void OnCancel() override { ShowWindow(false); }
  void OnOK() override;
  /// Reads the controls; false (after telling the user) when one holds no valid value.
  virtual bool ReadControls() = 0;
  /// Writes the values read into `object` (the object itself or a copy of it).
  virtual void ApplyTo(CDrawEntity& object) const = 0;
  /// Writes the values read into the defaults of new objects.
  virtual void ApplyDefaults() const = 0;

  CDrawEntity& Object() const { return m_object; }
  /// A thickness box's whole number; none (the user told, the box focused) for other text.
  std::optional<int32_t> ReadThickness(int32_t id);
  /// A text box's text when a template can keep it; none (the user told, the part beyond the
  /// bound selected) when it is longer.
  std::optional<std::string> ReadBoundedText(int32_t id);
  void FillStyleList(int32_t id, int32_t style);
  int32_t SelectedStyle(int32_t id, int32_t fallback) const;
  void SetupSwatch(CColorStatic& swatch, int32_t id, int32_t colour);
  /// Opens the colour dialog on `colour`; true (and `colour` changed) on OK.
  bool PickColour(int32_t& colour);
  /// The spin `spinId` writes its position into thickness box `editId` (from the constructor).
  void LinkThicknessSpin(int32_t editId, int32_t spinId);
  /// A line's width (inches) shown in whole pixels in the thickness box and its spin.
  void ShowThickness(int32_t editId, int32_t spinId, double width);

 private:
  CDrawEntity& m_object;
  ui::Window* m_redraw = nullptr;
};

/// The rectangle's and the ellipse's dialog: fill, border and border style.
class CReportShapeProperties : public CDrawPropertyDlg {
 public:
  enum : int32_t {
    IDC_FILL = 1015,
    IDC_BORDER = 1014,
    IDC_THICKNESS = 1017,
    IDC_STYLE = 1018,
    IDC_FILL_COLOUR = 1019,
    IDC_BORDER_COLOUR = 1020,
    IDC_THICKNESS_SPIN = 1054,
  };
  CReportShapeProperties(ui::DialogTemplate tmpl, CDrawEntity& object, bool fillTicksBox);

  void ShowObjectValues() override;

 protected:
  bool OnInitDialog() override;
  bool ReadControls() override;
  void ApplyTo(CDrawEntity& object) const override;
  void ApplyDefaults() const override;

 private:
  void OnFillColour();
  void OnBorderColour();

  bool m_fillTicksBox;  ///< a chosen fill colour ticks "Fill object" (the rectangle's)
  CColorStatic m_fillSwatch;
  CColorStatic m_borderSwatch;
  CBorderLine m_border;
  int32_t m_filled = 0;
  int32_t m_fillColour = 0;
  int32_t m_shownStyle = 0;  ///< the border style when the dialog was filled
};

class CReportBoxProperties : public CReportShapeProperties {
 public:
  enum : int32_t { IDD = 132 };
  explicit CReportBoxProperties(CDrawEntity& object);
};

class CReportEllipseProperties : public CReportShapeProperties {
 public:
  enum : int32_t { IDD = 156 };
  explicit CReportEllipseProperties(CDrawEntity& object);
};

class CReportLineProperties : public CDrawPropertyDlg {
 public:
  enum : int32_t {
    IDD = 131,
    IDC_THICKNESS = 1022,
    IDC_STYLE = 1023,
    IDC_COLOUR = 1024,
    IDC_THICKNESS_SPIN = 1055,
  };
  explicit CReportLineProperties(CDrawEntity& object);

  void ShowObjectValues() override;

 protected:
  bool OnInitDialog() override;
  bool ReadControls() override;
  void ApplyTo(CDrawEntity& object) const override;
  void ApplyDefaults() const override;

 private:
  CColorStatic m_swatch;
  CBorderLine m_line;
};

/// Where a preview draws an image of `imageWidth` by `imageHeight` in `area`: the whole area,
/// or with `keepRatio` the largest rectangle of the image's shape, centred.
platform::Rect PreviewImageRect(const platform::Rect& area, int32_t imageWidth, int32_t imageHeight,
                                bool keepRatio);

/// The picture dialog's preview: the image of a path drawn inside a pale frame, or a red
/// diagonal when there is none.
class CPicturePreview {
 public:
  /// Loads `path` (none when empty); an image that cannot be loaded is told and its path
  /// emptied. Returns `keepRatio`.
  bool SetPicture(const std::string& path, bool keepRatio, ui::Window* owner);
  const std::string& GetPath() const { return m_path; }
  bool HasImage() const { return m_image.has_value(); }
  void Paint(ui::Surface& surface, platform::Size size) const;

 private:
  std::string m_path;
  bool m_keepRatio = true;
  std::optional<ui::Picture> m_image;
};

class CReportPictureProperties : public CDrawPropertyDlg {
 public:
  enum : int32_t {
    IDD = 136,
    IDC_BORDER = 1014,
    IDC_KEEP_RATIO = 1015,
    IDC_THICKNESS = 1017,
    IDC_STYLE = 1018,
    IDC_BORDER_COLOUR = 1020,
    IDC_PATH = 1031,
    IDC_BROWSE = 1032,
    IDC_PREVIEW = 1033,
    IDC_THICKNESS_SPIN = 1054,
  };
  explicit CReportPictureProperties(CDrawEntity& object);

  void ShowObjectValues() override;
  const CPicturePreview& Preview() const { return m_preview; }

 protected:
  bool OnInitDialog() override;
  void OnPaintArea(int32_t id, ui::Surface& surface) override;
  bool ReadControls() override;
  void ApplyTo(CDrawEntity& object) const override;
  void ApplyDefaults() const override;

 private:
  void OnBrowse();
  void OnKeepRatio();

  CColorStatic m_swatch;
  CPicturePreview m_preview;
  CBorderLine m_border;
  std::string m_path;
  int32_t m_keepRatio = 1;
  int32_t m_shownStyle = 0;
};
