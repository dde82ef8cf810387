// The machine's reachability: the kernel's routing decision for an address
// (asked over rtnetlink, which sends nothing on the network), the routing
// table's default routes for "anywhere", and rtnetlink's link, address and
// route groups for changes.

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/foundation/NSRunLoop.h"
#include "platform/system/ReachabilityBackend.h"

namespace {

constexpr SCNetworkReachabilityFlags kLocal = kSCNetworkReachabilityFlagsReachable |
                                              kSCNetworkReachabilityFlagsIsLocalAddress |
                                              kSCNetworkReachabilityFlagsIsDirect;

class NetlinkSocket {
public:
    explicit NetlinkSocket(unsigned groups = 0) {
        // A socket with groups is a change listener read by the run loop, so it must not block. A
        // socket without groups only sends requests and waits for their replies.
        fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | (groups ? SOCK_NONBLOCK : 0), NETLINK_ROUTE);
        if (fd_ < 0) return;
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        // With nl_pid left at zero the kernel assigns the port. A bind failure closes the socket
        // and leaves fd_ at -1, which ask() and watch() check.
        local.nl_groups = groups;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~NetlinkSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;

    int fd() const { return fd_; }

    // Sends `request` and calls `reply` for every answer message until the
    // end of a dump, an error, or (for a single answer) the first message.
    // False when the kernel could not be asked.
    bool ask(nlmsghdr* request, const std::function<void(const nlmsghdr&)>& reply) {
        if (fd_ < 0) return false;
        // Each request gets the next sequence number. Replies that carry another number, such as
        // leftovers of an earlier request on this socket, are skipped.
        request->nlmsg_seq = ++sequence_;
        if (::send(fd_, request, request->nlmsg_len, 0) < 0) return false;
        // A dump answers with many messages and ends with NLMSG_DONE; a single request answers
        // with one message, either the route or an NLMSG_ERROR.
        bool dump = request->nlmsg_flags & NLM_F_DUMP;
        alignas(nlmsghdr) char buffer[16384];
        for (;;) {
            ssize_t length = ::recv(fd_, buffer, sizeof buffer, 0);
            if (length < 0) {
                // A receive interrupted by a signal is retried; any other failure ends the request
                // with false.
                if (errno == EINTR) continue;
                return false;
            }
            int remaining = static_cast<int>(length);
            for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, remaining);
                 message = NLMSG_NEXT(message, remaining)) {
                if (message->nlmsg_seq != sequence_) continue;
                if (message->nlmsg_type == NLMSG_DONE) return true;
                reply(*message);
                // reply also sees an error message. The callers here ignore it, so a refused
                // lookup still counts as asked.
                if (message->nlmsg_type == NLMSG_ERROR || !dump) return true;
            }
        }
    }

private:
    int fd_ = -1;
    uint32_t sequence_ = 0;
};

// One route request as one message: the header, the route header, then room for attributes. An
// IPv6 RTA_DST uses RTA_LENGTH(16) = 20 of the 64 bytes.
struct RouteRequest {
    nlmsghdr header;
    rtmsg route;
    char attributes[64];
};

void addAttribute(RouteRequest& request, unsigned short type, const void* data, std::size_t length) {
    // The attribute goes at the aligned end of the message so far. Example: the header plus rtmsg
    // is NLMSG_LENGTH(12) = 28. An IPv4 destination adds RTA_LENGTH(4) = 8, making nlmsg_len 36;
    // an IPv6 one adds 20, making 48.
    auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) + NLMSG_ALIGN(request.header.nlmsg_len));
    attribute->rta_type = type;
    attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(length));
    std::memcpy(RTA_DATA(attribute), data, length);
    request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(attribute->rta_len);
}

bool hasAttribute(const nlmsghdr& message, unsigned short type) {
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(&message));
    // RTM_PAYLOAD is the length of the attributes after the rtmsg, so RTA_OK stops at the end of
    // this message.
    int length = static_cast<int>(RTM_PAYLOAD(&message));
    for (const rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length))
        if (attribute->rta_type == type) return true;
    return false;
}

// The kernel's route to one address.
std::optional<SCNetworkReachabilityFlags> flagsForAddress(int family, const void* address, std::size_t length) {
    NetlinkSocket socket;
    RouteRequest request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.route.rtm_family = static_cast<unsigned char>(family);
    // The prefix length covers the full address, 32 bits for IPv4 and 128 for IPv6, so the kernel
    // picks the route it would use for that one host.
    request.route.rtm_dst_len = static_cast<unsigned char>(length * 8);
    addAttribute(request, RTA_DST, address, length);
    // flags stays 0 when the kernel answers with an error or with a route type other than local or
    // unicast, such as unreachable or blackhole. That still counts as a successful question.
    SCNetworkReachabilityFlags flags = 0;
    bool asked = socket.ask(&request.header, [&](const nlmsghdr& message) {
        if (message.nlmsg_type != RTM_NEWROUTE) return;  // an error: no route
        const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(&message));
        if (route->rtm_type == RTN_LOCAL) {
            flags = kLocal;
        } else if (route->rtm_type == RTN_UNICAST) {
            flags = kSCNetworkReachabilityFlagsReachable;
            // A route without a gateway reaches the address over a directly attached link.
            if (!hasAttribute(message, RTA_GATEWAY)) flags |= kSCNetworkReachabilityFlagsIsDirect;
        }
    });
    if (!asked) return std::nullopt;
    return flags;
}

// Whether the main routing table has a default route, in either family.
std::optional<SCNetworkReachabilityFlags> flagsForAnywhere() {
    NetlinkSocket socket;
    bool found = false;
    for (int family : {AF_INET, AF_INET6}) {
        RouteRequest request{};
        request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
        request.header.nlmsg_type = RTM_GETROUTE;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.route.rtm_family = static_cast<unsigned char>(family);
        bool asked = socket.ask(&request.header, [&](const nlmsghdr& message) {
            if (message.nlmsg_type != RTM_NEWROUTE) return;
            const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(&message));
            // A default route has prefix length 0. Only unicast routes of the main table count;
            // default routes in other tables or of other types do not.
            if (route->rtm_dst_len == 0 && route->rtm_table == RT_TABLE_MAIN && route->rtm_type == RTN_UNICAST)
                found = true;
        });
        // If either family cannot be asked, the answer is unknown, even when the other family had
        // a default route.
        if (!asked) return std::nullopt;
    }
    return found ? kSCNetworkReachabilityFlagsReachable : 0;
}

std::optional<SCNetworkReachabilityFlags> flagsForSocketAddress(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        const auto& inet = reinterpret_cast<const sockaddr_in&>(address);
        if (inet.sin_addr.s_addr == htonl(INADDR_ANY)) return flagsForAnywhere();
        return flagsForAddress(AF_INET, &inet.sin_addr, sizeof inet.sin_addr);
    }
    const auto& inet6 = reinterpret_cast<const sockaddr_in6&>(address);
    if (IN6_IS_ADDR_UNSPECIFIED(&inet6.sin6_addr)) return flagsForAnywhere();
    return flagsForAddress(AF_INET6, &inet6.sin6_addr, sizeof inet6.sin6_addr);
}

std::optional<SCNetworkReachabilityFlags> flagsForName(const std::string& name) {
    sockaddr_storage address{};
    auto* inet = reinterpret_cast<sockaddr_in*>(&address);
    auto* inet6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (name == "localhost" || inet_pton(AF_INET, name.c_str(), &inet->sin_addr) == 1) {
        if (name == "localhost") inet->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.ss_family = AF_INET;
        return flagsForSocketAddress(address);
    }
    if (inet_pton(AF_INET6, name.c_str(), &inet6->sin6_addr) == 1) {
        address.ss_family = AF_INET6;
        return flagsForSocketAddress(address);
    }
    return flagsForAnywhere();
}

class NetlinkWatch final : public ReachabilityWatch {
public:
    NetlinkWatch(std::unique_ptr<NetlinkSocket> socket, std::shared_ptr<RunLoopFileSource> source)
        : socket_(std::move(socket)), source_(std::move(source)) {}
    // The source is invalidated before socket_ closes the descriptor, so the run loop stops
    // watching the descriptor first.
    ~NetlinkWatch() override { source_->invalidate(); }

private:
    std::unique_ptr<NetlinkSocket> socket_;
    std::shared_ptr<RunLoopFileSource> source_;
};

class LinuxBackend final : public ReachabilityBackend {
public:
    bool flagsFor(const ReachabilityTarget& target, SCNetworkReachabilityFlags* flags) override {
        // On failure flags is 0, and false tells the caller that the answer is unknown rather than
        // unreachable.
        auto read = target.isName ? flagsForName(target.name) : flagsForSocketAddress(target.address);
        *flags = read.value_or(0);
        return read.has_value();
    }

    std::unique_ptr<ReachabilityWatch> watch(const std::shared_ptr<NSRunLoop>& loop,
                                             const std::vector<std::string>& modes,
                                             std::function<void()> changed) override {
        auto socket = std::make_unique<NetlinkSocket>(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR |
                                                      RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE);
        if (socket->fd() < 0) return nullptr;
        int fd = socket->fd();
        auto source = loop->addFileDescriptor(
            fd, RunLoopFileSource::Read,
            [fd, changed = std::move(changed)](unsigned) {
                // A burst of events is one change: read them all, then look once.
                char buffer[8192];
                // MSG_DONTWAIT ends the loop once the queue is empty; the messages' contents are
                // never parsed.
                while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
                }
                changed();
            },
            modes);
        return std::make_unique<NetlinkWatch>(std::move(socket), std::move(source));
    }
};

}  // namespace

// Every call returns the same backend; the heap copy of the shared pointer is never deleted.
std::shared_ptr<ReachabilityBackend> LinuxReachabilityBackend() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static const auto* backend = new std::shared_ptr<ReachabilityBackend>(std::make_shared<LinuxBackend>());
    return *backend;
}
