// The question before a removal: Return and Escape both keep what would be removed; only the
// removing button itself removes.
#include "views/DestructiveConfirmation.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace stashwick {
namespace {

TEST(DestructiveConfirmation, OnlyTheRemovingButtonRemoves)
{
    const struct {
        const char *answer;
        std::function<void(const DestructiveConfirmation &)> give;
        bool removes;
    } cases[] = {
        {"Return", [](const DestructiveConfirmation &asked) { QTest::keyClick(asked.dialog, Qt::Key_Return); }, false},
        {"Escape", [](const DestructiveConfirmation &asked) { QTest::keyClick(asked.dialog, Qt::Key_Escape); }, false},
        {"the button", [](const DestructiveConfirmation &asked) { asked.confirm->click(); }, true},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.answer);
        QWidget owner;
        const DestructiveConfirmation asked =
            destructiveConfirmation("Delete from Stashwick?", "Copies in Files stay where they are.", "Delete", &owner);
        EXPECT_EQ(asked.dialog->text(), "Delete from Stashwick?");
        EXPECT_EQ(asked.dialog->informativeText(), "Copies in Files stay where they are.");
        EXPECT_FALSE(asked.dialog->iconPixmap().isNull()) << "the drawn warning symbol";
        bool removed = false;
        // The verdict is taken inside finished, while the dialog still exists. A key press that
        // closes the dialog through another button, or through none, compares unequal to confirm
        // and leaves removed false.
        QObject::connect(asked.dialog, &QMessageBox::finished,
                         [&] { removed = asked.dialog->clickedButton() == asked.confirm; });
        // A QPointer turns null when its object is destroyed, so the dialog's end can be checked
        // afterwards without touching freed memory.
        const QPointer<QMessageBox> dialog = asked.dialog;
        // open() returns at once, where exec() would block here and the answer below would never
        // be given.
        asked.dialog->open();
        test.give(asked);
        EXPECT_EQ(removed, test.removes);
        // Deferred deletion waits for an event loop, and none runs in this test, so the pending
        // delete events are delivered by hand before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull()) << "the dialog goes once closed";
    }
}

} // namespace
} // namespace stashwick
