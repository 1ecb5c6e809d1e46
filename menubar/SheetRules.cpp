/*
 * Answers what the save sheet should show for a given attempt, as plain functions of the state,
 * the prepared save or the library's items. They keep nothing between calls; only WalkStart
 * remembers something, namely the last busy flag and the time the walk began.
 */
#include "menubar/SheetRules.h"

#include "model/PreparedSave.h"

#include <QCoreApplication>
#include <QLocale>
#include <cmath>

namespace stashwick {

namespace {

// The context has to match the one the translations are filed under, or the English source text is
// shown.
QString text(const char *source)
{
    return QCoreApplication::translate("AddLinkSheet", source);
}

// The key with the number in place of its placeholder, as an untranslated key reads.
QString countedText(const char *key, qsizetype count)
{
    // The key is translated with its placeholder still in it; putting the number in first would
    // look up a key that no translation has.
    QString shown = text(key);
    return shown.replace(QStringLiteral("%lld"), QLocale().toString(qint64(count)));
}

} // namespace

QString sheetTitle(const SaveState &state)
{
    if (state.is<SaveState::Ready>())
        return text("Save");
    if (state.is<SaveState::Saving>() || state.is<SaveState::Committing>())
        return text("Saving\u2026");
    if (state.is<SaveState::Saved>())
        return text("Saved");
    if (state.is<SaveState::Failed>())
        return text("Couldn't save");
    if (state.is<SaveState::Resolving>())
        return text("Finding media\u2026");
    if (state.is<SaveState::Importing>())
        return text("Adding\u2026");
    return text("Save from a link");
}

QString closeButtonTitle(const SaveState &state)
{
    return state.isBusy() ? text("Close") : text("Done");
}

// Finished and idle attempts are tested first, so for them it makes no difference whether the
// model is presenting its sheet.
SheetOpening sheetOpening(const SaveState &state, bool isSaveSheetPresented)
{
    if (state.is<SaveState::Saved>() || state.is<SaveState::Failed>() || state.is<SaveState::Idle>())
        return SheetOpening::DismissThenEnter;
    return isSaveSheetPresented ? SheetOpening::Follow : SheetOpening::Enter;
}

// Of 5 members, 0 videos give "Save 5 photos", 5 give "Save 5 videos" and 2 give "Save 5 photos &
// videos".
QString photoPostSaveTitle(qsizetype total, qsizetype videos)
{
    if (videos == 0)
        return countedText("Save %lld photos", total);
    if (videos == total)
        return countedText("Save %lld videos", videos);
    return countedText("Save %lld photos & videos", total);
}

QString saveButtonTitle(const SavePipeline::Prepared &prepared)
{
    if (const ResolvedLinkPhotos *photos = prepared.photos())
        return photoPostSaveTitle(photos->imageURLs.size(), photos->videoIndices.size());
    return text("Save");
}

bool isAlreadySaved(const QList<SavedItem> &items, const SavePipeline::Prepared &prepared, SavePipeline::Format format)
{
    // Both the identity and the kind must match, so the same post saved as another kind does not
    // count.
    const MediaKind kind = mediaKind(prepared, format);
    const QString &identity = prepared.source.identity();
    return std::any_of(items.cbegin(), items.cend(),
                       [&](const SavedItem &item) { return item.source.identity() == identity && item.kind == kind; });
}

std::optional<TibbitClip> stageClip(const SaveState &state)
{
    if (state.isBusy())
        return TibbitClip::Walk;
    if (state.is<SaveState::Saved>())
        return TibbitClip::Save;
    if (state.is<SaveState::Failed>())
        return TibbitClip::Failure;
    return std::nullopt;
}

QString percentText(double fraction)
{
    const QLocale locale;
    // Clamping does not remove a NaN, and rounding one to an integer is undefined, so values that
    // are not finite become 0. A fraction of 0.426 gives 43.
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    return locale.toString(qRound(clamped * 100)) + locale.percent();
}

void WalkStart::sheetShown(bool busy, double now)
{
    m_busy = busy;
    // Showing the sheet during a busy attempt restarts the walk; an idle one keeps the earlier
    // start.
    if (busy)
        m_start = now;
}

void WalkStart::busyChanged(bool busy, double now)
{
    // A repeated report of the same flag must not restart the walk, as when one busy state follows
    // another.
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        m_start = now;
}

} // namespace stashwick
