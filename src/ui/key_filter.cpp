#include "ui/key_filter.h"

#include <utility>

namespace ui {

namespace {

// Read and written on the user-interface thread only.
KeyFilter& Installed() {
  static KeyFilter filter;
  return filter;
}

}  // namespace

void SetKeyFilter(KeyFilter filter) { Installed() = std::move(filter); }

bool HasKeyFilter() { return static_cast<bool>(Installed()); }

bool RunKeyFilter(const KeyStroke& stroke) {
  // A copy: the filter may install another one (or none) while it runs.
  const KeyFilter filter = Installed();
  return filter ? filter(stroke) : false;
}

}  // namespace ui
