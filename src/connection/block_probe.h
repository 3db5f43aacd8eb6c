#pragma once

// Whether the kernel holds the kill switch's block, switched on, asked without any right and
// without a prompt: the rules themselves are root's to read. One datagram of one byte goes to the
// loopback address and port that the block's own rule answers (platform/linux/block_marker.h),
// and the sender reads what came back from its socket's error queue: the block's own ICMP code,
// the usual refusal of a port nobody listens on, or nothing. Another firewall never gives the
// block's answer, whatever it blocks.
namespace BlockProbe {

enum class Verdict {
    // The block's own answer: the kernel holds it, switched on.
    ours,
    // Refused as usual: the kernel holds no block of ours in force.
    none,
    // No answer (a firewall that drops loopback, no loopback to send by), or one that says
    // neither: nothing learnt.
    unknown,
};

// Over IPv4, else over IPv6 where IPv4 tells nothing. Waits for the answer a short while at most.
Verdict send();

} // namespace BlockProbe
