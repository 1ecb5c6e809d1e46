// A value of a JSON document that a page carries, read where a value of the wrong type
// counts as absent rather than as an error: a page's JSON is never trusted. A document is
// parsed once, in one pass, into a form that is walked in place; Qt's tree is never built
// of it, since Qt's parser takes time that grows with the square of a deeply nested
// document. A value keeps its document alive.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <optional>
#include <simdjson.h>
#include <string_view>

namespace stashwick {

class PageValue {
public:
    // The top-level value of a JSON text; nothing when the text is no JSON document, nests
    // deeper than 1024 levels or holds an integer beyond 64 bits.
    static std::optional<PageValue> parse(QStringView json);

    // The object at `path` below the first value that has one, in the documents given (each
    // read as parse reads it, one that is no document skipped). The documents are searched
    // in order, each depth first, elements and members in the order written; with `marker`,
    // only values inside an array whose first element is the text `marker` (that array
    // included) count. Each document is walked once, however deep marked arrays nest.
    static std::optional<PageValue> firstObjectAt(const QList<QStringView> &documents, std::string_view path,
                                                  std::string_view marker = {});

    // Members of an object; where an object names a member twice, the later one counts.
    bool has(std::string_view key) const; // of any type, null included
    std::optional<PageValue> member(std::string_view key) const;
    std::optional<PageValue> object(std::string_view key) const;
    std::optional<QString> string(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    // Lists count only when every element has the type.
    std::optional<QList<PageValue>> objects(std::string_view key) const;
    std::optional<QStringList> strings(std::string_view key) const;

    // The value at a dotted path such as "items.0.user": a piece of digits indexes an array,
    // any other piece names a member. Nothing when any step is missing or of the wrong type.
    std::optional<PageValue> at(std::string_view path) const;

    // This value itself, when it has the type.
    bool isObject() const;
    std::optional<QString> asString() const;
    // A number with a whole value that fits in 64 bits.
    std::optional<std::int64_t> asInteger() const;
    std::optional<double> asNumber() const;

private:
    // The parser holds the document's parsed form; values point into it.
    using Document = simdjson::dom::parser;
    PageValue(std::shared_ptr<const Document> document, simdjson::dom::element element)
        : m_document(std::move(document)), m_element(element)
    {
    }

    std::shared_ptr<const Document> m_document;
    simdjson::dom::element m_element;
};

} // namespace stashwick
