// The race tests' other program (writer/), run as a process of its own on a library folder
// and told what to do one command at a time.
#pragma once

#include <QProcess>
#include <gtest/gtest.h>
#include <stdexcept>

namespace stashwick {

class OtherWriter {
public:
    explicit OtherWriter(const QString &root)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(STASHWICK_OTHER_WRITER), {root});
        if (!m_process.waitForStarted(60000))
            throw std::runtime_error("the other writer does not start");
    }
    // The other program's own faults (a sanitizer's report as it ends among them) show only in
    // how it ends, so a test fails on them too.
    ~OtherWriter()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(60000)) {
            m_process.kill();
            m_process.waitForFinished(60000);
            ADD_FAILURE() << "the other writer does not end";
        } else if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0) {
            ADD_FAILURE() << "the other writer ends with status " << m_process.exitCode();
        }
    }

    void ask(const QString &command)
    {
        m_process.write(command.toUtf8() + '\n');
        m_process.waitForBytesWritten(60000);
    }
    // The answer to the oldest command not yet answered: what it made.
    QString answer()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(60000))
                throw std::runtime_error("the other writer does not answer");
        }
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        if (!line.startsWith(QLatin1String("done")))
            throw std::runtime_error("the other writer " + line.toStdString());
        return line.mid(5);
    }
    QString run(const QString &command)
    {
        ask(command);
        return answer();
    }

    qint64 processId() const { return m_process.processId(); }

private:
    QProcess m_process;
};

} // namespace stashwick
