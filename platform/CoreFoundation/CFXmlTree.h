// SPDX-License-Identifier: MIT
// XmlTree: an XML document read by expat into a tree, the first stage of reading a property list.
// [any-thread]: each tree is built and read by one thread.
#pragma once

#include "CoreFoundation/CFPropertyListDepth.h"

#include <expat.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qcf {

// The document as expat saw it: elements and runs of text in document order, each with its line. A tree is
// built first and walked after, so that the walk can recurse without holding the parser; nodes live in one
// vector (indices for children), so that neither building nor freeing recurses however deep the input is.
// When the input is malformed or over a limit, the tree holds what came before the fault, the nodes still
// open stay marked open, and the walk reports the fault where it reaches that point: a value before the
// fault is still judged first, as a streaming reader would.
class XmlTree {
  public:
    struct Node {
        bool element = false;
        bool closed = false;
        std::string text;     // an element's local name, or a run of text
        XML_Size line = 0;    // an element's start tag; where a run of text starts
        XML_Size endLine = 0; // an element's end tag
        std::vector<std::size_t> children;
    };

    static constexpr std::size_t kDocument = 0; // its children are the top-level elements

    explicit XmlTree(std::string_view bytes);

    const Node& node(std::size_t i) const { return nodes_[i]; }
    // Why the tree ends early, and where; empty when the whole document was read.
    const std::string& error() const { return error_; }
    XML_Size errorLine() const { return errorLine_; }

  private:
    static constexpr XML_Char kNamespaceSeparator = '\x01';
    static constexpr std::size_t kChunk = std::size_t{1} << 28;
    // Elements and runs of text a document may hold; far beyond any real property list, and a bound on the
    // memory a hostile one can claim.
    static constexpr std::size_t kMaxNodes = std::size_t{1} << 20;
    // Text beyond what the bytes themselves can make (a byte may become two in UTF-8) comes only from
    // entities: a little is allowed, exponential expansion is refused.
    static constexpr std::size_t kTextAllowance = std::size_t{1} << 20;
    static constexpr const char* kTooMuchText = "the entities expand to too much text";
    // Open elements beyond the reader's own depth limit need not be kept: the walk stops before them.
    static constexpr std::size_t kMaxOpen = static_cast<std::size_t>(kMaxPropertyListDepth) + 3;

    static XmlTree& self(void* data) { return *static_cast<XmlTree*>(data); }

    void stop(const std::string& why);

    bool stopped() const { return !error_.empty(); }

    std::size_t add(bool element, std::string text);

    // Ends the run of text being gathered: markup follows it.
    void endText() { text_ = 0; }

    static bool isWhiteSpace(const std::string& text);

    // White space beside an element is layout, never a value: it is dropped, which halves the nodes of an
    // indented document. Only a leaf's text is kept whole (a <string> of spaces). The last child of the
    // innermost open element is always the newest node, so it goes from the node store as well.
    void dropLayout(std::size_t parent, bool beforeElement);

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char**);

    static void XMLCALL onEnd(void* data, const XML_Char*);

    static void XMLCALL onText(void* data, const XML_Char* s, int length);

    static void XMLCALL onComment(void* data, const XML_Char*) { self(data).endText(); }
    static void XMLCALL onInstruction(void* data, const XML_Char*, const XML_Char*) { self(data).endText(); }

    // A document may name text of its own in its internal subset (Apple's tools never do); it may not reach
    // for a file or an address, nor declare parameter entities.
    static void XMLCALL onEntityDeclaration(void* data, const XML_Char* name, int parameter, const XML_Char*,
                                            int, const XML_Char*, const XML_Char* systemId, const XML_Char*,
                                            const XML_Char*);

    // An entity declared nowhere we read (in the external document type, perhaps): its text would be lost.
    static void XMLCALL onSkippedEntity(void* data, const XML_Char* name, int);

    XML_Parser parser_ = nullptr;
    std::vector<Node> nodes_;
    std::vector<std::size_t> open_; // the elements open at the parser's position, the document first
    std::size_t text_ = 0;          // the run of text being gathered, or 0
    std::size_t budget_;            // bytes of text still allowed
    std::string error_;
    XML_Size errorLine_ = 1;
};

} // namespace qcf
