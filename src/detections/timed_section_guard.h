#pragma once

#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/interm_desc.h"
#include "model/runner_list.h"
#include "services/logging.h"

// Puts a race back on the section it is timed on, and its runners' results with it, however
// the computation ends: other code reads the race as soon as the lock is free.
class TimedSectionGuard {
 public:
  TimedSectionGuard(CRimboDoc& doc, CCourse& race, const CRunnerList& runners)
      : m_doc(doc), m_race(race), m_runners(runners), m_saved(race.m_timedSection) {}
  ~TimedSectionGuard() {
    if (!m_changed) return;
    try {
      Restore();
    } catch (...) {
      // The section is back; the next recomputation puts the results right.
      m_race.m_timedSection = m_saved;
      LogMessage(LOG_ERROR, "Split times of %s: the results could not be recomputed",
                 "Temps intermédiaires de %s : les résultats n'ont pu être recalculés",
                 m_race.m_strName.c_str());
    }
  }
  TimedSectionGuard(const TimedSectionGuard&) = delete;
  TimedSectionGuard& operator=(const TimedSectionGuard&) = delete;

  /// Times the race on `section` and recomputes its runners.
  void Set(const CIntermDesc& section) {
    m_changed = true;
    m_race.m_timedSection = section;
    m_doc.RecomputeRaceResults(m_race, &m_runners);
  }
  /// Back to the saved section, runners recomputed.
  void Restore() {
    m_race.m_timedSection = m_saved;
    m_changed = false;
    m_doc.RecomputeRaceResults(m_race, &m_runners);
  }
  const CIntermDesc& GetSaved() const { return m_saved; }
  /// Whether the race was timed on another section since the guard was made.
  bool IsChanged() const { return m_changed; }

 private:
  CRimboDoc& m_doc;
  CCourse& m_race;
  const CRunnerList& m_runners;
  const CIntermDesc m_saved;
  bool m_changed = false;
};
