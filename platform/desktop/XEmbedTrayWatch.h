// Whether an X system tray (a host of the XEmbed tray protocol, as trayer or a panel's
// notification area) is on the screen, and when one appears: a tray that starts after the
// program announces itself to every client with a MANAGER message on the root window.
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

    bool trayIsPresent() const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    void trayAppeared();

private:
    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_selection = 0;
    std::uint32_t m_manager = 0;
};

} // namespace stashwick
