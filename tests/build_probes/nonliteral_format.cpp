// Must not compile: a format that is no literal (a text of the string table, an override) is
// one the compiler cannot check. Built only by the test that expects the build to refuse it.
#include <cstdio>

void PrintOverride(char* buffer, const char* overrideText, int bib) {
  std::snprintf(buffer, 64, overrideText, bib);
}
