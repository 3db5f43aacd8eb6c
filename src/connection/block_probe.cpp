#include "block_probe.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace BlockProbe {

namespace {

const char kDiscardPort[] = "9";
const char kDnsPort[] = "53";

// One byte to the group's port (numeric: nothing is looked up) from a socket whose multicast hop
// limit and copy to this host the two options, at the level, set to none.
Verdict sendTo(const char* group, const char* port, int level, int hopsOption, int loopOption)
{
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* address = nullptr;
    if (::getaddrinfo(group, port, &hints, &address) != 0)
        return Verdict::unknown;
    auto verdict = Verdict::unknown;
    const int fd = ::socket(address->ai_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int none = 0;
    if (fd >= 0 && ::setsockopt(fd, level, hopsOption, &none, sizeof none) == 0
        && ::setsockopt(fd, level, loopOption, &none, sizeof none) == 0) {
        if (::sendto(fd, "", 1, 0, address->ai_addr, address->ai_addrlen) >= 0)
            verdict = Verdict::passes;
        else if (errno == EPERM)
            verdict = Verdict::drops;
    }
    if (fd >= 0)
        ::close(fd);
    ::freeaddrinfo(address);
    return verdict;
}

// MCAST-TEST-NET, and the IPv6 multicast group kept for documentation (site scope).
Verdict sendToPort(const char* port)
{
    const auto overIpv4 = sendTo("233.252.0.1", port, IPPROTO_IP, IP_MULTICAST_TTL, IP_MULTICAST_LOOP);
    return overIpv4 == Verdict::unknown
        ? sendTo("ff05::db8:1", port, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, IPV6_MULTICAST_LOOP)
        : overIpv4;
}

} // namespace

Verdict send() { return sendToPort(kDiscardPort); }

Verdict sendToDnsPort() { return sendToPort(kDnsPort); }

} // namespace BlockProbe
