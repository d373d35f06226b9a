/*
 * Wraps a pugixml document behind a pointer to a privately defined struct, so the header needs no
 * pugixml. parse builds the document once, and value searches it on each call. Parse failures and
 * missing elements become Error values with readable descriptions rather than exceptions.
 */
#include "support/XmlReader.h"

#include <cstring>

#include <pugixml.hpp>

#include "support/Text.h"

namespace fadewell {

// Defining the struct here keeps pugi::xml_document an incomplete type for users of the header.
struct XmlReader::Document {
    pugi::xml_document xml;
};

XmlReader::XmlReader(std::unique_ptr<Document> document) : document_(std::move(document)) {}
// These are defaulted here, where Document is complete, because unique_ptr needs the full type to
// destroy it.
XmlReader::XmlReader(XmlReader&&) noexcept = default;
XmlReader& XmlReader::operator=(XmlReader&&) noexcept = default;
XmlReader::~XmlReader() = default;

Result<XmlReader> XmlReader::parse(std::string_view text) {
    auto document = std::make_unique<Document>();
    // The text is copied by pugixml; the view need not outlive the call. The engine writes
    // UTF-8, and a stray byte order mark or declaration is handled by the parser.
    const pugi::xml_parse_result result = document->xml.load_buffer(
        text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        // The offset is the position in `text` where parsing stopped, which helps locate the fault
        // in the engine's file.
        return Error{cat("XML parse error at offset ", static_cast<long long>(result.offset), ": ",
                         result.description())};
    }
    return XmlReader(std::move(document));
}

Result<std::optional<std::string>> XmlReader::value(std::string_view name) const {
    const pugi::xml_node top = document_->xml.document_element();
    // A null node has an empty name, and the `!top` check catches a document with no element at
    // all.
    if (!top || std::strcmp(top.name(), "PROPERTIES") != 0) {
        return Error{
            cat("No PROPERTIES element at the top of the document (looking for \"", name, "\")")};
    }
    // Only direct VALUE children are visited, in document order, so the first match wins and
    // deeper elements are ignored.
    for (const pugi::xml_node element : top.children("VALUE")) {
        const pugi::xml_attribute key = element.attribute("name");
        if (!key || std::string_view(key.value()) != name) {
            continue;
        }
        const pugi::xml_attribute val = element.attribute("val");
        if (!val) {
            // An element without `val` yields a successful Result holding nullopt, which sets it
            // apart from the Error for a missing element.
            return std::optional<std::string>{};
        }
        return std::optional<std::string>{val.value()};
    }
    return Error{cat("No VALUE element named \"", name, "\" under PROPERTIES")};
}

}  // namespace fadewell
