// Reading "library.json". simdjson parses it, several times faster than QJsonDocument;
// QJsonDocument stays the reference and reads whatever simdjson does not take as it would
// (a file it cannot parse, a zero or subnormal number written with a fraction or an
// exponent, text starting with a byte order mark, a deep nesting), so that a file reads
// the same either way: an item alone where only the item holds such a value, else the
// whole file. Members a newer version nested deeper than the reference reads are
// dropped from the records that hold them (TooDeepMembers.h), which keeps those records.
#pragma once

#include "core/LibrarySnapshot.h"
#include "platform/Cancellation.h"

#include <QByteArray>
#include <QList>

namespace stashwick {

// Where an item's text lies in a file, as bytes from its start.
struct ItemTextSpan {
    qint64 offset = 0;
    qint64 length = 0; // none when 0

    friend bool operator==(const ItemTextSpan &, const ItemTextSpan &) = default;
};

// Throws LibraryError UnsupportedVersion for another version and CorruptLibrary for
// anything that breaks a reading rule. Contents handed over (moved in, held nowhere else)
// are given back as the items are read from them. `itemSpans`, when given, receives where
// each item's text lies in `contents`, or nothing when the file was not read item by item.
// Throws CancelledError once `cancellation` is cancelled while the items are read.
LibrarySnapshot readLibraryFile(QByteArray contents, QList<ItemTextSpan> *itemSpans = nullptr,
                                const CancellationToken &cancellation = {});

// The reference reader alone.
LibrarySnapshot readLibraryFileWithQt(const QByteArray &contents);

} // namespace stashwick
