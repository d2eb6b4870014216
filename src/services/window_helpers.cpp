/*
 * Polls key states, narrows the event position to 16 bits, runs the file choosers and fills a font
 * description. The choosers differ in how they build the filter text and pick the starting filter,
 * then meet in ShowChooser, which packs their arguments into one options record for the dialog.
 * `path` and `folder` are both input and output: a caller that keeps them starts its next chooser
 * where this one ended.
 */
#include "services/window_helpers.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "services/paths.h"
#include "services/text_utils.h"
#include "ui/services.h"

namespace {

// A filter list of the choosers is "description|pattern|...|" with a closing "|".
std::string FilterFromTabList(const std::string& filterList) {
  std::string filter = filterList;
  std::replace(filter.begin(), filter.end(), '\t', '|');
  // A list may come with or without its last TAB: "Text\t*.txt" and "Text\t*.txt\t" both end up as
  // "Text|*.txt||".
  if (!filter.empty() && filter.back() != '|') filter += '|';
  return filter + '|';
}

std::optional<ui::FileChoice> ShowChooser(ui::Window* owner, const std::string& path,
                                          const std::string& folder, bool bOpen,
                                          const std::string& title, std::string filter,
                                          int filterIndex, uint32_t extraFlags) {
  ui::FileDialogOptions options;
  options.save = !bOpen;
  options.title = title;
  options.folder = folder;
  options.fileName = path;
  options.filter = std::move(filter);
  options.overwritePrompt = true;  // always asked before a file is replaced
  // The one bit of `extraFlags` that has an effect here.
  options.mustExist = (extraFlags & OFN_FILEMUSTEXIST) != 0;
  options.filterIndex = filterIndex;
  return ui::PromptForFileChoice(options, owner);
}

int PromptWithList(ui::Window* owner, std::string& path, std::string& folder, bool bOpen,
                   const std::string& title, const std::string& filterList, int filterCount,
                   int initialFilter, uint32_t extraFlags) {
  // Filters count from 1: with three of them, 0 becomes 1 and 7 becomes 3. The inner max keeps the
  // upper limit from falling below 1, which std::clamp does not allow.
  const int first = std::clamp(initialFilter, 1, std::max(filterCount, 1));
  std::optional<ui::FileChoice> choice = ShowChooser(
      owner, path, folder, bOpen, title, FilterFromTabList(filterList), first, extraFlags);
  if (!choice) return -1;
  path = choice->path;
  // Taken from the path just assigned, so it must come second.
  folder = GetFolderPart(path);
  return choice->filterIndex;
}

}  // namespace

bool IsCtrlDown() { return ui::IsKeyDown(ui::VK_CONTROL); }

bool IsShiftDown() { return ui::IsKeyDown(ui::VK_SHIFT); }

bool IsShiftCtrlSDown() {
  return ui::IsKeyDown(ui::VK_SHIFT) && ui::IsKeyDown(ui::VK_CONTROL) && ui::IsKeyDown('S');
}

void GetMessagePoint(platform::Point& point) {
  const platform::Point at = ui::GetMessagePoint();
  // The cast keeps the low 16 bits as a signed number: 40000 becomes -25536.
  point.x = static_cast<int16_t>(at.x);
  point.y = static_cast<int16_t>(at.y);
}

bool PromptForFile(std::string& path, std::string& folder, bool bOpen, const std::string& title,
                   const std::string& filterDescription, const std::string& filterPattern,
                   uint32_t extraFlags) {
  // A single pair needs no TAB conversion; it is closed by hand in the form FilterFromTabList
  // gives.
  std::optional<ui::FileChoice> choice =
      ShowChooser(nullptr, path, folder, bOpen, title,
                  filterDescription + "|" + filterPattern + "||", 1, extraFlags);
  if (!choice) return false;
  path = choice->path;
  folder = GetFolderPart(path);
  return true;
}

int PromptForFileEx(std::string& path, std::string& folder, bool bOpen, const std::string& title,
                    const std::string& filterList, int filterCount, int initialFilter,
                    uint32_t extraFlags) {
  return PromptWithList(nullptr, path, folder, bOpen, title, filterList, filterCount, initialFilter,
                        extraFlags);
}

int PromptForFileExOwned(ui::Window* parent, std::string& path, std::string& folder, bool bOpen,
                         const std::string& title, const std::string& filterList, int filterCount,
                         int initialFilter, uint32_t extraFlags) {
  return PromptWithList(parent, path, folder, bOpen, title, filterList, filterCount, initialFilter,
                        extraFlags);
}

bool PromptForFileByExtension(std::string& path, std::string& folder, bool bOpen,
                              const std::string& title, const std::string& filterList,
                              uint32_t extraFlags) {
  // The initial filter is the first pair with a pattern of the path's extension (its last three
  // characters, without case).
  int initial = 0;
  if (!path.empty()) {
    auto lower = [](std::string text) {
      for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      return text;
    };
    // A two-letter extension keeps its dot: "a.gz" gives ".gz", which "*.gz" ends with too. A path
    // under three characters is taken whole and matches no pattern.
    const std::string ext = lower(path.size() >= 3 ? path.substr(path.size() - 3) : path);
    std::vector<std::string> parts;
    SplitString(filterList, "\t", parts);
    // Descriptions sit at even places, patterns at odd ones. For "Race.CSV" and
    // "Text\t*.txt\tTables\t*.tab;*.csv", pair 1 matches and `initial` becomes 2; a non-zero value
    // ends the search, so the first match wins.
    for (size_t pair = 0; pair * 2 + 1 < parts.size() && initial == 0; ++pair) {
      std::vector<std::string> patterns;
      SplitString(parts[pair * 2 + 1], ";", patterns);
      for (const std::string& pattern : patterns) {
        const std::string p = lower(pattern);
        // The length test comes first: it keeps the subtraction from wrapping below zero and
        // passes over short patterns such as "*.*".
        if (p.size() >= 4 && p.compare(p.size() - 3, 3, ext) == 0) {
          initial = static_cast<int>(pair) + 1;
          break;
        }
      }
    }
  }
  std::optional<ui::FileChoice> choice = ShowChooser(
      nullptr, path, folder, bOpen, title, FilterFromTabList(filterList), initial, extraFlags);
  if (!choice) return false;
  path = choice->path;
  folder = GetFolderPart(path);
  return true;
}

void CreatePointSizeFont(ui::LogFont& font, int pixelsPerInchY, const std::string& face, int points,
                         bool bUnderline, bool bBold, bool bItalic, int escapement) {
  // Starts from defaults, so nothing the caller's font held before survives in a field not set
  // below.
  font = ui::LogFont{};
  // Dividing by 72.0 keeps the fraction for the rounding: 11 points at 96 pixels per inch is
  // 14.67, giving -15, where whole-number division would give -14.
  font.height = -static_cast<int32_t>(std::lround(points * pixelsPerInchY / 72.0));
  font.width = 0;
  font.escapement = escapement;
  font.orientation = escapement;
  font.weight = bBold ? 700 : 400;
  font.italic = bItalic;
  font.underline = bUnderline;
  font.charSet = 0;            // ANSI
  font.outPrecision = 3;       // stroke
  font.clipPrecision = 2;      // stroke
  font.quality = 1;            // draft
  font.pitchAndFamily = 0x12;  // roman, variable pitch
  font.face = face;
}
