// The library file reader's uses of simdjson beyond its public interface: its buffers
// allocated ahead of a parse, and its first stage run alone. They reach members that
// simdjson 3 declares public but does not mean for common use, and a release may change
// them without a word; this is the only file that touches them, and SimdjsonStages.cpp
// refuses to build against a version they were not checked on.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace stashwick {

// The DOM parse of `text`, which must be followed by SIMDJSON_PADDING readable bytes, its
// buffers allocated before it writes them so that they can be advised to take large
// pages. The structural indexes only lead the parse to its tape: their pages go back once
// it is done, so that they are not held while the caller reads the document.
simdjson::error_code parseWithLargePages(simdjson::dom::parser &parser, std::string_view text, std::size_t maxDepth,
                                         simdjson::dom::element &root);

// Allocates the parser and its document for texts of up to `capacity` bytes. A parse
// alone allocates the document anew for each text larger than any before; a parser that
// reads many small texts would allocate it again and again.
simdjson::error_code allocateWithDocument(simdjson::dom::parser &parser, std::size_t capacity, std::size_t maxDepth);

// simdjson's first stage alone: where the structural characters of a text lie, without
// building its tape.
class StructuralIndexes {
public:
    // Runs the stage over `text`, which must be followed by SIMDJSON_PADDING readable bytes.
    // False when it fails: empty text, text that is not UTF-8, a string left open.
    bool find(std::string_view text);

    // Ascending offsets in the text of every '{', '}', '[', ']', ',' and ':' outside
    // strings, of the opening quote of every string and of the first character of every
    // other value; valid until the next find.
    std::span<const std::uint32_t> indexes() const { return m_indexes; }

private:
    simdjson::dom::parser m_parser;
    std::span<const std::uint32_t> m_indexes;
};

} // namespace stashwick
