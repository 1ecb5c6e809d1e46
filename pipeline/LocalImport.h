// Adding a local video or sound file to the library: the user's file is first copied into
// a folder of its own in the staging folder, then the staged copy becomes a library item.
#pragma once

#include "pipeline/DownloadServices.h"
#include "pipeline/SavePipeline.h"

namespace stashwick::SavePipeline {

constexpr std::int64_t kLargestImport = 2'000'000'000;

// Copies (or with `move`, moves) the user's file to "<folder>/<UUID>/<its name>" and
// returns that path. Refuses a file larger than `maxBytes` (tooLarge) and one the volume
// cannot take with the reserve kept free (insufficientStorage); file-system failures are
// std::system_error. A failed or cancelled copy leaves nothing in `folder`; the user's
// file is never changed by a copy.
QString stageImport(const QString &file, const QString &folder, std::int64_t maxBytes, bool move,
                    const CancellationToken &token, const FreeSpaceProbe &freeSpace = SavePipeline::freeSpace);

// Turns a file staged under `root` into an item: a file with a picture track is kept
// unchanged as "<ID>.mp4", MPEG-4 audio as "<ID>.m4a", any other sound is re-encoded to
// MPEG-4 audio; the output lies directly in `root` and the input's own folder is removed.
// Only a file directly in `root` or in a folder of its own directly under it is accepted
// (otherwise parseFailed("unreadable file") and nothing is touched), so a failure can
// remove only what staging made. Throws LinkVideoError or CancelledError; on failure the
// output and the staged input are removed.
Downloaded importFile(const QString &stagedFile, const QString &root, const CancellationToken &token,
                      const FreeSpaceProbe &freeSpace = SavePipeline::freeSpace);

} // namespace stashwick::SavePipeline
