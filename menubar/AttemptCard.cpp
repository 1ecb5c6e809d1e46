/*
 * Draws the save attempt as a column of row widgets driven by plain display values. refresh()
 * turns the model's state into an AttemptDisplay, placeRows() brings the column in line with its
 * list of rows, makeRow() builds the new ones, and fillRows() writes the values that change within
 * a step. Building and filling are kept apart: the builders leave changing texts empty and rely on
 * the fillRows() call that ends a refresh. Clicks go to the model, the save folder or the
 * presentation; the card itself changes when refresh() is next called.
 */
#include "menubar/AttemptCard.h"

#include "menubar/MenuBarStyle.h"
#include "menubar/PanelRows.h"
#include "menubar/TransferLine.h"
#include "model/SaveAttemptModel.h"
#include "model/SaveFolder.h"
#include "views/Palette.h"
#include "views/Presentation.h"
#include "views/ProgressBar.h"
#include "views/ShellStyle.h"
#include "views/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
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

AttemptCard::AttemptCard(const PanelServices &services, const PanelActions &actions, QWidget *parent)
    : QWidget(parent), m_services(services), m_actions(actions)
{
    setObjectName(QStringLiteral("attemptCard"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(menubar_style::kCardSpacing);
    // Comes last because placing rows needs the column made above.
    refresh();
}

void AttemptCard::refresh()
{
    const SaveAttemptModel &model = m_services.model;
    AttemptDisplay display = attemptDisplay(model.saveState(), model.transfer() != nullptr);
    // A saved row shows one item; another item gets a row of its own.
    if (display.saved != m_display.saved && m_rows.contains(AttemptRow::Saved)) {
        delete m_rows.at(AttemptRow::Saved);
        m_rows.erase(AttemptRow::Saved);
    }
    // The widget count matters as well as the two lists. Going straight from saved item A to item
    // B, both lists read Saved, SavedButtons, but the deletion above leaves one widget for two
    // rows, so placeRows() runs, makes a new Saved row and keeps the buttons.
    const bool sameRows = display.rows == m_display.rows && m_rows.size() == display.rows.size();
    // Stored before the rows are placed, since makeRow() reads m_display.saved to build the Saved
    // row.
    m_display = std::move(display);
    if (!sameRows)
        placeRows(m_display.rows);
    fillRows();
}

// Moves the widgets worth keeping from m_rows into a new map, so that what remains in m_rows at
// the end is exactly what has to go. From Saving to Committing, Prepared and Progress move over,
// while SavingRow, and Transfer if it was there, are deleted.
void AttemptCard::placeRows(const std::vector<AttemptRow> &rows)
{
    // The rows that stay keep their widgets; only the layout's items are made again.
    while (QLayoutItem *item = m_column->takeAt(0))
        delete item;
    std::map<AttemptRow, QWidget *> placed;
    for (const AttemptRow row : rows) {
        const auto kept = m_rows.find(row);
        QWidget *widget = kept != m_rows.end() ? kept->second : makeRow(row);
        if (kept != m_rows.end())
            m_rows.erase(kept);
        placed[row] = widget;
        m_column->addWidget(widget);
        // Shown now, not by the layout's queued call, so that the panel's height counts it.
        widget->show();
    }
    // Deleting a row's widget also deletes its children and clears the QPointers to them, which is
    // how fillRows() knows to skip those parts.
    for (const auto &[row, widget] : m_rows)
        delete widget;
    m_rows = std::move(placed);
}

// Builds one row as a child of the card and keeps the parts that later refreshes update in
// QPointer members. Finding and Adding share a builder, because their text comes from the
// display's title.
QWidget *AttemptCard::makeRow(AttemptRow row)
{
    SaveAttemptModel &model = m_services.model;
    switch (row) {
    case AttemptRow::Finding:
    case AttemptRow::Adding: return spinnerRow();
    case AttemptRow::Prepared: return m_prepared = new PreparedRow(m_actions.preview, this);
    case AttemptRow::SaveButton: {
        QPushButton *save = button(QStringLiteral("Save"), "saveButton", this);
        save->setDefault(true);
        connect(save, &QPushButton::clicked, &model, &SaveAttemptModel::save);
        return save;
    }
    case AttemptRow::Progress:
        m_bar = new ProgressBar(this);
        m_bar->setObjectName(QStringLiteral("progressBar"));
        return m_bar;
    case AttemptRow::Transfer: return m_transfer = new TransferLine(model.transfer(), m_services.scheduler, this);
    case AttemptRow::SavingRow: return savingRow();
    // The display carries an item whenever it lists this row, so the optional is filled here.
    case AttemptRow::Saved: return new SavedRow(*m_display.saved, false, model, this);
    case AttemptRow::SavedButtons: return savedButtons();
    case AttemptRow::Failure: return failure();
    case AttemptRow::FailedButtons: return failedButtons();
    }
    // Reached only by a value outside the enumeration, as the switch returns for each named row.
    return new QWidget(this);
}

// Runs on each refresh, whether or not rows were rebuilt. A part is written only while its row is
// on the card; otherwise its pointer is null.
void AttemptCard::fillRows()
{
    const SaveAttemptModel &model = m_services.model;
    const AttemptDisplay &shown = m_display;
    if (m_spinnerText)
        m_spinnerText->setText(shown.title);
    if (m_prepared && shown.prepared)
        m_prepared->setPrepared(*shown.prepared, preparedLines(*shown.prepared, model.format(), model.quality()));
    if (m_bar)
        m_bar->setFraction(shown.fraction);
    if (m_transfer)
        m_transfer->read(model.transfer());
    // Hidden until the download has reported a fraction, so "Saving…" stands alone at first.
    if (m_percent) {
        m_percent->setText(shown.percent.value_or(QString()));
        m_percent->setVisible(shown.percent.has_value());
    }
    // Disabled while the save folder is exporting this very item. The button follows the end of
    // that export only at the next refresh().
    if (m_reveal && shown.saved)
        m_reveal->setEnabled(!m_services.saveFolder.exporting().contains(shown.saved->id));
    if (m_failure)
        m_failure->setText(shown.failure.value_or(QString()));
    if (m_tryAgain)
        m_tryAgain->setVisible(shown.retry.has_value());
}

QWidget *AttemptCard::spinnerRow()
{
    auto *holder = new QWidget(this);
    QHBoxLayout *row = plainRow(holder);
    row->setSpacing(10);
    auto *spinner = new QProgressBar(holder);
    spinner->setObjectName(QStringLiteral("spinner"));
    // A range from 0 to 0 makes QProgressBar show a busy indicator instead of a share done.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(40, 6);
    row->addWidget(spinner);
    m_spinnerText = new QLabel(holder);
    m_spinnerText->setObjectName(QStringLiteral("spinnerText"));
    ShellStyle::setTextColour(m_spinnerText, Palette::secondaryText());
    row->addWidget(m_spinnerText, 1);
    return holder;
}

QWidget *AttemptCard::savingRow()
{
    auto *holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("savingRow"));
    QHBoxLayout *row = plainRow(holder);
    auto *saving = new QLabel(QStringLiteral("Saving…"), holder);
    ShellStyle::setTextColour(saving, Palette::secondaryText());
    row->addWidget(saving);
    m_percent = new QLabel(holder);
    m_percent->setObjectName(QStringLiteral("percent"));
    row->addWidget(m_percent);
    row->addStretch(1);
    QPushButton *cancel = button(QStringLiteral("Cancel"), "cancelButton", holder);
    connect(cancel, &QPushButton::clicked, &m_services.model, &SaveAttemptModel::cancelSave);
    row->addWidget(cancel);
    // Has to follow the creation of the labels and the button, since it styles just the children
    // that exist at this moment.
    for (QWidget *child : holder->findChildren<QWidget *>())
        menubar_style::apply(child, menubar_style::Role::Callout);
    return holder;
}

// The handlers read m_display when clicked instead of capturing an item: this row is kept when one
// saved item follows another, and must act on the item now shown.
QWidget *AttemptCard::savedButtons()
{
    auto *holder = new QWidget(this);
    QHBoxLayout *row = plainRow(holder);
    m_reveal = button(QStringLiteral("Show in Folder"), "showInFolderButton", holder);
    m_reveal->setDefault(true);
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        // A saved item is only on show once the library is open; without it there is no file.
        const auto files = m_services.model.libraryFiles();
        if (const std::optional<SavedItem> item = m_display.saved; item && files)
            m_services.saveFolder.reveal(*item, files->fileURL(*item));
    });
    QPushButton *open = button(QStringLiteral("Open"), "openButton", holder);
    connect(open, &QPushButton::clicked, this, [this] {
        if (!m_display.saved)
            return;
        const QUuid id = m_display.saved->id;
        // The viewer gets a list holding this item alone, at index 0, and the route is set before
        // the library is asked to open.
        m_services.presentation.setViewer(ViewerRoute{{id}, 0, std::nullopt});
        if (m_actions.openLibrary)
            m_actions.openLibrary();
    });
    QPushButton *done = button(QStringLiteral("Done"), "doneButton", holder);
    connect(done, &QPushButton::clicked, &m_services.model, &SaveAttemptModel::dismissSaveSheet);
    row->addWidget(m_reveal);
    row->addWidget(open);
    row->addStretch(1);
    row->addWidget(done);
    return holder;
}

QWidget *AttemptCard::failure()
{
    auto *holder = new QWidget(this);
    QHBoxLayout *row = plainRow(holder);
    // Keeps the symbol level with the first line when a long message wraps.
    row->setAlignment(Qt::AlignTop);
    auto *icon = new QLabel(holder);
    icon->setPixmap(symbolIcon(Symbol::ExclamationmarkTriangle, Palette::warning()).pixmap(16, 16));
    row->addWidget(icon, 0, Qt::AlignTop);
    m_failure = new QLabel(holder);
    m_failure->setObjectName(QStringLiteral("failureMessage"));
    m_failure->setWordWrap(true);
    row->addWidget(m_failure, 1);
    return holder;
}

// "Try Again" is built in each case and shown or hidden by fillRows(), so a failure without a link
// leaves just "Done".
QWidget *AttemptCard::failedButtons()
{
    auto *holder = new QWidget(this);
    QHBoxLayout *row = plainRow(holder);
    m_tryAgain = button(QStringLiteral("Try Again"), "tryAgainButton", holder);
    m_tryAgain->setDefault(true);
    connect(m_tryAgain, &QPushButton::clicked, this, [this] {
        // Works on a copy of the link, which stays valid even if a refresh() during the call
        // replaces m_display.
        if (const std::optional<SourceLink> link = m_display.retry)
            m_services.model.quickSave(*link);
    });
    row->addWidget(m_tryAgain);
    row->addStretch(1);
    QPushButton *done = button(QStringLiteral("Done"), "doneButton", holder);
    connect(done, &QPushButton::clicked, &m_services.model, &SaveAttemptModel::dismissSaveSheet);
    row->addWidget(done);
    return holder;
}

} // namespace stashwick
