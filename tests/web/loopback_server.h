// A small HTTP server on 127.0.0.1 for the update tests: it runs on a thread
// of its own, records every request and answers as the test says. Nothing
// in the tests ever contacts another address.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qf::test {

struct Reply {
    std::string bytes;  // sent, then the connection is closed
    bool hang = false;  // send `bytes`, then keep the connection open without a word
    // Above 0: `bytes` go out pace_bytes at a time, one piece every pace_ms
    // (a server that drips its answer).
    int pace_ms = 0;
    size_t pace_bytes = 1;
};

// A socket listening on a free port of 127.0.0.1 (its number in `port`);
// throws when none can be had.
inline int listen_on_loopback(int& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (listener >= 0) ::close(listener);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return listener;
}

class LoopbackServer {
public:
    using Answer = std::function<Reply(const std::string& request)>;

    explicit LoopbackServer(Answer answer) : answer_(std::move(answer)) {
        listener_ = listen_on_loopback(port_);
        thread_ = std::thread([this] { serve(); });
    }

    ~LoopbackServer() {
        stop_ = true;
        thread_.join();
        for (int fd : held_) ::close(fd);
        ::close(listener_);
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> hold(lock_);
        return requests_;
    }
    int connections() const { return connections_; }

private:
    void serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++connections_;
            const std::string request = read_request(fd);
            {
                std::lock_guard<std::mutex> hold(lock_);
                requests_.push_back(request);
            }
            const Reply reply = answer_(request);
            size_t sent = 0;
            while (sent < reply.bytes.size() && !stop_) {
                size_t size = reply.bytes.size() - sent;
                if (reply.pace_ms > 0) {
                    if (sent > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.pace_ms));
                    size = std::min(size, reply.pace_bytes);
                }
                const ssize_t n = ::send(fd, reply.bytes.data() + sent, size, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            if (reply.hang) held_.push_back(fd);
            else ::close(fd);
        }
    }

    // Up to the empty line that ends a request (or what came within a second).
    std::string read_request(int fd) {
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<size_t>(n));
        }
        return request;
    }

    Answer answer_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex lock_;
    std::vector<std::string> requests_;
    std::vector<int> held_;
};

}  // namespace qf::test
