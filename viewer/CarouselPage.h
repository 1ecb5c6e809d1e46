// A saved photo post in the viewer: one slide at a time (a photo, or a short video playing in
// its own player), chevrons and a counter, the arrow and space keys, and the post's soundtrack
// under the photo slides.
#pragma once

#include "core/SavedItem.h"
#include "viewer/ViewerContext.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QToolButton;

namespace stashwick {

class SlideStills;
class SlideVideo;

class CarouselPage : public QWidget {
    Q_OBJECT

public:
    // `onEnded` is empty when the viewer has no next item.
    CarouselPage(const ViewerContext &context, SavedItem item, std::function<void()> onEnded,
                 QWidget *parent = nullptr);
    ~CarouselPage() override;

    int index() const { return m_index; }
    int count() const { return int(m_slides.size()); }
    // None for a post without a soundtrack or with the library closed.
    Player *soundtrack() const { return m_soundtrack.get(); }
    // The player of the video slide on show, if any.
    Player *slidePlayer() const;

    // Moves by `delta` slides when the target exists; tells whether it did.
    bool step(int delta);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool currentIsVideo() const;
    void showSlide();
    void placeOverlays();

    const ViewerContext m_context;
    const SavedItem m_item;
    QStringList m_slides;
    int m_index = 0;
    // What the video slides show before their first frames.
    SlideStills *m_stills;
    std::unique_ptr<Player> m_soundtrack;
    QWidget *m_slide = nullptr;
    QPointer<SlideVideo> m_slideVideo;
    QToolButton *m_left;
    QToolButton *m_right;
    QLabel *m_counter;
};

} // namespace stashwick
