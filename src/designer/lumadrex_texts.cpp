#include "designer/lumadrex_texts.h"

#include <cstdarg>

#include "reports/template_format.h"
#include "services/res_strings.h"

namespace {

constexpr std::string_view kProductName = "Lumadrex";

}  // namespace

std::string LoadResourceText(int nID, std::string_view defaultText) {
  // The placeholder never comes back through the product name, so one pass replaces them all.
  return ReplaceAllText(LoadBuiltInResString(nID, defaultText), "#PRODUCTNAME#", kProductName);
}

std::string FormatResourceText(int nID, const char* defaultText, ...) {
  va_list args;
  va_start(args, defaultText);
  std::string text = FormatCheckedText(LoadResourceText(nID, defaultText), defaultText, args);
  va_end(args);
  return text;
}

bool IsFrenchResources() { return LoadResourceText(10009, "US") == "FR"; }

std::string DesignerText(std::string_view english, std::string_view french) {
  return std::string(IsFrenchResources() ? french : english);
}
