// The one way a view hears of a library edit's failure: the edit runs to its end and a
// failure reaches the view worded for the library error alert.
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>

namespace stashwick {

// Lets a started edit run to its end and hands a failure, worded for the library error
// alert, to `failed` while `owner` still lives. An edit that ended because the model went
// away reports nothing.
void reportFailure(QCoro::Task<> edit, QObject *owner, std::function<void(const QString &message)> failed);

} // namespace stashwick
