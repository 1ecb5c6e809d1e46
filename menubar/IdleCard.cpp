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
    return library.items.mid(0, kRecentRows);
}

std::optional<ViewerRoute> recentRoute(const LibrarySnapshot &library, const QUuid &pressed)
{
    QList<QUuid> ids;
    for (const SavedItem &item : library.items)
        ids << item.id;
    const qsizetype index = ids.indexOf(pressed);
    if (index < 0)
        return std::nullopt;
    return ViewerRoute{ids, index, std::nullopt};
}

IdleCard::IdleCard(const PanelServices &services, const PanelActions &actions, const QString &hint,
                   std::function<void()> paste, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("idleCard"));
    auto *card = new QVBoxLayout(this);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(menubar_style::kCardSpacing);

    auto *hintRow = new QHBoxLayout;
    hintRow->setSpacing(10);
    auto *hintText = new QLabel(hint, this);
    hintText->setObjectName(QStringLiteral("idleHint"));
    hintText->setWordWrap(true);
    menubar_style::apply(hintText, menubar_style::Role::Callout);
    ShellStyle::setTextColour(hintText, Palette::secondaryText());
    hintRow->addWidget(hintText, 1);
    auto *pasteButton = new QToolButton(this);
    pasteButton->setObjectName(QStringLiteral("pasteButton"));
    pasteButton->setIcon(symbolIcon(Symbol::DocOnClipboard, Palette::text()));
    pasteButton->setToolTip(QStringLiteral("Paste"));
    pasteButton->setAccessibleName(QStringLiteral("Paste"));
    connect(pasteButton, &QToolButton::clicked, this, std::move(paste));
    hintRow->addWidget(pasteButton);
    card->addLayout(hintRow);

    const LibrarySnapshot &library = services.model.library();
    const QList<SavedItem> recent = recentItems(library);
    if (recent.isEmpty())
        return;
    auto *list = new QVBoxLayout;
    list->setSpacing(2);
    auto *heading = new QLabel(QStringLiteral("Recently Saved"), this);
    heading->setObjectName(QStringLiteral("recentHeading"));
    menubar_style::apply(heading, menubar_style::Role::CaptionSemibold);
    ShellStyle::setTextColour(heading, Palette::secondaryText());
    list->addWidget(heading);
    list->addSpacing(4);
    for (const SavedItem &item : recent) {
        auto *row = new MenuRow(new SavedRow(item, true, services.model), this);
        const QUuid id = item.id;
        connect(row, &MenuRow::clicked, this, [services, openLibrary = actions.openLibrary, id] {
            const std::optional<ViewerRoute> route = recentRoute(services.model.library(), id);
            if (!route)
                return;
            services.presentation.setViewer(*route);
            if (openLibrary)
                openLibrary();
        });
        list->addWidget(row);
    }
    card->addLayout(list);
}

} // namespace stashwick
