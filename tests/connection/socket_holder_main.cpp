// Holds sockets made at one moment and uses them at another, as a program does that made them
// while it was let out and sends after it no longer is. Lines on its input tell it what to do:
//   open  make a TCP and a UDP socket, neither used yet; says "opened"
//   tcp   connect the TCP socket to ADDRESS:TCP_PORT; says "tcp out" when greeted, else "tcp blocked"
//   udp   send from the UDP socket to ADDRESS:UDP_PORT; says "udp out" when echoed, else "udp blocked"
//   velmorand_socket_holder ADDRESS TCP_PORT UDP_PORT
#include "test_program_sockets.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: velmorand_socket_holder ADDRESS TCP_PORT UDP_PORT\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int tcp = -1;
    int udp = -1;
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strcmp(line, "open\n") == 0) {
            tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            std::puts(tcp >= 0 && udp >= 0 ? "opened" : "not opened");
        } else if (std::strcmp(line, "tcp\n") == 0) {
            std::puts(TestProgramSockets::greeted(tcp, argv[1], argv[2]) ? "tcp out" : "tcp blocked");
        } else if (std::strcmp(line, "udp\n") == 0) {
            std::puts(TestProgramSockets::echoed(udp, argv[1], argv[3]) ? "udp out" : "udp blocked");
        }
    }
    return 0;
}
