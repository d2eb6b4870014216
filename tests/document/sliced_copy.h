#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "document/rimbo_doc.h"
#include "model/runner.h"
#include "services/doc_locker.h"

namespace doctest {

/// What a copy in slices saw of a command run between its holds.
struct CopyAcross {
  std::unique_ptr<CRimboDoc> copy;
  /// Whether the count of changes of many runners moved with the command.
  bool counted = false;
  /// Whether the command ran between two holds of the copy.
  bool ran = false;
};

/// A working copy of `doc` taken in slices (more than one slice of runners: over 500), with
/// `command` run once with the competition free between the copy's first two holds, as a
/// command of the window comes between the slices of a background export. The command runs on
/// the calling thread (the window's, in the tests).
inline CopyAcross CopyAcrossCommand(CRimboDoc& doc, std::function<void()> command) {
  static std::function<void()> pending;
  static bool ran = false;
  pending = std::move(command);
  ran = false;
  uint64_t before = 0;
  {
    CDocLocker lock("CopyAcrossCommand");
    EXPECT_GT(doc.GetRunnerList().size(), 500u) << "a copy of one slice sees nothing between";
    before = doc.GetManyRunnersChanges();
  }
  // Asked between two holds of the copy: the command is the work queued for the competition.
  SetDocLockWorkProbe([] {
    if (pending) {
      const std::function<void()> run = std::move(pending);
      pending = nullptr;
      run();
      ran = true;
    }
    return false;
  });
  CopyAcross result;
  result.copy = doc.TakeWorkingCopy("CopyAcrossCommand");
  SetDocLockWorkProbe(nullptr);
  pending = nullptr;
  result.ran = ran;
  CDocLocker lock("CopyAcrossCommand");
  result.counted = doc.GetManyRunnersChanges() != before;
  return result;
}

/// How many runners of `runners` are in the state `state` says: a copy of one moment has all or
/// none of those a command changed.
inline size_t CountRunners(const CRunnerList& runners,
                           const std::function<bool(const CRunner&)>& state) {
  size_t count = 0;
  for (const auto& runner : runners)
    if (state(*runner)) ++count;
  return count;
}

}  // namespace doctest
