// Small operations the download stages share: quiet removal of staged files, the poster
// task that runs beside a media download and its time-limited wait, and the byte-count relay.
#pragma once

#include <QString>
#include <optional>

namespace stashwick::SavePipeline {

// Removes a file or a folder with its contents; a missing item or a failure is ignored.
void removeQuietly(const QString &path);
// Removes both; a failure of the first does not stop the second.
void removeQuietly(const QString &path, const std::optional<QString> &second);

} // namespace stashwick::SavePipeline
