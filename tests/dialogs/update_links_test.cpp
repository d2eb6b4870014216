/*
 * Checks how the links of an update page and the addresses used for updates are judged, from their
 * text alone. ClassifyNavigation turns a link into an action and a target. For a download it hands
 * the link on as it is, and MakeUpdateDownloadUrl then checks its form and gives the https
 * address, or nothing. IsSecureUpdateAddress applies a similar rule to the address of the update
 * site.
 */
#include "dialogs/update_links.h"

#include <gtest/gtest.h>

TEST(UpdateLinks, ClassifiesTheLinksOfAnUpdatePage) {
  using A = NavigationAction;
  // The target is the address to act on, empty in each Cancel row. For extern and externs only the
  // scheme is rewritten; the host, path and query stay.
  struct Case {
    const char* link;
    A action;
    const char* target;
    const char* why;
  } cases[] = {
      {"dwnld://h/p", A::Download, "dwnld://h/p", "the whole link, unchanged"},
      {"dwnldx", A::Download, "dwnldx", "five letters are enough: the caller checks the form"},
      {"extern://h", A::OpenOutside, "http://h", "http in front"},
      {"externs://h/notes?a=1", A::OpenOutside, "https://h/notes?a=1", "https too"},
      {"extern://h/a\nb", A::Cancel, "", "a line feed is refused"},
      {"extern://h/a b", A::Cancel, "", "a blank is refused"},
      {"extern://", A::Cancel, "", "no host"},
      {"extern:x", A::Cancel, "", "not an http address"},
      {"https://h", A::Follow, "https://h", "a secure page"},
      {"HTTPS://h/x", A::Follow, "HTTPS://h/x", "case of the scheme ignored"},
      {"file:///tmp/notes.html", A::Follow, "file:///tmp/notes.html", "a local page"},
      {"http://h", A::Cancel, "", "plain http is not followed"},
      {"javascript:x", A::Cancel, "", "scripts are cancelled"},
      {"", A::Cancel, "", "nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const NavigationDecision d = ClassifyNavigation(c.link);
    EXPECT_EQ(d.action, c.action);
    EXPECT_EQ(d.target, c.target);
  }
}

TEST(UpdateLinks, TheDownloadAddressIsHttpsOnly) {
  struct Case {
    const char* link;
    const char* url;  // null: refused
  } cases[] = {
      {"dwnld://h/f.zip", "https://h/f.zip"},
      {"dwnld://downloads.example.org:8443/v4/rimbo.zip", "https://downloads.example.org:8443/v4/rimbo.zip"},
      {"ftp://h/f.zip", nullptr},
      {"http://h/f.zip", nullptr},
      {"dwnld:h/f.zip", nullptr},
      {"dwnld:///f.zip", nullptr},
      {"dwnld://", nullptr},
      {"dwnld://h/f zip", nullptr},
      {"dwnld://h/f\r\n.zip", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const std::optional<std::string> url = MakeUpdateDownloadUrl(c.link);
    if (c.url == nullptr) {
      EXPECT_FALSE(url.has_value());
    } else {
      // ASSERT stops here when there is no address, before the empty optional is read.
      ASSERT_TRUE(url.has_value());
      EXPECT_EQ(*url, c.url);
    }
  }
}

TEST(UpdateLinks, TheUpdateSiteIsReachedOverHttpsOnly) {
  struct Case {
    const char* url;
    bool secure;
  } cases[] = {
      {"https://updates.example.org/upd-rimbo/", true},
      {"HTTPS://127.0.0.1:8443/upd-rimbo/FR-rimbo.ini.txt", true},
      {"http://updates.example.org/upd-rimbo/", false},
      {"ftp://updates.example.org/", false},
      {"https:///upd-rimbo/", false},
      {"https://", false},
      {"https://h/a b", false},
      {"https://h/a\nb", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(IsSecureUpdateAddress(c.url), c.secure);
  }
}
