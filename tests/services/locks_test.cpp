#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/named_mutex.h"
#include "services/doc_lock_releaser.h"
#include "services/doc_lock_rules.h"
#include "services/doc_locker.h"
#include "services/varno_mutex.h"
#include "testkit/testkit.h"
#include "ui/services.h"

namespace {

// Ends a forked child at once with `code`: no exit handlers, and none of the checkers' reports at
// the end of a process, which in a child would speak of threads the parent left (the thread
// checker counts a finished thread the parent joins later as leaked by the child).
[[noreturn]] void LeaveChild(int code) {
  syscall(SYS_exit_group, code);
  _exit(code);
}

// A runtime folder of the test's own.
class NamedMutexes : public ::testing::Test {
 protected:
  testkit::DataRoot m_root;
  testkit::ScopedEnv m_runtime{"XDG_RUNTIME_DIR", m_root.Path().string()};
};

// Another process that takes the mutex, reports it, and exits (without unlocking) when told.
class HolderProcess {
 public:
  explicit HolderProcess(const char* name) {
    int toChild[2], toParent[2];
    if (pipe(toChild) != 0 || pipe(toParent) != 0) throw std::runtime_error("pipe");
    m_pid = fork();
    if (m_pid == 0) {
      close(toChild[1]);
      close(toParent[0]);
      CVarnoMutex mutex(name);
      const char got = mutex.Lock(0) ? 'L' : 'F';
      (void)!write(toParent[1], &got, 1);
      char c;
      (void)!read(toChild[0], &c, 1);
      LeaveChild(0);
    }
    close(toChild[0]);
    close(toParent[1]);
    m_toChild = toChild[1];
    char got = 0;
    (void)!read(toParent[0], &got, 1);
    close(toParent[0]);
    m_locked = got == 'L';
  }
  ~HolderProcess() { Exit(); }
  bool Locked() const { return m_locked; }
  void Exit() {
    if (m_pid <= 0) return;
    close(m_toChild);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  int m_toChild = -1;
  bool m_locked = false;
};

}  // namespace

TEST_F(NamedMutexes, SecondProcessWaitsForTheFirst) {
  HolderProcess first("Taluvek.mtx");
  ASSERT_TRUE(first.Locked());
  CVarnoMutex second("Taluvek.mtx");
  ASSERT_TRUE(second.IsCreated());
  EXPECT_TRUE(platform::IsNamedMutexHeld("Taluvek.mtx"));
  EXPECT_FALSE(second.Lock(0)) << "held by the other process";
  EXPECT_FALSE(second.Lock(50)) << "times out";
  EXPECT_FALSE(second.Unlock()) << "not ours to release";
  first.Exit();  // dies holding it: the system releases the lock
  EXPECT_TRUE(second.Lock(0));
  EXPECT_TRUE(second.Unlock());
  EXPECT_FALSE(platform::IsNamedMutexHeld("Taluvek.mtx"));
}

// The computer's lock as another user's program sees it: a child process that, when the test
// runs with the rights to do so, becomes another user with a session folder of its own.
TEST_F(NamedMutexes, ComputerLockIsSeenByEveryUserAndFreedWithItsHolder) {
  platform::ComputerLock mine("Taluvek.mtx");
  ASSERT_TRUE(mine.TryLock());
  EXPECT_TRUE(mine.TryLock()) << "already ours";
  platform::ComputerLock sameProcess("Taluvek.mtx");
  EXPECT_FALSE(sameProcess.TryLock());

  const auto otherUserTakes = [&] {
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("XDG_RUNTIME_DIR", "/nonexistent-session", 1);
      if (getuid() == 0 && setgid(65534) != 0) LeaveChild(3);
      if (getuid() == 0 && setuid(65534) != 0) LeaveChild(3);
      platform::ComputerLock theirs("Taluvek.mtx");
      LeaveChild(theirs.TryLock() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(otherUserTakes(), 1) << "held by this process";
  mine.Unlock();
  EXPECT_EQ(otherUserTakes(), 0) << "free again";
  EXPECT_TRUE(sameProcess.TryLock());
  EXPECT_TRUE(std::filesystem::is_empty(m_root.Path())) << "no file written";
}

TEST_F(NamedMutexes, WaiterGetsItWhenTheHolderEnds) {
  HolderProcess first("Vantorix.mtx");
  ASSERT_TRUE(first.Locked());
  CVarnoMutex second("Vantorix.mtx");
  std::jthread ender([&first] { first.Exit(); });
  EXPECT_TRUE(second.Lock(60000)) << "acquired once the holder is gone";
  EXPECT_TRUE(second.Unlock());
}

TEST_F(NamedMutexes, LockFilesAreOwnerOnly) {
  CVarnoMutex mutex("Logs");
  ASSERT_TRUE(mutex.IsCreated());
  struct stat st {};
  const std::string file = platform::GetRuntimeFolder() + "/Logs.lock";
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(platform::GetRuntimeFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(NamedMutexes, ThreadsOfOneProcessShareTheMutex) {
  // Two objects of one name are one mutex: re-entrant on the owning thread, closed to others.
  CVarnoMutex a("Shared");
  CVarnoMutex b("Shared");
  ASSERT_TRUE(a.Lock(0));
  EXPECT_TRUE(b.Lock(0)) << "the owning thread takes it again";
  bool otherGot = true;
  std::jthread([&] { otherGot = b.Lock(20); }).join();
  EXPECT_FALSE(otherGot);
  EXPECT_TRUE(b.Unlock());
  EXPECT_TRUE(a.Unlock());
  EXPECT_FALSE(a.Unlock()) << "released as often as taken";
  std::jthread([&] {
    otherGot = b.Lock(0);
    if (otherGot) b.Unlock();
  }).join();
  EXPECT_TRUE(otherGot);
}

TEST_F(NamedMutexes, FailedCreationStillAnswers) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "file", "x");
  testkit::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "file").string());
  CVarnoMutex mutex("Taluvek.mtx");
  EXPECT_FALSE(mutex.IsCreated());
  EXPECT_FALSE(mutex.Lock(0));
  EXPECT_FALSE(mutex.Unlock());
  CResourceMutex logs("Logs");
  EXPECT_EQ(logs.GetResource(), "Logs");
  EXPECT_FALSE(logs.Lock(0));
}

TEST(CDocLocker, NestsOnOneThreadAndBlocksOthers) {
  std::mutex m;
  std::condition_variable cv;
  bool asked = false;
  std::atomic<bool> workerIn{false};
  std::jthread worker;
  {
    CDocLocker outer("ExportThreadSaveDoc");
    {
      CDocLocker inner("SaveDocument");  // re-entrant: returns at once
      auto holder = GetDocLockHolder();
      ASSERT_TRUE(holder);
      EXPECT_EQ(holder->operation, "ExportThreadSaveDoc") << "the outermost operation";
      EXPECT_EQ(holder->thread, std::this_thread::get_id());
    }
    worker = std::jthread([&] {
      {
        std::scoped_lock lock(m);
        asked = true;
      }
      cv.notify_one();
      CDocLocker lock("PushDetection");
      workerIn = true;
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return asked; });
    EXPECT_FALSE(workerIn) << "the worker waits while the outer holder lives";
  }
  worker.join();
  EXPECT_TRUE(workerIn);
  EXPECT_FALSE(GetDocLockHolder()) << "free again";
}

TEST(CDocLocker, ExceptionReleasesTheLock) {
  try {
    CDocLocker lock("OnExportTextData 1");
    throw std::runtime_error("export failed");
  } catch (const std::runtime_error&) {
  }
  bool got = false;
  std::jthread([&] {
    CDocLocker lock("TimerRecompute");
    got = true;
  }).join();
  EXPECT_TRUE(got);
}

// A long job on one thread takes the lock in short holds. A worker takes it once per queued
// item, as the detections' processing thread does: between two of the job's holds, every item
// queued meanwhile goes in, not only the one whose thread waited at that moment.
struct QueuedWork {
  std::mutex m;
  std::condition_variable cv;
  int queued = 0;
  std::atomic<int> processed{0};
  std::atomic<bool> busy{false};
  bool stop = false;
};
QueuedWork* g_queuedWork = nullptr;

TEST(CDocLocker, BetweenTheHoldsOfALongJobTheWholeQueueGoesIn) {
  QueuedWork work;
  g_queuedWork = &work;
  // The bound is long here: a loaded machine may be slow to wake the worker, which is no fault.
  SetDocLockLetInBound(std::chrono::seconds(10));
  SetDocLockWorkProbe([] {
    std::scoped_lock lock(g_queuedWork->m);
    return g_queuedWork->queued > 0 || g_queuedWork->busy.load();
  });
  std::jthread worker([&work] {
    for (;;) {
      {
        std::unique_lock lock(work.m);
        work.cv.wait(lock, [&] { return work.stop || work.queued > 0; });
        if (work.queued == 0) return;
        --work.queued;
        work.busy = true;
      }
      {
        CDocLocker hold("PushDetection");
        ++work.processed;
      }
      work.busy = false;
    }
  });
  for (int hold = 1; hold <= 3; ++hold) {
    SCOPED_TRACE(hold);
    {
      CDocLocker job("PrintRegistrations");
      // Five lines come in during the hold.
      {
        std::scoped_lock lock(work.m);
        work.queued += 5;
      }
      work.cv.notify_one();
    }
    LetDocLockWaitersIn();
    CDocLocker job("PrintRegistrations");
    EXPECT_EQ(work.processed.load(), 5 * hold) << "a line was left for after the next hold";
  }
  {
    std::scoped_lock lock(work.m);
    work.stop = true;
  }
  work.cv.notify_one();
  worker.join();
  SetDocLockWorkProbe(nullptr);
  SetDocLockLetInBound(std::chrono::milliseconds(20));
  g_queuedWork = nullptr;
}

// A routine of short holds run inside an outer hold would hold the lock for the whole routine:
// such a caller is a broken rule, told with the outer holder's name (a line of the program's log,
// a failure in tests), and the routine goes on inside the hold instead of ending the program in
// the middle of a race.
TEST(CDocLocker, ARoutineOfShortHoldsInsideAnOuterHoldIsToldAndGoesOn) {
  static std::vector<std::string> logged;
  logged.clear();
  ui::SetRuleBreachLog([](const std::string& what) { logged.push_back(what); });
  {
    CDocLocker outer("UpdateCommandUI");
    CDocLocker inner("Search");
    EXPECT_NONFATAL_FAILURE(static_cast<void>(RequireDocLockFree("The search")),
                            "The search lets the detections in between its holds of the "
                            "competition, and runs inside the hold of UpdateCommandUI");
    // Letting the waiters in between two holds, inside a third: told the same way, and back at
    // once (nobody could take the lock).
    EXPECT_NONFATAL_FAILURE(LetDocLockWaitersIn(), "inside the hold of UpdateCommandUI");
    // The holds stay as they were.
    ASSERT_TRUE(GetDocLockHolder().has_value());
    EXPECT_EQ(GetDocLockHolder()->operation, "UpdateCommandUI");
  }
  ui::SetRuleBreachLog(nullptr);
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[0].find("The search"), std::string::npos) << logged[0];
  EXPECT_NE(logged[0].find("UpdateCommandUI"), std::string::npos) << logged[0];
  static_cast<void>(RequireDocLockFree("The search"));
  LetDocLockWaitersIn();
  // The lock is free again for another thread.
  std::thread([] {
    CDocLocker other("AddDozTime", std::chrono::milliseconds(5000));
    EXPECT_TRUE(other.OwnsLock());
  }).join();
}

// A question in the middle of a job lets go of the job's own hold, and the detections come in
// while it is up. Under an outer hold it lets nothing go: the holds above found objects in the
// competition and would find them changed or gone. The broken rule is told.
TEST(CDocLockReleaser, LetsGoOfTheCallersOwnHoldOnly) {
  const auto othersGetIn = [] {
    bool got = false;
    std::thread([&got] {
      CDocLocker other("PushDetection", std::chrono::milliseconds(50));
      got = other.OwnsLock();
    }).join();
    return got;
  };
  {
    CDocLocker job("ImportRunnersFromText");
    {
      const CDocLockReleaser letGo;
      EXPECT_FALSE(GetDocLockHolder().has_value());
      EXPECT_TRUE(othersGetIn());
    }
    ASSERT_TRUE(GetDocLockHolder().has_value());
    EXPECT_EQ(GetDocLockHolder()->operation, "ImportRunnersFromText");
  }
  {
    CDocLocker outer("OnTimer");
    CDocLocker job("ImportRunnersFromText");
    std::optional<CDocLockReleaser> letGo;
    EXPECT_NONFATAL_FAILURE(letGo.emplace(), "inside the hold of OnTimer");
    ASSERT_TRUE(GetDocLockHolder().has_value());
    EXPECT_EQ(GetDocLockHolder()->operation, "OnTimer");
    EXPECT_FALSE(othersGetIn());
    letGo.reset();
    EXPECT_EQ(GetDocLockHolder()->operation, "OnTimer");
  }
  EXPECT_FALSE(GetDocLockHolder().has_value());
  EXPECT_TRUE(othersGetIn());
}

TEST(CDocLocker, GuardsWorkAcrossThreads) {
  // Many threads increment a plain counter under the lock, some through nested holders.
  int counter = 0;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 6; ++t)
      threads.emplace_back([&counter, t] {
        for (int i = 0; i < 2000; ++i) {
          CDocLocker outer("Outer");
          if (t % 2) {
            CDocLocker inner("Inner");
            ++counter;
          } else {
            ++counter;
          }
        }
      });
  }
  EXPECT_EQ(counter, 12000);
  EnterDocCriticalSection();
  EXPECT_EQ(GetDocLockHolder()->operation, "EnterDocCriticalSection");
  LeaveDocCriticalSection();
  EXPECT_FALSE(GetDocLockHolder());
}
