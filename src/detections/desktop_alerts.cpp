/*
 * Shows desktop notifications by filling a command template from the settings and starting the
 * notifier program with the result. InitDesktopAlerts has to run before ShowDesktopAlert, because
 * it is what turns the "@" marks of the templates into the quotes BuildAlertArgv understands. The
 * templates are shared under g_templatesLock and copied out, so no process is started while it is
 * held. The podium text and the bib numbers are separate state, replaced together under the
 * document lock by LoadAlertSettings.
 */
#include "detections/desktop_alerts.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "platform/files.h"
#include "platform/process.h"
#include "services/doc_locker.h"
#include "services/paths.h"
#include "services/settings.h"
#include "services/text_utils.h"

// Kept in ascending order by ParseBibList, duplicates included; replaced under CDocLocker.
std::vector<int32_t> g_arrAlertNumbers;
std::string g_strAlertPodium;

namespace {

constexpr const char* kDesktopAlertsSection = "Alerts";

// Templates for notify-send: it needs no registration, and "--" ends its options, so that a
// title beginning with "-" stays a title.
constexpr const char* kDefaultInstall = "";
constexpr const char* kDefaultPost = "@$EXE@ -a Rimbo-Pro -i @$IMG@ -- @$TITLE@ @$MSG@";
// The templates of the Windows notifier that settings files brought from there still hold;
// its options mean nothing to notify-send.
constexpr const char* kWindowsInstall = "@$EXE@ -install Rimbo-Pro @$OURPATH@ Rimbo-Pro";
constexpr const char* kWindowsPost = "@$EXE@ -appID Rimbo-Pro -t @$TITLE@ -m @$MSG@ -p @$IMG@";

std::mutex g_templatesLock;
std::string g_strInstallTemplate;
std::string g_strPostTemplate = std::string(kDefaultPost);

// A stored value equal to the Windows template is replaced by the default, and the settings then
// receive that default too; a template the user has changed is kept.
std::string ReadTemplate(const char* key, const char* defaultValue, const char* windowsValue) {
  std::string value = GetSettingString(kDesktopAlertsSection, key, defaultValue);
  if (value == windowsValue) value = defaultValue;
  // Written back before the replacement below, so the settings keep the "@" form and the next
  // start reads it the same way.
  SettingMayStayUnsaved(WriteSettingString(kDesktopAlertsSection, key, value));
  std::replace(value.begin(), value.end(), '@', '"');
  return value;
}

// Title and message stay empty here; ShowDesktopAlert fills them in.
AlertPlaceholders MakePlaceholders() {
  AlertPlaceholders values;
  values.strExe = GetAlertNotifier();
  values.strOurPath = platform::GetExecutablePath();
  values.strImage = GetProgramFolder() + "/snoretoast.png";
  return values;
}

// Starts the command without waiting; a missing notifier fails here, silently.
void DesktopAlertsRun(const std::vector<std::string>& argv) {
  // A template without words gives no arguments, and then nothing is started.
  if (argv.empty()) return;
  static_cast<void>(platform::SpawnProcess(argv, false));
}

}  // namespace

// Splits at blanks outside quotes, and drops the quotes. With the title Lap 3, the template --
// "$TITLE" gives two arguments, "--" and "Lap 3"; a quote or blank inside the title cannot split
// it, as inserted text is not scanned.
std::vector<std::string> BuildAlertArgv(std::string_view commandTemplate,
                                        const AlertPlaceholders& values) {
  struct Placeholder {
    std::string_view name;
    const std::string& value;
  };
  // Names match as prefixes and the first match wins, so a new name must not begin with an
  // existing one unless it stands before it.
  const Placeholder placeholders[] = {{"$EXE", values.strExe},
                                      {"$OURPATH", values.strOurPath},
                                      {"$IMG", values.strImage},
                                      {"$TITLE", values.strTitle},
                                      {"$MSG", values.strMessage}};
  std::vector<std::string> argv;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (size_t i = 0; i < commandTemplate.size();) {
    const char c = commandTemplate[i];
    if (c == '"') {
      quoted = !quoted;
      // A quote alone opens a word, so an empty message in quotes still yields its own, empty
      // argument.
      inWord = true;
      ++i;
      continue;
    }
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) argv.push_back(std::move(word));
      word.clear();
      inWord = false;
      ++i;
      continue;
    }
    inWord = true;
    // One pass: an inserted text is never searched for placeholders again.
    bool replaced = false;
    if (c == '$') {
      for (const Placeholder& p : placeholders) {
        if (commandTemplate.substr(i, p.name.size()) == p.name) {
          word += p.value;
          i += p.name.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) {
      word += c;
      ++i;
    }
  }
  if (inWord) argv.push_back(std::move(word));
  return argv;
}

std::string GetAlertNotifier() {
  // The environment variable takes precedence over the setting.
  if (auto program = platform::GetEnvText("RIMBO_NOTIFIER")) return *program;
  return GetSettingString(kDesktopAlertsSection, "Notifier", "notify-send");
}

void InitDesktopAlerts() {
  const std::string install = ReadTemplate("ToastCmd.Install", kDefaultInstall, kWindowsInstall);
  const std::string post = ReadTemplate("ToastCmd.Post", kDefaultPost, kWindowsPost);
  {
    std::scoped_lock lock(g_templatesLock);
    g_strInstallTemplate = install;
    g_strPostTemplate = post;
  }
  DesktopAlertsRun(BuildAlertArgv(install, MakePlaceholders()));
}

void LoadAlertSettings() {
  std::string podium = GetSettingString(kDesktopAlertsSection, "Podium", "");
  std::string numbers = GetSettingString(kDesktopAlertsSection, "Numbers", "");
  std::vector<int32_t> list;
  ParseBibList(numbers, list);
  // Taken only after reading and parsing, so the document is locked just for the two moves.
  CDocLocker lock("LoadAlertSettings");
  g_strAlertPodium = std::move(podium);
  g_arrAlertNumbers = std::move(list);
}

void ShowDesktopAlert(const std::string& title, const std::string& message) {
  std::string post;
  {
    std::scoped_lock lock(g_templatesLock);
    post = g_strPostTemplate;
  }
  AlertPlaceholders values = MakePlaceholders();
  values.strTitle = title;
  values.strMessage = message;
  DesktopAlertsRun(BuildAlertArgv(post, values));
}

// Also rewrites `text` in normal form: "12, 7-9" gives 7, 9, 12 and the text "7 9 12", the hyphen
// being a separator and not a range.
void ParseBibList(std::string& text, std::vector<int32_t>& list) {
  list.clear();
  const std::string_view trimmed = TrimWhiteSpace(text);
  std::string work(trimmed);
  text.clear();
  for (char& c : work) {
    if (c == '\n' || c == '\r' || c == '\t' || c == ',' || c == '-') c = ' ';
  }
  std::vector<std::string> pieces;
  SplitString(work, " ", pieces);
  for (const std::string& piece : pieces) {
    int32_t number = 0;
    const char* end = piece.data() + piece.size();
    const auto [next, error] = std::from_chars(piece.data(), end, number);
    // A piece must begin with a digit: from_chars alone would take a leading "-".
    if (piece.empty() || piece[0] < '0' || piece[0] > '9') continue;
    // A number beyond int32_t, such as 3000000000, is dropped; "12a" counts as 12, since parsing
    // stops at the letter.
    if (error != std::errc() || next == piece.data()) continue;
    list.push_back(number);
  }
  std::sort(list.begin(), list.end());
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(list[i]);
  }
}
