#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "designer/diagram_editor.h"
#include "ui/custom_window.h"
#include "ui/dialog.h"
#include "ui/surface.h"

/// Thickness of the rulers and side of the corner box, in pixels.
inline constexpr int32_t kRulerThickness = 24;

/// One major tick of a ruler: where it stands along the ruler and the number it shows.
struct RulerMajor {
  int32_t pos = 0;
  int32_t label = 0;
  friend bool operator==(const RulerMajor&, const RulerMajor&) = default;
};

/// The ticks of a ruler `length` pixels long: the majors shown (the ones before the near edge
/// have no tick or number) and every subdivision tick.
struct RulerTicks {
  int32_t majorStep = 0;
  int32_t subdivisions = 0;
  std::vector<RulerMajor> majors;
  std::vector<int32_t> minors;
};
/// `unit` 0 pixels, 1 inches, 2 centimetres; `resolution` the screen's pixels per inch.
RulerTicks ComputeRulerTicks(int32_t unit, int32_t resolution, double zoom, int32_t scroll,
                             int32_t length);

/// A ruler beside the canvas: ticks in the unit at the canvas's zoom and scroll position, and a
/// small triangle where the pointer is while the canvas drags or inserts.
class CRuler : public ui::CustomWindow {
 public:
  explicit CRuler(bool horizontal) : m_horizontal(horizontal) {}

  // Each setter repaints only on a change; all but the pointer's clear the pointer.
  void SetScrollPosition(int32_t pos);
  void SetUnit(int32_t unit);
  void SetZoom(double zoom);
  void SetPointer(int32_t pos);
  int32_t GetScrollPosition() const { return m_scroll; }
  int32_t GetUnit() const { return m_unit; }
  double GetZoom() const { return m_zoom; }
  int32_t GetPointer() const { return m_pointer; }
  void SetResolution(int32_t dpi) { m_resolution = dpi; }
  /// The ticks as painted now.
  RulerTicks GetTicks() const;

 protected:
  void OnPaint(ui::Surface& surface) override;

 private:
  bool m_horizontal;
  int32_t m_scroll = 0;
  int32_t m_unit = 1;
  int32_t m_pointer = -1;
  double m_zoom = 1.0;
  int32_t m_resolution = 96;
};

class CHorzRuler : public CRuler {
 public:
  CHorzRuler() : CRuler(true) {}
};

class CVertRuler : public CRuler {
 public:
  CVertRuler() : CRuler(false) {}
};

/// "Ruler measurements": the ruler's unit from a list.
class CRulerMeasurementsDialog : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 134;
  static constexpr int32_t IDC_UNIT = 1020;
  explicit CRulerMeasurementsDialog(int32_t unit);
  int32_t GetUnit() const { return m_unit; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  int32_t m_unit;
};

/// The box where the rulers meet: a click opens the unit dialog.
class CCornerBox : public ui::CustomWindow {
 public:
  void SetUnit(int32_t unit) { m_unit = unit; }
  int32_t GetUnit() const { return m_unit; }
  /// The unit chosen in the box's dialog.
  void SetUnitChanged(std::function<void(int32_t)> changed) { m_changed = std::move(changed); }

 protected:
  void OnPaint(ui::Surface& surface) override;
  void OnMouse(const ui::MouseEvent& event) override;

 private:
  int32_t m_unit = 1;
  std::function<void(int32_t)> m_changed;
};

/// The view of one template: the canvas below and right of the rulers, the corner box, and the
/// canvas's commands.
class CLumadrexView {
 public:
  CLumadrexView() : m_window(m_editor) {}
  ~CLumadrexView();
  CLumadrexView(const CLumadrexView&) = delete;
  CLumadrexView& operator=(const CLumadrexView&) = delete;

  /// Makes the windows in `parent` (`client` its client size) over the container.
  void OnInitialUpdate(ui::Window& parent, platform::Size client, CDrawEntityContainer& container);
  /// Lays the windows out for a client area of that size.
  void OnSize(platform::Size client);
  /// The unit of the rulers, the box and the objects' defaults.
  void SetMeasurement(int32_t unit);
  /// The editor settings dialog; on OK the canvas, the rulers and the settings file follow it.
  void OnSettings();
  /// Writes the canvas's settings to the designer's settings file.
  [[nodiscard]] bool SaveSettings() const;

  CReportEditor& GetEditor() { return m_editor; }
  const CReportEditor& GetEditor() const { return m_editor; }
  CCanvasWindow& GetCanvasWindow() { return m_window; }
  CHorzRuler& GetHorzRuler() { return m_horz; }
  CVertRuler& GetVertRuler() { return m_vert; }
  CCornerBox& GetCornerBox() { return m_corner; }
  int32_t GetScreenResolution() const { return m_resolution; }

 private:
  CReportEditor m_editor;
  CCanvasWindow m_window;
  CHorzRuler m_horz;
  CVertRuler m_vert;
  CCornerBox m_corner;
  int32_t m_resolution = 0;
};
