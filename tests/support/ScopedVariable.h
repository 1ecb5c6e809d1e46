// A variable of the process environment set for one test and put back after it.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace stashwick::test {

class ScopedVariable {
public:
    // A null value unsets the variable.
    ScopedVariable(const char *name, const QByteArray &value) : m_name(name), m_before(qgetenv(name))
    {
        m_had = qEnvironmentVariableIsSet(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_before);
        else
            qunsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *m_name;
    QByteArray m_before;
    bool m_had = false;
};

} // namespace stashwick::test
