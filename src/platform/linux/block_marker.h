#pragma once

// The answer by which the kernel tells, to any program and without a right, whether it holds the
// kill switch's block switched on (connection/block_probe.h). The pfctl stand-in's table carries
// one rule of its own for it, first of all and only while the block counts: a UDP datagram to a
// loopback address and port that nothing uses is refused with an ICMP code that no other firewall
// gives, which the sender reads back from its socket. Without the block the same datagram is
// refused as usual (port unreachable); a firewall that drops loopback gives no answer at all.
// Nothing of it is part of the rules the application writes.
#include <cstdint>

namespace BlockMarker {

// In 127.0.0.0/8, which the loopback holds whole, but not 127.0.0.1; over IPv6 the loopback has
// one address only.
inline constexpr char ipv4Address[] = "127.86.77.1";
inline constexpr char ipv6Address[] = "::1";
// Unassigned.
inline constexpr std::uint16_t port = 48321;
// Destination unreachable, host isolated: obsolete, given by no firewall or router of today.
inline constexpr std::uint8_t icmpCode = 8;
// Destination unreachable, reject route to destination: a router's, never a host's own firewall's.
inline constexpr std::uint8_t icmpv6Code = 6;

} // namespace BlockMarker
