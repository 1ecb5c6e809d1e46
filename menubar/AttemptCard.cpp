#include "menubar/AttemptCard.h"

#include "menubar/MenuBarStyle.h"
#include "menubar/PanelRows.h"
#include "menubar/SheetRules.h"
#include "menubar/TransferLine.h"
#include "model/AppModel.h"
#include "model/SaveFolder.h"
#include "views/Palette.h"
#include "views/Presentation.h"
#include "views/ProgressBar.h"
#include "views/ShellStyle.h"
#include "views/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace stashwick {

namespace {

QPushButton *button(const QString &text, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QHBoxLayout *plainRow(QWidget *owner)
{
    auto *row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

} // namespace

std::vector<AttemptRow> attemptRows(const SaveState &state, bool hasMeter)
{
    using R = AttemptRow;
    if (state.is<SaveState::Resolving>())
        return {R::Finding};
    if (state.is<SaveState::Importing>())
        return {R::Adding};
    if (state.is<SaveState::Ready>())
        return {R::Prepared, R::SaveButton};
    if (const auto *saving = state.get<SaveState::Saving>()) {
        if (hasMeter && !saving->prepared.photos())
            return {R::Prepared, R::Progress, R::Transfer, R::SavingRow};
        return {R::Prepared, R::Progress, R::SavingRow};
    }
    if (state.is<SaveState::Committing>())
        return {R::Prepared, R::Progress};
    if (state.is<SaveState::Saved>())
        return {R::Saved, R::SavedButtons};
    if (state.is<SaveState::Failed>())
        return {R::Failure, R::FailedButtons};
    return {};
}

AttemptCard::AttemptCard(const PanelServices &services, const PanelActions &actions, QWidget *parent)
    : QWidget(parent), m_services(services), m_actions(actions)
{
    setObjectName(QStringLiteral("attemptCard"));
    auto *card = new QVBoxLayout(this);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(menubar_style::kCardSpacing);
    const SaveState &state = services.model.saveState();
    for (AttemptRow row : attemptRows(state, services.model.transfer() != nullptr))
        card->addWidget(makeRow(row, state));
}

QWidget *AttemptCard::makeRow(AttemptRow row, const SaveState &state)
{
    AppModel &model = m_services.model;
    switch (row) {
    case AttemptRow::Finding: return spinnerRow(QStringLiteral("Finding media…"));
    case AttemptRow::Adding: return spinnerRow(QStringLiteral("Adding…"));
    case AttemptRow::Prepared: return new PreparedRow(*state.prepared(), model, m_actions.preview, this);
    case AttemptRow::SaveButton: {
        QPushButton *save = button(QStringLiteral("Save"), "saveButton", this);
        save->setDefault(true);
        connect(save, &QPushButton::clicked, &model, &AppModel::save);
        return save;
    }
    case AttemptRow::Progress: {
        auto *bar = new ProgressBar(this);
        bar->setObjectName(QStringLiteral("progressBar"));
        const auto *saving = state.get<SaveState::Saving>();
        bar->setFraction(saving ? saving->fraction : std::optional(1.0));
        return bar;
    }
    case AttemptRow::Transfer: return new TransferLine(model.transfer(), m_services.scheduler, this);
    case AttemptRow::SavingRow: return savingRow(state.get<SaveState::Saving>()->fraction);
    case AttemptRow::Saved: return new SavedRow(state.get<SaveState::Saved>()->item, false, model, this);
    case AttemptRow::SavedButtons: return savedButtons(state.get<SaveState::Saved>()->item);
    case AttemptRow::Failure: return failure(state.get<SaveState::Failed>()->message);
    case AttemptRow::FailedButtons: return failedButtons(state.get<SaveState::Failed>()->retry);
    }
    return new QWidget(this);
}

QWidget *AttemptCard::spinnerRow(const QString &text)
{
    auto *holder = new QWidget(this);
    QHBoxLayout *row = plainRow(holder);
    row->setSpacing(10);
    auto *spinner = new QProgressBar(holder);
    spinner->setObjectName(QStringLiteral("spinner"));
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(40, 6);
    row->addWidget(spinner);
    auto *label = new QLabel(text, holder);
    label->setObjectName(QStringLiteral("spinnerText"));
    ShellStyle::setTextColour(label, Palette::secondaryText());
    row->addWidget(label, 1);
    return holder;
}

QWidget *AttemptCard::savingRow(std::optional<double> fraction)
{
    auto *holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("savingRow"));
    QHBoxLayout *row = plainRow(holder);
    auto *saving = new QLabel(QStringLiteral("Saving…"), holder);
    ShellStyle::setTextColour(saving, Palette::secondaryText());
    row->addWidget(saving);
    if (fraction) {
        auto *percent = new QLabel(percentText(*fraction), holder);
        percent->setObjectName(QStringLiteral("percent"));
        row->addWidget(percent);
    }
    row->addStretch(1);
    QPushButton *cancel = button(QStringLiteral("Cancel"), "cancelButton", holder);
    connect(cancel, &QPushButton::clicked, &m_services.model, &AppModel::cancelSave);
    row->addWidget(cancel);
    for (QWidget *child : holder->findChildren<QWidget *>())
        menubar_style::apply(child, menubar_style::Role::Callout);
    return holder;
}

QWidget *AttemptCard::savedButtons(const SavedItem &item)
{
    auto *holder = new QWidget(this);
    QHBoxLayout *row = plainRow(holder);
    QPushButton *reveal = button(QStringLiteral("Show in Folder"), "showInFolderButton", holder);
    reveal->setDefault(true);
    reveal->setEnabled(!m_services.saveFolder.exporting().contains(item.id));
    connect(reveal, &QPushButton::clicked, this, [services = m_services, item] {
        // A saved item is only on show once the library is open; without it there is no file.
        if (const auto store = services.model.libraryStore())
            services.saveFolder.reveal(item, store->fileURL(item));
    });
    QPushButton *open = button(QStringLiteral("Open"), "openButton", holder);
    connect(open, &QPushButton::clicked, this,
            [services = m_services, openLibrary = m_actions.openLibrary, id = item.id] {
                services.presentation.setViewer(ViewerRoute{{id}, 0, std::nullopt});
                if (openLibrary)
                    openLibrary();
            });
    QPushButton *done = button(QStringLiteral("Done"), "doneButton", holder);
    connect(done, &QPushButton::clicked, &m_services.model, &AppModel::dismissSaveSheet);
    row->addWidget(reveal);
    row->addWidget(open);
    row->addStretch(1);
    row->addWidget(done);
    return holder;
}

QWidget *AttemptCard::failure(const QString &message)
{
    auto *holder = new QWidget(this);
    QHBoxLayout *row = plainRow(holder);
    row->setAlignment(Qt::AlignTop);
    auto *icon = new QLabel(holder);
    icon->setPixmap(symbolIcon(Symbol::ExclamationmarkTriangle, Palette::warning()).pixmap(16, 16));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *text = new QLabel(message, holder);
    text->setObjectName(QStringLiteral("failureMessage"));
    text->setWordWrap(true);
    row->addWidget(text, 1);
    return holder;
}

QWidget *AttemptCard::failedButtons(const std::optional<SourceLink> &retry)
{
    auto *holder = new QWidget(this);
    QHBoxLayout *row = plainRow(holder);
    if (retry) {
        QPushButton *again = button(QStringLiteral("Try Again"), "tryAgainButton", holder);
        again->setDefault(true);
        connect(again, &QPushButton::clicked, this,
                [model = &m_services.model, link = *retry] { model->quickSave(link); });
        row->addWidget(again);
    }
    row->addStretch(1);
    QPushButton *done = button(QStringLiteral("Done"), "doneButton", holder);
    connect(done, &QPushButton::clicked, &m_services.model, &AppModel::dismissSaveSheet);
    row->addWidget(done);
    return holder;
}

} // namespace stashwick
