#pragma once

// The answers by which the kernel tells, to any program and without a right, whether it holds the
// kill switch's block (connection/block_probe.h). The pfctl stand-in's table carries one rule of
// its own for it, first of all and only while the block is loaded: a UDP datagram to a loopback
// address that starts with the probe's word is refused with an ICMP code of its own, which the
// sender reads back from its socket: one code while the block counts, another while it is loaded
// with the filter switched off (then the table holds that rule alone and blocks nothing). Without
// a block of ours, and with nothing else in the way, the datagram reaches the socket it was sent
// to; another firewall that drops or refuses loopback before our table keeps it from both. None of
// the reject types that iptables or nftables name gives these codes, nor does any router of today;
// a firewall written to reject with one of them by number would be taken for the block. Nothing of
// it is part of the rules the application writes.
#include <cstdint>
#include <string_view>

namespace BlockMarker {

// In 127.0.0.0/8, which the loopback holds whole, but not 127.0.0.1; over IPv6 the loopback has
// one address only. The probe sends from and to a port the kernel gives it there.
inline constexpr char ipv4Address[] = "127.86.77.1";
inline constexpr char ipv6Address[] = "::1";
// What the probe's datagram starts with: no other program's datagram to the loopback does.
inline constexpr std::string_view word = "velmBLOK";
// The block in force. Destination unreachable, host isolated: obsolete, sent by no router of
// today, and none of the named reject types of iptables or nftables.
inline constexpr std::uint8_t icmpCode = 8;
// Destination unreachable, a code no standard assigns: sent by no router, and none of the named
// reject types of ip6tables or nftables (those are codes 0, 1, 3, 4, 5 and 6).
inline constexpr std::uint8_t icmpv6Code = 86;
// The block loaded, the filter switched off. Destination unreachable, destination network unknown,
// which routers are told never to send; over IPv6, again a code no standard assigns.
inline constexpr std::uint8_t offIcmpCode = 6;
inline constexpr std::uint8_t offIcmpv6Code = 87;

} // namespace BlockMarker
