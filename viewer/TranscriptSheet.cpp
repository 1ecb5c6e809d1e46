/*
 * Builds a fixed-width dialog that shows a transcript's plain text in a scrolling, selectable
 * label. The text is taken once, at construction, and both the label and the Copy button use that
 * same string. Copying goes through the library model, held by reference, so the model must
 * outlive the sheet.
 */
#include "viewer/TranscriptSheet.h"

#include "model/LibraryModel.h"
#include "viewer/ViewerStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace stashwick {

TranscriptSheet::TranscriptSheet(LibraryModel &model, const Transcript &transcript, QWidget *parent)
    : QDialog(parent), m_model(model), m_text(transcript.plainText())
{
    setObjectName(QStringLiteral("transcriptSheet"));
    setWindowTitle(tr("Transcript"));
    setFixedWidth(ViewerStyle::kTranscriptSheetWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto *title = new QLabel(tr("Transcript"), this);
    title->setFont(ViewerStyle::font(ViewerStyle::Role::Heading));
    layout->addWidget(title);

    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it.
    auto *text = new QLabel(m_text);
    text->setObjectName(QStringLiteral("transcriptText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("transcriptScroll"));
    scroll->setWidget(text);
    // Lets the label take the viewport's width, so that long text wraps and grows downwards.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setMinimumHeight(ViewerStyle::kTranscriptMinHeight);
    scroll->setMaximumHeight(ViewerStyle::kTranscriptMaxHeight);
    layout->addWidget(scroll);

    auto *row = new QHBoxLayout;
    m_copy = new QPushButton(tr("Copy"), this);
    m_copy->setObjectName(QStringLiteral("copyTranscriptButton"));
    // Buttons in a QDialog are auto-default: without this, Copy would take the Enter key from Done
    // while it has the focus.
    m_copy->setAutoDefault(false);
    auto *done = new QPushButton(tr("Done"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setDefault(true);
    row->addWidget(m_copy);
    row->addStretch();
    row->addWidget(done);
    layout->addLayout(row);

    connect(m_copy, &QPushButton::clicked, this, [this] {
        m_model.copyString(m_text);
        m_copy->setText(tr("Copied"));
    });
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace stashwick
