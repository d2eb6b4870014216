#include "model/shared_text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "model/interm_chrono.h"

namespace {

// A shared text reads, compares and orders as the plain string it holds, whatever its source.
TEST(SharedTextTest, ReadsAndComparesAsItsText) {
  struct Case {
    std::string a;
    std::string b;
  };
  const Case kCases[] = {{"31", "31"},
                         {"31", "32"},
                         {"", ""},
                         {"", "A"},
                         {"ARR", "AR"},
                         {"LAP", "lap"},
                         {std::string("A\0B", 3), "A"},
                         {"a long detector name", "31"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.a + "|" + c.b);
    const SharedText a(c.a);
    SharedText b;
    b = c.b;
    EXPECT_EQ(a.str(), c.a);
    EXPECT_EQ(a.size(), c.a.size());
    EXPECT_EQ(a.empty(), c.a.empty());
    EXPECT_EQ(a == b, c.a == c.b);
    EXPECT_EQ(a == c.b, c.a == c.b);
    EXPECT_EQ(a != b, c.a != c.b);
    EXPECT_EQ(a < b, c.a < c.b);
    EXPECT_EQ(a + "@", c.a + "@");
  }
  EXPECT_TRUE(SharedText().empty());
  EXPECT_EQ(SharedText(), SharedText(""));
}

// Passings with the same detector name, however they were made, hold one copy of it; a passing
// renamed keeps the new name apart from the old one.
TEST(SharedTextTest, PassingsShareOneCopyOfEachName) {
  std::string built = "FI";
  built += "NISH";
  const CIntermChrono first(CChrono(), "FINISH", 1);
  CIntermChrono second(CChrono(), built, 2);
  EXPECT_EQ(&first.m_strDetector.str(), &second.m_strDetector.str());
  second.m_strDetector = "START";
  EXPECT_EQ(first.m_strDetector, "FINISH");
  EXPECT_EQ(second.m_strDetector, "START");
  const CIntermChrono copy = second;
  EXPECT_EQ(copy.m_strDetector, second.m_strDetector);
}

// Threads naming passings at the same time (the link and the window) get the same copy for the
// same name, and every copy stays whole.
TEST(SharedTextTest, ThreadsMakingTheSameNamesGetTheSameCopies) {
  constexpr int kThreads = 6;
  constexpr int kNames = 200;
  std::vector<std::vector<const std::string*>> seen(kThreads,
                                                    std::vector<const std::string*>(kNames));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &seen] {
      for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < kNames; ++i) {
          const int name = (i + t * 37) % kNames;
          const SharedText text("thread-test-" + std::to_string(name));
          const std::string* copy = &text.str();
          if (seen[t][name] == nullptr) seen[t][name] = copy;
          EXPECT_EQ(seen[t][name], copy);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kNames; ++i) {
    EXPECT_EQ(*seen[0][i], "thread-test-" + std::to_string(i));
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t][i], seen[0][i]) << "name " << i;
  }
}

}  // namespace
