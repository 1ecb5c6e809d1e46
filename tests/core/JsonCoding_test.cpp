/*
 * Pins the agreement between JsonWriter and JsonReader: an object written member by member reads
 * back with the same values, and the reader throws JsonDecodeError rather than converting a value
 * of the wrong shape. Numbers that JSON cannot hold are refused while the object is being built,
 * so no text comes of them. The last test fixes the moment from which the seconds of a TimePoint
 * count.
 */
#include "core/JsonCoding.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

using namespace stashwick;

namespace {

TEST(JsonCoding, WritesAndReadsEachForm)
{
    const QUuid id = QUuid::createUuid();
    const QByteArray bytes = JsonWriter()
                                 .set("id", id)
                                 .set("at", TimePoint{787654321.25})
                                 .set("name", QStringLiteral("x"))
                                 .set("count", std::int64_t(42))
                                 .set("missing", std::optional<QString>())
                                 .set("url", *WebUrl::parse("https://example.com/a?b"))
                                 .compact();
    EXPECT_FALSE(bytes.contains("missing"));
    // Compact text has no spaces of its own, and none of the values holds one, so any space here
    // would come from the writer.
    EXPECT_FALSE(bytes.contains(' '));
    EXPECT_TRUE(bytes.contains(uuidText(id).toUtf8()));
    // QUuid's own toString gives lower case letters, so this holds only if uuidText raises them.
    EXPECT_EQ(uuidText(id), uuidText(id).toUpper());

    const JsonReader reader = JsonReader::document(bytes);
    EXPECT_EQ(reader.uuid("id"), id);
    EXPECT_EQ(reader.time("at").secondsSinceReference, 787654321.25);
    EXPECT_EQ(reader.string("name"), "x");
    EXPECT_EQ(reader.integer("count"), 42);
    EXPECT_FALSE(reader.optionalString("missing"));
    EXPECT_EQ(reader.url("url").toString(), "https://example.com/a?b");
}

TEST(JsonCoding, NullReadsAsAbsentAndUnknownKeysAreIgnored)
{
    const JsonReader reader = JsonReader::document(R"({"a":null,"extra":{"deep":[1,2]},"n":1})");
    EXPECT_FALSE(reader.optionalString("a"));
    EXPECT_FALSE(reader.has("a"));
    EXPECT_EQ(reader.integer("n"), 1);
}

TEST(JsonCoding, RefusesWrongShapes)
{
    const JsonReader reader = JsonReader::document(
        R"({"s":1,"n":"1","f":1.5,"u":"not-a-uuid","b":"{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}","url":"no scheme"})");
    EXPECT_THROW(reader.string("s"), JsonDecodeError);
    EXPECT_THROW(reader.number("n"), JsonDecodeError);
    EXPECT_THROW(reader.integer("f"), JsonDecodeError);
    EXPECT_THROW(reader.uuid("u"), JsonDecodeError);
    // QUuid itself would parse a UUID in braces, so the reader has to check the form on its own.
    EXPECT_THROW(reader.uuid("b"), JsonDecodeError);
    EXPECT_THROW(reader.url("url"), JsonDecodeError);
    EXPECT_THROW(reader.string("absent"), JsonDecodeError);
    EXPECT_THROW(JsonReader::document("[1]"), JsonDecodeError);
    EXPECT_THROW(JsonReader::document("{\"a\":"), JsonDecodeError);
}

TEST(JsonCoding, RefusesNonFiniteNumbersBeforeWriting)
{
    EXPECT_THROW(JsonWriter().set("d", std::numeric_limits<double>::quiet_NaN()), JsonEncodeError);
    EXPECT_THROW(JsonWriter().set("d", std::numeric_limits<double>::infinity()), JsonEncodeError);
    // A filled optional must meet the same check as a plain number; only an empty one is left out.
    EXPECT_THROW(JsonWriter().set("d", std::optional<double>(-std::numeric_limits<double>::infinity())),
                 JsonEncodeError);
}

TEST(JsonCoding, TimePointConvertsToWallClock)
{
    const TimePoint reference{0};
    EXPECT_EQ(reference.toDateTime().toString(Qt::ISODate), "2001-01-01T00:00:00Z");
    EXPECT_EQ(TimePoint::fromDateTime(reference.toDateTime().addSecs(90)).secondsSinceReference, 90.0);
}

} // namespace
