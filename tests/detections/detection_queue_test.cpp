#include "detections/detection_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "services/doc_locker.h"

namespace {

std::unique_ptr<DetectionCommand> Command(std::string text) {
  auto command = std::make_unique<DetectionCommand>();
  command->m_strCommand = std::move(text);
  return command;
}

// A command of a connection (`client` is only compared, never followed).
std::unique_ptr<DetectionCommand> From(DetectionClient* client, std::string text) {
  auto command = Command(std::move(text));
  command->m_pClient = client;
  return command;
}

class DetectionQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearDetectionCommands(); }
  void TearDown() override { ClearDetectionCommands(); }
};

TEST_F(DetectionQueueTest, CommandsLeaveInArrivalOrderAndAnEmptyQueueAnswersAtOnce) {
  EXPECT_EQ(PopDetectionCommand(), nullptr);
  QueueDetectionCommand(Command("AddDozTime(12 10:00:00.00 Arr)\r"));
  QueueDetectionCommand(Command("GetMode()"));
  EXPECT_EQ(GetQueuedDetectionCommandCount(), 2);
  auto first = PopDetectionCommand();
  ASSERT_NE(first, nullptr);
  // The CR before the LF is the sender's: it stays.
  EXPECT_EQ(first->m_strCommand, "AddDozTime(12 10:00:00.00 Arr)\r");
  // A command being processed has left the queue.
  EXPECT_EQ(GetQueuedDetectionCommandCount(), 1);
  EXPECT_EQ(PopDetectionCommand()->m_strCommand, "GetMode()");
  EXPECT_EQ(PopDetectionCommand(), nullptr);
  EXPECT_EQ(GetQueuedDetectionCommandCount(), 0);
}

TEST_F(DetectionQueueTest, AGivenCommandIsTakenWhereverItWaits) {
  QueueDetectionCommand(Command("a"));
  auto second = Command("b");
  const DetectionCommand* wanted = second.get();
  QueueDetectionCommand(std::move(second));
  QueueDetectionCommand(Command("c"));
  auto taken = TakeDetectionCommand(wanted);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->m_strCommand, "b");
  EXPECT_EQ(TakeDetectionCommand(wanted), nullptr);
  EXPECT_EQ(PopDetectionCommand()->m_strCommand, "a");
  EXPECT_EQ(PopDetectionCommand()->m_strCommand, "c");
}

// Senders take turns: a sender with many commands waiting gives one, then the next sender
// gives one; each keeps its own order, and a command taken out of turn leaves no gap.
TEST_F(DetectionQueueTest, SendersTakeTurnsOneCommandEach) {
  DetectionClient* const flood = reinterpret_cast<DetectionClient*>(0x1000);
  DetectionClient* const steady = reinterpret_cast<DetectionClient*>(0x2000);
  for (int i = 1; i <= 4; ++i) QueueDetectionCommand(From(flood, "f" + std::to_string(i)));
  QueueDetectionCommand(From(steady, "s1"));
  QueueDetectionCommand(Command("own"));
  QueueDetectionCommand(From(steady, "s2"));
  EXPECT_EQ(GetQueuedDetectionCommandCount(), 7);
  std::vector<std::string> order;
  while (auto command = PopDetectionCommand()) order.push_back(command->m_strCommand);
  EXPECT_EQ(order, (std::vector<std::string>{"f1", "s1", "own", "f2", "s2", "f3", "f4"}));
  EXPECT_EQ(GetQueuedDetectionCommandCount(), 0);

  // A sender whose last command was taken out of turn joins the turns again at the end.
  QueueDetectionCommand(From(steady, "s3"));
  auto alone = From(flood, "f5");
  const DetectionCommand* wanted = alone.get();
  QueueDetectionCommand(std::move(alone));
  QueueDetectionCommand(From(steady, "s4"));
  EXPECT_NE(TakeDetectionCommand(wanted), nullptr);
  QueueDetectionCommand(From(flood, "f6"));
  order.clear();
  while (auto command = PopDetectionCommand()) order.push_back(command->m_strCommand);
  EXPECT_EQ(order, (std::vector<std::string>{"s3", "f6", "s4"}));
}

// A paused sender's commands wait, those it queues meanwhile too, uncounted; the others' go on.
// Resumed, its commands come in their order; once the processing stops they come paused or not.
TEST_F(DetectionQueueTest, APausedSendersCommandsWaitForIt) {
  DetectionClient* const paused = reinterpret_cast<DetectionClient*>(0x1000);
  DetectionClient* const other = reinterpret_cast<DetectionClient*>(0x2000);
  QueueDetectionCommand(From(paused, "p1"));
  PauseDetectionSender(paused, true);
  QueueDetectionCommand(From(paused, "p2"));
  QueueDetectionCommand(From(other, "o1"));
  EXPECT_EQ(GetQueuedDetectionCommandCount(), 1);
  EXPECT_EQ(PopDetectionCommand()->m_strCommand, "o1");
  EXPECT_EQ(PopDetectionCommand(), nullptr);
  EXPECT_EQ(GetQueuedDetectionCommandCount(), 0);

  // The pause holds for the sender once its lane is gone, and a resume wakes the thread.
  std::vector<std::string> order;
  std::jthread consumer([&order](std::stop_token stop) {
    while (auto command = WaitDetectionCommand(stop)) order.push_back(command->m_strCommand);
  });
  PauseDetectionSender(paused, false);
  QueueDetectionCommand(From(other, "o2"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (GetQueuedDetectionCommandCount() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  PauseDetectionSender(paused, true);
  consumer.request_stop();
  consumer.join();
  EXPECT_EQ(order.size(), 3u);
  EXPECT_EQ(std::count(order.begin(), order.end(), "o2"), 1);
  EXPECT_LT(std::find(order.begin(), order.end(), "p1"),
            std::find(order.begin(), order.end(), "p2"));

  // Stopping, the processing takes a paused sender's commands: nothing read is left behind.
  QueueDetectionCommand(From(paused, "p3"));
  QueueDetectionCommand(From(paused, "p4"));
  std::stop_source stopped;
  stopped.request_stop();
  QueueDetectionCommand(From(other, "o3"));
  for (const char* expected : {"o3", "p3", "p4"}) {
    const auto command = WaitDetectionCommand(stopped.get_token());
    ASSERT_NE(command, nullptr) << expected;
    EXPECT_EQ(command->m_strCommand, expected);
    EXPECT_EQ(command->m_bSenderPaused, expected[0] == 'p') << "told its sender waits, unread";
  }
  EXPECT_EQ(WaitDetectionCommand(stopped.get_token()), nullptr);
  PauseDetectionSender(paused, false);
}

TEST_F(DetectionQueueTest, ProducersOnManyThreadsKeepEachOnesOrderAndLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        QueueDetectionCommand(Command(std::to_string(t) + ":" + std::to_string(i)));
      }
    });
  }
  std::vector<int> next(kThreads, 0);
  int received = 0;
  while (received < kThreads * kEach) {
    auto command = PopDetectionCommand();
    if (!command) {
      std::this_thread::yield();
      continue;
    }
    const size_t colon = command->m_strCommand.find(':');
    const int t = std::stoi(command->m_strCommand.substr(0, colon));
    const int i = std::stoi(command->m_strCommand.substr(colon + 1));
    EXPECT_EQ(i, next[static_cast<size_t>(t)]++);
    ++received;
  }
  for (auto& producer : producers) producer.join();
  EXPECT_EQ(GetQueuedDetectionCommandCount(), 0);
}

TEST_F(DetectionQueueTest, TheProcessingThreadWakesForACommandAndEndsOnStop) {
  std::atomic<int> processed{0};
  std::jthread consumer([&processed](std::stop_token stop) {
    while (auto command = WaitDetectionCommand(stop)) ++processed;
  });
  // The producer holds the competition lock, as the runner list's menu does: the queue's lock
  // is taken after it, and the consumer never needs it.
  {
    CDocLocker lock("QueueTest");
    QueueDetectionCommand(Command("AddDozClock(1 10:00:00 Arr 0 x)"));
    QueueDetectionCommand(Command("AddDozClock(2 10:00:01 Arr 0 x)"));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (processed < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(processed, 2);
  consumer.request_stop();
  consumer.join();
  EXPECT_EQ(GetQueuedDetectionCommandCount(), 0);
}

}  // namespace
