/*
 * Obtains a controller from the factory on start() and mirrors its readiness in a flag, announced
 * only when it changes; without a controller, checkForUpdates() does nothing.
 */
#include "shell/Updater.h"

#include <QTimer>

namespace stashwick {

namespace {

// toString() alone would turn the number 42 into "42"; the type test makes it empty.
QString textOrEmpty(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

bool UpdateConfiguration::isComplete() const
{
    return !textOrEmpty(publicKey).isEmpty() && !textOrEmpty(feed).isEmpty();
}

Updater::Updater(UpdateConfiguration configuration, ControllerFactory makeController,
                 std::function<void()> locationCheck, QObject *parent)
    : QObject(parent), m_configuration(std::move(configuration)), m_makeController(std::move(makeController)),
      m_locationCheck(std::move(locationCheck))
{
}

Updater::~Updater() = default;

void Updater::start()
{
    // A repeated start keeps the controller it has; after a null from the factory it asks again.
    if (!m_controller && m_makeController && m_configuration.isComplete()) {
        m_controller = m_makeController(m_configuration);
        if (m_controller) {
            connect(m_controller.get(), &UpdateController::canCheckForUpdatesChanged, this, &Updater::setCanCheck);
            setCanCheck(m_controller->canCheckForUpdates());
        }
    }
    // With `this` as context, a pending check is dropped if the updater is destroyed first.
    if (m_locationCheck)
        QTimer::singleShot(0, this, m_locationCheck);
}

void Updater::checkForUpdates()
{
    if (m_controller)
        m_controller->checkForUpdates();
}

void Updater::setCanCheck(bool canCheck)
{
    if (m_canCheck == canCheck)
        return;
    m_canCheck = canCheck;
    emit canCheckChanged();
}

} // namespace stashwick
