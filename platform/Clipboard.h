// The system clipboard as the program uses it: a count that changes with every new content,
// the desktop's paste permission, whether the content may be a link, its text, and the
// program's own copies.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace stashwick {

// A desktop's paste-permission setting for this program. Linux desktops have none.
enum class PasteAccess { Default, Ask, AlwaysAllow, AlwaysDeny };

class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Changes whenever the clipboard's content changes; never repeats a value of an earlier run.
    virtual std::int64_t changeCount() const = 0;
    // The setting, or nothing on a system without one.
    virtual std::optional<PasteAccess> pasteAccess() const = 0;
    // The content offers text or an address and no password manager or clipboard tool has
    // marked it secret, transient or generated. The text itself is not read.
    virtual bool hasProbableLink() const = 0;
    // The content's text, else its first address; nothing when it has neither.
    virtual std::optional<QString> string() const = 0;
    // Replaces the content with the text and returns the change count it now has; the
    // program's own text never counts as a newer change later.
    virtual std::int64_t setString(const QString &text) = 0;
    // Replaces the content with the files, as a file manager copies them for pasting, and
    // returns the change count it now has; like the program's own text, never a newer change.
    virtual std::int64_t setFiles(const QStringList &paths) = 0;
};

} // namespace stashwick
