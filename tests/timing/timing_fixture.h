#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "detections/captured_log.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/interm_chrono.h"
#include "model/runner.h"
#include "platform/clock.h"
#include "services/globals.h"
#include "services/logging.h"
#include "testkit/testkit.h"
#include "ui/dialog.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace timingtest {

using ::CapturedLog;

/// The headless window system, with a look at each question before it is answered.
class QuestionHookBackend : public ui::headless::HeadlessBackend {
 public:
  int RunModal(ui::Dialog& dlg, ui::Window* parent) override {
    if (const ui::QuestionDesc* q = dlg.GetQuestion(); q != nullptr && onQuestion)
      onQuestion(q->text);
    return HeadlessBackend::RunModal(dlg, parent);
  }
  std::function<void(const std::string&)> onQuestion;
};

/// A plain time.
inline CChrono At(int h, int m, int s, int ms = 0) {
  CChrono t;
  t.SetTime(h, m, s, ms);
  return t;
}

/// A clock reading of local time on a day of December 2026.
inline CChrono Reading(int day, int h, int m, int s, int ms = 0) {
  platform::LocalTime t;
  t.year = 2026;
  t.month = 12;
  t.day = day;
  t.hour = h;
  t.minute = m;
  t.second = s;
  CChrono c;
  c.SetTime(0, 0, static_cast<int32_t>(platform::FromLocalTime(t)), ms);
  return c;
}

/// A competition on a fresh data root, in the Paris time zone, with the clock standing at
/// 13 December 2026 12:00:00 and a headless window system that fails on any window the test
/// did not answer. Races are not started unless the test starts them.
class TimingTest : public ::testing::Test {
 protected:
  TimingTest() {
    g_bLangFR = true;
    g_strClassicDetector = "31";
    SetLogWindowOutput(&m_log);
  }
  ~TimingTest() override {
    SetLogWindowOutput(nullptr);
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    tzset();
  }

  /// Sets the clock to a local time of 13 December 2026.
  void SetClock(int h, int m, int s, int ms = 0) {
    m_clock.Clock().Set(std::chrono::system_clock::time_point(
        std::chrono::milliseconds(int64_t{Reading(13, h, m, s).GetSecondsField()} * 1000 + ms)));
  }

  CCourse& AddRace(const std::string& name, std::initializer_list<const char*> detectors = {}) {
    auto race = std::make_unique<CCourse>();
    race->m_strName = name;
    int i = 0;
    for (const char* id : detectors) {
      CDozDetector& d = race->GetDetector(i++);
      d.m_strId = id;
      d.m_wRole = CDozDetector::kRoleArrival;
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
    runner->m_strLastName = "COUREUR" + std::to_string(bib);
    CRunner& ref = *runner;
    m_doc.InsertObject(std::move(runner));
    return ref;
  }

  static void Pass(CRunner& runner, const char* detector, const CChrono& time) {
    runner.m_passings.push_back(std::make_unique<CIntermChrono>(time, detector, runner.m_nBib));
  }

  testkit::ScopedEnv m_tz{"TZ", std::string("CET-1CEST,M3.5.0,M10.5.0/3")};
  struct TzSet {
    TzSet() { tzset(); }
  } m_tzSet;
  testkit::DataRoot m_root;
  testkit::ScopedClock m_clock{2026, 12, 13, 12, 0, 0};
  CapturedLog m_log;
  QuestionHookBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
};

}  // namespace timingtest
