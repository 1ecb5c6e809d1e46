// Software updates: the updater starts only when both of its configuration entries (the
// key that signs updates and the feed's address) are non-empty texts and a controller is
// there to take them. There is no update feed to name, so the program passes neither and
// never starts one; the location check after every start still runs. Lives on the GUI thread.
#pragma once

#include <QObject>
#include <QVariant>
#include <functional>
#include <memory>

namespace stashwick {

// The update mechanism behind the wrapper.
class UpdateController : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool canCheckForUpdates() const = 0;
    virtual void checkForUpdates() = 0;

signals:
    void canCheckForUpdatesChanged(bool canCheck);
};

// The two entries as the build configures them; a value that is not a text counts as empty.
struct UpdateConfiguration {
    QVariant publicKey;
    QVariant feed;

    bool isComplete() const;
};

class Updater : public QObject {
    Q_OBJECT

public:
    using ControllerFactory = std::function<std::unique_ptr<UpdateController>(const UpdateConfiguration &)>;

    // `locationCheck` runs after every start, once the current event has been handled.
    Updater(UpdateConfiguration configuration, ControllerFactory makeController, std::function<void()> locationCheck,
            QObject *parent = nullptr);
    ~Updater() override;

    bool canCheck() const { return m_canCheck; }
    bool hasController() const { return m_controller != nullptr; }
    void start();
    void checkForUpdates();

signals:
    void canCheckChanged();

private:
    void setCanCheck(bool canCheck);

    const UpdateConfiguration m_configuration;
    const ControllerFactory m_makeController;
    const std::function<void()> m_locationCheck;
    std::unique_ptr<UpdateController> m_controller;
    bool m_canCheck = false;
};

} // namespace stashwick
