// SPDX-License-Identifier: MIT
// XmlTree: expat's callbacks building the tree, with the limits that bound what a hostile document can
// claim. [any-thread]: one tree per call.
#include "CoreFoundation/CFXmlTree.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qcf {

// The whole parse runs here, leaving either a tree in nodes_ or a reason in error_. The budget
// caps character data, including text from expanded entities, in proportion to the input.
XmlTree::XmlTree(std::string_view bytes) : budget_(2 * bytes.size() + kTextAllowance) {
    // The document takes index 0, so no later node can have it; add uses 0 for a refusal and text_
    // uses it for no open run.
    nodes_.emplace_back();
    open_.push_back(kDocument);
    // Namespace processing, so that an element is known by its local name whatever its prefix.
    XML_Parser parser = XML_ParserCreateNS(nullptr, kNamespaceSeparator);
    if (parser == nullptr) {
        error_ = "out of memory";
        return;
    }
    parser_ = parser;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &XmlTree::onStart, &XmlTree::onEnd);
    XML_SetCharacterDataHandler(parser, &XmlTree::onText);
    XML_SetCommentHandler(parser, &XmlTree::onComment);
    XML_SetProcessingInstructionHandler(parser, &XmlTree::onInstruction);
    XML_SetEntityDeclHandler(parser, &XmlTree::onEntityDeclaration);
    XML_SetSkippedEntityHandler(parser, &XmlTree::onSkippedEntity);
    // The external document type (Apple's DTD on the web) is never fetched nor read: no parameter
    // entity parsing and no external entity handler.
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

    std::size_t offset = 0;
    bool ok = true;
    // The body runs at least once, so empty input still reaches expat as a final chunk and is
    // reported as an error. Chunks also keep each length within the int that XML_Parse takes.
    do {
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - offset, kChunk);
        const bool last = offset + chunk == bytes.size();
        ok = XML_Parse(parser, bytes.data() + offset, static_cast<int>(chunk), last) == XML_STATUS_OK;
        offset += chunk;
    } while (ok && offset < bytes.size());
    // A reason recorded by stop is kept, since expat itself would only say that parsing was
    // aborted.
    if (!ok && error_.empty()) {
        errorLine_ = XML_GetCurrentLineNumber(parser);
        const XML_Error code = XML_GetErrorCode(parser);
        if (code == XML_ERROR_AMPLIFICATION_LIMIT_BREACH)
            error_ = kTooMuchText;
        else
            error_ = XML_ErrorString(code) != nullptr ? XML_ErrorString(code) : "malformed XML";
    }
    // The document has no end tag to close it, so it is marked closed only once all input has
    // parsed.
    if (ok) nodes_[kDocument].closed = true;
    XML_ParserFree(parser);
    parser_ = nullptr;
}

void XmlTree::stop(const std::string& why) {
    // The first reason wins. Expat may deliver a few more callbacks after being stopped, so
    // handlers must tolerate late calls.
    if (!error_.empty()) return;
    error_ = why;
    errorLine_ = XML_GetCurrentLineNumber(parser_);
    XML_StopParser(parser_, XML_FALSE);
}

std::size_t XmlTree::add(bool element, std::string text) {
    if (nodes_.size() >= kMaxNodes) {
        stop("more than " + std::to_string(kMaxNodes) + " elements and runs of text");
        return 0;
    }
    const std::size_t index = nodes_.size();
    // Growing nodes_ can move every node, so links are kept as indexes and no Node reference may
    // be held across a call to add.
    Node& n = nodes_.emplace_back();
    n.element = element;
    n.text = std::move(text);
    n.line = XML_GetCurrentLineNumber(parser_);
    nodes_[open_.back()].children.push_back(index);
    return index;
}

bool XmlTree::isWhiteSpace(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

void XmlTree::dropLayout(std::size_t parent, bool beforeElement) {
    std::vector<std::size_t>& children = nodes_[parent].children;
    // Only a trailing run of white space can be layout; other text stays.
    if (children.empty() || nodes_[children.back()].element || !isWhiteSpace(nodes_[children.back()].text))
        return;
    // At an end tag the blank run goes only if an element comes before it. In an element holding
    // nothing but blanks, the blanks are its value and stay.
    if (!beforeElement && (children.size() < 2 || !nodes_[children[children.size() - 2]].element)) return;
    children.pop_back();
    // The run is the newest node, as nothing was added after it, so removing the last one shifts
    // no index.
    nodes_.pop_back();
}

void XMLCALL XmlTree::onStart(void* data, const XML_Char* name, const XML_Char**) {
    XmlTree& t = self(data);
    if (t.stopped()) return;
    t.endText();
    if (t.open_.size() >= kMaxOpen) {
        t.stop("nested more than " + std::to_string(kMaxPropertyListDepth) + " levels deep");
        return;
    }
    // Must come before add, while the blank run is still the last node.
    t.dropLayout(t.open_.back(), true);
    // Expat joins namespace and local name with the separator; a name without a namespace has none
    // and is used whole.
    const char* local = std::strrchr(name, kNamespaceSeparator);
    try { // an exception must not unwind through expat's C frames
        const std::size_t index = t.add(true, local != nullptr ? local + 1 : name);
        // After a refusal the element is not opened; the parse is already stopping.
        if (index != 0) t.open_.push_back(index);
    } catch (const std::bad_alloc&) {
        t.stop("out of memory");
    }
}

void XMLCALL XmlTree::onEnd(void* data, const XML_Char*) {
    XmlTree& t = self(data);
    if (t.stopped()) return;
    t.endText();
    t.dropLayout(t.open_.back(), false);
    // Expat checks that tags match, so the innermost open node is the one ending here.
    Node& n = t.nodes_[t.open_.back()];
    n.closed = true;
    n.endLine = XML_GetCurrentLineNumber(t.parser_);
    t.open_.pop_back();
}

void XMLCALL XmlTree::onText(void* data, const XML_Char* s, int length) {
    XmlTree& t = self(data);
    if (t.stopped()) return;
    const auto size = static_cast<std::size_t>(length);
    // Compared before subtracting, because the unsigned budget would wrap round.
    if (size > t.budget_) {
        t.stop(kTooMuchText);
        return;
    }
    t.budget_ -= size;
    try {
        // Expat may deliver one run in pieces, such as around the reference in "a&amp;b"; text_
        // remembers the node so that they join into "a&b".
        if (t.text_ == 0) t.text_ = t.add(false, {});
        if (t.text_ != 0) t.nodes_[t.text_].text.append(s, size);
    } catch (const std::bad_alloc&) {
        t.stop("out of memory");
    }
}

void XMLCALL XmlTree::onEntityDeclaration(void* data, const XML_Char* name, int parameter, const XML_Char*,
                                          int, const XML_Char*, const XML_Char* systemId, const XML_Char*,
                                          const XML_Char*) {
    XmlTree& t = self(data);
    // Internal general entities pass both tests and are left for expat to expand, with their text
    // charged to the budget in onText.
    if (parameter != 0)
        t.stop("the document type declares the parameter entity \"" + std::string(name) +
               "\"; such entities are not read");
    else if (systemId != nullptr)
        t.stop("the document type declares the external entity \"" + std::string(name) +
               "\"; external entities are not read");
}

void XMLCALL XmlTree::onSkippedEntity(void* data, const XML_Char* name, int) {
    // With an external document type left unread, expat skips an unknown entity instead of
    // failing, and its text would silently go missing from the value.
    self(data).stop("the entity &" + std::string(name) + "; is not declared");
}

} // namespace qcf
