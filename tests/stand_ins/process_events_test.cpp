// The watcher's take of the kernel's process reports: what it makes of the messages handed over,
// and that neither a storm of failed receives nor a flood of reports holds it in one take.
#include "process_events.h"

#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

namespace {

using Kind = ProcessEvents::Event::Kind;

// The kernel's report that `parent` forked `child`, as the message's only content, sent by the
// kernel.
void putForkReport(mmsghdr& message, qint64 parent, qint64 child)
{
    proc_event event{};
    event.what = proc_event::PROC_EVENT_FORK;
    event.event_data.fork.parent_pid = event.event_data.fork.parent_tgid = __kernel_pid_t(parent);
    event.event_data.fork.child_pid = event.event_data.fork.child_tgid = __kernel_pid_t(child);
    auto* buffer = static_cast<char*>(message.msg_hdr.msg_iov[0].iov_base);
    auto* header = reinterpret_cast<nlmsghdr*>(buffer);
    *header = {};
    header->nlmsg_len = NLMSG_LENGTH(sizeof(cn_msg) + sizeof event);
    header->nlmsg_type = NLMSG_DONE;
    auto* connector = static_cast<cn_msg*>(NLMSG_DATA(header));
    *connector = {};
    connector->id = {CN_IDX_PROC, CN_VAL_PROC};
    connector->len = sizeof event;
    std::memcpy(connector->data, &event, sizeof event);
    message.msg_len = header->nlmsg_len;
    auto* sender = static_cast<sockaddr_nl*>(message.msg_hdr.msg_name);
    *sender = {};
    sender->nl_family = AF_NETLINK;
}

// What one receive does, by its number (from 0): fails with the error, or hands over that many
// fork reports (as many as asked for with `full`).
struct Receipt {
    int error = 0;
    unsigned reports = 0;
    bool full = false;
};

// How long a storm or a flood lasts: far longer than any bounded take waits.
constexpr int kStormLength = 10000;

TEST(ProcessEvents, ATakeHandsOverTheReportsAndEndsWhateverTheSocketDoes)
{
    struct Case {
        const char* what;
        std::function<Receipt(int receive)> receipt;
        // None: every one handed over.
        std::optional<int> reports;
        bool lost;
        bool more;
        // A storm or a flood, which the take leaves for the next one.
        bool endless;
    };
    const Case cases[] = {
        {"reports after a few that were dropped",
         [](int receive) {
             return receive < 2 ? Receipt{ENOBUFS} : Receipt{0, receive == 2 ? 3u : 0u};
         },
         3, true, false, false},
        {"reports after a signal",
         [](int receive) {
             return receive < 1 ? Receipt{EINTR} : Receipt{0, receive == 1 ? 2u : 0u};
         },
         2, false, false, false},
        {"a storm of dropped reports", [](int) { return Receipt{ENOBUFS}; }, 0, true, true, true},
        {"a storm of signals", [](int) { return Receipt{EINTR}; }, 0, false, true, true},
        {"a flood of reports",
         [](int) {
             return Receipt{0, 0, true};
         },
         std::nullopt, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int receives = 0;
        int handedOver = 0;
        const auto batch = ProcessEvents::takeFrom([&](mmsghdr* messages, unsigned count) {
            // Past its length a storm or a flood is over, so that a take that waits it out ends.
            const auto receipt = receives < kStormLength ? c.receipt(receives) : Receipt{};
            ++receives;
            if (receipt.error != 0) {
                errno = receipt.error;
                return -1;
            }
            const auto reports = receipt.full ? count : std::min(receipt.reports, count);
            for (unsigned i = 0; i < reports; ++i, ++handedOver)
                putForkReport(messages[i], 100, 1000 + handedOver);
            return int(reports);
        });
        EXPECT_EQ(batch.lost, c.lost);
        EXPECT_EQ(batch.more, c.more);
        if (c.endless) {
            EXPECT_LT(receives, kStormLength / 2) << "the take ended long before the storm or the flood";
        }
        const int expected = c.reports.value_or(handedOver);
        ASSERT_EQ(batch.events.size(), expected);
        for (int i = 0; i < expected; ++i) {
            EXPECT_EQ(batch.events[i].kind, Kind::forked);
            EXPECT_EQ(batch.events[i].parent, 100);
            EXPECT_EQ(batch.events[i].pid, 1000 + i) << "in the order handed over";
        }
    }
}

} // namespace
