/*
 * Matches a class name against a fixed table of descriptors; ReadSerialObject hands this lookup to
 * the archive as a callback.
 */
#include "model/serial_classes.h"

#include "model/chrono.h"
#include "model/coul_item.h"
#include "model/course.h"
#include "model/item.h"
#include "model/runner.h"
#include "model/team.h"

const platform::SerialClass* FindSerialClass(std::string_view name) {
  // A new archived class needs an entry here, or its name yields null.
  static const platform::SerialClass* const kClasses[] = {
      &CItem::classCItem,     &CChrono::classCChrono,     &CTeam::classCTeam,
      &CCourse::classCCourse, &CCoulItem::classCCoulItem, &CRunner::classCRunner,
  };
  for (const platform::SerialClass* cls : kClasses) {
    if (name == cls->name) return cls;
  }
  return nullptr;
}
