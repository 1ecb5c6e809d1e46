// A file handed to the desktop's other programs that reaches none: the application's own
// hand-off tells the user in an alert what stopped it, over the window they act in.
#include "platform/FileHandOff.h"
#include "tests/shell/ShellFixture.h"

#include <QApplication>
#include <QMessageBox>

namespace stashwick::test {
namespace {

TEST_F(ShellTest, AHandOffThatComesToNothingIsToldInAnAlert)
{
    acceptTermsBeforeLaunch();
    Application &app = compose(false);
    app.finishLaunching({"stashwick"});
    // Gone from the library: refused before the desktop is asked, whatever desktop this is.
    app.environment().handOff->openWith(dir.filePath(QStringLiteral("gone.mp4")));
    QMessageBox *alert = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *shown : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(shown); box && box->objectName() == "handOffFailed")
                alert = box;
        return alert && alert->isVisible();
    }));
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Couldn't Open the File"));
    EXPECT_EQ(alert->text(), QStringLiteral("The file is no longer in your library."));
    alert->close();
}

} // namespace
} // namespace stashwick::test
