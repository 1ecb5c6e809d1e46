// What the library window shows, shared by every window and the menu commands: the section,
// the two sheet flags and the viewer's route. Lives on the GUI thread; a setter that is
// given the value already held stores it without telling anyone.
#pragma once

#include "core/SavedItem.h"
#include "model/LibraryRules.h"

#include <QList>
#include <QObject>
#include <QUuid>
#include <functional>
#include <optional>
#include <variant>

namespace stashwick {

class LibrarySection {
public:
    struct Items {
        LibraryFilter filter = LibraryFilter::All;
        friend bool operator==(const Items &, const Items &) = default;
    };
    struct Collection {
        QUuid id;
        friend bool operator==(const Collection &, const Collection &) = default;
    };
    struct History {
        friend bool operator==(const History &, const History &) = default;
    };

    // Spelled out: inside this class Items does not yet count as default-constructible, so
    // clang deletes a defaulted constructor of the variant.
    LibrarySection() : m_value(Items{}) {}
    LibrarySection(Items items) : m_value(items) {}
    LibrarySection(Collection collection) : m_value(collection) {}
    LibrarySection(History history) : m_value(history) {}

    static LibrarySection items(LibraryFilter filter) { return Items{filter}; }
    static LibrarySection collection(const QUuid &id) { return Collection{id}; }
    static LibrarySection history() { return History{}; }

    template <typename Case> const Case *as() const { return std::get_if<Case>(&m_value); }

    friend bool operator==(const LibrarySection &, const LibrarySection &) = default;

private:
    std::variant<Items, Collection, History> m_value;
};

// The items the viewer pages through and the one shown.
struct ViewerRoute {
    QList<QUuid> itemIDs;
    qsizetype index = 0;
    std::optional<QUuid> collectionID; // none when opened from the whole library

    friend bool operator==(const ViewerRoute &, const ViewerRoute &) = default;
};

// What the focused part of the library window offers the item commands.
struct ItemCommands {
    QList<SavedItem> items;
    std::function<void()> open; // empty in the viewer, which is already open
};

class Presentation : public QObject {
    Q_OBJECT

public:
    explicit Presentation(QObject *parent = nullptr);

    const LibrarySection &section() const { return m_section; }
    void setSection(const LibrarySection &section);
    bool isLinkSheetPresented() const { return m_isLinkSheetPresented; }
    void setLinkSheetPresented(bool presented);
    bool isNamingCollection() const { return m_isNamingCollection; }
    void setNamingCollection(bool naming);
    const std::optional<ViewerRoute> &viewer() const { return m_viewer; }
    void setViewer(const std::optional<ViewerRoute> &viewer);

signals:
    void sectionChanged();
    void isLinkSheetPresentedChanged();
    void isNamingCollectionChanged();
    void viewerChanged();

private:
    LibrarySection m_section = LibrarySection::items(LibraryFilter::All);
    bool m_isLinkSheetPresented = false;
    bool m_isNamingCollection = false;
    std::optional<ViewerRoute> m_viewer;
};

} // namespace stashwick
