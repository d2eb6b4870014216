#include "model/serial_classes.h"

#include "model/chrono.h"
#include "model/item.h"

const platform::SerialClass* FindSerialClass(std::string_view name) {
  // The runner (schema 10), team (20), race (30) and exit-lane item (95) join this table
  // with their records.
  static const platform::SerialClass* const kClasses[] = {
      &CItem::classCItem,
      &CChrono::classCChrono,
  };
  for (const platform::SerialClass* cls : kClasses) {
    if (name == cls->name) return cls;
  }
  return nullptr;
}
