#pragma once

#include <string>
#include <string_view>

/// One additional-information definition: the label that names a runner's user field, its
/// default value and its allowed values.
class COriDesc {
 public:
  /// Separator of the three texts in the text form.
  static constexpr char kSeparator = '\xA7';  // "§"

  void Clear();
  /// Label, default value and allowed values separated by "§"; a text that is missing
  /// keeps its value.
  void FromString(std::string_view text);
  /// The text form. A "§" inside a text would shift the texts after it when read back: it is
  /// written as a blank.
  std::string ToString() const;

  std::string m_strLabel;
  std::string m_strDefault;
  std::string m_strAllowed;
};
