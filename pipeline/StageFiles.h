// What every download stage shares about its files and failures: fresh staged names, the
// extension of a sniffed media type, sizes, and the one translation of a stage's errors.
#pragma once

#include "core/SavedItem.h"
#include "core/SourceLink.h"
#include "net/ResolvedMedia.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace stashwick::SavePipeline {

// Bytes a second that re-encoding a sound is expected to write, for the space check before it.
constexpr std::int64_t kExpectedAudioBytesPerSecond = 32'000;

// "<UUID>.<extension>" in the folder, with a new identifier on every call.
QString newStagedPath(const QString &folder, const QString &extension);

// The file-name extension of a sniffed media-type name; none for a type we do not know.
std::optional<QString> preferredExtension(const QString &typeIdentifier);

// Moves a file to a new name in the same folder. Throws std::runtime_error when it cannot.
void moveFile(const QString &from, const QString &to);

// Writes the file's data to the disk. A failure is reported as the download's writes report
// theirs: LinkVideoError::insufficientStorage on a full disk, LinkVideoError::network
// otherwise. It must not be dropped: the system reports a failed write to one flush only.
void flushDownload(const QString &path);

// The size of an existing file. Throws std::runtime_error when the file is not there.
std::int64_t stagedFileSize(const QString &path);

// The post's creator, else the user name of the link's creator hint (the hint is the name
// after an at sign), else none.
std::optional<QString> creatorOrHint(const std::optional<QString> &creator, const SourceLink &source);

// Sets the item's likes, comments and views from the post's counts; all none without counts.
void applyStats(SavedItem &item, const std::optional<LinkPostStats> &stats);

// Inside a catch block: rethrows CancelledError and LinkVideoError unchanged and turns
// every other failure (files, media reading) into parseFailed with the reason.
[[noreturn]] void rethrowAsStageFailure(const QString &reason = QStringLiteral("unreadable media"));

} // namespace stashwick::SavePipeline
