#pragma once

// What the test programs of the exemption do with their sockets, each within a time limit: here an
// answer takes well under a millisecond, and a blocked packet gets none.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace TestProgramSockets {

constexpr int kPatienceMs = 2500;

inline sockaddr_in addressOf(const char* host, const char* port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(std::atoi(port)));
    ::inet_pton(AF_INET, host, &address.sin_addr);
    return address;
}

// Whether the socket becomes readable (or, with `forWriting`, writable) within the time limit.
inline bool ready(int fd, bool forWriting)
{
    pollfd watched{fd, short(forWriting ? POLLOUT : POLLIN), 0};
    return ::poll(&watched, 1, kPatienceMs) == 1 && (watched.revents & (POLLERR | POLLHUP)) == 0;
}

// Whether the TCP socket, not yet connected, connects to the server side and gets its greeting.
inline bool greeted(int fd, const char* host, const char* port)
{
    const auto address = addressOf(host, port);
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        && (errno != EINPROGRESS || !ready(fd, true)))
        return false;
    char greeting[6] = {};
    size_t got = 0;
    while (got < sizeof greeting && ready(fd, false)) {
        const auto size = ::read(fd, greeting + got, sizeof greeting - got);
        if (size <= 0)
            break;
        got += size_t(size);
    }
    return got == sizeof greeting && std::memcmp(greeting, "hello\n", sizeof greeting) == 0;
}

// Whether a datagram sent from the UDP socket comes back from the server side's echo.
inline bool echoed(int fd, const char* host, const char* port)
{
    const auto address = addressOf(host, port);
    if (::sendto(fd, "ping", 4, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 4)
        return false;
    char answer[4] = {};
    return ready(fd, false) && ::recv(fd, answer, sizeof answer, 0) == 4 && std::memcmp(answer, "ping", 4) == 0;
}

} // namespace TestProgramSockets
