#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Desktop notifications of detection alerts: a watched runner passed a detector, or a runner
// reached a podium place.
//
// A notification is one run of a notifier program (by default "notify-send"), started with an
// argument vector built from the post template of section "Alerts": the template is cut into
// words first (blanks separate them, double quotes, written "@" in the settings, group them),
// and then the placeholders are filled in inside each word. A title or message is therefore
// always one argument, whatever it holds, and is never read as a placeholder or a command.

/// The watched bibs, ascending (duplicates kept); read and replaced under the competition lock.
extern std::vector<int32_t> g_arrAlertNumbers;
/// Podium kind: "GENDER", "CATEGORY", anything else for none; under the competition lock.
extern std::string g_strAlertPodium;

/// Values of the placeholders of an alert template.
struct AlertPlaceholders {
  std::string strExe;      ///< "$EXE": the notifier program
  std::string strOurPath;  ///< "$OURPATH": this program's file
  std::string strImage;    ///< "$IMG": the picture beside this program
  std::string strTitle;    ///< "$TITLE"
  std::string strMessage;  ///< "$MSG"
};

/// The argument vector of a template whose "@" were already turned into double quotes; empty
/// for an empty template.
std::vector<std::string> BuildAlertArgv(std::string_view commandTemplate,
                                        const AlertPlaceholders& values);

/// The notifier program: $RIMBO_NOTIFIER when set, else setting "Alerts" "Notifier" (default
/// "notify-send").
std::string GetAlertNotifier();

/// Reads both templates (written back at once, so the keys always exist) and runs the install
/// template when it is not empty. Every instance, once at start-up.
void InitDesktopAlerts();
/// Loads the podium kind and the watched bibs of section "Alerts". Nothing is written back.
void LoadAlertSettings();
/// Raises one notification, without waiting; nothing is reported, and without the notifier
/// program nothing happens.
void ShowDesktopAlert(const std::string& title, const std::string& message);

/// Reads the bibs of a text (numbers separated by blanks, tabs, line breaks, commas or dashes;
/// a piece that does not begin with a number is skipped), sorted ascending into `list`, and
/// rewrites `text` as those numbers separated by one blank.
void ParseBibList(std::string& text, std::vector<int32_t>& list);
