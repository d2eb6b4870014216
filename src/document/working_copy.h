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
