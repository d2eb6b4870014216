#include "operations/customer_specials.h"

#include <mutex>
#include <utility>

namespace {

std::mutex g_chooserMutex;
CustomerSpecialsChooser g_chooser;

}  // namespace

void SetCustomerSpecialsChooser(CustomerSpecialsChooser chooser) {
  std::lock_guard lock(g_chooserMutex);
  g_chooser = std::move(chooser);
}

CustomerSpecialsChooser GetCustomerSpecialsChooser() {
  std::lock_guard lock(g_chooserMutex);
  return g_chooser;
}
