// A subtitle store whose transcripts, job and message a test sets, recording the calls of
// the views. A "created" job finishes at once with the transcript the test gave it.
#pragma once

#include "viewer/SubtitleSource.h"

#include <QHash>
#include <QList>

namespace stashwick::test {

class FakeSubtitles : public SubtitleSource {
public:
    std::optional<Transcript> transcript(const QUuid &itemID) const override
    {
        return transcripts.contains(itemID) ? std::optional(transcripts.value(itemID)) : std::nullopt;
    }
    std::optional<SubtitleJob> job() const override { return m_job; }
    std::optional<SubtitleMessage> message() const override { return m_message; }
    void load(const SavedItem &item) override { loads << item.id; }
    void create(const SavedItem &item, const QString &locale) override
    {
        creates << std::pair(item.id, locale);
        if (m_job)
            return;
        if (madeByCreate) {
            transcripts.insert(item.id, *madeByCreate);
            emit changed();
            return;
        }
        setJob(SubtitleJob{item.id, SubtitleJob::Phase::Transcribing, 0});
    }
    void cancel() override
    {
        ++cancels;
        setJob(std::nullopt);
    }
    bool canCreate() const override { return available; }
    QStringList supportedLocales() const override { return locales; }

    void setTranscript(const QUuid &itemID, const Transcript &transcript)
    {
        transcripts.insert(itemID, transcript);
        emit changed();
    }
    void setJob(std::optional<SubtitleJob> job)
    {
        m_job = job;
        emit changed();
    }
    void setMessage(std::optional<SubtitleMessage> message)
    {
        m_message = message;
        emit changed();
    }

    QHash<QUuid, Transcript> transcripts;
    bool available = true;
    QStringList locales{QStringLiteral("en-US"), QStringLiteral("de-DE"), QStringLiteral("fr-FR")};
    // What a created job gives at once; none leaves the job running.
    std::optional<Transcript> madeByCreate;
    QList<QUuid> loads;
    QList<std::pair<QUuid, QString>> creates;
    int cancels = 0;

private:
    std::optional<SubtitleJob> m_job;
    std::optional<SubtitleMessage> m_message;
};

} // namespace stashwick::test
