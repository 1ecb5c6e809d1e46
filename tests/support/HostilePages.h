// Pages built to cost the page resolvers as much as a page can: the shapes under which a
// resolver's time once grew faster than the page. Each page touches what every resolver
// looks for (script data blocks and their markers, meta and video tags, the embedded
// strings), so one page serves every service. Tests take them at a few hundred kilobytes,
// the resolvers benchmark at 5 MB.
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
};

inline constexpr std::array kShapes = {Shape::DeepNesting, Shape::WideBlock, Shape::ManyMarkers,
                                       Shape::UnclosedStrings};

const char *name(Shape shape);

// A page of about `characters` characters (all ASCII, so as many bytes), never much more.
// It names no video: whatever a test appends after it is the page's only genuine part.
QString page(Shape shape, qsizetype characters);

} // namespace stashwick::HostilePages
