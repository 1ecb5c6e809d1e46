/*
 * Picks out the captured reply that belongs to one sound and turns it into a description of audio
 * to download. A capture message goes through reply(), which compares the "musicId" in the
 * request's address with the link's id and gives back the body; audio() checks such a body step by
 * step and either fills in a ResolvedLinkAudio or throws. Both measure the data against the id of
 * the same link, and neither changes the object.
 */
#include "links/ShortFormSoundPage.h"

#include "links/MobileBrowser.h"
#include "links/PageJson.h"
#include "links/PageScraping.h"
#include "net/LinkVideoError.h"
#include "web/ServiceHosts.h"

#include <QJsonObject>
#include <cmath>

namespace stashwick {
namespace {

// The longest duration audio() accepts, 24 hours; a longer one is dropped and the sound is still
// resolved.
constexpr double kMaxSoundSeconds = 86400;

bool isHexDigit(QChar c)
{
    return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isAddressCharacter(QChar c)
{
    // "%" is left out on purpose: each caller decides for itself what an escape sign means.
    static const QStringView marks = u"-._~:/?#[]@!$&'()*+,;=";
    // The ASCII test is needed because isLetterOrNumber() also accepts letters of other scripts.
    return c.unicode() < 0x80 && (c.isLetterOrNumber() || marks.contains(c));
}

// Whether the text is an address reference as written, without anything to repair.
bool isStrictReference(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the sign: "a%2F" passes, while in "a%2" the sign is
        // at 1, 1 + 2 reaches the size of 3, and the text is refused.
        if (text[i] == u'%') {
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
            i += 2;
        } else if (!isAddressCharacter(text[i])) {
            return false;
        }
    }
    return true;
}

QString withInvalidCharactersEncoded(const QString &text)
{
    // "%" is kept so that escapes already present are not encoded twice: "a b%20c" becomes
    // "a%20b%20c".
    return percentEncoded(text, [](QChar c) { return isAddressCharacter(c) || c == u'%'; });
}

// The first query item named exactly `name`; an item without "=" has no value.
std::optional<QString> queryValue(const QString &reference, const QString &name)
{
    const qsizetype question = reference.indexOf(u'?');
    if (question < 0)
        return std::nullopt;
    qsizetype end = reference.indexOf(u'#', question);
    if (end < 0)
        end = reference.size();
    // The split comes before any decoding, so an escaped "&" inside a value does not cut it. From
    // "/d?a=1&musicId=42#t" the slice is "a=1&musicId=42".
    for (const QString &item : reference.mid(question + 1, end - question - 1).split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        if (percentDecoded(equals < 0 ? item : item.left(equals)) != name)
            continue;
        if (equals < 0)
            return std::nullopt;
        // Only the first "=" separates, so the value may contain more of them.
        return percentDecoded(item.mid(equals + 1));
    }
    return std::nullopt;
}

std::optional<WebUrl> httpsAddress(const QJsonObject &object, const QString &key)
{
    const auto text = PageJson::string(object, key);
    return text ? httpsUrl(*text) : std::nullopt;
}

std::optional<std::int64_t> status(const QJsonObject &detail)
{
    auto number = PageJson::number(detail, QStringLiteral("statusCode"));
    if (!number)
        number = PageJson::number(detail, QStringLiteral("status_code"));
    if (!number)
        return std::nullopt;
    // Any fraction is cut off; a value beyond 64 bits is no success either.
    const double whole = std::trunc(*number);
    // The bound keeps the cast within range, and NaN fails the comparison too. The 1 merely has to
    // differ from 0, which is all audio() tests.
    return std::abs(whole) < 9.2e18 ? static_cast<std::int64_t>(whole) : 1;
}

std::optional<QString> soundID(const QJsonObject &music)
{
    if (const auto text = PageJson::string(music, QStringLiteral("id")))
        return text;
    // An id may also arrive as a JSON number; as text it can be compared with the link's id.
    if (const auto whole = PageJson::integer(music, QStringLiteral("id")))
        return QString::number(*whole);
    return std::nullopt;
}

LinkVideoError parseFailed(const char *reason)
{
    return LinkVideoError::parseFailed(QString::fromLatin1(reason));
}

} // namespace

const HeaderMap &ShortFormSoundPage::downloadHeaders()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const HeaderMap headers = {
        {QStringLiteral("User-Agent"), MobileBrowser::safari17UserAgent()},
        {QStringLiteral("Referer"), ServiceHosts::siteRoot(ServiceHosts::kShortFormWww)},
    };
    return headers;
}

std::optional<QByteArray> ShortFormSoundPage::reply(const QString &captureMessage) const
{
    const auto message = PageJson::parseObject(captureMessage.toUtf8());
    const auto address = message ? PageJson::string(*message, QStringLiteral("url")) : std::nullopt;
    const auto body = message ? PageJson::string(*message, QStringLiteral("body")) : std::nullopt;
    if (!address || !body)
        return std::nullopt;
    // The page may report its request relative to the site and unencoded.
    const QString reference = isStrictReference(*address)
                                  ? *address
                                  : withInvalidCharactersEncoded(QStringLiteral("https://") +
                                                                 ServiceHosts::kShortFormWww.toString() + *address);
    // An address without the item yields no value, which is unequal to the id as well, so such a
    // message is passed over.
    if (queryValue(reference, QStringLiteral("musicId")) != m_link.id())
        return std::nullopt;
    return body->toUtf8();
}

ResolvedLinkAudio ShortFormSoundPage::audio(const QByteArray &musicDetail) const
{
    const auto detail = PageJson::parseObject(musicDetail);
    if (!detail)
        throw parseFailed("undecodable sound detail");
    const auto code = status(*detail);
    const auto info = PageJson::object(*detail, QStringLiteral("musicInfo"));
    const auto music = info ? PageJson::object(*info, QStringLiteral("music")) : std::nullopt;
    if (!code)
        throw parseFailed("sound detail missing");
    // Tested before the missing record, so a reply with an error code and no "musicInfo" counts as
    // unavailable and not as unreadable.
    if (*code != 0)
        throw LinkVideoError::videoUnavailable();
    if (!music)
        throw parseFailed("sound detail missing");
    if (soundID(*music) != m_link.id())
        throw parseFailed("sound detail for another sound");
    // A missing flag compares unequal to true and lets the sound through.
    if (PageJson::boolean(*music, QStringLiteral("private")) == true)
        throw LinkVideoError::videoUnavailable();
    const auto media = httpsAddress(*music, QStringLiteral("playUrl"));
    if (!media)
        throw LinkVideoError::unsupportedLink();

    ResolvedLinkAudio audio{*media, downloadHeaders(), m_link.id(), m_link.url(), {}, {}, {}, {}};
    // Reading info is allowed here because music could only be found inside it. From here on
    // missing details leave fields empty and no longer throw.
    if (const auto author = PageJson::object(*info, QStringLiteral("author"))) {
        const auto handle = PageJson::string(*author, QStringLiteral("uniqueId"));
        if (handle && !handle->isEmpty())
            audio.creator = handle;
    }
    const auto duration = PageJson::number(*music, QStringLiteral("duration"));
    if (duration && *duration > 0 && *duration <= kMaxSoundSeconds)
        audio.duration = duration;
    audio.title = ResolvedLinkAudio::displayTitle(PageJson::string(*music, QStringLiteral("title")),
                                                  PageJson::string(*music, QStringLiteral("authorName")));
    audio.posterURL = httpsAddress(*music, QStringLiteral("coverLarge"));
    // The medium cover is tried only when the large one gives no "https" address.
    if (!audio.posterURL)
        audio.posterURL = httpsAddress(*music, QStringLiteral("coverMedium"));
    return audio;
}

} // namespace stashwick
