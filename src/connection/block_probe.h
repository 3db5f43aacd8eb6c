#pragma once

// Whether the kernel drops what the kill switch's block drops, asked without any right: the rules
// themselves are root's to read. One datagram of one byte goes to port 9 (discard) of a
// documentation multicast address, which no rule of the block lets out, with a hop limit of 0. A
// block that holds drops it on its way out, and the sender hears so at once (EPERM): nothing
// leaves. Without the block it reaches the local link at most, where nothing forwards it.
namespace BlockProbe {

enum class Verdict {
    drops,
    passes,
    // No route to send it by, or an answer that says neither.
    unknown,
};

// Over IPv4, else over IPv6 where IPv4 tells nothing. Never blocks.
Verdict send();
// The same datagram to the DNS port, which the block lets out: a kernel that drops the first and
// lets this one out holds a block of the kill switch's shape, where a firewall of another's that
// drops everything drops both.
Verdict sendToDnsPort();

} // namespace BlockProbe
