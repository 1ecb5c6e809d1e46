// What the library window shows: the terms, the unavailable-library message or the library;
// and in the library's detail pane the viewer, a grid or the history.
#pragma once

#include "library/GridScope.h"
#include "views/Presentation.h"

#include <optional>

namespace stashwick {

enum class WindowContent { Agreement, Unavailable, Library };
WindowContent windowContent(bool hasAgreedToTerms, bool libraryUnavailable);

struct WindowDetail {
    enum class Kind { Viewer, Grid, History };
    Kind kind = Kind::Grid;
    GridScope scope; // for a grid

    friend bool operator==(const WindowDetail &, const WindowDetail &) = default;
};
WindowDetail windowDetail(const std::optional<ViewerRoute> &viewer, const LibrarySection &section);

// The View menu's sidebar item says what it will do next.
QString sidebarToggleTitle(bool sidebarShown);

} // namespace stashwick
