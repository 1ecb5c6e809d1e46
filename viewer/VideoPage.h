// One saved video or sound playing in the viewer: its player starts at the remembered speed,
// follows the playback preferences at each end, toggles with the space key, skips a few
// seconds back and on with Left and Right, remembers the speed the user picks and shows the
// subtitle line over a video.
#pragma once

#include "core/SavedItem.h"
#include "core/Transcript.h"
#include "viewer/ViewerContext.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace stashwick {

class PlayerView;
class SubtitleLine;

class VideoPage : public QWidget {
    Q_OBJECT

public:
    // `onEnded` is empty when the viewer has no next item.
    VideoPage(const ViewerContext &context, SavedItem item, const QString &path, bool audioOnly,
              std::function<void()> onEnded, QWidget *parent = nullptr);
    ~VideoPage() override;

    Player &player() const { return *m_player; }
    PlayerView &playerView() const { return *m_view; }
    // The line on show; none while subtitles are off or the item has no transcript.
    SubtitleLine *subtitleLine() const { return m_line; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showSubtitleLine();

    const ViewerContext m_context;
    const SavedItem m_item;
    const bool m_audioOnly;
    std::unique_ptr<Player> m_player;
    PlayerView *m_view;
    SubtitleLine *m_line = nullptr;
    std::optional<Transcript> m_lineTranscript; // what m_line shows
};

} // namespace stashwick
