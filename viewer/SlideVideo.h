// A video slide of a carousel: its own player, started at the remembered speed, with the
// player's controls. It has no end-of-item rule, and a speed picked here is not remembered.
// Until its first frame it shows a still of the video rather than black.
#pragma once

#include "model/OffThread.h"
#include "platform/Cancellation.h"
#include "viewer/ViewerContext.h"

#include <QFutureWatcher>
#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>

namespace stashwick {

class PlayerView;

class SlideVideo : public QWidget {
    Q_OBJECT

public:
    // `poster` is the slide's own saved poster, null where the save kept none: the still is
    // then drawn from the slide's file.
    SlideVideo(const ViewerContext &context, const QString &path, const QImage &poster, QWidget *parent = nullptr);
    ~SlideVideo() override;

    Player &player() const { return *m_player; }

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void showStill(const QString &path, const QImage &poster);

    std::unique_ptr<Player> m_player;
    PlayerView *m_view;
    // The first picture of the file, drawn off the window's thread where no poster was saved.
    CancellationToken m_drawing;
    QFutureWatcher<WorkOutcome<std::optional<QImage>>> m_firstPicture;
};

} // namespace stashwick
