#pragma once

#include <string>
#include <vector>

#include "controls/dlg_control.h"

/// A single-line edit that completes what the user types from a list of candidates; Up and
/// Down step through the candidates that match.
class CACEditCtrl : public CDlgControl {
 public:
  void RemoveAllCandidates() { m_candidates.clear(); }
  /// Appends the text unless a candidate equal to it but for the case is listed already.
  void AddCandidate(const std::string& text);
  void SuspendCompletion(bool suspend);
  const std::vector<std::string>& GetCandidates() const { return m_candidates; }

 protected:
  void PreSubclassWindow() override { HookKeys(); }
  bool OnNotify(ui::Notify code) override;
  bool OnKeyDown(int32_t key) override;

 private:
  /// Index of the first (or, from the tail, the last) candidate that begins with the text.
  int FindMatch(const std::string& upperText, bool fromTail) const;
  void ShowCandidate(int index);

  std::vector<std::string> m_candidates;
  bool m_bSuspended = false;
  bool m_bSuspendedByDelete = false;
  bool m_bUpdating = false;
};
