#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

// The chip table: which bib each timing chip belongs to. One table for the whole program,
// read from "dagtable.dtb"; it outlives the competitions opened and closed meanwhile.

/// One entry of the table: a chip code (at most kMaxCodeLength characters, compared exactly)
/// and the bib it gives.
class CDozItem {
 public:
  static constexpr size_t kMaxCodeLength = 63;

  CDozItem() = default;
  CDozItem(std::string code, int32_t bib) : m_strCode(std::move(code)), m_nBib(bib) {}
  virtual ~CDozItem() = default;
  CDozItem(const CDozItem&) = default;
  CDozItem& operator=(const CDozItem&) = default;

  std::string m_strCode;
  int32_t m_nBib = 0;
};

/// Holds the chip table's lock for a scope. Never take the competition lock while holding it.
class CDozTableLocker {
 public:
  CDozTableLocker();
  ~CDozTableLocker();
  CDozTableLocker(const CDozTableLocker&) = delete;
  CDozTableLocker& operator=(const CDozTableLocker&) = delete;

 private:
  static std::mutex g_chipLock;
  std::scoped_lock<std::mutex> m_lock;
};

/// Out bib of a code that cannot be translated.
constexpr int32_t kUntranslatedChipBib = 65535;

/// Replaces the table with the file's entries, one "code bib" a line ("#" or ";" starts a
/// comment; a line is read up to 510 characters). 1 when read; 0 when the file cannot be
/// opened (no message), is empty or is not ANSI text (a warning box each), the table then empty.
[[nodiscard]] int LoadChipTable(const std::string& path);
/// Loads the chip table from "dagtable.dtb" in the program folder; when it is missing or
/// unreadable, says so (string 33157) and returns false.
bool LoadDefaultChipTable();
/// Deletes every entry.
void FreeChipTable();
/// The bib of a chip code: the table's first entry with that code; else the default bib when
/// not 0. An empty table takes a numeric code as its own bib (its absolute value), unless
/// no bib is that large (refused, logged with the code). A code
/// missing from a loaded table is refused (logged), numeric or not: its own number would credit
/// an unrelated runner. Returns nonzero with the bib, or 0 with kUntranslatedChipBib.
[[nodiscard]] int TranslateChipCode(std::string_view code, int32_t& bib, int32_t defaultBib);
/// True when the chip table is empty and the code is a number too large for a bib: such a code
/// is refused as a faulty record (104), not as a chip missing from the table.
[[nodiscard]] bool IsChipTooLargeForBib(std::string_view code);
/// The same with the open competition's default bib.
[[nodiscard]] int TranslateChipCode(std::string_view code, int32_t& bib);
/// The code of the first entry with that bib (nonzero); empty and 0 when none. With an empty
/// table the bib written with 16 digits ("%016d") and nonzero.
int GetChipCodeForBib(int32_t bib, std::string& code);
/// Number of entries (0 when no table).
int GetChipTableSize();
