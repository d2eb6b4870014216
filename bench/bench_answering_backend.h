/*
 * Passes window system calls through to a real ui::Backend and steps in where a person would have
 * to answer. Message boxes and file, folder, font and colour choosers return at once without
 * showing anything. A modal dialog still runs in the real backend, with a player queued just
 * before it to press its OK. Message boxes, file and folder prompts and modal dialogs leave a line
 * in one shared list, in the order they came up, which the caller reads through Asked().
 */
#pragma once

// The real window system with a person's answers played in it, for the window benches: every
// question answered as Enter answers it, every modal dialog accepted with its OK button, a file
// chooser answered with a new file of the run's folder, the font and colour choosers cancelled.
// Everything else (the windows, the progress windows, the previews) is the real toolkit's.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/backend.h"
#include "ui/dialog.h"
#include "ui/wx/wx_backend.h"

namespace bench {

// A virtual of ui::Backend that has a body of its own and is not overridden here would run that
// body, not the real backend's, so a new one needs its forward too.
class AnsweringBackend : public ui::Backend {
 public:
  /// `folder`: where the files chosen are made.
  AnsweringBackend(ui::Backend& real, std::string folder)
      : m_real(real), m_folder(std::move(folder)) {}

  /// What the command asked, in order: the dialogs' captions and the questions' first words.
  std::vector<std::string>& Asked() { return m_asked; }
  /// The file chosen last (empty: none).
  const std::string& LastFile() const { return m_lastFile; }

  int MessageBox(ui::Window*, const std::string& text, const std::string&,
                 uint32_t style) override {
    // Recorded before the answer is chosen; a text shorter than 60 characters is taken whole.
    m_asked.push_back("? " + text.substr(0, 60));
    // Only the low four bits, the button set, decide the answer; other style flags are masked off.
    switch (style & 0x0F) {
      case ui::MB_YESNO:
      case ui::MB_YESNOCANCEL:
        return ui::IDYES;
      // Answering Retry could repeat a lasting failure without end, as nobody is there to give up.
      case ui::MB_RETRYCANCEL:
        return ui::IDCANCEL;
      default:
        return ui::IDOK;
    }
  }
  // With folder "/tmp/run", a first prompt proposing "/data/list" with extension "txt" gives
  // "/tmp/run/1-list.txt" and records "file 1-list.txt". Only the path is made here, not the file.
  std::optional<ui::FileChoice> PromptForFile(ui::Window*,
                                              const ui::FileDialogOptions& options) override {
    std::string name = options.fileName.empty() ? std::string("export") : options.fileName;
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    // Tested after the folder part is cut, so a dot in a folder's name does not count as an
    // extension.
    if (name.find('.') == std::string::npos && !options.defaultExt.empty())
      name += "." + options.defaultExt;
    // The number goes up with each prompt, so two prompts proposing the same name get different
    // paths.
    m_lastFile = m_folder + "/" + std::to_string(++m_files) + "-" + name;
    m_asked.push_back("file " + m_lastFile.substr(m_folder.size() + 1));
    // Filter indexes start at 1; zero or less becomes the first filter.
    return ui::FileChoice{m_lastFile, options.filterIndex > 0 ? options.filterIndex : 1};
  }
  std::optional<std::string> PromptForFolder(ui::Window*, const std::string&,
                                             const std::string&) override {
    m_asked.push_back("folder " + m_folder);
    return m_folder;
  }
  bool ChooseFont(ui::Window*, ui::FontDesc&) override { return false; }
  bool ChooseColor(ui::Window*, ui::Color&) override { return false; }
  int TrackPopupMenu(ui::Window* owner, const ui::Menu& menu, platform::Point at) override {
    return m_real.TrackPopupMenu(owner, menu, at);
  }
  void Post(std::function<void()> call) override { m_real.Post(std::move(call)); }
  bool IsUiThread() const override { return m_real.IsUiThread(); }
  bool RunsPostedCalls() const override { return m_real.RunsPostedCalls(); }
  void RequestEnd() override { m_real.RequestEnd(); }
  void PumpMessages() override { m_real.PumpMessages(); }
  void SetTimer(const void* owner, uint32_t id, uint32_t ms, bool repeat,
                std::function<void()> fire) override {
    m_real.SetTimer(owner, id, ms, repeat, std::move(fire));
  }
  bool KillTimer(const void* owner, uint32_t id) override { return m_real.KillTimer(owner, id); }
  void KillTimers(const void* owner) override { m_real.KillTimers(owner); }
  bool SetClipboardText(const std::string& text) override { return m_real.SetClipboardText(text); }
  std::optional<std::string> GetClipboardText() override { return m_real.GetClipboardText(); }
  void Beep(uint32_t) override {}
  // Nothing is played, but the caller is told it worked, so it takes its success path.
  bool PlaySound(const std::string&) override { return true; }
  bool ShowNotification(const std::string&, const std::string&) override { return true; }
  bool IsKeyDown(int) override { return false; }
  platform::Point GetMessagePoint() override { return m_real.GetMessagePoint(); }
  platform::Rect GetScreenRect() override { return m_real.GetScreenRect(); }
  platform::Rect GetWorkArea() override { return m_real.GetWorkArea(); }
  std::vector<platform::Rect> GetMonitorRects() override { return m_real.GetMonitorRects(); }
  ui::Color GetSysColor(ui::SysColor which) override { return m_real.GetSysColor(which); }
  std::unique_ptr<ui::Surface> CreateMeasureSurface() override {
    return m_real.CreateMeasureSurface();
  }
  int32_t GetScreenResolution() override { return m_real.GetScreenResolution(); }
  ui::Picture GetStockIcon(ui::MessageIcon which, int32_t side) override {
    return m_real.GetStockIcon(which, side);
  }
  bool CanFadeWindows() override { return m_real.CanFadeWindows(); }
  bool BringToFront(ui::Window& window) override { return m_real.BringToFront(window); }
  void BeginWaitCursor() override { m_real.BeginWaitCursor(); }
  void EndWaitCursor() override { m_real.EndWaitCursor(); }
  int RunModal(ui::Dialog& dlg, ui::Window* parent) override {
    // Queued before RunModal, which does not return until the dialog ends. The player keeps
    // `this`, so this object must outlive the dialog.
    ui::wx::QueueDialogPlayer([this](ui::Dialog& d) {
      // The caption goes in before the click, so questions raised by OK are listed after their
      // dialog.
      m_asked.push_back("[" + d.GetWindowText() + "]");
      // OK as a click on it; a dialog that refuses its OK (a question of its own) is cancelled.
      if (!d.HasEnded() && d.HasControl(ui::IDOK)) static_cast<void>(d.UserClick(ui::IDOK));
      // Still open means OK was missing or refused; without this the modal loop would wait
      // forever.
      if (!d.HasEnded()) {
        m_asked.push_back("(cancelled)");
        d.EndDialog(ui::IDCANCEL);
      }
    });
    return m_real.RunModal(dlg, parent);
  }
  // No player is queued here: a modeless dialog stays open until the program closes it.
  bool CreateModeless(ui::Dialog& dlg, ui::Window* parent) override {
    return m_real.CreateModeless(dlg, parent);
  }
  bool CreateFrame(ui::Frame& frame) override { return m_real.CreateFrame(frame); }
  bool CreatePopup(ui::Popup& popup, ui::Window* owner) override {
    return m_real.CreatePopup(popup, owner);
  }
  bool CreateCustomWindow(ui::CustomWindow& window, ui::Window* parent) override {
    return m_real.CreateCustomWindow(window, parent);
  }
  bool CreateDocumentWindow(ui::DocumentWindow& window, ui::Frame& frame) override {
    return m_real.CreateDocumentWindow(window, frame);
  }
  bool HasRealInput() const override { return m_real.HasRealInput(); }

 private:
  // Not owned: the real backend must outlive this object.
  ui::Backend& m_real;
  std::string m_folder;
  std::vector<std::string> m_asked;
  std::string m_lastFile;
  // Never reset, so clearing the list from Asked() does not bring a file name back.
  int m_files = 0;
};

}  // namespace bench
