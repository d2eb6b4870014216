#pragma once

#include <optional>
#include <string>
#include <string_view>

// The links of the update pages: a "dwnld" link hands the file to download to the program, an
// "extern" link opens in the user's own browser. Nothing here downloads or runs anything.

/// What the browser window does with a link it is about to follow.
enum class NavigationAction {
  Follow,       ///< an https or file page: shown in the window
  Download,     ///< "dwnld...": the window ends with the link
  OpenOutside,  ///< "extern...": "http" + the rest opened in the user's browser
  Cancel        ///< anything else: not followed
};

struct NavigationDecision {
  NavigationAction action = NavigationAction::Cancel;
  /// Download: the whole link; OpenOutside: the address to open.
  std::string target;
};

/// The decision for a link. An "extern" link opens only as an http(s) address with a host and
/// without blanks or control characters; otherwise it is cancelled like any unknown scheme.
NavigationDecision ClassifyNavigation(std::string_view link);

/// The address a "dwnld://host/path" link downloads from: "https://host/path". Any other form
/// (another scheme, no host, blanks or control characters) gives nothing: the update is never
/// fetched over plain http.
std::optional<std::string> MakeUpdateDownloadUrl(std::string_view link);

/// Whether an address of the update site (the information file, a new version's file or page)
/// may be used: "https://" (any case) with a host, without blanks or control characters.
bool IsSecureUpdateAddress(std::string_view url);
