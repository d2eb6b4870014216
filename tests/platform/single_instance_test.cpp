/*
 * Checks how a program keeps to one running copy and how a later start hands its request to the
 * first. A SingleInstance takes the lock and listens with TryLock, then answers with Serve; the
 * static SendRequest plays the later start within the same process. The order matters: between
 * TryLock and Serve a request gets no answer. Each fixture test has a temporary XDG_RUNTIME_DIR
 * and records what its handler was given, while the user check at the end is a plain table without
 * any socket.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using platform::InstanceAnswer;
using platform::SingleInstance;

constexpr const char* kProgram = "Vantorix";

class SingleInstanceTest : public ::testing::Test {
 protected:
  // The requests the first copy was handed, in order.
  std::vector<std::string> Handled() {
    // The handler runs while the test's thread is blocked in SendRequest, so on another thread:
    // the list is copied out under the mutex both share.
    std::scoped_lock lock(m_mutex);
    return m_handled;
  }

  // Takes "front" and "open" requests, refuses any other.
  SingleInstance::Handler Handler() {
    return [this](const std::string& request) {
      std::scoped_lock lock(m_mutex);
      // Recorded before it is judged, so that refused requests show in Handled() too.
      m_handled.push_back(request);
      return request == platform::kBringToFrontRequest ||
             platform::GetOpenFileRequestPath(request).has_value();
    };
  }

  static mode_t Mode(const std::string& path) {
    // lstat looks at the path itself, so a symbolic link in the socket's place would not pass for
    // a socket. A missing file gives 0, which fails the S_ISSOCK check.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
  }

  // Must stay declared before m_env, whose initializer reads this folder's path.
  testkit::TempDir m_runtime;
  testkit::ScopedEnv m_env{"XDG_RUNTIME_DIR", m_runtime.Path().string()};
  std::mutex m_mutex;
  std::vector<std::string> m_handled;
};

TEST_F(SingleInstanceTest, TheFirstStartTakesTheLockAndAnswersTheLaterStarts) {
  std::error_code error;
  SingleInstance first(kProgram);
  ASSERT_TRUE(first.TryLock(error)) << error.message();
  const std::string socket = SingleInstance::SocketPath(kProgram);
  EXPECT_TRUE(S_ISSOCK(Mode(socket)));
  EXPECT_EQ(Mode(socket) & 0777, 0600u) << "no other user may connect";
  EXPECT_EQ(Mode(SingleInstance::LockPath(kProgram)) & 0777, 0600u);
  first.Serve(Handler());

  SingleInstance second(kProgram);
  // False with an empty error means "another copy holds the lock"; false with an error set would
  // be a real failure.
  EXPECT_FALSE(second.TryLock(error));
  EXPECT_FALSE(error) << "a lock held by the first is no error";

  struct Case {
    std::string request;
    InstanceAnswer answer;
    const char* why;
  };
  // The order of the cases counts: the list of handled requests is compared with it below.
  const Case kCases[] = {
      {std::string(platform::kBringToFrontRequest), InstanceAnswer::Taken, "a plain second start"},
      {platform::MakeOpenFileRequest("/home/chrono/Course d'été.zel"), InstanceAnswer::Taken,
       "a second start given a file"},
      {"print", InstanceAnswer::Refused, "a request the program does not take"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(SingleInstance::SendRequest(kProgram, c.request), c.answer);
  }
  EXPECT_EQ(Handled(),
            (std::vector<std::string>{"front", "open\t/home/chrono/Course d'été.zel", "print"}));
  EXPECT_EQ(platform::GetOpenFileRequestPath(Handled()[1]),
            std::optional<std::string>("/home/chrono/Course d'été.zel"));
  // The line break is refused before the handler sees it, which is why the count below is still 3.
  EXPECT_EQ(SingleInstance::SendRequest(kProgram, "two\nlines"), InstanceAnswer::Refused)
      << "one line is one request";
  EXPECT_EQ(Handled().size(), 3u);
}

TEST_F(SingleInstanceTest, TheEndOfTheFirstLetsTheNextStartBeFirst) {
  std::error_code error;
  {
    // The block ends the first copy's life: its destructor must give up the lock and remove the
    // socket file before the checks that follow.
    SingleInstance first(kProgram);
    ASSERT_TRUE(first.TryLock(error));
    first.Serve(Handler());
  }
  EXPECT_FALSE(fs::exists(SingleInstance::SocketPath(kProgram))) << "the socket goes with it";
  EXPECT_EQ(SingleInstance::SendRequest(kProgram, platform::kBringToFrontRequest),
            InstanceAnswer::NoAnswer);
  SingleInstance next(kProgram);
  EXPECT_TRUE(next.TryLock(error));
}

TEST_F(SingleInstanceTest, TheStaleSocketOfADeadFirstCopyIsReplaced) {
  // A copy that died left its socket file: nobody accepts on it, nobody holds the lock.
  const std::string path = SingleInstance::SocketPath(kProgram);
  {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less leaves at least one zero byte of the cleared address behind the path, which is
    // copied without its terminator.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.data(), path.size());
    // Closing a bound Unix socket does not remove its file. When this descriptor goes at the end
    // of the block, the path stays as after a crash.
    platform::UniqueFd dead(::socket(AF_UNIX, SOCK_STREAM, 0));
    ASSERT_EQ(::bind(dead.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(dead.Get(), 1), 0);
  }
  ASSERT_TRUE(S_ISSOCK(Mode(path)));
  EXPECT_EQ(SingleInstance::SendRequest(kProgram, platform::kBringToFrontRequest),
            InstanceAnswer::NoAnswer)
      << "the second start goes on by itself at once";

  std::error_code error;
  SingleInstance second(kProgram);
  ASSERT_TRUE(second.TryLock(error)) << error.message();
  second.Serve(Handler());
  EXPECT_EQ(SingleInstance::SendRequest(kProgram, platform::kBringToFrontRequest),
            InstanceAnswer::Taken)
      << "the stale file was replaced by a socket that is served";
}

TEST_F(SingleInstanceTest, AFirstCopyThatDoesNotAnswerLetsTheLaterStartGoOn) {
  std::error_code error;
  SingleInstance first(kProgram);
  ASSERT_TRUE(first.TryLock(error));  // locked and listening, but not serving yet
  // The system queues a connection to a listening socket even if nobody accepts it, so the sender
  // connects and then waits in vain. The short limit keeps the test quick.
  EXPECT_EQ(SingleInstance::SendRequest(kProgram, platform::kBringToFrontRequest,
                                        std::chrono::milliseconds(200)),
            InstanceAnswer::NoAnswer);
  // The request waited in the queue: it is answered once the first serves.
  first.Serve(Handler());
  EXPECT_EQ(SingleInstance::SendRequest(kProgram, platform::kBringToFrontRequest),
            InstanceAnswer::Taken);
}

TEST(SingleInstanceUser, OnlyTheProgramsOwnUserIsServed) {
  struct Case {
    // The user id the system reports for the sender, or nothing if it reports none.
    std::optional<uid_t> peer;
    uid_t own;
    bool served;
    const char* why;
  };
  const Case kCases[] = {
      {1000, 1000, true, "the user's own second start"},
      {1001, 1000, false, "another user"},
      {0, 1000, false, "root is another user too"},
      {65534, 1000, false, "nobody"},
      {0, 0, true, "root's own copy"},
      {1000, 0, false, "a user asking root's copy"},
      {std::nullopt, 1000, false, "the system told no sender"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(platform::IsOwnUserRequest(c.peer, c.own), c.served);
  }
}

}  // namespace
