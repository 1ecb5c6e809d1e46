// What the viewer reads of the subtitle store and asks of it: the known transcripts, the one
// creation job and its last outcome message, reading an item's stored transcript, starting
// and cancelling a job. The panels and the video page see the store only through this, and
// tests drive a fake.
#pragma once

#include "core/SavedItem.h"
#include "core/Transcript.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace stashwick {

struct SubtitleJob {
    enum class Phase { PreparingModel, Transcribing };

    QUuid itemID;
    Phase phase = Phase::Transcribing;
    double fraction = 0;

    friend bool operator==(const SubtitleJob &, const SubtitleJob &) = default;
};

struct SubtitleMessage {
    QUuid itemID;
    QString text;

    friend bool operator==(const SubtitleMessage &, const SubtitleMessage &) = default;
};

class SubtitleSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual std::optional<Transcript> transcript(const QUuid &itemID) const = 0;
    virtual std::optional<SubtitleJob> job() const = 0;
    virtual std::optional<SubtitleMessage> message() const = 0;

    // Reads the item's stored transcript, once per item and process.
    virtual void load(const SavedItem &item) = 0;
    // Starts a job for the item in the spoken locale (a BCP 47 identifier) unless one runs.
    virtual void create(const SavedItem &item, const QString &locale) = 0;
    virtual void cancel() = 0;

    // Whether subtitles can be made on this computer at all.
    virtual bool canCreate() const = 0;
    // The locales (BCP 47) whose speech can be recognised here.
    virtual QStringList supportedLocales() const = 0;

signals:
    // Transcripts, the job or the message changed.
    void changed();
};

} // namespace stashwick
