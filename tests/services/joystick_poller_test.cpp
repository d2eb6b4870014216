#include "services/joystick_poller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace {

constexpr auto kDeadline = std::chrono::seconds(20);

struct Message {
  uint32_t message;
  uint32_t wParam;
  uint32_t lParam;
  friend bool operator==(const Message&, const Message&) = default;
};

void PrintTo(const Message& m, std::ostream* os) {
  *os << "{" << m.message << ", " << m.wParam << ", " << m.lParam << "}";
}

// Plays a script of readings (nothing = a failed read), then repeats the last one.
class FakeJoystick : public platform::JoystickDevice {
 public:
  explicit FakeJoystick(std::vector<std::optional<uint32_t>> script)
      : m_script(script.begin(), script.end()) {}

  std::optional<uint32_t> ReadButtons() override {
    std::scoped_lock lock(m_lock);
    if (!m_script.empty()) {
      m_last = m_script.front();
      m_script.pop_front();
    }
    return m_last;
  }

 private:
  std::mutex m_lock;
  std::deque<std::optional<uint32_t>> m_script;
  std::optional<uint32_t> m_last = 0u;
};

// Records what the poller posts, as the main frame will receive it.
class RecordingSink : public CJoystickSink {
 public:
  void PostJoystickMessage(uint32_t message, uint32_t wParam, uint32_t lParam) override {
    std::scoped_lock lock(m_lock);
    m_messages.push_back({message, wParam, lParam});
    m_arrived.notify_all();
  }
  std::vector<Message> Messages() {
    std::scoped_lock lock(m_lock);
    return m_messages;
  }
  bool WaitForCount(size_t count) {
    std::unique_lock lock(m_lock);
    return m_arrived.wait_for(lock, kDeadline, [&] { return m_messages.size() >= count; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_arrived;
  std::vector<Message> m_messages;
};

std::unique_ptr<FakeJoystick> Script(std::vector<std::optional<uint32_t>> script) {
  return std::make_unique<FakeJoystick>(std::move(script));
}

}  // namespace

TEST(CJoystickPoller, PostsEveryChangeOfTheButtonsInOrder) {
  struct Step {
    std::optional<uint32_t> reading;
    int result;
    std::vector<Message> posted;
    const char* why;
  };
  const Step kSteps[] = {
      {0u, 0, {}, "nothing held, nothing changed"},
      {5u, 0, {{WM_TK_JOYBUTTONDOWN, 5, 5}}, "buttons 1 and 3 pressed together: one message"},
      {5u, 0, {}, "held buttons are not reported again"},
      {4u, 0, {{WM_TK_JOYBUTTONUP, 1, 4}}, "button 1 released, button 3 still held"},
      {2u,
       0,
       {{WM_TK_JOYBUTTONDOWN, 2, 2}, {WM_TK_JOYBUTTONUP, 4, 2}},
       "a press and a release at one read: the press goes first"},
      {std::nullopt, 1, {}, "a failed read posts nothing and keeps the state"},
      {0u, 0, {{WM_TK_JOYBUTTONUP, 2, 0}}, "released during the failure: reported afterwards"},
  };
  std::vector<std::optional<uint32_t>> script;
  for (const Step& s : kSteps) {
    script.push_back(s.reading);
  }
  CJoystickPoller poller(0, Script(script));
  RecordingSink sink;
  ASSERT_EQ(poller.AddWindow(&sink), 1);
  size_t seen = 0;
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.why);
    EXPECT_EQ(poller.Poll() != 0, s.result != 0);
    const std::vector<Message> all = sink.Messages();
    ASSERT_GE(all.size(), seen);
    EXPECT_EQ(std::vector<Message>(all.begin() + static_cast<ptrdiff_t>(seen), all.end()),
              s.posted);
    seen = all.size();
  }
}

TEST(CJoystickPoller, ReportsAButtonHeldAtStartAsPressed) {
  CJoystickPoller poller(0, Script({8u}));
  RecordingSink sink;
  ASSERT_EQ(poller.AddWindow(&sink), 1);
  EXPECT_EQ(poller.Poll(), 0);
  EXPECT_EQ(sink.Messages(), (std::vector<Message>{{WM_TK_JOYBUTTONDOWN, 8, 8}}));
}

TEST(CJoystickPoller, SecondJoystickPostsItsOwnMessages) {
  CJoystickPoller poller(1, Script({1u, 0u}));
  RecordingSink sink;
  ASSERT_EQ(poller.AddWindow(&sink), 1);
  EXPECT_EQ(poller.Poll(), 0);
  EXPECT_EQ(poller.Poll(), 0);
  EXPECT_EQ(sink.Messages(),
            (std::vector<Message>{{WM_TK_JOY2BUTTONDOWN, 1, 1}, {WM_TK_JOY2BUTTONUP, 1, 0}}));
  EXPECT_EQ(WM_TK_JOY2BUTTONDOWN, 1692u);
  EXPECT_EQ(WM_TK_JOY2BUTTONUP, 1693u);
  EXPECT_EQ(WM_TK_JOYBUTTONDOWN, 1690u);
  EXPECT_EQ(WM_TK_JOYBUTTONUP, 1691u);
}

TEST(CJoystickPoller, OnlyTheLatestWindowReceives) {
  CJoystickPoller poller(0, Script({1u}));
  RecordingSink older;
  RecordingSink newer;
  ASSERT_EQ(poller.AddWindow(&older), 1);
  ASSERT_EQ(poller.AddWindow(&newer), 1);
  EXPECT_EQ(poller.Poll(), 0);
  EXPECT_TRUE(older.Messages().empty());
  EXPECT_EQ(newer.Messages().size(), 1u);
}

// A window that leaves is taken off the list: the one added before it receives again, and a
// window that was never there, or left already, is refused.
TEST(CJoystickPoller, ARemovedWindowReceivesNothingMore) {
  CJoystickPoller poller(0, Script({0u, 1u, 0u, 2u}));
  RecordingSink older;
  RecordingSink newer;
  ASSERT_EQ(poller.AddWindow(&older), 1);
  ASSERT_EQ(poller.AddWindow(&newer), 1);
  EXPECT_EQ(poller.Poll(), 0);
  EXPECT_EQ(poller.Poll(), 0);
  EXPECT_EQ(poller.RemoveWindow(&newer), 1);
  EXPECT_EQ(poller.RemoveWindow(&newer), 0) << "gone already";
  EXPECT_EQ(poller.Poll(), 0);
  EXPECT_EQ(newer.Messages(), (std::vector<Message>{{WM_TK_JOYBUTTONDOWN, 1, 1}}));
  EXPECT_EQ(older.Messages(), (std::vector<Message>{{WM_TK_JOYBUTTONUP, 1, 0}}));
  EXPECT_EQ(poller.RemoveWindow(&older), 1);
  EXPECT_EQ(poller.Poll(), 0);
  EXPECT_EQ(older.Messages().size(), 1u) << "no window left: nothing posted";
  RecordingSink stranger;
  EXPECT_EQ(poller.RemoveWindow(&stranger), 0);
}

// The polling thread never calls a window after RemoveWindow returned: the window may be
// destroyed at once.
TEST(CJoystickPoller, NothingIsPostedAfterRemoveWindowReturns) {
  std::vector<std::optional<uint32_t>> script;
  for (int i = 0; i < 400; ++i) script.push_back(static_cast<uint32_t>(i % 2));
  CJoystickPoller poller(0, Script(script));
  auto sink = std::make_unique<RecordingSink>();
  ASSERT_EQ(poller.AddWindow(sink.get()), 1);
  ASSERT_EQ(poller.Start(), 0);
  ASSERT_TRUE(sink->WaitForCount(1));
  ASSERT_EQ(poller.RemoveWindow(sink.get()), 1);
  const size_t count = sink->Messages().size();
  RecordingSink later;
  ASSERT_EQ(poller.AddWindow(&later), 1);
  ASSERT_TRUE(later.WaitForCount(1)) << "the poller goes on for the others";
  EXPECT_EQ(sink->Messages().size(), count);
  poller.Stop();
}

TEST(CJoystickPoller, WindowListHoldsNineteen) {
  CJoystickPoller poller(0, Script({1u}));
  EXPECT_EQ(poller.AddWindow(nullptr), 0);
  std::vector<RecordingSink> sinks(CJoystickPoller::kCapacity);
  for (int i = 0; i < CJoystickPoller::kCapacity - 1; ++i) {
    ASSERT_EQ(poller.AddWindow(&sinks[static_cast<size_t>(i)]), 1) << i;
  }
  EXPECT_EQ(poller.AddWindow(&sinks.back()), 0) << "a 20th window is refused";
  EXPECT_EQ(poller.Poll(), 0);
  EXPECT_TRUE(sinks.back().Messages().empty());
  EXPECT_EQ(sinks[sinks.size() - 2].Messages().size(), 1u) << "the 19th is the latest";
}

TEST(CJoystickPoller, PollWithoutWindowPostsNothing) {
  CJoystickPoller poller(0, Script({3u, 0u}));
  EXPECT_EQ(poller.Poll(), 0);
  RecordingSink sink;
  ASSERT_EQ(poller.AddWindow(&sink), 1);
  EXPECT_EQ(poller.Poll(), 0);
  EXPECT_EQ(sink.Messages(), (std::vector<Message>{{WM_TK_JOYBUTTONUP, 3, 0}}));
}

TEST(CJoystickPoller, ThreadPostsPressesAndStopsOnRequest) {
  CJoystickPoller poller(0, Script({0u, 1u, 0u, std::nullopt, 2u}));
  RecordingSink sink;
  ASSERT_EQ(poller.AddWindow(&sink), 1);
  EXPECT_EQ(poller.GetState(), CJoystickPoller::STATE_IDLE);
  ASSERT_EQ(poller.Start(), 0);
  EXPECT_EQ(poller.Start(), -1) << "a poller starts once";
  ASSERT_TRUE(sink.WaitForCount(3)) << "the third message comes after a failed read";
  EXPECT_EQ(poller.GetState(), CJoystickPoller::STATE_RUNNING);
  poller.Stop();
  EXPECT_EQ(poller.GetState(), CJoystickPoller::STATE_IDLE);
  EXPECT_EQ(sink.Messages(), (std::vector<Message>{{WM_TK_JOYBUTTONDOWN, 1, 1},
                                                   {WM_TK_JOYBUTTONUP, 1, 0},
                                                   {WM_TK_JOYBUTTONDOWN, 2, 2}}));
  EXPECT_EQ(poller.Start(), 0) << "a stopped poller may start again";
  poller.Stop();
}

TEST(CJoystickPoller, StopsWhateverItsState) {
  CJoystickPoller never(0, Script({}));
  never.Stop();  // never started: nothing to do
  EXPECT_EQ(never.GetState(), CJoystickPoller::STATE_IDLE);

  // Stopped at once, before its thread may have entered its loop.
  CJoystickPoller quick(0, Script({}));
  ASSERT_EQ(quick.Start(), 0);
  quick.Stop();
  EXPECT_EQ(quick.GetState(), CJoystickPoller::STATE_IDLE);

  // Destroyed while running: the destructor stops and joins the thread.
  RecordingSink sink;
  {
    CJoystickPoller running(0, Script({0u, 1u}));
    ASSERT_EQ(running.AddWindow(&sink), 1);
    ASSERT_EQ(running.Start(), 0);
    ASSERT_TRUE(sink.WaitForCount(1));
  }
  EXPECT_EQ(sink.Messages().size(), 1u);
}

TEST(IsJoystickPresent, FalseWithoutDevice) { EXPECT_FALSE(IsJoystickPresent(999)); }
