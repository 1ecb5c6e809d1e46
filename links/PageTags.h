// The start tags of a page that the resolvers read, with their attributes, read in one pass
// however many tags and attributes are then asked for. Each tag name is walked as if alone:
// a tag of one name runs to the first ">" outside a quoted value, or to the page's end, and
// the next tag of that name is looked for after it, so thousands of unclosed tags in a
// hostile page cost no more than their length. Within one link's dispatch, the resolvers
// that read the same page text share one reading of it.
#pragma once

#include <QString>
#include <QStringView>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace stashwick {

class PageTags {
public:
    // The tags of `html` named in `names` (ASCII letters, compared ignoring case). The page's
    // text must outlive the reading.
    PageTags(QStringView html, std::initializer_list<QStringView> names);

    // The meta, video, source and img tags of `html`. While a SharedReadings lives on this
    // thread, a page text read once before in its time is not read again.
    static std::shared_ptr<const PageTags> ofResolverPage(const QString &html);

    // The values below are views into the text the reading was made of, so that a value too
    // long to be taken is refused by its length before anything copies it.

    // The "content" of the first <meta> whose "property" or "name" is `name`, attributes in
    // either order; entities stay as written and a quote ends the value. Names compare
    // ignoring ASCII letter case.
    std::optional<QStringView> metaContent(QStringView name) const;
    // The non-empty value of `attribute` in the first <`tag`> that has one `accepts` takes
    // (any, without a test).
    std::optional<QStringView> attribute(QStringView tag, QStringView attribute,
                                         const std::function<bool(QStringView)> &accepts = {}) const;
    // The non-empty value of `attribute` in the first <`tag`> whose `key` attribute is
    // `keyValue`, both compared ignoring ASCII letter case.
    std::optional<QStringView> attributeOfTagWith(QStringView tag, QStringView key, QStringView keyValue,
                                                  QStringView attribute) const;

    // The readings of one link's dispatch: while one lives, the resolvers that the dispatcher
    // tries in turn on this thread share their readings of a page text that comes back the
    // same, as when a declining resolver's page is fetched again by the open-graph resolver.
    class SharedReadings {
    public:
        SharedReadings();
        ~SharedReadings();
        SharedReadings(const SharedReadings &) = delete;
        SharedReadings &operator=(const SharedReadings &) = delete;

    private:
        friend class PageTags;
        SharedReadings *m_enclosing;
        std::vector<std::pair<QString, std::shared_ptr<const PageTags>>> m_readings;
    };

private:
    struct Attribute {
        QStringView name;
        QStringView value;
    };
    struct Tag {
        qsizetype name; // its index in m_names
        qsizetype firstAttribute;
        qsizetype attributeCount;
    };

    // Reads the attributes of a tag of `name` from `from` on; returns where the tag ends.
    qsizetype readTag(qsizetype name, qsizetype from);
    std::optional<QStringView> readValue(qsizetype &at) const;
    void skipSpaces(qsizetype &at) const;
    // The values of the attribute `name` in `tag`, in order.
    std::vector<QStringView> values(const Tag &tag, QStringView name) const;
    std::optional<qsizetype> nameIndex(QStringView tag) const;
    // The non-empty `attribute` of the first <`tag`> in which one of `keys` is `keyValue`.
    std::optional<QStringView> valueOfTagWith(QStringView tag, std::initializer_list<QStringView> keys,
                                              QStringView keyValue, QStringView attribute) const;

    QStringView m_html;
    std::vector<QStringView> m_names;
    std::vector<Tag> m_tags;
    std::vector<Attribute> m_attributes;
};

} // namespace stashwick
