#include "document/rimbo_doc.h"

#include "detections/doz_detector.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "shell/globals.h"

CRimboDoc* g_pCurrentDoc = nullptr;

std::atomic<double> g_dMinDetectionDelta{60.0};

std::atomic<int32_t> g_bAveragesAsPace{0};

CRimboDoc::CRimboDoc() : m_strNation(g_strDefaultNation) { g_pCurrentDoc = this; }

CRimboDoc::~CRimboDoc() {
  // Nothing may reach a document that is gone.
  if (g_pCurrentDoc == this) g_pCurrentDoc = nullptr;
}

bool CRimboDoc::IsClassicTimingOnly() const {
  for (const auto& course : m_courses) {
    if (course->m_wDetectorCount == 0) continue;
    const CDozDetector& detector = course->GetDetector(0);
    if (course->m_wDetectorCount != 1 || detector.m_strId != g_strClassicDetector ||
        detector.m_nMaxPassings != 1) {
      return false;
    }
  }
  return true;
}
