// The save sheet's first screen: the message of the last refused text, the link field with
// its paste button, "Continue" and "Add File…". Typed or pasted text goes to the model, which
// parses it and starts the attempt; every hand-over first marks the clipboard's current
// content as handled, so that the tray does not save it again as a new link.
#pragma once

#include "model/SaveAttemptModel.h"
#include "platform/Clipboard.h"
#include "platform/FileChooser.h"

#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace stashwick {

class LinkEntry : public QWidget {
    Q_OBJECT

public:
    LinkEntry(SaveAttemptModel &model, Clipboard &clipboard, FileChooser &chooser, QWidget *parent = nullptr);

    // "Continue" sends only text that is more than spaces and tabs; Return in the field sends anything.
    static bool canContinue(const QString &link);

    // The sentence of the entering state; none hides the line.
    void setMessage(const std::optional<QString> &message);
    QString link() const;
    QPushButton &continueButton() { return *m_continue; }

    // What the field, the paste button and "Add File…" do.
    void submit();
    void paste();
    bool addFile();

private:
    SaveAttemptModel &m_model;
    Clipboard &m_clipboard;
    FileChooser &m_chooser;
    QLabel *m_message;
    QLineEdit *m_field;
    QToolButton *m_paste;
    QPushButton *m_continue;
    QPushButton *m_addFile;
};

} // namespace stashwick
