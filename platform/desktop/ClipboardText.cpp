#include "platform/desktop/ClipboardText.h"

#include <QMimeData>
#include <QStringDecoder>

namespace stashwick::clipboard_text {

namespace {

// A text type's place in the order of preference; lower is better.
enum class Rank { Utf8, X11Utf8, Plain, OtherCharset, X11Any, X11Latin1, None };

// The character set a "text/plain" type names (lower case, empty for none); none for a type
// that is not plain text or carries other parameters.
std::optional<QString> plainTextCharset(const QString &type)
{
    const QStringList parts = type.split(QLatin1Char(';'));
    if (parts.first().trimmed().compare(QLatin1String("text/plain"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (parts.size() == 1)
        return QString();
    const QString parameter = parts.at(1).trimmed();
    if (parts.size() > 2 || !parameter.startsWith(QLatin1String("charset="), Qt::CaseInsensitive))
        return std::nullopt;
    return parameter.mid(8).trimmed().remove(QLatin1Char('"')).toLower();
}

bool isUtf8(const QString &charset)
{
    // ASCII is UTF-8 as it stands.
    return charset == QLatin1String("utf-8") || charset == QLatin1String("utf8") ||
           charset == QLatin1String("us-ascii");
}

Rank rankOf(const QString &type)
{
    if (type == QLatin1String("UTF8_STRING"))
        return Rank::X11Utf8;
    if (type == QLatin1String("TEXT"))
        return Rank::X11Any;
    if (type == QLatin1String("STRING"))
        return Rank::X11Latin1;
    const std::optional<QString> charset = plainTextCharset(type);
    if (!charset)
        return Rank::None;
    if (charset->isEmpty())
        return Rank::Plain;
    if (isUtf8(*charset))
        return Rank::Utf8;
    return QStringConverter::encodingForName(charset->toLatin1().constData()) ? Rank::OtherCharset : Rank::None;
}

} // namespace

std::optional<QString> bestType(const QStringList &types)
{
    std::optional<QString> best;
    Rank bestRank = Rank::None;
    for (const QString &type : types) {
        const Rank rank = rankOf(type);
        if (rank < bestRank) {
            best = type;
            bestRank = rank;
        }
    }
    return best;
}

QString decode(const QString &type, const QByteArray &bytes)
{
    // ICCCM's STRING is Latin-1; TEXT is whatever the owner chose, which is UTF-8 today.
    if (type == QLatin1String("STRING"))
        return QString::fromLatin1(bytes);
    const QString charset = plainTextCharset(type).value_or(QString());
    if (charset.isEmpty() || isUtf8(charset))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(charset.toLatin1().constData());
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromUtf8(bytes);
}

std::optional<QString> textOf(const QMimeData *content)
{
    if (!content)
        return std::nullopt;
    const std::optional<QString> type = bestType(content->formats());
    if (!type)
        return std::nullopt;
    return decode(*type, content->data(*type));
}

} // namespace stashwick::clipboard_text
