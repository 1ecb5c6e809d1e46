/*
 * Shows the subtitle controls of one item and builds them anew whenever the source or the
 * show-subtitles preference changes. rebuild() reads the current state, subtitlesBranch() picks
 * which group of rows fits it, and the add methods fill a fresh m_body. The buttons act on the
 * source, the preferences or a sheet and leave the rows alone; those follow through the changed
 * signals. The sheets are children of the panel, not of m_body, so a rebuild does not take them
 * away.
 */
#include "viewer/SubtitlesPanel.h"

#include "platform/PreferencesStore.h"
#include "viewer/LanguageSheet.h"
#include "viewer/PlaybackPreferences.h"
#include "viewer/TranscriptSheet.h"
#include "viewer/ViewerStyle.h"
#include "views/Palette.h"
#include "views/ProgressBar.h"
#include "views/ShellStyle.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace stashwick {

// The order of the tests is the rule. A job for this item comes before its transcript, so creating
// again shows progress in place of the old rows. A job for another item is ignored: without a
// transcript, and with canCreate true, the result is still Create. A transcript counts even where
// none can be made.
SubtitlesBranch subtitlesBranch(const std::optional<SubtitleJob> &job, const QUuid &itemID, bool hasTranscript,
                                bool canCreate)
{
    if (job && job->itemID == itemID)
        return SubtitlesBranch::Job;
    if (hasTranscript)
        return SubtitlesBranch::Transcript;
    return canCreate ? SubtitlesBranch::Create : SubtitlesBranch::Nothing;
}

QString phaseText(SubtitleJob::Phase phase)
{
    return phase == SubtitleJob::Phase::PreparingModel ? SubtitlesPanel::tr("Preparing language model…")
                                                       : SubtitlesPanel::tr("Creating subtitles…");
}

namespace {

QPushButton *flatButton(const QString &name, const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 0; }"));
    return button;
}

} // namespace

SubtitlesPanel::SubtitlesPanel(LibraryModel &model, SubtitleSource &subtitles, PreferencesStore &preferences,
                               SavedItem item, QWidget *parent)
    : QWidget(parent), m_model(model), m_subtitles(subtitles), m_preferences(preferences), m_item(std::move(item)),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("subtitlesPanel"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    auto *heading = new QLabel(tr("Subtitles"), this);
    heading->setFont(ViewerStyle::font(ViewerStyle::Role::Section));
    m_layout->addWidget(heading);
    connect(&subtitles, &SubtitleSource::changed, this, &SubtitlesPanel::rebuild);
    connect(&preferences, &PreferencesStore::changed, this, &SubtitlesPanel::preferenceChanged);
    // Gives the panel its rows before the load is asked for. A source that has already read the
    // item may have nothing new to signal, so this call is what shows a transcript known by then.
    rebuild();
    m_subtitles.load(m_item);
}

void SubtitlesPanel::preferenceChanged(const QString &key)
{
    // Other preferences do not affect the rows, so they cause no rebuild.
    if (key == kShowSubtitlesKey)
        rebuild();
}

void SubtitlesPanel::rebuild()
{
    // The old rows may be in the middle of their own click: they go once it is over.
    if (m_body) {
        // deleteLater() acts only from the event loop; hidden now, the old rows are not seen
        // together with the new ones.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    const std::optional<SubtitleJob> job = m_subtitles.job();
    const std::optional<Transcript> transcript = m_subtitles.transcript(m_item.id);
    m_branch = subtitlesBranch(job, m_item.id, transcript.has_value(), m_subtitles.canCreate());
    switch (m_branch) {
    // Dereferencing the job is valid here, as subtitlesBranch() answers Job only when there is
    // one.
    case SubtitlesBranch::Job: addJobRows(*body, *job); break;
    case SubtitlesBranch::Transcript: addTranscriptRows(*body); break;
    case SubtitlesBranch::Create: addCreateRow(*body); break;
    case SubtitlesBranch::Nothing: break;
    }
    // Added under every branch, so an outcome is shown even where there are no other rows.
    addMessageRow(*body);
    m_layout->addWidget(m_body);
    // Added to a panel on screen, the rows would show only a pass of the event loop later,
    // leaving the panel without rows in between.
    m_body->show();
}

void SubtitlesPanel::addJobRows(QVBoxLayout &body, const SubtitleJob &job)
{
    auto *bar = new ProgressBar(m_body);
    bar->setObjectName(QStringLiteral("subtitleProgress"));
    bar->setFraction(job.fraction);
    auto *phase = new QLabel(phaseText(job.phase), m_body);
    phase->setObjectName(QStringLiteral("subtitlePhase"));
    phase->setFont(ViewerStyle::font(ViewerStyle::Role::Caption));
    auto *cancel = flatButton(QStringLiteral("cancelSubtitlesButton"), tr("Cancel"), m_body);
    // The source's cancel() names no item. This button exists only while the running job is this
    // item's, so that is the job it stops.
    connect(cancel, &QPushButton::clicked, &m_subtitles, &SubtitleSource::cancel);
    body.setSpacing(6);
    body.addWidget(bar);
    body.addWidget(phase);
    body.addWidget(cancel);
}

void SubtitlesPanel::addTranscriptRows(QVBoxLayout &body)
{
    auto *show = new QCheckBox(tr("Show Subtitles"), m_body);
    show->setObjectName(QStringLiteral("showSubtitlesSwitch"));
    show->setChecked(showsSubtitles(m_preferences));
    // Connected after setChecked(), so that building the row does not write the preference back.
    connect(show, &QCheckBox::toggled, this, &SubtitlesPanel::setShowsSubtitles);
    auto *read = flatButton(QStringLiteral("viewTranscriptButton"), tr("View Transcript"), m_body);
    connect(read, &QPushButton::clicked, this, &SubtitlesPanel::readTranscript);
    body.addWidget(show);
    body.addWidget(read);
    // An existing transcript can be read on a computer that cannot make one, but is not offered
    // for making again there.
    if (m_subtitles.canCreate()) {
        auto *again = flatButton(QStringLiteral("createAgainButton"), tr("Create Again…"), m_body);
        connect(again, &QPushButton::clicked, this, &SubtitlesPanel::chooseLanguage);
        body.addWidget(again);
    }
}

void SubtitlesPanel::addCreateRow(QVBoxLayout &body)
{
    auto *create = flatButton(QStringLiteral("createSubtitlesButton"), tr("Create Subtitles"), m_body);
    connect(create, &QPushButton::clicked, this, &SubtitlesPanel::chooseLanguage);
    body.addWidget(create);
}

// The last outcome, only when it is about this item.
void SubtitlesPanel::addMessageRow(QVBoxLayout &body)
{
    const std::optional<SubtitleMessage> message = m_subtitles.message();
    // The source holds a single message for all items, so one about another video is left out
    // here.
    if (!message || message->itemID != m_item.id)
        return;
    auto *text = new QLabel(message->text, m_body);
    text->setObjectName(QStringLiteral("subtitleMessage"));
    text->setWordWrap(true);
    text->setFont(ViewerStyle::font(ViewerStyle::Role::Caption));
    ShellStyle::setTextColour(text, Palette::secondaryText());
    body.addWidget(text);
}

void SubtitlesPanel::setShowsSubtitles(bool on)
{
    m_preferences.setBoolean(kShowSubtitlesKey, on);
}

void SubtitlesPanel::chooseLanguage()
{
    // Further clicks do nothing while a sheet is up.
    if (m_languageSheet)
        return;
    // The callback captures the panel, which is also the sheet's parent, so the sheet does not
    // outlive it. The chosen locale starts the job, and its progress rows come with the source's
    // changed().
    m_languageSheet = new LanguageSheet(
        m_item.caption, m_subtitles.supportedLocales(),
        [this](const QString &locale) { m_subtitles.create(m_item, locale); }, this);
    m_languageSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_languageSheet->open();
}

void SubtitlesPanel::readTranscript()
{
    // Looked up again at the click, since the transcript that rebuild() saw may have been removed
    // or replaced.
    const std::optional<Transcript> transcript = m_subtitles.transcript(m_item.id);
    if (m_transcriptSheet || !transcript)
        return;
    m_transcriptSheet = new TranscriptSheet(m_model, *transcript, this);
    m_transcriptSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_transcriptSheet->open();
}

} // namespace stashwick
