/*
 * Puts the store behind the interface the views use. Its three signals become the single
 * changed(), its job and message are copied into the interface's own types, and load() and
 * create() add the model and the writes that callers do not see. It owns none of the three objects
 * it refers to, so they must outlive its use.
 */
#include "viewer/SubtitleStoreSource.h"

#include "model/LibraryModel.h"
#include "viewer/SubtitleStore.h"

namespace stashwick {

SubtitleStoreSource::SubtitleStoreSource(SubtitleStore &store, LibraryModel &model, LibraryWrites &writes,
                                         Locales supportedLocales, QObject *parent)
    : SubtitleSource(parent), m_store(store), m_model(model), m_writes(writes),
      m_supportedLocales(std::move(supportedLocales))
{
    // The item id is dropped on the way to changed(), so a listener hears of every item and has to
    // look up its own.
    connect(&store, &SubtitleStore::transcriptChanged, this, &SubtitleSource::changed);
    connect(&store, &SubtitleStore::jobChanged, this, &SubtitleSource::changed);
    connect(&store, &SubtitleStore::messageChanged, this, &SubtitleSource::changed);
}

std::optional<Transcript> SubtitleStoreSource::transcript(const QUuid &itemID) const
{
    return m_store.transcript(itemID);
}

std::optional<SubtitleJob> SubtitleStoreSource::job() const
{
    const std::optional<SubtitleStore::Job> &job = m_store.job();
    if (!job)
        return std::nullopt;
    // A store job at preparingModel(0.4) comes out as PreparingModel with fraction 0.4; the item
    // id and the fraction pass unchanged.
    const SubtitleJob::Phase phase = job->phase.kind == SubtitleStore::Phase::Kind::PreparingModel
                                         ? SubtitleJob::Phase::PreparingModel
                                         : SubtitleJob::Phase::Transcribing;
    return SubtitleJob{job->itemID, phase, job->phase.fraction};
}

std::optional<SubtitleMessage> SubtitleStoreSource::message() const
{
    const std::optional<SubtitleStore::Message> &message = m_store.message();
    return message ? std::optional(SubtitleMessage{message->itemID, message->text}) : std::nullopt;
}

void SubtitleStoreSource::load(const SavedItem &item)
{
    // The task is not awaited: a stored transcript shows up later, through changed().
    m_store.load(item, m_model);
}

void SubtitleStoreSource::create(const SavedItem &item, const QString &locale)
{
    m_store.create(item, locale, m_model, m_writes);
}

void SubtitleStoreSource::cancel()
{
    m_store.cancel();
}

bool SubtitleStoreSource::canCreate() const
{
    return !supportedLocales().isEmpty();
}

QStringList SubtitleStoreSource::supportedLocales() const
{
    // Calling an empty std::function would throw, so without one the list is empty and canCreate()
    // is false.
    return m_supportedLocales ? m_supportedLocales() : QStringList();
}

} // namespace stashwick
