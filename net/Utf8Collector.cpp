#include "net/Utf8Collector.h"

#include <QStringDecoder>
#include <utility>

namespace stashwick {
namespace {

// Where `bytes` may be cut: before a last lead byte whose sequence could still go on.
qsizetype wholeSequencesEnd(QByteArrayView bytes)
{
    const qsizetype end = bytes.size();
    for (qsizetype at = end - 1; at >= 0 && at >= end - 4; --at) {
        const auto byte = uchar(bytes[at]);
        if ((byte & 0xC0) == 0x80)
            continue;
        return byte < 0xC0 ? end : at;
    }
    return end;
}

} // namespace

void Utf8Collector::append(QByteArrayView bytes)
{
    m_piece.append(bytes);
    const qsizetype end = wholeSequencesEnd(m_piece);
    decode(QByteArrayView(m_piece).first(end));
    m_piece.remove(0, end);
}

QString Utf8Collector::take()
{
    decode(std::exchange(m_piece, QByteArray()));
    return std::exchange(m_text, QString());
}

void Utf8Collector::decode(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    QStringDecoder decoder(QStringDecoder::Utf8,
                           m_begun ? QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom
                                   : QStringDecoder::Flag::Stateless);
    m_begun = true;
    // No byte gives more than one UTF-16 unit, and a four-byte sequence gives two.
    const qsizetype start = m_text.size();
    m_text.resize(start + bytes.size());
    const QChar *end = decoder.appendToBuffer(m_text.data() + start, bytes);
    m_text.resize(end - m_text.constData());
}

} // namespace stashwick
