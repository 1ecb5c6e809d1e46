// A view's optional piece of state that one of its dialogs shows while it holds a value: the
// error message of a library alert, the collection being renamed, the items a new collection
// is to receive. Lives on the GUI thread; setting the value already held tells no one.
#pragma once

#include <QObject>
#include <optional>
#include <utility>

namespace stashwick {

// The signal of every OptionalState; templates cannot declare signals of their own.
class StateSignals : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void changed();
};

template <typename T> class OptionalState : public StateSignals {
public:
    using StateSignals::StateSignals;

    const std::optional<T> &value() const { return m_value; }
    bool isSet() const { return m_value.has_value(); }

    void set(std::optional<T> value)
    {
        if (value == m_value)
            return;
        m_value = std::move(value);
        emit changed();
    }
    void clear() { set(std::nullopt); }

private:
    std::optional<T> m_value;
};

} // namespace stashwick
