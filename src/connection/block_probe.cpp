#include "block_probe.h"

#include "platform/linux/block_marker.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
// After the system headers: it needs their struct timespec.
#include <linux/errqueue.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace BlockProbe {

namespace {

// The answer comes from this host at once; a loaded machine may take its time.
constexpr std::chrono::milliseconds kAnswerWait{250};
// Destination unreachable, ICMP and ICMPv6, and their codes for a port nobody listens on.
constexpr unsigned kIcmpUnreachable = 3;
constexpr unsigned kIcmpPortUnreachable = 3;
constexpr unsigned kIcmpv6Unreachable = 1;
constexpr unsigned kIcmpv6PortUnreachable = 4;

// Where a family's datagram goes, and how its answer is read: the level and option of the error
// queue, the origin and ICMP type of an answer, and its codes for the block and for the usual
// refusal.
struct Family {
    const char* address;
    int level;
    int errorQueue;
    unsigned origin;
    unsigned unreachable;
    unsigned ours;
    unsigned refused;
};

// What the error queue's message says, if it is an answer to the datagram at all.
Verdict verdictOf(const msghdr& message, const Family& family)
{
    for (auto* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(const_cast<msghdr*>(&message), header)) {
        if (header->cmsg_level != family.level || header->cmsg_type != family.errorQueue)
            continue;
        const auto* error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(header));
        if (error->ee_origin != family.origin || error->ee_type != family.unreachable)
            continue;
        if (error->ee_code == family.ours)
            return Verdict::ours;
        if (error->ee_code == family.refused)
            return Verdict::none;
    }
    return Verdict::unknown;
}

// One datagram from a socket of its own, connected so that only the answer to it is kept, and the
// answer read within the wait.
Verdict askOver(const Family& family)
{
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* address = nullptr;
    const auto port = std::to_string(BlockMarker::port);
    if (::getaddrinfo(family.address, port.c_str(), &hints, &address) != 0)
        return Verdict::unknown;
    auto verdict = Verdict::unknown;
    const int fd = ::socket(address->ai_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (fd >= 0 && ::setsockopt(fd, family.level, family.errorQueue, &on, sizeof on) == 0
        && ::connect(fd, address->ai_addr, address->ai_addrlen) == 0) {
        // Refused by a rule, the datagram fails to leave (EPERM) and the answer follows; either way
        // only the answer tells.
        (void)::send(fd, "", 1, 0);
        const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
        for (auto left = kAnswerWait; verdict == Verdict::unknown && left.count() > 0;) {
            pollfd waiting{fd, 0, 0};
            if (::poll(&waiting, 1, int(left.count())) < 0 && errno != EINTR)
                break;
            char data[64];
            char control[512];
            iovec part{data, sizeof data};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            if (::recvmsg(fd, &message, MSG_ERRQUEUE) >= 0)
                verdict = verdictOf(message, family);
            left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        }
    }
    if (fd >= 0)
        ::close(fd);
    ::freeaddrinfo(address);
    return verdict;
}

// Over IPv4 first, over IPv6 where IPv4 tells nothing.
const Family kFamilies[] = {
    {BlockMarker::ipv4Address, IPPROTO_IP, IP_RECVERR, SO_EE_ORIGIN_ICMP, kIcmpUnreachable, BlockMarker::icmpCode,
     kIcmpPortUnreachable},
    {BlockMarker::ipv6Address, IPPROTO_IPV6, IPV6_RECVERR, SO_EE_ORIGIN_ICMP6, kIcmpv6Unreachable,
     BlockMarker::icmpv6Code, kIcmpv6PortUnreachable},
};

} // namespace

Verdict send()
{
    for (const auto& family : kFamilies)
        if (const auto verdict = askOver(family); verdict != Verdict::unknown)
            return verdict;
    return Verdict::unknown;
}

} // namespace BlockProbe
