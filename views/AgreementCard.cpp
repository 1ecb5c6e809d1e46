/*
 * Builds the terms card and a full-window form that centres it. A click on a link in the terms
 * goes through openLegalLink to the workspace, while the button and both Enter keys end in accept,
 * which records the agreement in the model before it calls the services callback. The card keeps
 * references to the model and the workspace, so both must outlive it; the view stores neither and
 * hands them on to the card inside it.
 */
#include "views/AgreementCard.h"

#include "views/AppMark.h"
#include "views/LegalPages.h"
#include "views/Palette.h"
#include "views/PrimaryButton.h"
#include "views/ShellStyle.h"

#include <QLabel>
#include <QRegularExpression>
#include <QShortcut>
#include <QVBoxLayout>

namespace stashwick {

namespace {

// The sentence's inline links ("[words](address)") as underlined runs in the text colour;
// everything else is plain text.
QString linkedText(const QString &markdown)
{
    // Group 1 is the link's words and group 2 its address, which can hold neither white space nor
    // a closing parenthesis. In "a [b](c) d" the match runs from 2 to 8: "a " is copied, the link
    // is written with c as its address and b as its words, and " d" follows as the tail.
    static const QRegularExpression kLink(QStringLiteral(R"(\[([^\]]+)\]\(([^)\s]+)\))"));
    QString html;
    qsizetype position = 0;
    for (const QRegularExpressionMatch &link : kLink.globalMatch(markdown)) {
        html += markdown.mid(position, link.capturedStart() - position).toHtmlEscaped();
        // The arg call with three strings fills the places in one pass, so a percent sign in the
        // address, as in %20, is not taken for another place.
        html += QStringLiteral(R"(<a href="%1" style="color: %2; text-decoration: underline;">%3</a>)")
                    .arg(link.captured(2).toHtmlEscaped(), Palette::text().name(), link.captured(1).toHtmlEscaped());
        position = link.capturedEnd();
    }
    return html + markdown.mid(position).toHtmlEscaped();
}

} // namespace

AgreementCard::AgreementCard(SaveAttemptModel &model, Workspace &workspace, std::function<void()> startServices,
                             QWidget *parent)
    : QWidget(parent), m_model(model), m_workspace(workspace), m_startServices(std::move(startServices))
{
    auto *terms = new QLabel(this);
    terms->setObjectName(QStringLiteral("termsText"));
    terms->setTextFormat(Qt::RichText);
    terms->setText(linkedText(kTermsText));
    terms->setWordWrap(true);
    terms->setFont(ShellStyle::font(ShellStyle::Role::Callout));
    terms->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // QLabel emits linkActivated only while it does not open links itself, and openLegalLink
    // depends on that signal.
    terms->setOpenExternalLinks(false);
    QPalette links = terms->palette();
    links.setColor(QPalette::Link, Palette::text());
    links.setColor(QPalette::WindowText, Palette::text());
    terms->setPalette(links);
    connect(terms, &QLabel::linkActivated, this, [this](const QString &link) { openLegalLink(QUrl(link)); });

    auto *caption = new QLabel(kCaption, this);
    caption->setObjectName(QStringLiteral("termsCaption"));
    caption->setWordWrap(true);
    caption->setFont(ShellStyle::font(ShellStyle::Role::Caption));
    ShellStyle::setTextColour(caption, Palette::secondaryText());

    auto *agree = new PrimaryButton(QStringLiteral("Continue"), true, this);
    agree->setObjectName(QStringLiteral("agree"));
    connect(agree, &QAbstractButton::clicked, this, &AgreementCard::accept);
    // Return is the main key and Enter the keypad's; the window context lets them work wherever in
    // the window the focus is.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *returnKey = new QShortcut(QKeySequence(key), this);
        returnKey->setContext(Qt::WindowShortcut);
        connect(returnKey, &QShortcut::activated, this, &AgreementCard::accept);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(terms);
    layout->addWidget(caption);
    layout->addWidget(agree);
}

void AgreementCard::accept()
{
    m_model.agreeToTerms();
    // Calling an empty std::function would throw.
    if (m_startServices)
        m_startServices();
}

void AgreementCard::openLegalLink(const QUrl &link)
{
    m_workspace.openUrl(legalLinkTarget(link));
}

AgreementView::AgreementView(SaveAttemptModel &model, Workspace &workspace, std::function<void()> startServices,
                             QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Palette::background());
    setPalette(background);

    auto *frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("agreementFrame"));
    frame->setFixedWidth(kCardWidth);
    // The selector by object name keeps the fill and the rounded corners off the widgets inside
    // the frame, which a rule without a selector would also reach.
    frame->setStyleSheet(
        QStringLiteral("#agreementFrame { background: %1; border-radius: 14px; }").arg(Palette::fill().name()));
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(20, 20, 20, 20);
    frameLayout->addWidget(new AgreementCard(model, workspace, std::move(startServices), frame));

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(18);
    layout->addStretch();
    layout->addWidget(new AppMark(64, this), 0, Qt::AlignHCenter);
    layout->addWidget(frame, 0, Qt::AlignHCenter);
    layout->addStretch();
}

} // namespace stashwick
