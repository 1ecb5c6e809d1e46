// Pages built to cost the page resolvers as much as a page can: the shapes under which a
// resolver's time once grew faster than the page, each family of shapes at a few piece
// sizes, depths and marker places, so that no one page is what the resolvers are tuned to.
// Each page touches what every resolver looks for (script data blocks and their markers,
// meta and video tags, the embedded strings), so one page serves every service. Tests take
// them at a few hundred kilobytes, the resolvers benchmark at 5 MB. The address shapes reach
// past the scanners into the address code: parsing, resolving against the page, removing dot
// segments, percent-encoding and the JSON strings' escapes.
#pragma once

#include <QString>
#include <array>

namespace stashwick::HostilePages {

enum class Shape {
    // Data-block arrays nested as deep as a JSON parser takes, every level marked as a
    // prefetched stream and holding its share of the page, none holding a post.
    DeepNesting,
    // One data block of the whole page's size: an object with a great many members, each a
    // short array.
    WideBlock,
    // Every marker a resolver searches for, over and over: data blocks, unclosed tags,
    // string openers and stray "[".
    ManyMarkers,
    // Strings that open and never close, in tags, in data blocks and in embedded texts.
    UnclosedStrings,

    // A data block holding one object of a great many members, inside a prefetched-stream
    // entry where a post page keeps its media record: short members, long members, and the
    // marked entry only after the wide object.
    WideScriptObject,
    WideScriptObjectLongMembers,
    WideScriptObjectMarkedLast,
    // Balanced arrays in the rehydration document, where a short-form post keeps its
    // bitrates: many shallow ones, fewer that nest as deep as a JSON parser takes, and ones
    // nesting deeper than that behind half a page of plain markup.
    ShallowArraysAfterRehydration,
    DeepArraysAfterRehydration,
    TooDeepArraysAfterPlainMarkup,
    // A thread's data block whose lists of thread items are a great many items long, none
    // of them the first item's post: one edge of short items, many edges of long ones.
    WideThreadItems,
    ManyEdgesOfLongThreadItems,
    // The embed page's context string with escapes that never let it close, and one that
    // closes only at the page's end on a document that never ends.
    UnclosedContextEscapes,
    ContextClosingAtTheEnd,
    // A short-form video whose bitrate list and a thread's versions list run the length of
    // the page, no address in them "https": one address an entry, and many.
    WideBitrateList,
    WideBitrateListLongEntries,
    // Data blocks of arrays opened and never closed: one block of bare "[", one of marked
    // prefetched-stream arrays, and many blocks each opening more than a parser takes.
    DeepOpenArrays,
    DeepOpenMarkedArrays,
    ManyBlocksOfDeepOpenArrays,
    // Objects nested level after level along the paths the readers look down, each level
    // stopping one step short of a record: prefetched-stream entries with their filler
    // spread over the levels or all after them, and a thread's edges.
    DeepMarkerObjects,
    DeepMarkerObjectsFilledLast,
    DeepThreadEdges,
    // Addresses as long as the page allows, in each place a resolver takes a video's address
    // from (open-graph tags and video elements relative to the page, data blocks' strings
    // absolute and escaped), each refused only by a space in its last characters, so that
    // the address code reads it whole: made of a great many "/.." segments, of non-ASCII
    // text, of escapes (percent escapes, broken ones among them), of one long query, of
    // one long fragment, of dot segments written as escapes ("/%2e%2e", and in every mix of
    // letter case and plain dots), and of marks that are escaped one by one between letters.
    AddressOfManySegments,
    AddressOfNonAsciiText,
    AddressOfEscapes,
    AddressWithLongQuery,
    AddressWithLongFragment,
    AddressOfEscapedDotSegments,
    AddressOfMixedCaseEscapedDots,
    AddressOfMarks,
};

inline constexpr std::array kShapes = {
    Shape::DeepNesting,
    Shape::WideBlock,
    Shape::ManyMarkers,
    Shape::UnclosedStrings,
    Shape::WideScriptObject,
    Shape::WideScriptObjectLongMembers,
    Shape::WideScriptObjectMarkedLast,
    Shape::ShallowArraysAfterRehydration,
    Shape::DeepArraysAfterRehydration,
    Shape::TooDeepArraysAfterPlainMarkup,
    Shape::WideThreadItems,
    Shape::ManyEdgesOfLongThreadItems,
    Shape::UnclosedContextEscapes,
    Shape::ContextClosingAtTheEnd,
    Shape::WideBitrateList,
    Shape::WideBitrateListLongEntries,
    Shape::DeepOpenArrays,
    Shape::DeepOpenMarkedArrays,
    Shape::ManyBlocksOfDeepOpenArrays,
    Shape::DeepMarkerObjects,
    Shape::DeepMarkerObjectsFilledLast,
    Shape::DeepThreadEdges,
    Shape::AddressOfManySegments,
    Shape::AddressOfNonAsciiText,
    Shape::AddressOfEscapes,
    Shape::AddressWithLongQuery,
    Shape::AddressWithLongFragment,
    Shape::AddressOfEscapedDotSegments,
    Shape::AddressOfMixedCaseEscapedDots,
    Shape::AddressOfMarks,
};

inline constexpr std::array kAddressShapes = {
    Shape::AddressOfManySegments,         Shape::AddressOfNonAsciiText,   Shape::AddressOfEscapes,
    Shape::AddressWithLongQuery,          Shape::AddressWithLongFragment, Shape::AddressOfEscapedDotSegments,
    Shape::AddressOfMixedCaseEscapedDots, Shape::AddressOfMarks,
};

const char *name(Shape shape);

// A page of about `characters` characters (all ASCII, so as many bytes, but for the
// addresses of non-ASCII text), never much more.
// It names no video: whatever a test appends after it is the page's only genuine part.
QString page(Shape shape, qsizetype characters);

// The address an address shape is made of, of about `characters` characters, relative to the
// page and without the end that refuses it: what a page that names such a video hands over.
QString acceptedAddress(Shape shape, qsizetype characters);

} // namespace stashwick::HostilePages
