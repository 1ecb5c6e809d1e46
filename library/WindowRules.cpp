/*
 * Decides what the library window shows by a fixed precedence, without keeping state. The terms
 * come before an unavailable library, and an open viewer comes before the selected section.
 */
#include "library/WindowRules.h"

namespace stashwick {

WindowContent windowContent(bool hasAgreedToTerms, bool libraryUnavailable)
{
    if (!hasAgreedToTerms)
        return WindowContent::Agreement;
    return libraryUnavailable ? WindowContent::Unavailable : WindowContent::Library;
}

WindowDetail windowDetail(const std::optional<ViewerRoute> &viewer, const LibrarySection &section)
{
    // The section is not consulted here, and the scope stays empty because only a grid uses it.
    if (viewer)
        return {WindowDetail::Kind::Viewer, {}};
    if (const auto *items = section.as<LibrarySection::Items>())
        return {WindowDetail::Kind::Grid, GridScope::library(items->filter)};
    if (const auto *collection = section.as<LibrarySection::Collection>())
        return {WindowDetail::Kind::Grid, GridScope::collection(collection->id)};
    // Reached by a section that is neither items nor a collection.
    return {WindowDetail::Kind::History, {}};
}

QString sidebarToggleTitle(bool sidebarShown)
{
    return sidebarShown ? QStringLiteral("Hide Sidebar") : QStringLiteral("Show Sidebar");
}

} // namespace stashwick
