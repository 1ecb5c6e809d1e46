// The readable names of the save folder's copies.
#include "model/SaveFolder.h"

#include "web/Regex.h"

#include <QLocale>
#include <QTextBoundaryFinder>

namespace stashwick {

namespace {

constexpr qsizetype kMaxStemCharacters = 80;
constexpr qsizetype kMinCharactersBeforeCut = 40;
constexpr qsizetype kMaxStemBytes = 200;

// The offsets at which user-perceived characters end, so that no cut splits an accent from
// its letter or an emoji sequence.
QList<qsizetype> characterEnds(const QString &text)
{
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        ends << at;
    return ends;
}

bool isSpaceOrPunctuation(char32_t codePoint)
{
    const QChar::Category category = QChar::category(codePoint);
    return codePoint == U'\t' || category == QChar::Separator_Space ||
           (category >= QChar::Punctuation_Connector && category <= QChar::Punctuation_Other);
}

QString trimmed(const QString &text, bool (*strip)(char32_t))
{
    const QList<uint> codePoints = text.toUcs4();
    qsizetype first = 0, last = codePoints.size();
    while (first < last && strip(codePoints[first]))
        ++first;
    while (last > first && strip(codePoints[last - 1]))
        --last;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData() + first), last - first);
}

bool isDotOrSpace(char32_t codePoint)
{
    return codePoint == U'.' || codePoint == U'\t' || QChar::category(codePoint) == QChar::Separator_Space;
}

// Controls and invisible format characters (direction overrides could make a name read
// otherwise than it is) are dropped; the two joiners stay, since emoji sequences and some
// scripts are made with them.
bool isDroppedFromNames(char32_t codePoint)
{
    const QChar::Category category = QChar::category(codePoint);
    if (codePoint == U'\u200C' || codePoint == U'\u200D')
        return false;
    return codePoint == U'/' || codePoint == U':' || codePoint == U'\\' || category == QChar::Other_Control ||
           category == QChar::Other_Format;
}

QString withoutHashtags(const QString &caption)
{
    static const Regex hashtag(QStringLiteral("#[^\\s#]+"));
    QString result;
    qsizetype kept = 0;
    for (const Regex::Match &match : hashtag.allMatches(caption)) {
        result += caption.mid(kept, match.start - kept);
        kept = match.end;
    }
    return result + caption.mid(kept);
}

// At most 80 characters, cut at the last space when enough text stands before it.
QString shortened(const QString &stem)
{
    const QList<qsizetype> ends = characterEnds(stem);
    if (ends.size() <= kMaxStemCharacters)
        return stem;
    QString cut = stem.left(ends[kMaxStemCharacters - 1]);
    const qsizetype space = cut.lastIndexOf(QLatin1Char(' '));
    if (space >= 0 && characterEnds(cut.left(space)).size() > kMinCharactersBeforeCut)
        cut = cut.left(space);
    return trimmed(cut, isSpaceOrPunctuation);
}

// At most 200 bytes of UTF-8, whole characters removed from the end.
QString withinByteLimit(const QString &stem)
{
    if (stem.toUtf8().size() <= kMaxStemBytes)
        return stem;
    QList<qsizetype> ends = characterEnds(stem);
    while (!ends.isEmpty() && stem.left(ends.last()).toUtf8().size() > kMaxStemBytes)
        ends.removeLast();
    return trimmed(stem.left(ends.isEmpty() ? 0 : ends.last()), isSpaceOrPunctuation);
}

} // namespace

QString SaveFolder::cleanNamePart(const QString &text)
{
    QString kept;
    for (const char32_t codePoint : text.simplified().toUcs4())
        if (!isDroppedFromNames(codePoint))
            kept += QString::fromUcs4(&codePoint, 1);
    return trimmed(kept, isDotOrSpace);
}

QString SaveFolder::fileStem(const std::optional<QString> &creator, const std::optional<QString> &caption,
                             TimePoint createdAt)
{
    QStringList parts;
    for (const QString &part :
         {cleanNamePart(creator.value_or(QString())), cleanNamePart(withoutHashtags(caption.value_or(QString())))})
        if (!part.isEmpty())
            parts << part;
    const QString stem = withinByteLimit(shortened(parts.join(QStringLiteral(" - "))));
    if (!stem.isEmpty())
        return stem;
    return QStringLiteral("Stashwick ") +
           QLocale::c().toString(createdAt.toDateTime().toLocalTime(), QStringLiteral("yyyy-MM-dd HH.mm.ss"));
}

} // namespace stashwick
