// libFuzzer target: a datagram sent to the log window's mailslot by another process, read by the
// mailslot's own reader and shown as a line of the log window. Any bytes must become a line or
// be dropped, never crash, never read or write out of bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/log_window.h"
#include "app/mailslot.h"
#include "fuzz_input.h"
#include "ui/ui_types.h"

namespace {

constexpr const char* kSlot = "FuzzConsole";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CMailslotServer* server = [] {
    // The mailslot lives in the runtime folder: this process's own.
    setenv("XDG_RUNTIME_DIR", fuzz::WorkFolder().c_str(), 1);
    auto* created = new CMailslotServer();
    if (!created->Create(kSlot, 0, 0)) std::abort();
    return created;
  }();
  static CLogWindow* window = new CLogWindow();
  CMailslotClient client;
  if (!client.Open(".", kSlot)) std::abort();
  static_cast<void>(client.Write(fuzz::AsText(data, size)));
  std::string text;
  while (server->HasMessage() && server->Read(text)) {
    window->AddLine(0, text);
    ui::Color fore{};
    ui::Color back{};
    CLogWindow::GetLineColors(window->GetEntry(window->GetLineCount() - 1), fore, back);
  }
  return 0;
}
