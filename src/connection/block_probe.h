#pragma once

// Whether the kernel holds the kill switch's block, and whether it is switched on, asked without
// any right and without a prompt: the rules themselves are root's to read. A socket of the probe's
// own on a loopback address sends itself one datagram that starts with the word the block's own
// rule answers (platform/linux/block_marker.h), and reads what came back: the datagram itself,
// which shows that nothing blocks it there and that no block of ours is loaded; one of the block's
// own ICMP answers, from the socket's error queue; or anything else, which shows nothing. Any
// firewall may refuse loopback traffic, and none that rejects with a named type gives the block's
// answers (one that rejects with their very codes by number would pass for the block); no
// firewall can hand the datagram over.
#include <functional>

namespace BlockProbe {

enum class Verdict {
    // The block's own answer: the kernel holds it, switched on.
    ours,
    // The block's answer while the filter is switched off: the kernel holds the block, which
    // blocks nothing until the filter is switched on again.
    oursSwitchedOff,
    // The datagram came through: the kernel holds no block of ours at all.
    none,
    // Refused by something else, no answer at all (a firewall that drops loopback), or no socket
    // to send from: nothing learnt.
    unknown,
};

enum class Family { ipv4, ipv6 };

// What came back of one family's datagram within the wait.
struct Answer {
    enum class Kind {
        // The datagram itself, on the socket it was sent to.
        delivered,
        // An ICMP error about it, of this type and code.
        refused,
        // Nothing.
        nothing,
    };
    Kind kind = Kind::nothing;
    unsigned icmpType = 0;
    unsigned icmpCode = 0;
};

// Asks over IPv4, else over IPv6 where IPv4 tells nothing: `ask` sends one family's datagram and
// returns what came back.
Verdict verdictFrom(const std::function<Answer(Family)>& ask);

// Over the loopback; waits for each answer a short while at most.
Verdict send();

} // namespace BlockProbe
