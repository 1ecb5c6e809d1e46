// The whole text of an item's subtitles as one selectable block, with Copy and Done.
#pragma once

#include "core/Transcript.h"

#include <QDialog>

class QPushButton;

namespace stashwick {

class AppModel;

class TranscriptSheet : public QDialog {
    Q_OBJECT

public:
    TranscriptSheet(AppModel &model, const Transcript &transcript, QWidget *parent = nullptr);

private:
    AppModel &m_model;
    const QString m_text;
    QPushButton *m_copy;
};

} // namespace stashwick
