/*
 * Turns fields, texts and polymorphic objects into one byte stream and back. Writes gather in a
 * buffer that grows or, once a sink is set, is emptied into it; the last bytes need a Flush().
 * Reads go through Need(), which calls Refill() when the buffer runs short, so in-memory and
 * streamed inputs share the same reading code. Objects and classes take numbers from one sequence,
 * and storing and loading must advance it in the same order or later class references name the
 * wrong entry.
 */
#include "platform/archive.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/encoding.h"

namespace platform {

namespace {

// Tags of the object stream.
constexpr uint16_t kNullTag = 0;
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
constexpr uint16_t kBigObjectTag = 0x7FFF;
constexpr uint32_t kBigClassTag = 0x80000000u;
// A loading archive with a source reads it in pieces of this size.
constexpr size_t kSourceBuffer = size_t{1} << 20;
// A class name in the stream is shorter than this.
constexpr uint16_t kMaxClassName = 64;

}  // namespace

// Classes are compared by address, so each class needs a single SerialClass instance. A class
// counts as derived from itself.
bool SerialClass::IsDerivedFrom(const SerialClass& other) const {
  for (const SerialClass* c = this; c != nullptr; c = c->base) {
    if (c == &other) return true;
  }
  return false;
}

Archive::Archive() : m_mode(Mode::Store) {}

// The view points into the archive's own buffer, which works because m_bytes is declared, and so
// initialised, before m_in, and because the archive cannot be copied.
Archive::Archive(std::string bytes)
    : m_mode(Mode::Load), m_bytes(std::move(bytes)), m_in(m_bytes), m_inSize(m_in.size()) {}

Archive::Archive(Borrowed, std::string_view bytes)
    : m_mode(Mode::Load), m_in(bytes), m_inSize(bytes.size()) {}

// The buffer starts empty, so the first read of a field goes through Refill().
Archive::Archive(Source source, uint64_t size)
    : m_mode(Mode::Load),
      m_source(std::move(source)),
      m_inSize(static_cast<size_t>(std::min<uint64_t>(size, std::numeric_limits<size_t>::max()))) {}

// Reached when the buffer holds fewer than `size` unread bytes, or when the archive is storing.
// Without a source the buffer is already the whole input, so the read is refused.
void Archive::Refill(size_t size) {
  // A length read from a damaged input is refused before any room is made for it.
  if (!IsLoading() || !m_source || size > GetBytesLeft()) RefuseRead();
  const size_t kept = m_in.size() - m_pos;
  const size_t room = std::max(size, kSourceBuffer);
  if (m_bytes.size() < room) {
    std::string bigger(room, '\0');
    if (kept != 0) std::memcpy(bigger.data(), m_in.data() + m_pos, kept);
    m_bytes.swap(bigger);
  } else if (kept != 0) {
    // The unread tail and its new place at the front may overlap, hence memmove.
    std::memmove(m_bytes.data(), m_in.data() + m_pos, kept);
  }
  // The bytes already read move from m_pos to m_consumed, so GetPosition() gives the same offset
  // as before.
  m_consumed += m_pos;
  m_pos = 0;
  const size_t wanted = std::min(m_bytes.size(), m_inSize - m_consumed);
  size_t filled = kept;
  // A source may deliver less than asked, so it is called until the buffer is full or it returns
  // 0.
  while (filled < wanted) {
    const size_t got = m_source(m_bytes.data() + filled, wanted - filled);
    if (got == 0) break;
    filled += std::min(got, wanted - filled);
  }
  m_in = std::string_view(m_bytes.data(), filled);
  // With 100 bytes announced and 40 delivered, the size becomes 40, so GetBytesLeft() counts just
  // what is there.
  if (size > filled) {
    // The input ended before the size it announced.
    m_inSize = m_consumed + filled;
    RefuseRead();
  }
}

void Archive::CheckStoring() const {
  if (!IsStoring()) throw ArchiveError(ArchiveError::Code::WrongMode, "archive is not storing");
}

void Archive::CheckLoading() const {
  if (!IsLoading()) throw ArchiveError(ArchiveError::Code::WrongMode, "archive is not loading");
}

// A storing archive gets WrongMode here rather than EndOfFile, which is why the mode is checked
// first.
void Archive::RefuseRead() const {
  CheckLoading();
  throw ArchiveError(ArchiveError::Code::EndOfFile,
                     "unexpected end of archive at offset " + std::to_string(GetPosition()));
}

// An empty archive starts at 256 bytes, then goes to 512, 1024 and so on, unless one write needs
// more.
void Archive::Grow(size_t size) {
  CheckStoring();
  const size_t needed = m_used + size;
  // Room reserved beforehand is taken whole; past it the buffer doubles.
  m_bytes.resize(std::max({needed, m_bytes.capacity(), m_bytes.size() * 2, size_t{256}}));
}

void Archive::SetSink(std::function<void(std::string_view)> sink, size_t flushAt) {
  CheckStoring();
  m_sink = std::move(sink);
  m_flushAt = m_sink ? std::max<size_t>(flushAt, 1) : std::numeric_limits<size_t>::max();
  // The 256 spare bytes let a small write cross the threshold without growing the buffer, as fewer
  // than m_flushAt bytes wait between writes.
  if (m_sink && m_bytes.size() < m_flushAt + 256) m_bytes.resize(m_flushAt + 256);
  AfterWrite();
}

void Archive::Flush() {
  CheckStoring();
  if (!m_sink || m_used == 0) return;
  m_sink(std::string_view(m_bytes.data(), m_used));
  // Reset after the sink returns: if it throws, the bytes still count as waiting.
  m_used = 0;
}

Archive& Archive::operator<<(std::string_view text) {
  CheckStoring();
  const size_t length = text.size();
  if (length > 0xFFFFFFFEu) {
    throw ArchiveError(ArchiveError::Code::BadText, "text too long for an archive");
  }
  if (length < 0xFF) {
    *this << static_cast<uint8_t>(length);
  } else {
    *this << static_cast<uint8_t>(0xFF);
    // The word 0xFFFE is kept as the UTF-16 marker, so 65,533 is the longest length sent as a
    // word. A length of 300 goes out as FF 2C 01, and 65,534 as FF FF FF followed by FE FF 00 00.
    if (length < 0xFFFE) {
      *this << static_cast<uint16_t>(length);
    } else {
      *this << static_cast<uint16_t>(0xFFFF) << static_cast<uint32_t>(length);
    }
  }
  Write(text.data(), length);
  return *this;
}

Archive& Archive::operator>>(std::string& text) {
  // The prefix: one byte below 0xFF; else 0xFF and a word below 0xFFFE; else 0xFF, the word
  // 0xFFFF and a 32-bit length. The word 0xFFFE announces a text in UTF-16, whose own
  // prefix follows; it is brought back to Windows-1252 like every other text inside.
  bool wide = false;
  uint32_t length = 0;
  for (;;) {
    uint8_t b = 0;
    *this >> b;
    if (b < 0xFF) {
      length = b;
      break;
    }
    uint16_t w = 0;
    *this >> w;
    if (w == 0xFFFE) {
      if (wide) throw ArchiveError(ArchiveError::Code::BadText, "malformed text prefix");
      // The marker is followed by a complete prefix: FF FE FF 05 announces five UTF-16 units, thus
      // ten bytes. A second marker is refused.
      wide = true;
      continue;
    }
    if (w < 0xFFFE) {
      length = w;
      break;
    }
    *this >> length;
    if (length == 0xFFFFFFFFu) {
      throw ArchiveError(ArchiveError::Code::BadText, "text too long for an archive");
    }
    break;
  }
  const size_t bytes = wide ? size_t{length} * 2 : size_t{length};
  Need(bytes);  // before any allocation: a bad length must not reserve gigabytes
  if (wide) {
    // The view is taken after Need(), which may move or replace the buffer.
    text = Utf16ToCp1252(Utf16FromBytes(m_in.substr(m_pos, bytes), false));
  } else {
    text.assign(m_in.data() + m_pos, bytes);
  }
  m_pos += bytes;
  return *this;
}

void Archive::WriteObject(const SerialObject* object) {
  CheckStoring();
  if (object == nullptr) {
    *this << kNullTag;
    return;
  }
  const SerialClass& cls = object->GetRuntimeClass();
  auto found = m_storedClasses.find(&cls);
  if (found != m_storedClasses.end()) {
    const uint32_t index = found->second;
    // Index 0x7FFF combined with 0x8000 would read as the new-class tag 0xFFFF, so from there on
    // the escape word and a 32-bit tag are used.
    if (index < kBigObjectTag) {
      *this << static_cast<uint16_t>(kClassTag | index);
    } else {
      *this << kBigObjectTag << (kBigClassTag | index);
    }
  } else {
    const size_t nameLength = std::strlen(cls.name);
    if (nameLength >= kMaxClassName) {
      throw ArchiveError(ArchiveError::Code::BadClass, "class name too long");
    }
    *this << kNewClassTag << cls.schema << static_cast<uint16_t>(nameLength);
    Write(cls.name, nameLength);
    // The first object stored gives its class index 1 and takes 2 itself; a second of that class
    // is written with tag 0x8001 and takes 3.
    m_storedClasses.emplace(&cls, m_mapCount++);
  }
  // Counted before Serialize(), so objects nested inside get later numbers, as in ReadObject().
  ++m_mapCount;  // the object's own index
  // Storing reads the object and leaves it as it was.
  const_cast<SerialObject*>(object)->Serialize(*this);
}

// Returns the class of the object that follows, or null with `objectTag` set when the tag is null
// or refers to an object.
const SerialClass* Archive::ReadClass(const SerialClass* required, SerialClassResolver resolve,
                                      uint32_t& objectTag) {
  uint16_t wordTag = 0;
  *this >> wordTag;
  uint32_t tag = 0;
  if (wordTag == kBigObjectTag) {
    *this >> tag;
  } else {
    // Widens a word tag to the 32-bit form: 0x8003 becomes 0x80000003. The new-class tag becomes
    // 0x80007FFF, so it passes the class test below and is then recognised by its word.
    tag = (static_cast<uint32_t>(wordTag & kClassTag) << 16) | (wordTag & ~kClassTag & 0xFFFF);
  }
  if ((tag & kBigClassTag) == 0) {
    objectTag = tag;  // a null tag or a reference to an object
    return nullptr;
  }

  const SerialClass* cls = nullptr;
  if (wordTag == kNewClassTag) {
    uint16_t schema = 0;
    uint16_t nameLength = 0;
    *this >> schema >> nameLength;
    if (nameLength >= kMaxClassName) {
      throw ArchiveError(ArchiveError::Code::BadClass, "class name too long");
    }
    std::string name(nameLength, '\0');
    Read(name.data(), nameLength);
    cls = resolve != nullptr ? resolve(name) : nullptr;
    if (cls == nullptr) {
      throw ArchiveError(ArchiveError::Code::BadClass, "unknown class " + name);
    }
    if (cls->schema != schema) {
      throw ArchiveError(ArchiveError::Code::BadSchema,
                         "class " + name + " stored with schema " + std::to_string(schema));
    }
    m_loadedMap.push_back(cls);
  } else {
    const uint32_t index = tag & ~kBigClassTag;
    // Objects hold null entries in the map, so a class reference that lands on an object's number
    // is refused too.
    if (index == 0 || index >= m_loadedMap.size() || m_loadedMap[index] == nullptr) {
      throw ArchiveError(ArchiveError::Code::BadIndex,
                         "bad class reference " + std::to_string(index));
    }
    cls = m_loadedMap[index];
  }
  if (required != nullptr && !cls->IsDerivedFrom(*required)) {
    throw ArchiveError(ArchiveError::Code::BadClass, std::string("class ") + cls->name + " where " +
                                                         required->name + " was expected");
  }
  return cls;
}

std::unique_ptr<SerialObject> Archive::ReadObject(const SerialClass* required,
                                                  SerialClassResolver resolve) {
  CheckLoading();
  uint32_t objectTag = 0;
  const SerialClass* cls = ReadClass(required, resolve, objectTag);
  if (cls == nullptr) {
    if (objectTag == 0) return nullptr;
    throw ArchiveError(ArchiveError::Code::BadIndex,
                       "object reference " + std::to_string(objectTag) + " not supported");
  }
  if (cls->create == nullptr) {
    throw ArchiveError(ArchiveError::Code::BadClass,
                       std::string("class ") + cls->name + " cannot be created");
  }
  std::unique_ptr<SerialObject> object = cls->create();
  if (!object) throw std::bad_alloc();
  // The slot must be taken before Serialize(), since nested objects add their own entries to the
  // map.
  m_loadedMap.push_back(nullptr);  // the object's own index
  object->Serialize(*this);
  return object;
}

}  // namespace platform
