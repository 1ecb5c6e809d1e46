// The stills a carousel's video slides show until their players' first frames: the item's saved
// poster for a first slide, else the first picture of the slide's file, drawn on a worker thread
// with the poster code a save uses, upright and at the poster's size. A video file opened for the
// first time in a run takes longer than a person waits for a picture on a busy computer, so the
// stills of the slides a step can reach are drawn before the person gets there. Only those are
// drawn and kept, one drawing at a time, however many slides the post has.
#pragma once

#include "model/OffThread.h"
#include "platform/Cancellation.h"

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <map>
#include <optional>

namespace stashwick {

class SlideStills : public QObject {
    Q_OBJECT

public:
    // `slides` are the carousel's files; `poster` the item's saved poster, the picture of its first.
    SlideStills(QStringList slides, QString poster, QObject *parent = nullptr);
    // A drawing under way stops: nothing of the page's is left working.
    ~SlideStills() override;

    // The slide at `index` is on show: the stills within a step of it are drawn, and those of
    // slides further off are dropped, their drawing stopped.
    void reach(int index);
    // The slide's still; null until it is drawn, and for a file that gives no picture.
    QImage still(int index) const;

signals:
    // A still drawn for a slide in reach.
    void drawn(int index, const QImage &still);

private:
    struct Drawing {
        int index;
        CancellationToken token;
    };

    bool inReach(int index) const;
    bool needsStill(int index) const;
    void drawNext();
    void finishDrawing();

    const QStringList m_slides;
    const QString m_poster;
    int m_shown = 0;
    // The stills of the slides in reach that are settled: a null one gave no picture.
    std::map<int, QImage> m_stills;
    std::optional<Drawing> m_drawing;
    QFutureWatcher<WorkOutcome<std::optional<QImage>>> m_drawn;
};

} // namespace stashwick
