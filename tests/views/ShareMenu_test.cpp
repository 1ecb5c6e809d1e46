// The Share menu on its own: which of an item's files it offers and what it offers them for,
// and that its entries hand exactly those files to the desktop.
#include "tests/support/FakeFileHandOff.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"
#include "views/ShareChoices.h"
#include "views/ShareMenu.h"

#include <QAction>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

// Finds an entry by its exact text. Null means the menu has no such entry, which the tests use to
// prove an absence, so a result must be checked before it is triggered.
QAction *entry(const QMenu &menu, const QString &title)
{
    for (QAction *action : menu.actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

struct ShareFolder {
    ShareFolder()
    {
        for (const char *name : {"clip.mp4", "1.jpg", "2.jpg", "3.jpg"})
            dir.write(QString::fromLatin1(name), "bytes");
        dir.write(QStringLiteral("photos/inner"), "a folder, not a file");
        // A named pipe exists on disk but is no regular file, and opening one to read can block
        // until a writer comes, so a check for mere existence would not be enough.
        makeFifo(dir.filePath(QStringLiteral("pipe.mp4")));
    }
    // Builds full paths in the order given; the names need not exist, which lets a case ask for a
    // file that is gone.
    QStringList paths(const QStringList &names) const
    {
        QStringList result;
        for (const QString &name : names)
            result << dir.filePath(name);
        return result;
    }
    TempDir dir;
};

TEST(ShareChoices, OffersTheFilesOnDiskForMailAndOneFileForAProgramChooser)
{
    using enum ShareAction;
    const ShareFolder folder;
    struct Case {
        const char *what;
        QStringList given;
        QStringList shared;
        QList<ShareAction> actions;
    };
    // The actions follow from the files still on disk, not from the number asked for. Of gone.jpg
    // and 2.jpg one is left, so OpenWith is offered; of 1.jpg, gone.jpg and 3.jpg two are left, so
    // Email stands alone.
    const Case cases[] = {
        {"a video's file", {"clip.mp4"}, {"clip.mp4"}, {Email, OpenWith}},
        {"every photo of a photo set, in order", {"3.jpg", "1.jpg", "2.jpg"}, {"3.jpg", "1.jpg", "2.jpg"}, {Email}},
        {"a photo gone from disk", {"1.jpg", "gone.jpg", "3.jpg"}, {"1.jpg", "3.jpg"}, {Email}},
        {"one photo left of a set", {"gone.jpg", "2.jpg"}, {"2.jpg"}, {Email, OpenWith}},
        {"a missing file", {"gone.mp4"}, {}, {}},
        {"a folder", {"photos"}, {}, {}},
        {"a pipe in the file's place", {"pipe.mp4"}, {}, {}},
        {"no files (no library open)", {}, {}, {}},
    };
    for (const Case &c : cases) {
        const ShareChoices choices = shareChoices(folder.paths(c.given));
        EXPECT_EQ(choices.files, folder.paths(c.shared)) << c.what;
        EXPECT_EQ(choices.actions, c.actions) << c.what;
    }
}

TEST(ShareMenu, EntriesHandTheItemsFilesToTheDesktop)
{
    const ShareFolder folder;
    FakeFileHandOff handOff;
    ShareMenu video(handOff, folder.paths({"clip.mp4"}));
    EXPECT_EQ(video.title(), "Share");
    ASSERT_TRUE(entry(video, "Email") && entry(video, "Open With\u2026"));
    entry(video, "Email")->trigger();
    entry(video, "Open With\u2026")->trigger();
    // The emailed record keeps one list of files per hand-off, hence the nested list here, while
    // openedWith compares as one flat list.
    EXPECT_EQ(handOff.emailed, QList<QStringList>{folder.paths({"clip.mp4"})});
    EXPECT_EQ(handOff.openedWith, folder.paths({"clip.mp4"}));

    ShareMenu photos(handOff, folder.paths({"1.jpg", "gone.jpg", "2.jpg"}));
    EXPECT_FALSE(entry(photos, "Open With\u2026"));
    entry(photos, "Email")->trigger();
    // The same fake serves both menus, so the video's mail is still the first record and the
    // photos' mail is the last.
    EXPECT_EQ(handOff.emailed.last(), folder.paths({"1.jpg", "2.jpg"}));

    const ShareMenu missing(handOff, folder.paths({"gone.mp4"}));
    EXPECT_FALSE(missing.isEnabled());
    EXPECT_TRUE(missing.actions().isEmpty());
}

} // namespace
} // namespace stashwick::test
