/*
 * Checks an XML document that keeps its text together with an index of element records, and the
 * moving and inserting done through that index. SetText parses a text into the records and returns
 * whether it is well formed, but an ill-formed text is indexed too and can be searched. Record 0
 * stands for the document itself, and 0 in a link or position means none. Navigation works on
 * three positions, parent, main and child, which also decide where AddElem and AddChildElem write.
 * After inserts the index is compared with that of a fresh parse of the new text.
 */
#include "script/xml_document.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr uint32_t kUnended = XmlDocument::kUnended;
constexpr uint32_t kFirstChild = XmlDocument::kFirstChild;

// The index in text order, each element with its offsets, level, the text-order number of its
// parent and the flags a fresh parse decides: what two documents of one text must share,
// whatever numbers their records got.
using Row = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, size_t, uint32_t>;
// Walks the tree with a stack of its own instead of recursion and numbers the rows from 1, so
// parent 0 means the document. For <r><a/></r> the row of r has parent 0 and the row of a has
// parent 1.
std::vector<Row> InTextOrder(const XmlDocument& doc) {
  const auto& e = doc.GetElements();
  std::vector<Row> rows;
  std::vector<std::pair<uint32_t, size_t>> stack = {{e[0].nFirstChild, 0}};
  while (!stack.empty()) {
    // The pair is copied out, since pop_back destroys the entry it came from.
    auto [element, parentRow] = stack.back();
    stack.pop_back();
    // A 0 link ends a chain of siblings or children; without this test the document's record would
    // be visited as an element.
    if (element == 0) continue;
    const XmlElement& r = e[element];
    rows.emplace_back(r.nStart, r.nLength, r.nStartTagLength, r.nEndTagLength, r.nLevel,
                      parentRow, r.nFlags & (kUnended | kFirstChild));
    // The sibling goes on the stack before the child, so the child is taken off first and a whole
    // subtree is listed before the next sibling.
    stack.push_back({r.nNextSibling, parentRow});
    // The row was added just above, so the size is already this element's own number, counted from
    // 1.
    stack.push_back({r.nFirstChild, rows.size()});
  }
  return rows;
}

TEST(XmlDocument, ParsesTextsIntoResultAndIndex) {
  struct Case {
    const char* text;
    const char* result;
    bool wellFormed;
    size_t elements;  // records, the document's included
    const char* why;
  };
  // In the mismatch message the end tag's offset is that of its slash and the start tag's that of
  // its <: in <a><b></a> these are 7 and 3. The other messages count from the <, as 10 for the
  // stray </c>. A tag that is cut off gets no record, so <r><a x='1 has two: the document and r.
  // The root check comes last, and its message replaces an earlier one.
  const Case kCases[] = {
      {"<a><b></a>", "End tag 'a' at offset 7 does not match start tag 'b' at offset 3", false, 3,
       "an end tag closes an outer element"},
      {"<a/><b/>", "Root element has sibling", false, 3, "two roots"},
      {"</x>", "No root element", false, 1, "replaces the missing start tag's message"},
      {"", "Empty document", false, 1, "nothing at all"},
      {"<a><!-- x", "Comment at offset 3 unterminated", false, 2, "comment without its end"},
      {"<a><!x>", "Incorrect ! tag at offset 3", false, 2, "unknown declaration"},
      {"<a><-></a>", "Incorrect tag name character at offset 3", false, 2, "bad name"},
      {"<a x=\">\">t</a>", "", true, 2, "a quoted > stays in the tag"},
      {"<!DOCTYPE r [ <!ENTITY e \"<>\"> <!ELEMENT r ANY> ]><r/>", "", true, 2,
       "internal subset skipped"},
      {"<?xml version=\"1.0\"?>\r\n<r><![CDATA[</r>]]></r>\r\n", "", true, 2,
       "a CDATA end tag is text"},
      {"<a><b></b></c></a>", "No start tag for end tag 'c' at offset 10", false, 3, "stray end"},
      {"<a>t", "Element 'a' at offset 0 not ended", false, 2, "open at the end"},
      {"<a><b>", "Root element has sibling", false, 3, "b left a when a was left open"},
      {"<a><b/></a><", "tag at offset 11 unterminated", false, 3, "a lone <"},
      {"<r><a x='1", "Element tag at offset 3 unterminated", false, 2, "open attribute value"},
      {"<a x='1", "No root element", false, 1, "the root check replaces the message"},
      {"<a></a ", "Element end tag at offset 3 unterminated", false, 2, "open end tag"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    XmlDocument doc;
    EXPECT_EQ(doc.SetText(c.text), c.wellFormed);
    EXPECT_EQ(doc.GetResult(), c.result);
    EXPECT_EQ(doc.GetElements().size(), c.elements);
    // The document's record spans the whole text even when parsing met an error partway.
    EXPECT_EQ(doc.GetElements()[0].nLength, std::string(c.text).size());
  }
}

TEST(XmlDocument, EveryRootIsFoundWhenTheRootHasSiblings) {
  XmlDocument doc;
  EXPECT_FALSE(doc.SetText("<a/>\r\n<b/>"));
  ASSERT_TRUE(doc.FindElem("a"));
  // The search goes on after the main position, so it reaches b from a although the parse reported
  // the second root as an error.
  ASSERT_TRUE(doc.FindElem("b"));
  EXPECT_EQ(doc.GetMainPos(), 2u);
  EXPECT_EQ(doc.GetElements()[1].nPrevSibling, 2u) << "the first root points at the last";
}

TEST(XmlDocument, UnendedElementKeepsItsStartTagAndHandsOverItsChildren) {
  XmlDocument doc;
  (void)doc.SetText("<a><b><c/><d>x</d></a>");
  // Records are numbered in the order of their start tags: 1 is a, 2 is b, 3 is c and 4 is d.
  const auto& e = doc.GetElements();
  ASSERT_EQ(e.size(), 5u);
  // b is unended: its length is its start tag, c and d follow it under a.
  EXPECT_EQ(e[2].nLength, 3u);
  EXPECT_EQ(e[2].nEndTagLength, 0u);
  EXPECT_TRUE(e[2].nFlags & kUnended);
  EXPECT_EQ(e[2].nFirstChild, 0u);
  EXPECT_EQ(e[1].nFirstChild, 2u);
  EXPECT_EQ(e[2].nNextSibling, 3u);
  EXPECT_EQ(e[3].nNextSibling, 4u);
  EXPECT_EQ(e[3].nParent, 1u);
  EXPECT_EQ(e[4].nParent, 1u);
  // Inside b this element would have level 2; it has to move up together with its parent link, as
  // roots are level 0.
  EXPECT_EQ(e[3].nLevel, 1u);
  // c was the first child of b, but under a it comes after b, so the flag has to go.
  EXPECT_FALSE(e[3].nFlags & kFirstChild);
  EXPECT_EQ(e[2].nPrevSibling, 4u) << "the first child points at the last";
  // The end tag still closes a, which therefore covers the whole text: its 4 characters start at
  // 18, and 18 + 4 = 22.
  EXPECT_EQ(e[1].nLength, 22u);
  EXPECT_EQ(e[4].nLength, 8u);
  EXPECT_EQ(e[4].nEndTagLength, 4u);
  // The mark for a bad text sits on the document's record, not on the element that caused it.
  EXPECT_TRUE(e[0].nFlags & XmlDocument::kIllFormed);
  // The one-element case of the table: b is unended with its start tag only.
  (void)doc.SetText("<a><b></a>");
  EXPECT_EQ(doc.GetElements()[2].nLength, 3u);
  EXPECT_EQ(doc.GetElements()[1].nLength, 10u);
}

TEST(XmlDocument, SeveralElementsLeftOpenAtOnceAllHandTheirChildrenUp) {
  XmlDocument doc;
  // a, b and d are closed by none: one end tag leaves all three with their start tag only.
  (void)doc.SetText("<r><a>x<b><c/><d>y</r>");
  EXPECT_EQ(doc.GetResult(), "End tag 'r' at offset 19 does not match start tag 'd' at offset 14")
      << "the innermost is named";
  const auto& e = doc.GetElements();
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[1].nFirstChild, 2u);
  // The order of the siblings is the order of the start tags in the text, whatever element each
  // one was nested in: a, b, c, d.
  const uint32_t kOrder[] = {2, 3, 4, 5};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const XmlElement& child = e[kOrder[i]];
    EXPECT_EQ(child.nParent, 1u);
    EXPECT_EQ(child.nLevel, 1u);
    EXPECT_EQ(child.nNextSibling, i + 1 < 4 ? kOrder[i + 1] : 0u);
    EXPECT_EQ(child.nFirstChild, 0u);
    EXPECT_EQ((child.nFlags & kFirstChild) != 0, i == 0);
    EXPECT_EQ((child.nFlags & kUnended) != 0, kOrder[i] != 4) << "c was an empty-element tag";
    // An unended element counts its start tag alone, 3 characters as in <a>; the text after it,
    // such as the x, belongs to none of the four. <c/> is complete with 4.
    EXPECT_EQ(child.nLength, kOrder[i] == 4 ? 4u : 3u);
  }
  EXPECT_EQ(e[2].nPrevSibling, 5u) << "the first child points at the last";
  EXPECT_EQ(e[1].nLength, 22u);

  // Open at the end of the text: every one of them ends up beside the others.
  (void)doc.SetText("<r><a><b>");
  // The elements left open move up to the document, so a text with one outer element ends up with
  // three roots, and that is what the result names.
  EXPECT_EQ(doc.GetResult(), "Root element has sibling");
  EXPECT_EQ(doc.GetElements()[0].nFirstChild, 1u);
  EXPECT_EQ(doc.GetElements()[1].nNextSibling, 2u);
  EXPECT_EQ(doc.GetElements()[2].nNextSibling, 3u);
  EXPECT_EQ(doc.GetElements()[3].nParent, 0u);
  EXPECT_EQ(doc.GetElements()[3].nLevel, 0u);

  // A stray end tag far down a deep nesting is told at once, and the rest still closes.
  std::string deep;
  // 1000 start tags of 3 characters put the stray end tag at offset 3000.
  for (int i = 0; i < 1000; ++i) deep += "<a>";
  deep += "</x>";
  for (int i = 0; i < 1000; ++i) deep += "</a>";
  EXPECT_FALSE(doc.SetText(deep));
  EXPECT_EQ(doc.GetResult(), "No start tag for end tag 'x' at offset 3000");
  // The stray tag closes nothing, so the 1000 end tags after it still pair up and the outermost
  // element reaches the end of the text.
  EXPECT_EQ(doc.GetElements()[1].nLength, deep.size());
}

TEST(XmlDocument, TagsOverOldPackedWidthsAndDeepNestingKeepTheirValues) {
  // A start tag over 4 MB, an end tag over 1023 bytes and a nesting deeper than 65535 each
  // overflowed a packed field once.
  const std::string attribute(5u << 20, 'v');
  const std::string endBlanks(2000, ' ');
  XmlDocument doc;
  EXPECT_TRUE(doc.SetText("<r a=\"" + attribute + "\">t</r" + endBlanks + ">"));
  // The 8 characters around the value are <r a=" with 6 and "> with 2.
  EXPECT_EQ(doc.GetElements()[1].nStartTagLength, attribute.size() + 8);
  // Blanks before the > belong to the end tag: </r and > add 4 characters to the 2000.
  EXPECT_EQ(doc.GetElements()[1].nEndTagLength, endBlanks.size() + 4);
  EXPECT_EQ(doc.GetData(1), "t");
  std::string deep;
  constexpr uint32_t kDepth = 70000;
  for (uint32_t i = 0; i < kDepth; ++i) deep += "<a>";
  for (uint32_t i = 0; i < kDepth; ++i) deep += "</a>";
  EXPECT_TRUE(doc.SetText(deep));
  // The last record is the innermost element, and with the root at level 0 it has level 69999.
  EXPECT_EQ(doc.GetElements().back().nLevel, kDepth - 1);
}

TEST(XmlDocument, DecodesElementData) {
  struct Case {
    const char* content;
    std::string data;
    const char* why;
  };
  // A reference that can't be resolved gives its & as text, and reading goes on right behind it.
  // In "&amp &amp;" the first name runs up to the ; and is unknown, so & is written, "amp "
  // follows as text and the second reference is decoded: "&amp &". 0xD800 is a surrogate and
  // 0x110000 lies past the last Unicode character, so both stay as written. The line break between
  // the comment and the CDATA section doesn't appear in the data.
  const Case kCases[] = {
      {"1 &lt; 2 &amp;&#233;", "1 < 2 &\xC3\xA9", "references"},
      {"&eacute;", "\xC3\xA9", "named"},
      {"&Eacute;", "\xC3\x89", "case counts"},
      {"&#xE9;&#XE9;&#x20AC;", "\xC3\xA9\xC3\xA9\xE2\x82\xAC", "hexadecimal"},
      {"&apos;&quot;&euro;&thetasym;", "'\"\xE2\x82\xAC\xCF\x91", "from the whole table"},
      {"&nosuch; & x", "&nosuch; & x", "unknown and lone"},
      {"&amp &amp;", "&amp &", "an unknown name gives its & only"},
      {"&          ;&amp;", "&          ;&", "; out of reach"},
      {"&#0;&#xD800;&#x110000;&#;&#12a;", "&#0;&#xD800;&#x110000;&#;&#12a;",
       "no character to write"},
      {"&#128512;", "\xF0\x9F\x98\x80", "above 65535"},
      {"a<!-- c -->\r\n<![CDATA[<b>]]>c", "a<b>c", "comment dropped, CDATA as it stands"},
      {"a<?pi x?>b &amp;", "ab &", "processing instruction dropped"},
      {"<c/>", "", "child elements"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    XmlDocument doc;
    (void)doc.SetText(std::string("<r>") + c.content + "</r>");
    EXPECT_EQ(doc.GetData(1), c.data);
  }
  XmlDocument doc;
  (void)doc.SetText("<r><e/><u></r>");
  EXPECT_EQ(doc.GetData(2), "") << "empty-element tag";
  EXPECT_EQ(doc.GetData(3), "") << "unended";
  // Record 0 has data when the text holds no element at all, as the last check shows; here a root
  // exists, so it gives an empty string.
  EXPECT_EQ(doc.GetData(0), "") << "the document with a root";
  // A number beyond the last record is answered with an empty string, not with an access outside
  // the index.
  EXPECT_EQ(doc.GetData(99), "");
  (void)doc.SetText("just &lt;text&gt;");
  EXPECT_EQ(doc.GetData(0), "just <text>");
}

TEST(XmlDocument, AddingAChildToAnEmptyElementTagWritesItsEndTag) {
  XmlDocument doc;
  (void)doc.SetText("<r/>");
  // An empty name matches the next element whatever it is called.
  ASSERT_TRUE(doc.FindElem());
  ASSERT_TRUE(doc.AddChildElem("c"));
  EXPECT_EQ(doc.GetText(), "<r>\r\n<c/>\r\n</r>");
  // The new child becomes the child position, which is why the next AddChildElem writes d behind c
  // and not before it.
  EXPECT_EQ(doc.GetChildPos(), 2u);
  ASSERT_TRUE(doc.AddChildElem("d", "a<b&c>"));
  EXPECT_EQ(doc.GetText(), "<r>\r\n<c/>\r\n<d>a&lt;b&amp;c&gt;</d>\r\n</r>");
  // The data is escaped on its way into the text and decoded on its way out, so the caller gets
  // back what was passed in.
  EXPECT_EQ(doc.GetData(3), "a<b&c>");
}

TEST(XmlDocument, EveryInsertLeavesTheIndexAFreshParseWouldBuild) {
  // Each step moves to a place and adds there; the index must then equal that of the new
  // text parsed from scratch, which checks every offset, length, link and level.
  struct Step {
    const char* text;  // the starting text
    const char* path;  // F: FindElem, C: FindChildElem, I: IntoElem, O: OutOfElem
    bool child;        // AddChildElem, else AddElem
    const char* data;
    const char* why;
  };
  // One starting text serves several rows, as the path alone changes the place. FIF finds r, goes
  // into it and finds a, so the new element lands between a and b; one more F moves to b and the
  // element goes to the end. FC keeps r as main with a as child position, while F alone leaves no
  // child position and the child is added last.
  const Step kSteps[] = {
      {"<r>\r\n<a><x/></a>\r\n<b/>\r\n</r>", "FIF", false, "", "sibling in the middle"},
      {"<r>\r\n<a><x/></a>\r\n<b/>\r\n</r>", "FIFF", false, "d", "sibling at the end"},
      {"<r>\r\n<a><x/></a>\r\n<b/>\r\n</r>", "FC", true, "", "child after the first"},
      {"<r>\r\n<a><x/></a>\r\n<b/>\r\n</r>", "F", true, "", "last child before the end tag"},
      {"<r>\r\n<a><x/></a>\r\n<b/>\r\n</r>", "FIF", true, "k", "into a parent with a child"},
      {"<r><a></a><b>t</b></r>", "FIF", true, "", "into an empty parent"},
      {"<r><a><b/><c/></r>", "FIF", true, "", "into an unended parent"},
      {"<r><a x='1' /><z/></r>", "FIF", true, "", "into an empty-element tag with blanks"},
      {"<r/>", "F", false, "", "the document's end"},
      {"<r/>  ", "", false, "", "the document's end, no main position"},
      {"", "", false, "t", "an empty document"},
      {"<r><a/>  text<b/></r>", "FIF", false, "", "blanks before text stay"},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.why);
    XmlDocument doc;
    (void)doc.SetText(s.text);
    for (const char* p = s.path; *p; ++p) {
      // Starts as false so that a letter the switch doesn't know fails the assertion instead of
      // passing as a move.
      bool moved = false;
      switch (*p) {
        case 'F': moved = doc.FindElem(); break;
        case 'C': moved = doc.FindChildElem(); break;
        case 'I': moved = doc.IntoElem(); break;
        case 'O': moved = doc.OutOfElem(); break;
      }
      ASSERT_TRUE(moved) << *p;
    }
    ASSERT_TRUE(s.child ? doc.AddChildElem("n", s.data) : doc.AddElem("n", s.data));
    // The results of SetText are dropped because some of these texts are ill formed, such as one
    // with an element added beside the root; the two indexes have to agree on them as well.
    XmlDocument fresh;
    (void)fresh.SetText(doc.GetText());
    // Compared in text order because an insert may number its record differently from a parse,
    // which would make equal trees look unequal.
    EXPECT_EQ(InTextOrder(doc), InTextOrder(fresh)) << doc.GetText();
    // The rows leave the document's record out, so its length is checked on its own.
    EXPECT_EQ(doc.GetElements()[0].nLength, doc.GetText().size());
    // A second insert builds on the first one's index.
    ASSERT_TRUE(doc.AddElem("m"));
    (void)fresh.SetText(doc.GetText());
    // After AddElem the new element is main and m goes behind it; after AddChildElem the parent is
    // still main, so m goes beside the parent.
    EXPECT_EQ(InTextOrder(doc), InTextOrder(fresh)) << doc.GetText();
  }
}

TEST(XmlDocument, AddElemOnANewDocumentWritesTheRoot) {
  XmlDocument doc;
  // A child needs a main position to go into. The call fails without writing anything, whereas
  // AddElem can work without one and makes the root.
  EXPECT_FALSE(doc.AddChildElem("c")) << "no main position";
  EXPECT_EQ(doc.GetText(), "");
  ASSERT_TRUE(doc.AddElem("root"));
  EXPECT_EQ(doc.GetText(), "<root/>\r\n");
  EXPECT_EQ(doc.GetMainPos(), 1u);
  ASSERT_TRUE(doc.AddChildElem("c", "1"));
  ASSERT_TRUE(doc.AddChildElem("c", "2"));
  // The children stand in the order they were added, and the line break that came with the root
  // stays behind its end tag.
  EXPECT_EQ(doc.GetText(), "<root>\r\n<c>1</c>\r\n<c>2</c>\r\n</root>\r\n");
}

TEST(XmlDocument, NavigatesAndFailuresLeaveThePositionsAlone) {
  XmlDocument doc;
  ASSERT_TRUE(doc.SetText(
      "<list><item n='1'><sub>a</sub><sub>b</sub></item><other/><item>2</item></list>"));
  // Records: 1 list, 2 item, 3 sub, 4 sub, 5 other, 6 item.
  struct Step {
    char op;  // F FindElem, C FindChildElem, I IntoElem, O OutOfElem, R ResetPos, r ResetChildPos
    const char* name;
    bool ok;
    uint32_t parent, main, child;
    const char* why;
  };
  // The rows are one walk through a single document: each starts from the positions the row before
  // left, so none can be moved or dropped alone. Into makes main the parent and child the main;
  // out does the reverse, so from parent 2 and main 4 it gives parent 1, main 2 and child 4. A
  // search goes on after the current position, which is how the second "item" skips record 5 and
  // finds 6.
  const Step kSteps[] = {
      {'I', "", false, 0, 0, 0, "no main position"},
      {'O', "", false, 0, 0, 0, "no parent position"},
      {'F', "nosuch", false, 0, 0, 0, "no such root"},
      {'F', "list", true, 0, 1, 0, "the root"},
      {'F', "", false, 0, 1, 0, "no sibling of the root"},
      {'C', "item/sub", true, 0, 1, 2, "a wanted name ends at /"},
      {'C', "item", true, 0, 1, 6, "the next item"},
      {'C', "item", false, 0, 1, 6, "no further item"},
      {'r', "", true, 0, 1, 0, "child reset"},
      {'C', "ite", false, 0, 1, 0, "a shorter name is not a match"},
      {'C', "other[1]", true, 0, 1, 5, "a wanted name ends at ["},
      {'I', "", true, 1, 5, 0, "into: the child becomes main"},
      {'F', "item", true, 1, 6, 0, "search goes on after main"},
      {'R', "", true, 0, 0, 0, "reset"},
      {'C', "", true, 0, 1, 2, "without main, the first element first"},
      {'I', "", true, 1, 2, 0, "into item"},
      {'I', "", true, 2, 0, 0, "into item with no child position"},
      {'F', "sub", true, 2, 3, 0, "first sub"},
      {'F', "Sub", false, 2, 3, 0, "case counts"},
      {'F', "sub", true, 2, 4, 0, "second sub"},
      {'O', "", true, 1, 2, 4, "out: main becomes child"},
      {'O', "", true, 0, 1, 2, "out to the root"},
      {'O', "", false, 0, 1, 2, "nothing above the root"},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.why);
    // The two resets return nothing, so their rows count as successful from here.
    bool ok = true;
    switch (s.op) {
      case 'F': ok = doc.FindElem(s.name); break;
      case 'C': ok = doc.FindChildElem(s.name); break;
      case 'I': ok = doc.IntoElem(); break;
      case 'O': ok = doc.OutOfElem(); break;
      case 'R': doc.ResetPos(); break;
      case 'r': doc.ResetChildPos(); break;
    }
    EXPECT_EQ(ok, s.ok);
    // The positions are compared after failed steps too, where they must equal those of the row
    // before.
    EXPECT_EQ(doc.GetParentPos(), s.parent);
    EXPECT_EQ(doc.GetMainPos(), s.main);
    EXPECT_EQ(doc.GetChildPos(), s.child);
  }
  doc.ResetPos();
  ASSERT_TRUE(doc.FindChildElem("item"));
  // The first item holds elements and no text of its own, so its data is empty, unlike that of the
  // second item below.
  EXPECT_EQ(doc.GetData(doc.GetChildPos()), "");
  ASSERT_TRUE(doc.FindChildElem("item"));
  EXPECT_EQ(doc.GetData(doc.GetChildPos()), "2");
}

}  // namespace
