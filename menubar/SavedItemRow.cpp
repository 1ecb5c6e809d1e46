/*
 * Builds the row for a finished save: a square poster beside a column with the title, the summary
 * and a fixed mark. The constructor makes everything that stays the same, and setItem fills in
 * what depends on the item, so one row can be given another item later.
 */
#include "menubar/SavedItemRow.h"

#include "menubar/SheetStyle.h"
#include "shell/views/Palette.h"
#include "shell/views/PosterView.h"
#include "shell/views/ShellStyle.h"
#include "shell/views/SummaryLines.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace stashwick {

SavedItemRow::SavedItemRow(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("savedRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_poster = new PosterView(true, this);
    m_poster->setFixedSize(kPosterSize, kPosterSize);
    row->addWidget(m_poster);

    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("savedTitle"));
    // Titles are shown literally, even when they contain something that looks like markup.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont title = SheetStyle::font(SheetStyle::Role::Callout);
    title.setWeight(QFont::DemiBold);
    m_title->setFont(title);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("savedSummary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setFont(ShellStyle::font(ShellStyle::Role::Caption));
    ShellStyle::setTextColour(m_summary, Palette::secondaryText());
    // The mark's text does not depend on the item, so no member keeps it; the row owns it as its
    // parent.
    auto *mark = new QLabel(tr("\u2713 Saved to your Library"), this);
    mark->setObjectName(QStringLiteral("savedMark"));
    mark->setFont(ShellStyle::font(ShellStyle::Role::Caption));
    ShellStyle::setTextColour(mark, Palette::accent());
    lines->addWidget(m_title);
    lines->addWidget(m_summary);
    lines->addWidget(mark);
    row->addLayout(lines, 1);
}

void SavedItemRow::setItem(const SavedItem &item)
{
    // The library store may be absent. The poster is then given no path, while the title and
    // summary are still filled in from the item.
    const auto store = m_model.libraryStore();
    m_poster->setPath(store ? std::optional(store->posterURL(item)) : std::nullopt);
    m_title->setText(shownTitle(item));
    m_summary->setText(summaryLine(item));
}

} // namespace stashwick
