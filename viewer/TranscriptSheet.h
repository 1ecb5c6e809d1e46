// The whole text of an item's subtitles as one selectable block, with Copy and Done.
#pragma once

#include "core/Transcript.h"

#include <QDialog>

class QPushButton;

namespace stashwick {

class LibraryModel;

class TranscriptSheet : public QDialog {
    Q_OBJECT

public:
    TranscriptSheet(LibraryModel &model, const Transcript &transcript, QWidget *parent = nullptr);

private:
    LibraryModel &m_model;
    const QString m_text;
    QPushButton *m_copy;
};

} // namespace stashwick
