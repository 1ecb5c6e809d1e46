/*
 * Builds the pane's widgets once, in the constructor, and refills them each time the pane is shown
 * with new content. A click on the button is passed on as the view's own signal, so the owner
 * decides what the action does.
 */
#include "library/EmptyStateView.h"

#include "library/LibraryStyle.h"
#include "views/Palette.h"
#include "views/ShellStyle.h"
#include "views/SymbolIcons.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace stashwick {

EmptyStateView::EmptyStateView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyState"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    // This stretch and the equal one at the end keep the content vertically centred.
    layout->addStretch();
    m_symbol = new QLabel(this);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("emptyStateLabel"));
    m_label->setFont(LibraryStyle::font(LibraryStyle::Role::EmptyLabel));
    m_label->setAlignment(Qt::AlignCenter);
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("emptyStateDescription"));
    m_description->setFont(LibraryStyle::font(LibraryStyle::Role::EmptyDescription));
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    ShellStyle::setTextColour(m_description, Palette::secondaryText());
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("emptyStateAction"));
    connect(m_action, &QPushButton::clicked, this, &EmptyStateView::actionTriggered);
    layout->addWidget(m_symbol);
    layout->addWidget(m_label);
    layout->addWidget(m_description);
    layout->addWidget(m_action, 0, Qt::AlignHCenter);
    layout->addStretch();
}

// Replaces all four parts on each call, so nothing from an earlier state lingers.
void EmptyStateView::show(Symbol symbol, const QString &label, const QString &description, const QString &action)
{
    m_symbol->setPixmap(symbolIcon(symbol).pixmap(40, 40));
    m_label->setText(label);
    m_description->setText(description);
    m_action->setText(action);
    m_action->setVisible(!action.isEmpty());
    // This overload hides the inherited show(), so the base class must be named to make the pane
    // visible.
    QWidget::show();
}

} // namespace stashwick
