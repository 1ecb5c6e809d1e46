// The short texts that the panel, the save sheet, the grid and the viewer share: a creator's
// handle, a photo set's count phrase, durations, and the one-line summaries and titles of a
// prepared save and of a saved item.
#pragma once

#include "core/SavedItem.h"
#include "pipeline/SavePipeline.h"

#include <QString>
#include <optional>

namespace stashwick {

inline const QString kPartSeparator = QStringLiteral("  \u00B7  ");

// "@" and the creator as given; none for no creator or an empty one.
std::optional<QString> creatorHandle(const std::optional<QString> &creator);
QString countPhrase(qsizetype photos, qsizetype videos);
// The count in the user's locale with the noun in the form for it: "1 item", "2 items".
QString countedNoun(std::int64_t count, const QString &one, const QString &many);
// Minutes and seconds ("0:07", "3:45", "61:40"); anything not finite, negative or longer than
// seven days reads as no time at all.
QString durationText(double seconds);
QString dimensionsAndDuration(std::int64_t width, std::int64_t height, double seconds);
// The user's-locale file size ("1.2 MB", "1 byte").
QString byteCountText(std::int64_t bytes);

// The save sheet passes no quality; the panel passes the model's chosen one.
std::optional<QString> summaryLine(const SavePipeline::Prepared &prepared, std::optional<std::int64_t> quality);
QString summaryLine(const SavedItem &item);
QString shownTitle(const SavedItem &item);
// The text's lines, empty ones dropped, joined by single spaces: a title of one line.
QString joinedLines(const QString &text);

} // namespace stashwick
