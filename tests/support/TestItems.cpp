/*
 * Copies a test's chosen fields into a saved item, filling in the id and link where the test gave
 * none.
 */
#include "tests/support/TestItems.h"

namespace stashwick::test {

SavedItem savedItem(const TestItem &fields)
{
    // Settled once, before the item is built, so that the item's id and its default local link
    // name the same UUID.
    const QUuid id = fields.id.value_or(QUuid::createUuid());
    return SavedItem({.id = id,
                      .source = fields.source.value_or(SourceLink::local(id)),
                      .kind = fields.kind,
                      .creator = fields.creator,
                      .caption = fields.caption,
                      .duration = fields.duration,
                      .width = fields.width,
                      .height = fields.height,
                      .byteCount = fields.byteCount,
                      .photoNames = fields.photoNames,
                      .audioName = fields.audioName,
                      .createdAt = fields.createdAt});
}

} // namespace stashwick::test
