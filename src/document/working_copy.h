#pragma once

#include <array>

#include "model/ori_desc.h"
#include "model/runner.h"

class CRimboDoc;
class ICompetitionOptions;

/// While it lives, the records read on the calling thread go to a working copy of the
/// competition (CRimboDoc::MakeWorkingCopy) instead of the open competition: its options
/// (whole seconds, categories, nation) when the copy stands for the open competition, and the
/// additional-information definitions copied with it. A writer that works on the copy without
/// the competition lock then reads nothing that another thread may be changing.
class CWorkingCopyScope {
 public:
  explicit CWorkingCopyScope(CRimboDoc& copy);
  ~CWorkingCopyScope();
  CWorkingCopyScope(const CWorkingCopyScope&) = delete;
  CWorkingCopyScope& operator=(const CWorkingCopyScope&) = delete;

 private:
  bool m_bOptions = false;
  const ICompetitionOptions* m_pPreviousOptions = nullptr;
  std::array<COriDesc, CRunner::kUserFieldCount>* m_pPreviousDescs = nullptr;
};

/// Appends a copy of every runner of the competition's own list, as CRimboDoc::CopyRunnerList
/// does, the caller not holding the competition lock: the lock is taken for a slice of runners
/// at a time, the waiting detections coming in between. The runners are those of the list when
/// the copy starts, all of one moment: should a runner leave the list, the list be sorted again
/// or a change touch many runners between two holds, the copy is made again whole in one hold.
void CopyRunnerListInShortHolds(const CRimboDoc& doc, CRunnerList& destination);
