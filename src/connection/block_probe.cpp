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
#include <optional>
#include <string_view>

namespace BlockProbe {

namespace {

// The answer comes from this host at once; a loaded machine may take its time.
constexpr std::chrono::milliseconds kAnswerWait{250};
// Destination unreachable, ICMP and ICMPv6.
constexpr unsigned kIcmpUnreachable = 3;
constexpr unsigned kIcmpv6Unreachable = 1;

// Where a family's datagram goes and how its errors are read: the level and option of the error
// queue and the origin of an ICMP error.
struct Route {
    const char* address;
    int level;
    int errorQueue;
    unsigned origin;
};

Route routeOf(Family family)
{
    if (family == Family::ipv4)
        return {BlockMarker::ipv4Address, IPPROTO_IP, IP_RECVERR, SO_EE_ORIGIN_ICMP};
    return {BlockMarker::ipv6Address, IPPROTO_IPV6, IPV6_RECVERR, SO_EE_ORIGIN_ICMP6};
}

// The ICMP error about the datagram, if the error queue holds one.
std::optional<Answer> refusalQueued(int fd, const Route& route)
{
    char data[64];
    char control[512];
    iovec part{data, sizeof data};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(fd, &message, MSG_ERRQUEUE) < 0)
        return std::nullopt;
    for (auto* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != route.level || header->cmsg_type != route.errorQueue)
            continue;
        const auto* error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(header));
        if (error->ee_origin == route.origin)
            return Answer{Answer::Kind::refused, error->ee_type, error->ee_code};
    }
    return std::nullopt;
}

// Whether the datagram itself has come back.
bool wordReceived(int fd)
{
    char data[64];
    const auto size = ::recv(fd, data, sizeof data, MSG_DONTWAIT);
    return size >= 0 && std::string_view(data, size_t(size)) == BlockMarker::word;
}

// One datagram from a socket of its own on the family's loopback address, at a port the kernel
// gives it, to itself (connected: only its own datagram and the answers about it are kept), and
// what came back within the wait.
Answer askOver(Family family)
{
    const auto route = routeOf(family);
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* address = nullptr;
    if (::getaddrinfo(route.address, "0", &hints, &address) != 0)
        return {};
    Answer answer;
    const int fd = ::socket(address->ai_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_storage own{};
    socklen_t ownSize = sizeof own;
    if (fd >= 0 && ::setsockopt(fd, route.level, route.errorQueue, &on, sizeof on) == 0
        && ::bind(fd, address->ai_addr, address->ai_addrlen) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownSize) == 0
        && ::connect(fd, reinterpret_cast<const sockaddr*>(&own), ownSize) == 0) {
        // Refused by a rule, the datagram fails to leave (EPERM) and the answer follows; either way
        // only what comes back tells.
        (void)::send(fd, BlockMarker::word.data(), BlockMarker::word.size(), 0);
        const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
        for (auto left = kAnswerWait; answer.kind == Answer::Kind::nothing && left.count() > 0;) {
            pollfd waiting{fd, POLLIN, 0};
            if (::poll(&waiting, 1, int(left.count())) < 0 && errno != EINTR)
                break;
            // The error queue first: a pending error would otherwise be the plain read's result.
            if (const auto refusal = refusalQueued(fd, route))
                answer = *refusal;
            else if (wordReceived(fd))
                answer.kind = Answer::Kind::delivered;
            left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        }
    }
    if (fd >= 0)
        ::close(fd);
    ::freeaddrinfo(address);
    return answer;
}

// What one family's answer tells: only the datagram itself shows that nothing of ours is loaded,
// and only the block's exact answers that it is. Any other refusal is another firewall's.
Verdict verdictOf(Family family, const Answer& answer)
{
    if (answer.kind == Answer::Kind::delivered)
        return Verdict::none;
    const bool ipv4 = family == Family::ipv4;
    if (answer.kind != Answer::Kind::refused || answer.icmpType != (ipv4 ? kIcmpUnreachable : kIcmpv6Unreachable))
        return Verdict::unknown;
    if (answer.icmpCode == (ipv4 ? BlockMarker::icmpCode : BlockMarker::icmpv6Code))
        return Verdict::ours;
    if (answer.icmpCode == (ipv4 ? BlockMarker::offIcmpCode : BlockMarker::offIcmpv6Code))
        return Verdict::oursSwitchedOff;
    return Verdict::unknown;
}

} // namespace

Verdict verdictFrom(const std::function<Answer(Family)>& ask)
{
    for (const auto family : {Family::ipv4, Family::ipv6})
        if (const auto verdict = verdictOf(family, ask(family)); verdict != Verdict::unknown)
            return verdict;
    return Verdict::unknown;
}

Verdict send() { return verdictFrom(askOver); }

} // namespace BlockProbe
