// What the block probe makes of what came back of its datagrams: only the datagram itself shows
// that no block of ours is loaded, only the block's exact answers that it is, in force or with the
// filter switched off; any firewall's stock refusal, of either family, shows nothing, and IPv6 is
// asked only where IPv4 tells nothing.
#include "block_verdict_printer.h"
#include "connection/block_probe.h"
#include "platform/linux/block_marker.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace BlockProbe;

constexpr unsigned kIcmpUnreachable = 3;
constexpr unsigned kIcmpv6Unreachable = 1;
constexpr unsigned kIcmpTimeExceeded = 11;
constexpr unsigned kIcmpv6TimeExceeded = 3;

Answer delivered() { return {Answer::Kind::delivered, 0, 0}; }
Answer nothing() { return {Answer::Kind::nothing, 0, 0}; }
Answer refused(unsigned type, unsigned code) { return {Answer::Kind::refused, type, code}; }
Answer ipv4Refused(unsigned code) { return refused(kIcmpUnreachable, code); }
Answer ipv6Refused(unsigned code) { return refused(kIcmpv6Unreachable, code); }

// The verdict from these answers, and whether IPv6 was asked.
std::pair<Verdict, bool> verdictOn(const Answer& ipv4, const Answer& ipv6)
{
    bool ipv6Asked = false;
    const auto verdict = verdictFrom([&](Family family) {
        if (family == Family::ipv4)
            return ipv4;
        ipv6Asked = true;
        return ipv6;
    });
    return {verdict, ipv6Asked};
}

TEST(BlockProbeTest, OnlyTheDatagramItselfShowsNoBlockAndOnlyTheBlocksExactAnswerShowsOurs)
{
    const struct {
        const char* what;
        Answer ipv4;
        Answer ipv6;
        Verdict verdict;
        bool ipv6Asked;
    } cases[] = {
        {"delivered over IPv4", delivered(), ipv6Refused(BlockMarker::icmpv6Code), Verdict::none, false},
        {"the block's answer over IPv4", ipv4Refused(BlockMarker::icmpCode), delivered(), Verdict::ours, false},
        {"IPv4 refused as a closed port, delivered over IPv6", ipv4Refused(3), delivered(), Verdict::none, true},
        {"IPv4 refused as a closed port, the block's answer over IPv6", ipv4Refused(3),
         ipv6Refused(BlockMarker::icmpv6Code), Verdict::ours, true},
        {"both refused as a closed port", ipv4Refused(3), ipv6Refused(4), Verdict::unknown, true},
        {"IPv4 dropped, IPv6 rejected as a reject route", nothing(), ipv6Refused(6), Verdict::unknown, true},
        {"IPv4 dropped, delivered over IPv6", nothing(), delivered(), Verdict::none, true},
        {"both dropped", nothing(), nothing(), Verdict::unknown, true},
        {"the block's IPv4 code over IPv6", nothing(), ipv6Refused(BlockMarker::icmpCode), Verdict::unknown, true},
        {"the block's IPv6 code over IPv4", ipv4Refused(BlockMarker::icmpv6Code), nothing(), Verdict::unknown, true},
        {"the switched-off block's answer over IPv4", ipv4Refused(BlockMarker::offIcmpCode), delivered(),
         Verdict::oursSwitchedOff, false},
        {"IPv4 dropped, the switched-off block's answer over IPv6", nothing(), ipv6Refused(BlockMarker::offIcmpv6Code),
         Verdict::oursSwitchedOff, true},
        {"the switched-off block's IPv4 code over IPv6", ipv4Refused(4), ipv6Refused(BlockMarker::offIcmpCode),
         Verdict::unknown, true},
        {"the switched-off block's codes in a time exceeded message",
         refused(kIcmpTimeExceeded, BlockMarker::offIcmpCode), refused(kIcmpv6TimeExceeded, BlockMarker::offIcmpv6Code),
         Verdict::unknown, true},
        {"the block's codes in a time exceeded message", refused(kIcmpTimeExceeded, BlockMarker::icmpCode),
         refused(kIcmpv6TimeExceeded, BlockMarker::icmpv6Code), Verdict::unknown, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(verdictOn(c.ipv4, c.ipv6), std::pair(c.verdict, c.ipv6Asked));
    }
}

// Every reject type iptables and nftables offer (destination unreachable, ICMP codes 0, 1, 2, 3,
// 9, 10 and 13; ICMPv6 codes 0, 1, 3, 4, 5 and 6), whichever family gives it, beside the other
// family's answers: never the block's.
TEST(BlockProbeTest, NoStockRejectOfAnyFirewallReadsAsTheBlock)
{
    const unsigned ipv4Rejects[] = {0, 1, 2, 3, 9, 10, 13};
    const unsigned ipv6Rejects[] = {0, 1, 3, 4, 5, 6};
    for (const auto code : ipv4Rejects) {
        SCOPED_TRACE("ICMP code " + std::to_string(code));
        EXPECT_EQ(verdictOn(ipv4Refused(code), nothing()).first, Verdict::unknown);
        EXPECT_EQ(verdictOn(ipv4Refused(code), delivered()).first, Verdict::none);
        EXPECT_EQ(verdictOn(ipv4Refused(code), ipv6Refused(BlockMarker::icmpv6Code)).first, Verdict::ours);
    }
    for (const auto code : ipv6Rejects) {
        SCOPED_TRACE("ICMPv6 code " + std::to_string(code));
        EXPECT_EQ(verdictOn(nothing(), ipv6Refused(code)).first, Verdict::unknown);
        EXPECT_EQ(verdictOn(ipv4Refused(3), ipv6Refused(code)).first, Verdict::unknown);
    }
}

} // namespace
