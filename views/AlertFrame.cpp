/*
 * Fills a dialog from top to bottom: the constructor adds the heading, an empty column for content
 * and an empty row for buttons, and the add methods fill the last two later. Content therefore
 * stays above the buttons whichever is added first. The widgets end up belonging to the dialog, so
 * the frame itself can be a short-lived local.
 */
#include "views/AlertFrame.h"

#include "views/ShellStyle.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace stashwick {

namespace {

constexpr int kMargin = 20;
constexpr int kSpacing = 10;

} // namespace

AlertFrame::AlertFrame(QDialog &dialog, const QString &title) : m_dialog(dialog)
{
    dialog.setWindowTitle(title);
    dialog.setFixedWidth(kWidth);
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(kSpacing * 2);
    // The dialog takes its layout's size hint and cannot be resized by hand, so it grows with each
    // message. The labels carry the width: 260 plus two margins of 20 makes 300.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *heading = new QLabel(title, &dialog);
    heading->setObjectName(QStringLiteral("alertTitle"));
    QFont bold = ShellStyle::font(ShellStyle::Role::Body);
    bold.setWeight(QFont::Bold);
    heading->setFont(bold);
    heading->setWordWrap(true);
    heading->setFixedWidth(kWidth - 2 * kMargin);
    layout->addWidget(heading);

    m_content = new QVBoxLayout;
    m_content->setSpacing(kSpacing);
    layout->addLayout(m_content);

    m_buttons = new QHBoxLayout;
    m_buttons->addStretch();
    layout->addLayout(m_buttons);
}

QLabel *AlertFrame::addMessage(const QString &text)
{
    auto *label = new QLabel(text, &m_dialog);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFixedWidth(kWidth - 2 * kMargin);
    label->setFont(ShellStyle::font(ShellStyle::Role::Callout));
    m_content->addWidget(label);
    return label;
}

void AlertFrame::addWidget(QWidget *widget)
{
    m_content->addWidget(widget);
}

QPushButton *AlertFrame::addButton(const QString &text, const QString &objectName)
{
    auto *button = new QPushButton(text, &m_dialog);
    button->setObjectName(objectName);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // one of them.
    button->setAutoDefault(false);
    m_buttons->addWidget(button);
    return button;
}

} // namespace stashwick
