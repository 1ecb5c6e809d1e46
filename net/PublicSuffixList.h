// The public suffixes ("com", "co.uk", "github.io"): names under which anyone may register a
// domain, so that a page may not set a cookie for all of one. The list is the system's libpsl
// (libcurl depends on it, so it is there wherever the program can fetch), opened at the first
// question rather than linked, and kept current by the system's updates.
#pragma once

#include <QString>
#include <optional>

namespace stashwick {

class PublicSuffixList {
public:
    // The list of the libpsl at `libraryFile`; without a library that opens with every function
    // the list is read through, one without entries.
    explicit PublicSuffixList(const char *libraryFile);
    ~PublicSuffixList();
    PublicSuffixList(const PublicSuffixList &) = delete;
    PublicSuffixList &operator=(const PublicSuffixList &) = delete;

    // The system's list, opened at the first call and kept for the program's life.
    static const PublicSuffixList &system();

    // Whether the list could be read.
    bool hasList() const { return m_context != nullptr; }

    // Whether `domain` (lowercase) is a public suffix, listed by registries or by the owners of
    // such names. An unlisted top-level name is none, as "localhost" is none. Where the list could
    // not be read, every domain counts as one.
    bool isPublicSuffix(const QString &domain) const;

private:
    struct Context;
    using IsPublicSuffix = int (*)(const Context *, const char *, int);
    using Free = void (*)(Context *);

    // Why there is no list, or nothing.
    std::optional<QString> read(const char *libraryFile);

    Context *m_context = nullptr;
    IsPublicSuffix m_isPublicSuffix = nullptr;
    Free m_free = nullptr;
};

} // namespace stashwick
