#include "certificates/admin_password.h"

#include <crypt.h>

#include <cstddef>

#include "services/settings.h"
#include "services/text_utils.h"

namespace {

constexpr const char* kAdminPasswordSection = "RunnerDiploma";
constexpr const char* kKey = "AdminPassword";
constexpr const char* kFactoryPassword = "MORV";

// The default (strongest) method of the library, with its own random salt.
std::string HashWithSetting(const std::string& password, const char* setting) {
  crypt_data data{};
  const char* hash = crypt_r(password.c_str(), setting, &data);
  // A failed hash is null or starts with "*" (libxcrypt's failure tokens).
  if (hash == nullptr || hash[0] == '*' || hash[0] == '\0') return {};
  return hash;
}

}  // namespace

std::string HashAdminPassword(std::string_view password) {
  const char* salt = crypt_gensalt(nullptr, 0, nullptr, 0);
  if (salt == nullptr) return {};
  const std::string setting(salt);
  return HashWithSetting(std::string(password), setting.c_str());
}

bool HasOwnAdminPassword() { return !GetSettingString(kAdminPasswordSection, kKey, "").empty(); }

bool CheckAdminPassword(std::string_view entry) {
  const std::string typed(TrimWhiteSpace(entry));
  const std::string stored = GetSettingString(kAdminPasswordSection, kKey, "");
  if (stored.empty()) {
    std::string upper = typed;
    MakeUpper(upper);
    return upper == kFactoryPassword;
  }
  const std::string again = HashWithSetting(typed, stored.c_str());
  if (again.empty() || again.size() != stored.size()) return false;
  // Compared in full whatever the first difference, so the time tells nothing.
  unsigned char difference = 0;
  for (size_t i = 0; i < stored.size(); ++i)
    difference |= static_cast<unsigned char>(again[i] ^ stored[i]);
  return difference == 0;
}

bool SetAdminPassword(std::string_view password) {
  const std::string hash = HashAdminPassword(password);
  return !hash.empty() && WriteSettingString(kAdminPasswordSection, kKey, hash);
}
