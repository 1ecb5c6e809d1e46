/*
 * Gives each library failure a fixed phrase in static storage, so the pointer stays valid after
 * the exception is gone and nothing here can throw.
 */
#include "core/LibraryError.h"

namespace stashwick {

const char *LibraryError::what() const noexcept
{
    // Without a default, compilers that check enum switches can flag a new case lacking its
    // phrase.
    switch (m_case) {
    case Case::UnsupportedVersion: return "unsupported library version";
    case Case::CorruptLibrary: return "corrupt library file";
    case Case::InvalidCollectionName: return "invalid collection name";
    case Case::MissingItem: return "missing item";
    case Case::InvalidMedia: return "invalid media";
    case Case::LibraryUnavailable: return "library unavailable";
    case Case::ChangedElsewhere: return "library file changed by another program";
    case Case::FileRemoved: return "library file removed by another program";
    case Case::AccessDenied: return "library file not readable";
    }
    // Reached only if m_case holds no named enumerator, as after a cast.
    return "library error";
}

} // namespace stashwick
