// Qt's item-model tester on the models a test watches, with what it finds kept as text
// rather than printed, so that the test can expect that nothing was found.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class QAbstractItemModel;

namespace stashwick::test {

class ModelFaults {
public:
    // Collects the tester's findings while this lives; one at a time.
    ModelFaults();
    ~ModelFaults();
    ModelFaults(const ModelFaults &) = delete;
    ModelFaults &operator=(const ModelFaults &) = delete;

    // Checks `model` now and after every change it announces, for as long as it lives.
    void watch(QAbstractItemModel *model);
    const QStringList &found() const { return m_found; }

private:
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &message);

    static inline ModelFaults *s_collector = nullptr;
    static inline QtMessageHandler s_previousHandler = nullptr;
    QStringList m_found;
};

} // namespace stashwick::test
