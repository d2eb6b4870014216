/*
 * Decides what becomes of a link by its text alone. ClassifyNavigation sorts links by prefix,
 * MakeUpdateDownloadUrl turns a download link into an https address, and IsSecureUpdateAddress
 * tests an address. All three share the host and plain-text checks above them.
 */
#include "dialogs/update_links.h"

#include "services/text_utils.h"

namespace {

// No blank, control character or DEL: such an address is a trick, not a page.
bool IsPlainAddressText(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, bytes above 0x7F would be negative and wrongly count as control
    // characters.
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F) return false;
  }
  return true;
}

// "scheme://host...": the host part is not empty.
bool HasHostAfter(std::string_view text, size_t schemeLength) {
  return text.size() > schemeLength && text[schemeLength] != '/' && text[schemeLength] != '?' &&
         text[schemeLength] != '#';
}

}  // namespace

NavigationDecision ClassifyNavigation(std::string_view link) {
  // Only the prefix is tested here; the full form is checked by MakeUpdateDownloadUrl.
  if (link.substr(0, 5) == "dwnld") return {NavigationAction::Download, std::string(link)};
  if (link.substr(0, 6) == "extern") {
    const std::string address = "http" + std::string(link.substr(6));
    const size_t scheme = StartsWithNoCase(address, "http://")    ? 7
                          : StartsWithNoCase(address, "https://") ? 8
                                                                  : 0;
    if (scheme != 0 && HasHostAfter(address, scheme) && IsPlainAddressText(address)) {
      return {NavigationAction::OpenOutside, address};
    }
    return {NavigationAction::Cancel, {}};
  }
  if (StartsWithNoCase(link, "https://") || StartsWithNoCase(link, "file://")) {
    return {NavigationAction::Follow, std::string(link)};
  }
  return {NavigationAction::Cancel, {}};
}

std::optional<std::string> MakeUpdateDownloadUrl(std::string_view link) {
  constexpr std::string_view kPrefix = "dwnld://";
  if (link.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  if (!HasHostAfter(link, kPrefix.size()) || !IsPlainAddressText(link)) return std::nullopt;
  return "https://" + std::string(link.substr(kPrefix.size()));
}

bool IsSecureUpdateAddress(std::string_view url) {
  constexpr size_t kScheme = 8;  // "https://"
  return StartsWithNoCase(url, "https://") && HasHostAfter(url, kScheme) && IsPlainAddressText(url);
}
