/*
 * Works out the texts and symbols of a history row from the entry and, where the library still
 * holds it, the saved item. A caller builds the index with itemsByID() once, looks up each entry
 * with historyItem(), and passes the result, null when the item is gone, to historyRowTitle(). The
 * functions keep no state between calls; the relative date also depends on the default locale.
 */
#include "library/HistoryRules.h"

#include "views/SummaryLines.h"

#include <QLocale>
#include <QStringList>
#include <cmath>
#include <memory>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

namespace stashwick {

namespace {

bool holdsCharacter(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

} // namespace

QHash<QUuid, const SavedItem *> itemsByID(const LibrarySnapshot &library)
{
    // The values point into library.items, so the index is good only while that list stays alive
    // and unchanged.
    QHash<QUuid, const SavedItem *> items;
    items.reserve(library.items.size());
    for (const SavedItem &item : library.items)
        if (!items.contains(item.id))
            items.insert(item.id, &item);
    return items;
}

const SavedItem *historyItem(const HistoryEntry &entry, const QHash<QUuid, const SavedItem *> &items)
{
    return entry.itemID ? items.value(*entry.itemID, nullptr) : nullptr;
}

QString historyRowTitle(const HistoryEntry &entry, const SavedItem *item)
{
    // The array order is the order of preference, and the item's own texts drop out when it is
    // null.
    const std::optional<QString> candidates[] = {item ? item->caption : std::nullopt,
                                                 item ? item->creator : std::nullopt, entry.title,
                                                 entry.source.creatorHint()};
    for (const std::optional<QString> &candidate : candidates)
        if (holdsCharacter(candidate))
            return joinedLines(*candidate);
    return QStringLiteral("Link");
}

QString historyOutcomeText(HistoryEntry::Outcome outcome)
{
    switch (outcome) {
    case HistoryEntry::Outcome::saved: return QStringLiteral("Saved");
    case HistoryEntry::Outcome::failed: return QStringLiteral("Couldn't save");
    // There is no default case, so a compiler can warn when an outcome is added and not handled
    // here.
    case HistoryEntry::Outcome::notSaved: break;
    }
    return QStringLiteral("Not saved");
}

Symbol historyPlaceholderSymbol(HistoryEntry::Outcome outcome)
{
    return outcome == HistoryEntry::Outcome::failed ? Symbol::ExclamationmarkTriangle : Symbol::Link;
}

std::optional<QString> historyDetail(const HistoryEntry &entry)
{
    if (entry.outcome == HistoryEntry::Outcome::failed && entry.message)
        return entry.message;
    return std::nullopt;
}

QString relativeDateText(const QDateTime &date, const QDateTime &now)
{
    // Negative for a date before `now`, positive for one after it; the sign later picks "ago" or
    // "in".
    const double seconds = double(now.secsTo(date));
    const double magnitude = std::abs(seconds);
    struct Step {
        double size;
        double below;
        URelativeDateTimeUnit unit;
    };
    // Each step's `below` is the next one's `size`, so no magnitude falls between two units. A
    // month is 2629800 seconds, a twelfth of the 31557600-second year.
    static constexpr Step steps[] = {{1, 60, UDAT_REL_UNIT_SECOND},           {60, 3600, UDAT_REL_UNIT_MINUTE},
                                     {3600, 86400, UDAT_REL_UNIT_HOUR},       {86400, 604800, UDAT_REL_UNIT_DAY},
                                     {604800, 2629800, UDAT_REL_UNIT_WEEK},   {2629800, 31557600, UDAT_REL_UNIT_MONTH},
                                     {31557600, INFINITY, UDAT_REL_UNIT_YEAR}};
    // The last bound is infinite, which stops the loop inside the table.
    const Step *step = steps;
    while (magnitude >= step->below)
        ++step;
    // Truncation goes towards zero, so only whole units count. For a date 11400 seconds ago the
    // step is the hour, -11400 / 3600 is -3.17, and the offset -3 reads "3 hours ago".
    const double offset = std::trunc(seconds / step->size);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(QLocale().name().toUtf8().constData());
    icu::RelativeDateTimeFormatter formatter(locale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString text;
    formatter.format(offset, step->unit, text, status);
    // ICU calls do nothing once `status` holds a failure, so this one check covers the formatter's
    // construction as well as the formatting.
    if (U_FAILURE(status))
        return QLocale().toString(date, QLocale::ShortFormat);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text.getBuffer()), text.length());
}

} // namespace stashwick
