// TCP connections for the program's plain HTTP requests: every wait has a
// time-out, and a caller on the interface thread passes a function that is
// called a few dozen times a second while the connection waits, so the
// window keeps answering.
#pragma once

#include <functional>
#include <string>

namespace qf {

// Called while a connection waits; returning false gives up at once.
using NetIdle = std::function<bool()>;

// How long one wait lasts before the idle function is called again.
constexpr int net_idle_slice_ms = 20;

// A host as the settings give it: "name", "name:port", "1.2.3.4:port" or
// "[v6 address]:port". The port defaults to `default_port`. False when the
// text is no usable host (empty, blanks or control characters, a bad port).
bool split_host(const std::string& host, const std::string& default_port, std::string& name,
                std::string& port);

class NetConnection {
public:
    NetConnection() = default;
    ~NetConnection();
    NetConnection(const NetConnection&) = delete;
    NetConnection& operator=(const NetConnection&) = delete;

    // Resolves the host and connects to its first address that answers
    // within timeout_ms. The name lookup runs beside the caller, so a slow
    // name server never blocks the idle function.
    bool open(const std::string& host, const std::string& default_port, int timeout_ms, const NetIdle& idle);
    // Sends every byte; false on error, time-out or when idle gives up.
    bool send_all(const std::string& bytes, int timeout_ms, const NetIdle& idle);
    // Receives up to `max` bytes: the count, 0 when the peer closed the
    // connection, -1 on an error, when no byte came for timeout_ms, or when
    // idle gave up.
    int receive(char* buffer, int max, int timeout_ms, const NetIdle& idle);
    void close();
    bool is_open() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace qf

namespace qf {

// Starts `body` on a thread of its own with a stack of `stack_bytes` and
// lets it run to its end; nobody waits for it. False when no thread could
// be started.
bool start_detached_thread(std::function<void()> body, size_t stack_bytes);

}  // namespace qf
