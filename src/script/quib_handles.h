#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

// Pointer values of scripts. A pointer is a 32-bit id of this table, never a machine address:
// a script can compare it, store it and pass it on, but reaches memory only through an entry
// that is alive and only inside the entry's bytes. 0 is the null pointer.

/// What an entry leads to.
enum class QuibHandleKind : uint8_t {
  kMemoryBlock,      // a block of bytes the table owns
  kVariableElement,  // a variable's storage from one element on (object: the QuibVariable)
  kFile,
  kXmlDocument,
  kFolderSearch,
};

/// One entry: the object, where in it the pointer starts, how many bytes follow.
struct QuibHandleEntry {
  QuibHandleKind kind = QuibHandleKind::kMemoryBlock;
  void* pObject = nullptr;
  uint32_t nOffset = 0;
  uint32_t nSize = 0;
  uint32_t nGeneration = 0;
  bool bLive = false;
};

class QuibHandleTable {
 public:
  /// The id for a place in an object: the entry already made for the same object and offset,
  /// or a new one of `size` bytes. 0 when the table is full.
  uint32_t Register(QuibHandleKind kind, void* object, uint32_t offset, uint32_t size);
  /// The live entry of an id, or null for 0, a released id or a number that never was one.
  const QuibHandleEntry* Find(uint32_t id) const;
  /// Releases one entry; its id never leads anywhere again.
  void Release(uint32_t id);
  /// Releases every entry on an object (a variable that goes, a closed file).
  void ReleaseObject(const void* object);
  /// A new block of `size` bytes, zeroed; its id, or 0 when the table is full.
  uint32_t AllocateBlock(uint32_t size);
  /// Releases the block an id starts and every entry on it; false when the id is no block start.
  bool FreeBlock(uint32_t id);
  /// The bytes of a block (the object of a kMemoryBlock entry).
  std::span<uint8_t> BlockBytes(const void* object);
  /// Live entries on an object.
  size_t CountEntries(const void* object) const;
  /// Releases every entry and block.
  void Clear();

 private:
  void Kill(uint32_t slot);

  std::vector<QuibHandleEntry> m_entries;
  std::vector<uint32_t> m_freeSlots;
  std::map<std::pair<const void*, uint32_t>, uint32_t> m_byPlace;  // (object, offset) -> id
  std::map<const void*, std::unique_ptr<std::vector<uint8_t>>> m_blocks;
};
