/*
 * Turns a saved item into the plain values the details panel lays out, and writes numbers and
 * times through ICU in the locale that Qt reports. Both formatters gather ICU's errors in one
 * status and fall back to QLocale when it holds a failure.
 */
#include "viewer/DetailsRules.h"

#include "views/SummaryLines.h"

#include <QCoreApplication>
#include <QLocale>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>

namespace stashwick::DetailsRules {

namespace {

QString fromIcu(const icu::UnicodeString &text)
{
    // Both types hold UTF-16, so the units are copied without conversion. The length is passed
    // because ICU's buffer need not end in a null.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::Locale userLocale()
{
    return icu::Locale(QLocale().name().toUtf8().constData());
}

} // namespace

Rows rows(const SavedItem &item, const std::optional<QUuid> &collectionID)
{
    Rows rows;
    rows.heading = creatorHandle(item.creator);
    // An empty caption counts as none, so the panel gets no blank row.
    if (item.caption && !item.caption->isEmpty())
        rows.caption = item.caption;
    // A missing value adds no entry, but a value of 0 does.
    auto count = [&rows](const std::optional<std::int64_t> &value, Symbol symbol, const char *one, const char *many) {
        if (value)
            rows.counts.append({symbol, compactCount(*value),
                                countedNoun(*value, QCoreApplication::translate("ItemDetails", one),
                                            QCoreApplication::translate("ItemDetails", many))});
    };
    count(item.likes, Symbol::Heart, "like", "likes");
    count(item.comments, Symbol::BubbleRight, "comment", "comments");
    count(item.views, Symbol::PlayFill, "view", "views");
    rows.copyLink = !item.source.identity().startsWith(QLatin1String("local:"));
    rows.removeFromCollection = collectionID.has_value();
    rows.subtitles = item.kind != MediaKind::Photos;
    return rows;
}

QString compactCount(std::int64_t count)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::number::FormattedNumber formatted = icu::number::NumberFormatter::withLocale(userLocale())
                                                       .notation(icu::number::Notation::compactShort())
                                                       .formatInt(count, status);
    const icu::UnicodeString text = formatted.toString(status);
    // ICU calls do nothing once the status holds a failure, so one check covers both steps.
    return U_SUCCESS(status) ? fromIcu(text) : QLocale().toString(qlonglong(count));
}

QString savedAtText(const SavedItem &item)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = userLocale();
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    const QDateTime dateTime = item.createdAt.toDateTime();
    if (U_SUCCESS(status)) {
        // The skeleton names the fields wanted, not their order, which the locale decides; "j"
        // stands for the locale's preferred hour cycle, 12 or 24 hours.
        const icu::UnicodeString pattern = generator->getBestPattern(u"yMMMdjmm", status);
        icu::SimpleDateFormat format(pattern, locale, status);
        if (U_SUCCESS(status)) {
            icu::UnicodeString text;
            format.format(UDate(dateTime.toMSecsSinceEpoch()), text);
            return fromIcu(text);
        }
    }
    return QLocale().toString(dateTime.toLocalTime(), QLocale::ShortFormat);
}

} // namespace stashwick::DetailsRules
