#include "services/settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <locale>
#include <optional>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/encoding.h"
#include "platform/ini_file.h"
#include "platform/legacy_store.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/profile_file.h"
#include "services/text_encoding.h"
#include "ui/services.h"
#include "ui/ui_types.h"

namespace {

constexpr std::string_view kRegistryKey = "Software\\Taluvek\\Rimbo";

std::string Cut(std::string text) {
  if (text.size() > kMaxSettingText) text.resize(kMaxSettingText);
  return text;
}

bool ScanRect(const std::string& text, platform::Rect& rect) {
  int l = 0, t = 0, r = 0, b = 0;
  if (std::sscanf(text.c_str(), "[%d,%d,%d,%d]", &l, &t, &r, &b) != 4) return false;
  rect = platform::Rect{l, t, r, b};
  return true;
}

std::string SectionKey(std::string_view section) {
  std::string key(kRegistryKey);
  key += '\\';
  key += section;
  return key;
}

platform::LegacyStore Registry() { return platform::LegacyStore(GetLegacyStorePath()); }

// How long a store's file is taken as unchanged once it was looked at (a stat); 0 looks at it
// on every read.
std::atomic<int64_t> g_recheckIntervalNs{int64_t{kSettingsRecheckIntervalMs} * 1000000};

// A monotonic clock of a few milliseconds' resolution, read without entering the kernel.
int64_t CoarseNowNs() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// The settings file parsed once and kept while the file stays the same: same device, inode,
// size, modification and change times to the nanosecond. A save replaces the file (a new
// inode), an edit in place moves its times. The file is looked at again at most once per
// recheck interval: a write of this process keeps the file it wrote at once (the reads after it
// parse nothing), a change by another process is seen within the interval. A read within the
// interval costs one hash lookup and hands out a view of the value, not a copy.
class CSettingsCache {
 public:
  /// Hands the value (nullopt when absent) to `use` and returns what `use` returns. The view
  /// lives until the calling thread's next read.
  template <typename Use>
  auto Visit(const std::string& path, std::string_view section, std::string_view key, Use&& use) {
    // A thread whose own view has already ended (a read from a destructor run at the thread's
    // or the program's exit) reads the kept values under the lock, without a view.
    if (t_viewEnded) {
      const std::shared_ptr<const platform::IniLookup> values = Get(path);
      if (!values) return use(std::optional<std::string_view>());
      return use(values->Get(section, key));
    }
    // The thread's own view first: no lock while the kept values stay the same.
    ThreadView& view = t_view;
    if (view.owner == this && view.generation == m_generation.load(std::memory_order_acquire) &&
        view.path == path && CoarseNowNs() < view.until)
      return use(Remembered(view, section, key));
    {
      std::scoped_lock lock(m_lock);
      if (m_values && m_path == path && CoarseNowNs() < m_nCheckedUntilNs) {
        TakeView(view);
        return use(m_values->Get(section, key));
      }
    }
    const std::shared_ptr<const platform::IniLookup> values = Get(path);
    if (!values) return use(std::optional<std::string_view>());  // no file: every value is absent
    return use(values->Get(section, key));
  }
  /// Before a write of this process: the kept values are dropped.
  void Forget() {
    std::scoped_lock lock(m_lock);
    m_values.reset();
    ++m_writes;
    m_generation.fetch_add(1, std::memory_order_release);
  }
  /// After a write of this process to `file`: when it is the store's file `path`, the file as
  /// written is kept at once, so that the reads that follow find it parsed.
  void Written(std::string_view file, const std::string& path) {
    Forget();
    if (!path.empty() && path == file) static_cast<void>(Get(path));
  }
  /// How many times a file was parsed.
  uint64_t Parses() const { return m_parses.load(std::memory_order_relaxed); }

 private:
  // What a thread last took of a cache, valid while the cache's generation stays the same (a
  // change of the kept values moves it) and until its own end of interval.
  struct ThreadView {
    const CSettingsCache* owner = nullptr;
    uint64_t generation = 0;
    std::string path;
    std::shared_ptr<const platform::IniLookup> values;
    int64_t until = 0;
    // The answers of the names this thread read last, by where the caller holds the names (the
    // same literals come back on a hot path); the names themselves are compared too.
    struct Answer {
      const CSettingsCache* owner = nullptr;
      uint64_t generation = 0;
      uint8_t sectionSize = 0;
      uint8_t keySize = 0;
      char names[62] = {};
      std::optional<std::string_view> value;
    };
    std::array<Answer, 32> answers;
    ~ThreadView() { t_viewEnded = true; }
  };
  static thread_local ThreadView t_view;
  // Set when the thread's view ends; a plain flag, so that it can still be read after that.
  static thread_local bool t_viewEnded;

  // The value from the thread's kept answers, valid while the view's values stay the same; looked
  // up and kept otherwise.
  std::optional<std::string_view> Remembered(ThreadView& view, std::string_view section,
                                             std::string_view key) const {
    constexpr size_t kRoom = sizeof(ThreadView::Answer::names);
    if (section.size() + key.size() > kRoom) return view.values->Get(section, key);
    const auto at = static_cast<size_t>(
        ((reinterpret_cast<uintptr_t>(section.data()) ^
          (reinterpret_cast<uintptr_t>(key.data()) << 1)) *
         UINT64_C(0x9E3779B97F4A7C15)) >>
        59);
    ThreadView::Answer& answer = view.answers[at];
    if (answer.owner == this && answer.generation == view.generation &&
        answer.sectionSize == section.size() && answer.keySize == key.size() &&
        std::memcmp(answer.names, section.data(), section.size()) == 0 &&
        std::memcmp(answer.names + section.size(), key.data(), key.size()) == 0)
      return answer.value;
    answer.value = view.values->Get(section, key);
    answer.owner = this;
    answer.generation = view.generation;
    answer.sectionSize = static_cast<uint8_t>(section.size());
    answer.keySize = static_cast<uint8_t>(key.size());
    std::memcpy(answer.names, section.data(), section.size());
    std::memcpy(answer.names + section.size(), key.data(), key.size());
    return answer.value;
  }

  // Under m_lock, with kept values.
  void TakeView(ThreadView& view) const {
    view.owner = this;
    view.generation = m_generation.load(std::memory_order_relaxed);
    if (view.path != m_path) view.path = m_path;
    view.values = m_values;
    view.until = m_nCheckedUntilNs;
  }

  struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    bool operator==(const Identity&) const = default;
  };
  static std::optional<Identity> Identify(const std::string& fsPath) {
    struct stat st {};
    if (stat(fsPath.c_str(), &st) != 0) return std::nullopt;
    return Identity{st.st_dev, st.st_ino, st.st_size,
                    int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec,
                    int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec};
  }

  std::shared_ptr<const platform::IniLookup> Get(const std::string& path) {
    std::string fsPath;
    uint64_t writes = 0;
    {
      std::scoped_lock lock(m_lock);
      writes = m_writes;
      if (m_path != path) {
        m_path = path;
        m_fsPath = platform::Cp1252ToUtf8(path);
        m_values.reset();
        m_generation.fetch_add(1, std::memory_order_release);
      }
      fsPath = m_fsPath;
    }
    const auto before = Identify(fsPath);
    if (!before) {
      std::scoped_lock lock(m_lock);
      m_values.reset();
      m_generation.fetch_add(1, std::memory_order_release);
      return nullptr;
    }
    {
      std::scoped_lock lock(m_lock);
      if (m_values && m_path == path && m_identity == *before) {
        m_nCheckedUntilNs = CoarseNowNs() + g_recheckIntervalNs.load(std::memory_order_relaxed);
        if (!t_viewEnded) TakeView(t_view);
        return m_values;
      }
    }
    auto values = std::make_shared<const platform::IniLookup>(platform::ReadIniDocument(path));
    m_parses.fetch_add(1, std::memory_order_relaxed);
    // A file changed while it was read is not kept, nor one this process wrote meanwhile (two
    // saves within one tick of the file system's clock may give the second file the first
    // one's inode and times): the next read parses again.
    const auto after = Identify(fsPath);
    if (after && *after == *before) {
      std::scoped_lock lock(m_lock);
      if (m_path == path && m_writes == writes) {
        m_identity = *after;
        m_values = values;
        m_generation.fetch_add(1, std::memory_order_release);
        m_nCheckedUntilNs = CoarseNowNs() + g_recheckIntervalNs.load(std::memory_order_relaxed);
        if (!t_viewEnded) TakeView(t_view);
      }
    }
    return values;
  }

  std::mutex m_lock;
  std::string m_path;
  std::string m_fsPath;
  Identity m_identity;
  uint64_t m_writes = 0;
  std::shared_ptr<const platform::IniLookup> m_values;
  /// Until then the kept values are answered without looking at the file.
  int64_t m_nCheckedUntilNs = 0;
  /// Moves whenever the kept values are dropped or replaced.
  std::atomic<uint64_t> m_generation{1};
  std::atomic<uint64_t> m_parses{0};
};

thread_local CSettingsCache::ThreadView CSettingsCache::t_view;
thread_local bool CSettingsCache::t_viewEnded = false;

CSettingsCache g_settingsCache;
// The legacy store's file, read through the same kind of cache.
CSettingsCache g_legacyCache;

template <typename Use>
auto VisitSettingsFileValue(std::string_view section, std::string_view key, Use&& use) {
  return g_settingsCache.Visit(g_strSettingsPath, section, key, std::forward<Use>(use));
}

// The store's file as GetLegacyStorePath names it, without making its folder on every read: a
// store never written holds no value.
std::string LegacyStoreReadPath() {
  const std::string root = GetCommonAppDataFolder();
  if (root.empty()) return {};
  return root + "/Taluvek/Rimbo/Registry.ini";
}

std::optional<platform::LegacyValue> ReadRegistryValue(std::string_view section,
                                                       std::string_view key) {
  const std::string path = LegacyStoreReadPath();
  if (path.empty()) return std::nullopt;
  const auto decode = [](std::optional<std::string_view> stored) {
    return stored ? platform::LegacyStore::Decode(*stored) : std::nullopt;
  };
  // The store's section name built on the stack where it fits: a read allocates nothing there.
  constexpr size_t kOnStack = 256;
  if (kRegistryKey.size() + 1 + section.size() > kOnStack)
    return g_legacyCache.Visit(path, SectionKey(section), key, decode);
  char name[kOnStack];
  char* end = std::copy(kRegistryKey.begin(), kRegistryKey.end(), name);
  *end++ = '\\';
  end = std::copy(section.begin(), section.end(), end);
  return g_legacyCache.Visit(path, std::string_view(name, static_cast<size_t>(end - name)), key,
                             decode);
}

// Forgets what both stores kept (the next read parses again).
void ForgetCachedSettings() {
  g_settingsCache.Forget();
  g_legacyCache.Forget();
}

// A write that goes through another (a store's write through the named file's) is one write.
thread_local int t_nSettingsWrites = 0;

// Around a write of this program to `file`: the kept values are dropped before it, so that
// values another thread parses while the file is being written are not kept, and after it the
// store whose file it is keeps the file as written.
class CSettingsWrite {
 public:
  explicit CSettingsWrite(std::string_view file) : m_file(file) {
    if (t_nSettingsWrites++ == 0) ForgetCachedSettings();
  }
  ~CSettingsWrite() {
    if (--t_nSettingsWrites != 0) return;
    g_settingsCache.Written(m_file, g_strSettingsPath);
    g_legacyCache.Written(m_file, LegacyStoreReadPath());
  }
  CSettingsWrite(const CSettingsWrite&) = delete;
  CSettingsWrite& operator=(const CSettingsWrite&) = delete;

 private:
  std::string m_file;
};

// The file a write of the store goes to.
std::string StoreFile() {
  return g_strSettingsPath.empty() ? GetLegacyStorePath() : g_strSettingsPath;
}

}  // namespace

void SetSettingsRecheckInterval(int32_t milliseconds) {
  g_recheckIntervalNs.store(int64_t{std::max(milliseconds, 0)} * 1000000);
  ForgetCachedSettings();
}

std::string g_strSettingsPath;

uint64_t GetSettingsFileParses() { return g_settingsCache.Parses() + g_legacyCache.Parses(); }

std::string ReadProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue) {
  if (!g_strSettingsPath.empty()) {
    return VisitSettingsFileValue(section, key, [&](std::optional<std::string_view> value) {
      return Cut(std::string(value ? *value : defaultValue));
    });
  }
  auto value = ReadRegistryValue(section, key);
  if (!value) return std::string(defaultValue);
  std::string text =
      value->type == platform::LegacyValue::Dword ? std::to_string(value->dword) : value->text;
  if (text.size() > kMaxSettingText) text.resize(kMaxSettingText);
  return text;
}

int32_t ReadProfileInt(std::string_view section, std::string_view key, int32_t defaultValue) {
  if (!g_strSettingsPath.empty()) {
    return VisitSettingsFileValue(section, key, [&](std::optional<std::string_view> value) {
      return !value || value->empty() ? defaultValue : platform::ParseProfileInt(*value);
    });
  }
  auto value = ReadRegistryValue(section, key);
  if (!value) return defaultValue;
  if (value->type == platform::LegacyValue::Dword) return static_cast<int32_t>(value->dword);
  return value->text.empty() ? defaultValue : platform::ParseProfileInt(value->text);
}

bool StoreProfileString(std::string_view section, std::string_view key, std::string_view value) {
  const CSettingsWrite writing(StoreFile());
  if (!g_strSettingsPath.empty()) return WriteIniFileString(section, key, value, g_strSettingsPath);
  return Registry().WriteString(SectionKey(section), key, value);
}

bool StoreProfileInt(std::string_view section, std::string_view key, int32_t value) {
  const CSettingsWrite writing(StoreFile());
  if (!g_strSettingsPath.empty())
    return WriteIniFileString(section, key, std::to_string(value), g_strSettingsPath);
  return Registry().WriteDword(SectionKey(section), key, static_cast<uint32_t>(value));
}

bool RemoveProfileValue(std::string_view section, std::string_view key) {
  const CSettingsWrite writing(StoreFile());
  if (!g_strSettingsPath.empty()) return DeleteIniFileKey(section, key, g_strSettingsPath);
  // An absent value is no failure: the setting is gone either way.
  platform::LegacyStore registry = Registry();
  return registry.DeleteValue(SectionKey(section), key) ||
         !registry.Read(SectionKey(section), key).has_value();
}

bool RemoveProfileSection(std::string_view section) {
  const CSettingsWrite writing(StoreFile());
  if (!g_strSettingsPath.empty()) return DeleteIniFileSection(section, g_strSettingsPath);
  platform::LegacyStore registry = Registry();
  return registry.DeleteKey(SectionKey(section)) || !registry.KeyExists(SectionKey(section));
}

std::string GetSettingString(std::string_view section, std::string_view key,
                             std::string_view defaultValue) {
  return ReadProfileString(section, key, defaultValue);
}

bool WriteSettingString(std::string_view section, std::string_view key, std::string_view value) {
  return StoreProfileString(section, key, value);
}

int32_t GetSettingInt(std::string_view section, std::string_view key, int32_t defaultValue) {
  return ReadProfileInt(section, key, defaultValue);
}

bool WriteSettingInt(std::string_view section, std::string_view key, int32_t value) {
  return StoreProfileInt(section, key, value);
}

int32_t GetSettingBool(std::string_view section, std::string_view key, bool defaultValue) {
  return ReadProfileInt(section, key, defaultValue ? 1 : 0);
}

bool WriteSettingBool(std::string_view section, std::string_view key, bool value) {
  return StoreProfileInt(section, key, value ? 1 : 0);
}

std::string GetSettingStringOrCreate(std::string_view section, std::string_view key,
                                     std::string_view defaultValue) {
  std::string value = ReadProfileString(section, key, kSettingAbsentText);
  if (value != kSettingAbsentText) return value;
  SettingMayStayUnsaved(StoreProfileString(section, key, defaultValue));
  return std::string(defaultValue);
}

platform::Rect GetSettingRect(std::string_view section, std::string_view key) {
  return GetSettingRect(section, key, platform::Rect{});
}

platform::Rect GetSettingRect(std::string_view section, std::string_view key,
                              const platform::Rect& defaultValue) {
  const std::string text = ReadProfileString(section, key, "");
  platform::Rect rect;
  if (text.empty() || !ScanRect(text, rect)) return defaultValue;
  return rect;
}

bool WriteSettingRect(std::string_view section, std::string_view key, const platform::Rect& rect) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "[%d,%d,%d,%d]", rect.left, rect.top, rect.right,
                rect.bottom);
  return StoreProfileString(section, key, buffer);
}

std::vector<int32_t> GetSettingIntList(std::string_view section, std::string_view key) {
  std::vector<int32_t> values;
  const std::string text = ReadProfileString(section, key, "");
  if (text.empty()) return values;
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  char c = 0;
  in >> c;  // the opening brace, whatever it is
  while (in) {
    int32_t value = 0;
    if (in >> value) values.push_back(value);
    if (!(in >> c) || c == '}') break;
  }
  return values;
}

bool WriteSettingIntList(std::string_view section, std::string_view key,
                         const std::vector<int32_t>& values) {
  std::string text = "{";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(values[i]);
  }
  text += "}";
  return StoreProfileString(section, key, text);
}

bool DeleteSetting(std::string_view section, std::string_view key) {
  return RemoveProfileValue(section, key);
}

bool DeleteSettingsSection(std::string_view section) { return RemoveProfileSection(section); }

void ReportSettingNotSaved(std::string_view section, std::string_view key) {
  const std::string file = g_strSettingsPath.empty() ? GetLegacyStorePath() : g_strSettingsPath;
  std::string text = g_bLangFR ? "Le réglage " : "The setting ";
  text += std::string(section) + "/" + std::string(key);
  text += g_bLangFR ? " n'a pas pu être enregistré dans " : " could not be saved in ";
  text += file;
  LogMessage(LOG_WINDOW | LOG_ERROR, "%s", "%s", text.c_str());
  ui::MessageBox(text, g_strAppTitle, ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

std::string ReadIniFileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, std::string_view file) {
  auto value = platform::ReadIniValue(file, section, key);
  return Cut(value ? std::move(*value) : std::string(defaultValue));
}

std::vector<std::string> ReadIniFileKeys(std::string_view section, std::string_view file) {
  std::vector<std::string> keys;
  size_t used = 1;  // the terminator of the list
  for (auto& [key, value] : platform::ReadIniDocument(file).Entries(section)) {
    const std::string& name = key;  // clang before 16 cannot capture a structured binding
    const bool seen = std::any_of(keys.begin(), keys.end(), [&name](const std::string& k) {
      return platform::ProfileNamesEqual(k, name);
    });
    if (seen) continue;
    if (used + key.size() + 1 > kIniKeysListChars) break;
    used += key.size() + 1;
    keys.push_back(std::move(key));
  }
  return keys;
}

int32_t ReadIniFileInt(std::string_view section, std::string_view key, int32_t defaultValue,
                       std::string_view file) {
  auto value = platform::ReadIniValue(file, section, key);
  if (!value || value->empty()) return defaultValue;
  return platform::ParseProfileInt(*value);
}

bool WriteIniFileString(std::string_view section, std::string_view key, std::string_view value,
                        std::string_view file) {
  const CSettingsWrite writing(file);  // the file may be one of the stores
  return platform::WriteIniValue(file, section, key, value);
}

int32_t ReadIniFileIntOrCreate(std::string_view section, std::string_view key,
                               int32_t defaultValue, std::string_view file) {
  const int32_t value = ReadIniFileInt(section, key, kIniMissingInt, file);
  if (value != kIniMissingInt) return value;
  SettingMayStayUnsaved(WriteIniFileInt(section, key, defaultValue, file));
  return defaultValue;
}

double ReadIniFileDouble(std::string_view section, std::string_view key, double defaultValue,
                         std::string_view file, bool skipLeadingBlanks) {
  const std::optional<std::string> text = platform::ReadIniValue(file, section, key);
  if (!text) return defaultValue;
  double number = 0;
  if (std::sscanf(text->c_str(), "%lf", &number) != 1) return defaultValue;
  return ParseDecimal(*text, skipLeadingBlanks);
}

bool WriteIniFileInt(std::string_view section, std::string_view key, int32_t value,
                     std::string_view file) {
  return WriteIniFileString(section, key, std::to_string(value), file);
}

bool WriteIniFileDouble(std::string_view section, std::string_view key, double value,
                        std::string_view file) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%f", value);
  return WriteIniFileString(section, key, buffer, file);
}

bool DeleteIniFileKey(std::string_view section, std::string_view key, std::string_view file) {
  const CSettingsWrite writing(file);  // the file may be one of the stores
  return platform::DeleteIniValue(file, section, key);
}

bool DeleteIniFileSection(std::string_view section, std::string_view file) {
  const CSettingsWrite writing(file);  // the file may be one of the stores
  return platform::DeleteIniSectionOf(file, section);
}

bool RenameIniFileKey(std::string_view oldSection, std::string_view oldKey,
                      std::string_view newSection, std::string_view newKey, std::string_view file) {
  const std::string value = ReadIniFileString(oldSection, oldKey, kIniOldValueNotFound, file);
  if (value == kIniOldValueNotFound) return true;
  // The old key goes only once the value is safe under the new one.
  return WriteIniFileString(newSection, newKey, value, file) &&
         DeleteIniFileKey(oldSection, oldKey, file);
}

std::string ReadIniString(std::string_view section, std::string_view key,
                          std::string_view defaultValue, std::string_view file) {
  return ReadIniFileString(section, key, defaultValue, file);
}

int32_t ReadIniInt(std::string_view section, std::string_view key, int32_t defaultValue,
                   std::string_view file) {
  return ReadIniFileInt(section, key, defaultValue, file);
}

double ReadIniReal(std::string_view section, std::string_view key, double defaultValue,
                   std::string_view file) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%f", defaultValue);
  const std::string text = ReadIniFileString(section, key, buffer, file);
  double number = 0;
  if (std::sscanf(text.c_str(), "%lf", &number) != 1) return defaultValue;
  return ParseDecimal(text);
}

std::string GetLegacyStorePath() {
  const std::string folder = GetCommonDataFolder();
  if (folder.empty()) return {};
  return folder + "/Registry.ini";
}

int EnumRegistrySections(std::vector<std::string>& list) {
  for (std::string& name : platform::LegacyStore(GetLegacyStorePath()).EnumSubKeys(kRegistryKey))
    list.push_back(std::move(name));
  return static_cast<int>(list.size());
}

void CopyRegistrySectionToIni(std::string_view section, CProfileFile& file) {
  std::string key(kRegistryKey);
  key += '\\';
  key += section;
  for (const auto& [name, value] : platform::LegacyStore(GetLegacyStorePath()).EnumValues(key)) {
    if (value.type == platform::LegacyValue::Dword)
      file.WriteInt(section, name, static_cast<int32_t>(value.dword));
    else
      file.WriteString(section, name, value.text);
  }
}

void MigrateRegistryToIni(std::string_view iniPath) {
  std::vector<std::string> sections;
  if (EnumRegistrySections(sections) == 0) return;
  CProfileFile file{std::string(iniPath)};
  for (const std::string& section : sections) CopyRegistrySectionToIni(section, file);
}
