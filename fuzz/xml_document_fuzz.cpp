// XML texts as scripts load them: the text is indexed, every element is walked and read, and
// children and siblings are added at a few places. After each step the index must still
// describe the text (each element inside the text and inside its parent, sibling chains
// without cycles, every record reached once); anything else aborts.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "script/xml_document.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckIndex(const XmlDocument& doc) {
  const std::vector<XmlElement>& e = doc.GetElements();
  const std::string& text = doc.GetText();
  Check(!e.empty() && e[0].nStart == 0 && e[0].nLength == text.size());
  std::vector<bool> seen(e.size(), false);
  seen[0] = true;
  size_t reached = 1;
  std::vector<uint32_t> parents = {0};
  while (!parents.empty()) {
    const uint32_t parent = parents.back();
    parents.pop_back();
    const XmlElement& p = e[parent];
    const uint64_t inner = parent == 0 ? 0 : uint64_t{p.nStart} + p.nStartTagLength;
    const uint64_t innerEnd = uint64_t{p.nStart} + p.nLength - p.nEndTagLength;
    uint64_t after = inner;
    uint32_t last = 0;
    for (uint32_t c = p.nFirstChild; c != 0; c = e[c].nNextSibling) {
      Check(c < e.size() && !seen[c]);
      seen[c] = true;
      ++reached;
      const XmlElement& r = e[c];
      const uint64_t end = uint64_t{r.nStart} + r.nLength;
      Check(r.nParent == parent);
      Check(r.nStart >= after && end <= innerEnd);
      Check(uint64_t{r.nStartTagLength} + r.nEndTagLength <= r.nLength);
      Check(text[r.nStart] == '<');
      Check(r.nEndTagLength == 0 || text.compare(end - r.nEndTagLength, 2, "</") == 0);
      Check(r.nLevel == (parent == 0 ? 0 : p.nLevel + 1));
      Check(((r.nFlags & XmlDocument::kFirstChild) != 0) == (c == p.nFirstChild));
      Check(c == p.nFirstChild || e[r.nPrevSibling].nNextSibling == c);
      Check(r.nFirstChild == 0 || (r.nFlags & XmlDocument::kUnended) == 0);
      after = end;
      last = c;
      parents.push_back(c);
    }
    if (p.nFirstChild != 0) Check(e[p.nFirstChild].nPrevSibling == last);
  }
  Check(reached == e.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks where the adds go; the rest is the text.
  const uint8_t choice = size > 0 ? data[0] : 0;
  XmlDocument doc;
  (void)doc.SetText(std::string(fuzz::AsText(data, size).substr(size > 0 ? 1 : 0)));
  CheckIndex(doc);
  for (uint32_t i = 0; i < doc.GetElements().size(); ++i) {
    (void)doc.GetData(i);
    (void)doc.GetElementName(i);
  }

  // Walks the whole tree through the positions, depth first, adding at a few steps.
  const uint32_t addEvery = 1 + (choice & 7);
  uint32_t step = 0;
  int adds = 0;
  doc.ResetPos();
  bool found = doc.FindElem();
  while (found || doc.GetParentPos() != 0) {
    if (found) {
      (void)doc.GetData(doc.GetMainPos());
      if (adds < 6 && ++step % addEvery == 0) {
        const bool child = ((choice >> 3) + adds) % 2 == 0;
        const std::string data = (choice & 0x40) != 0 ? "a<b&c>" : "";
        Check(child ? doc.AddChildElem("n", data) : doc.AddElem("m", data));
        ++adds;
        CheckIndex(doc);
      }
      if (doc.IntoElem()) {
        found = doc.FindElem();
        continue;
      }
    } else {
      Check(doc.OutOfElem());
    }
    found = doc.FindElem();
  }
  (void)doc.FindChildElem("n");
  if ((choice & 0x80) != 0) {
    doc.ResetPos();
    Check(doc.AddElem("end"));
    CheckIndex(doc);
  }
  return 0;
}
