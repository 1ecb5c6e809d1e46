#include "web/PublicIpAddress.h"

#include <gtest/gtest.h>

#include <QString>

namespace stashwick::test {
namespace {

struct IpCase {
    const char *address;
    bool allowed;
};
void PrintTo(const IpCase &c, std::ostream *out)
{
    *out << c.address;
}

class PublicIpAddressTest : public ::testing::TestWithParam<IpCase> {};

TEST_P(PublicIpAddressTest, JudgesTheConnectedAddress)
{
    EXPECT_EQ(PublicIpAddress::allowsText(QString::fromLatin1(GetParam().address)), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, PublicIpAddressTest,
    ::testing::Values(
        IpCase{"93.184.216.34", true}, IpCase{"8.8.8.8", true}, IpCase{"2606:4700::1111", true},
        IpCase{"172.32.0.1", true}, IpCase{"100.128.0.1", true}, IpCase{"11.0.0.1", true}, IpCase{"127.0.0.1", false},
        IpCase{"127.255.255.254", false}, IpCase{"10.0.0.1", false}, IpCase{"172.16.0.1", false},
        IpCase{"172.31.255.255", false}, IpCase{"192.168.0.1", false}, IpCase{"169.254.169.254", false},
        IpCase{"100.64.0.1", false}, IpCase{"100.127.255.255", false}, IpCase{"0.0.0.0", false},
        IpCase{"0.1.2.3", false}, IpCase{"224.0.0.251", false}, IpCase{"239.255.255.250", false},
        IpCase{"255.255.255.255", false}, IpCase{"::", false}, IpCase{"::1", false}, IpCase{"fe80::1", false},
        IpCase{"febf::1", false}, IpCase{"fc00::1", false}, IpCase{"fd12:3456::1", false}, IpCase{"ff02::1", false},
        IpCase{"::ffff:127.0.0.1", false}, IpCase{"::ffff:10.0.0.1", false}, IpCase{"::ffff:169.254.169.254", false},
        IpCase{"::ffff:8.8.8.8", true}, IpCase{"::127.0.0.1", false}, IpCase{"64:ff9b::a00:1", false},
        IpCase{"64:ff9b::808:808", true}, IpCase{"198.18.0.1", false}, IpCase{"198.19.255.255", false},
        IpCase{"198.17.255.255", true}, IpCase{"198.20.0.1", true}, IpCase{"240.0.0.1", false},
        IpCase{"255.255.255.254", false}, IpCase{"239.255.255.255", false}, IpCase{"223.255.255.255", true},
        IpCase{"::ffff:0:127.0.0.1", false}, IpCase{"::ffff:0:192.168.1.1", false}, IpCase{"::ffff:0:8.8.8.8", true},
        IpCase{"2002:7f00:1::1", false}, IpCase{"2002:c0a8:101::1", false}, IpCase{"2002:c612:1::", false},
        IpCase{"2002:808:808::1", true}, IpCase{"2003:7f00:1::1", true}, IpCase{"64:ff9b:1::808:808", false},
        IpCase{"64:ff9b:1:ffff::1", false}, IpCase{"64:ff9b:2::808:808", true}, IpCase{"fbff::1", true},
        IpCase{"not an address", false}));

} // namespace
} // namespace stashwick::test
