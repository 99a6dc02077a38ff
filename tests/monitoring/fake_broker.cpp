/*
 * One background thread plays the broker: the constructor binds the listener, learns its port and
 * only then starts Serve, which polls listener and clients together until the destructor sets
 * stopping_. The destructor joins before closing the listener, so the thread never polls a closed
 * descriptor. The stop flag and the connection count are atomic because two threads share them.
 */
#include "tests/monitoring/fake_broker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace kestrane::monitoring::testing {
namespace {

constexpr int kPollMs = 20;  // how soon the thread sees the stop
constexpr char kConnack[] = {0x20, 0x02, 0x00, 0x00};

void SendAll(int socket, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        // MSG_NOSIGNAL makes a client that has gone an error return, not a SIGPIPE that would end
        // the test process.
        const ssize_t n = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

FakeBroker::FakeBroker(Manner manner, std::string bytes) : manner_(manner), bytes_(std::move(bytes)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 from the zeroed address lets the system pick a free one; getsockname writes it back.
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("the fake broker cannot listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

FakeBroker::~FakeBroker() {
    stopping_ = true;
    thread_.join();
    close(listener_);
}

// Each client's first bytes are its CONNECT; what it sends after is read
// and dropped, so that it never waits on a full buffer.
void FakeBroker::Serve() {
    struct Client {
        int socket;
        bool answered;
    };
    std::vector<Client> clients;
    while (!stopping_) {
        std::vector<pollfd> watched{{listener_, POLLIN, 0}};
        for (const Client& client : clients) watched.push_back({client.socket, POLLIN, 0});
        if (poll(watched.data(), watched.size(), kPollMs) <= 0) continue;
        if ((watched[0].revents & POLLIN) != 0) {
            const int taken = accept(listener_, nullptr, nullptr);
            if (taken >= 0) {
                clients.push_back({taken, false});
                ++connections_;
            }
        }
        // watched[i] is clients[i - 1], the listener being at 0. Going backwards, an erase shifts
        // only clients already handled; one accepted just now waits for the next poll.
        for (std::size_t i = watched.size() - 1; i > 0; --i) {
            if (watched[i].revents == 0) continue;
            Client& client = clients[i - 1];
            char buffer[4096];
            if (recv(client.socket, buffer, sizeof buffer, 0) <= 0) {
                close(client.socket);
                clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i - 1));
                continue;
            }
            if (manner_ == Manner::kConnackThenBytes && !client.answered) {
                client.answered = true;
                // The size is passed because kConnack holds zero bytes: from the pointer alone the
                // string would end after 2 of 4.
                SendAll(client.socket, std::string(kConnack, sizeof kConnack) + bytes_);
            }
        }
    }
    for (const Client& client : clients) close(client.socket);
}

}  // namespace kestrane::monitoring::testing
