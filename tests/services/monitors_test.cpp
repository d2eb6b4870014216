/*
 * Checks monitor enumeration and Windows version codes against a scripted set of displays. Each
 * display test builds a FakeMonitors on the stack, adds rectangles to it, then calls the functions
 * under test, which find that source without being handed it. The monitor list is shared state
 * that outlives CreateListOfMonitors, so the tests also check when it counts as valid and when it
 * has been emptied.
 */
#include "services/monitors.h"

#include <gtest/gtest.h>

#include "services/fake_monitors.h"

namespace {

using testkit::FakeMonitors;

TEST(Monitors, VirtualScreenIsTheUnionOfTheMonitors) {
  struct Case {
    std::vector<platform::Rect> monitors;
    platform::Rect expected;
    const char* why;
  };
  const Case kCases[] = {
      {{{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}}, {0, 0, 3840, 1080}, "second at the right"},
      {{{0, 0, 1920, 1080}, {-1920, 0, 0, 1080}}, {-1920, 0, 1920, 1080}, "second at the left"},
      {{{0, 0, 1920, 1080}, {0, -1200, 1600, 0}}, {0, -1200, 1920, 1080}, "second above"},
      {{}, {0, 0, 0, 0}, "no monitor"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    FakeMonitors source;
    for (const platform::Rect& rc : c.monitors) source.Add(rc);
    // Starts with odd values so that the no-monitor case proves the call writes zeros itself; a
    // rectangle already at zero would pass even if left untouched.
    platform::Rect rect{1, 2, 3, 4};
    GetVirtualScreenRect(rect);
    EXPECT_EQ(rect, c.expected);
  }
}

TEST(Monitors, DuplicatedDisplayIsListedOnce) {
  FakeMonitors source;
  source.Add({0, 0, 1920, 1080});
  source.Add({0, 0, 1280, 1024});  // mirrored: same top-left corner
  source.Add({1920, 0, 3840, 1080});
  const auto& list = CMonitorElement::CreateListOfMonitors();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]->m_rcMonitor, (platform::Rect{1920, 0, 3840, 1080}));
  EXPECT_TRUE(list[0]->m_bPrimary);
  // The mirrored display still uses up handle 2, so the third one added keeps handle 3 although it
  // is second in the list.
  EXPECT_EQ(list[1]->m_hMonitor, 3u);
  EXPECT_TRUE(IsMonitorListValid());
  ClearMonitorList();
  EXPECT_FALSE(IsMonitorListValid());
}

TEST(Monitors, EachCallEnumeratesAnewAndLeavesNoList) {
  FakeMonitors source;
  source.Add({0, 0, 800, 600});
  platform::Rect rect;
  GetVirtualScreenRect(rect);
  EXPECT_FALSE(IsMonitorListValid());
  source.Add({800, 0, 1600, 600});
  GetVirtualScreenRect(rect);
  EXPECT_EQ(rect, (platform::Rect{0, 0, 1600, 600}));
  EXPECT_EQ(source.m_enumerations, 2);
}

TEST(Monitors, FailuresShortenOrEmptyTheList) {
  FakeMonitors source;
  source.Add({0, 0, 800, 600});
  source.Add({800, 0, 1600, 600});
  source.Add({1600, 0, 2400, 600});
  source.m_unreadable = 2;
  const auto& list = CMonitorElement::CreateListOfMonitors();
  EXPECT_EQ(list.size(), 1u);  // the enumeration ends at the monitor that cannot be read
  // A shortened list is still returned, here one entry of three, but it must not count as valid.
  EXPECT_FALSE(IsMonitorListValid());

  source.m_failEnumeration = true;
  EXPECT_TRUE(CMonitorElement::CreateListOfMonitors().empty());
  EXPECT_FALSE(IsMonitorListValid());
  EXPECT_EQ(CMonitorElement::CreateElementFromHMonitor(0), nullptr);
}

TEST(Monitors, VersionCodes) {
  using R = OsVersionReport;
  struct Case {
    R report;
    int code;
    const char* why;
  };
  // The workstation flag splits equal version numbers: 6.1 gives 13 with it and 10 without. So
  // codes do not rise with the version: server 6.2 is 11, below workstation 6.1. An unlisted NT
  // version gets 17, an unlisted 9x version 0.
  const Case kCases[] = {
      {{R::WindowsNT, 6, 1, true}, 13, "Windows 7"},
      {{R::WindowsNT, 6, 1, false}, 10, "Server 2008 R2"},
      {{R::WindowsNT, 10, 0, true}, 16, "Windows 10"},
      {{R::WindowsNT, 10, 0, false}, 12, "Server 2016"},
      {{R::WindowsNT, 6, 2, true}, 14, "6.2 workstation, also a later system reporting 6.2"},
      {{R::WindowsNT, 6, 2, false}, 11, "6.2 server"},
      {{R::WindowsNT, 6, 3, true}, 15, "Windows 8.1"},
      {{R::WindowsNT, 6, 0, true}, 9, "Vista"},
      {{R::WindowsNT, 5, 1, true}, 7, "XP"},
      {{R::WindowsNT, 5, 2, true}, 8, "Server 2003"},
      {{R::WindowsNT, 4, 0, true}, 5, "NT 4"},
      {{R::WindowsNT, 11, 0, true}, 17, "unknown NT version"},
      {{R::Windows9x, 4, 10, true}, 3, "Windows 98"},
      {{R::Windows9x, 4, 90, true}, 4, "Windows Me"},
      {{R::Windows9x, 4, 3, true}, 0, "unknown 9x version"},
      {{R::Win32s, 3, 1, true}, 1, "Win32s"},
      {{R::Other, 1, 0, true}, 0, "other platform"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(WindowsVersionCodeFor(c.report), c.code);
  }
  // Linux answers as the newest version known, so every branch for current systems applies.
  EXPECT_EQ(GetWindowsVersionCode(), 16);
  EXPECT_EQ(GetWindowsVersionCode(), 16);
}

}  // namespace
