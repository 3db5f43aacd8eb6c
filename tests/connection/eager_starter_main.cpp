// A program that starts others the moment it runs, as a launcher does, before anyone could have
// moved it anywhere: it starts two threads and CHILDREN processes at once, every other one forked
// by a thread of its own (as launchers do from a worker thread), each of which runs HELPER (a
// program of its own) with a thread of its own too. It says "children PID..." once they run.
// Told to go (a line on its input), it lets every child open a TCP connection to ADDRESS:PORT
// and says "N of CHILDREN got out", N those greeted by the server side.
//   velmorand_eager_starter HELPER CHILDREN ADDRESS PORT
// HELPER is this program, run as:
//   velmorand_eager_starter --connect-when-told ADDRESS PORT
// which waits until descriptor 3 ends, connects, writes one byte to descriptor 4 ('1' when
// greeted, '0' otherwise) and stays until its input, the starter's, ends.
#include "test_program_sockets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr int kGoDescriptor = 3;
constexpr int kResultDescriptor = 4;

// A thread that exists and does nothing: the kernel reports its start as it does a process's.
void startIdleThread()
{
    std::thread([] {
        for (;;)
            ::pause();
    }).detach();
}

// A pipe whose ends are none of the descriptors a child's program gets, so that moving them there
// never closes one: only those copies outlive the program's start.
bool pipeAboveTheChildDescriptors(int ends[2])
{
    int made[2];
    if (::pipe2(made, O_CLOEXEC) != 0)
        return false;
    for (int i = 0; i < 2; ++i) {
        ends[i] = ::fcntl(made[i], F_DUPFD_CLOEXEC, kResultDescriptor + 1);
        ::close(made[i]);
    }
    return ends[0] >= 0 && ends[1] >= 0;
}

int connectWhenTold(const char* host, const char* port)
{
    startIdleThread();
    char ignored;
    while (::read(kGoDescriptor, &ignored, 1) > 0) {}
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const char result = fd >= 0 && TestProgramSockets::greeted(fd, host, port) ? '1' : '0';
    if (::write(kResultDescriptor, &result, 1) != 1)
        return 1;
    // It stays, where it is, as long as the starter's input lasts.
    while (::read(STDIN_FILENO, &ignored, 1) > 0) {}
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--connect-when-told") == 0)
        return connectWhenTold(argv[2], argv[3]);
    if (argc != 5) {
        std::fprintf(stderr, "usage: velmorand_eager_starter HELPER CHILDREN ADDRESS PORT\n");
        return 2;
    }
    startIdleThread();
    startIdleThread();
    const int children = std::atoi(argv[2]);
    int go[2];
    int results[2];
    if (!pipeAboveTheChildDescriptors(go) || !pipeAboveTheChildDescriptors(results)) {
        std::perror("pipe");
        return 1;
    }
    const auto startChild = [&]() -> pid_t {
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(go[0], kGoDescriptor);
            ::dup2(results[1], kResultDescriptor);
            char connect[] = "--connect-when-told";
            char* arguments[] = {argv[1], connect, argv[3], argv[4], nullptr};
            ::execv(argv[1], arguments);
            std::perror("execv");
            _exit(127);
        }
        return child;
    };
    std::string started = "children";
    for (int i = 0; i < children; ++i) {
        pid_t child = -1;
        // The kernel reports a fork by another thread with that thread, beside its process, as the
        // child's parent.
        if (i % 2 == 1)
            std::thread([&] { child = startChild(); }).join();
        else
            child = startChild();
        if (child < 0) {
            std::perror("fork");
            return 1;
        }
        started += ' ' + std::to_string(child);
    }
    ::close(go[0]);
    ::close(results[1]);
    std::printf("%s\n", started.c_str());
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        return 0;
    ::close(go[1]);
    int gotOut = 0;
    char result;
    for (int i = 0; i < children && ::read(results[0], &result, 1) == 1; ++i)
        gotOut += result == '1' ? 1 : 0;
    std::printf("%d of %d got out\n", gotOut, children);
    std::fflush(stdout);
    while (std::fgets(line, sizeof line, stdin)) {}
    return 0;
}
