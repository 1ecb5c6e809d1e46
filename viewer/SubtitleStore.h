// The subtitles of the items the viewer shows: the transcripts read from the library or made
// here, and the one subtitle-creation job of the whole application. Lives on the GUI thread;
// the model download and the transcription run on worker threads. A run identifier guards
// every change a job makes, so a cancelled or replaced job never touches a newer one's state.
#pragma once

#include "core/SavedItem.h"
#include "core/Transcript.h"
#include "platform/Cancellation.h"
#include "viewer/speech/SpeechEngine.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace stashwick {

class LibraryModel;
class LibraryWrites;

class SubtitleStore : public QObject {
    Q_OBJECT

public:
    // How far the job is; fractions run from 0 to 1.
    struct Phase {
        enum class Kind {
            PreparingModel, // the language's speech model is being installed
            Transcribing,   // the sound is being turned into cues
        };
        Kind kind = Kind::Transcribing;
        double fraction = 0;

        static Phase preparingModel(double fraction) { return {Kind::PreparingModel, fraction}; }
        static Phase transcribing(double fraction) { return {Kind::Transcribing, fraction}; }
        friend bool operator==(const Phase &, const Phase &) = default;
    };

    struct Job {
        QUuid itemID;
        Phase phase;
        friend bool operator==(const Job &, const Job &) = default;
    };

    // The last job's outcome, shown only with its own item.
    struct Message {
        QUuid itemID;
        QString text;
        friend bool operator==(const Message &, const Message &) = default;
    };

    using Progress = std::function<void(double fraction)>;

    // What a job asks of the speech engine, in this order. needsModel and reserve run on the
    // GUI thread; installModel and transcribe block a worker thread and throw CancelledError
    // when their token is cancelled.
    struct Speech {
        std::function<bool(const QString &locale)> needsModel;
        std::function<void(const QString &locale)> reserve;
        std::function<void(const QString &locale, const Progress &progress, const CancellationToken &token)>
            installModel;
        std::function<Transcript(const QString &path, const QString &locale, double duration, const Progress &progress,
                                 const CancellationToken &token)>
            transcribe;

        // The engine's models and the transcriber over it; the engine lives as long as any copy.
        static Speech of(std::shared_ptr<SpeechEngine> engine);
    };

    explicit SubtitleStore(Speech speech, QObject *parent = nullptr);
    ~SubtitleStore() override;

    // The item's known transcript: read from the library or made here.
    std::optional<Transcript> transcript(const QUuid &itemID) const;
    const std::optional<Job> &job() const { return m_job; }
    const std::optional<Message> &message() const { return m_message; }
    // Whether the item's stored transcript has been asked for.
    bool isLoaded(const QUuid &itemID) const { return m_loaded.contains(itemID); }

    // Reads the item's stored transcript, once per item for the life of the store; nothing
    // for a photo post. With no library open the item counts as read and without transcript.
    QCoro::Task<> load(SavedItem item, LibraryModel &model);

    // Starts making subtitles for the item in the spoken `locale` (a BCP 47 identifier) and
    // keeps them through `writes`, the model's own. Refused, silently, while any job runs or
    // when no library is open.
    void create(const SavedItem &item, const QString &locale, LibraryModel &model, LibraryWrites &writes);

    // Stops the running job at once; its task winds down on its own and changes nothing of
    // a later job. The message stays.
    void cancel();

    static QString noSpeechMessage();
    static QString failureMessage();

signals:
    void transcriptChanged(const QUuid &itemID);
    void jobChanged();
    void messageChanged();

private:
    struct Run {
        QUuid id;
        CancellationToken token;
    };

    // Where a job keeps its transcript: the model's writes, reached only while the model,
    // which the job does not hold, is still there.
    struct Keeper {
        QPointer<LibraryModel> model;
        LibraryWrites *writes = nullptr;
    };

    QCoro::Task<> runJob(Run run, SavedItem item, QString locale, QString path, Keeper keeper);
    QCoro::Task<> makeSubtitles(const Run &run, const SavedItem &item, const QString &locale, const QString &path,
                                const Keeper &keeper);
    void handleFailure(const std::exception_ptr &error, const Run &run, const QUuid &itemID);
    void finish(const QUuid &run);
    void updatePhase(const Phase &phase, const QUuid &itemID, const QUuid &run);
    // A progress sink for a worker: hands each fraction to updatePhase on this thread.
    Progress postingProgress(Phase (*phase)(double), const QUuid &itemID, const QUuid &run);
    void setJob(std::optional<Job> job);
    void setMessage(std::optional<Message> message);
    void setTranscript(const QUuid &itemID, std::optional<Transcript> transcript);

    Speech m_speech;
    QHash<QUuid, Transcript> m_transcripts;
    std::optional<Job> m_job;
    std::optional<Message> m_message;
    QSet<QUuid> m_loaded;
    std::optional<Run> m_run;
};

} // namespace stashwick
