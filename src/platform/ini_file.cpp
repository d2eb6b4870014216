/*
 * Reads, edits and saves profile files of sections and key=value entries. A document is a plain
 * list of lines, and each query classifies them anew, so an edit has no index to keep in step and
 * untouched lines keep their text. Where names repeat, the first section and the first key in it
 * answer a lookup. For many reads, a hashed copy of the entries is built once from a document.
 * Changes on disk share one path: lock the file, read it through the locked descriptor, edit the
 * document, then replace the file while the lock is still held.
 */
#include "platform/ini_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <unordered_map>

#include "platform/encoding.h"
#include "platform/files.h"

namespace platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the argument, so it lives no longer than that text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Maps a Windows-1252 letter to its capital 0x20 below: 0xE9 (é) becomes 0xC9 (É). 0xF7 (÷) is
// left out because 0xD7 is the sign ×, and 0xFF (ÿ) because 0xDF is ß. One byte always gives one
// byte, which the length check in ProfileNamesEqual relies on.
constexpr unsigned char Fold(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
  return c;
}

// What one line of a profile file is.
struct LineInfo {
  enum Kind { Other, Heading, Entry } kind = Other;
  // Both views point into the line given to Classify and must be copied before that line changes
  // or goes.
  std::string_view name;   // section of a heading, key of an entry
  std::string_view value;  // raw value of an entry, trimmed
};

// The order of the tests decides: a line starting with ";" or "[" is settled before "=" is looked
// for, so "[a=b]" is a heading. A ";" later in a line is ordinary text and stays in the value.
LineInfo Classify(std::string_view line) {
  LineInfo info;
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';') return info;
  if (t.front() == '[') {
    t.remove_prefix(1);
    // Text after the bracket is ignored; with no closing bracket, the rest of the line is the
    // name.
    const size_t close = t.find(']');
    info.kind = LineInfo::Heading;
    info.name = Trim(close == std::string_view::npos ? t : t.substr(0, close));
    return info;
  }
  // The first "=" splits the line: "a=b=c" gives key "a" and value "b=c".
  const size_t eq = t.find('=');
  if (eq == std::string_view::npos) return info;
  info.kind = LineInfo::Entry;
  info.name = Trim(t.substr(0, eq));
  info.value = Trim(t.substr(eq + 1));
  return info;
}

std::string Unquote(std::string_view v) {
  // The size test keeps a lone quote mark from counting as both ends. One matching pair goes, and
  // blanks inside it survive because trimming came earlier.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::string(v);
}

std::string EntryLine(std::string_view key, std::string_view value) {
  std::string line(key);
  line += '=';
  // A line break in the value would start a new line of the file when it is next parsed, so each
  // such byte becomes a blank.
  for (char c : value) line += (c == '\r' || c == '\n') ? ' ' : c;
  return line;
}

}  // namespace

bool ProfileNamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Reading stops at the first character that is no digit, and text without digits gives 0: "12abc"
// gives 12, "-0x10" gives -16.
int32_t ParseProfileInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Unsigned, because overflow then wraps by definition: "4294967295" ends as -1.
  uint32_t value = 0;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    for (i += 2; i < text.size(); ++i) {
      const char c = text[i];
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      if (d < 0) break;
      value = value * 16 + static_cast<uint32_t>(d);
    }
  } else {
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  // 32-bit arithmetic, wrapping as the Windows reader did.
  return static_cast<int32_t>(negative ? 0u - value : value);
}

// A line break at the end of the text adds no empty last line: "a\r\nb\r\n" and "a\nb" both give
// the two lines "a" and "b".
IniDocument IniDocument::Parse(std::string_view bytes) {
  IniDocument doc;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    doc.m_lines.emplace_back(line);
    start = end + 1;
  }
  return doc;
}

// Every line gets CR LF, the last one too, whichever line ends the parsed text had.
std::string IniDocument::Serialize() const {
  std::string out;
  for (const std::string& line : m_lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

IniLookup::IniLookup(const IniDocument& doc) {
  // A later heading of a section met before is skipped with its lines, as the document's own
  // search stops at the first.
  std::unordered_map<std::string, bool> seen;
  // Entries above the first heading belong to no section and are passed over.
  bool taking = false;
  std::string section;
  std::vector<std::pair<std::string, std::string>> entries;
  for (const std::string& line : doc.m_lines) {
    const LineInfo info = Classify(line);
    if (info.kind == LineInfo::Heading) {
      section = std::string(info.name);
      taking = seen.emplace(Key(section, {}), true).second;
      continue;
    }
    if (taking && info.kind == LineInfo::Entry)
      entries.emplace_back(Key(section, info.name), Unquote(info.value));
  }
  // A power of two lets a mask stand in for the remainder, and at least half the slots stay empty,
  // which is what ends a probe. Twenty entries need 40 slots, so the size goes 16, 32, 64.
  size_t size = 16;
  while (size < entries.size() * 2) size *= 2;
  m_slots.assign(size, Slot{});
  m_mask = size - 1;
  m_entries.reserve(entries.size());
  for (auto& entry : entries) {
    const size_t hash = std::hash<std::string_view>{}(entry.first);
    size_t at = hash & m_mask;
    bool known = false;
    for (; m_slots[at].entry != kEmpty; at = (at + 1) & m_mask) {
      const Slot& slot = m_slots[at];
      if (slot.hash == hash && m_entries[slot.entry].first == entry.first) {
        known = true;  // the first key of a name wins
        break;
      }
    }
    if (known) continue;
    // The index is taken just before the entry is appended, so it is the place the entry gets.
    m_slots[at] = Slot{hash, static_cast<uint32_t>(m_entries.size())};
    m_entries.push_back(std::move(entry));
  }
}

// Get builds the same bytes in its own buffer for short names, so a change of this form must be
// made in both.
std::string IniLookup::Key(std::string_view section, std::string_view key) {
  // The names folded to one case, with a byte between them that no name holds.
  std::string folded;
  folded.reserve(section.size() + key.size() + 1);
  for (char c : section) folded += static_cast<char>(Fold(static_cast<unsigned char>(c)));
  // Without the separator, section "ab" with key "c" and section "a" with key "bc" would be the
  // same text.
  folded += '\n';
  for (char c : key) folded += static_cast<char>(Fold(static_cast<unsigned char>(c)));
  return folded;
}

// Expects text already in the form Key gives. The probe starts at the hash's slot and steps on,
// wrapping at the end, until it meets the key or an empty slot. The view returned points into this
// lookup's own entries.
std::optional<std::string_view> IniLookup::Find(std::string_view folded) const {
  const size_t hash = std::hash<std::string_view>{}(folded);
  for (size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
    const Slot& slot = m_slots[at];
    if (slot.entry == kEmpty) return std::nullopt;
    if (slot.hash == hash && m_entries[slot.entry].first == folded)
      return m_entries[slot.entry].second;
  }
}

std::optional<std::string_view> IniLookup::Get(std::string_view section,
                                               std::string_view key) const {
  // The length compared with this counts the separator, so names of 255 bytes together still fit;
  // longer ones take the allocating way through Key.
  constexpr size_t kOnStack = 256;
  const size_t length = section.size() + key.size() + 1;
  if (length > kOnStack) return Find(Key(section, key));
  // The folding table is computed at compile time, so a lookup costs one array read per character.
  static constexpr auto kFolded = [] {
    std::array<char, 256> table{};
    for (size_t c = 0; c < table.size(); ++c)
      table[c] = static_cast<char>(Fold(static_cast<unsigned char>(c)));
    return table;
  }();
  const auto fold = [](char c) { return kFolded[static_cast<unsigned char>(c)]; };
  char folded[kOnStack];
  char* end = std::transform(section.begin(), section.end(), folded, fold);
  *end++ = '\n';
  end = std::transform(key.begin(), key.end(), end, fold);
  return Find(std::string_view(folded, static_cast<size_t>(end - folded)));
}

// Gives the lines after the heading as a half-open range, so the heading itself is at first - 1,
// as RemoveSection uses. A heading on the last line gives an empty range.
std::optional<std::pair<size_t, size_t>> IniDocument::FindSection(std::string_view section) const {
  for (size_t i = 0; i < m_lines.size(); ++i) {
    LineInfo info = Classify(m_lines[i]);
    if (info.kind != LineInfo::Heading || !ProfileNamesEqual(info.name, section)) continue;
    size_t end = i + 1;
    while (end < m_lines.size() && Classify(m_lines[end]).kind != LineInfo::Heading) ++end;
    return std::make_pair(i + 1, end);
  }
  return std::nullopt;
}

std::optional<size_t> IniDocument::FindKey(std::string_view section, std::string_view key) const {
  auto range = FindSection(section);
  if (!range) return std::nullopt;
  for (size_t i = range->first; i < range->second; ++i) {
    LineInfo info = Classify(m_lines[i]);
    if (info.kind == LineInfo::Entry && ProfileNamesEqual(info.name, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  auto line = FindKey(section, key);
  if (!line) return std::nullopt;
  return Unquote(Classify(m_lines[*line]).value);
}

// The result tells whether the document changed; UpdateIniFile skips the save when it did not.
bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  if (auto line = FindKey(section, key)) {
    // Keep the key as the file spells it.
    std::string updated = EntryLine(Classify(m_lines[*line]).name, value);
    // Whole lines are compared, so "Key = 1" set to "1" becomes "Key=1" and counts as a change.
    if (updated == m_lines[*line]) return false;
    m_lines[*line] = std::move(updated);
    return true;
  }
  if (auto range = FindSection(section)) {
    // Steps back over the blank lines that close the section, so they go on separating it from the
    // next. With "[A]", "x=1", "", "[B]" the range is 1 to 3 and the new entry goes in at 2.
    size_t at = range->second;
    while (at > range->first && Trim(m_lines[at - 1]).empty()) --at;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), EntryLine(key, value));
    return true;
  }
  // Sets the new section off with a blank line, unless the document is empty or already ends with
  // one.
  if (!m_lines.empty() && !Trim(m_lines.back()).empty()) m_lines.emplace_back();
  m_lines.push_back("[" + std::string(section) + "]");
  m_lines.push_back(EntryLine(key, value));
  return true;
}

bool IniDocument::RemoveKey(std::string_view section, std::string_view key) {
  auto line = FindKey(section, key);
  if (!line) return false;
  m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*line));
  return true;
}

bool IniDocument::RemoveSection(std::string_view section) {
  bool removed = false;
  // Repeats until no heading of the name is left; removing just the first would bring a later one
  // of the same name into view.
  while (auto range = FindSection(section)) {
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(range->first - 1),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(range->second));
    removed = true;
  }
  return removed;
}

bool IniDocument::HasSection(std::string_view section) const {
  return FindSection(section).has_value();
}

// Names come in file order, each once, in the spelling of its first heading.
std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  for (const std::string& line : m_lines) {
    LineInfo info = Classify(line);
    if (info.kind != LineInfo::Heading) continue;
    bool seen = false;
    for (const std::string& n : names) seen = seen || ProfileNamesEqual(n, info.name);
    if (!seen) names.emplace_back(info.name);
  }
  return names;
}

// Repeated keys are all listed, unlike in Get, which answers with the first.
std::vector<std::pair<std::string, std::string>> IniDocument::Entries(
    std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> entries;
  auto range = FindSection(section);
  if (!range) return entries;
  for (size_t i = range->first; i < range->second; ++i) {
    LineInfo info = Classify(m_lines[i]);
    if (info.kind == LineInfo::Entry) entries.emplace_back(info.name, Unquote(info.value));
  }
  return entries;
}

// A file that cannot be read gives an empty document. No lock is needed: saves rename a finished
// file into place, so a reader meets the old content or the new one whole.
IniDocument ReadIniDocument(std::string_view path) {
  auto bytes = ReadWholeFile(path);
  return IniDocument::Parse(bytes ? *bytes : std::string());
}

std::optional<std::string> ReadIniValue(std::string_view path, std::string_view section,
                                        std::string_view key) {
  return ReadIniDocument(path).Get(section, key);
}

namespace {

// Opens the file and takes its lock. A writer that held the lock before us may have replaced the
// file meanwhile: the lock is then taken again on the current file. -1 when the file cannot be
// opened or locked (errno tells why).
int OpenLocked(const std::string& native, bool create) {
  for (;;) {
    UniqueFd fd(open(native.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644));
    if (fd.Get() < 0) return -1;
    int rc;
    // A signal can interrupt the wait for the lock; the wait then starts again.
    while ((rc = flock(fd.Get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0) return -1;
    struct stat held {
    }, current{};
    if (fstat(fd.Get(), &held) != 0) return -1;
    // The lock belongs to the opened file, not to its name. After another writer's rename, the
    // name leads to a different inode, and a lock on the old one would hold nobody back.
    if (stat(native.c_str(), &current) != 0 || held.st_ino != current.st_ino ||
        held.st_dev != current.st_dev)
      continue;
    // The caller takes over the descriptor, and closing it frees the lock.
    return fd.Release();
  }
}

}  // namespace

// The lock covers reading, changing and replacing, so two programs saving different keys do not
// undo each other's work. It ends when `fd` is destroyed on return, after the rename.
bool UpdateIniFile(std::string_view path, bool create,
                   const std::function<bool(IniDocument&)>& change) {
  if (path.empty()) return false;
  UniqueFd fd(OpenLocked(Cp1252ToUtf8(path), create));
  if (fd.Get() < 0) return !create && errno == ENOENT;  // nothing to remove from
  auto bytes = ReadAllFromFd(fd.Get());
  if (!bytes) return false;
  IniDocument doc = IniDocument::Parse(*bytes);
  // Nothing to change counts as success, and the file is not rewritten.
  if (!change(doc)) return true;
  return ReplaceFileAtomically(path, doc.Serialize());
}

int RemoveIniLeftovers(std::string_view path) {
  if (path.empty()) return 0;
  // Every save holds the lock from before its temporary file exists until after the rename.
  UniqueFd fd(OpenLocked(Cp1252ToUtf8(path), false));
  // Any failure but a missing file means a save may be running, whose temporary file must stay.
  if (fd.Get() < 0 && errno != ENOENT) return 0;
  return RemoveLeftoverReplacements(path);
}

bool WriteIniValue(std::string_view path, std::string_view section, std::string_view key,
                   std::string_view value) {
  return UpdateIniFile(path, true, [&](IniDocument& doc) { return doc.Set(section, key, value); });
}

// A missing file counts as success and is not created, since the value is absent anyway.
bool DeleteIniValue(std::string_view path, std::string_view section, std::string_view key) {
  return UpdateIniFile(path, false, [&](IniDocument& doc) { return doc.RemoveKey(section, key); });
}

bool DeleteIniSectionOf(std::string_view path, std::string_view section) {
  return UpdateIniFile(path, false, [&](IniDocument& doc) { return doc.RemoveSection(section); });
}

}  // namespace platform
