// The library store's own failures. They carry no text: the application words each case.
// File-system failures reach callers as std::system_error instead.
#pragma once

#include <exception>

namespace stashwick {

class LibraryError : public std::exception {
public:
    enum class Case {
        UnsupportedVersion,    // the library file holds a version this program cannot read
        CorruptLibrary,        // the library file exists but cannot be read or decoded
        InvalidCollectionName, // empty or longer than 80 characters after trimming
        MissingItem,           // an edit names an item or collection the library does not hold
        InvalidMedia,          // a commit's staged media is missing or its item cannot be stored
        LibraryUnavailable,    // the library folder, or the library file read at opening, is gone
        ChangedElsewhere,      // another program kept changing the library file while an edit was made
        FileRemoved,           // another program removed the library file; its folder is there
        AccessDenied,          // the library file may not be read
    };

    explicit LibraryError(Case c) : m_case(c) {}

    Case kind() const { return m_case; }
    bool is(Case c) const { return m_case == c; }
    const char *what() const noexcept override;

    friend bool operator==(const LibraryError &a, const LibraryError &b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};

} // namespace stashwick
