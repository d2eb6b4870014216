#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "designer/draw_entity.h"
#include "designer/draw_entity_container.h"
#include "designer/property_dialogs.h"
#include "designer/report_entity_settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace designer_test {

inline std::string DesignerData(const std::string& name) {
  return (testkit::DataDir() / "designer" / name).string();
}

/// The reference resolution of the fixtures, a window system that fails on any question
/// nobody expected, and the object defaults as at start.
class DesignerTest : public ::testing::Test {
 protected:
  DesignerTest() : m_scoped(backend) {
    SetReferenceResolution(96);
    GetObjectDefaults() = CReportEntitySettings();
  }
  ~DesignerTest() override { EXPECT_EQ(backend.UnusedAnswers(), ""); }

  static std::unique_ptr<CDrawEntity> New(int32_t kind, double left, double top, double right,
                                          double bottom) {
    std::unique_ptr<CDrawEntity> entity = CDrawEntity::CreateNew(kind);
    entity->SetBounds(left, top, right, bottom);
    return entity;
  }

  /// A new object of a kind added to `container`, selected, the template then unmodified.
  static CDrawEntity& AddSelected(CDrawEntityContainer& container, int32_t kind, double left,
                                  double top, double right, double bottom) {
    CDrawEntity* e = container.AddObject(New(kind, left, top, right, bottom));
    e->SetSelected(true);
    container.SetModified(false);
    return *e;
  }
  /// The object's property dialog, shown as a double click shows it.
  static ui::Dialog& OpenPropertyDialog(CDrawEntity& e) {
    e.ShowPropertyDialog(nullptr, true);
    CDrawPropertyDlg* dialog = e.GetPropertyDialog();
    if (dialog == nullptr) throw std::runtime_error("no dialog");
    return *dialog;
  }

  ui::headless::HeadlessBackend backend;

 private:
  ui::ScopedBackend m_scoped;
};

}  // namespace designer_test
