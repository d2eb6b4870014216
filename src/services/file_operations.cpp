#include "services/file_operations.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/process.h"
#include "services/globals.h"
#include "services/logging.h"
#include "ui/services.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr OpenFile(std::string_view path, const char* mode) {
  return FilePtr(std::fopen(platform::Cp1252ToUtf8(path).c_str(), mode));
}

}  // namespace

bool DeleteFolderTree(std::string_view folder, bool removeSelf) {
  // A link is removed as a link: what it points to may be anybody's folder.
  if (platform::IsSymbolicLink(folder)) return removeSelf && platform::RemoveFile(folder);
  if (!platform::IsFolder(folder)) return !platform::FileExists(folder);
  bool complete = true;
  for (const platform::DirEntry& e : platform::ListFolderEntries(folder)) {
    std::string path(folder);
    path += '/';
    path += e.name;
    if (e.isFolder) {
      if (e.name.front() != '.') complete = DeleteFolderTree(path, true) && complete;
      continue;
    }
    if (!e.isLink) (void)platform::MakeWritable(path);
    if (!platform::RemoveFile(path)) complete = false;
  }
  if (removeSelf && !platform::RemoveFolder(folder)) complete = false;
  return complete;
}

bool CopyFileContents(std::string_view source, std::string_view target) {
  FilePtr in = OpenFile(source, "rb");
  if (!in) return false;
  // The copy goes beside the target and takes its place only once whole: a failed copy leaves
  // the previous file as it was.
  platform::ReplacementFile out(target);
  if (!out.IsOpen()) return false;
  // Large blocks: a competition file of 100 MB goes in some hundred writes, not 50,000.
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), in.get());
    if (n > 0 && !out.Write(std::string_view(buffer.data(), n))) return false;
    if (n < buffer.size()) break;
  }
  if (std::ferror(in.get())) return false;
  return out.Commit();
}

uint32_t GetFileSizeByName(std::string_view path) {
  auto status = platform::GetFileStatus(path);
  return status ? static_cast<uint32_t>(status->size) : 0;
}

void OpenInNotepad(std::string_view path) { (void)platform::OpenInTextEditor(std::string(path)); }

namespace {

// The waits for the desktop's opener, each on a thread of its own: the user-interface thread
// never waits for it. At the end of the program the openers still running are stopped.
class OpenerWaits {
 public:
  ~OpenerWaits() {
    std::vector<Wait> waits;
    {
      std::scoped_lock lock(m_mutex);
      waits.swap(m_waits);
    }
  }

  void Watch(int pid, std::string target) {
    std::scoped_lock lock(m_mutex);
    std::erase_if(m_waits, [](const Wait& w) { return w.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_waits.push_back(
        {done, std::jthread([pid, target = std::move(target), done](std::stop_token stop) {
           WaitForOpener(pid, target, stop);
           done->store(true);
         })});
  }

 private:
  struct Wait {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };

  static void WaitForOpener(int pid, const std::string& target, const std::stop_token& stop) {
    int exitCode = 0;
    bool stopped = false;
    const int error = platform::WaitProcessWatched(
        pid, [&stop] { return !stop.stop_requested(); }, 200, &exitCode, &stopped);
    if (stopped || (error == 0 && exitCode == 0)) return;
    // xdg-open says by its status that nothing could open the file, folder or address.
    LogMessage(LOG_WINDOW | LOG_ERROR, "Cannot open %s: xdg-open ended with status %d",
               "Impossible d'ouvrir %s : xdg-open a fini avec le code %d", target.c_str(),
               exitCode);
    const std::string text = (g_bLangFR ? "Impossible d'ouvrir " : "Cannot open ") + target +
                             (g_bLangFR ? "\n(aucun programme du bureau ne l'a ouvert : code "
                                        : "\n(no program of the desktop opened it: status ") +
                             std::to_string(exitCode) + ")";
    ui::PostQuestionToUiThread(
        [text] { ui::MessageBox(text, g_strAppTitle, ui::MB_OK | ui::MB_ICONERROR); });
  }

  std::mutex m_mutex;
  std::vector<Wait> m_waits;
};

OpenerWaits& GetOpenerWaits() {
  static OpenerWaits waits;
  return waits;
}

}  // namespace

bool ShellOpen(std::string_view target) {
  int pid = 0;
  const int error = platform::StartProcess({"xdg-open", std::string(target)}, pid);
  if (error == 0) {
    GetOpenerWaits().Watch(pid, std::string(target));
    return true;
  }
  const std::string reason = std::generic_category().message(error);
  LogMessage(LOG_WINDOW | LOG_ERROR, "Cannot open %s: xdg-open: %s",
             "Impossible d'ouvrir %s : xdg-open : %s", std::string(target).c_str(), reason.c_str());
  const std::string text =
      (g_bLangFR ? "Impossible d'ouvrir " : "Cannot open ") + std::string(target) +
      (g_bLangFR ? "\n(le programme xdg-open du paquet xdg-utils manque : "
                 : "\n(the program xdg-open of the package xdg-utils is missing: ") +
      reason + ")";
  ui::MessageBox(text, g_strAppTitle, ui::MB_OK | ui::MB_ICONERROR);
  return false;
}

int RunProcessHidden(const std::vector<std::string>& argv, bool wait, int* exitCode) {
  return platform::SpawnProcess(argv, wait, exitCode);
}
