#include "detections/detection_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
  auto from = [](DetectionClient* client, std::string text) {
    auto command = Command(std::move(text));
    command->m_pClient = client;
    return command;
  };
  for (int i = 1; i <= 4; ++i) QueueDetectionCommand(from(flood, "f" + std::to_string(i)));
  QueueDetectionCommand(from(steady, "s1"));
  QueueDetectionCommand(Command("own"));
  QueueDetectionCommand(from(steady, "s2"));
  EXPECT_EQ(GetQueuedDetectionCommandCount(), 7);
  std::vector<std::string> order;
  while (auto command = PopDetectionCommand()) order.push_back(command->m_strCommand);
  EXPECT_EQ(order, (std::vector<std::string>{"f1", "s1", "own", "f2", "s2", "f3", "f4"}));
  EXPECT_EQ(GetQueuedDetectionCommandCount(), 0);

  // A sender whose last command was taken out of turn joins the turns again at the end.
  QueueDetectionCommand(from(steady, "s3"));
  auto alone = from(flood, "f5");
  const DetectionCommand* wanted = alone.get();
  QueueDetectionCommand(std::move(alone));
  QueueDetectionCommand(from(steady, "s4"));
  EXPECT_NE(TakeDetectionCommand(wanted), nullptr);
  QueueDetectionCommand(from(flood, "f6"));
  order.clear();
  while (auto command = PopDetectionCommand()) order.push_back(command->m_strCommand);
  EXPECT_EQ(order, (std::vector<std::string>{"s3", "f6", "s4"}));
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
