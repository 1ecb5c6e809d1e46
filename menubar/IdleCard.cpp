/*
 * Shows the hint with its paste button and, below it, a short list of recent saves taken from the
 * model's library. refresh() compares the new list with m_shown and reuses the row widgets of
 * unchanged items; m_shown and m_rows run in parallel, index for index. Clicking a row works out
 * its route through the library at that moment, sets the viewer and then opens the library.
 */
#include "menubar/IdleCard.h"

#include "menubar/MenuBarStyle.h"
#include "menubar/PanelRows.h"
#include "model/SaveAttemptModel.h"
#include "views/Palette.h"
#include "views/ShellStyle.h"
#include "views/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace stashwick {

QList<SavedItem> recentItems(const LibrarySnapshot &library)
{
    // A library with fewer items gives a shorter list; two items give two rows.
    return library.items.mid(0, kRecentRows);
}

std::optional<ViewerRoute> recentRoute(const LibrarySnapshot &library, const QUuid &pressed)
{
    QList<QUuid> ids;
    for (const SavedItem &item : library.items)
        ids << item.id;
    const qsizetype index = ids.indexOf(pressed);
    // indexOf() gives -1 when the item has left the library since its row was made.
    if (index < 0)
        return std::nullopt;
    return ViewerRoute{ids, index, std::nullopt};
}

IdleCard::IdleCard(const PanelServices &services, const PanelActions &actions, const QString &hint,
                   std::function<void()> paste, QWidget *parent)
    : QWidget(parent), m_services(services), m_actions(actions)
{
    setObjectName(QStringLiteral("idleCard"));
    auto *card = new QVBoxLayout(this);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(menubar_style::kCardSpacing);

    auto *hintRow = new QHBoxLayout;
    hintRow->setSpacing(10);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("idleHint"));
    m_hint->setWordWrap(true);
    menubar_style::apply(m_hint, menubar_style::Role::Callout);
    ShellStyle::setTextColour(m_hint, Palette::secondaryText());
    hintRow->addWidget(m_hint, 1);
    auto *pasteButton = new QToolButton(this);
    pasteButton->setObjectName(QStringLiteral("pasteButton"));
    pasteButton->setIcon(symbolIcon(Symbol::DocOnClipboard, Palette::text()));
    pasteButton->setToolTip(QStringLiteral("Paste"));
    pasteButton->setAccessibleName(QStringLiteral("Paste"));
    connect(pasteButton, &QToolButton::clicked, this, std::move(paste));
    hintRow->addWidget(pasteButton);
    card->addLayout(hintRow);

    m_heading = new QWidget(this);
    auto *heading = new QVBoxLayout(m_heading);
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(0);
    auto *title = new QLabel(QStringLiteral("Recently Saved"), m_heading);
    title->setObjectName(QStringLiteral("recentHeading"));
    menubar_style::apply(title, menubar_style::Role::CaptionSemibold);
    ShellStyle::setTextColour(title, Palette::secondaryText());
    heading->addWidget(title);
    heading->addSpacing(4);
    m_list = new QVBoxLayout;
    m_list->setSpacing(2);
    // The heading is the list's first entry, so rows appended later always fall below it.
    m_list->addWidget(m_heading);
    card->addLayout(m_list);
    refresh(hint);
}

void IdleCard::refresh(const QString &hint)
{
    m_hint->setText(hint);
    const QList<SavedItem> recent = recentItems(m_services.model.library());
    // Set before the early return: on the first call with an empty library both lists are empty,
    // and the heading must still be hidden.
    m_heading->setVisible(!recent.isEmpty());
    if (recent == m_shown)
        return;
    QList<MenuRow *> rows;
    for (const SavedItem &item : recent) {
        const qsizetype kept = m_shown.indexOf(item);
        // Taking a row over leaves null in its old place, so the deletion below skips it. If A, B,
        // C, D were shown and E is saved in front, A, B and C are taken over, E gets a new row and
        // D's row is deleted. An item whose data changed no longer compares equal and gets a new
        // row as well.
        rows << (kept >= 0 ? std::exchange(m_rows[kept], nullptr) : recentRow(item));
    }
    for (MenuRow *gone : std::as_const(m_rows))
        delete gone;
    // Kept rows leave the layout, though not the card, and are then added again with the new ones
    // in the library's order.
    for (MenuRow *row : std::as_const(rows))
        m_list->removeWidget(row);
    for (MenuRow *row : std::as_const(rows))
        m_list->addWidget(row);
    m_rows = rows;
    m_shown = recent;
}

MenuRow *IdleCard::recentRow(const SavedItem &item)
{
    auto *row = new MenuRow(new SavedRow(item, true, m_services.model), this);
    // Captures the item's id instead of its position, since a kept row can move and the library
    // can change before the click.
    connect(row, &MenuRow::clicked, this,
            [model = &m_services.model, presentation = &m_services.presentation, openLibrary = m_actions.openLibrary,
             id = item.id] {
                const std::optional<ViewerRoute> route = recentRoute(model->library(), id);
                if (!route)
                    return;
                presentation->setViewer(*route);
                if (openLibrary)
                    openLibrary();
            });
    return row;
}

} // namespace stashwick
