// A clipboard whose content, permission setting and probe result a test sets by hand.
#pragma once

#include "platform/Clipboard.h"

#include <functional>

namespace stashwick::test {

class FakeClipboard : public Clipboard {
public:
    std::int64_t changeCount() const override { return count; }
    std::optional<PasteAccess> pasteAccess() const override
    {
        ++accessReads;
        return accessAfterFirstRead && accessReads > 1 ? *accessAfterFirstRead : access;
    }
    bool hasProbableLink() const override
    {
        ++probes;
        if (duringProbe)
            duringProbe();
        return probable;
    }
    std::optional<QString> string() const override
    {
        ++textReads;
        return text;
    }
    std::int64_t setString(const QString &newText) override
    {
        text = newText;
        return ++count;
    }
    std::int64_t setFiles(const QStringList &paths) override
    {
        files = paths;
        return ++count;
    }

    std::int64_t count = 100;
    std::optional<PasteAccess> access = PasteAccess::AlwaysAllow;
    // When set, every read of the setting after the first gives this one.
    std::optional<std::optional<PasteAccess>> accessAfterFirstRead;
    bool probable = true;
    std::optional<QString> text;
    QStringList files;
    // Runs while the probe "suspends", as the desktop's detection would let the model move on.
    std::function<void()> duringProbe;

    mutable int accessReads = 0;
    mutable int probes = 0;
    mutable int textReads = 0;
};

} // namespace stashwick::test
