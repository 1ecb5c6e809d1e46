// What the Share menu offers for an item's media files: only those still on disk as regular
// files, a mail for all of them (every photo of a photo set), and a program chooser when there
// is exactly one file to open.
#pragma once

#include <QList>
#include <QStringList>

namespace stashwick {

enum class ShareAction { Email, OpenWith };

struct ShareChoices {
    QStringList files;
    QList<ShareAction> actions;

    friend bool operator==(const ShareChoices &, const ShareChoices &) = default;
};

ShareChoices shareChoices(const QStringList &paths);

} // namespace stashwick
