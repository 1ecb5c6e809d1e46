#include "platform/desktop/SystemClipboard.h"

#include "tests/support/QtPrinters.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>

using namespace stashwick;

namespace {

class SystemClipboardTest : public testing::Test {
protected:
    SystemClipboardTest() { clipboard()->clear(); }
    static QClipboard *clipboard() { return QGuiApplication::clipboard(); }
    SystemClipboard m_system{clipboard()};
};

TEST_F(SystemClipboardTest, CountsEveryChangeFromAnotherProgram)
{
    const std::int64_t start = m_system.changeCount();
    clipboard()->setText(QStringLiteral("one"));
    clipboard()->setText(QStringLiteral("two"));
    EXPECT_EQ(m_system.changeCount(), start + 2);
    EXPECT_EQ(m_system.string(), QStringLiteral("two"));
}

// A Wayland session offers the clipboard anew each time a window of the program gets the
// focus: the same content offered again is not a link copied again, or every opening of the
// panel would save the link once more.
TEST_F(SystemClipboardTest, InAWaylandSessionTheSameContentOfferedAgainIsNoChange)
{
    SystemClipboard wayland(clipboard(), true);
    clipboard()->setText(QStringLiteral("https://example.com/a"));
    const std::int64_t copied = wayland.changeCount();
    clipboard()->setText(QStringLiteral("https://example.com/a"));
    EXPECT_EQ(wayland.changeCount(), copied);
    clipboard()->setText(QStringLiteral("https://example.com/b"));
    EXPECT_GT(wayland.changeCount(), copied);
    // Elsewhere every offer is a copy.
    const std::int64_t before = m_system.changeCount();
    clipboard()->setText(QStringLiteral("https://example.com/b"));
    EXPECT_GT(m_system.changeCount(), before);
}

// An X11 program's copy reaches a Wayland program through XWayland under the UTF-8 text type
// alone, and other programs offer X11's type names: each is a link, and each new one a change.
TEST_F(SystemClipboardTest, ReadsALinkUnderEveryTextTypeAndCountsEachNewOne)
{
    SystemClipboard wayland(clipboard(), true);
    const auto offer = [](const QString &type, const QString &text) {
        auto *content = new QMimeData;
        content->setData(type, text.toUtf8());
        clipboard()->setMimeData(content);
    };
    std::int64_t count = wayland.changeCount();
    int copy = 0;
    for (const QString &type : {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("UTF8_STRING"),
                                QStringLiteral("STRING"), QStringLiteral("TEXT")}) {
        for (int again = 0; again < 2; ++again) {
            const QString link = QStringLiteral("https://example.com/%1").arg(++copy);
            offer(type, link);
            EXPECT_TRUE(wayland.hasProbableLink()) << type.toStdString();
            EXPECT_EQ(wayland.string(), link) << type.toStdString();
            EXPECT_GT(wayland.changeCount(), count) << type.toStdString() << " copy " << copy;
            count = wayland.changeCount();
        }
    }
}

// The program's own copy replaces what was on the clipboard: a link copied before it and
// copied again after it is a new copy, or the click that should save it would do nothing.
TEST_F(SystemClipboardTest, InAWaylandSessionALinkCopiedAgainAfterOurOwnCopyIsAChange)
{
    const std::function<std::int64_t(SystemClipboard &)> ownCopies[] = {
        [](SystemClipboard &system) { return system.setString(QStringLiteral("https://example.com/own")); },
        [](SystemClipboard &system) { return system.setFiles({QStringLiteral("/media/own.mp4")}); },
    };
    for (const auto &ownCopy : ownCopies) {
        SystemClipboard wayland(clipboard(), true);
        clipboard()->setText(QStringLiteral("https://example.com/a"));
        wayland.changeCount();
        const std::int64_t own = ownCopy(wayland);
        clipboard()->setText(QStringLiteral("https://example.com/a"));
        EXPECT_EQ(wayland.changeCount(), own + 1);
        // Offered again on the next focus, it is still that one copy.
        clipboard()->setText(QStringLiteral("https://example.com/a"));
        EXPECT_EQ(wayland.changeCount(), own + 1);
    }
}

// Counts handled in an earlier run are stored; a new run must not meet them again, so its
// counts start from the time it started.
TEST_F(SystemClipboardTest, CountsOfANewRunLieAboveThoseOfEarlierRuns)
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const SystemClipboard later(clipboard());
    EXPECT_GE(later.changeCount(), before);
}

TEST_F(SystemClipboardTest, OwnTextIsOneChangeEvenWhenAClipboardToolTakesItOver)
{
    const std::int64_t written = m_system.setString(QStringLiteral("https://example.com/a"));
    EXPECT_EQ(m_system.changeCount(), written);
    EXPECT_EQ(m_system.string(), QStringLiteral("https://example.com/a"));
    // A clipboard manager re-offers the same content as its own.
    clipboard()->setText(QStringLiteral("https://example.com/a"));
    EXPECT_EQ(m_system.changeCount(), written);
    // The user copies something else: a change, and the next copy of our text is one too.
    clipboard()->setText(QStringLiteral("other"));
    EXPECT_EQ(m_system.changeCount(), written + 1);
    clipboard()->setText(QStringLiteral("https://example.com/a"));
    EXPECT_EQ(m_system.changeCount(), written + 2);
}

TEST_F(SystemClipboardTest, OwnFilesAreOneChangeAndPasteIntoAFileManager)
{
    const std::int64_t start = m_system.changeCount();
    const std::int64_t written = m_system.setFiles({QStringLiteral("/media/a b.mp4"), QStringLiteral("/media/c.jpg")});
    EXPECT_EQ(written, start + 1);
    EXPECT_EQ(m_system.changeCount(), written);
    const QMimeData *content = clipboard()->mimeData();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->urls(), (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/media/a b.mp4")),
                                            QUrl::fromLocalFile(QStringLiteral("/media/c.jpg"))}));
    EXPECT_EQ(content->data(QStringLiteral("x-special/gnome-copied-files")),
              "copy\nfile:///media/a%20b.mp4\nfile:///media/c.jpg");

    // A clipboard manager re-offering the files is not a new change; the user's next copy is.
    auto *again = new QMimeData;
    again->setUrls(content->urls());
    again->setData(QStringLiteral("x-special/gnome-copied-files"),
                   content->data(QStringLiteral("x-special/gnome-copied-files")));
    clipboard()->setMimeData(again);
    EXPECT_EQ(m_system.changeCount(), written);
    clipboard()->setText(QStringLiteral("https://example.com/b"));
    EXPECT_EQ(m_system.changeCount(), written + 1);

    // After our own text, our files are still one change.
    const std::int64_t text = m_system.setString(QStringLiteral("https://example.com/c"));
    EXPECT_EQ(m_system.setFiles({QStringLiteral("/media/d.mp4")}), text + 1);
    EXPECT_EQ(m_system.changeCount(), text + 1);
}

TEST_F(SystemClipboardTest, ReadsTheTextElseTheFirstAddress)
{
    auto *content = new QMimeData;
    content->setUrls({QUrl(QStringLiteral("https://example.com/x")), QUrl(QStringLiteral("https://example.com/y"))});
    content->removeFormat(QStringLiteral("text/plain"));
    clipboard()->setMimeData(content);
    EXPECT_EQ(m_system.string(), QStringLiteral("https://example.com/x"));
    EXPECT_TRUE(m_system.hasProbableLink());

    auto *image = new QMimeData;
    image->setData(QStringLiteral("image/png"), "png");
    clipboard()->setMimeData(image);
    EXPECT_EQ(m_system.string(), std::nullopt);
    EXPECT_FALSE(m_system.hasProbableLink());
}

TEST_F(SystemClipboardTest, ASecretFromAPasswordManagerIsNoLink)
{
    auto *content = new QMimeData;
    content->setText(QStringLiteral("https://example.com/secret"));
    content->setData(SystemClipboard::kPasswordManagerHint, "secret");
    clipboard()->setMimeData(content);
    EXPECT_FALSE(m_system.hasProbableLink());
    EXPECT_EQ(m_system.pasteAccess(), PasteAccess::AlwaysAllow);
}

} // namespace
