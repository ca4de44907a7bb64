// A small HTTP server on a thread of its own for the client's tests: it
// reads each request whole (headers and, by Content-Length, the body),
// records it and answers as the test says, one request per connection.
// Nothing in these tests contacts another address.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "web/loopback_server.h"

namespace qf::test {

struct SeenRequest {
    std::string method;
    std::string target;
    std::string head;  // the request line and headers as sent
    std::string body;

    // The value of the header (name in any case), "" when absent.
    std::string header(const std::string& name) const {
        std::string lower_head = head, lower_name = name + ":";
        for (char& c : lower_head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : lower_name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const size_t at = lower_head.find("\r\n" + lower_name);
        if (at == std::string::npos) return {};
        const size_t start = head.find_first_not_of(' ', at + 2 + lower_name.size());
        return head.substr(start, head.find("\r\n", start) - start);
    }
};

// An answer with its length, closing the connection.
inline Reply http_reply(int status, const std::string& reason, const std::string& body = "",
                        const std::vector<std::string>& headers = {}) {
    std::string bytes = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    for (const std::string& header : headers) bytes += header + "\r\n";
    bytes += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return Reply{bytes};
}

class ScriptedHttpServer {
public:
    using Answer = std::function<Reply(const SeenRequest&)>;

    explicit ScriptedHttpServer(Answer answer) : answer_(std::move(answer)) {
        listener_ = test::listen_on_loopback(port_);
        thread_ = std::thread([this] { serve(); });
    }

    ~ScriptedHttpServer() {
        stop_ = true;
        thread_.join();
        for (int fd : held_) ::close(fd);
        ::close(listener_);
    }

    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<SeenRequest> requests() const {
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
            SeenRequest request;
            if (!read_request(fd, request)) {
                // What is not HTTP (a TLS greeting) is answered in plain text.
                send_reply(fd, Reply{"HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n"});
                ::close(fd);
                continue;
            }
            {
                std::lock_guard<std::mutex> hold(lock_);
                requests_.push_back(request);
            }
            const Reply reply = answer_(request);
            send_reply(fd, reply);
            if (reply.hang) held_.push_back(fd);
            else ::close(fd);
        }
    }

    // All at once, or (pace_ms above 0) pace_bytes at a time, one piece
    // every pace_ms, until the client goes.
    void send_reply(int fd, const Reply& reply) {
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
    }

    // Waits up to two seconds for each piece; false when the request never
    // came whole.
    static bool read_request(int fd, SeenRequest& request) {
        std::string bytes;
        size_t head_end = std::string::npos;
        size_t wanted = 0;
        char buffer[4096];
        while (head_end == std::string::npos || bytes.size() < head_end + 4 + wanted) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) return false;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            bytes.append(buffer, static_cast<size_t>(n));
            if (bytes[0] == 0x16) return false;  // a TLS handshake
            if (head_end == std::string::npos && (head_end = bytes.find("\r\n\r\n")) != std::string::npos) {
                request.head = bytes.substr(0, head_end + 2);
                const std::string length = request.header("Content-Length");
                wanted = length.empty() ? 0 : std::strtoul(length.c_str(), nullptr, 10);
            }
        }
        request.body = bytes.substr(head_end + 4, wanted);
        const size_t space = request.head.find(' ');
        request.method = request.head.substr(0, space);
        request.target = request.head.substr(space + 1, request.head.find(' ', space + 1) - space - 1);
        return true;
    }

    Answer answer_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex lock_;
    std::vector<SeenRequest> requests_;
    std::vector<int> held_;
};

}  // namespace qf::test
