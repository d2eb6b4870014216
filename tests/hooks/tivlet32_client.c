/* A client written for the hook library, in C: it links against libtivlet32.so, asks for the
   keyboard hook, learns that it is refused, and ends with status 0 when every answer is the
   documented one. */
#include "hooks/tivlet32.h"

static int32_t OnKey(int32_t code, uint16_t key, uint32_t flags) {
  (void)code;
  (void)key;
  (void)flags;
  return 0;
}

int main(void) {
  if (WEP(0) != 1) return 1;
  if (hkInitHooks(1) != 0) return 2;
  if (hkInstallHook(HK_KEYBOARD, OnKey) != -1) return 3;
  if (KeyboardFunc(0, 0x41, 0) != 0) return 4;
  if (hkInstallHook(HK_KEYBOARD, 0) != 0) return 5;
  return 0;
}
