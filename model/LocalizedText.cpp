/*
 * Searches and compares text with ICU under the default locale. Both functions take their collator
 * from a per-thread cache and fall back to Qt's own comparison when ICU cannot provide one. The
 * strengths differ: primary looks at base letters only, for searching, while tertiary also tells
 * accents and case apart, for ordering.
 */
#include "model/LocalizedText.h"

#include <QLocale>
#include <memory>
#include <unicode/ucol.h>
#include <unicode/usearch.h>

namespace stashwick {

namespace {

struct CollatorCloser {
    void operator()(UCollator *collator) const { ucol_close(collator); }
};
using CollatorPointer = std::unique_ptr<UCollator, CollatorCloser>;

struct SearchCloser {
    void operator()(UStringSearch *search) const { usearch_close(search); }
};

// The result points into the string's own buffer, so the string must outlive its use, a search
// object included.
const UChar *units(const QString &text)
{
    return reinterpret_cast<const UChar *>(text.utf16());
}

// Opening a collator costs far more than a comparison, and a sort makes thousands of them:
// each thread keeps one per strength for the locale it last used.
UCollator *collator(UCollationStrength strength)
{
    struct Cached {
        QString locale;
        CollatorPointer collator;
    };
    // Slot 0 is for primary and slot 1 for any other strength; a third strength in use would need
    // its own slot, since only the locale is checked on reuse.
    thread_local Cached cached[2];
    Cached &slot = cached[strength == UCOL_PRIMARY ? 0 : 1];
    const QString locale = QLocale().name();
    if (!slot.collator || slot.locale != locale) {
        UErrorCode status = U_ZERO_ERROR;
        CollatorPointer opened(ucol_open(locale.toUtf8().constData(), &status));
        if (U_FAILURE(status))
            return nullptr;
        ucol_setStrength(opened.get(), strength);
        // String search cannot work with numeric collation, and only comparing needs it.
        if (strength != UCOL_PRIMARY)
            ucol_setAttribute(opened.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        // Replacing the slot closes the previous locale's collator, so a returned pointer must not
        // be kept across a later call.
        slot = {locale, std::move(opened)};
    }
    return slot.collator.get();
}

} // namespace

bool localizedStandardContains(const QString &text, const QString &search)
{
    if (search.isEmpty() || text.isEmpty())
        return false;
    UCollator *primary = collator(UCOL_PRIMARY);
    if (!primary)
        return text.contains(search, Qt::CaseInsensitive);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UStringSearch, SearchCloser> searcher(
        usearch_openFromCollator(units(search), search.size(), units(text), text.size(), primary, nullptr, &status));
    if (U_FAILURE(status))
        return text.contains(search, Qt::CaseInsensitive);
    // A match at the very start gives offset 0, so success is tested against USEARCH_DONE and not
    // against zero.
    const int32_t found = usearch_first(searcher.get(), &status);
    return U_SUCCESS(status) && found != USEARCH_DONE;
}

int localizedStandardCompare(const QString &a, const QString &b)
{
    UCollator *tertiary = collator(UCOL_TERTIARY);
    const int byCollation = tertiary ? ucol_strcoll(tertiary, units(a), a.size(), units(b), b.size()) : 0;
    if (byCollation != UCOL_EQUAL)
        return byCollation;
    // Breaks ties by code units: "user2" and "user02" are equal by numeric value but still need a
    // fixed order. Without a collator this decides alone.
    return a.compare(b);
}

} // namespace stashwick
