/*
 * Checks when a save from the menu bar may read the clipboard, which notice it leaves behind, and
 * when it records a clipboard change as handled. The fixture joins the saver to a fake clipboard,
 * a preferences file in a temporary folder and lambdas that answer for the model from plain
 * fields. One parameterized test runs clicks, shortcuts and pastes through tables of cases: it
 * sets the situation, makes one call, then compares the notice, the stored change number and the
 * quick saves. The tests after the tables cover what takes several calls in order, or a situation
 * that changes during a call.
 */
#include "model/MenuBarSave.h"

#include "platform/PreferencesStore.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace stashwick;
using Notice = MenuBarSave::Notice;

namespace {

// The number at the end comes back in the identity the table's test expects,
// video:7234567890123456789, so the two literals have to change together.
const QString kLink = QStringLiteral("https://www.tiktok.com/@ann/video/7234567890123456789");

// The order of the fields matters: the preferences take their path from the temporary folder, and
// the saver takes the clipboard and the preferences, so each has to be built before what uses it
// and destroyed after it.
class MenuBarSaveTest : public testing::Test {
protected:
    // Reads the number through the saver's own function, so a test sees the stored value as the
    // saver would, including -1 when it is not an integer.
    std::int64_t handled() const { return MenuBarSave::handledChange(m_preferences); }

    test::TempDir m_dir;
    PreferencesStore m_preferences{m_dir.filePath(QStringLiteral("preferences.json"))};
    test::FakeClipboard m_clipboard;
    // The lambdas given to the saver read these fields at the moment of the call, so a test can
    // change the model's answer between two calls, or in the middle of one.
    bool m_terms = true;
    bool m_loaded = true;
    bool m_busy = false;
    bool m_quickSaveResult = true;
    QList<SourceLink> m_quickSaves;
    MenuBarSave m_saver{m_clipboard, m_preferences,
                        MenuBarSave::Model{[this] { return m_terms; }, [this] { return m_loaded; },
                                           [this] { return m_busy; },
                                           [this](const SourceLink &link) {
                                               // The link is noted before the answer goes back, so
                                               // a refused quick save counts too: the refusal cases
                                               // expect one quick save along with a false result.
                                               m_quickSaves << link;
                                               return m_quickSaveResult;
                                           }}};
};

enum class Entry { Click, Shortcut, Paste };
// Unchanged means the preference still holds the number the test wrote beforehand; Current means
// it now holds the clipboard's present change count.
enum class Handled { Unchanged, Current };

// The defaults describe a situation in which a click reads the link and saves it, while the
// default expectations say that nothing happened. A case therefore names what it changes in the
// situation and the effects it expects. Designated initializers must follow the order of
// declaration, so moving a field breaks the cases that use it.
struct Case {
    const char *name;
    Entry entry;
    // the situation
    bool terms = true;
    bool loaded = true;
    bool alreadyHandled = false;
    bool busy = false;
    // Makes the model busy from inside the clipboard's probe, after an earlier busy test has had
    // its chance to pass. It shows that the answer is asked for again before the text is read.
    bool busyDuringProbe = false;
    std::optional<PasteAccess> access = PasteAccess::AlwaysAllow;
    bool explained = false;
    bool probable = true;
    // No value means that the read yields no text even though the probe found a link probable. A
    // Paste case needs a value, because the test dereferences it.
    std::optional<QString> text = kLink;
    bool quickSaveResult = true;
    // what must follow
    Notice notice = Notice::None;
    Handled handled = Handled::Unchanged;
    int quickSaves = 0;
    // Not compared for Paste, where the text is handed in by the caller.
    bool textRead = false;
    bool result = false; // the shortcut's
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class MenuBarSaveDecisions : public MenuBarSaveTest, public testing::WithParamInterface<Case> {};

// The whole situation has to be in place before the one call in the switch, since that call makes
// its decisions from the fields, the clipboard and the preferences as it finds them.
TEST_P(MenuBarSaveDecisions, FollowTheTable)
{
    const Case &c = GetParam();
    m_terms = c.terms;
    m_loaded = c.loaded;
    m_busy = c.busy;
    m_quickSaveResult = c.quickSaveResult;
    m_clipboard.access = c.access;
    m_clipboard.probable = c.probable;
    m_clipboard.text = c.text;
    if (c.busyDuringProbe)
        m_clipboard.duringProbe = [this] { m_busy = true; };
    // Written only when true, so the other cases run with the key absent, as before any
    // explanation.
    if (c.explained)
        m_preferences.setBoolean(MenuBarSave::kExplainedFirstReadKey, true);
    // Storing the clipboard's own count makes the change an old one; 7 plays an earlier change.
    // That works only while the fake's count is some other number, otherwise the saver would find
    // nothing new.
    const std::int64_t before = c.alreadyHandled ? m_clipboard.count : 7;
    m_preferences.setInteger(MenuBarSave::kHandledChangeKey, before);

    bool result = false;
    switch (c.entry) {
    case Entry::Click: m_saver.click(); break;
    case Entry::Shortcut: result = m_saver.saveFromShortcut(); break;
    case Entry::Paste: m_saver.paste(*c.text); break;
    }

    EXPECT_EQ(m_saver.notice(), c.notice);
    // In a case with alreadyHandled both sides of the choice are the same number, so this
    // comparison tells Unchanged from Current only when the clipboard holds a new change.
    EXPECT_EQ(handled(), c.handled == Handled::Current ? m_clipboard.count : before);
    EXPECT_EQ(m_quickSaves.size(), c.quickSaves);
    if (c.entry != Entry::Paste) {
        EXPECT_EQ(m_clipboard.textReads > 0, c.textRead);
    }
    EXPECT_EQ(result, c.result);
    // first() needs a list that is not empty, hence the guard.
    if (c.quickSaves > 0) {
        EXPECT_EQ(m_quickSaves.first().identity(), QStringLiteral("video:7234567890123456789"));
    }
}

const QString kWords = QStringLiteral("just some words");
// Unlike the words above, this has the form of a link, but of one that is not supported; both must
// end in the same notice.
const QString kLocalLink = QStringLiteral("http://localhost/video/1");

// The cases also fix the order of the steps. With access on Default, an improbable clipboard is
// handled without a notice, so the probe comes before the explanation. A denied, busy or
// unexplained click leaves the change unhandled, so a later click can still take it; once the text
// is read, the change is handled whatever came of it. The names need to be unique only within one
// instantiation, since its prefix is part of the full test name.
INSTANTIATE_TEST_SUITE_P(
    Click, MenuBarSaveDecisions,
    testing::Values(
        Case{.name = "TermsNotAccepted", .entry = Entry::Click, .terms = false},
        Case{.name = "LibraryNotLoaded", .entry = Entry::Click, .loaded = false},
        Case{.name = "UnchangedAsk",
             .entry = Entry::Click,
             .alreadyHandled = true,
             .access = PasteAccess::Ask,
             .notice = Notice::SuggestAllow},
        Case{.name = "UnchangedDenied",
             .entry = Entry::Click,
             .alreadyHandled = true,
             .access = PasteAccess::AlwaysDeny,
             .notice = Notice::Denied},
        Case{.name = "UnchangedDefault", .entry = Entry::Click, .alreadyHandled = true, .access = PasteAccess::Default},
        Case{.name = "UnchangedWithoutSetting", .entry = Entry::Click, .alreadyHandled = true, .access = std::nullopt},
        Case{.name = "Busy", .entry = Entry::Click, .busy = true, .notice = Notice::Busy},
        Case{.name = "Denied", .entry = Entry::Click, .access = PasteAccess::AlwaysDeny, .notice = Notice::Denied},
        Case{.name = "FirstReadExplainedBeforeReading",
             .entry = Entry::Click,
             .access = PasteAccess::Default,
             .notice = Notice::ExplainFirstRead},
        Case{.name = "FirstReadWithoutLinkIsHandled",
             .entry = Entry::Click,
             .access = PasteAccess::Default,
             .probable = false,
             .handled = Handled::Current},
        Case{.name = "DefaultAlreadyExplainedReads",
             .entry = Entry::Click,
             .access = PasteAccess::Default,
             .explained = true,
             .handled = Handled::Current,
             .quickSaves = 1,
             .textRead = true},
        Case{.name = "AllowedReadsAndSaves",
             .entry = Entry::Click,
             .handled = Handled::Current,
             .quickSaves = 1,
             .textRead = true},
        Case{.name = "WithoutSettingReadsAndSaves",
             .entry = Entry::Click,
             .access = std::nullopt,
             .handled = Handled::Current,
             .quickSaves = 1,
             .textRead = true},
        Case{.name = "AskReadsAndSuggestsAllowing",
             .entry = Entry::Click,
             .access = PasteAccess::Ask,
             .notice = Notice::SuggestAllow,
             .handled = Handled::Current,
             .quickSaves = 1,
             .textRead = true},
        Case{.name = "MarkedOrNonTextContentIsNeverRead",
             .entry = Entry::Click,
             .probable = false,
             .handled = Handled::Current},
        Case{.name = "BusyAfterTheProbe", .entry = Entry::Click, .busyDuringProbe = true, .notice = Notice::Busy},
        Case{.name = "NoTextGivesThePermissionNotice",
             .entry = Entry::Click,
             .access = PasteAccess::Ask,
             .text = std::nullopt,
             .notice = Notice::SuggestAllow,
             .handled = Handled::Current,
             .textRead = true},
        Case{.name = "WordsAreNotALink",
             .entry = Entry::Click,
             .text = kWords,
             .notice = Notice::NotALink,
             .handled = Handled::Current,
             .textRead = true},
        Case{.name = "UnsupportedLinkIsNotALink",
             .entry = Entry::Click,
             .text = kLocalLink,
             .notice = Notice::NotALink,
             .handled = Handled::Current,
             .textRead = true},
        Case{.name = "RefusedQuickSaveStillHandled",
             .entry = Entry::Click,
             .quickSaveResult = false,
             .handled = Handled::Current,
             .quickSaves = 1,
             .textRead = true}),
    [](const auto &info) { return std::string(info.param.name); });

// Where a click would explain itself, the shortcut stays silent: busy, denied and unchanged set no
// notice, and an unexplained first read goes ahead. Text that was read and is not a link still
// sets one. The result is true only when the quick save was accepted.
INSTANTIATE_TEST_SUITE_P(
    Shortcut, MenuBarSaveDecisions,
    testing::Values(
        Case{.name = "TermsNotAccepted", .entry = Entry::Shortcut, .terms = false},
        Case{.name = "LibraryNotLoaded", .entry = Entry::Shortcut, .loaded = false},
        Case{.name = "Unchanged", .entry = Entry::Shortcut, .alreadyHandled = true, .access = PasteAccess::Ask},
        Case{.name = "BusySetsNoNotice", .entry = Entry::Shortcut, .busy = true},
        Case{.name = "DeniedSetsNoNotice", .entry = Entry::Shortcut, .access = PasteAccess::AlwaysDeny},
        Case{.name = "DefaultReadsWithoutExplaining",
             .entry = Entry::Shortcut,
             .access = PasteAccess::Default,
             .handled = Handled::Current,
             .quickSaves = 1,
             .textRead = true,
             .result = true},
        Case{.name = "Saves",
             .entry = Entry::Shortcut,
             .handled = Handled::Current,
             .quickSaves = 1,
             .textRead = true,
             .result = true},
        Case{.name = "RefusedQuickSave",
             .entry = Entry::Shortcut,
             .quickSaveResult = false,
             .handled = Handled::Current,
             .quickSaves = 1,
             .textRead = true},
        Case{.name = "NoLinkOnTheClipboard", .entry = Entry::Shortcut, .probable = false, .handled = Handled::Current},
        Case{.name = "NotALink",
             .entry = Entry::Shortcut,
             .text = kWords,
             .notice = Notice::NotALink,
             .handled = Handled::Current,
             .textRead = true}),
    [](const auto &info) { return std::string(info.param.name); });

// A paste brings its own text, so it saves even with access denied and an improbable clipboard. A
// refused quick save differs from the other two entries: it shows Busy and leaves the change
// unhandled, where they count it as handled.
INSTANTIATE_TEST_SUITE_P(Paste, MenuBarSaveDecisions,
                         testing::Values(Case{.name = "TermsNotAccepted", .entry = Entry::Paste, .terms = false},
                                         Case{.name = "LibraryNotLoaded", .entry = Entry::Paste, .loaded = false},
                                         Case{.name = "NotALinkIsHandled",
                                              .entry = Entry::Paste,
                                              .text = kWords,
                                              .notice = Notice::NotALink,
                                              .handled = Handled::Current},
                                         Case{.name = "LinkSavesWithoutPermissionOrBusyTests",
                                              .entry = Entry::Paste,
                                              .access = PasteAccess::AlwaysDeny,
                                              .probable = false,
                                              .handled = Handled::Current,
                                              .quickSaves = 1},
                                         Case{.name = "RefusedQuickSaveIsBusyAndUnhandled",
                                              .entry = Entry::Paste,
                                              .quickSaveResult = false,
                                              .notice = Notice::Busy,
                                              .quickSaves = 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MenuBarSaveTest, TheFirstReadIsExplainedUntilTheUserContinues)
{
    m_clipboard.access = PasteAccess::Default;
    m_clipboard.text = kLink;
    m_saver.click();
    // The second click shows that putting up the explanation does not count as having it accepted.
    m_saver.click();
    EXPECT_EQ(m_saver.notice(), Notice::ExplainFirstRead);
    EXPECT_EQ(m_clipboard.textReads, 0);

    // Continuing does more than store the flag: it carries out the save that was held back, so one
    // quick save is there without a third click.
    m_saver.continueAfterExplanation();
    EXPECT_EQ(m_preferences.boolean(MenuBarSave::kExplainedFirstReadKey), true);
    EXPECT_EQ(m_quickSaves.size(), 1);
    EXPECT_EQ(handled(), m_clipboard.count);
    EXPECT_EQ(m_saver.notice(), Notice::None);

    ++m_clipboard.count; // a new copy is read at once now
    m_saver.click();
    EXPECT_EQ(m_quickSaves.size(), 2);
}

TEST_F(MenuBarSaveTest, ABusyClickLeavesTheLinkForTheNextClick)
{
    m_clipboard.text = kLink;
    m_busy = true;
    m_saver.click();
    EXPECT_EQ(m_saver.notice(), Notice::Busy);
    // Had the busy click recorded the change as handled, the next click would find nothing new and
    // the link would be lost.
    m_busy = false;
    m_saver.click();
    EXPECT_EQ(m_quickSaves.size(), 1);
    m_saver.click(); // the same change again: nothing new
    EXPECT_EQ(m_quickSaves.size(), 1);
}

TEST_F(MenuBarSaveTest, ASettingThatTurnsToAskDuringTheReadSuggestsAllowing)
{
    m_clipboard.text = kLink;
    // The setting changes with the read itself, so the notice can be right only if access is asked
    // for again afterwards.
    m_clipboard.accessAfterFirstRead = PasteAccess::Ask;
    EXPECT_TRUE(m_saver.saveFromShortcut());
    EXPECT_EQ(m_saver.notice(), Notice::SuggestAllow);
}

// The program's own copy of a link (from the library or history) must not come back as a
// link to save.
TEST_F(MenuBarSaveTest, TheProgramsOwnCopyIsNotSavedAgain)
{
    // As the model's copy of a link does it.
    m_preferences.setInteger(MenuBarSave::kHandledChangeKey, m_clipboard.setString(kLink));
    // The clipboard holds a link that could be saved, and the terms and the library stand in
    // nobody's way, so the refusals below can come only from the stored change number.
    EXPECT_EQ(m_clipboard.text, kLink);
    EXPECT_EQ(handled(), m_clipboard.count);
    m_saver.click();
    EXPECT_FALSE(m_saver.saveFromShortcut());
    EXPECT_TRUE(m_quickSaves.isEmpty());
}

TEST_F(MenuBarSaveTest, TheNoticeSignalsOnlyRealChanges)
{
    int changes = 0;
    // The lambda counts into a local variable, so nothing may change the notice once the test's
    // body has ended.
    QObject::connect(&m_saver, &MenuBarSave::noticeChanged, [&] { ++changes; });
    m_busy = true;
    m_saver.click();
    m_saver.click();
    EXPECT_EQ(changes, 1);
}

TEST_F(MenuBarSaveTest, AHandledChangeThatIsNotAnIntegerCountsAsNone)
{
    m_preferences.setString(MenuBarSave::kHandledChangeKey, QStringLiteral("100"));
    // The text "100" is not converted to a number; -1 stands for no handled change, and the click
    // below therefore takes the clipboard as new.
    EXPECT_EQ(handled(), -1);
    m_clipboard.text = kLink;
    m_saver.click();
    EXPECT_EQ(m_quickSaves.size(), 1);
}

} // namespace
