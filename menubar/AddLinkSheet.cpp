/*
 * Shows one save attempt in a dialog whose parts are all built once and then shown or hidden to
 * fit the model's state. Clicks go to the SaveAttemptModel, its signals come back through
 * follow(), and showState() redraws the whole sheet from the state it is given, so no part has to
 * know which state came before. Format, library and save folder changes take shorter paths that
 * refresh only the widgets depending on them. Building must finish before the first showState(),
 * which touches nearly every widget, and the walk's start must be updated before each one that
 * follows a change.
 */
#include "menubar/AddLinkSheet.h"

#include "menubar/LinkEntry.h"
#include "menubar/PanelRows.h"
#include "menubar/Preview.h"
#include "menubar/SheetStyle.h"
#include "menubar/TibbitSheet.h"
#include "views/CollectionMenu.h"
#include "views/CollectionNameAlert.h"
#include "views/DialogPresentation.h"
#include "views/LibraryErrorAlert.h"
#include "views/Palette.h"
#include "views/ProgressBar.h"
#include "views/ShellStyle.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace stashwick {

namespace {

QPushButton *plainButton(const QString &text, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Push buttons in a dialog are auto-default unless told otherwise, and Return would then press
    // whichever of them has the focus.
    button->setAutoDefault(false);
    return button;
}

QLabel *plainLabel(const char *name, SheetStyle::Role role, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Without this a QLabel guesses the format, and a title or message that looks like markup
    // would be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(SheetStyle::font(role));
    return label;
}

// A plain column that one state fills with what it shows.
QWidget *emptyColumn(const char *name, QWidget *parent)
{
    auto *column = new QWidget(parent);
    column->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(column);
    // The columns sit inside the content stack, so margins of their own would indent what they
    // hold against its neighbours.
    layout->setContentsMargins(0, 0, 0, 0);
    return column;
}

// The width that adds up to kSheetWidth together with the stack's left and right margins. The
// dialog takes its size from its contents, so parts fixed to this width keep it from narrowing
// around short text.
constexpr int kInnerWidth = SheetStyle::kSheetWidth - 2 * SheetStyle::kSheetPadding;

// The content spacing of each state's stack.
int contentSpacing(const SaveState &state)
{
    if (state.is<SaveState::Ready>())
        return SheetStyle::kReadySpacing;
    if (state.is<SaveState::Saving>() || state.is<SaveState::Committing>())
        return SheetStyle::kSavingSpacing;
    if (state.is<SaveState::Saved>())
        return SheetStyle::kSavedSpacing;
    // Every state not named above, entering a link among them, uses the entry spacing.
    return SheetStyle::kEntrySpacing;
}

} // namespace

// The tap sound is made from the m_services member because the parameter has been moved from by
// then; m_services must therefore stay declared ahead of m_tapSound.
AddLinkSheet::AddLinkSheet(Services services, QWidget *parent)
    : QDialog(parent), m_services(std::move(services)), m_tapSound(m_services.sound, m_services.resources)
{
    setObjectName(QStringLiteral("addLinkSheet"));
    paintSurface();
    buildStack();
    buildAlerts();
    followModel();
    // Draws the state the model is already in, since the signals connected above report only later
    // changes.
    showState(m_services.model.saveState());
}

AddLinkSheet::~AddLinkSheet() = default;

void AddLinkSheet::paintSurface()
{
    // A widget that is not a window leaves its background unpainted unless this is set. The
    // palette is copied and changed in two roles only, and child widgets inherit it.
    setAutoFillBackground(true);
    QPalette surface = palette();
    surface.setColor(QPalette::Window, Palette::surface());
    surface.setColor(QPalette::WindowText, Palette::text());
    setPalette(surface);
}

void AddLinkSheet::buildStack()
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(SheetStyle::kSheetPadding, SheetStyle::kSheetPadding, SheetStyle::kSheetPadding,
                              SheetStyle::kSheetPadding);
    stack->setSpacing(SheetStyle::kSheetSpacing);
    // Ties the dialog to its layout's size hint: it grows and shrinks as showState() shows and
    // hides parts, and the user cannot resize it.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    m_title = plainLabel("sheetTitle", SheetStyle::Role::Title, this);
    stack->addWidget(m_title);
    // Creates m_content, so it has to run before the next line adds that layout to the stack.
    buildContent();
    stack->addLayout(m_content);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    // Has no text yet; showState() names the button for each state.
    m_close = plainButton(QString(), "closeButton", this);
    buttonRow->addWidget(m_close);
    stack->addLayout(buttonRow);
    // Closing only closes; what becomes of the attempt is the presenter's business.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

void AddLinkSheet::buildAlerts()
{
    // Writes to the same m_errorMessage that the LibraryErrorAlert below and the collection menu
    // are given, so a failed creation is reported the way other library errors are.
    const auto failed = [this](const QString &message) { m_errorMessage.set(message); };
    // "Create" gives the new collection the items it was asked for, read before the alert
    // closes and clears the request.
    m_newCollectionAlert = new CollectionNameAlert({tr("New Collection"), tr("Create"), [] { return QString(); },
                                                    [this](const QString &name) {
                                                        return m_services.writes.createCollection(
                                                            name, m_naming.value().value_or(QSet<QUuid>()));
                                                    },
                                                    failed},
                                                   this);
    bindDialog(*m_newCollectionAlert, m_naming, [this] { m_newCollectionAlert->resetName(); });
    new LibraryErrorAlert(m_errorMessage, this, m_services.model, m_services.writes);
}

void AddLinkSheet::followModel()
{
    // The sheet is the receiver of all these connections, so Qt drops them when it is destroyed,
    // even though the model and the save folder live on.
    SaveAttemptModel &model = m_services.model;
    connect(&model, &SaveAttemptModel::saveStateChanged, this, &AddLinkSheet::follow);
    connect(&model, &SaveAttemptModel::formatChanged, this, &AddLinkSheet::refreshFormat);
    // A library change can alter whether the item counts as already saved, so it takes the same
    // path as a change of format.
    connect(&model, &SaveAttemptModel::libraryChanged, this, &AddLinkSheet::refreshFormat);
    connect(&m_services.saveFolder, &SaveFolder::changed, this, &AddLinkSheet::refreshRevealEnabled);
}

// Every state's parts, in the order they stand; showState() shows the ones of the state.
void AddLinkSheet::buildContent()
{
    m_content = new QVBoxLayout;
    m_content->setSpacing(SheetStyle::kEntrySpacing);
    m_linkEntry = new LinkEntry(m_services.model, m_services.clipboard, m_services.chooser, this);
    m_linkEntry->setFixedWidth(kInnerWidth);
    m_linkEntry->continueButton().setDefault(true);
    m_content->addWidget(m_linkEntry);
    m_preview = new Preview(m_services.coverImage, this);
    m_preview->setFixedWidth(kInnerWidth);
    m_content->addWidget(m_preview);
    m_formatPicker = buildFormatPicker();
    // The alignment keeps the picker at its natural width; without it the layout would stretch it
    // across the sheet.
    m_content->addWidget(m_formatPicker, 0, Qt::AlignLeft);
    m_saveRow = buildSaveRow();
    m_content->addWidget(m_saveRow);
    // Holds the saved item's full row, made afresh for each saved item.
    m_savedRow = emptyColumn("savedRow", this);
    m_content->addWidget(m_savedRow);
    m_failedMessage = buildFailedMessage();
    m_content->addWidget(m_failedMessage);
    // The mascot's place in every state that shows it; each state's stage goes in here.
    m_stage = emptyColumn("mascotStage", this);
    m_stage->setFixedWidth(kInnerWidth);
    m_content->addWidget(m_stage);
    m_progress = new ProgressBar(this);
    m_progress->setObjectName(QStringLiteral("saveProgress"));
    m_progress->setFixedWidth(kInnerWidth);
    m_content->addWidget(m_progress);
    m_savingRow = buildSavingRow();
    m_content->addWidget(m_savingRow);
    m_savedButtons = buildSavedButtons();
    m_content->addWidget(m_savedButtons);
    m_tryAgain = buildTryAgain();
    m_content->addWidget(m_tryAgain, 0, Qt::AlignLeft);
}

QWidget *AddLinkSheet::buildFormatPicker()
{
    auto *picker = new QWidget(this);
    picker->setObjectName(QStringLiteral("formatPicker"));
    picker->setAccessibleName(tr("Format"));
    auto *row = new QHBoxLayout(picker);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_formats = new QButtonGroup(picker);
    m_formats->setExclusive(true);
    const std::pair<SavePipeline::Format, QString> options[] = {{SavePipeline::Format::Video, tr("Video")},
                                                                {SavePipeline::Format::Audio, tr("Audio only")}};
    for (const auto &[format, title] : options) {
        QPushButton *option =
            plainButton(title, format == SavePipeline::Format::Video ? "formatVideo" : "formatAudio", picker);
        option->setCheckable(true);
        // The format's number serves as the button's id: the click handler below casts it back and
        // refreshFormat() looks the button up by it, so the conversions must stay in step.
        m_formats->addButton(option, int(format));
        row->addWidget(option);
    }
    // idClicked comes from clicks only, not from setChecked(), so refreshFormat() can check an
    // option without sending the format back to the model.
    connect(m_formats, &QButtonGroup::idClicked, this,
            [this](int format) { m_services.model.setFormat(SavePipeline::Format(format)); });
    // The style's pressed look barely differs from its raised one: the chosen option takes
    // the accent, as a segment that is chosen should.
    picker->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                         " padding: 4px 14px; }"
                                         "QPushButton:checked { background: %4; color: %5; border-color: %4; }"
                                         "QPushButton:focus { border-color: %2; }")
                              .arg(Palette::fill().name(), Palette::text().name(), Palette::stroke().name(),
                                   Palette::accent().name(), Palette::onAccent().name()));
    return picker;
}

QWidget *AddLinkSheet::buildSaveRow()
{
    auto *block = new QWidget(this);
    auto *row = new QVBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(SheetStyle::kSaveRowSpacing);
    // The text is set by showReady(), as it depends on what was prepared.
    m_save = new QPushButton(block);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setDefault(true);
    m_alreadySaved = plainLabel("alreadySavedNote", SheetStyle::Role::Callout, block);
    m_alreadySaved->setText(tr("Already in your Library"));
    ShellStyle::setTextColour(m_alreadySaved, Palette::secondaryText());
    row->addWidget(m_save, 0, Qt::AlignLeft);
    row->addWidget(m_alreadySaved);
    connect(m_save, &QPushButton::clicked, &m_services.model, &SaveAttemptModel::save);
    return block;
}

QLabel *AddLinkSheet::buildFailedMessage()
{
    QLabel *message = plainLabel("failedMessage", SheetStyle::Role::Body, this);
    // Wrapping together with the fixed width lets a long message grow downwards and not widen the
    // sheet.
    message->setWordWrap(true);
    message->setFixedWidth(kInnerWidth);
    return message;
}

QWidget *AddLinkSheet::buildSavingRow()
{
    auto *block = new QWidget(this);
    auto *row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel *saving = plainLabel("savingLabel", SheetStyle::Role::Callout, block);
    saving->setText(tr("Saving\u2026"));
    ShellStyle::setTextColour(saving, Palette::secondaryText());
    m_percent = plainLabel("savingPercent", SheetStyle::Role::Callout, block);
    m_cancel = plainButton(tr("Cancel"), "cancelButton", block);
    // Cancelling asks the model to stop the save and leaves the sheet open; the sheet changes when
    // the model reports its new state.
    connect(m_cancel, &QPushButton::clicked, &m_services.model, &SaveAttemptModel::cancelSave);
    row->addWidget(saving);
    row->addWidget(m_percent);
    row->addStretch();
    row->addWidget(m_cancel);
    return block;
}

QWidget *AddLinkSheet::buildSavedButtons()
{
    auto *block = new QWidget(this);
    auto *row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    m_reveal = plainButton(tr("Show in Folder"), "revealButton", block);
    connect(m_reveal, &QPushButton::clicked, this, &AddLinkSheet::revealSavedItem);
    QPushButton *collections = plainButton(CollectionMenu::menuTitle(), "addToCollectionButton", block);
    // The menu is handed the m_naming and m_errorMessage that buildAlerts() binds its alerts to,
    // which is how a request for a new collection made here reaches the name alert. setMenu()
    // takes no ownership, hence the button is passed in as well.
    m_collectionMenu = new CollectionMenu(m_services.model, m_services.writes, m_naming, m_errorMessage, collections);
    collections->setMenu(m_collectionMenu);
    row->addWidget(m_reveal);
    row->addWidget(collections);
    row->addStretch();
    return block;
}

QPushButton *AddLinkSheet::buildTryAgain()
{
    auto *button = new QPushButton(tr("Try Again"), this);
    button->setObjectName(QStringLiteral("tryAgainButton"));
    button->setDefault(true);
    connect(button, &QPushButton::clicked, &m_services.model, &SaveAttemptModel::retry);
    return button;
}

void AddLinkSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Aligning the model on those could dismiss an attempt the user is still looking at.
    if (!event->spontaneous())
        alignModel();
}

void AddLinkSheet::alignModel()
{
    SaveAttemptModel &model = m_services.model;
    // The attempt's state and whether the model counts its save sheet as presented together decide
    // if the old attempt is followed, or dismissed before a new entry begins.
    switch (sheetOpening(model.saveState(), model.isSaveSheetPresented())) {
    case SheetOpening::DismissThenEnter:
        model.dismissSaveSheet();
        model.beginEntering();
        break;
    case SheetOpening::Enter: model.beginEntering(); break;
    case SheetOpening::Follow: break;
    }
    // The state is read again because the calls above may have changed it; the walk has to start
    // from the state now shown.
    m_walkStart.sheetShown(model.saveState().isBusy(), m_services.scheduler.monotonicSeconds());
    // Needed for the Follow case, where the model was not touched and sends no signal.
    showState(model.saveState());
}

void AddLinkSheet::follow()
{
    const SaveState &state = m_services.model.saveState();
    // Has to come before showState(), because showStage() reads the walk's start from m_walkStart.
    m_walkStart.busyChanged(state.isBusy(), m_services.scheduler.monotonicSeconds());
    showState(state);
}

void AddLinkSheet::showState(const SaveState &state)
{
    // Only whether a transfer exists matters here, not its contents.
    const AttemptDisplay shown = attemptDisplay(state, m_services.model.transfer() != nullptr);
    m_title->setText(shown.title);
    // An import is no link: the window's title says what the sheet is doing, as its heading does.
    setWindowTitle(shown.title);
    m_close->setText(closeButtonTitle(state));
    m_content->setSpacing(contentSpacing(state));

    const bool walking = shown.step == AttemptStep::Finding || shown.step == AttemptStep::Adding;
    const bool saving = shown.step == AttemptStep::Saving || shown.step == AttemptStep::Committing;
    m_linkEntry->setVisible(shown.step == AttemptStep::None);
    // Outside the entering state the message is cleared, so an earlier one is not still there when
    // the entry field returns.
    if (const auto *entry = state.get<SaveState::Entering>())
        m_linkEntry->setMessage(entry->message);
    else
        m_linkEntry->setMessage(std::nullopt);

    const std::optional<SavePipeline::Prepared> &prepared = shown.prepared;
    m_preview->setVisible(prepared.has_value());
    if (prepared)
        m_preview->setPrepared(*prepared);
    // Relies on the Ready step coming with a prepared item: it is dereferenced here and for
    // showReady() without another test. The order of the two conditions keeps other steps from
    // reaching it.
    m_formatPicker->setVisible(shown.step == AttemptStep::Ready && prepared->video());
    m_saveRow->setVisible(shown.step == AttemptStep::Ready);
    if (shown.step == AttemptStep::Ready)
        showReady(*prepared);

    showStage(state);
    // Alone in its state, the walk takes a taller strip.
    m_stage->setMinimumHeight(walking ? SheetStyle::kStageMinimumHeight : TibbitStage::kHeight);
    m_progress->setVisible(saving);
    m_savingRow->setVisible(saving);
    if (saving)
        showSaving(shown);

    m_savedRow->setVisible(shown.saved.has_value());
    m_savedButtons->setVisible(shown.saved.has_value());
    if (shown.saved)
        showSaved(*shown.saved);

    m_failedMessage->setVisible(shown.failure.has_value());
    m_failedMessage->setText(shown.failure.value_or(QString()));
    // Only the presence of a retry counts; the click itself goes to the model's retry().
    m_tryAgain->setVisible(shown.retry.has_value());
}

void AddLinkSheet::showStage(const SaveState &state)
{
    const std::optional<TibbitClip> clip = stageClip(state);
    const std::optional<double> walkStart = clip == TibbitClip::Walk ? m_walkStart.value() : std::nullopt;
    m_stage->setVisible(clip.has_value());
    // States can change many times while the same clip plays, and a new stage each time would
    // restart it. With a walk begun at 12.5, another call with Walk and 12.5 returns here, while a
    // start of 40 or another clip goes on to rebuild. For other clips both starts are empty and
    // compare equal.
    if (m_tibbit && clip == m_tibbit->clip() && walkStart == m_tibbit->walkStart())
        return;
    // Deleting the stage also takes it out of the layout, so the next one does not end up below
    // it. The pointer is cleared because the function may return without making another.
    delete m_tibbit;
    m_tibbit = nullptr;
    if (!clip)
        return;
    // Captures its own copy of the resources and not the sheet, so the loader does not depend on
    // the sheet's members.
    TibbitStage::FrameLoader loadFrames = [resources = m_services.resources](TibbitClip clip) {
        return TibbitFrames::load(clip, resources);
    };
    m_tibbit = new TibbitStage(
        {m_services.scheduler, m_services.random, std::move(loadFrames), m_tapSound, m_services.reducesMotion}, *clip,
        walkStart, m_stage);
    m_stage->layout()->addWidget(m_tibbit);
}

void AddLinkSheet::showReady(const SavePipeline::Prepared &prepared)
{
    m_save->setText(saveButtonTitle(prepared));
    // Checks the current format and updates the note, as neither signal need have fired since the
    // sheet became ready.
    refreshFormat();
}

void AddLinkSheet::showSaving(const AttemptDisplay &shown)
{
    m_progress->setFraction(shown.fraction);
    // When there is no percentage the label is hidden, while the bar still receives the fraction.
    m_percent->setVisible(shown.percent.has_value());
    m_percent->setText(shown.percent.value_or(QString()));
    m_cancel->setEnabled(shown.canCancel);
}

void AddLinkSheet::showSaved(const SavedItem &item)
{
    // The row is rebuilt only for a different item, so repeated calls with the same one keep the
    // existing widget. findChildren() returns a list of its own, which stays intact while the
    // deleted rows leave their parent.
    if (item != m_savedItem) {
        qDeleteAll(m_savedRow->findChildren<SavedRow *>(QString(), Qt::FindDirectChildrenOnly));
        m_savedRow->layout()->addWidget(new SavedRow(item, false, m_services.model, m_savedRow));
        m_savedItem = item;
    }
    // Set on each call, so the menu acts on the item now shown even when the row was kept.
    m_collectionMenu->setItemIDs({item.id});
    refreshRevealEnabled();
}

void AddLinkSheet::refreshFormat()
{
    const SaveAttemptModel &model = m_services.model;
    const auto *ready = model.saveState().get<SaveState::Ready>();
    // The format and library signals arrive in any state, but only Ready has a prepared item to
    // compare with the library.
    if (!ready)
        return;
    // The format must be one that buildFormatPicker() gave a button, since the lookup result is
    // used unchecked.
    m_formats->button(int(model.format()))->setChecked(true);
    m_alreadySaved->setVisible(isAlreadySaved(model.library().items, ready->prepared, model.format()));
}

void AddLinkSheet::refreshRevealEnabled()
{
    const auto *saved = m_services.model.saveState().get<SaveState::Saved>();
    // Off while the item is being exported and in any state but Saved; the save folder's change
    // signal brings it up to date when an export begins or ends.
    m_reveal->setEnabled(saved && !m_services.saveFolder.exporting().contains(saved->item.id));
}

void AddLinkSheet::revealSavedItem()
{
    const auto *saved = m_services.model.saveState().get<SaveState::Saved>();
    const auto files = m_services.model.libraryFiles();
    // The state is read at the time of the click and not remembered from showSaved(); without a
    // saved item or library files the click does nothing.
    if (!saved || !files)
        return;
    m_services.saveFolder.reveal(saved->item, files->fileURL(saved->item));
}

} // namespace stashwick
