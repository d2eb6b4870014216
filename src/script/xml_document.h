#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The XML document of the script language. The text is the document: it is never written
// anew from the index. Beside it, an index of its elements (offsets into the text and links
// between them) is built by one pass over the text, and kept valid by the inserts, which edit
// the text and move the offsets. A text that is not well formed is still indexed: elements
// left open keep their start tag only, and the first error stays in the result.

/// One element of the index. Number 0 is the document itself.
struct XmlElement {
  uint32_t nStart = 0;           // offset of its "<" in the text
  uint32_t nLength = 0;          // start tag to the end of its end tag
  uint32_t nStartTagLength = 0;  // the whole element for an empty-element tag
  uint32_t nEndTagLength = 0;    // 0 for an empty-element tag or an unended element
  uint32_t nFlags = 0;
  uint32_t nLevel = 0;  // root element 0, its children 1, ...
  uint32_t nParent = 0;
  uint32_t nFirstChild = 0;
  uint32_t nNextSibling = 0;
  uint32_t nPrevSibling = 0;  // for the first child: the last child of the same parent
};

class XmlDocument {
 public:
  static constexpr uint32_t kFirstChild = 1u << 19;
  static constexpr uint32_t kUnended = 1u << 20;  // only its start tag is there
  static constexpr uint32_t kContainsIllFormed = 1u << 21;
  static constexpr uint32_t kIllFormed = 1u << 23;

  /// An empty document.
  XmlDocument();

  /// Replaces the text and indexes it: whether it is well formed (one root element, nothing
  /// ill formed). A text of 4 GB or more is refused (false) and the document stays as it was.
  bool SetText(std::string text);
  const std::string& GetText() const { return m_text; }
  /// Empty, or the first error of the last parse.
  const std::string& GetResult() const { return m_result; }

  /// Inserts a new element after the main position, among the children of the parent
  /// position; it becomes the main position.
  bool AddElem(std::string_view name, std::string_view data = {});
  /// Inserts a new element after the child position, among the children of the main position;
  /// it becomes the child position. Fails without a main position.
  bool AddChildElem(std::string_view name, std::string_view data = {});

  bool IntoElem();
  bool OutOfElem();
  /// The next element after the main position (or the first under the parent position) whose
  /// name the wanted name starts with; an empty name takes any element.
  bool FindElem(std::string_view name = {});
  /// The same among the children of the main position, after the child position.
  bool FindChildElem(std::string_view name = {});
  void ResetPos();
  void ResetChildPos();

  /// The text of an element with its character references decoded, CDATA sections as they
  /// stand, comments and processing instructions left out; empty for an element with child
  /// elements, an empty-element tag, an unended element or a number out of the index.
  std::string GetData(uint32_t element) const;

  uint32_t GetParentPos() const { return m_nParent; }
  uint32_t GetMainPos() const { return m_nMain; }
  uint32_t GetChildPos() const { return m_nChild; }
  int32_t GetNodeKind() const { return m_nNodeKind; }
  /// The index: record 0 is the document, then elements in parse order and inserted ones after.
  const std::vector<XmlElement>& GetElements() const { return m_elements; }
  /// The name of an element as its start tag writes it.
  std::string_view GetElementName(uint32_t element) const;

  /// Replaces "<", "&" and ">" by their references.
  static std::string EncodeText(std::string_view text);
  /// Decodes character references: numeric ones and the named ones of HTML 4.01 plus "apos".
  static std::string DecodeText(std::string_view text);

 private:
  void Parse();
  bool Insert(uint32_t parent, uint32_t after, std::string_view name, std::string_view data,
              uint32_t& added);
  void LinkLast(uint32_t parent, uint32_t element);
  void ShiftFollowing(uint32_t element, uint32_t by);
  void SetLevels();

  std::string m_text;
  std::string m_result;
  uint32_t m_nParent = 0;
  uint32_t m_nMain = 0;
  uint32_t m_nChild = 0;
  int32_t m_nNodeKind = 0;
  std::vector<XmlElement> m_elements;
};
