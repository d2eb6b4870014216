/*
 * Checks how the administrator password is kept and compared. While none is set, a built-in
 * factory word is accepted in any case and with blanks around it. Once SetAdminPassword has stored
 * a salted hash in the settings, CheckAdminPassword goes by that value alone, and the tests read
 * and overwrite it directly to show this.
 */
#include "certificates/admin_password.h"

#include <gtest/gtest.h>

#include <string>

#include "services/settings.h"
#include "testkit/testkit.h"

namespace {

class AdminPassword : public ::testing::Test {
 protected:
  testkit::DataRoot m_root;
};

TEST_F(AdminPassword, FactoryPasswordInAnyCaseUntilOneIsSet) {
  EXPECT_FALSE(HasOwnAdminPassword());
  for (const char* entry : {"MORV", "morv", "  MoRv ", "\tmorv\r\n"}) EXPECT_TRUE(CheckAdminPassword(entry)) << entry;
  // Blanks are dropped only at the ends, so the last entry, with spaces between its letters, is
  // refused.
  for (const char* entry : {"", "MOR", "MORVX", "xxxx", "M O R V"}) EXPECT_FALSE(CheckAdminPassword(entry)) << entry;
}

TEST_F(AdminPassword, OwnPasswordIsASaltedHashThatReplacesTheFactoryOne) {
  ASSERT_TRUE(SetAdminPassword("Kiosque 2026!"));
  EXPECT_TRUE(HasOwnAdminPassword());
  const std::string stored = GetSettingString("RunnerDiploma", "AdminPassword", "");
  EXPECT_EQ(stored.find("Kiosque"), std::string::npos) << stored;
  // With position 0, rfind looks at the start alone: it gives 0 if the first character is '$',
  // else npos.
  EXPECT_EQ(stored.rfind('$', 0), 0u) << "a hash of the library's own method: " << stored;
  EXPECT_TRUE(CheckAdminPassword("Kiosque 2026!"));
  EXPECT_TRUE(CheckAdminPassword("  Kiosque 2026!  ")) << "blanks around are not typed";
  EXPECT_FALSE(CheckAdminPassword("kiosque 2026!")) << "a password of the administrator keeps its case";
  EXPECT_FALSE(CheckAdminPassword("MORV"));
  EXPECT_FALSE(CheckAdminPassword(""));
  // Salted: the same password hashes differently each time, and each hash checks.
  const std::string again = HashAdminPassword("Kiosque 2026!");
  EXPECT_NE(again, stored);
  ASSERT_TRUE(WriteSettingString("RunnerDiploma", "AdminPassword", again));
  EXPECT_TRUE(CheckAdminPassword("Kiosque 2026!"));
  // A damaged value opens nothing (and is no way back to the factory password).
  ASSERT_TRUE(WriteSettingString("RunnerDiploma", "AdminPassword", "*0"));
  EXPECT_FALSE(CheckAdminPassword("MORV"));
  EXPECT_FALSE(CheckAdminPassword("*0"));
}

}  // namespace
