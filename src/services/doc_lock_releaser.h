#pragma once

#include <string>

/// Lets the competition go for the life of the object, the calling thread's one hold on it, then
/// takes it again under the same name: a job that holds the lock asks the user in its middle
/// without the detections waiting on the answer. What the job found before may have changed
/// meanwhile (runners added by the detections): it looks again. Under an outer hold it lets
/// nothing go, and the broken rule is told (ui::ReportRuleBreach): the outer holder did not
/// look again.
class CDocLockReleaser {
 public:
  CDocLockReleaser();
  ~CDocLockReleaser();
  CDocLockReleaser(const CDocLockReleaser&) = delete;
  CDocLockReleaser& operator=(const CDocLockReleaser&) = delete;

 private:
  int m_nDepth = 0;
  std::string m_strOperation;
};
