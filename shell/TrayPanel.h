// What the tray icon opens: the terms card until the terms are accepted, then the state of
// the library. The full panel (the attempt card, the last saves) plugs in here later. Where
// the desktop has no tray, the same panel is a small ordinary window.
#pragma once

#include "shell/AppServices.h"

#include <QWidget>

class QLabel;
class QStackedLayout;

namespace stashwick {

class Workspace;

class TrayPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 340;

    // `asWindow` makes an ordinary window instead of a popup under the tray icon.
    TrayPanel(AppServices &services, Workspace &workspace, bool asWindow, QWidget *parent = nullptr);

    // The text shown under the mark once the terms are accepted.
    static QString libraryStatus(bool unavailable, bool loaded, qsizetype itemCount);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void follow();

    AppServices &m_services;
    QStackedLayout *m_pages = nullptr;
    QWidget *m_agreement = nullptr;
    QWidget *m_library = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace stashwick
