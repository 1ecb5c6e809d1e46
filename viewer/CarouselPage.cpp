/*
 * Shows one slide of a saved item at a time, with arrow buttons and a counter on top and, where
 * the item has one, a soundtrack playing alongside. Buttons and arrow keys both go through step,
 * which changes the index, rebuilds the slide and then adjusts the soundtrack to suit the new
 * slide. CarouselRules makes the choices about stepping, playback and the Space key, while the
 * page carries them out. The slide widget is replaced on each change, whereas the stills and the
 * soundtrack last as long as the page.
 */
#include "viewer/CarouselPage.h"

#include "model/LibraryFiles.h"
#include "model/LibraryModel.h"
#include "viewer/CarouselRules.h"
#include "viewer/EndOfItemFollower.h"
#include "viewer/PhotoSlide.h"
#include "viewer/PlaybackPreferences.h"
#include "viewer/PlayerView.h"
#include "viewer/SlideStills.h"
#include "viewer/SlideVideo.h"
#include "viewer/ViewerStyle.h"
#include "views/SymbolIcons.h"

#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

namespace stashwick {

namespace {

// The style sheet's border radius of 20px is half this size, which makes the buttons round; change
// the two together.
constexpr int kChevronSize = 40;
constexpr int kChevronInset = 16;
constexpr int kCounterGap = 14;

QToolButton *chevron(const QString &name, Symbol symbol, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(symbolIcon(symbol));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(kChevronSize, kChevronSize);
    // A click must not take the focus from the page, or the arrow keys and Space would stop
    // reaching keyPressEvent.
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0, 0, 0, 45%); border: none;"
                                         " border-radius: 20px; }"
                                         "QToolButton:disabled { background: rgba(0, 0, 0, 20%); }"));
    return button;
}

} // namespace

CarouselPage::CarouselPage(const ViewerContext &context, SavedItem item, std::function<void()> onEnded, QWidget *parent)
    : QWidget(parent), m_context(context), m_item(std::move(item)),
      m_left(chevron(QStringLiteral("previousSlideButton"), Symbol::ChevronLeft, this)),
      m_right(chevron(QStringLiteral("nextSlideButton"), Symbol::ChevronRight, this)), m_counter(new QLabel(this))
{
    setObjectName(QStringLiteral("carouselPage"));
    setFocusPolicy(Qt::StrongFocus);
    m_counter->setObjectName(QStringLiteral("slideCounter"));
    m_counter->setFont(ViewerStyle::font(ViewerStyle::Role::CaptionBold));
    m_counter->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 55%);"
                                            " border-radius: 9px; padding: 4px 10px; }"));
    connect(m_left, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_right, &QToolButton::clicked, this, [this] { step(+1); });

    // Without library files the slide list stays empty and there is no soundtrack, and the page
    // still opens with both arrows disabled.
    const std::optional<LibraryFiles> files = context.model.libraryFiles();
    if (files)
        m_slides = files->photoURLs(m_item);
    // This has to exist before showSlide runs, which uses it straight away.
    m_stills = new SlideStills(m_slides, files ? files->posterURL(m_item) : QString(), this);
    connect(m_stills, &SlideStills::drawn, this, [this](int index, const QImage &still) {
        // A still can be for a slide other than the one on screen, so its index is checked before
        // it is shown.
        if (index == m_index && m_slideVideo)
            m_slideVideo->showStill(still);
    });
    showSlide();

    const std::optional<QString> soundtrack = files ? files->playbackURL(m_item) : std::nullopt;
    if (soundtrack) {
        m_soundtrack = context.makePlayer(*soundtrack);
        m_soundtrack->setDefaultRate(readPlaybackPreferences(context.preferences).speed);
        // onEnded is passed on here and nowhere else, so an item without a soundtrack does not
        // report its end through this page.
        new EndOfItemFollower(*m_soundtrack, context.preferences, std::move(onEnded), this);
        if (CarouselRules::soundtrackStartsAtOnce(m_index, count(), currentIsVideo()))
            m_soundtrack->play();
    }
}

CarouselPage::~CarouselPage()
{
    // Deleted here while the page's members still exist; left to the QWidget destructor, the slide
    // would go after them.
    delete m_slide;
}

Player *CarouselPage::slidePlayer() const
{
    return m_slideVideo ? &m_slideVideo->player() : nullptr;
}

bool CarouselPage::currentIsVideo() const
{
    // The range check makes this false for an empty list instead of reading past its end.
    return m_index >= 0 && m_index < count() && CarouselRules::isVideoSlide(m_slides[m_index]);
}

bool CarouselPage::step(int delta)
{
    const std::optional<int> target = CarouselRules::steppedSlide(m_index, delta, count());
    if (!target)
        return false;
    // The index changes before the calls below because both showSlide and the soundtrack rule work
    // from the new slide.
    m_index = *target;
    showSlide();
    if (m_soundtrack) {
        switch (CarouselRules::soundtrackOnSlideChange(m_index, count(), currentIsVideo(), m_soundtrack->isPlaying())) {
        case CarouselRules::SoundtrackChange::Pause: m_soundtrack->pause(); break;
        case CarouselRules::SoundtrackChange::Play: m_soundtrack->play(); break;
        case CarouselRules::SoundtrackChange::None: break;
        }
    }
    return true;
}

void CarouselPage::showSlide()
{
    // The slide that leaves is gone at once, so a video slide's player stops with it.
    delete m_slide;
    // Cleared because placeOverlays tests the pointer, and no new slide is made when the index is
    // out of range.
    m_slide = nullptr;
    m_stills->reach(m_index);
    if (m_index >= 0 && m_index < count()) {
        const QString &path = m_slides[m_index];
        if (CarouselRules::isVideoSlide(path)) {
            auto *video = new SlideVideo(m_context, path, m_stills->still(m_index), this);
            m_slideVideo = video;
            m_slide = video;
        } else {
            m_slide = new PhotoSlide(path, this);
        }
        // A child added to a visible parent stays hidden until it is shown. Lowering it keeps it
        // beneath the buttons and counter.
        m_slide->lower();
        m_slide->show();
    }
    m_left->setEnabled(m_index > 0);
    // With three slides, index 2 fails 2 < 2 and disables the button; with none, 0 < -1 is false
    // as well.
    m_right->setEnabled(m_index < count() - 1);
    m_counter->setText(CarouselRules::counterText(m_index, count()));
    placeOverlays();
}

void CarouselPage::placeOverlays()
{
    if (m_slide)
        m_slide->setGeometry(rect());
    const int middle = (height() - kChevronSize) / 2;
    m_left->move(kChevronInset, middle);
    m_right->move(width() - kChevronInset - kChevronSize, middle);
    // The text may have changed length, so the label is resized before its width is used to centre
    // it.
    m_counter->adjustSize();
    m_counter->move((width() - m_counter->width()) / 2, height() - kCounterGap - m_counter->height());
    m_left->raise();
    m_right->raise();
    m_counter->raise();
}

void CarouselPage::keyPressEvent(QKeyEvent *event)
{
    // The keypad modifier is let through because arrow keys can carry it, on macOS for example.
    if (event->modifiers() != Qt::NoModifier && event->modifiers() != Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    bool handled = false;
    switch (event->key()) {
    // At the first or last slide step returns false, so the key goes on to QWidget and can reach
    // the parent.
    case Qt::Key_Left: handled = step(-1); break;
    case Qt::Key_Right: handled = step(+1); break;
    case Qt::Key_Space: {
        Player *target =
            CarouselRules::spaceTarget(m_index, count(), currentIsVideo()) == CarouselRules::SpaceTarget::SlideVideo
                ? slidePlayer()
                : m_soundtrack.get();
        // The target is null when there is no soundtrack or no video slide to control, and Space
        // is then left unhandled.
        if (target) {
            togglePlayback(*target);
            handled = true;
        }
        break;
    }
    default: break;
    }
    if (!handled)
        QWidget::keyPressEvent(event);
}

void CarouselPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void CarouselPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Keys go to the focused widget, so the page takes the focus whenever it appears.
    setFocus();
}

void CarouselPage::hideEvent(QHideEvent *event)
{
    // Pauses the soundtrack so that it does not play on unseen; showEvent does not start it again.
    if (m_soundtrack)
        m_soundtrack->pause();
    QWidget::hideEvent(event);
}

} // namespace stashwick
