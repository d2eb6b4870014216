/*
 * Keeps an XML text together with a flat table of its elements, each entry holding offsets and
 * lengths into that text and links to its relatives by index. Entry 0 stands for the document, and
 * 0 in a link or in the position also means "none". SetText hands the text to Parse, which draws
 * nodes from the Tokenizer, links the elements and repairs badly nested tags instead of giving up.
 * The navigation methods move a position made of a parent, a main and a child index. An insertion
 * edits the text first, then shifts the offsets and lengths it disturbed, so table and text must
 * change together.
 */
#include "script/xml_document.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

namespace {

// Offsets are 32-bit: a text must stay below 4 GB.
constexpr size_t kXmlDocumentMaxText = std::numeric_limits<uint32_t>::max();

// Parse acts on start tags, end tags and errors, GetData on kText and kCData; the other kinds are
// passed over. The negative kinds are no markup: an error still covers a range of the text, the
// end covers none.
enum NodeKind : int {
  kEndTag = 0,
  kStartTag = 1,
  kText = 2,
  kWhitespace = 4,
  kCData = 8,
  kProcessingInstruction = 16,
  kComment = 32,
  kDoctype = 64,
  kError = -1,
  kEndOfText = -2,
};

// A range of the text with its kind. An untouched node already means the end of the text, which is
// what Next returns when nothing is left.
struct Node {
  int kind = kEndOfText;
  size_t nStart = 0;
  size_t nLength = 0;
  bool bEmptyTag = false;
  // A view into the tokenized text, valid only while that text is unchanged.
  std::string_view name;  // of a start or end tag
  std::string message;    // of an error
};

bool XmlDocumentIsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where a tag name ends in the tokenizer's reading of a start or end tag.
bool EndsTagName(char c) { return XmlDocumentIsBlank(c) || c == '/' || c == '>'; }

std::string Offset(size_t offset) { return std::to_string(offset); }

// Keeps a message short however long the name in a damaged text is; a shorter name is taken whole.
std::string Cut50(std::string_view name) { return std::string(name.substr(0, 50)); }

// One node at a time from a range of the text.
class Tokenizer {
 public:
  // The text is cut at `end` but not at `begin`, so node offsets count from the start of the whole
  // text even when only an element's content is read.
  Tokenizer(std::string_view text, size_t begin, size_t end)
      : m_text(text.substr(0, end)), m_nPos(begin) {}

  // Each node starts where the one before ended, and each but the end node covers at least one
  // byte, so a loop over Next always finishes. Errors are returned as nodes, and reading goes on
  // after them.
  Node Next() {
    Node node;
    const size_t size = m_text.size();
    node.nStart = m_nPos;
    if (m_nPos >= size) return node;
    const char* data = m_text.data();
    if (data[m_nPos] != '<') {
      const void* lt = std::memchr(data + m_nPos, '<', size - m_nPos);
      const size_t end = lt ? static_cast<size_t>(static_cast<const char*>(lt) - data) : size;
      // Blank until another character is found: " x" is one kText node with its leading blank,
      // while a run of blanks alone is kWhitespace.
      node.kind = kWhitespace;
      for (size_t i = m_nPos; i < end; ++i) {
        if (!XmlDocumentIsBlank(data[i])) {
          node.kind = kText;
          break;
        }
      }
      return Finish(node, end);
    }
    const size_t start = m_nPos;
    if (start + 1 >= size) return Unterminated(node, "tag");
    const unsigned char c = static_cast<unsigned char>(data[start + 1]);
    if (c == '/') return EndTag(node);
    // The test `c >= 'a'` also admits every byte from 0x80 up, so a name may begin with a UTF-8
    // sequence without being decoded here.
    if ((c >= 'A' && c <= 'Z') || c == ':' || c == '_' || c >= 'a') return StartTag(node);
    // The search starts behind the "<?", so in "<?>" the opening question mark cannot serve as
    // part of the end.
    if (c == '?') return Until(node, kProcessingInstruction, start + 2, "?>", "Processing instruction");
    if (c != '!') return Incorrect(node, "tag name character");
    if (start + 2 >= size) return Unterminated(node, "tag");
    const char d = data[start + 2];
    if (d == '-') {
      if (start + 3 >= size) return Unterminated(node, "tag");
      if (data[start + 3] != '-') return Incorrect(node, "comment tag");
      // Starting after both dashes keeps "<!-->" from being closed by its own opening.
      return Until(node, kComment, start + 4, "-->", "Comment");
    }
    if (d == '[') {
      if (start + 3 >= size) return Unterminated(node, "tag");
      // Only the "C" is checked, so a node of this kind may be shorter than a full CDATA opening
      // and closing; GetData tests the length before it cuts them off.
      if (data[start + 3] != 'C') return Incorrect(node, "tag");
      return Until(node, kCData, start + 3, "]]>", "CDATA Section");
    }
    // The first letters of DOCTYPE, ELEMENT or ENTITY, ATTLIST and NOTATION: a declaration
    // standing alone is read by the same rules as a document type.
    if (d == 'D' || d == 'E' || d == 'A' || d == 'N') return Doctype(node);
    return Incorrect(node, "! tag");
  }

 private:
  // The one place that moves the reading position; `end` is the offset just past the node.
  Node& Finish(Node& node, size_t end) {
    node.nLength = end - node.nStart;
    m_nPos = end;
    return node;
  }

  // The error node takes all the remaining text, so the next call reports the end and one missing
  // terminator does not set off a series of errors.
  Node& Unterminated(Node& node, const char* what) {
    node.kind = kError;
    node.message = std::string(what) + " at offset " + Offset(node.nStart) + " unterminated";
    return Finish(node, m_text.size());
  }

  // A character that starts no construct: the node runs to the next ">".
  Node& Incorrect(Node& node, const char* what) {
    node.kind = kError;
    node.message = std::string("Incorrect ") + what + " at offset " + Offset(node.nStart);
    const size_t gt = m_text.find('>', node.nStart + 1);
    return Finish(node, gt == std::string_view::npos ? m_text.size() : gt + 1);
  }

  // Looks for a closing sequence and includes it in the node: for "<?a?>" at offset 0 it is found
  // at 3 and the node is 5 bytes long.
  Node& Until(Node& node, int kind, size_t from, std::string_view end, const char* what) {
    const size_t found = from <= m_text.size() ? m_text.find(end, from) : std::string_view::npos;
    if (found == std::string_view::npos) return Unterminated(node, what);
    node.kind = kind;
    return Finish(node, found + end.size());
  }

  // The name may be empty, as in "</>". `from` must not lie beyond the text, since substr throws
  // there; both callers have already seen the character before it.
  std::string_view NameFrom(size_t from) const {
    size_t i = from;
    while (i < m_text.size() && !EndsTagName(m_text[i])) ++i;
    return m_text.substr(from, i - from);
  }

  // Whatever stands between the name and the ">" is ignored, so "</a b>" closes an element "a".
  Node& EndTag(Node& node) {
    node.name = NameFrom(node.nStart + 2);
    const size_t gt = m_text.find('>', node.nStart + 2);
    if (gt == std::string_view::npos) return Unterminated(node, "Element end tag");
    node.kind = kEndTag;
    return Finish(node, gt + 1);
  }

  // Finds the ">" that really ends the tag. Quotes count only after an "=", with blanks allowed
  // between, so the first ">" in <a b="x>y"> is part of the value, while a stray quote elsewhere
  // hides nothing.
  Node& StartTag(Node& node) {
    node.name = NameFrom(node.nStart + 1);
    const size_t nameEnd = node.nStart + 1 + node.name.size();
    const char* data = m_text.data();
    const size_t size = m_text.size();
    bool afterEquals = false;
    for (size_t i = nameEnd; i < size; ++i) {
      const char c = data[i];
      if (c == '>') {
        node.kind = kStartTag;
        // The "/" makes an empty-element tag only right after the name, a blank or a quote: <a/>,
        // <a b="1"/> and <a b=1 /> are empty, but in <a b=x/> the slash belongs to the unquoted
        // value and the element stays open.
        if (data[i - 1] == '/' &&
            (i - 1 == nameEnd || XmlDocumentIsBlank(data[i - 2]) || data[i - 2] == '"' || data[i - 2] == '\'')) {
          node.bEmptyTag = true;
        }
        return Finish(node, i + 1);
      }
      if (c == '=') {
        afterEquals = true;
      } else if ((c == '"' || c == '\'') && afterEquals) {
        const void* quote = std::memchr(data + i + 1, c, size - i - 1);
        // A value whose quote is never closed leaves the whole tag unterminated.
        if (!quote) break;
        // Moves to the closing quote; the loop's own step then passes it.
        i = static_cast<size_t>(static_cast<const char*>(quote) - data);
        afterEquals = false;
      } else if (!XmlDocumentIsBlank(c)) {
        afterEquals = false;
      }
    }
    return Unterminated(node, "Element tag");
  }

  // A document type (or a declaration): literals in quotes, inner declarations in "<" ">".
  Node& Doctype(Node& node) {
    const char* data = m_text.data();
    const size_t size = m_text.size();
    // Counts the inner declarations still open. In <!DOCTYPE a [<!ENTITY b "c>">]> the inner "<"
    // raises it to 1, the quoted ">" is skipped, the next ">" lowers it to 0 and the last one ends
    // the node.
    size_t depth = 0;
    for (size_t i = node.nStart + 2; i < size; ++i) {
      const char c = data[i];
      if (c == '"' || c == '\'') {
        const void* quote = std::memchr(data + i + 1, c, size - i - 1);
        if (!quote) break;
        i = static_cast<size_t>(static_cast<const char*>(quote) - data);
      } else if (c == '<') {
        ++depth;
      } else if (c == '>') {
        if (depth == 0) {
          node.kind = kDoctype;
          return Finish(node, i + 1);
        }
        --depth;
      }
    }
    return Unterminated(node, "Doctype");
  }

  // Not owned: the text must outlive the tokenizer and stay unchanged while it reads.
  std::string_view m_text;
  size_t m_nPos;
};

// The named character references: the 252 entities of HTML 4.01 and "apos".
struct Entity {
  std::string_view name;
  uint32_t code;
};
constexpr Entity kEntities[] = {
    {"quot", 34}, {"amp", 38}, {"lt", 60}, {"gt", 62}, {"OElig", 338}, {"oelig", 339},
    {"Scaron", 352}, {"scaron", 353}, {"Yuml", 376}, {"circ", 710}, {"tilde", 732}, {"ensp", 8194},
    {"emsp", 8195}, {"thinsp", 8201}, {"zwnj", 8204}, {"zwj", 8205}, {"lrm", 8206}, {"rlm", 8207},
    {"ndash", 8211}, {"mdash", 8212}, {"lsquo", 8216}, {"rsquo", 8217}, {"sbquo", 8218},
    {"ldquo", 8220}, {"rdquo", 8221}, {"bdquo", 8222}, {"dagger", 8224}, {"Dagger", 8225},
    {"permil", 8240}, {"lsaquo", 8249}, {"rsaquo", 8250}, {"euro", 8364}, {"nbsp", 160},
    {"iexcl", 161}, {"cent", 162}, {"pound", 163}, {"curren", 164}, {"yen", 165}, {"brvbar", 166},
    {"sect", 167}, {"uml", 168}, {"copy", 169}, {"ordf", 170}, {"laquo", 171}, {"not", 172},
    {"shy", 173}, {"reg", 174}, {"macr", 175}, {"deg", 176}, {"plusmn", 177}, {"sup2", 178},
    {"sup3", 179}, {"acute", 180}, {"micro", 181}, {"para", 182}, {"middot", 183}, {"cedil", 184},
    {"sup1", 185}, {"ordm", 186}, {"raquo", 187}, {"frac14", 188}, {"frac12", 189}, {"frac34", 190},
    {"iquest", 191}, {"Agrave", 192}, {"Aacute", 193}, {"Acirc", 194}, {"Atilde", 195},
    {"Auml", 196}, {"Aring", 197}, {"AElig", 198}, {"Ccedil", 199}, {"Egrave", 200},
    {"Eacute", 201}, {"Ecirc", 202}, {"Euml", 203}, {"Igrave", 204}, {"Iacute", 205},
    {"Icirc", 206}, {"Iuml", 207}, {"ETH", 208}, {"Ntilde", 209}, {"Ograve", 210}, {"Oacute", 211},
    {"Ocirc", 212}, {"Otilde", 213}, {"Ouml", 214}, {"times", 215}, {"Oslash", 216},
    {"Ugrave", 217}, {"Uacute", 218}, {"Ucirc", 219}, {"Uuml", 220}, {"Yacute", 221},
    {"THORN", 222}, {"szlig", 223}, {"agrave", 224}, {"aacute", 225}, {"acirc", 226},
    {"atilde", 227}, {"auml", 228}, {"aring", 229}, {"aelig", 230}, {"ccedil", 231},
    {"egrave", 232}, {"eacute", 233}, {"ecirc", 234}, {"euml", 235}, {"igrave", 236},
    {"iacute", 237}, {"icirc", 238}, {"iuml", 239}, {"eth", 240}, {"ntilde", 241}, {"ograve", 242},
    {"oacute", 243}, {"ocirc", 244}, {"otilde", 245}, {"ouml", 246}, {"divide", 247},
    {"oslash", 248}, {"ugrave", 249}, {"uacute", 250}, {"ucirc", 251}, {"uuml", 252},
    {"yacute", 253}, {"thorn", 254}, {"yuml", 255}, {"fnof", 402}, {"Alpha", 913}, {"Beta", 914},
    {"Gamma", 915}, {"Delta", 916}, {"Epsilon", 917}, {"Zeta", 918}, {"Eta", 919}, {"Theta", 920},
    {"Iota", 921}, {"Kappa", 922}, {"Lambda", 923}, {"Mu", 924}, {"Nu", 925}, {"Xi", 926},
    {"Omicron", 927}, {"Pi", 928}, {"Rho", 929}, {"Sigma", 931}, {"Tau", 932}, {"Upsilon", 933},
    {"Phi", 934}, {"Chi", 935}, {"Psi", 936}, {"Omega", 937}, {"alpha", 945}, {"beta", 946},
    {"gamma", 947}, {"delta", 948}, {"epsilon", 949}, {"zeta", 950}, {"eta", 951}, {"theta", 952},
    {"iota", 953}, {"kappa", 954}, {"lambda", 955}, {"mu", 956}, {"nu", 957}, {"xi", 958},
    {"omicron", 959}, {"pi", 960}, {"rho", 961}, {"sigmaf", 962}, {"sigma", 963}, {"tau", 964},
    {"upsilon", 965}, {"phi", 966}, {"chi", 967}, {"psi", 968}, {"omega", 969}, {"thetasym", 977},
    {"upsih", 978}, {"piv", 982}, {"bull", 8226}, {"hellip", 8230}, {"prime", 8242},
    {"Prime", 8243}, {"oline", 8254}, {"frasl", 8260}, {"weierp", 8472}, {"image", 8465},
    {"real", 8476}, {"trade", 8482}, {"alefsym", 8501}, {"larr", 8592}, {"uarr", 8593},
    {"rarr", 8594}, {"darr", 8595}, {"harr", 8596}, {"crarr", 8629}, {"lArr", 8656}, {"uArr", 8657},
    {"rArr", 8658}, {"dArr", 8659}, {"hArr", 8660}, {"forall", 8704}, {"part", 8706},
    {"exist", 8707}, {"empty", 8709}, {"nabla", 8711}, {"isin", 8712}, {"notin", 8713},
    {"ni", 8715}, {"prod", 8719}, {"sum", 8721}, {"minus", 8722}, {"lowast", 8727}, {"radic", 8730},
    {"prop", 8733}, {"infin", 8734}, {"ang", 8736}, {"and", 8743}, {"or", 8744}, {"cap", 8745},
    {"cup", 8746}, {"int", 8747}, {"there4", 8756}, {"sim", 8764}, {"cong", 8773}, {"asymp", 8776},
    {"ne", 8800}, {"equiv", 8801}, {"le", 8804}, {"ge", 8805}, {"sub", 8834}, {"sup", 8835},
    {"nsub", 8836}, {"sube", 8838}, {"supe", 8839}, {"oplus", 8853}, {"otimes", 8855},
    {"perp", 8869}, {"sdot", 8901}, {"lceil", 8968}, {"rceil", 8969}, {"lfloor", 8970},
    {"rfloor", 8971}, {"lang", 9001}, {"rang", 9002}, {"loz", 9674}, {"spades", 9824},
    {"clubs", 9827}, {"hearts", 9829}, {"diams", 9830}, {"apos", 39},
};
// A slip while editing the table, such as a lost or doubled entry, stops the build here.
static_assert(std::size(kEntities) == 253);

// Sorts at compile time, so the table above can stay in any order. The order is by byte value,
// upper case before lower case, which keeps "Alpha" and "alpha" apart.
constexpr std::array<Entity, std::size(kEntities)> SortedEntities() {
  std::array<Entity, std::size(kEntities)> sorted{};
  std::copy(std::begin(kEntities), std::end(kEntities), sorted.begin());
  std::sort(sorted.begin(), sorted.end(),
            [](const Entity& a, const Entity& b) { return a.name < b.name; });
  return sorted;
}
constexpr auto kSortedEntities = SortedEntities();

// A binary search that relies on the ordering of SortedEntities, so both must compare names alike.
// An unknown name gives 0, a code no entry has and AppendUtf8 refuses.
uint32_t EntityCode(std::string_view name) {
  const auto it = std::lower_bound(kSortedEntities.begin(), kSortedEntities.end(), name,
                                   [](const Entity& e, std::string_view n) { return e.name < n; });
  return it != kSortedEntities.end() && it->name == name ? it->code : 0;
}

// A numeric reference's code point, 0 when the name is not one.
uint32_t NumericCode(std::string_view name) {
  if (name.size() < 2 || name[0] != '#') return 0;
  const bool hex = name[1] == 'x' || name[1] == 'X';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  // "#x" without digits is no reference.
  if (digits.empty()) return 0;
  // 64 bits wide so that the limit can be tested after each digit: a value that passed is at most
  // 0xFFFFFFFF, and 16 times that plus 15 still fits. "#x41" gives 4, then 4 * 16 + 1 = 65.
  uint64_t code = 0;
  for (const char c : digits) {
    int value = -1;
    if (c >= '0' && c <= '9') {
      value = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      value = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      value = c - 'A' + 10;
    }
    // One wrong character spoils the whole name; the digits before it are not used.
    if (value < 0) return 0;
    code = code * (hex ? 16 : 10) + static_cast<uint64_t>(value);
    if (code > 0xFFFFFFFFu) return 0;
  }
  return static_cast<uint32_t>(code);
}

// UTF-8 of a code point; false for one that has none (a surrogate, past U+10FFFF, 0).
bool AppendUtf8(std::string& out, uint32_t code) {
  // Tested before anything is written, so `out` is unchanged when false is returned; DecodeText
  // relies on that to copy the "&" instead.
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return true;
}

}  // namespace

// Parses an empty text so that entry 0 exists from the start; the other methods index it without a
// check. The false that an empty text gives is of no interest here.
XmlDocument::XmlDocument() { (void)SetText(std::string()); }

// True only for a text without errors and with exactly one root element. An ill-formed text is
// still kept and can be navigated; only one that is too long is refused, and then the old text,
// table and position stay as they were.
bool XmlDocument::SetText(std::string text) {
  if (text.size() >= kXmlDocumentMaxText) return false;
  m_text = std::move(text);
  // Emptied before Parse, which keeps the first message it notes and would otherwise hold on to
  // one from the previous text.
  m_result.clear();
  Parse();
  const XmlElement& document = m_elements[0];
  return (document.nFlags & kIllFormed) == 0 && document.nFirstChild != 0 &&
         m_elements[document.nFirstChild].nNextSibling == 0;
}

// Appends a new element, whose next link must be 0, in constant time. The first child's
// nPrevSibling points to the last child instead of to nothing: with children 1 and 2, entry 1
// points back to 2; appending 3 links 2 to 3 and makes 1 point back to 3. A walk backwards must
// therefore stop at kFirstChild, not at 0.
void XmlDocument::LinkLast(uint32_t parent, uint32_t element) {
  XmlElement& p = m_elements[parent];
  XmlElement& e = m_elements[element];
  e.nParent = parent;
  if (p.nFirstChild == 0) {
    p.nFirstChild = element;
    e.nFlags |= kFirstChild;
    e.nPrevSibling = element;
    return;
  }
  XmlElement& first = m_elements[p.nFirstChild];
  const uint32_t last = first.nPrevSibling;
  m_elements[last].nNextSibling = element;
  e.nPrevSibling = last;
  first.nPrevSibling = element;
}

void XmlDocument::Parse() {
  // The old position holds indexes into the table about to be dropped.
  m_nParent = m_nMain = m_nChild = 0;
  m_nNodeKind = 0;
  m_elements.clear();
  // Asks for the room of a previous, perhaps much larger, document to be given back.
  m_elements.shrink_to_fit();
  // A guess of one element per 64 bytes, to spare reallocations: 6400 bytes reserve 108 entries.
  // More elements simply make the table grow.
  m_elements.reserve(m_text.size() / 64 + 8);
  // Entry 0, the document; the first element gets number 1.
  m_elements.emplace_back();
  if (m_text.empty()) {
    m_result = "Empty document";
    return;
  }

  // An element whose end tag has not been met. The name is the tokenizer's view into m_text, which
  // stays unchanged throughout the parse.
  struct Open {
    uint32_t element;
    std::string_view name;
  };
  std::vector<Open> open;
  // How many open elements bear each name: an end tag that closes none of them is told at once,
  // without a walk down a stack that may be thousands of elements deep.
  std::unordered_map<std::string_view, uint32_t> openNames;
  const auto current = [&]() { return open.empty() ? 0u : open.back().element; };
  const auto note = [&](std::string message) {
    // The first problem is usually the cause of later ones, so it is the one kept.
    if (m_result.empty()) m_result = std::move(message);
  };
  // The open elements from `first` on are left unended: each keeps its start tag only and its
  // children follow it instead. They are taken from the outermost in: each one's children are
  // then walked once, before the children of the elements inside it join them.
  const auto unendFrom = [&](size_t first, const Node* endTag) {
    // For `<a><b><c/></a>` the end tag leaves "b" unended: "b" shrinks to its start tag, and "c"
    // becomes a child of "a" that follows "b".
    m_elements[0].nFlags |= kIllFormed;
    const Open& innermost = open.back();
    if (endTag) {
      note("End tag '" + Cut50(endTag->name) + "' at offset " + Offset(endTag->nStart + 1) +
           " does not match start tag '" + Cut50(innermost.name) + "' at offset " +
           Offset(m_elements[innermost.element].nStart));
    } else {
      note("Element '" + Cut50(innermost.name) + "' at offset " +
           Offset(m_elements[innermost.element].nStart) + " not ended");
    }
    for (size_t i = first; i < open.size(); ++i) {
      const uint32_t unended = open[i].element;
      XmlElement& e = m_elements[unended];
      e.nLength = e.nStartTagLength;
      e.nEndTagLength = 0;
      e.nFlags |= kUnended;
      // The damage lies in the content, which now belongs to the parent, so the mark moves up with
      // it.
      if (e.nFlags & kContainsIllFormed) {
        e.nFlags &= ~kContainsIllFormed;
        m_elements[e.nParent].nFlags |= kContainsIllFormed;
      }
      const uint32_t firstChild = e.nFirstChild;
      if (firstChild == 0) continue;
      // Read before the splice, as the first child's back link is about to lose its "last child"
      // meaning.
      const uint32_t last = m_elements[firstChild].nPrevSibling;
      const uint32_t parent = e.nParent;
      // Must run before the last child is linked onward, or it would also walk the siblings that
      // follow.
      for (uint32_t c = firstChild; c != 0; c = m_elements[c].nNextSibling) {
        m_elements[c].nParent = parent;
      }
      m_elements[firstChild].nFlags &= ~kFirstChild;
      const uint32_t next = e.nNextSibling;
      e.nFirstChild = 0;
      e.nNextSibling = firstChild;
      m_elements[firstChild].nPrevSibling = unended;
      m_elements[last].nNextSibling = next;
      if (next != 0) {
        m_elements[next].nPrevSibling = last;
      } else {
        // The children now end the parent's list, so the parent's first child has to point back to
        // the new last one. This comes after the links above because that first child may be the
        // unended element itself.
        m_elements[m_elements[parent].nFirstChild].nPrevSibling = last;
      }
    }
    // The counts must match the stack, or a later end tag would be searched for among elements
    // that are gone; the names are read before the stack is cut.
    for (size_t i = first; i < open.size(); ++i) --openNames[open[i].name];
    open.resize(first);
  };

  Tokenizer tokenizer(m_text, 0, m_text.size());
  for (;;) {
    Node node = tokenizer.Next();
    if (node.kind == kEndOfText) break;
    if (node.kind == kStartTag) {
      const auto element = static_cast<uint32_t>(m_elements.size());
      XmlElement& e = m_elements.emplace_back();
      e.nStart = static_cast<uint32_t>(node.nStart);
      e.nStartTagLength = static_cast<uint32_t>(node.nLength);
      LinkLast(current(), element);
      if (node.bEmptyTag) {
        // Complete at once: it is not put on the stack, and its end tag length stays 0, by which
        // GetData and Insert recognise it.
        m_elements[element].nLength = m_elements[element].nStartTagLength;
      } else {
        open.push_back({element, node.name});
        ++openNames[node.name];
      }
    } else if (node.kind == kEndTag) {
      // One more than the stack index of the element to close, so 0 can mean that there is none.
      size_t match = open.size();
      if (match > 0 && open[match - 1].name != node.name) {
        // A count above 0 guarantees that the walk down the stack finds the name before it runs
        // off the bottom.
        const auto named = openNames.find(node.name);
        if (named == openNames.end() || named->second == 0) {
          match = 0;
        } else {
          while (open[match - 1].name != node.name) --match;
        }
      }
      // A stray end tag is recorded and skipped; the open elements stay open.
      if (match == 0) {
        m_elements[0].nFlags |= kIllFormed;
        m_elements[current()].nFlags |= kContainsIllFormed;
        note("No start tag for end tag '" + Cut50(node.name) + "' at offset " +
             Offset(node.nStart));
        continue;
      }
      // Drops the elements opened inside the matching one, which leaves it on top of the stack for
      // the lines below.
      if (open.size() > match) unendFrom(match, &node);
      XmlElement& e = m_elements[open.back().element];
      // From the "<" of the start tag to past the ">" of the end tag: for `<a>x</a>` at offset 0
      // this is 4 + 4 - 0 = 8.
      e.nLength = static_cast<uint32_t>(node.nStart + node.nLength - e.nStart);
      e.nEndTagLength = static_cast<uint32_t>(node.nLength);
      --openNames[open.back().name];
      open.pop_back();
    } else if (node.kind == kError) {
      m_elements[0].nFlags |= kIllFormed;
      m_elements[current()].nFlags |= kContainsIllFormed;
      note(std::move(node.message));
    }
  }
  // Elements still open when the text ends are all treated as unended.
  if (!open.empty()) unendFrom(0, nullptr);
  // Has to wait until here, since unended elements hand their children to other parents.
  SetLevels();

  XmlElement& document = m_elements[0];
  document.nLength = static_cast<uint32_t>(m_text.size());
  if (document.nFirstChild == 0) {
    // These two messages replace whatever was noted during the parse.
    m_result = "No root element";
  } else if (m_elements[document.nFirstChild].nNextSibling != 0) {
    m_result = "Root element has sibling";
  }
}

// One pass is enough, because the parent's level is set before it is needed. The elements at the
// top have level 0, their children 1.
void XmlDocument::SetLevels() {
  // A parent always has a lower number than its children after a parse.
  for (size_t i = 1; i < m_elements.size(); ++i) {
    const uint32_t parent = m_elements[i].nParent;
    m_elements[i].nLevel = parent == 0 ? 0 : m_elements[parent].nLevel + 1;
  }
}

// Gives a view into m_text, valid until the text changes, and an empty one for entry 0 or an index
// out of range. More characters end the name than in the tokenizer: for `<a=b>` this gives "a",
// where the tokenizer reads "a=b".
std::string_view XmlDocument::GetElementName(uint32_t element) const {
  if (element == 0 || element >= m_elements.size()) return {};
  const XmlElement& e = m_elements[element];
  const std::string_view tag = std::string_view(m_text).substr(e.nStart, e.nStartTagLength);
  size_t end = 1;
  while (end < tag.size() && std::strchr(" \t\n\r<>=\\/?!", tag[end]) == nullptr) ++end;
  return tag.substr(1, end - 1);
}

namespace {

// The wanted name may carry a tail that starts with one of the listed characters and is not
// evaluated: "item[2]" and "item/x" both match an element "item", while "items" does not. An empty
// wanted name matches every element.
bool WantedNameMatches(std::string_view wanted, std::string_view name) {
  if (wanted.empty()) return true;
  if (wanted.size() < name.size() || wanted.compare(0, name.size(), name) != 0) return false;
  return wanted.size() == name.size() || std::strchr(" =/[]", wanted[name.size()]) != nullptr;
}

}  // namespace

// Moves the position one level down: main becomes parent, child becomes main. Without a current
// child there is no main element afterwards, so the next FindElem starts at the first child.
bool XmlDocument::IntoElem() {
  if (m_nMain == 0) return false;
  m_nParent = m_nMain;
  m_nMain = m_nChild;
  m_nChild = 0;
  if (m_nMain != 0) m_nNodeKind = 1;
  return true;
}

// The reverse of IntoElem: the element left becomes the current child, so a following
// FindChildElem goes on behind it. False at the top level.
bool XmlDocument::OutOfElem() {
  if (m_nParent == 0) return false;
  m_nChild = m_nMain;
  m_nMain = m_nParent;
  m_nParent = m_elements[m_nParent].nParent;
  if (m_nMain != 0) m_nNodeKind = 1;
  return true;
}

// Searches behind the main element, or from the parent's first child when there is none, so
// repeated calls step through the siblings. The position is unchanged when nothing matches.
bool XmlDocument::FindElem(std::string_view name) {
  uint32_t e = m_nMain != 0 ? m_elements[m_nMain].nNextSibling
                            : m_elements[m_nParent].nFirstChild;
  for (; e != 0; e = m_elements[e].nNextSibling) {
    if (!WantedNameMatches(name, GetElementName(e))) continue;
    m_nMain = e;
    m_nParent = m_elements[e].nParent;
    m_nChild = 0;
    m_nNodeKind = 1;
    return true;
  }
  return false;
}

bool XmlDocument::FindChildElem(std::string_view name) {
  // Without a main element the next one is selected first, and it stays selected even if the
  // search among its children then fails.
  if (m_nMain == 0 && !FindElem()) return false;
  uint32_t e = m_nChild != 0 ? m_elements[m_nChild].nNextSibling
                             : m_elements[m_nMain].nFirstChild;
  for (; e != 0; e = m_elements[e].nNextSibling) {
    if (!WantedNameMatches(name, GetElementName(e))) continue;
    m_nChild = e;
    m_nMain = m_elements[e].nParent;
    m_nParent = m_elements[m_nMain].nParent;
    m_nNodeKind = 1;
    return true;
  }
  return false;
}

void XmlDocument::ResetPos() {
  m_nParent = m_nMain = m_nChild = 0;
  m_nNodeKind = 0;
}

// Lets FindChildElem start again at the first child while the main element stays current.
void XmlDocument::ResetChildPos() {
  m_nChild = 0;
  if (m_nMain != 0) m_nNodeKind = 1;
}

// The decoded text of an element without child elements; one that has children gives an empty
// string. Entry 0 stands for the whole text.
std::string XmlDocument::GetData(uint32_t element) const {
  if (element >= m_elements.size()) return {};
  const XmlElement& e = m_elements[element];
  if (e.nFirstChild != 0) return {};
  size_t begin = 0;
  size_t end = m_text.size();
  if (element != 0) {
    // An empty-element tag or an unended element has no content of its own.
    if (e.nEndTagLength == 0) return {};
    // Widened before adding, so the sum is not made in 32 bits.
    begin = size_t{e.nStart} + e.nStartTagLength;
    end = size_t{e.nStart} + e.nLength - e.nEndTagLength;
    if (end < begin) return {};
  }
  const std::string_view content = std::string_view(m_text).substr(begin, end - begin);
  // Without markup inside, the content is decoded as one piece, blanks included. Below, runs of
  // nothing but blanks between nodes are left out: `a<!--x--> <![CDATA[b]]>` gives "ab".
  if (content.find('<') == std::string_view::npos) return DecodeText(content);
  std::string data;
  Tokenizer tokenizer(m_text, begin, end);
  for (;;) {
    const Node node = tokenizer.Next();
    if (node.kind == kEndOfText) break;
    if (node.kind == kText) {
      data += DecodeText(std::string_view(m_text).substr(node.nStart, node.nLength));
    } else if (node.kind == kCData && node.nLength >= 12) {
      data.append(m_text, node.nStart + 9, node.nLength - 12);
    }
  }
  return data;
}

// For element content only: quotes pass unchanged, so the result does not suit an attribute value.
// Each "&" is encoded, even in an existing reference: "&lt;" becomes "&amp;lt;".
std::string XmlDocument::EncodeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

std::string XmlDocument::DecodeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    // Only the ten characters after the "&" are searched, so a name has at most nine and a lone
    // "&" costs no scan of the rest.
    const size_t semicolon = text.substr(i + 1, 10).find(';');
    if (semicolon == std::string_view::npos) {
      out += '&';
      continue;
    }
    // The position counts from behind the "&", so it is also the length of the name.
    const std::string_view name = text.substr(i + 1, semicolon);
    const uint32_t code = name.size() > 0 && name[0] == '#' ? NumericCode(name) : EntityCode(name);
    if (!AppendUtf8(out, code)) {
      // Copied as it stands, and read on after the "&": what looked like its name may hold
      // a reference of its own.
      out += '&';
      continue;
    }
    // Moves to the semicolon, which the loop's step then passes: for "&lt;" at 0 the position is 2
    // and `i` becomes 3.
    i += semicolon + 1;
  }
  return out;
}

// Adds a sibling right after the main element, or a last child of the parent when there is none,
// and makes it the main element. The position changes only on success.
bool XmlDocument::AddElem(std::string_view name, std::string_view data) {
  uint32_t added = 0;
  if (!Insert(m_nParent, m_nMain, name, data, added)) return false;
  m_nMain = added;
  m_nChild = 0;
  m_nNodeKind = 1;
  return true;
}

// Adds after the current child, or as the last child when none is selected. The main element
// stays, so repeated calls append in order.
bool XmlDocument::AddChildElem(std::string_view name, std::string_view data) {
  if (m_nMain == 0) return false;
  uint32_t added = 0;
  if (!Insert(m_nMain, m_nChild, name, data, added)) return false;
  m_nChild = added;
  return true;
}

void XmlDocument::ShiftFollowing(uint32_t element, uint32_t by) {
  // Everything after an element in the text: its following siblings with all they hold, then
  // those of each of its ancestors.
  for (uint32_t x = element; x != 0; x = m_elements[x].nParent) {
    // The element itself is not moved, nor are its ancestors, which start before the insertion.
    for (uint32_t s = m_elements[x].nNextSibling; s != 0; s = m_elements[s].nNextSibling) {
      uint32_t e = s;
      for (;;) {
        m_elements[e].nStart += by;
        // Goes through the subtree in document order by its links alone, without recursion, so
        // deep nesting uses no stack. Coming back to `s` means all it holds has been shifted.
        if (m_elements[e].nFirstChild != 0) {
          e = m_elements[e].nFirstChild;
          continue;
        }
        while (e != s && m_elements[e].nNextSibling == 0) e = m_elements[e].nParent;
        if (e == s) break;
        e = m_elements[e].nNextSibling;
      }
    }
  }
}

bool XmlDocument::Insert(uint32_t parent, uint32_t after, std::string_view name,
                         std::string_view data, uint32_t& added) {
  if (parent >= m_elements.size() || after >= m_elements.size()) return false;
  // The sibling decides the parent; the one passed in counts only when there is no sibling.
  if (after != 0) parent = m_elements[after].nParent;
  const std::string nameText(name);
  std::string markup;
  if (data.empty()) {
    markup = "<" + nameText + "/>";
  } else {
    markup = "<" + nameText + ">" + EncodeText(data) + "</" + nameText + ">";
  }
  size_t pos = m_text.size();
  size_t removed = 0;
  size_t lead = 0;  // where the new element starts in what is inserted
  std::string insert;
  enum class Parent { kKept, kEmptyTag, kUnended } change = Parent::kKept;
  std::string_view parentName;
  if (after != 0) {
    const XmlElement& a = m_elements[after];
    pos = size_t{a.nStart} + a.nLength;
    size_t next = pos;
    while (next < m_text.size() && XmlDocumentIsBlank(m_text[next])) ++next;
    // Steps over the blanks behind the sibling so that the new element starts on the next line:
    // `<a/>`, line break, `<c/>` gets the new line before `<c/>`. If the blanks lead into text
    // they belong to it, and the element goes directly behind the sibling.
    if (next == m_text.size() || m_text[next] == '<') pos = next;
    insert = markup + "\r\n";
  } else if (parent == 0) {
    insert = markup + "\r\n";
  } else {
    const XmlElement& p = m_elements[parent];
    const size_t contentStart = size_t{p.nStart} + p.nStartTagLength;
    // The end tag takes the name as the tokenizer reads it from the start tag.
    size_t nameEnd = size_t{p.nStart} + 1;
    while (nameEnd < contentStart && !EndsTagName(m_text[nameEnd])) ++nameEnd;
    parentName = std::string_view(m_text).substr(p.nStart + 1, nameEnd - p.nStart - 1);
    if ((p.nFlags & kUnended) != 0 || p.nEndTagLength == 0) {
      // The parent gets an end tag: inserted before the ">" of an unended start tag, in
      // place of the "/" of an empty-element tag.
      change = (p.nFlags & kUnended) != 0 ? Parent::kUnended : Parent::kEmptyTag;
      // The ">" left in place closes the new end tag. `<p/>` is cut at 2, the "/" goes, and ">",
      // line break, `<c/>`, line break, "</p" come in before the old ">". The new element starts 3
      // bytes into that, behind the ">" and the line break.
      pos = contentStart - (change == Parent::kUnended ? 1 : 2);
      removed = change == Parent::kEmptyTag ? 1 : 0;
      insert = ">\r\n" + markup + "\r\n</" + std::string(parentName);
      lead = 3;
    } else {
      const size_t contentEnd = size_t{p.nStart} + p.nLength - p.nEndTagLength;
      pos = contentEnd;
      // Content that was empty gets a line break in front as well, so the new element does not
      // stick to the start tag.
      if (contentEnd == contentStart) {
        insert = "\r\n" + markup + "\r\n";
        lead = 2;
      } else {
        insert = markup + "\r\n";
      }
    }
  }
  // The last point of refusal: up to here nothing has been changed.
  if (m_text.size() - removed + insert.size() >= kXmlDocumentMaxText) return false;
  const auto delta = static_cast<uint32_t>(insert.size() - removed);
  // Taken before the text is replaced, since parentName is a view into it and must not be used
  // afterwards.
  const uint32_t endTagLength = static_cast<uint32_t>(parentName.size() + 3);
  m_text.replace(pos, removed, insert);

  // Done before the new element is linked, or its own offset would be shifted too. With no sibling
  // given, the parent's existing children lie before the insertion and stay put.
  ShiftFollowing(after != 0 ? after : parent, delta);
  // Every element around the new one grows by the net change; entry 0 simply takes the size of the
  // text.
  for (uint32_t a = parent; a != 0; a = m_elements[a].nParent) m_elements[a].nLength += delta;
  m_elements[0].nLength = static_cast<uint32_t>(m_text.size());
  if (change != Parent::kKept) {
    XmlElement& p = m_elements[parent];
    // The start tag lost its "/": `<p/>` of 4 bytes is now `<p>` of 3.
    if (change == Parent::kEmptyTag) p.nStartTagLength -= 1;
    p.nEndTagLength = endTagLength;
    p.nFlags &= ~kUnended;
  }

  added = static_cast<uint32_t>(m_elements.size());
  XmlElement& e = m_elements.emplace_back();
  e.nStart = static_cast<uint32_t>(pos + lead);
  e.nLength = static_cast<uint32_t>(markup.size());
  // The name plus "<", "/" and ">", or plus "<" and ">". Only the sizes of `name` and `data` are
  // used after the replacement, so both may be views into the document's own text.
  e.nStartTagLength = static_cast<uint32_t>(data.empty() ? name.size() + 3 : name.size() + 2);
  e.nEndTagLength = data.empty() ? 0 : static_cast<uint32_t>(name.size() + 3);
  e.nLevel = parent == 0 ? 0 : m_elements[parent].nLevel + 1;
  if (after != 0) {
    e.nParent = parent;
    const uint32_t next = m_elements[after].nNextSibling;
    e.nPrevSibling = after;
    e.nNextSibling = next;
    m_elements[after].nNextSibling = added;
    if (next != 0) {
      m_elements[next].nPrevSibling = added;
    } else {
      // The new element is now the last, and the first child's back link has to say so for
      // LinkLast to find it.
      m_elements[m_elements[parent].nFirstChild].nPrevSibling = added;
    }
  } else {
    LinkLast(parent, added);
  }
  return true;
}
