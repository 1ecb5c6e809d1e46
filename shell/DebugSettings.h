// The settings tab for people working on the program: "Show Agreement Again". Only builds
// made with STASHWICK_DEBUG_SETTINGS show it.
#pragma once

#include "model/SaveAttemptModel.h"

#include <QWidget>

namespace stashwick {

class DebugSettings : public QWidget {
    Q_OBJECT

public:
    explicit DebugSettings(SaveAttemptModel &model, QWidget *parent = nullptr);

    void showAgreementAgain();

private:
    SaveAttemptModel &m_model;
};

} // namespace stashwick
