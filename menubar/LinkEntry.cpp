/*
 * Gathers the ways to start a save: a typed link, the clipboard's text or a local file. Typing
 * only switches "Continue" on or off; submit(), paste() and addFile() pass the input to the model,
 * which decides what becomes of it. Before submit() and paste() hand over their text, they report
 * the clipboard's current change count to the model as handled.
 */
#include "menubar/LinkEntry.h"

#include "menubar/FileImport.h"
#include "menubar/SheetStyle.h"
#include "views/Palette.h"
#include "views/ShellStyle.h"
#include "views/SymbolIcons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace stashwick {

namespace {

// A link field whose Return submits whatever it holds and goes no further, so that the
// sheet's default button does not submit the same text a second time.
class LinkField : public QLineEdit {
public:
    LinkField(std::function<void()> submit, QWidget *parent) : QLineEdit(parent), m_submit(std::move(submit)) {}

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Covers the main Return key and the keypad's Enter. QLineEdit does not see either key, so
        // its returnPressed signal is not emitted.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            m_submit();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    const std::function<void()> m_submit;
};

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

LinkEntry::LinkEntry(SaveAttemptModel &model, Clipboard &clipboard, FileChooser &chooser, QWidget *parent)
    : QWidget(parent), m_model(model), m_clipboard(clipboard), m_chooser(chooser)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SheetStyle::kEntrySpacing);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("linkMessage"));
    // Shows a message that contains markup characters as written, where QLabel's default would
    // guess at rich text.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFont(SheetStyle::font(SheetStyle::Role::Callout));
    ShellStyle::setTextColour(m_message, Palette::secondaryText());
    m_message->hide();
    layout->addWidget(m_message);

    auto *fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(SheetStyle::kEntrySpacing);
    m_field = new LinkField([this] { submit(); }, this);
    m_field->setObjectName(QStringLiteral("link-field"));
    m_field->setAccessibleName(QStringLiteral("link-field"));
    m_field->setPlaceholderText(tr("https://"));
    m_field->setClearButtonEnabled(false);
    fieldRow->addWidget(m_field, 1);
    m_paste = new QToolButton(this);
    m_paste->setObjectName(QStringLiteral("pasteButton"));
    m_paste->setIcon(symbolIcon(Symbol::DocOnClipboard));
    m_paste->setToolTip(tr("Paste"));
    m_paste->setAccessibleName(tr("Paste"));
    fieldRow->addWidget(m_paste);
    layout->addLayout(fieldRow);

    auto *buttonRow = new QHBoxLayout;
    m_continue = new QPushButton(tr("Continue"), this);
    m_continue->setObjectName(QStringLiteral("continueButton"));
    // An empty field emits no textChanged at the start, so the disabled state has to be set by
    // hand.
    m_continue->setEnabled(false);
    m_addFile = new QPushButton(tr("Add File\u2026"), this);
    m_addFile->setObjectName(QStringLiteral("addFileButton"));
    // Push buttons in a dialog are auto-default unless told otherwise; without this, Return could
    // open the file chooser.
    m_addFile->setAutoDefault(false);
    buttonRow->addWidget(m_continue);
    buttonRow->addWidget(m_addFile);
    buttonRow->addStretch();
    layout->addLayout(buttonRow);

    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_continue->setEnabled(canContinue(text)); });
    connect(m_continue, &QPushButton::clicked, this, &LinkEntry::submit);
    connect(m_paste, &QToolButton::clicked, this, &LinkEntry::paste);
    connect(m_addFile, &QPushButton::clicked, this, &LinkEntry::addFile);
}

// Needs at least one character other than a space or tab. An empty text fails too, because all_of
// is true for an empty range. So " \t" gives false and " a" gives true, and the text is not
// trimmed here.
bool LinkEntry::canContinue(const QString &link)
{
    return !std::all_of(link.cbegin(), link.cend(), isSpaceOrTab);
}

// The label is hidden only when there is no message; an empty string still shows it, blank.
void LinkEntry::setMessage(const std::optional<QString> &message)
{
    m_message->setText(message.value_or(QString()));
    m_message->setVisible(message.has_value());
}

QString LinkEntry::link() const
{
    return m_field->text();
}

// Shared by Return and "Continue". Return does not check canContinue(), so an empty or blank text
// can reach the model from here.
void LinkEntry::submit()
{
    m_model.setHandledClipboardChange(m_clipboard.changeCount());
    m_model.submit(m_field->text());
}

void LinkEntry::paste()
{
    // Linux has no system paste button: the clipboard is read on this explicit press.
    const std::optional<QString> text = m_clipboard.string();
    // Without text on the clipboard the press does nothing, and the change is not marked as
    // handled.
    if (!text)
        return;
    m_model.setHandledClipboardChange(m_clipboard.changeCount());
    // The text goes straight to the model by a call of its own, leaving the field as it was.
    m_model.submitClipboardText(*text);
}

bool LinkEntry::addFile()
{
    return chooseFileToImport(m_model, m_chooser);
}

} // namespace stashwick
