/*
 * Chooses a page from the item's kind and from whether the library is open, then builds that
 * page's widget once, in the constructor. The choice comes first, and the switch that builds
 * relies on it: the pages that need files are chosen only when the library has them. A view is
 * tied to one item, as nothing here replaces the page later.
 */
#include "viewer/MediaView.h"

#include "model/LibraryFiles.h"
#include "model/LibraryModel.h"
#include "viewer/CarouselPage.h"
#include "viewer/VideoPage.h"
#include "viewer/ViewerStyle.h"
#include "views/PosterView.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace stashwick {

MediaPage mediaPageFor(MediaKind kind, bool libraryOpen)
{
    switch (kind) {
    case MediaKind::Video: return libraryOpen ? MediaPage::Video : MediaPage::Nothing;
    // Photos get their page even with the library closed, whereas a video or a sound then gets
    // Nothing.
    case MediaKind::Photos: return MediaPage::Carousel;
    case MediaKind::Audio: return libraryOpen ? MediaPage::Sound : MediaPage::Nothing;
    }
    return MediaPage::Nothing;
}

namespace {

constexpr int kPosterCorner = 24;
constexpr int kSoundSpacing = 20;
constexpr int kSoundMargin = 32;

// A sound's poster, fitted, in a shape with rounded corners; the placeholder fill where the
// file is missing.
class SoundPoster : public QWidget {
public:
    SoundPoster(const QString &path, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("soundPoster"));
        m_image.load(path);
        // The widget grows with the room it is given, but not past this size.
        setMaximumSize(ViewerStyle::kSoundPosterSize, ViewerStyle::kSoundPosterSize);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    QSize sizeHint() const override { return {ViewerStyle::kSoundPosterSize, ViewerStyle::kSoundPosterSize}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The rounded shape follows the fitted picture and not the widget, so a wide poster in a
        // square widget still has its own corners rounded. A null image has no proportions to fit,
        // so the whole widget is used.
        const QRectF shape = m_image.isNull() ? QRectF(rect()) : PosterView::placement(m_image.size(), rect(), false);
        QPainterPath clip;
        clip.addRoundedRect(shape, kPosterCorner, kPosterCorner);
        painter.setClipPath(clip);
        PosterView::paint(painter, shape.toRect(), m_image, false);
    }

private:
    QImage m_image;
};

} // namespace

MediaView::MediaView(const ViewerContext &context, const SavedItem &item, std::function<void()> onEnded,
                     QWidget *parent)
    : QWidget(parent), m_page(mediaPageFor(item.kind, context.model.libraryFiles().has_value()))
{
    setObjectName(QStringLiteral("mediaView"));
    // A plain child widget does not fill its background by itself; with this, the black also
    // covers the margins and whatever the page leaves free.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Holds a value whenever m_page is Video or Sound, which is why those cases use it without a
    // check. The other two do not touch it.
    const std::optional<LibraryFiles> files = context.model.libraryFiles();
    switch (m_page) {
    case MediaPage::Nothing: break;
    case MediaPage::Video:
        m_pageWidget = new VideoPage(context, item, files->fileURL(item), false, std::move(onEnded), this);
        layout->addWidget(m_pageWidget);
        break;
    case MediaPage::Carousel:
        m_pageWidget = new CarouselPage(context, item, std::move(onEnded), this);
        layout->addWidget(m_pageWidget);
        break;
    case MediaPage::Sound: {
        layout->setContentsMargins(kSoundMargin, kSoundMargin, kSoundMargin, kSoundMargin);
        layout->setSpacing(kSoundSpacing);
        // The stretch of 1 gives the poster the spare height, against 0 for the player below.
        layout->addWidget(new SoundPoster(files->posterURL(item), this), 1, Qt::AlignHCenter);
        m_pageWidget = new VideoPage(context, item, files->fileURL(item), true, std::move(onEnded), this);
        // As tall as its controls, plus the lines of a notice the player shows above them:
        // a fixed height would cut the sentence. Aligned, it takes that height for its width
        // and no more, however much room the poster leaves.
        m_pageWidget->setMaximumWidth(ViewerStyle::kSoundPlayerWidth);
        m_pageWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        layout->addWidget(m_pageWidget, 0, Qt::AlignHCenter | Qt::AlignVCenter);
        break;
    }
    }
}

} // namespace stashwick
