// The stream builtins of the script library. A stream is the script's own plain file: what it
// writes goes where it says, as it says, byte for byte; only `WriteInFile`, which writes a whole
// file at once, replaces the file atomically.
#include "script/quib_builtins_files.h"

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/stdio_file.h"
#include "script/quib_builtins.h"
#include "script/quib_state.h"

namespace {

// Characters a string value can hold (its capacity less the terminator).
constexpr size_t kQuibBuiltinsFilesMaxText = 2045;
// Characters of one `fgets` line, as its buffer of 200 held them.
constexpr int kMaxFgetsLine = 199;

// The open streams, by their object in the handle table.
std::map<std::FILE*, platform::StdioFile>& Streams() {
  static std::map<std::FILE*, platform::StdioFile> streams;
  return streams;
}

std::FILE* FindStream(uint32_t id) {
  const QuibHandleEntry* entry = QuibGetState().handles.Find(id);
  if (!entry || entry->kind != QuibHandleKind::kFile) return nullptr;
  return static_cast<std::FILE*>(entry->pObject);
}

// The stream of an argument; a pointer that leads to no open stream ends the statement (as
// the exception it is, execution error 65), never a write through a stale handle.
std::FILE* StreamArg(const QuibValue& arg) {
  std::FILE* file = FindStream(arg.kind == QuibValueKind::kPointer
                                   ? arg.nPointer
                                   : QuibNumberToUInt32(arg.dNumber));
  if (!file) throw std::invalid_argument("no open stream");
  return file;
}

// "r", "w" or "a", then at most one "b" and one "+" in either order.
bool ValidMode(std::string_view mode) {
  if (mode.empty() || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return false;
  bool binary = false;
  bool update = false;
  for (const char c : mode.substr(1)) {
    bool& seen = c == 'b' ? binary : update;
    if ((c != 'b' && c != '+') || seen) return false;
    seen = true;
  }
  return true;
}

// The file brace form of a list: "{", the elements separated by ", ", then "} ".
void AppendFileList(std::string& out, const QuibList& list) {
  char text[64];
  out += '{';
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ", ";
    const QuibValue& element = list[i];
    switch (element.kind) {
      case QuibValueKind::kNumber:
        std::snprintf(text, sizeof text, " %.3f", element.dNumber);
        out += text;
        break;
      case QuibValueKind::kString:
        out += " '" + element.text + "'";
        break;
      case QuibValueKind::kList:
        AppendFileList(out, element.list);
        break;
      case QuibValueKind::kPointer:
        std::snprintf(text, sizeof text, " 0x%X", element.nPointer);
        out += text;
        break;
      default:
        std::snprintf(text, sizeof text, " [UnknownListType : %d] ",
                      static_cast<int>(element.kind));
        out += text;
        break;
    }
  }
  out += "} ";
}

// The text of one argument of `fprint` as it goes to the file.
std::string PieceOf(const QuibValue& arg) {
  char text[64];
  switch (arg.kind) {
    case QuibValueKind::kString:
      return arg.text;
    case QuibValueKind::kNumber:
      std::snprintf(text, sizeof text, "%10.3f",
                    static_cast<double>(QuibNumberToFloat(arg.dNumber)));
      return text;
    case QuibValueKind::kPointer:
      std::snprintf(text, sizeof text, "0x%X", arg.nPointer);
      return text;
    case QuibValueKind::kList: {
      std::string out;
      AppendFileList(out, arg.list);
      return out;
    }
    default:
      return {};
  }
}

// One write of a piece: the characters written, or -1 when the write failed.
int WritePiece(std::FILE* file, const std::string& piece) {
  if (piece.empty()) return 0;
  return std::fwrite(piece.data(), 1, piece.size(), file) == piece.size()
             ? static_cast<int>(piece.size())
             : -1;
}

// Writes the pieces after the stream; the running sum `fprints` gives: a write that fails or
// writes nothing replaces the sum by its own result, and the next good write starts afresh.
int WritePieces(QuibBuiltinCall& call) {
  std::FILE* file = StreamArg(call.args[0]);
  int sum = 0;
  bool fresh = false;
  for (size_t i = 1; i < call.Count(); ++i) {
    const int written = WritePiece(file, PieceOf(call.args[i]));
    if (written <= 0) {
      sum = written;
      fresh = true;
    } else if (fresh) {
      sum = written;
      fresh = false;
    } else {
      sum += written;
    }
  }
  return sum;
}

QuibValue Fprint(QuibBuiltinCall& call) {
  (void)WritePieces(call);
  (void)WritePiece(StreamArg(call.args[0]), "\n");
  return QuibValue::Number(1);
}

QuibValue Fprints(QuibBuiltinCall& call) { return QuibValue::Number(WritePieces(call)); }

QuibValue Fopen(QuibBuiltinCall& call) {
  const std::string& mode = call.args[1].text;
  if (!ValidMode(mode)) return QuibValue::Pointer(0);
  platform::StdioFile file(std::fopen(platform::Cp1252ToUtf8(call.args[0].text).c_str(),
                                      mode.c_str()));
  if (!file) return QuibValue::Pointer(0);
  const uint32_t id =
      QuibGetState().handles.Register(QuibHandleKind::kFile, file.get(), 0, 0);
  if (id == 0) return QuibValue::Pointer(0);
  Streams().emplace(file.get(), std::move(file));
  return QuibValue::Pointer(id);
}

QuibValue Fclose(QuibBuiltinCall& call) {
  const uint32_t id = call.args[0].nPointer;
  std::FILE* file = FindStream(id);
  if (!file) return QuibValue::Number(-1);
  QuibGetState().handles.ReleaseObject(file);
  auto it = Streams().find(file);
  if (it == Streams().end()) return QuibValue::Number(-1);
  std::FILE* owned = it->second.release();
  Streams().erase(it);
  return QuibValue::Number(std::fclose(owned) == 0 ? 0 : -1);
}

QuibValue Fscanfloat(QuibBuiltinCall& call) {
  float number = 0;
  if (std::fscanf(StreamArg(call.args[0]), "%f", &number) != 1) number = 0;
  return QuibValue::Number(number);
}

// The next blank-delimited word of a stream, at most a string value's characters (the rest of
// a longer word is the next word).
std::string ReadWord(std::FILE* file) {
  int c = std::fgetc(file);
  while (c != EOF && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')) {
    c = std::fgetc(file);
  }
  std::string word;
  while (c != EOF && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') {
    word += static_cast<char>(c);
    if (word.size() == kQuibBuiltinsFilesMaxText) return word;
    c = std::fgetc(file);
  }
  if (c != EOF) std::ungetc(c, file);
  return word;
}

QuibValue Fscanstring(QuibBuiltinCall& call) {
  return QuibValue::String(ReadWord(StreamArg(call.args[0])));
}

// The next line of at most 199 characters. Only a final line feed goes, with a carriage return
// before it: a last line without a line feed keeps all its characters.
QuibValue Fgets(QuibBuiltinCall& call) {
  char buffer[kMaxFgetsLine + 1];
  if (!std::fgets(buffer, sizeof buffer, StreamArg(call.args[0]))) return QuibValue::String("");
  std::string line(buffer);
  if (!line.empty() && line.back() == '\n') {
    line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  return QuibValue::String(line);
}

// The bytes a pointer leads to, from its place to the end of its entry.
std::span<uint8_t> PointedBytes(uint32_t id) {
  QuibHandleTable& handles = QuibGetState().handles;
  const QuibHandleEntry* entry = handles.Find(id);
  if (!entry) return {};
  std::span<uint8_t> bytes;
  if (entry->kind == QuibHandleKind::kMemoryBlock) {
    bytes = handles.BlockBytes(entry->pObject);
  } else if (entry->kind == QuibHandleKind::kVariableElement) {
    bytes = static_cast<QuibVariable*>(entry->pObject)->Bytes();
  }
  if (entry->nOffset >= bytes.size()) return {};
  bytes = bytes.subspan(entry->nOffset);
  return bytes.first(std::min<size_t>(bytes.size(), entry->nSize));
}

// The block of `fread`/`fwrite`: size × count bytes from the pointer's place, which must hold
// them all; anything else ends the statement.
std::span<uint8_t> TransferBlock(const QuibBuiltinCall& call, size_t& size, size_t& count) {
  const int64_t itemSize = QuibNumberToInt64(call.args[1].dNumber);
  const int64_t items = QuibNumberToInt64(call.args[2].dNumber);
  std::span<uint8_t> bytes = PointedBytes(call.args[0].nPointer);
  if (itemSize < 0 || items < 0 ||
      (itemSize > 0 && items > static_cast<int64_t>(bytes.size()) / itemSize)) {
    throw std::out_of_range("block too small");
  }
  size = static_cast<size_t>(itemSize);
  count = static_cast<size_t>(items);
  return bytes;
}

// `fread` and `fwrite`: the items moved between the block and the stream.
QuibValue QuibBuiltinsFilesTransfer(QuibBuiltinCall& call, bool reads) {
  size_t size = 0;
  size_t count = 0;
  std::span<uint8_t> bytes = TransferBlock(call, size, count);
  std::FILE* file = StreamArg(call.args[3]);
  if (size == 0 || count == 0) return QuibValue::Number(0);
  const size_t items = reads ? std::fread(bytes.data(), size, count, file)
                             : std::fwrite(bytes.data(), size, count, file);
  return QuibValue::Number(static_cast<double>(items));
}

QuibValue Fread(QuibBuiltinCall& call) { return QuibBuiltinsFilesTransfer(call, true); }
QuibValue Fwrite(QuibBuiltinCall& call) { return QuibBuiltinsFilesTransfer(call, false); }

QuibValue Feof(QuibBuiltinCall& call) {
  return QuibValue::Number(std::feof(StreamArg(call.args[0])) ? 1 : 0);
}

QuibValue WriteInFile(QuibBuiltinCall& call) {
  const std::string& text = call.args[1].text;
  if (!platform::ReplaceFileAtomically(call.args[0].text, text)) return QuibValue::Number(0);
  return QuibValue::Number(static_cast<double>(text.size()));
}

// A line of the standard input without its line feed: at most a string value's characters,
// the rest of a longer line skipped.
QuibValue Gets(QuibBuiltinCall&) {
  std::string line;
  int c = 0;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
    if (line.size() < kQuibBuiltinsFilesMaxText) line += static_cast<char>(c);
  }
  return QuibValue::String(line);
}

QuibValue Scac(QuibBuiltinCall&) { return QuibValue::String(ReadWord(stdin)); }

QuibValue Scaf(QuibBuiltinCall&) {
  float number = 0;
  if (std::fscanf(stdin, "%f", &number) != 1) number = 0;
  return QuibValue::Number(number);
}

}  // namespace

void QuibCloseScriptStreams() {
  // The handle table goes with the state; the files go here.
  Streams().clear();
}

void QuibRegisterFileBuiltins() {
  const std::string fileThenAny = std::string("P") + kQuibAnyArguments;
  using K = QuibValueKind;
  (void)QuibRegisterFunction("fprint", Fprint, fileThenAny, K::kNumber);
  (void)QuibRegisterFunction("fprints", Fprints, fileThenAny, K::kNumber);
  (void)QuibRegisterFunction("fopen", Fopen, "CC", K::kPointer);
  (void)QuibRegisterFunction("fclose", Fclose, "P", K::kNumber);
  (void)QuibRegisterFunction("fscanfloat", Fscanfloat, "P", K::kNumber);
  (void)QuibRegisterFunction("fscanstring", Fscanstring, "P", K::kString);
  (void)QuibRegisterFunction("fread", Fread, "PNNP", K::kNumber);
  (void)QuibRegisterFunction("fwrite", Fwrite, "PNNP", K::kNumber);
  (void)QuibRegisterFunction("feof", Feof, "P", K::kNumber);
  (void)QuibRegisterFunction("WriteInFile", WriteInFile, "CC", K::kNumber);
  (void)QuibRegisterFunction("scaf", Scaf, "", K::kNumber);
  (void)QuibRegisterFunction("scac", Scac, "", K::kString);
  (void)QuibRegisterFunction("gets", Gets, "", K::kString);
  (void)QuibRegisterFunction("fgets", Fgets, "P", K::kString);
}
