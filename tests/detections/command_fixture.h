#pragma once

#include <memory>
#include <string>

#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/interm_chrono.h"
#include "model/runner.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace dettest {

inline CChrono At(int h, int m, int s, int ms = 0) {
  CChrono t;
  t.SetTime(h, m, s, ms);
  return t;
}

/// The main view as the commands see it: a view type and a selection.
class FakeView : public IDocumentWindows {
 public:
  bool HasMainView() const override { return true; }
  int32_t GetViewType() const override { return viewType; }
  void RefreshView(bool noRecompute) override { refreshes.push_back(noRecompute); }
  int32_t GetSelectedItems(std::vector<CItem*>& items) override {
    items.insert(items.end(), selection.begin(), selection.end());
    return selection.empty() ? 0 : selection.front()->GetItemKind();
  }
  void ReSortList() override { ++resorts; }

  int32_t viewType = 0;
  std::vector<CItem*> selection;
  std::vector<bool> refreshes;
  int resorts = 0;
};

/// A document on a fresh data root with a headless window system that fails on any window the
/// test did not answer.
class DocTest : public ::testing::Test {
 protected:
  DocTest() { g_bLangFR = true; }
  ~DocTest() override {
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    g_bLangFR = true;
  }

  /// A race started at 09:00:00 with the detectors given as "id:role" (role bits).
  CCourse& AddRace(const std::string& name, std::initializer_list<std::pair<const char*, uint16_t>>
                                                detectors = {}) {
    auto race = std::make_unique<CCourse>();
    race->m_strName = name;
    race->m_startTime = At(9, 0, 0);
    int i = 0;
    for (const auto& [id, role] : detectors) {
      CDozDetector& d = race->GetDetector(i++);
      d.m_strId = id;
      d.m_wRole = role;
      d.m_nMaxPassings = 1;
    }
    race->m_wDetectorCount = static_cast<uint16_t>(i);
    CCourse& ref = *race;
    m_doc.InsertObject(std::move(race));
    return ref;
  }

  CRunner& AddRunner(int32_t bib, CCourse& race) {
    auto runner = std::make_unique<CRunner>();
    runner->m_nBib = bib;
    runner->m_pCourse = &race;
    runner->m_strFirstName = "Jean";
    runner->m_strLastName = "DUPONT";
    CRunner& ref = *runner;
    m_doc.InsertObject(std::move(runner));
    return ref;
  }

  static void Pass(CRunner& runner, const char* detector, const CChrono& time) {
    runner.m_passings.push_back(std::make_unique<CIntermChrono>(time, detector, runner.m_nBib));
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
};

}  // namespace dettest
