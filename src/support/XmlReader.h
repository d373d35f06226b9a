#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/Result.h"

namespace fadewell {

// A parsed XML document of the shape the mixer engine writes its preferences in: a top element
// `PROPERTIES` holding `VALUE` elements, each with the attributes `name` and `val`.
class XmlReader {
  public:
    // Parses a whole document from text. An Error describes where and why it is not well-formed.
    static Result<XmlReader> parse(std::string_view text);

    XmlReader(XmlReader&&) noexcept;
    XmlReader& operator=(XmlReader&&) noexcept;
    ~XmlReader();

    // The `val` attribute of the first `VALUE` element under `PROPERTIES` whose `name` attribute
    // equals `name`; nullopt when that element has no `val`. An Error when there is no such
    // element (or the top element is not `PROPERTIES`).
    Result<std::optional<std::string>> value(std::string_view name) const;

  private:
    struct Document;
    explicit XmlReader(std::unique_ptr<Document> document);

    std::unique_ptr<Document> document_;
};

}  // namespace fadewell
