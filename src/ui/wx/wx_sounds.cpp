#include <unistd.h>
#include <wx/process.h>

#include <filesystem>
#include <fstream>

#include "ui/sound_output.h"
#include "ui/wx/wx_internal.h"

namespace ui::wx {

namespace {

// Sounds through the ALSA player, one at a time: a new sound stops the one that plays.
class WxSoundOutput : public ISoundOutput {
 public:
  bool PlayWaveFile(const std::string& path) override {
    std::string utf8 = platform::Cp1252ToUtf8(path);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(utf8, ec)) return false;
    OnUiThread([this, utf8] { Play(utf8); });
    return true;
  }

  bool PlayWaveMemory(const unsigned char* data, size_t size) override {
    if (!data || size == 0) return false;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    OnUiThread([this, bytes = std::move(bytes)] {
      // The player reads a file: the sound goes to one file of this process, rewritten once
      // the previous sound is stopped.
      Stop();
      std::filesystem::path file = std::filesystem::temp_directory_path() /
                                   ("rimbo-sound-" + std::to_string(getpid()) + ".wav");
      {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);  // write-check: private file
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return;
      }
      m_tempFile = file;
      Play(file.string());
    });
    return true;
  }

  void ErrorBeep() override {
    OnUiThread([] { wxBell(); });
  }

  ~WxSoundOutput() override {
    Stop();
    std::error_code ec;
    if (!m_tempFile.empty()) std::filesystem::remove(m_tempFile, ec);
  }

 private:
  // Starting processes belongs to the user-interface thread in the toolkit.
  template <typename F>
  static void OnUiThread(F&& f) {
    if (wxThread::IsMain()) {
      f();
    } else if (wxTheApp) {
      wxTheApp->CallAfter(std::forward<F>(f));
    }
  }

  void Play(const std::string& utf8) {
    Stop();
    // Arguments go as a list, never through a shell.
    const wxString argv0 = "aplay", argv1 = "-q", argv2 = wxString::FromUTF8(utf8);
    const wchar_t* argv[] = {argv0.wc_str(), argv1.wc_str(), argv2.wc_str(), nullptr};
    m_pid = wxExecute(argv, wxEXEC_ASYNC | wxEXEC_HIDE_CONSOLE);
  }

  void Stop() {
    if (m_pid > 0 && wxProcess::Exists(static_cast<int>(m_pid))) {
      wxProcess::Kill(static_cast<int>(m_pid), wxSIGTERM);
    }
    m_pid = 0;
  }

  long m_pid = 0;
  std::filesystem::path m_tempFile;
};

std::unique_ptr<WxSoundOutput> g_sounds;

}  // namespace

void InstallSoundOutput(bool install) {
  if (install) {
    g_sounds = std::make_unique<WxSoundOutput>();
    SetSoundOutput(g_sounds.get());
  } else {
    SetSoundOutput(nullptr);
    g_sounds.reset();
  }
}

bool PlaySoundFile(const std::string& path) {
  return g_sounds ? g_sounds->PlayWaveFile(path) : false;
}

}  // namespace ui::wx
