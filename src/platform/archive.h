#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The binary archive stream of the competition and time-exchange files: little-endian
// fields with no padding, counted texts, and objects written with their class name and
// schema number. A truncated or malformed input stops with an ArchiveError, never with
// a crash or a read past the end.
namespace platform {

class Archive;

/// Why an archive operation failed; callers turn it into the system's own message.
class ArchiveError : public std::runtime_error {
 public:
  enum class Code {
    EndOfFile,  // the input ends inside a field
    BadIndex,   // a class or object reference names nothing read so far
    BadClass,   // unknown class name, or a class other than the one expected
    BadSchema,  // a known class stored with another schema number
    BadText,    // a text length the stream cannot hold
    WrongMode,  // reading from a storing archive or writing to a loading one
    BadValue,   // a value its record cannot have: damaged when read, refused when written
    BadCount,   // a count or size beyond what the format allows or the bytes left hold
  };
  ArchiveError(Code code, const std::string& what) : std::runtime_error(what), m_code(code) {}
  Code GetCode() const { return m_code; }

 private:
  Code m_code;
};

class SerialObject;

/// Run-time class of a serialisable object: its name and schema number in the stream,
/// a factory for a default object, and its serialisable base (null for the root).
struct SerialClass {
  const char* name = "";
  uint16_t schema = 0;
  std::unique_ptr<SerialObject> (*create)() = nullptr;
  const SerialClass* base = nullptr;

  bool IsDerivedFrom(const SerialClass& other) const;
};

/// Root of the objects that an archive writes with their class information.
class SerialObject {
 public:
  virtual ~SerialObject() = default;
  virtual const SerialClass& GetRuntimeClass() const = 0;
  /// Stores the object into the archive, or loads it, as the archive says.
  virtual void Serialize(Archive& ar) = 0;

 protected:
  SerialObject() = default;
  SerialObject(const SerialObject&) = default;
  SerialObject& operator=(const SerialObject&) = default;
};

/// Finds the class registered under a name as read from a stream (null when unknown).
using SerialClassResolver = const SerialClass* (*)(std::string_view name);

class Archive {
 public:
  enum class Mode { Store, Load };

  /// An archive that stores into memory; GetBytes() gives what was written.
  Archive();
  /// An archive that loads the given bytes.
  explicit Archive(std::string bytes);
  /// An archive that loads bytes it does not own (a mapped file): they must outlive it.
  struct Borrowed {};
  Archive(Borrowed, std::string_view bytes);
  /// Fills `room` bytes at `into` at most with the next bytes of the input and returns how many
  /// it put there, 0 once the input ends; it may throw to stop the reader.
  using Source = std::function<size_t(char* into, size_t room)>;
  /// An archive that loads `size` bytes from `source` as it reads them, through a buffer of its
  /// own: a large file is never held whole in memory. An input that ends before `size` bytes is
  /// cut short; what comes after them is not read.
  Archive(Source source, uint64_t size);
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  bool IsStoring() const { return m_mode == Mode::Store; }
  bool IsLoading() const { return m_mode == Mode::Load; }

  /// Bytes written so far (storing), or the whole input when the archive owns it (loading).
  const std::string& GetBytes() const {
    if (IsStoring()) m_bytes.resize(m_used);
    return m_bytes;
  }
  /// Hands over the bytes written so far, leaving the archive empty (storing).
  std::string TakeBytes() {
    m_bytes.resize(m_used);
    m_used = 0;
    return std::move(m_bytes);
  }
  /// Makes room for that many bytes in all, so that a large file is not copied as it grows.
  void Reserve(size_t size) { m_bytes.reserve(size); }
  /// Storing: whenever `flushAt` bytes or more are waiting, they are handed to `sink` and the
  /// buffer is reused, so that a large file goes out through a small buffer instead of being
  /// built whole in memory. The sink may throw to stop the writer. Flush() hands over the rest.
  void SetSink(std::function<void(std::string_view)> sink, size_t flushAt);
  /// Hands the bytes waiting to the sink (nothing without one).
  void Flush();
  /// Read position in the input (loading).
  size_t GetPosition() const { return m_consumed + m_pos; }
  /// Bytes of the input after the read position (loading).
  size_t GetBytesLeft() const { return m_inSize - GetPosition(); }
  bool IsAtEnd() const { return GetBytesLeft() == 0; }

  /// Whether time records of this archive carry their day-count word. Competition files
  /// older than version 0xEF10 have 10-byte time records; every other archive 12 bytes.
  void SetDayCountPresent(bool present) { m_dayCountPresent = present; }
  bool IsDayCountPresent() const { return m_dayCountPresent; }

  // Fields go straight into the buffer: a record of hundreds of fields costs no call per field.
  Archive& operator<<(uint8_t value) { return PutField(value); }
  Archive& operator<<(uint16_t value) { return PutField(value); }
  Archive& operator<<(int16_t value) { return PutField(value); }
  Archive& operator<<(uint32_t value) { return PutField(value); }
  Archive& operator<<(int32_t value) { return PutField(value); }
  Archive& operator<<(double value) {
    static_assert(sizeof(double) == 8);
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return PutField(bits);
  }
  /// A text with its 1-, 3- or 7-byte length prefix, bytes as they are (Windows-1252).
  Archive& operator<<(std::string_view text);
  Archive& operator<<(const std::string& text) { return *this << std::string_view(text); }
  Archive& operator<<(const char* text) { return *this << std::string_view(text); }

  Archive& operator>>(uint8_t& value) { return GetField(value); }
  Archive& operator>>(uint16_t& value) { return GetField(value); }
  Archive& operator>>(int16_t& value) { return GetField(value); }
  Archive& operator>>(uint32_t& value) { return GetField(value); }
  Archive& operator>>(int32_t& value) { return GetField(value); }
  Archive& operator>>(double& value) {
    uint64_t bits = 0;
    GetField(bits);
    std::memcpy(&value, &bits, sizeof value);
    return *this;
  }
  Archive& operator>>(std::string& text);

  /// Raw bytes, no prefix.
  void Write(const void* data, size_t size) {
    if (!IsStoring()) CheckStoring();
    if (size > m_bytes.size() - m_used) Grow(size);
    if (size != 0) std::memcpy(m_bytes.data() + m_used, data, size);
    m_used += size;
    AfterWrite();
  }
  void Read(void* data, size_t size) {
    Need(size);
    if (size != 0) std::memcpy(data, m_in.data() + m_pos, size);
    m_pos += size;
  }
  /// The next `size` bytes of the input, left to be read (loading); the view holds until the
  /// next read. Refused like a read when the input does not hold them.
  std::string_view Peek(size_t size) {
    Need(size);
    return m_in.substr(m_pos, size);
  }
  /// Passes over the next `size` bytes (loading).
  void Skip(size_t size) {
    Need(size);
    m_pos += size;
  }

  /// Writes an object with its class information: a null tag for null, the class name and
  /// schema the first time a class appears, a short class reference afterwards.
  void WriteObject(const SerialObject* object);
  /// Reads an object written by WriteObject: null for a null tag, else a new object built
  /// by its class's factory and loaded. When required is given, the stored class must
  /// derive from it. Every object is stored whole, so a reference back to an object read
  /// earlier is refused.
  std::unique_ptr<SerialObject> ReadObject(const SerialClass* required,
                                           SerialClassResolver resolve);

 private:
  void CheckStoring() const;
  void CheckLoading() const;
  void Need(size_t size) {
    if (!IsLoading() || size > m_in.size() - m_pos) Refill(size);
  }
  /// Brings `size` bytes after the read position into the buffer from the source, or refuses
  /// the read when the input does not hold them.
  void Refill(size_t size);
  [[noreturn]] void RefuseRead() const;
  /// Makes room for `size` more bytes (storing).
  void Grow(size_t size);

  // Little-endian whatever the processor: the loops below compile to one load or store.
  template <typename T>
  Archive& PutField(T value) {
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(value);
    char bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) {
      bytes[i] = static_cast<char>(u & 0xFF);
      u = static_cast<U>(u >> 8);
    }
    Write(bytes, sizeof(T));
    return *this;
  }
  template <typename T>
  Archive& GetField(T& value) {
    Need(sizeof(T));
    using U = std::make_unsigned_t<T>;
    U u = 0;
    for (size_t i = sizeof(T); i-- > 0;) {
      u = static_cast<U>((u << 8) | static_cast<unsigned char>(m_in[m_pos + i]));
    }
    value = static_cast<T>(u);
    m_pos += sizeof(T);
    return *this;
  }
  const SerialClass* ReadClass(const SerialClass* required, SerialClassResolver resolve,
                               uint32_t& objectTag);

  /// Hands the waiting bytes over once they reach the sink's size.
  void AfterWrite() {
    if (m_used >= m_flushAt) Flush();
  }

  Mode m_mode;
  // Storing: the buffer is kept at its full size and m_used counts the bytes written in it.
  mutable std::string m_bytes;
  size_t m_used = 0;
  // Loading: the input, in m_bytes or borrowed; with a source, the part of it in m_bytes, which
  // starts m_consumed bytes into the input of m_inSize bytes.
  std::string_view m_in;
  Source m_source;
  size_t m_consumed = 0;
  size_t m_inSize = 0;
  std::function<void(std::string_view)> m_sink;
  size_t m_flushAt = std::numeric_limits<size_t>::max();
  size_t m_pos = 0;
  bool m_dayCountPresent = true;
  // Index 0 is the null reference; classes and objects share the numbering that follows.
  uint32_t m_mapCount = 1;
  std::map<const SerialClass*, uint32_t> m_storedClasses;
  std::vector<const SerialClass*> m_loadedMap{nullptr};
};

}  // namespace platform
