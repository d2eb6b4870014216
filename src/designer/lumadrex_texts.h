#pragma once

#include <string>
#include <string_view>

// The designer's own texts: its string table (resources/lumadrex), never the main program's,
// and no override file.

/// Chooses the designer's texts: the French table (true) or the built-in English ones.
void SelectDesignerLanguage(bool french);
/// The string of that number, else `defaultText`; every "#PRODUCTNAME#" becomes the product
/// name.
std::string LoadResourceText(int nID, std::string_view defaultText);
/// printf of the string of that number: the compiler checks the arguments against
/// `defaultText`, and the table's text is used only when its % fields are the same.
std::string FormatResourceText(int nID, const char* defaultText, ...)
    __attribute__((format(printf, 2, 3)));
/// True when string 10009 reads "FR": the designer's own French texts are used.
bool IsFrenchResources();
/// The text in the designer's language.
std::string DesignerText(std::string_view english, std::string_view french);
