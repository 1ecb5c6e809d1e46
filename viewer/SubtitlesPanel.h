// The "Subtitles" section of the details panel: for the item on show, its creation job with
// progress and Cancel, or the switch and transcript of its subtitles with a way to make them
// again, or a way to make them; and the last outcome message when it is this item's.
#pragma once

#include "core/SavedItem.h"
#include "viewer/LanguageSheet.h"
#include "viewer/SubtitleSource.h"
#include "viewer/TranscriptSheet.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace stashwick {

class LibraryModel;
class PreferencesStore;

enum class SubtitlesBranch { Job, Transcript, Create, Nothing };
SubtitlesBranch subtitlesBranch(const std::optional<SubtitleJob> &job, const QUuid &itemID, bool hasTranscript,
                                bool canCreate);
// "Preparing language model…" or "Creating subtitles…".
QString phaseText(SubtitleJob::Phase phase);

class SubtitlesPanel : public QWidget {
    Q_OBJECT

public:
    SubtitlesPanel(LibraryModel &model, SubtitleSource &subtitles, PreferencesStore &preferences, SavedItem item,
                   QWidget *parent = nullptr);

    SubtitlesBranch branch() const { return m_branch; }
    // The sheets while they are up.
    LanguageSheet *languageSheet() const { return m_languageSheet; }
    TranscriptSheet *transcriptSheet() const { return m_transcriptSheet; }

private:
    void preferenceChanged(const QString &key);
    void rebuild();
    void addJobRows(QVBoxLayout &body, const SubtitleJob &job);
    void addTranscriptRows(QVBoxLayout &body);
    void addCreateRow(QVBoxLayout &body);
    void addMessageRow(QVBoxLayout &body);
    void setShowsSubtitles(bool on);
    void chooseLanguage();
    void readTranscript();

    LibraryModel &m_model;
    SubtitleSource &m_subtitles;
    PreferencesStore &m_preferences;
    const SavedItem m_item;
    SubtitlesBranch m_branch = SubtitlesBranch::Nothing;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_layout;
    QPointer<LanguageSheet> m_languageSheet;
    QPointer<TranscriptSheet> m_transcriptSheet;
};

} // namespace stashwick
