/*
 * Holds what the library window presents and announces changes. The setters share replace(), which
 * stores a differing value before the signal goes out, so a slot reads the new state.
 */
#include "views/Presentation.h"

namespace stashwick {

namespace {

// Stores `value` and says whether it differed from what was held.
template <typename T> bool replace(T &stored, const T &value)
{
    // Stopping here also ends loops in which a slot sets the same value again.
    if (stored == value)
        return false;
    stored = value;
    return true;
}

} // namespace

Presentation::Presentation(QObject *parent) : QObject(parent) {}

void Presentation::setSection(const LibrarySection &section)
{
    if (replace(m_section, section))
        emit sectionChanged();
}

void Presentation::setLinkSheetPresented(bool presented)
{
    if (replace(m_isLinkSheetPresented, presented))
        emit isLinkSheetPresentedChanged();
}

void Presentation::setNamingCollection(bool naming)
{
    if (replace(m_isNamingCollection, naming))
        emit isNamingCollectionChanged();
}

void Presentation::setViewer(const std::optional<ViewerRoute> &viewer)
{
    // Routes compare by items, index and collection, so paging to another index counts as a
    // change, and so does going from a route to none.
    if (replace(m_viewer, viewer))
        emit viewerChanged();
}

} // namespace stashwick
