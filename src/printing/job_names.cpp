/*
 * Builds the texts that print jobs are named with. One function finds a name for the competition,
 * another describes the chosen runners, and JoinJobName puts such parts together within the
 * smaller of two length limits. Texts follow the g_bLangFR language flag.
 */
#include "printing/job_names.h"

#include <algorithm>
#include <string_view>

#include "document/doc_format.h"
#include "document/rimbo_doc.h"
#include "printer/printer_routines.h"
#include "services/globals.h"
#include "services/paths.h"

std::string CompetitionJobName(const CRimboDoc* doc) {
  if (doc != nullptr && !doc->m_strCompetitionName.empty()) return doc->m_strCompetitionName;
  if (doc == nullptr || doc->GetPathName().empty()) return g_bLangFR ? "Sans titre" : "Untitled";
  std::string name = GetFileNamePart(doc->GetPathName());
  const size_t dot = name.rfind('.');
  // Only the last extension goes, so "race.v2.dat" becomes "race.v2"; a name whose only dot comes
  // first, such as ".list", stays whole.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string RunnerSelectionJobName(size_t count, int32_t firstBib) {
  if (count == 0) return {};
  if (count == 1) return FormatString(g_bLangFR ? "Dossard %d" : "Bib %d", firstBib);
  return FormatString(g_bLangFR ? "%d coureurs" : "%d runners", static_cast<int>(count));
}

std::string JoinJobName(const std::vector<std::string>& parts) {
  constexpr std::string_view kSeparator = " - ";
  std::string head;
  std::string tail;
  bool first = true;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (first) {
      head = part;
      first = false;
    } else {
      tail += kSeparator;
      tail += part;
    }
  }
  const size_t limit = std::min(kPrintJobNameMax, kPrintFileNameMax);
  if (head.size() + tail.size() > limit) {
    // The program's texts hold a character to a byte: any cut keeps whole characters.
    const size_t keep = tail.size() < limit ? limit - tail.size() : 0;
    // The room left is always shorter than the head here, so resize cuts and never pads: with a
    // limit of 100 and a tail of 30, the head keeps 70.
    head.resize(keep);
    while (!head.empty() && head.back() == ' ') head.pop_back();
    if (head.empty()) return tail.substr(std::min(tail.size(), kSeparator.size()));
  }
  return head + tail;
}
