// A video slide of a carousel: its own player, started at the remembered speed, with the
// player's controls. It has no end-of-item rule, and a speed picked here is not remembered.
#pragma once

#include "viewer/ViewerContext.h"

#include <QWidget>
#include <memory>

namespace stashwick {

class PlayerView;

class SlideVideo : public QWidget {
    Q_OBJECT

public:
    SlideVideo(const ViewerContext &context, const QString &path, QWidget *parent = nullptr);
    ~SlideVideo() override;

    Player &player() const { return *m_player; }

protected:
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<Player> m_player;
    PlayerView *m_view;
};

} // namespace stashwick
