#pragma once

// Runners of a race timed by hand, as the print tests rank them: bibs 1 to `count`, named
// "Coureur<bib>", arrived at 9:40 and their bib in seconds.

#include <cstdint>
#include <memory>
#include <string>

#include "document/rimbo_doc.h"
#include "model/chrono.h"
#include "model/course.h"
#include "model/runner.h"

namespace printtest {

inline void AddRunnersTimedByHand(CRimboDoc& doc, CCourse* race, int32_t count) {
  for (int32_t bib = 1; bib <= count; ++bib) {
    auto runner = std::make_unique<CRunner>(true);
    runner->m_pCourse = race;
    runner->m_nBib = bib;
    runner->m_strLastName = "Coureur" + std::to_string(bib);
    CChrono arrival;
    arrival.SetTime(9, 40, bib, 0);
    runner->SetRawTime(arrival);
    doc.AddRunner(std::move(runner));
  }
}

}  // namespace printtest
