/*
 * Checks which link SharedLinkReader::source picks from shared items, each with an optional
 * message and a list of attachments. Address objects come first, then address data, then texts,
 * and the message serves when the attachments give no link. Data is handed over as functions that
 * load it, and the fixture counts their calls to show what was left unread.
 */
#include "core/SharedLinkReader.h"
#include "tests/core/CorePrinters.h"

#include <gtest/gtest.h>

using namespace stashwick;
namespace type = stashwick::uniform_type;

namespace {

const QString kPublic = QStringLiteral("https://example.com/post/1");
const QString kOther = QStringLiteral("https://example.org/other");
// An address in a private IPv4 range, which the reader refuses.
const QString kLocalNetwork = QStringLiteral("https://192.168.1.20/post");

SourceLink linkOf(const QString &address)
{
    return SourceLink::fromUrl(*WebUrl::parse(address));
}

SharedAttachment urlAttachment(const QString &address)
{
    SharedAttachment attachment;
    attachment.url = WebUrl::parse(address);
    return attachment;
}

SharedAttachment textAttachment(const QString &text)
{
    SharedAttachment attachment;
    attachment.text = text;
    return attachment;
}

// Counts how often the reader loads each representation, to show what it never reads.
class SharedLinkReaderTest : public testing::Test {
protected:
    // Adds a counter for each call, so loads follows the order in which representations are made.
    // The function keeps an index, not a reference, because a later push_back may move the
    // counters. It also keeps the fixture's pointer and must not outlive it.
    SharedRepresentation data(const QString &type, const QByteArray &bytes)
    {
        const int index = int(loads.size());
        loads.push_back(0);
        return {type, [this, index, bytes]() -> std::optional<QByteArray> {
                    ++loads[size_t(index)];
                    return bytes;
                }};
    }
    SharedAttachment dataAttachment(const QString &type, const QByteArray &bytes)
    {
        SharedAttachment attachment;
        attachment.representations.append(data(type, bytes));
        return attachment;
    }
    static std::optional<SourceLink> read(const QList<SharedAttachment> &attachments,
                                          std::optional<QString> message = std::nullopt)
    {
        return SharedLinkReader::source({SharedItem{std::move(message), attachments}});
    }

    std::vector<int> loads;
};

TEST_F(SharedLinkReaderTest, SkipsRefusedAddressesForTheNextAttachment)
{
    EXPECT_EQ(read({urlAttachment(kLocalNetwork), urlAttachment(kPublic)}), linkOf(kPublic));
}

TEST_F(SharedLinkReaderTest, AddressesComeBeforeTextsWhateverTheirOrder)
{
    // In each of these lists the expected link stands second, so taking them in list order would
    // give kOther.
    EXPECT_EQ(read({textAttachment("see " + kOther), urlAttachment(kPublic)}), linkOf(kPublic));
    EXPECT_EQ(read({dataAttachment(type::kPlainText, kOther.toUtf8()), dataAttachment(type::kUrl, kPublic.toUtf8())}),
              linkOf(kPublic));
    // Address data comes after every address object, text objects after all address data.
    EXPECT_EQ(read({dataAttachment(type::kUrl, kOther.toUtf8()), urlAttachment(kPublic)}), linkOf(kPublic));
    EXPECT_EQ(read({textAttachment(kOther), dataAttachment(type::kUrl, kPublic.toUtf8())}), linkOf(kPublic));
}

TEST_F(SharedLinkReaderTest, FindsTheLinkAmongOtherWordsOfAText)
{
    EXPECT_EQ(read({textAttachment("Look at this " + kPublic + " and that " + kOther)}), linkOf(kPublic));
    EXPECT_EQ(read({dataAttachment(type::kText, ("look: " + kOther).toUtf8())}), linkOf(kOther));
}

TEST_F(SharedLinkReaderTest, NeverReadsFileAddressesOrUnknownTypes)
{
    SharedAttachment attachment;
    // Each of the three holds a link that could be found, so it is the type that rules them out.
    // The zero counts show that their bytes were never asked for.
    attachment.representations = {data(type::kFileUrl, "file:///etc/passwd " + kOther.toUtf8()),
                                  data("com.example.private", kOther.toUtf8()),
                                  data(type::kHtml, ("<a href=\"" + kOther + "\">").toUtf8())};
    EXPECT_EQ(read({attachment}), std::nullopt);
    EXPECT_EQ(loads, (std::vector<int>{0, 0, 0}));
}

TEST_F(SharedLinkReaderTest, StopsLoadingAtTheFirstLink)
{
    SharedAttachment attachment;
    // The first text is loaded but has no link, the second has one, and so the third must stay
    // unloaded.
    attachment.representations = {data(type::kUtf8PlainText, "nothing here"), data(type::kPlainText, kPublic.toUtf8()),
                                  data(type::kPlainText, kOther.toUtf8())};
    EXPECT_EQ(read({attachment}), linkOf(kPublic));
    EXPECT_EQ(loads, (std::vector<int>{1, 1, 0}));
}

TEST_F(SharedLinkReaderTest, ReadsDataUpToTheCapOnly)
{
    // Pads with x to exactly the given size; the space keeps the padding from becoming part of the
    // link.
    const auto padded = [](qsizetype size) {
        QByteArray bytes = kPublic.toUtf8() + ' ';
        return bytes + QByteArray(size - bytes.size(), 'x');
    };
    EXPECT_EQ(read({dataAttachment(type::kPlainText, padded(SharedLinkReader::kMaxDataBytes))}), linkOf(kPublic));
    // One byte over the cap drops the data as a whole: the link at its very start is not found
    // either.
    EXPECT_EQ(read({dataAttachment(type::kPlainText, padded(SharedLinkReader::kMaxDataBytes + 1))}), std::nullopt);
}

TEST_F(SharedLinkReaderTest, ReadsUtf16TextThatIsNotUtf8)
{
    // A byte-order mark, or text beyond ASCII, is what makes UTF-16 invalid as UTF-8.
    for (const QString &text : {QStringLiteral("\uFEFFlink: ") + kPublic, QStringLiteral("\u00E9\u00E9 ") + kPublic}) {
        // Two bytes for each code unit, in the machine's byte order. In little-endian order U+00E9
        // becomes E9 00, which is invalid as UTF-8 because E9 needs a continuation byte after it.
        const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        EXPECT_EQ(read({dataAttachment(type::kUtf16PlainText, utf16)}), linkOf(kPublic));
    }
}

TEST_F(SharedLinkReaderTest, FallsBackToTheMessageText)
{
    EXPECT_EQ(read({}, "shared from somewhere: " + kPublic), linkOf(kPublic));
    // The text has no link and the address is refused, so only the message is left.
    EXPECT_EQ(read({textAttachment("no link"), urlAttachment(kLocalNetwork)}, kPublic), linkOf(kPublic));
    // Attachments of a second item count as much as the first's.
    EXPECT_EQ(SharedLinkReader::source(
                  {SharedItem{QString("no link"), {}}, SharedItem{std::nullopt, {urlAttachment(kOther)}}}),
              linkOf(kOther));
}

TEST_F(SharedLinkReaderTest, NothingUsableGivesNothing)
{
    SharedAttachment failing;
    // A load that yields no bytes must not end the search or raise an error.
    failing.representations.append({type::kPlainText, [] { return std::optional<QByteArray>(); }});
    // The length is given because the third byte is zero and would end the string early. In
    // little-endian UTF-16 the four bytes are a byte-order mark and half of a surrogate pair, so
    // they are valid neither as UTF-8 nor as UTF-16.
    EXPECT_EQ(read({failing, textAttachment("no link at all"), urlAttachment(kLocalNetwork),
                    dataAttachment(type::kPlainText, QByteArray("\xff\xfe\x00\xd8", 4))},
                   "nor here"),
              std::nullopt);
    EXPECT_EQ(SharedLinkReader::source({}), std::nullopt);
}

} // namespace
