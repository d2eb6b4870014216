/*
 * Checks the built hook library from two sides. One test reads the file's bytes as ELF and
 * compares the names it defines for the loader with the expected set, without loading it. The
 * other opens it with dlopen, fetches typed function pointers and runs a table of calls against
 * their expected answers. The order of that table matters, because refusal before initialisation
 * is checked as well as after it.
 */
#include "hooks/tivlet32.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testkit/testkit.h"

// The library is loaded as a client loads it: by its path, its names looked up one by one.

namespace {

// Compared as a whole set, so one extra exported name fails the test just as a missing one does.
const std::set<std::string> kExports = {
    "WEP",          "hkInitHooks",    "hkInstallHook",       "CallWndProcFunc",
    "CbtFunc",      "GetMessageFunc", "JournalPlaybackFunc", "JournalRecordFunc",
    "KeyboardFunc", "MouseFunc",      "SysMsgFilterFunc"};

using HookProc = intptr_t (*)(int32_t, uintptr_t, intptr_t);

struct DlCloser {
  void operator()(void* handle) const { dlclose(handle); }
};

int g_callbackCalls = 0;

int32_t SwallowEveryKey(int32_t, uint16_t, uint32_t) {
  ++g_callbackCalls;
  return 1;
}

// Copies the address into the function pointer bytewise, since standard C++ does not guarantee a
// cast from void* to a function pointer. A missing name is only recorded as a failure and yields
// null, so callers must check before calling.
template <typename F>
F Lookup(void* library, const char* name) {
  void* address = dlsym(library, name);
  EXPECT_NE(address, nullptr) << name << ": " << dlerror();
  F function = nullptr;
  std::memcpy(&function, &address, sizeof function);
  return function;
}

// The names the file exports: the defined symbols of its dynamic symbol table, as the loader
// sees them (what `nm -D --defined-only` lists).
std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
  const std::string bytes = testkit::ReadFile(path);
  std::set<std::string> names;
  Elf64_Ehdr header{};
  if (bytes.size() < sizeof header) return names;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    return names;
  }
  // A header that would run past the end of the file comes back zeroed; its type is then 0,
  // SHT_NULL, and the loop below skips it.
  auto section = [&](size_t index) {
    Elf64_Shdr s{};
    const size_t at = header.e_shoff + index * header.e_shentsize;
    if (at + sizeof s <= bytes.size()) std::memcpy(&s, bytes.data() + at, sizeof s);
    return s;
  };
  for (size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr dynsym = section(i);
    if (dynsym.sh_type != SHT_DYNSYM || dynsym.sh_entsize != sizeof(Elf64_Sym)) continue;
    // For a symbol table, sh_link is the index of the section holding its names.
    const Elf64_Shdr strings = section(dynsym.sh_link);
    // Entry 0 is the null symbol.
    for (size_t k = 1; k < dynsym.sh_size / sizeof(Elf64_Sym); ++k) {
      Elf64_Sym sym{};
      const size_t at = dynsym.sh_offset + k * sizeof sym;
      if (at + sizeof sym > bytes.size()) break;
      std::memcpy(&sym, bytes.data() + at, sizeof sym);
      // Undefined symbols are imports from other libraries, and section symbols are not names a
      // client can look up.
      if (sym.st_shndx == SHN_UNDEF || ELF64_ST_TYPE(sym.st_info) == STT_SECTION) continue;
      const size_t nameAt = strings.sh_offset + sym.st_name;
      if (nameAt >= bytes.size()) continue;
      // The length is bounded by the end of the file, so an unterminated name is not read past it.
      names.insert(std::string(bytes.data() + nameAt,
                               strnlen(bytes.data() + nameAt, bytes.size() - nameAt)));
    }
  }
  return names;
}

TEST(Tivlet32, ExportsExactlyTheElevenNames) {
  EXPECT_EQ(DefinedDynamicSymbols(TIVLET32_PATH), kExports);
}

TEST(Tivlet32, RefusesEveryHookAndPassesEveryEventOn) {
  // RTLD_NOW resolves every function at load, so an unresolved one fails here rather than at its
  // first call.
  std::unique_ptr<void, DlCloser> library(dlopen(TIVLET32_PATH, RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(library, nullptr) << dlerror();
  for (const std::string& name : kExports) {
    SCOPED_TRACE(name);
    EXPECT_NE(dlsym(library.get(), name.c_str()), nullptr);
  }
  void* lib = library.get();
  const auto wep = Lookup<int32_t (*)(int32_t)>(lib, "WEP");
  const auto init = Lookup<int32_t (*)(int32_t)>(lib, "hkInitHooks");
  const auto install = Lookup<int32_t (*)(int32_t, HK_KEYBOARD_CALLBACK)>(lib, "hkInstallHook");
  const auto keyboard = Lookup<HookProc>(lib, "KeyboardFunc");
  ASSERT_TRUE(wep && init && install && keyboard);

  struct Call {
    std::string what;
    std::function<intptr_t()> call;
    intptr_t answer;
  };
  // In order: the library keeps whether this process initialised it.
  std::vector<Call> calls = {
      {"WEP(7)", [&] { return wep(7); }, 1},
      {"an install before hkInitHooks is refused",
       [&] { return install(HK_KEYBOARD, SwallowEveryKey); }, -1},
      {"hkInitHooks(42)", [&] { return init(42); }, 0},
  };
  // The lambda takes n by value because the calls run only after this loop has ended.
  for (int32_t n = 0; n <= 8; ++n) {
    calls.push_back(
        {"installing hook " + std::to_string(n) + " is refused: there are no system-wide hooks",
         [&, n] { return install(n, SwallowEveryKey); }, -1});
  }
  // A null callback gives 0 for the keyboard hook yet -1 for hook -1: the number has to exist even
  // for a removal.
  const std::vector<Call> rest = {
      {"removing the keyboard hook", [&] { return install(HK_KEYBOARD, nullptr); }, 0},
      {"hook number 9 does not exist", [&] { return install(9, SwallowEveryKey); }, -1},
      {"hook number -1 does not exist", [&] { return install(-1, nullptr); }, -1},
      {"KeyboardFunc(-1, 'A', 0) passes on at once", [&] { return keyboard(-1, 0x41, 0); }, 0},
      {"KeyboardFunc(0, 'A', 0) passes on", [&] { return keyboard(0, 0x41, 0); }, 0},
  };
  calls.insert(calls.end(), rest.begin(), rest.end());
  for (const char* name : {"CallWndProcFunc", "CbtFunc", "GetMessageFunc", "JournalPlaybackFunc",
                           "JournalRecordFunc", "MouseFunc", "SysMsgFilterFunc"}) {
    const auto procedure = Lookup<HookProc>(lib, name);
    ASSERT_NE(procedure, nullptr);
    calls.push_back({std::string(name) + " passes on",
                     [procedure] { return procedure(0, 0x41, 0x1e0001); }, 0});
  }

  for (const Call& c : calls) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.answer);
  }
  EXPECT_EQ(g_callbackCalls, 0) << "no hook was installed, so no keystroke reached the client";
}

}  // namespace
