/*
 * Fills, searches and empties the tables of the one interpreter state, and sends the interpreter's
 * text to the host or to standard output. QuibResetState releases the old contents first, then
 * adds the starting entries through the same checked functions as later additions. An addition
 * that breaks a limit counts an error, writes its message at once and returns -1, leaving its
 * table as it was. QuibLookupName asks the tables in a fixed order, so an entry in an earlier
 * table hides one of the same name in a later one.
 */
#include "script/quib_state.h"

#include <cstdio>
#include <string>

#include "script/quib_builtins.h"
#include "script/quib_builtins_files.h"
#include "script/quib_builtins_folders.h"
#include "script/quib_include.h"
#include "script/quib_statements.h"
#include "script/quib_subroutines.h"

namespace {

// The configuration messages carry a name that the host or a script chose: it is an argument,
// never part of a format.
std::string ConfigMessage(const char* before, std::string_view name, const char* after,
                          size_t max) {
  return std::string(before) + std::string(name) + after + std::to_string(max) + ")\n";
}

}  // namespace

QuibState::~QuibState() {
  // The variables first, while the handle table they release into is still whole.
  interrupts.clear();
  subroutines.clear();
  locals.clear();
  globals.clear();
}

void QuibReleaseState() {
  QuibState& s = QuibGetState();
  s.subroutines.clear();
  // A raw pointer keeps no subroutine alive, so it cannot stay set once the list has let go of its
  // entries.
  s.pDefining = nullptr;
  s.userTypes.clear();
  s.generated.clear();
  s.bReadingGenerated = false;
  s.returnValue = QuibValue();
  s.nCallDepth = 0;
  s.exitCode.reset();
  QuibCloseScriptStreams();
  QuibCloseFolderSearches();
  s.contextMarks = {};
  s.locals.clear();
  s.globals.clear();
  s.bDefiningSubroutine = false;
  // Comes after the return value, locals and globals are gone, because variables release their ids
  // into this table as they are destroyed.
  s.handles.Clear();
  s.constants.clear();
  s.macros.clear();
  // The defaults count here: position -1 and character -2 make the next read start with a new
  // line.
  s.input = QuibInputState();
  s.previousLine.clear();
  s.pSource = nullptr;
  s.nIncludeDepth = 0;
  // Both modes start true. `clikeon` and `clikeoff` set the two to opposite values, so neither
  // statement brings this starting pair back.
  s.bCLike = true;
  s.bLineFeedEnds = true;
  s.bEcho = false;
  s.bMacrosOff = false;
  s.nNestingDepth = 0;
  s.interrupts.clear();
  s.nActiveInterrupts = 0;
  s.errors.clear();
  s.nErrorsMet = 0;
  s.messageFilePath.reset();
  QuibClearFunctions();
  QuibCloseIncludes();
}

// With the callbacks dropped, a message from the additions below goes to standard output. The
// globals are empty by then, so `_qint` gets index 0. `_qfVersion` ends up near 2.01999998 rather
// than 2.02.
void QuibResetState() {
  QuibReleaseState();
  QuibState& s = QuibGetState();
  s.output = nullptr;
  s.error = nullptr;

  // The version is held at single precision, as scripts have always compared it.
  (void)QuibAddConstant("_qfVersion", static_cast<double>(2.02f));
  (void)QuibAddConstant("_qfStringVersion", "Version 2.02. 8-dec-2016");
  (void)QuibDefineMacro("_qfInclude", "Yes");
  // The loop counter of generated statements; each loop sets it before use.
  (void)QuibAddGlobal(std::make_unique<QuibVariable>("_qint", QuibStorageType::kInt, 0));
}

void QuibWriteOutput(std::string_view text) {
  QuibState& s = QuibGetState();
  if (s.output) {
    s.output(std::string(text));
    return;
  }
  // Writing by length keeps zero bytes and percent signs as they stand; the flush makes the text
  // appear at once even when the stream is buffered.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void QuibWriteError(std::string_view text) {
  QuibState& s = QuibGetState();
  if (s.error) {
    s.error(std::string(text));
    return;
  }
  QuibWriteOutput(text);
}

// The table functions call this themselves because they write their messages directly instead of
// going through QuibRecordError.
void QuibCountError() { ++QuibGetState().nErrorsMet; }

// Folds only the ASCII letters, whatever the locale: "EchoOn" equals "echoon", while accented
// letters must match byte for byte. The size test first keeps both indexes in range.
bool QuibSameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return false;
  }
  return true;
}

namespace {

// Does not look for duplicates: QuibLookupName scans from the front, so of two constants with one
// name the first added is found.
int AddConstant(QuibConstant constant) {
  QuibState& s = QuibGetState();
  // A name of 127 bytes passes and one of 128 is refused.
  if (constant.name.size() > kQuibMaxName) {
    QuibCountError();
    QuibWriteOutput(ConfigMessage("Quib*Config_Err : Identificateur ", constant.name,
                                  " trop long (max = ", kQuibMaxName + 1));
    return -1;
  }
  if (s.constants.size() >= kQuibMaxConstants) {
    QuibCountError();
    QuibWriteOutput("Quib*Config_Err : Nombre maximum de constantes atteint : " +
                    std::to_string(kQuibMaxConstants) + "\n");
    return -1;
  }
  s.constants.push_back(std::move(constant));
  return 0;
}

}  // namespace

int QuibAddConstant(std::string_view name, double value) {
  QuibConstant constant;
  constant.kind = QuibValueKind::kNumber;
  constant.dValue = value;
  constant.name = name;
  return AddConstant(std::move(constant));
}

int QuibAddConstant(std::string_view name, std::string_view value) {
  QuibConstant constant;
  constant.kind = QuibValueKind::kString;
  constant.text = value;
  constant.name = name;
  return AddConstant(std::move(constant));
}

// The pointer leads into the vector, so defining a new macro or removing one makes it invalid.
QuibMacro* QuibFindMacro(std::string_view name) {
  for (QuibMacro& macro : QuibGetState().macros) {
    if (QuibSameName(macro.name, name)) return &macro;
  }
  return nullptr;
}

int QuibDefineMacro(std::string_view name, std::string_view text) {
  if (name.size() > kQuibMaxName) {
    QuibCountError();
    QuibWriteOutput(ConfigMessage("Quib*Config_Err : Identificateur ", name, " trop long (max = ",
                                  kQuibMaxName + 1));
    return -1;
  }
  // A redefinition changes the text alone; the macro keeps its place in the list and its
  // availability.
  if (QuibMacro* macro = QuibFindMacro(name)) {
    macro->text = text;
    return 0;
  }
  QuibMacro macro;
  macro.name = name;
  macro.text = text;
  auto& macros = QuibGetState().macros;
  macros.insert(macros.begin(), std::move(macro));
  return 0;
}

bool QuibUndefineMacro(std::string_view name) {
  auto& macros = QuibGetState().macros;
  for (auto it = macros.begin(); it != macros.end(); ++it) {
    if (QuibSameName(it->name, name)) {
      macros.erase(it);
      return true;
    }
  }
  return false;
}

// Takes ownership and needs a non-null variable. Entries are appended, so earlier indexes keep
// their meaning, and the variable itself does not move when the vector grows.
int QuibAddGlobal(std::unique_ptr<QuibVariable> variable) {
  QuibState& s = QuibGetState();
  if (variable->GetName().size() > kQuibMaxName) {
    QuibCountError();
    QuibWriteOutput("Quib*Config_Err : Identifier '" + variable->GetName() + "' too long (max is " +
                    std::to_string(kQuibMaxName + 1) + ")\n");
    return -1;
  }
  if (s.globals.size() >= kQuibMaxGlobals) {
    QuibCountError();
    QuibWriteOutput("Quib*Config_Err : Too many variables declared : " +
                    std::to_string(kQuibMaxGlobals) + "\n");
    return -1;
  }
  s.globals.push_back(std::move(variable));
  return static_cast<int>(s.globals.size()) - 1;
}

int QuibAddLocal(std::unique_ptr<QuibVariable> variable) {
  QuibState& s = QuibGetState();
  if (variable->GetName().size() > kQuibMaxName) {
    QuibCountError();
    QuibWriteOutput("Quib*Config_Err : Identifier '" + variable->GetName() + "' too long (max is " +
                    std::to_string(kQuibMaxName + 1) + ")\n");
    return -1;
  }
  if (s.locals.size() >= kQuibMaxLocals) {
    QuibCountError();
    QuibWriteError("Nombre max de variables locales atteint\n");
    return -1;
  }
  s.locals.push_back(std::move(variable));
  return static_cast<int>(s.locals.size()) - 1;
}

// Builtin functions are asked right after keywords, before subroutines. Macros are not searched,
// so a name that is only a macro comes back as unknown, which `define` relies on.
QuibNameLookup QuibLookupName(std::string_view name) {
  QuibState& s = QuibGetState();
  QuibNameLookup found;
  if (const int row = QuibFindStatementIndex(name); row >= 0) {
    return {QuibNameClass::kKeyword, row, false};
  }
  if (const int32_t builtin = QuibFindFunction(name); builtin >= 0) {
    return {QuibNameClass::kBuiltin, builtin, false};
  }
  if (const int sub = QuibFindSubroutine(name); sub >= 0) {
    return {QuibNameClass::kSubroutine, sub, false};
  }
  if (const int type = QuibFindUserType(name); type >= 0) {
    return {QuibNameClass::kUserType, type, false};
  }
  // Locals count only while a subroutine is being defined, and they come before the globals, so a
  // local hides a global of the same name.
  if (s.bDefiningSubroutine) {
    for (size_t i = 0; i < s.locals.size(); ++i) {
      if (QuibSameName(s.locals[i]->GetName(), name)) {
        return {QuibNameClass::kVariable, static_cast<int32_t>(i), true};
      }
    }
  }
  for (size_t i = 0; i < s.globals.size(); ++i) {
    if (QuibSameName(s.globals[i]->GetName(), name)) {
      return {QuibNameClass::kVariable, static_cast<int32_t>(i), false};
    }
  }
  for (size_t i = 0; i < s.constants.size(); ++i) {
    if (QuibSameName(s.constants[i].name, name)) {
      return {QuibNameClass::kConstant, static_cast<int32_t>(i), false};
    }
  }
  return found;
}
