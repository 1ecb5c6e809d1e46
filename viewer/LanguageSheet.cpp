/*
 * Builds a form around one picker and keeps its rows, its current row and the create button in
 * step through a single function, select(). The constructor sorts the locales once, then calls
 * select() with the preselected one; a choice by the user goes through the same call. The picker
 * itself holds the state: selected() reads the locale back from the current row's data, and
 * confirm() hands that to the callback before closing the sheet. The LanguageChoice functions do
 * the naming, sorting and preselecting without touching a widget.
 */
#include "viewer/LanguageSheet.h"

#include "core/SpokenLanguage.h"
#include "core/language/Cld2LanguageRecognizer.h"
#include "viewer/ViewerStyle.h"
#include "views/Palette.h"
#include "views/ShellStyle.h"

#include <QCollator>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <unicode/locid.h>

namespace stashwick {

namespace LanguageChoice {

QString displayName(const QString &locale)
{
    // ICU's own form has underscores, so "pt-BR" goes in as "pt_BR". The temporary byte array
    // lives until the end of the statement, long enough for the Locale to copy the text.
    const icu::Locale shown(QString(locale).replace(u'-', u'_').toUtf8().constData());
    const icu::Locale user(QLocale().name().toUtf8().constData());
    icu::UnicodeString name;
    shown.getDisplayName(user, name);
    if (name.isEmpty())
        return locale;
    // Both sides hold UTF-16, so the units are copied as they are. The length is passed because
    // ICU's buffer need not end in a zero.
    return QString(reinterpret_cast<const QChar *>(name.getBuffer()), name.length());
}

QStringList sorted(const QStringList &locales)
{
    QCollator collator;
    // Digits in a name compare by value, so 2 comes before 10.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names are looked up once per locale here, not again in each comparison of the sort.
    QList<std::pair<QString, QString>> named;
    for (const QString &locale : locales)
        named.append({displayName(locale), locale});
    std::stable_sort(named.begin(), named.end(),
                     [&collator](const auto &a, const auto &b) { return collator.compare(a.first, b.first) < 0; });
    QStringList result;
    for (const auto &entry : named)
        result.append(entry.second);
    return result;
}

std::optional<QString> preselected(const QStringList &supported, const std::optional<QString> &captionLanguage,
                                   const QString &userLocale)
{
    // The order of this list is the priority. A caption language that is missing, or that has no
    // match among the supported locales, falls through to the user's locale.
    for (const std::optional<QString> &candidate : {captionLanguage, std::optional(userLocale)}) {
        if (!candidate)
            continue;
        if (std::optional<QString> found = SpokenLanguage::locale(*candidate, supported))
            return found;
    }
    return std::nullopt;
}

} // namespace LanguageChoice

LanguageSheet::LanguageSheet(const std::optional<QString> &caption, QStringList supported, Create create,
                             QWidget *parent)
    : QDialog(parent), m_create(std::move(create)), m_locales(LanguageChoice::sorted(supported)),
      m_picker(new QComboBox(this)), m_createButton(new QPushButton(tr("Create Subtitles"), this))
{
    setObjectName(QStringLiteral("languageSheet"));
    setWindowTitle(tr("Create Subtitles"));
    setFixedWidth(ViewerStyle::kLanguageSheetWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto *title = new QLabel(tr("Create Subtitles"), this);
    title->setFont(ViewerStyle::font(ViewerStyle::Role::Heading));
    layout->addWidget(title);

    auto *pickerRow = new QHBoxLayout;
    auto *label = new QLabel(tr("Spoken Language"), this);
    m_picker->setObjectName(QStringLiteral("languagePicker"));
    label->setBuddy(m_picker);
    pickerRow->addWidget(label);
    pickerRow->addWidget(m_picker, 1);
    layout->addLayout(pickerRow);

    // Recognition here runs on the installed speech models: nothing is fetched from anywhere.
    auto *note = new QLabel(tr("Speech is recognized on this computer. Nothing is uploaded. "
                               "Only languages with an installed speech model are listed."),
                            this);
    note->setObjectName(QStringLiteral("languageNote"));
    note->setWordWrap(true);
    note->setFont(ViewerStyle::font(ViewerStyle::Role::Caption));
    ShellStyle::setTextColour(note, Palette::secondaryText());
    layout->addWidget(note);

    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Buttons in a dialog are auto-default, and one with the focus would take over the Enter key.
    // With that off, Enter stays with the create button even while this one has the focus.
    cancel->setAutoDefault(false);
    m_createButton->setObjectName(QStringLiteral("createSubtitlesButton"));
    m_createButton->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(m_createButton);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_createButton, &QPushButton::clicked, this, &LanguageSheet::confirm);
    // activated() comes only from the user's choice, not from setCurrentIndex(), so the rebuild in
    // select() does not call back into this. The locale is passed as a copy, since select() clears
    // the row it came from.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        select(m_picker->itemData(index).isNull() ? std::nullopt : std::optional(m_picker->itemData(index).toString()));
    });

    // Comes last because select() fills the picker and sets the button's state.
    select(LanguageChoice::preselected(m_locales, SpokenLanguage::guess(caption), QLocale().bcp47Name()));
}

std::optional<QString> LanguageSheet::selected() const
{
    // The "Choose" row carries no data, and neither does a picker without a current row: both read
    // as no language.
    const QVariant data = m_picker->currentData();
    return data.isNull() ? std::nullopt : std::optional(data.toString());
}

// "Choose" stands for no language and is offered only while none is chosen.
void LanguageSheet::select(const std::optional<QString> &locale)
{
    m_picker->clear();
    if (!locale)
        m_picker->addItem(tr("Choose"));
    for (const QString &entry : m_locales)
        m_picker->addItem(LanguageChoice::displayName(entry), entry);
    // The locale has to be among the rows for findData() to find it. Without one, row 0 is the
    // "Choose" row added above.
    m_picker->setCurrentIndex(locale ? m_picker->findData(*locale) : 0);
    m_createButton->setEnabled(locale.has_value());
}

void LanguageSheet::confirm()
{
    // The callback runs while the sheet is still open; with no language chosen the sheet closes
    // without calling it.
    if (const std::optional<QString> locale = selected())
        m_create(*locale);
    accept();
}

} // namespace stashwick
