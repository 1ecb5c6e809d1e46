/*
 * Makes transcripts from the sound of videos, one job at a time, and keeps the known ones by item.
 * create() books runJob(), which awaits makeSubtitles(): install the speech model if needed,
 * transcribe on a worker, save, then publish. Errors end in handleFailure(), and finish() clears
 * the job. m_run holds the current run's id and token; progress and finishing compare their own id
 * with it, so those of an earlier run are dropped. The setters at the end change the visible state
 * and emit its signals.
 */
#include "viewer/SubtitleStore.h"

#include "core/LibraryError.h"
#include "model/AwaitFor.h"
#include "model/LibraryFiles.h"
#include "model/LibraryModel.h"
#include "model/LibraryWrites.h"
#include "model/OffThread.h"
#include "viewer/speech/Transcriber.h"

#include <QCoreApplication>
#include <QTimer>

namespace stashwick {

SubtitleStore::Speech SubtitleStore::Speech::of(std::shared_ptr<SpeechEngine> engine)
{
    // Each function holds the engine itself, so a worker that copied just one of them does not
    // depend on the store for it.
    return {[engine](const QString &locale) { return Transcriber::needsModel(engine->inventory(), locale); },
            [engine](const QString &locale) { Transcriber::reserve(engine->inventory(), locale); },
            [engine](const QString &locale, const Progress &progress, const CancellationToken &token) {
                engine->inventory().install(locale, progress, token);
            },
            [engine](const QString &path, const QString &locale, double duration, const Progress &progress,
                     const CancellationToken &token) {
                return Transcriber::transcribe(*engine, path, locale, duration, progress, token);
            }};
}

SubtitleStore::SubtitleStore(Speech speech, QObject *parent) : QObject(parent), m_speech(std::move(speech)) {}

SubtitleStore::~SubtitleStore()
{
    // The worker stops at its next check; what it hands back finds no store and is dropped.
    if (m_run)
        m_run->token.cancel();
}

QString SubtitleStore::noSpeechMessage()
{
    return tr("No speech found in this video");
}

QString SubtitleStore::failureMessage()
{
    return tr("Couldn't create subtitles");
}

std::optional<Transcript> SubtitleStore::transcript(const QUuid &itemID) const
{
    const auto found = m_transcripts.constFind(itemID);
    if (found == m_transcripts.cend())
        return std::nullopt;
    return *found;
}

// The item is taken by value because the coroutine may outlive the caller's argument. The model is
// a reference, and is used only before the first co_await.
QCoro::Task<> SubtitleStore::load(SavedItem item, LibraryModel &model)
{
    if (item.kind == MediaKind::Photos || m_loaded.contains(item.id))
        co_return;
    // Marked before reading, so that a second call while this one reads does nothing.
    m_loaded.insert(item.id);
    std::optional<Transcript> stored;
    if (const std::optional<LibraryFiles> files = model.libraryFiles()) {
        auto readWork = offThread([files = *files, item] { return files.transcript(item); });
        auto read = co_await awaitFor(this, readWork);
        stored = read.take();
    }
    setTranscript(item.id, std::move(stored));
}

void SubtitleStore::create(const SavedItem &item, const QString &locale, LibraryModel &model, LibraryWrites &writes)
{
    const std::optional<LibraryFiles> files = model.libraryFiles();
    if (m_job || !files)
        return;
    const QString path = files->fileURL(item);
    // A new id and token for each job: an earlier task still winding down holds its own copies and
    // cannot pass for this one.
    m_run = Run{QUuid::createUuid(), CancellationToken()};
    setMessage(std::nullopt);
    setJob(Job{item.id, Phase::transcribing(0)});
    // The job starts from the event loop, as a task of its own; a cancel before then ends it
    // at its first check.
    QTimer::singleShot(0, this, [this, run = *m_run, item, locale, path, keeper = Keeper{&model, &writes}] {
        // Works on copies taken in create(), since a cancel() before this point has already
        // emptied m_run. With the store as the timer's context, nothing runs if the store is
        // destroyed first.
        runJob(run, item, locale, path, keeper);
    });
}

void SubtitleStore::cancel()
{
    if (m_run)
        m_run->token.cancel();
    // With m_run empty, late progress and the old task's finish() match nothing. Clearing the job
    // as well lets create() start another at once, without waiting for the worker.
    m_run.reset();
    setJob(std::nullopt);
}

QCoro::Task<> SubtitleStore::runJob(Run run, SavedItem item, QString locale, QString path, Keeper keeper)
{
    std::exception_ptr failure;
    try {
        // Named, not a temporary of the co_await: g++ 12 would destroy that twice.
        auto making = makeSubtitles(run, item, locale, path, keeper);
        // makeSubtitles() takes its arguments by reference. They are the parameters of runJob(),
        // which live in this coroutine's frame until the await is over.
        co_await making;
    } catch (const ReceiverGone &) {
        co_return; // the store is gone: nothing left to tell
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        handleFailure(failure, run, item.id);
    // Comes after handleFailure(), which needs m_run still set to tell whether the failed run is
    // the current one.
    finish(run.id);
}

QCoro::Task<> SubtitleStore::makeSubtitles(const Run &run, const SavedItem &item, const QString &locale,
                                           const QString &path, const Keeper &keeper)
{
    run.token.throwIfCancelled();
    if (m_speech.needsModel(locale)) {
        updatePhase(Phase::preparingModel(0), item.id, run.id);
        m_speech.reserve(locale);
        // The worker gets copies of the function, the locale, the token and the progress sink,
        // never `this`, so it does not touch the store from its own thread.
        auto installWork = offThread([install = m_speech.installModel, locale, token = run.token,
                                      progress = postingProgress(&Phase::preparingModel, item.id, run.id)] {
            install(locale, progress, token);
        });
        auto installed = co_await awaitFor(this, installWork);
        installed.take();
    }
    // A cancel during the install must not lead on to a transcription.
    run.token.throwIfCancelled();
    updatePhase(Phase::transcribing(0), item.id, run.id);

    auto transcribeWork =
        offThread([transcribe = m_speech.transcribe, path, locale, duration = item.duration, token = run.token,
                   progress = postingProgress(&Phase::transcribing, item.id, run.id)] {
            return transcribe(path, locale, duration, progress, token);
        });
    auto transcribed = co_await awaitFor(this, transcribeWork);
    const Transcript transcript = transcribed.take();
    // A cancel may arrive when the worker is done but its result has not yet been handled. Without
    // this check the cancelled job would still set a message or save its transcript.
    run.token.throwIfCancelled();
    if (transcript.cues.isEmpty()) {
        // An older transcript of the item stays: nothing better was found.
        setMessage(Message{item.id, noSpeechMessage()});
        co_return;
    }

    if (!keeper.model)
        throw LibraryError(LibraryError::Case::MissingItem);
    // The store can be destroyed during the save. This pointer lives in the coroutine's frame, so
    // it can be asked afterwards without touching a member.
    const QPointer<SubtitleStore> self(this);
    try {
        auto saving = keeper.writes->saveTranscript(transcript, item.id);
        co_await saving;
    } catch (const ReceiverGone &) {
        // The model went while this stays: the transcript may not have been kept.
        if (self)
            throw LibraryError(LibraryError::Case::MissingItem);
        throw;
    }
    if (!self)
        throw ReceiverGone();
    // Reached only when the save ended without an exception, so a transcript that failed to save
    // is not published as the item's.
    setTranscript(item.id, transcript);
}

// Sorts the error by rethrowing it. A cancel says nothing. A missing audio track gives the
// no-speech message, even if the run has been cancelled or replaced. Everything else, other
// transcriber failures included, falls through to the general message, and only while the run is
// still the current one.
void SubtitleStore::handleFailure(const std::exception_ptr &error, const Run &run, const QUuid &itemID)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError &) {
        return;
    } catch (const Transcriber::Failure &failure) {
        // Known whatever became of the run: the file has nothing to transcribe.
        if (failure.failure() == Transcriber::Failure::Case::NoAudioTrack)
            return setMessage(Message{itemID, noSpeechMessage()});
    } catch (...) {
    }
    if (m_run && m_run->id == run.id)
        setMessage(Message{itemID, failureMessage()});
}

void SubtitleStore::finish(const QUuid &run)
{
    // After a cancel() m_run is empty or belongs to a newer job, whose state must stay as it is.
    if (!m_run || m_run->id != run)
        return;
    setJob(std::nullopt);
    m_run.reset();
}

void SubtitleStore::updatePhase(const Phase &phase, const QUuid &itemID, const QUuid &run)
{
    if (m_run && m_run->id == run)
        setJob(Job{itemID, phase});
}

SubtitleStore::Progress SubtitleStore::postingProgress(Phase (*phase)(double), const QUuid &itemID, const QUuid &run)
{
    // Made here, on the GUI thread; the worker only copies it and posts.
    const QPointer<SubtitleStore> self(this);
    return [self, phase, itemID, run](double fraction) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, phase, itemID, run, fraction] {
                if (self)
                    self->updatePhase(phase(fraction), itemID, run);
            },
            Qt::QueuedConnection);
    };
}

void SubtitleStore::setJob(std::optional<Job> job)
{
    // An equal value emits nothing: two reports of 0.25 in the same phase give one jobChanged().
    if (m_job == job)
        return;
    m_job = std::move(job);
    emit jobChanged();
}

void SubtitleStore::setMessage(std::optional<Message> message)
{
    if (m_message == message)
        return;
    m_message = std::move(message);
    emit messageChanged();
}

// Null means the item has no transcript: a known one is removed, and if there was none nothing is
// emitted. Storing one emits each time, even when it equals the old.
void SubtitleStore::setTranscript(const QUuid &itemID, std::optional<Transcript> transcript)
{
    if (transcript)
        m_transcripts.insert(itemID, std::move(*transcript));
    else if (!m_transcripts.remove(itemID))
        return;
    emit transcriptChanged(itemID);
}

} // namespace stashwick
