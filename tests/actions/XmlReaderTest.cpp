/*
 * Tests XmlReader::parse and value lookup on property documents. A lookup finds only VALUE
 * elements that are direct children of a PROPERTIES root, and it returns the first match with its
 * val attribute, or no value when the attribute is absent. Any other lookup fails with a message
 * naming the element, and malformed text fails to parse with an offset message.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/XmlReader.h"

namespace fadewell::test {
namespace {

// The byte-order mark, the declaration and the comment are accepted, and character and entity
// references are decoded into UTF-8. Names match case-sensitively, and an empty name finds
// nothing.
TEST(XmlReader, FindsTheFirstValueOfANameDirectlyUnderProperties) {
    const auto document = XmlReader::parse(
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<PROPERTIES>\n"
        "  <!-- written by the engine -->\n"
        "  <VALUE name=\"Name\" val=\"R&#233;gie &amp; B\"/>\n"
        "  <VALUE name=\"Twice\" val=\"first\"/>\n"
        "  <VALUE name=\"Twice\" val=\"second\"/>\n"
        "  <VALUE name=\"NoVal\"/>\n"
        "  <GROUP><VALUE name=\"Nested\" val=\"1\"/></GROUP>\n"
        "</PROPERTIES>\n");
    ASSERT_TRUE(document) << document.error();
    struct Case {
        const char* name;
        bool found;
        std::optional<std::string> val;
    };
    const Case cases[] = {
        {"Name", true, "R\xC3\xA9gie & B"}, {"Twice", true, "first"},
        {"NoVal", true, std::nullopt},      {"Nested", false, std::nullopt},
        {"name", false, std::nullopt},      {"", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = document->value(c.name);
        ASSERT_EQ(value.ok(), c.found);
        if (c.found) {
            EXPECT_EQ(*value, c.val);
        } else {
            EXPECT_EQ(value.error(),
                      std::string("No VALUE element named \"") + c.name + "\" under PROPERTIES");
        }
    }
}

// Unclosed, mismatched, unterminated and non-XML texts all fail to parse. A document that parses
// but whose root is not PROPERTIES still yields no value.
TEST(XmlReader, ReportsDocumentsItCannotUse) {
    for (const char* text : {"", "<PROPERTIES>", "<PROPERTIES></properties>", "not xml at all",
                             "<PROPERTIES><VALUE name=\"a\" val=\"1></PROPERTIES>"}) {
        SCOPED_TRACE(text);
        const auto document = XmlReader::parse(text);
        ASSERT_FALSE(document);
        EXPECT_THAT(document.error(), ::testing::StartsWith("XML parse error at offset "));
    }
    const auto other = XmlReader::parse("<SETTINGS><VALUE name=\"a\" val=\"1\"/></SETTINGS>");
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->value("a"));
}

}  // namespace
}  // namespace fadewell::test
