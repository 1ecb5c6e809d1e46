// The left side of the viewer: the page that plays the item by its kind. A video page for a
// video, the carousel for a photo post, and for a sound its poster above a player with
// controls only. Videos and sounds need the open library for their files.
#pragma once

#include "core/SavedItem.h"
#include "viewer/ViewerContext.h"

#include <QWidget>
#include <functional>

namespace stashwick {

enum class MediaPage { Nothing, Video, Carousel, Sound };
MediaPage mediaPageFor(MediaKind kind, bool libraryOpen);

class MediaView : public QWidget {
    Q_OBJECT

public:
    // `onEnded` is empty when the viewer has no next item; it is handed to the page unchanged.
    MediaView(const ViewerContext &context, const SavedItem &item, std::function<void()> onEnded,
              QWidget *parent = nullptr);

    MediaPage page() const { return m_page; }
    // The page's widget: a VideoPage, a CarouselPage, or none.
    QWidget *pageWidget() const { return m_pageWidget; }

private:
    MediaPage m_page;
    QWidget *m_pageWidget = nullptr;
};

} // namespace stashwick
