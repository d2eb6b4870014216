/*
 * Converts the three texts of a definition to and from one string, with kSeparator between them.
 */
#include "model/ori_desc.h"

#include <vector>

#include "services/text_utils.h"

void COriDesc::Clear() {
  m_strLabel.clear();
  m_strDefault.clear();
  m_strAllowed.clear();
}

void COriDesc::FromString(std::string_view text) {
  std::vector<std::string> items;
  SplitString(text, std::string_view(&kSeparator, 1), items);
  std::string* const fields[] = {&m_strLabel, &m_strDefault, &m_strAllowed};
  // Two items set the label and the default and leave m_strAllowed alone; items after the third
  // are ignored.
  for (size_t i = 0; i < items.size() && i < 3; ++i) *fields[i] = items[i];
}

std::string COriDesc::ToString() const {
  const auto writable = [](std::string text) {
    for (char& c : text) {
      if (c == kSeparator) c = ' ';
    }
    return text;
  };
  return writable(m_strLabel) + kSeparator + writable(m_strDefault) + kSeparator +
         writable(m_strAllowed);
}
