// A body read as UTF-8 text while it arrives, in pieces cut anywhere, with the text that
// QString::fromUtf8 gives for the whole body: U+FFFD for every invalid sequence, a byte-order
// mark dropped only at the very start. A page is then held once, as text, instead of as its
// bytes and then as their text.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace stashwick {

class Utf8Collector {
public:
    void append(QByteArrayView bytes);
    // The text of everything appended, once all of it has been.
    QString take();

private:
    // Decodes whole sequences alone, each piece without memory of the one before: a piece
    // never ends inside a sequence that the next piece could complete.
    void decode(QByteArrayView bytes);

    QString m_text;
    QByteArray m_piece;   // the bytes held back from the last piece, then the next piece
    bool m_begun = false; // whether a piece has been decoded, so that a mark is text
};

} // namespace stashwick
