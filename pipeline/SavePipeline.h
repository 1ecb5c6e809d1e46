// What the save's three stages (inspect, download, import) hand to each other and to the
// application model, and the stages themselves as one replaceable record. Each stage is a
// blocking function that runs on a worker thread and takes a CancellationToken.
#pragma once

#include "core/SavedItem.h"
#include "core/SourceLink.h"
#include "core/Transcript.h"
#include "net/ResolvedMedia.h"
#include "pipeline/TransferRelay.h"
#include "platform/Cancellation.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

namespace stashwick::SavePipeline {

// What the user asked to keep of a link: the post's media in their own kind, or only its sound.
enum class Format { Video, Audio };

// The resolved media of a prepared save. A story is never held here: inspecting turns it
// into a video or a photo set.
using Media = std::variant<ResolvedLinkVideo, ResolvedLinkPhotos, ResolvedLinkAudio>;

// What inspecting a link produces and downloading consumes.
struct Prepared {
    // The link under whose identity the media is saved; it may differ from the link given.
    SourceLink source;
    Media media;
    // The resolver service produced the media or took part in producing them.
    bool usedServer = false;
    // One of the video's offered qualities, or none when none was chosen.
    std::optional<std::int64_t> quality;

    const ResolvedLinkVideo *video() const { return std::get_if<ResolvedLinkVideo>(&media); }
    const ResolvedLinkPhotos *photos() const { return std::get_if<ResolvedLinkPhotos>(&media); }
    const ResolvedLinkAudio *audio() const { return std::get_if<ResolvedLinkAudio>(&media); }
};

// What downloading or importing produces and the library store commits.
struct Downloaded {
    SavedItem item;
    // The staged media in the staging folder: one file, or a ".photos" folder for a photo set.
    QString file;
    std::optional<QByteArray> poster; // JPEG
    std::optional<Transcript> transcript;
};

// The fraction done from 0 to 1; none while the total is unknown. Called from any thread.
using ProgressCallback = std::function<void(std::optional<double> fraction)>;

// The three stages as the application model calls them; every field may be called from
// any thread and throws LinkVideoError (or the stage's own typed error) or CancelledError.
struct Operations {
    using Inspect = std::function<Prepared(const SourceLink &link, const CancellationToken &token)>;
    using Download = std::function<Downloaded(const Prepared &prepared, Format format, const QString &folder,
                                              const ProgressCallback &progress, const TransferCallback &transfer,
                                              const CancellationToken &token)>;
    // A local file already staged under the staging root, and that root.
    using ImportFile =
        std::function<Downloaded(const QString &stagedFile, const QString &root, const CancellationToken &token)>;

    Inspect inspect;
    Download download;
    ImportFile importFile;
};

} // namespace stashwick::SavePipeline
