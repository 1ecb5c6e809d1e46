// A program that runs from a read-only place (a mounted image) cannot replace itself with an
// update; at every start it tells the user so.
#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace stashwick {

struct LocationWarning {
    QString title;
    QString message;
};

// Whether the file system holding `path` is mounted read-only; none when that cannot be read.
using ReadOnlyProbe = std::function<std::optional<bool>(const QString &path)>;

std::optional<bool> mountIsReadOnly(const QString &path);
// The warning to show for a program at `programPath`; none when it may update itself. A
// probe that cannot tell counts as writable.
std::optional<LocationWarning> locationWarning(const QString &programPath, const ReadOnlyProbe &probe);

} // namespace stashwick
