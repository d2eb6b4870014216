/*
 * Hands out ids for places in objects and resolves them back to live entries. Registering fills a
 * slot and records its id in m_byPlace, so a release has to undo both: Kill retires the slot, and
 * its callers remove the map entry. Slots in m_freeSlots are reused before m_entries grows.
 */
#include "script/quib_handles.h"

namespace {

// An id is the generation above the slot number. Generations start at 1, so every id below
// 2^20 (the small numbers a script is most likely to make up) is no id at all; a slot whose
// generations are used up is never handed out again, so no id ever comes back.
constexpr uint32_t kSlotBits = 20;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr uint32_t kMaxGeneration = (1u << (32 - kSlotBits)) - 1;

uint32_t MakeId(uint32_t slot, uint32_t generation) { return (generation << kSlotBits) | slot; }

}  // namespace

uint32_t QuibHandleTable::Register(QuibHandleKind kind, void* object, uint32_t offset,
                                   uint32_t size) {
  const auto key = std::make_pair(static_cast<const void*>(object), offset);
  // A place registered again keeps its first kind and size; the new arguments are ignored.
  if (auto it = m_byPlace.find(key); it != m_byPlace.end()) return it->second;
  uint32_t slot = 0;
  if (!m_freeSlots.empty()) {
    slot = m_freeSlots.back();
    m_freeSlots.pop_back();
  } else {
    if (m_entries.size() > kSlotMask) return 0;
    slot = static_cast<uint32_t>(m_entries.size());
    m_entries.emplace_back();
  }
  QuibHandleEntry& entry = m_entries[slot];
  entry.kind = kind;
  entry.pObject = object;
  entry.nOffset = offset;
  entry.nSize = size;
  // Raising the generation makes older ids of the slot fail in Find: slot 5 first gives 0x100005,
  // then 0x200005 after a release.
  entry.nGeneration += 1;
  entry.bLive = true;
  const uint32_t id = MakeId(slot, entry.nGeneration);
  m_byPlace.emplace(key, id);
  return id;
}

// The result points into m_entries, so a Register that adds a slot can invalidate it.
const QuibHandleEntry* QuibHandleTable::Find(uint32_t id) const {
  const uint32_t slot = id & kSlotMask;
  const uint32_t generation = id >> kSlotBits;
  if (generation == 0 || slot >= m_entries.size()) return nullptr;
  const QuibHandleEntry& entry = m_entries[slot];
  if (!entry.bLive || entry.nGeneration != generation) return nullptr;
  return &entry;
}

void QuibHandleTable::Kill(uint32_t slot) {
  QuibHandleEntry& entry = m_entries[slot];
  entry.bLive = false;
  entry.pObject = nullptr;
  if (entry.nGeneration < kMaxGeneration) m_freeSlots.push_back(slot);
}

void QuibHandleTable::Release(uint32_t id) {
  const QuibHandleEntry* entry = Find(id);
  if (!entry) return;
  // The key is read from the entry, so this must come before Kill clears pObject.
  m_byPlace.erase(std::make_pair(static_cast<const void*>(entry->pObject), entry->nOffset));
  Kill(id & kSlotMask);
}

void QuibHandleTable::ReleaseObject(const void* object) {
  // Keys sort by object, then offset, so an object's entries form one run starting here.
  auto it = m_byPlace.lower_bound(std::make_pair(object, 0u));
  while (it != m_byPlace.end() && it->first.first == object) {
    Kill(it->second & kSlotMask);
    it = m_byPlace.erase(it);
  }
}

uint32_t QuibHandleTable::AllocateBlock(uint32_t size) {
  auto block = std::make_unique<std::vector<uint8_t>>(size);
  // The key is the vector's own address, not its data's, so blocks of size 0 also get distinct
  // ids.
  void* object = block.get();
  const uint32_t id = Register(QuibHandleKind::kMemoryBlock, object, 0, size);
  if (id != 0) m_blocks.emplace(object, std::move(block));
  return id;
}

bool QuibHandleTable::FreeBlock(uint32_t id) {
  const QuibHandleEntry* entry = Find(id);
  if (!entry || entry->kind != QuibHandleKind::kMemoryBlock || entry->nOffset != 0) return false;
  // Copied first because ReleaseObject clears entry->pObject, while m_blocks still needs the key.
  const void* object = entry->pObject;
  ReleaseObject(object);
  m_blocks.erase(object);
  return true;
}

std::span<uint8_t> QuibHandleTable::BlockBytes(const void* object) {
  auto it = m_blocks.find(object);
  if (it == m_blocks.end()) return {};
  return *it->second;
}

size_t QuibHandleTable::CountEntries(const void* object) const {
  size_t count = 0;
  for (auto it = m_byPlace.lower_bound(std::make_pair(object, 0u));
       it != m_byPlace.end() && it->first.first == object; ++it) {
    ++count;
  }
  return count;
}

void QuibHandleTable::Clear() {
  // Slots keep their generations in m_entries, so ids from before the clear stay dead when slots
  // are reused.
  for (uint32_t slot = 0; slot < m_entries.size(); ++slot) {
    if (m_entries[slot].bLive) Kill(slot);
  }
  m_byPlace.clear();
  m_blocks.clear();
}
