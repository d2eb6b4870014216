#include "model/serial_classes.h"

#include "model/chrono.h"
#include "model/coul_item.h"
#include "model/item.h"
#include "model/team.h"

const platform::SerialClass* FindSerialClass(std::string_view name) {
  // The runner (schema 10) and race (30) join this table with their records.
  static const platform::SerialClass* const kClasses[] = {
      &CItem::classCItem,
      &CChrono::classCChrono,
      &CTeam::classCTeam,
      &CCoulItem::classCCoulItem,
  };
  for (const platform::SerialClass* cls : kClasses) {
    if (name == cls->name) return cls;
  }
  return nullptr;
}
