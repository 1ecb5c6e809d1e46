// What one fetched Instagram page shows: the post's video address and its details. Each
// source in the page (meta tags, embedded strings, the embed page's context record, the
// record a post page's scripts start from) is read at most once, however many of the
// facts ask for it, and every read is one pass over the page.
#pragma once

#include "links/PageValue.h"
#include "net/ResolvedMedia.h"

#include <QString>
#include <memory>
#include <optional>

namespace stashwick {

class PageTags;

class InstagramReelPage {
public:
    // The page's text must outlive the page.
    explicit InstagramReelPage(const QString &html) : m_html(html) {}

    // The first "https" address of the meta tags, the embedded "video_url" string, the
    // video element, the context record and the post page's record, in that order.
    std::optional<WebUrl> videoURL() const;
    // Caption, counts, poster, size and creator from the context record; without one, the
    // embedded image alone, or else the post page's record; nothing when none shows.
    std::optional<LinkPostDetails> details() const;

private:
    // A fact computed on first use and kept.
    template <typename T> class Once {
    public:
        template <typename Make> const T &get(Make make) const
        {
            if (!m_value)
                m_value.emplace(make());
            return *m_value;
        }

    private:
        mutable std::optional<T> m_value;
    };

    const PageTags &tags() const;
    const std::optional<PageValue> &contextMedia() const;
    const std::optional<PageValue> &pageItem() const;
    const std::optional<WebUrl> &embeddedImage() const;

    const QString &m_html;
    Once<std::shared_ptr<const PageTags>> m_tags;
    Once<std::optional<PageValue>> m_contextMedia;
    Once<std::optional<PageValue>> m_pageItem;
    Once<std::optional<WebUrl>> m_embeddedImage;
};

} // namespace stashwick
