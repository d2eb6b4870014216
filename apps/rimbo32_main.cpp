#include <cstdio>

#include "platform/encoding.h"
#include "shell/version.h"

int main() {
  std::puts(platform::Cp1252ToUtf8(RIMBO_VERSION_TEXT).c_str());
  return 0;
}
