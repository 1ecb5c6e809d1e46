#include "core/SimdjsonStages.h"

#include "platform/PageAdvice.h"

namespace stashwick {

// The members used here were read in simdjson 3.0's headers: the parser's `doc` and
// `implementation`, and the implementation's `stage1`, `structural_indexes` and
// `n_structural_indexes`. Check them against a new version's before allowing it here.
static_assert(simdjson::SIMDJSON_VERSION_MAJOR == 3 && simdjson::SIMDJSON_VERSION_MINOR == 0,
              "core/SimdjsonStages.cpp was written for simdjson 3.0: check its uses of simdjson's "
              "internals against this version before allowing it");

namespace {

// The least simdjson 3.0 allocates for `length` bytes of text, each buffer.
std::size_t structuralIndexBytes(std::size_t length)
{
    return length * sizeof(std::uint32_t);
}

std::size_t tapeBytes(std::size_t length)
{
    return length * sizeof(std::uint64_t);
}

std::size_t stringBufferBytes(std::size_t length)
{
    return 5 * length / 3;
}

} // namespace

simdjson::error_code parseWithLargePages(simdjson::dom::parser &parser, std::string_view text, std::size_t maxDepth,
                                         simdjson::dom::element &root)
{
    const std::size_t length = text.size();
    if (const auto error = allocateWithDocument(parser, length, maxDepth))
        return error;
    const std::uint32_t *structuralIndexes = parser.implementation->structural_indexes.get();
    adviseHugePages(structuralIndexes, structuralIndexBytes(length));
    adviseHugePages(parser.doc.tape.get(), tapeBytes(length));
    adviseHugePages(parser.doc.string_buf.get(), stringBufferBytes(length));
    const auto error = parser.parse(text.data(), length, false).get(root);
    // The next parse writes them before it reads them.
    releaseWholePages(structuralIndexes, structuralIndexBytes(length));
    return error;
}

simdjson::error_code allocateWithDocument(simdjson::dom::parser &parser, std::size_t capacity, std::size_t maxDepth)
{
    if (const auto error = parser.allocate(capacity, maxDepth))
        return error;
    return parser.doc.allocate(capacity);
}

bool StructuralIndexes::find(std::string_view text)
{
    m_indexes = {};
    const std::size_t length = text.size();
    // The first stage keeps no nesting: any depth allocates what it needs.
    if (m_parser.allocate(length) != simdjson::SUCCESS)
        return false;
    simdjson::internal::dom_parser_implementation &stages = *m_parser.implementation;
    adviseHugePages(stages.structural_indexes.get(), structuralIndexBytes(length));
    if (stages.stage1(reinterpret_cast<const std::uint8_t *>(text.data()), length, simdjson::stage1_mode::regular) !=
        simdjson::SUCCESS)
        return false;
    m_indexes = std::span<const std::uint32_t>(stages.structural_indexes.get(), stages.n_structural_indexes);
    return true;
}

} // namespace stashwick
