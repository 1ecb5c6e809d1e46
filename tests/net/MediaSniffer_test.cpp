#include "net/MediaSniffer.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace stashwick;

namespace {

struct SniffCase {
    const char *name;
    QByteArray head;
    bool isoBmff;
    const char *video;
    const char *audio; // null: no audio type
};

void PrintTo(const SniffCase &c, std::ostream *out)
{
    *out << c.name;
}

QByteArray bytes(std::initializer_list<unsigned char> values, qsizetype size = 12)
{
    QByteArray out;
    for (unsigned char v : values)
        out += char(v);
    out.resize(size, '\0');
    return out;
}

QByteArray box(const char *type, const char *brand = "isom")
{
    return QByteArray("\x00\x00\x00\x20", 4) + type + brand + QByteArray("\x00\x00\x02\x00", 4);
}

class MediaSnifferTable : public testing::TestWithParam<SniffCase> {};

TEST_P(MediaSnifferTable, NamesTheMedia)
{
    const SniffCase &c = GetParam();
    EXPECT_EQ(MediaSniffer::isIsoBmff(c.head), c.isoBmff);
    EXPECT_EQ(MediaSniffer::videoUti(c.head), QString::fromLatin1(c.video));
    const auto audio = MediaSniffer::audioUti(c.head);
    if (c.audio)
        EXPECT_EQ(audio, QString::fromLatin1(c.audio));
    else
        EXPECT_FALSE(audio) << audio->toStdString();
}

const char *kMp4 = "public.mpeg-4";
const char *kMp3 = "public.mp3";
const char *kAac = "public.aac-audio";

INSTANTIATE_TEST_SUITE_P(
    Table, MediaSnifferTable,
    testing::Values(SniffCase{"eleven bytes of ftyp", box("ftyp").left(11), false, kMp4, nullptr},
                    SniffCase{"empty", QByteArray(), false, kMp4, nullptr},
                    SniffCase{"ftyp isom", box("ftyp"), true, kMp4, "public.mpeg-4-audio"},
                    SniffCase{"ftyp qt", box("ftyp", "qt  "), true, "com.apple.quicktime-movie", "public.mpeg-4-audio"},
                    SniffCase{"ftyp QT", box("ftyp", "QT  "), true, kMp4, "public.mpeg-4-audio"},
                    SniffCase{"ftyp qt without spaces", box("ftyp", "qt\0\0"), true, kMp4, "public.mpeg-4-audio"},
                    SniffCase{"qt brand on a moov box", box("moov", "qt  "), true, kMp4, "public.mpeg-4-audio"},
                    SniffCase{"moov", box("moov"), true, kMp4, "public.mpeg-4-audio"},
                    SniffCase{"mdat", box("mdat"), true, kMp4, "public.mpeg-4-audio"},
                    SniffCase{"wide", box("wide"), true, kMp4, "public.mpeg-4-audio"},
                    SniffCase{"free", box("free"), true, kMp4, "public.mpeg-4-audio"},
                    SniffCase{"skip", box("skip"), true, kMp4, "public.mpeg-4-audio"},
                    SniffCase{"FTYP", box("FTYP"), false, kMp4, nullptr},
                    SniffCase{"ID3 tag", QByteArray("ID3\x04\x00\x00\x00\x00\x00\x00\x00\x00", 12), false, kMp4, kMp3},
                    SniffCase{"ID3 short", QByteArray("ID3"), false, kMp4, nullptr},
                    SniffCase{"MPEG-1 layer III", bytes({0xFF, 0xFB, 0x90}), false, kMp4, kMp3},
                    SniffCase{"MPEG-2 layer III", bytes({0xFF, 0xF3}), false, kMp4, kMp3},
                    SniffCase{"MPEG-2.5 layer III", bytes({0xFF, 0xE3}), false, kMp4, kMp3},
                    SniffCase{"ADTS MPEG-4", bytes({0xFF, 0xF1}), false, kMp4, kAac},
                    SniffCase{"ADTS MPEG-2", bytes({0xFF, 0xF9}), false, kMp4, kAac},
                    SniffCase{"reserved version", bytes({0xFF, 0xEA}), false, kMp4, nullptr},
                    SniffCase{"reserved layer, not ADTS", bytes({0xFF, 0xE0}), false, kMp4, nullptr},
                    SniffCase{"incomplete sync", bytes({0xFF, 0xDB}), false, kMp4, nullptr},
                    SniffCase{"no sync", bytes({0xFF, 0x00}), false, kMp4, nullptr},
                    SniffCase{"text", QByteArray("<!DOCTYPE html>"), false, kMp4, nullptr}));

TEST(MediaSniffer, ReadsOnlyTheHeadOfALongerBuffer)
{
    QByteArray file = QByteArray("\x00\x00\x00\x18", 4) + "ftypqt  " + QByteArray(4096, '\xFF');
    EXPECT_TRUE(MediaSniffer::isIsoBmff(file));
    EXPECT_EQ(MediaSniffer::videoUti(QByteArrayView(file).sliced(0, 12)), "com.apple.quicktime-movie");
    EXPECT_EQ(MediaSniffer::videoUti(file), "com.apple.quicktime-movie");
}

} // namespace

namespace {

struct ContainerCase {
    const char *name;
    QByteArray head;
    bool unplayable;
};

void PrintTo(const ContainerCase &c, std::ostream *out)
{
    *out << c.name;
}

class UnplayableMediaTable : public testing::TestWithParam<ContainerCase> {};

TEST_P(UnplayableMediaTable, TellsAKnownContainerFromBytesThatAreNoMedia)
{
    EXPECT_EQ(MediaSniffer::isUnplayableMedia(GetParam().head), GetParam().unplayable);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnplayableMediaTable,
    testing::Values(ContainerCase{"mp4", box("ftyp"), false}, ContainerCase{"mov", box("ftyp", "qt  "), false},
                    ContainerCase{"webm", bytes({0x1A, 0x45, 0xDF, 0xA3, 0x9F, 0x42, 0x86, 0x81}), true},
                    ContainerCase{"mkv", QByteArray("\x1A\x45\xDF\xA3\x01\x00\x00\x00matr", 12), true},
                    ContainerCase{"ebml head of eleven bytes", bytes({0x1A, 0x45, 0xDF, 0xA3}, 11), false},
                    ContainerCase{"ogg", QByteArray("OggS\x00\x02\x00\x00\x00\x00\x00\x00", 12), true},
                    ContainerCase{"flv", QByteArray("FLV\x01\x05\x00\x00\x00\x09\x00\x00\x00", 12), true},
                    ContainerCase{"avi",
                                  QByteArray("RIFF\x10\x00\x00\x00"
                                             "AVI ",
                                             12),
                                  true},
                    ContainerCase{"wave",
                                  QByteArray("RIFF\x10\x00\x00\x00"
                                             "WAVE",
                                             12),
                                  true},
                    ContainerCase{"riff image",
                                  QByteArray("RIFF\x10\x00\x00\x00"
                                             "WEBP",
                                             12),
                                  false},
                    ContainerCase{"asf", bytes({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11}), true},
                    ContainerCase{"mp3", QByteArray("ID3\x04\x00\x00\x00\x00\x00\x00\x00\x00", 12), false},
                    ContainerCase{"random bytes", bytes({0x5C, 0xE1, 0x07, 0x9A, 0x33, 0x00, 0xF2}), false},
                    ContainerCase{"text", QByteArray("<!DOCTYPE html>"), false}));

} // namespace
