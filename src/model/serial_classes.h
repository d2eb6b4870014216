#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/archive.h"

/// The competition's classes that archives write with their class information, found by
/// the name read from the stream; null for any other name.
const platform::SerialClass* FindSerialClass(std::string_view name);

/// Reads an object written with its class information as a T: null for a null reference;
/// an object of another class stops the archive with ArchiveError::Code::BadClass.
template <typename T>
std::unique_ptr<T> ReadSerialObject(platform::Archive& ar, const platform::SerialClass& cls) {
  std::unique_ptr<platform::SerialObject> object = ar.ReadObject(&cls, &FindSerialClass);
  if (!object) return nullptr;
  // For the records the serialisable part is their second base: hand back the record.
  T* typed = dynamic_cast<T*>(object.get());
  if (typed == nullptr) {
    throw platform::ArchiveError(platform::ArchiveError::Code::BadClass,
                                 std::string("object is not a ") + cls.name);
  }
  static_cast<void>(object.release());
  return std::unique_ptr<T>(typed);
}
