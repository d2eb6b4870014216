/*
 * Converts split definitions to and from backslash-separated text, and joins a race's definitions
 * into one string. ToText and FromText mirror each other field by field, so a change in order or
 * number must be made in both. Separators inside a text are blanked on writing, which keeps field
 * positions fixed. Joined texts are matched to slots by position alone, so free slots must be
 * written too.
 */
#include "model/tri_classement.h"

#include <vector>

#include "model/line_scanner.h"
#include "services/text_utils.h"

namespace {

// Stands for an empty federation text in the text form.
constexpr std::string_view kEmptyText = "<>";

// A separator that reached a field anyway (an older file, a caller that skipped the check)
// becomes a blank, so that the fields after it stay where the reader looks for them.
std::string Storable(std::string_view text) {
  // Each separator is replaced one for one, so "A\B" is stored as "A B" and does not come back as
  // typed.
  std::string out(text);
  for (char& c : out)
    if (c == '\\' || c == CTriClassement::kListSeparator) c = ' ';
  return out;
}

std::string StorableOrEmptyMark(const std::string& text) {
  return text.empty() ? std::string(kEmptyText) : Storable(text);
}

std::string ReadOrEmpty(const std::string& item) {
  return item == kEmptyText ? std::string() : item;
}

}  // namespace

void CTriClassement::Reset(std::string_view label) {
  m_strLabel = label;
  m_section.Reset();
  m_bIncludeInRanking = 1;
  m_bShowRunnerRank = 1;
  m_bSpare = 1;
  m_bLogicaActualTime = 0;
  m_bIncludePenalties = 0;
  m_strFedDiscipline.clear();
  m_strFedTimeType.clear();
}

bool CTriClassement::IsStorableText(std::string_view text) {
  return text.find('\\') == std::string_view::npos &&
         text.find(kListSeparator) == std::string_view::npos;
}

bool CTriClassement::SetLabel(std::string_view label) {
  if (!IsStorableText(label)) return false;
  m_strLabel = label;
  return true;
}

std::string CTriClassement::ToText() const {
  std::string text;
  auto field = [&text](std::string_view value) {
    text += value;
    text += '\\';
  };
  field(kTextTag);
  field(Storable(m_strLabel));
  // The four numbers share one field, parted by commas, so the section counts as a single item
  // when FromText splits on the backslash.
  field(std::to_string(m_section.m_nFromDetector) + "," + std::to_string(m_section.m_nFromPass) +
        "," + std::to_string(m_section.m_nToDetector) + "," + std::to_string(m_section.m_nToPass));
  field(FormatYesNo(m_bIncludeInRanking));
  field(FormatYesNo(m_bShowRunnerRank));
  field(FormatYesNo(m_bSpare));
  field(FormatYesNo(m_bLogicaActualTime) + "-" + FormatYesNo(m_bIncludePenalties));
  field(StorableOrEmptyMark(m_strFedDiscipline));
  field(StorableOrEmptyMark(m_strFedTimeType));
  return text;
}

int CTriClassement::FromText(std::string_view text) {
  Reset("");
  std::string trimmed(text);
  TrimBlanks(trimmed);
  if (trimmed.empty()) return 0;

  std::vector<std::string> items;
  SplitString(trimmed, "\\", items);
  // Nine items are the minimum because items[8] is read below; the tag keeps other text from being
  // taken for a definition.
  if (items.size() < 9 || items[0] != kTextTag) return 0;

  m_strLabel = items[1];

  // "%d,%d,%d,%d": the numbers read before the first failure are kept.
  CLineScanner scan(items[2]);
  int32_t* numbers[] = {&m_section.m_nFromDetector, &m_section.m_nFromPass,
                        &m_section.m_nToDetector, &m_section.m_nToPass};
  for (size_t i = 0; i < 4; ++i) {
    if (i > 0) {
      if (scan.Rest().empty() || scan.Rest()[0] != ',') break;
      static_cast<void>(scan.Skip(1));
    }
    int32_t value = 0;
    // A failed read ends the loop: "3,1,x,2" sets the two from numbers and leaves both to numbers
    // as Reset set them.
    if (!scan.ReadInt(value)) break;
    *numbers[i] = value;
  }

  m_bIncludeInRanking = ParseYesNo(items[3]);
  m_bShowRunnerRank = ParseYesNo(items[4]);
  m_bSpare = ParseYesNo(items[5]);
  const size_t dash = items[6].find('-');
  // "Y-N" has its dash at 1 and gives 1 and 0; a field without a dash holds the Logica flag alone.
  if (dash == std::string::npos) {
    m_bLogicaActualTime = ParseYesNo(items[6]);
    m_bIncludePenalties = 0;
  } else {
    m_bLogicaActualTime = ParseYesNo(std::string_view(items[6]).substr(0, dash));
    m_bIncludePenalties = ParseYesNo(std::string_view(items[6]).substr(dash + 1));
  }
  m_strFedDiscipline = ReadOrEmpty(items[7]);
  m_strFedTimeType = ReadOrEmpty(items[8]);
  if (items.size() == 10) m_bIncludePenalties = ParseYesNo(items[9]);
  return 1;
}

int32_t CTriClassement::ParseYesNo(std::string_view text) {
  return (!text.empty() && text[0] == 'Y') || text == "1" ? 1 : 0;
}

std::string JoinSplitDefinitionTexts(std::span<const CTriClassement> definitions) {
  std::string text;
  for (const CTriClassement& definition : definitions) {
    text += definition.ToText();
    text += CTriClassement::kListSeparator;
  }
  while (!text.empty() && text.back() == CTriClassement::kListSeparator) text.pop_back();
  return text;
}

int ApplySplitDefinitionTexts(std::string_view text, std::span<CTriClassement> definitions) {
  std::vector<std::string> items;
  SplitString(text, std::string_view(&CTriClassement::kListSeparator, 1), items);
  size_t count = std::min(items.size(), definitions.size());
  for (size_t i = 0; i < count; ++i) {
    // A slot whose text is not a text form keeps what the file's separate fields gave it.
    CTriClassement read;
    // Parsed into a temporary because FromText resets its object before it looks at the text.
    if (read.FromText(items[i])) definitions[i] = read;
  }
  // Counts rejected texts too: three texts, one of them malformed, give 3 when there are three
  // slots or more.
  return static_cast<int>(count);
}
