/*
 * Gathers the findings of Qt's item-model tester in a list by swapping the process-wide message
 * handler for the object's lifetime, and passes every other message on to the handler that was
 * installed before.
 */
#include "tests/library/ModelFaults.h"

#include <QAbstractItemModelTester>
#include <cstdio>
#include <cstring>

namespace stashwick::test {

void ModelFaults::collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (s_collector && context.category && std::strcmp(context.category, "qt.modeltest") == 0) {
        s_collector->m_found << message;
        return;
    }
    if (s_previousHandler)
        s_previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

ModelFaults::ModelFaults()
{
    // Set before the handler is installed, so that the first finding already has a list to go to.
    s_collector = this;
    s_previousHandler = qInstallMessageHandler(collect);
}

ModelFaults::~ModelFaults()
{
    // Handing the old handler back first keeps new messages from reaching a collector that is
    // going.
    qInstallMessageHandler(s_previousHandler);
    s_collector = nullptr;
}

void ModelFaults::watch(QAbstractItemModel *model)
{
    // A child of the model, so that it goes with it.
    new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Warning, model);
}

} // namespace stashwick::test
