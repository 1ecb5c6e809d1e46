// A video slide of a carousel: its own player, started at the remembered speed, with the
// player's controls. It has no end-of-item rule, and a speed picked here is not remembered.
// Until its first frame it shows a still of the video rather than black.
#pragma once

#include "viewer/ViewerContext.h"

#include <QImage>
#include <QWidget>
#include <memory>

namespace stashwick {

class PlayerView;

class SlideVideo : public QWidget {
    Q_OBJECT

public:
    // `still` is null when the carousel has none for the slide yet.
    SlideVideo(const ViewerContext &context, const QString &path, const QImage &still, QWidget *parent = nullptr);
    ~SlideVideo() override;

    Player &player() const { return *m_player; }
    // Shown until the first frame; once a frame has come it is not.
    void showStill(const QImage &still);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<Player> m_player;
    PlayerView *m_view;
};

} // namespace stashwick
