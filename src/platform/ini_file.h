#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Profile (.ini) files with the rules the Windows programs relied on: sections and keys compared
// without regard to case, the first section and key of a name win, values trimmed of blanks and
// of one pair of enclosing quotes, comments and unknown lines kept as they were, CRLF written.

namespace platform {

/// One profile file held in memory, line by line.
class IniDocument {
 public:
  friend class IniLookup;

  static IniDocument Parse(std::string_view bytes);
  /// The file's bytes, every line ended by CRLF.
  std::string Serialize() const;

  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  /// Stores a value (line breaks in it become blanks, so that a value can never add a line);
  /// creates the section when missing. True when the document changed.
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  /// Removes the key's line. True when it existed.
  bool RemoveKey(std::string_view section, std::string_view key);
  /// Removes the section's heading and every line up to the next section. True when it existed.
  bool RemoveSection(std::string_view section);
  bool HasSection(std::string_view section) const;

  /// Section names in file order (each name once, as first written).
  std::vector<std::string> Sections() const;
  /// Keys and values of a section in file order.
  std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;

 private:
  // Index range [first, last) of the section's lines after its heading; nullopt when absent.
  std::optional<std::pair<size_t, size_t>> FindSection(std::string_view section) const;
  std::optional<size_t> FindKey(std::string_view section, std::string_view key) const;

  std::vector<std::string> m_lines;
};

/// Every value of a document by section and key, for reads that come often: the same answer as
/// IniDocument::Get (the first section of the name, the first key of the name in it, case
/// ignored, quotes removed) from one hash lookup.
class IniLookup {
 public:
  explicit IniLookup(const IniDocument& doc);
  std::optional<std::string_view> Get(std::string_view section, std::string_view key) const;

 private:
  static std::string Key(std::string_view section, std::string_view key);
  std::optional<std::string_view> Find(std::string_view folded) const;
  // Open addressing over a power-of-two table (a mask, not a division, picks the slot), the
  // key's hash kept beside it: a read folds the names into a buffer on the stack, hashes them
  // once and allocates nothing.
  struct Slot {
    size_t hash = 0;
    uint32_t entry = kEmpty;
  };
  static constexpr uint32_t kEmpty = UINT32_MAX;
  std::vector<std::pair<std::string, std::string>> m_entries;  // folded key, value
  std::vector<Slot> m_slots;
  size_t m_mask = 0;
};

/// Compares two names as profile files do: without regard to case (Windows-1252 letters).
bool ProfileNamesEqual(std::string_view a, std::string_view b);

/// How the Windows programs read an integer value: blanks, an optional sign, then decimal digits
/// or "0x" and hexadecimal digits, up to the first other character; 0 when no digit reads.
int32_t ParseProfileInt(std::string_view text);

// Operations on a file by path (Windows-1252 text). Reads take no lock: writers replace the file
// atomically, so a reader sees the old or the new file whole. Writers in this process and in other
// processes are serialised by a lock on the file, so that no change is lost.

/// The value, or nullopt when the file, the section or the key is missing.
std::optional<std::string> ReadIniValue(std::string_view path, std::string_view section,
                                        std::string_view key);
/// The whole file (empty document when it is missing or unreadable).
IniDocument ReadIniDocument(std::string_view path);
/// Applies a change under the file's lock and writes the file back when the change says it
/// changed something. A missing file is created only when `create` is set. False when the file
/// could not be locked or written.
bool UpdateIniFile(std::string_view path, bool create,
                   const std::function<bool(IniDocument&)>& change);

/// Removes the temporary files that saves of the file left when a crash stopped them, under the
/// file's lock, so that no save of this or another process loses its file. Returns how many.
int RemoveIniLeftovers(std::string_view path);

bool WriteIniValue(std::string_view path, std::string_view section, std::string_view key,
                   std::string_view value);
bool DeleteIniValue(std::string_view path, std::string_view section, std::string_view key);
bool DeleteIniSectionOf(std::string_view path, std::string_view section);

}  // namespace platform
