/*
 * Reads split templates and lays them over a race's split definitions. ReadSplitTemplates gives
 * lines of text, from a file or built in, and SplitTemplateName takes the part of a line to show.
 * FindSplitLegLayout finds the detectors the legs run between, and ApplySplitTemplate needs its
 * result along with the chosen line.
 */
#include "dialogs/split_templates.h"

#include <algorithm>
#include <fstream>

#include "platform/files.h"
#include "services/logging.h"

namespace {

constexpr size_t kMaxTemplateLine = 1022;
// Labels are split at "-", so no leg of a template can carry this one itself.
constexpr std::string_view kFreeLabel = "-";

}  // namespace

std::vector<std::string> BuiltInSplitTemplates() {
  // The empty label list makes this one free every definition when applied.
  return {"Tout vider\t",
          "3 Relais\tRELAIS 1-RELAIS 2-RELAIS 3",
          "4 Relais\tRELAIS 1-RELAIS 2-RELAIS 3-RELAIS 4",
          "5 Relais\tRELAIS 1-RELAIS 2-RELAIS 3-RELAIS 4-RELAIS 5",
          "EKIDEN\tRELAIS 1-RELAIS 2-RELAIS 3-RELAIS 4-RELAIS 5-RELAIS 6",
          "TRIATHLON\tNatation-Chg Nat.-Vélo-Chg Vélo-Course"};
}

std::vector<std::string> ReadSplitTemplates(const std::string& customFolder,
                                            const std::string& programFolder) {
  // The custom folder comes first, and the first file that opens ends the search.
  for (const std::string& folder : {customFolder, programFolder}) {
    if (folder.empty()) continue;
    const std::string path = folder + "/interms.txt";
    if (!platform::FileExists(path)) continue;
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::vector<std::string> templates;
    std::string line;
    int32_t number = 0;
    while (std::getline(in, line)) {
      // Counted before the tests below, so the logged number matches the line in the file.
      ++number;
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      if (line.size() > kMaxTemplateLine) {
        // Cut in two, it would give a template made of its end: it is left out whole.
        LogMessage(LOG_WARNING, "%s: line %d is longer than %d characters and is ignored",
                   "%s : la ligne %d dépasse %d caractères et est ignorée", path.c_str(), number,
                   static_cast<int>(kMaxTemplateLine));
        continue;
      }
      if (line.empty() || line[0] == ';' || line[0] == '#') continue;
      if (line.find('\t') == std::string::npos) continue;
      templates.push_back(line);
    }
    // Returned even when empty: the built-in templates do not replace a file without usable lines.
    return templates;
  }
  return BuiltInSplitTemplates();
}

std::string SplitTemplateName(std::string_view text) {
  return std::string(text.substr(0, text.find('\t')));
}

SplitLegLayout FindSplitLegLayout(const CDozDetector* detectors, int32_t detectorCount) {
  SplitLegLayout layout;
  for (int32_t i = 0; detectors != nullptr && i < detectorCount; ++i) {
    // No break here: a later detector of the same kind replaces an earlier one.
    if (detectors[i].IsStart()) layout.start = i;
    if (detectors[i].IsIntermediate()) layout.intermediate = i;
  }
  return layout;
}

void ApplySplitTemplate(std::string_view text, const SplitLegLayout& layout,
                        std::array<CTriClassement, CCourse::kSplitCount>& definitions) {
  const size_t tab = text.find('\t');
  const std::string_view labelsText = tab == std::string_view::npos ? std::string_view() : text.substr(tab + 1);
  std::vector<std::string> labels;
  size_t from = 0;
  while (true) {
    const size_t dash = labelsText.find('-', from);
    // An empty list still gives one empty label, so there is always at least one leg.
    labels.emplace_back(labelsText.substr(from, dash == std::string_view::npos ? std::string_view::npos : dash - from));
    if (dash == std::string_view::npos) break;
    from = dash + 1;
  }
  const int32_t legs = static_cast<int32_t>(labels.size());
  const int32_t s = layout.start;
  const int32_t i = layout.intermediate;
  for (int32_t k = 0; k < CCourse::kSplitCount; ++k) {
    CTriClassement& definition = definitions[static_cast<size_t>(k)];
    CIntermDesc& section = definition.m_section;
    if (k == 0) {
      // The four values are detector and pass of the leg's start, then of its end. Five labels
      // give start to pass 1, passes 1 to 2, 2 to 3 and 3 to 4, then pass 4 to the finish, written
      // as detector -1.
      section = CIntermDesc(s, 1, i, 1);
    } else if (k < legs - 1) {
      section = CIntermDesc(i, k, i, k + 1);
    } else if (k == legs - 1) {
      section = CIntermDesc(i, k, -1, 1);
    }
    // Cleared first, so a definition left by the "continue" below stays out of the ranking.
    definition.m_bIncludeInRanking = 0;
    definition.m_bShowRunnerRank = 0;
    definition.m_bSpare = 0;
    const std::string_view label = k < legs ? std::string_view(labels[static_cast<size_t>(k)])
                                             : std::string_view();
    // An empty label, or one SetLabel refuses, is treated like a definition beyond the legs.
    if (label.empty() || !definition.SetLabel(label)) {
      static_cast<void>(definition.SetLabel(kFreeLabel));
      continue;
    }
    definition.m_bIncludeInRanking = 1;
    definition.m_bShowRunnerRank = 1;
    definition.m_bSpare = 1;
  }
}
