// One plain HTTP/1.0 exchange: connect, send the request, read the answer
// in pieces of up to 4096 bytes until the server closes the connection.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/net.h"

namespace qf {

constexpr int http_piece_bytes = 4096;

enum class FetchOutcome {
    complete,   // the server closed the connection (or one piece was asked for)
    failed,     // no connection, an error, or no byte for the time-out
    too_large,  // more than max_bytes came
    aborted,    // the idle function gave up
};

struct FetchLimits {
    int timeout_ms = 10000;  // for the connection and for each wait for bytes
    size_t max_bytes = 0;    // the most bytes accepted
    bool one_piece = false;  // read only the first piece
    // Above 0: the answer has stalled, and fails, when fewer bytes than this
    // came in timeout_ms (counted in consecutive spans of timeout_ms from
    // the first wait), however often a few came; a server that drips a
    // byte now and then never lets a wait time out.
    size_t stall_bytes = 0;
};

// Hands every received piece to `sink`; a sink that returns false ends the
// exchange as too_large.
FetchOutcome http_fetch(const std::string& host, const std::string& request, const FetchLimits& limits,
                        const NetIdle& idle, const std::function<bool(const char*, size_t)>& sink);

// The same into one text.
FetchOutcome http_fetch_text(const std::string& host, const std::string& request, const FetchLimits& limits,
                             const NetIdle& idle, std::string& response);

}  // namespace qf
