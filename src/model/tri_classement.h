#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/interm_desc.h"

/// One split-time and ranking definition of a race: a section between two points and how it
/// takes part in rankings. A race has 75 of them in fixed slots; the label "-" marks a free
/// slot.
class CTriClassement {
 public:
  /// Tag that opens the text form.
  static constexpr std::string_view kTextTag = "201904";
  /// Joins the text forms of a race's definitions in the competition file (0xA4).
  static constexpr char kListSeparator = '\xA4';

  CTriClassement() { Reset(""); }
  CTriClassement(const CTriClassement&) = default;
  CTriClassement& operator=(const CTriClassement&) = default;
  virtual ~CTriClassement() = default;

  /// The label given, the whole race as section, flags ranked, shown and spare set, the
  /// Logica and penalties flags clear, both federation texts empty.
  void Reset(std::string_view label);
  /// Copies every field.
  void Copy(const CTriClassement& other) { *this = other; }

  /// Whether a text may be a label or a federation text: the separators of the stored forms
  /// ("\" and 0xA4) would shift the fields that follow them.
  static bool IsStorableText(std::string_view text);
  /// Sets the label; false, leaving it unchanged, when it holds a separator.
  [[nodiscard]] bool SetLabel(std::string_view label);

  /// "201904\label\from,pass,to,pass\Y\Y\Y\N-N\discipline\type\" (empty texts as "<>").
  std::string ToText() const;
  /// Sets every field from a text form and returns 1; returns 0 and leaves the definition
  /// reset (empty label) when the text is not one.
  int FromText(std::string_view text);

  static std::string FormatYesNo(int32_t flag) { return flag ? "Y" : "N"; }
  /// 1 for a text that begins with "Y" or is exactly "1"; 0 for anything else.
  static int32_t ParseYesNo(std::string_view text);

  std::string m_strLabel;
  CIntermDesc m_section;
  int32_t m_bIncludeInRanking = 1;
  int32_t m_bShowRunnerRank = 1;
  int32_t m_bSpare = 1;
  int32_t m_bLogicaActualTime = 0;
  int32_t m_bIncludePenalties = 0;
  std::string m_strFedDiscipline;
  std::string m_strFedTimeType;
};

/// The text forms of the definitions, each followed by 0xA4, the trailing 0xA4 removed: how the
/// competition file stores a race's definitions in one text.
std::string JoinSplitDefinitionTexts(std::span<const CTriClassement> definitions);
/// Applies the text forms of a stored text to the definitions in slot order (at most as many
/// as there are slots); a slot whose text is not a text form is left as it was. Returns how many
/// texts were taken.
int ApplySplitDefinitionTexts(std::string_view text, std::span<CTriClassement> definitions);
