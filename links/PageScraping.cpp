#include "links/PageScraping.h"

#include "net/LinkVideoError.h"
#include "web/PublicWebUrl.h"
#include "web/Regex.h"

#include <charconv>
#include <stdexcept>

namespace stashwick {

std::optional<QString> firstCapture(const QString &pattern, const QString &text)
{
    try {
        const auto regex = Regex::cached(pattern, Regex::CaseInsensitive | Regex::DotMatchesLineBreaks);
        const auto match = regex->firstMatch(text);
        if (!match || match->groups.size() < 2 || match->groups[1].isNull())
            return std::nullopt;
        return match->groups[1];
    } catch (const std::invalid_argument &) {
        return std::nullopt;
    }
}

std::optional<double> manifestSeconds(const QString &manifest)
{
    static const QString pattern = QStringLiteral(R"re(mediaPresentationDuration="PT([0-9.]+)S")re");
    const auto seconds = firstCapture(pattern, manifest);
    if (!seconds)
        return std::nullopt;
    const QByteArray text = seconds->toLatin1();
    double value = 0;
    const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(), value);
    if (error != std::errc() || end != text.constData() + text.size())
        return std::nullopt;
    return value;
}

QString safeVideoFilename(const QString &stem)
{
    // Every allowed character is ASCII, so a character outside the set goes whole: no
    // surrogate half of it is ever kept.
    const auto allowed = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
               c == u'_' || c == u'-';
    };
    QString name;
    for (QChar c : stem)
        if (allowed(c))
            name += c;
    name.replace(QStringLiteral(".."), QString());
    if (name.isEmpty())
        name = QStringLiteral("video");
    if (!name.toLower().endsWith(QStringLiteral(".mp4")))
        name += QStringLiteral(".mp4");
    return name;
}

namespace {

// What a page's text gives as an "https" address: the address, or whether it names one too
// long to fetch.
struct HttpsReading {
    std::optional<WebUrl> address;
    bool tooLong = false;
};

HttpsReading readHttps(const QString &text)
{
    // A scheme is ASCII and ends at the first ":".
    if (!text.startsWith(u"https:", Qt::CaseInsensitive))
        return {};
    // Escaping never shortens a text: one this long is too long as sent, and is not parsed.
    if (text.size() > PublicWebUrl::kMaxLength)
        return {std::nullopt, true};
    auto address = WebUrl::parse(text);
    if (!address || address->scheme().toLower() != u"https")
        return {};
    if (PublicWebUrl::isTooLong(*address))
        return {std::nullopt, true};
    return {std::move(address)};
}

} // namespace

std::optional<WebUrl> httpsUrl(const QString &text)
{
    return readHttps(text).address;
}

std::optional<WebUrl> httpsVideoUrl(const QString &text)
{
    HttpsReading reading = readHttps(text);
    if (reading.tooLong)
        throw LinkVideoError::addressTooLong();
    return std::move(reading.address);
}

QString unescapedAmpersands(QString text)
{
    return text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

} // namespace stashwick
