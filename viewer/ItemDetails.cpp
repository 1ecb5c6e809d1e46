/*
 * Builds the panel once, in the constructor, from the rows that DetailsRules finds for the item,
 * and lays nothing out again afterwards: a changed item or collection needs a new panel. Later on,
 * only the folder button's enabled state follows a signal. Edits go through the context, their
 * failures are written to the viewer's state, and a wish to delete leaves as a signal.
 */
#include "viewer/ItemDetails.h"

#include "model/LibraryEditing.h"
#include "model/LibraryFiles.h"
#include "model/LibraryModel.h"
#include "model/SaveFolder.h"
#include "viewer/DetailsRules.h"
#include "viewer/SubtitlesPanel.h"
#include "viewer/ViewerStyle.h"
#include "views/CollectionMenu.h"
#include "views/EditFailures.h"
#include "views/Palette.h"
#include "views/ShareMenu.h"
#include "views/ShellStyle.h"
#include "views/SummaryLines.h"
#include "views/SymbolIcons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace stashwick {

namespace {

// A plain frame line is drawn in the widget's foreground colour, which is why the stroke colour is
// set as a text colour.
QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    ShellStyle::setTextColour(line, Palette::stroke());
    return line;
}

// Wrapping is on because the panel has a fixed width: a long caption grows downwards, where the
// panel can scroll, and not sideways. A label that must stay on one line turns it off again.
QLabel *textLabel(const QString &name, const QString &text, ViewerStyle::Role role, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(ViewerStyle::font(role));
    label->setWordWrap(true);
    return label;
}

} // namespace

ItemDetails::ItemDetails(const ViewerContext &context, SavedItem item, std::optional<QUuid> collectionID,
                         OptionalState<QSet<QUuid>> &naming, OptionalState<QString> &errorMessage, QWidget *parent)
    : QWidget(parent), m_context(context), m_item(std::move(item)), m_collectionID(collectionID),
      m_errorMessage(errorMessage)
{
    // The `item` parameter has been moved from by now, so everything below reads m_item.
    setObjectName(QStringLiteral("itemDetails"));
    setFixedWidth(ViewerStyle::kDetailsWidth);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    // Made without a parent; the scroll area takes ownership in setWidget() at the end.
    auto *content = new QWidget;
    // Without this the widget would not paint the Window colour set below. The palette is set here
    // once, and the child widgets inherit it.
    content->setAutoFillBackground(true);
    QPalette colours = content->palette();
    colours.setColor(QPalette::Window, Palette::surface());
    colours.setColor(QPalette::WindowText, Palette::text());
    content->setPalette(colours);
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(18, 18, 18, 18);
    rows->setSpacing(14);

    const DetailsRules::Rows shown = DetailsRules::rows(m_item, collectionID);
    if (shown.heading)
        rows->addWidget(
            textLabel(QStringLiteral("detailsHeading"), *shown.heading, ViewerStyle::Role::Heading, content));
    if (shown.caption) {
        QLabel *caption =
            textLabel(QStringLiteral("detailsCaption"), *shown.caption, ViewerStyle::Role::Callout, content);
        caption->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rows->addWidget(caption);
    }
    if (!shown.counts.isEmpty()) {
        auto *counts = new QHBoxLayout;
        counts->setSpacing(14);
        for (const DetailsRules::Count &count : shown.counts) {
            auto *icon = new QLabel(content);
            icon->setPixmap(symbolIcon(count.symbol).pixmap(14, 14));
            QLabel *number = textLabel(QStringLiteral("count_") + symbolName(count.symbol), count.shortText,
                                       ViewerStyle::Role::CaptionBold, content);
            // A count stays on one line beside its icon.
            number->setWordWrap(false);
            // A screen reader gets the full number with its noun, "1234 likes", where the label
            // shows only "1.2K".
            number->setAccessibleName(count.spokenText);
            ShellStyle::setTextColour(number, Palette::secondaryText());
            counts->addWidget(icon);
            counts->addWidget(number);
        }
        // Takes up the spare width, so the icons and numbers stay together at the left.
        counts->addStretch();
        rows->addLayout(counts);
    }
    auto *dates = new QVBoxLayout;
    dates->setSpacing(4);
    // Both lines get the same object name, so a lookup by "detailsDate" finds two labels.
    for (const QString &line : {summaryLine(m_item), DetailsRules::savedAtText(m_item)}) {
        QLabel *label = textLabel(QStringLiteral("detailsDate"), line, ViewerStyle::Role::Caption, content);
        ShellStyle::setTextColour(label, Palette::secondaryText());
        dates->addWidget(label);
    }
    rows->addLayout(dates);
    rows->addWidget(divider(content));

    auto *actions = new QVBoxLayout;
    actions->setSpacing(8);
    m_showInFolder = actionButton(QStringLiteral("showInFolderButton"), tr("Show in Folder"), Symbol::Folder);
    connect(m_showInFolder, &QPushButton::clicked, this, &ItemDetails::showInFolder);
    actions->addWidget(m_showInFolder);
    QPushButton *share = actionButton(QStringLiteral("shareButton"), ShareMenu::menuTitle(), Symbol::SquareAndArrowUp);
    // The file URLs are worked out here, when the panel is built, and not when the menu opens. A
    // button does not take ownership of a menu given to setMenu().
    share->setMenu(new ShareMenu(context.handOff, context.model.fileURLs(m_item), share));
    actions->addWidget(share);
    if (shown.copyLink) {
        QPushButton *copy = actionButton(QStringLiteral("copyLinkButton"), tr("Copy Link"), Symbol::Link);
        connect(copy, &QPushButton::clicked, this, [this] { m_context.model.copyLink(m_item.source.url()); });
        actions->addWidget(copy);
    }
    QPushButton *add =
        actionButton(QStringLiteral("addToCollectionButton"), CollectionMenu::menuTitle(), Symbol::FolderBadgePlus);
    auto *menu = new CollectionMenu(context.model, context.edits, naming, errorMessage, add);
    // The menu works on a set of items; here the set holds just this one.
    menu->setItemIDs({m_item.id});
    add->setMenu(menu);
    actions->addWidget(add);
    if (shown.removeFromCollection) {
        QPushButton *remove = actionButton(QStringLiteral("removeFromCollectionButton"), tr("Remove from Collection"),
                                           Symbol::FolderBadgeMinus);
        connect(remove, &QPushButton::clicked, this, &ItemDetails::removeFromCollection);
        actions->addWidget(remove);
    }
    QPushButton *remove = actionButton(QStringLiteral("deleteButton"), tr("Delete…"), Symbol::Trash);
    ShellStyle::setTextColour(remove, Palette::warning());
    // setStyleSheet() replaces the whole sheet, so the colour is appended to what the button
    // already has; otherwise the left alignment and padding from actionButton() would be lost.
    remove->setStyleSheet(remove->styleSheet() +
                          QStringLiteral("QPushButton { color: %1; }").arg(Palette::warning().name()));
    connect(remove, &QPushButton::clicked, this, &ItemDetails::deleteRequested);
    auto *deleteKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace), this);
    // The key works wherever the focus is in the window, also in the player beside this panel. The
    // shortcut is the panel's child and goes with it.
    deleteKey->setContext(Qt::WindowShortcut);
    connect(deleteKey, &QShortcut::activated, this, &ItemDetails::deleteRequested);
    actions->addWidget(remove);
    // The buttons were created as children of the panel; joining the content's layout makes them
    // children of the content, so they scroll with it.
    rows->addLayout(actions);

    if (shown.subtitles) {
        rows->addWidget(divider(content));
        rows->addWidget(new SubtitlesPanel(context.model, context.subtitles, context.preferences, m_item, content));
    }
    rows->addStretch();
    // Handed over only once its layout is filled, as a widget given to a scroll area should have
    // its layout already.
    scroll->setWidget(content);

    connect(&context.saveFolder, &SaveFolder::changed, this, &ItemDetails::showExporting);
    // The signal reports later changes only, so the state at the start is read by hand.
    showExporting();
}

// Gives the actions one look: flat, with text aligned left. The layout the button is added to
// decides its final parent.
QPushButton *ItemDetails::actionButton(const QString &name, const QString &title, Symbol symbol)
{
    auto *button = new QPushButton(symbolIcon(symbol), title, this);
    button->setObjectName(name);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 0; }"));
    return button;
}

void ItemDetails::showExporting()
{
    // The button is off while this item's id is among those being exported, and comes back on with
    // the change that takes the id out.
    m_showInFolder->setEnabled(!m_context.saveFolder.exporting().contains(m_item.id));
}

void ItemDetails::showInFolder()
{
    // With no library files to ask for a path, the click does nothing.
    if (const std::optional<LibraryFiles> files = m_context.model.libraryFiles())
        m_context.saveFolder.reveal(m_item, files->fileURL(m_item));
}

// The button exists only when there is a collection, yet the id is checked before it is
// dereferenced. The callback captures the address of the viewer's state and not `this`, so it does
// not need the panel to be alive.
void ItemDetails::removeFromCollection()
{
    // The failure's sentence goes to the viewer's state, which outlives this panel.
    if (m_collectionID)
        reportFailure(m_context.edits.removeFromCollection({m_item.id}, *m_collectionID), &m_errorMessage,
                      [errorMessage = &m_errorMessage](const QString &message) { errorMessage->set(message); });
}

} // namespace stashwick
