// Asks which language is spoken before subtitles are made: the languages whose speech models
// are installed, by name in the user's language, with one preselected from the caption's
// language or else the user's own.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>

class QComboBox;
class QPushButton;

namespace stashwick {

namespace LanguageChoice {

// The name of a locale (BCP 47) in the user's language; the identifier when it has none.
QString displayName(const QString &locale);
// Sorted by display name, locale-aware; equal names keep their order.
QStringList sorted(const QStringList &locales);
// The locale to preselect: the caption's language when it can be told and is supported, else
// the user's locale; none when neither is supported.
std::optional<QString> preselected(const QStringList &supported, const std::optional<QString> &captionLanguage,
                                   const QString &userLocale);

} // namespace LanguageChoice

class LanguageSheet : public QDialog {
    Q_OBJECT

public:
    using Create = std::function<void(const QString &locale)>;

    LanguageSheet(const std::optional<QString> &caption, QStringList supported, Create create,
                  QWidget *parent = nullptr);

    std::optional<QString> selected() const;

private:
    void select(const std::optional<QString> &locale);
    void confirm();

    const Create m_create;
    QStringList m_locales;
    QComboBox *m_picker;
    QPushButton *m_createButton;
};

} // namespace stashwick
