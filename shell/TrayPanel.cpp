/*
 * Shows one of two stacked pages, the agreement card or the library status, as the application
 * model dictates. The constructor builds both pages once and connects the model's signals to
 * follow(), which reads the whole state anew each time, so the order in which signals arrive
 * doesn't matter. Every show event is passed on to the menu bar service as a click.
 */
#include "shell/TrayPanel.h"

#include "shell/AgreementCard.h"
#include "shell/views/AppMark.h"
#include "shell/views/Palette.h"
#include "shell/views/ShellStyle.h"

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace stashwick {

TrayPanel::TrayPanel(AppServices &services, Workspace &workspace, bool asWindow, QWidget *parent)
    : QWidget(parent, asWindow ? Qt::Window : Qt::Popup), m_services(services)
{
    setObjectName(QStringLiteral("trayPanel"));
    setWindowTitle(QStringLiteral("Stashwick"));
    setWindowIcon(appIcon());
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Palette::background());
    setPalette(background);

    // The callback holds `services` by reference, as m_services does, so the services must outlive
    // the panel.
    m_agreement = new AgreementCard(
        services.model(), workspace, [&services] { services.start(); }, this);
    m_library = new QWidget(this);
    auto *libraryLayout = new QVBoxLayout(m_library);
    libraryLayout->setContentsMargins(0, 0, 0, 0);
    libraryLayout->addWidget(new AppMark(32, m_library), 0, Qt::AlignHCenter);
    m_status = new QLabel(m_library);
    m_status->setObjectName(QStringLiteral("libraryStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setFont(ShellStyle::font(ShellStyle::Role::Caption));
    ShellStyle::setTextColour(m_status, Palette::secondaryText());
    libraryLayout->addWidget(m_status);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    m_pages = new QStackedLayout;
    m_pages->addWidget(m_agreement);
    m_pages->addWidget(m_library);
    outer->addLayout(m_pages);

    AppModel &model = services.model();
    for (const auto signal : {&AppModel::hasAgreedToTermsChanged, &AppModel::isLibraryLoadedChanged,
                              &AppModel::libraryUnavailableChanged, &AppModel::libraryChanged})
        connect(&model, signal, this, &TrayPanel::follow);
    // The signals report only later changes; this call sets the page and text for the state the
    // model is already in.
    follow();
}

QString TrayPanel::libraryStatus(bool unavailable, bool loaded, qsizetype itemCount)
{
    // Unavailable wins over loaded: (true, true, 12) still gives the error text, while (false,
    // true, 12) gives "12 items".
    if (unavailable)
        return QStringLiteral("Stashwick couldn't open its library.");
    if (!loaded)
        return QStringLiteral("Loading your library…");
    return QStringLiteral("%1 items").arg(itemCount);
}

void TrayPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_services.menuBar().click();
}

void TrayPanel::follow()
{
    const AppModel &model = m_services.model();
    m_pages->setCurrentWidget(model.hasAgreedToTerms() ? m_library : m_agreement);
    m_status->setText(libraryStatus(model.libraryUnavailable(), model.isLibraryLoaded(), model.library().items.size()));
    // The width is fixed, so only the height adapts.
    adjustSize();
}

} // namespace stashwick
