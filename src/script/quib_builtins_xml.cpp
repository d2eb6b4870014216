// The XML builtins of the script library: a script creates a document, loads or builds it,
// walks it with the document's positions, reads element data and saves it. The document is a
// pointer value of kind XML document; the script deletes it, and an id that leads to anything
// else ends the statement.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/files.h"
#include "script/quib_builtins.h"
#include "script/quib_state.h"
#include "script/xml_document.h"

namespace {

// The documents scripts hold, by address: alive while a live id leads to them.
std::map<const void*, std::unique_ptr<XmlDocument>>& Documents() {
  // This map owns the documents, while the handle table holds only their bare addresses. It is
  // built on first use and lives until the program ends.
  static std::map<const void*, std::unique_ptr<XmlDocument>> documents;
  return documents;
}

// Frees the documents whose ids went with the interpreter's tables.
void ForgetUnreachableDocuments() {
  const QuibHandleTable& handles = QuibGetState().handles;
  auto& documents = Documents();
  // The loop header has no increment because erase already yields the following element; stepping
  // on from an erased iterator would be undefined.
  for (auto it = documents.begin(); it != documents.end();) {
    it = handles.CountEntries(it->first) == 0 ? documents.erase(it) : std::next(it);
  }
}

// Gives null for an id the table does not know, for an entry of another kind, and for a pointer
// moved off the start of its object. Callers decide what a null means.
const QuibHandleEntry* DocumentEntry(const QuibValue& value) {
  const QuibHandleEntry* entry = QuibGetState().handles.Find(value.nPointer);
  if (!entry || entry->kind != QuibHandleKind::kXmlDocument || entry->nOffset != 0) {
    return nullptr;
  }
  return entry;
}

// The common entry of the builtins that work on an existing document. The cast from pObject holds
// because DocumentEntry has checked the kind, and XmlCreate registers that kind with an
// XmlDocument address.
XmlDocument& Document(const QuibBuiltinCall& call) {
  const QuibHandleEntry* entry = DocumentEntry(call.args[0]);
  if (!entry) throw std::invalid_argument("no XML document");
  return *static_cast<XmlDocument*>(entry->pObject);
}

// An argument the script left out reads as empty text, which lets one function serve both the
// short and the long signature of a builtin. The view borrows from the call's arguments and must
// not be kept after the call.
std::string_view Text(const QuibBuiltinCall& call, size_t position) {
  return position < call.Count() ? std::string_view(call.args[position].text)
                                 : std::string_view();
}

QuibValue One() { return QuibValue::Number(1); }

// Sweeps first, so documents whose ids have gone are freed before another is added.
QuibValue XmlCreate(QuibBuiltinCall&) {
  ForgetUnreachableDocuments();
  auto document = std::make_unique<XmlDocument>();
  const uint32_t id =
      QuibGetState().handles.Register(QuibHandleKind::kXmlDocument, document.get(), 0, 0);
  // An id of 0 means the table took no entry. The document is then still owned by the local
  // pointer and freed on return, and the script receives a null pointer.
  if (id != 0) {
    // The key is the very address registered in the table; the sweep counts entries by it and
    // XmlDelete erases by it.
    const void* key = document.get();
    Documents().emplace(key, std::move(document));
  }
  return QuibValue::Pointer(id);
}

QuibValue XmlDelete(QuibBuiltinCall& call) {
  // Deleting a null pointer does nothing and succeeds; any other id that does not lead to a
  // document throws.
  if (call.args[0].nPointer == 0) return One();
  const QuibHandleEntry* entry = DocumentEntry(call.args[0]);
  if (!entry) throw std::invalid_argument("no XML document");
  // The address is copied out because the entry belongs to the table that the next call changes.
  // The table lets go of it before the document is freed, so the handle is never left pointing at
  // freed memory between the two steps.
  const void* object = entry->pObject;
  QuibGetState().handles.ReleaseObject(object);
  Documents().erase(object);
  return One();
}

// The document is looked up before the file is read, so a bad id throws without touching the disk.
// When the read fails the answer is 0 and the document keeps its former text.
QuibValue XmlLoadFile(QuibBuiltinCall& call) {
  XmlDocument& document = Document(call);
  std::string bytes;
  // Offsets are 32-bit: a file of 4 GB or more cannot be indexed.
  if (platform::ReadRegularFile(Text(call, 1), 0xFFFFFFFEu, bytes) !=
      platform::RegularFileRead::kDone) {
    return QuibValue::Number(0);
  }
  // A document that is not well formed is loaded too; its errors stay inside it.
  (void)document.SetText(std::move(bytes));
  return One();
}

// The line end is added only to the written copy; the document's own text is unchanged.
QuibValue XmlSaveFile(QuibBuiltinCall& call) {
  const XmlDocument& document = Document(call);
  const bool saved = platform::ReplaceFileAtomically(Text(call, 1), document.GetText() + "\n");
  return QuibValue::Number(saved ? 1 : 0);
}

// Without a third argument the element's data is the empty text. What AddElem answers is dropped,
// so the script gets 1 in either case.
QuibValue XmlAddElem(QuibBuiltinCall& call) {
  (void)Document(call).AddElem(Text(call, 1), Text(call, 2));
  return One();
}

QuibValue XmlAddChildElem(QuibBuiltinCall& call) {
  (void)Document(call).AddChildElem(Text(call, 1), Text(call, 2));
  return One();
}

// The position moved here is kept inside the document, so later searches and reads depend on the
// order of the calls before them.
QuibValue XmlIntoElem(QuibBuiltinCall& call) {
  (void)Document(call).IntoElem();
  return One();
}

QuibValue XmlOutOfElem(QuibBuiltinCall& call) {
  (void)Document(call).OutOfElem();
  return One();
}

// Here the document's answer does reach the script, as 1 or 0, so a script can loop until nothing
// more is found. A missing name is passed on as empty text.
QuibValue XmlFindElem(QuibBuiltinCall& call) {
  return QuibValue::Number(Document(call).FindElem(Text(call, 1)) ? 1 : 0);
}

QuibValue XmlFindChildElem(QuibBuiltinCall& call) {
  return QuibValue::Number(Document(call).FindChildElem(Text(call, 1)) ? 1 : 0);
}

// Reads at the main position, whereas XmlGetChildData reads at the child position; the document
// keeps the two separately.
QuibValue XmlGetData(QuibBuiltinCall& call) {
  const XmlDocument& document = Document(call);
  return QuibValue::String(document.GetData(document.GetMainPos()));
}

QuibValue XmlGetChildData(QuibBuiltinCall& call) {
  const XmlDocument& document = Document(call);
  return QuibValue::String(document.GetData(document.GetChildPos()));
}

// Takes what lies between the first '>' and the next '<' of the element's data. For `<a>12</a>`
// these are at 2 and 5, so two characters from 3 on give "12". For `<a><b>1</b></a>` they are
// adjacent and the result is empty, and `<a/>` has no '<' after its '>', which is empty as well.
// Entities are not decoded here.
QuibValue XmlGetValue(QuibBuiltinCall& call) {
  const XmlDocument& document = Document(call);
  const std::string data = document.GetData(document.GetMainPos());
  const size_t gt = data.find('>');
  if (gt == std::string::npos) return QuibValue::String("");
  const size_t lt = data.find('<', gt + 1);
  if (lt == std::string::npos) return QuibValue::String("");
  return QuibValue::String(data.substr(gt + 1, lt - gt - 1));
}

QuibValue XmlResetPos(QuibBuiltinCall& call) {
  Document(call).ResetPos();
  return One();
}

QuibValue XmlResetChildPos(QuibBuiltinCall& call) {
  Document(call).ResetChildPos();
  return One();
}

}  // namespace

// Registering again is also a moment to free documents whose ids are gone.
void QuibRegisterXmlBuiltins(bool files) {
  ForgetUnreachableDocuments();
  constexpr QuibValueKind kNumber = QuibValueKind::kNumber;
  constexpr QuibValueKind kString = QuibValueKind::kString;
  (void)QuibRegisterFunction("XMLCreate", XmlCreate, "", QuibValueKind::kPointer);
  (void)QuibRegisterFunction("XMLDelete", XmlDelete, "P", kNumber);
  // With `files` false the load and save builtins are not registered by this call, while documents
  // can still be built, searched and read in memory.
  if (files) {
    (void)QuibRegisterFunction("XMLLoadFile", XmlLoadFile, "PC", kNumber);
    (void)QuibRegisterFunction("XMLSaveFile", XmlSaveFile, "PC", kNumber);
  }
  (void)QuibRegisterFunction("XMLAddElem", XmlAddElem, "PC", kNumber);
  (void)QuibRegisterFunction("XMLAddElem", XmlAddElem, "PCC", kNumber);
  (void)QuibRegisterFunction("XMLAddChildElem", XmlAddChildElem, "PCC", kNumber);
  (void)QuibRegisterFunction("XMLAddChildElem", XmlAddChildElem, "PC", kNumber);
  (void)QuibRegisterFunction("XMLIntoElem", XmlIntoElem, "P", kNumber);
  (void)QuibRegisterFunction("XMLOutOfElem", XmlOutOfElem, "P", kNumber);
  (void)QuibRegisterFunction("XMLFindElem", XmlFindElem, "P", kNumber);
  (void)QuibRegisterFunction("XMLFindElem", XmlFindElem, "PC", kNumber);
  (void)QuibRegisterFunction("XMLFindChildElem", XmlFindChildElem, "P", kNumber);
  (void)QuibRegisterFunction("XMLFindChildElem", XmlFindChildElem, "PC", kNumber);
  (void)QuibRegisterFunction("XMLGetData", XmlGetData, "P", kString);
  (void)QuibRegisterFunction("XMLGetChildData", XmlGetChildData, "P", kString);
  (void)QuibRegisterFunction("XMLGetValue", XmlGetValue, "P", kString);
  (void)QuibRegisterFunction("XMLResetPos", XmlResetPos, "P", kNumber);
  (void)QuibRegisterFunction("XMLResetChildPos", XmlResetChildPos, "P", kNumber);
}
