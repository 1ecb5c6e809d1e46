/*
 * Decides whether the current clipboard change or a pasted text becomes a save, and which notice
 * follows. A click and the shortcut check the gate, the handled count, a busy save and the paste
 * permission before they share read(), which takes the text and starts the save. The change count
 * kept in the preferences ties these paths together: a count equal to the stored one is not read
 * again by a click or the shortcut. The order of checks matters, since some outcomes must leave
 * the change unhandled for another try.
 */
#include "model/MenuBarSave.h"

#include "platform/PreferencesStore.h"

namespace stashwick {

MenuBarSave::MenuBarSave(Clipboard &clipboard, PreferencesStore &preferences, Model model, QObject *parent)
    : QObject(parent), m_clipboard(clipboard), m_preferences(preferences), m_model(std::move(model))
{
}

std::int64_t MenuBarSave::handledChange(const PreferencesStore &preferences)
{
    return preferences.integer(kHandledChangeKey).value_or(-1);
}

void MenuBarSave::setNotice(Notice notice)
{
    if (m_notice == notice)
        return;
    m_notice = notice;
    emit noticeChanged();
}

// Default access, and a platform that gives no value, lead to no notice.
MenuBarSave::Notice MenuBarSave::permissionNotice(std::optional<PasteAccess> access)
{
    if (access == PasteAccess::Ask)
        return Notice::SuggestAllow;
    if (access == PasteAccess::AlwaysDeny)
        return Notice::Denied;
    return Notice::None;
}

bool MenuBarSave::isGated() const
{
    return !m_model.hasAgreedToTerms() || !m_model.isLibraryLoaded();
}

// Leaves the notice alone, for callers that go on to set their own; markHandled() also clears it.
void MenuBarSave::storeHandled(std::int64_t changeCount)
{
    m_preferences.setInteger(kHandledChangeKey, changeCount);
}

void MenuBarSave::markHandled(std::int64_t changeCount)
{
    storeHandled(changeCount);
    setNotice(Notice::None);
}

void MenuBarSave::click()
{
    if (isGated())
        return;
    const std::int64_t changeCount = m_clipboard.changeCount();
    if (changeCount == handledChange(m_preferences)) {
        // Nothing new to save, so the notice now reflects only the permission, replacing an
        // earlier one such as Busy.
        setNotice(permissionNotice(m_clipboard.pasteAccess()));
        return;
    }
    // A busy or refused change stays unhandled, so that the next click looks at it again.
    if (m_model.isSaveBusy()) {
        setNotice(Notice::Busy);
        return;
    }
    const auto access = m_clipboard.pasteAccess();
    if (access == PasteAccess::AlwaysDeny) {
        setNotice(Notice::Denied);
        return;
    }
    // Until the explanation has been accepted, the text is not read here. With a probable link the
    // change stays unhandled, so that continueAfterExplanation() can still save it.
    if (access == PasteAccess::Default && !m_preferences.boolean(kExplainedFirstReadKey).value_or(false)) {
        if (m_clipboard.hasProbableLink())
            setNotice(Notice::ExplainFirstRead);
        else
            markHandled(changeCount);
        return;
    }
    read(changeCount);
}

bool MenuBarSave::saveFromShortcut()
{
    if (isGated())
        return false;
    const std::int64_t changeCount = m_clipboard.changeCount();
    // Unlike a click, these refusals leave the notice untouched and are reported only through the
    // return value.
    if (changeCount == handledChange(m_preferences) || m_model.isSaveBusy() ||
        m_clipboard.pasteAccess() == PasteAccess::AlwaysDeny)
        return false;
    return read(changeCount);
}

bool MenuBarSave::read(std::int64_t changeCount)
{
    if (!m_clipboard.hasProbableLink()) {
        markHandled(changeCount);
        return false;
    }
    // Looking at the clipboard may have let the model move on: test again.
    if (m_model.isSaveBusy()) {
        setNotice(Notice::Busy);
        return false;
    }
    const auto accessBeforeRead = m_clipboard.pasteAccess();
    // Handled before the text is taken: whatever the read gives, this change is done.
    storeHandled(changeCount);
    const auto text = m_clipboard.string();
    if (!text) {
        setNotice(permissionNotice(m_clipboard.pasteAccess()));
        return false;
    }
    std::optional<SourceLink> link;
    try {
        link = SourceLink::fromText(*text);
    } catch (const SourceLinkError &) {
        setNotice(Notice::NotALink);
        return false;
    }
    const bool started = m_model.quickSave(*link);
    // The permission can change during the read, so having had to ask on either side of it is
    // enough to suggest allowing access.
    const bool asks = accessBeforeRead == PasteAccess::Ask || m_clipboard.pasteAccess() == PasteAccess::Ask;
    setNotice(asks ? Notice::SuggestAllow : Notice::None);
    return started;
}

void MenuBarSave::paste(const QString &text)
{
    if (isGated())
        return;
    const std::int64_t changeCount = m_clipboard.changeCount();
    std::optional<SourceLink> link;
    try {
        link = SourceLink::fromText(text);
    } catch (const SourceLinkError &) {
        // The rejected paste also settles the clipboard's current change, so a later click does
        // not read it.
        storeHandled(changeCount);
        setNotice(Notice::NotALink);
        return;
    }
    if (m_model.quickSave(*link)) {
        markHandled(changeCount);
    } else {
        // The change stays unhandled here, so a click after the running save can still pick it up.
        setNotice(Notice::Busy);
    }
}

void MenuBarSave::continueAfterExplanation()
{
    m_preferences.setBoolean(kExplainedFirstReadKey, true);
    setNotice(Notice::None);
    // Takes the count afresh, so whatever is on the clipboard now is read, even if it changed
    // while the explanation was showing.
    read(m_clipboard.changeCount());
}

} // namespace stashwick
