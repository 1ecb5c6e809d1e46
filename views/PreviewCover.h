// The cover of a prepared save, in the save sheet and on the panel's prepared row: its preview
// image, fetched off the GUI thread once per link; a new link cancels the fetch still running
// and a removed view cancels its own.
#pragma once

#include "pipeline/SavePipeline.h"
#include "platform/Cancellation.h"

#include <QFutureWatcher>
#include <QImage>
#include <QWidget>
#include <functional>

namespace stashwick {

class PreviewCover : public QWidget {
    Q_OBJECT

public:
    // Runs on a worker thread; JPEG or PNG data, or none.
    using Preview = std::function<std::optional<QByteArray>(const SavePipeline::Prepared &, const CancellationToken &)>;

    explicit PreviewCover(Preview preview, QWidget *parent = nullptr);
    ~PreviewCover() override;

    void setPrepared(const SavePipeline::Prepared &prepared);
    const QImage &image() const { return m_image; }

signals:
    void imageChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const Preview m_preview;
    QString m_identity;
    CancellationToken m_token;
    QFutureWatcher<std::optional<QByteArray>> m_watcher;
    QImage m_image;
};

} // namespace stashwick
