// Whether an X system tray (a host of the XEmbed tray protocol, as trayer or a panel's
// notification area) is on the screen, and when one appears or leaves: a tray that starts
// after the program announces itself to every client with a MANAGER message on the root
// window, and one that ends takes its window with it.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>

struct xcb_connection_t;

namespace stashwick {

class XEmbedTrayWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // Watches the first screen of the program's X display; where Qt runs on none it never
    // sees a tray.
    explicit XEmbedTrayWatch(QObject *parent = nullptr);
    ~XEmbedTrayWatch() override;

    // Asks the X server; a tray found is watched for its leaving.
    bool trayIsPresent();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    void trayAppeared();
    void trayLeft();

private:
    void watchForLeaving(std::uint32_t tray);

    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_selection = 0;
    std::uint32_t m_manager = 0;
    // The window of the tray on the screen, none while there is none.
    std::uint32_t m_tray = 0;
};

} // namespace stashwick
