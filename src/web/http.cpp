/*
 * Runs one plain HTTP exchange over port 80: http_fetch opens the connection, sends the whole
 * request, then hands each received piece to a sink until the server closes, an error or time-out
 * ends it, or a limit is passed. A wrapper around the caller's idle function remembers the first
 * time it gives up, so every later ending is reported as aborted. When stall_bytes is set, the
 * reads are counted in spans of timeout_ms, and each wait is cut to end with its span.
 * http_fetch_text is the same exchange with a sink that appends to one string.
 */
#include "web/http.h"

#include <algorithm>
#include <chrono>

namespace qf {

FetchOutcome http_fetch(const std::string& host, const std::string& request, const FetchLimits& limits,
                        const NetIdle& idle, const std::function<bool(const char*, size_t)>& sink) {
    bool gave_up = false;
    // Once the idle function has said no, gave_up stays set and every later call says no without
    // asking it again.
    const NetIdle watched = [&] {
        if (idle && !idle()) gave_up = true;
        return !gave_up;
    };
    // Any failure after the idle function gave up is reported as aborted, not failed.
    auto outcome = [&](FetchOutcome otherwise) { return gave_up ? FetchOutcome::aborted : otherwise; };
    NetConnection connection;
    if (!connection.open(host, "80", limits.timeout_ms, watched) ||
        !connection.send_all(request, limits.timeout_ms, watched))
        return outcome(FetchOutcome::failed);
    char piece[http_piece_bytes];
    size_t total = 0;
    using Clock = std::chrono::steady_clock;
    Clock::time_point span_start = Clock::now();
    size_t span_bytes = 0;  // received since span_start
    const auto span_elapsed_ms = [&] {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - span_start).count());
    };
    while (true) {
        int wait_ms = limits.timeout_ms;
        if (limits.stall_bytes > 0) {
            // A span that has run its full length is judged here: too few bytes fail the fetch,
            // enough start a new span.
            if (span_elapsed_ms() >= limits.timeout_ms) {
                if (span_bytes < limits.stall_bytes) return FetchOutcome::failed;
                span_start = Clock::now();
                span_bytes = 0;
            }
            // Waits end with the span, so a stall is found when it ends.
            wait_ms = std::max(1, limits.timeout_ms - span_elapsed_ms());
        }
        // Without stall counting, and at the start of a span, the wait is the full time-out, so a
        // wait that fails then is a real time-out or error.
        const bool span_ends_wait = limits.stall_bytes > 0 && wait_ms < limits.timeout_ms;
        const int n = connection.receive(piece, http_piece_bytes, wait_ms, watched);
        if (n < 0) {
            if (gave_up || !span_ends_wait) return outcome(FetchOutcome::failed);
            // The wait ended with its span: the span's bytes decide. (An
            // error that ended it shows again in the next, full wait.)
            if (span_bytes < limits.stall_bytes) return FetchOutcome::failed;
            span_start = Clock::now();
            span_bytes = 0;
            continue;
        }
        // The server closed the connection: the whole answer has come.
        if (n == 0) return FetchOutcome::complete;
        total += static_cast<size_t>(n);
        span_bytes += static_cast<size_t>(n);
        // The limit is tested first, so a piece that would pass max_bytes never reaches the sink.
        if (total > limits.max_bytes || !sink(piece, static_cast<size_t>(n))) return FetchOutcome::too_large;
        if (limits.one_piece) return FetchOutcome::complete;
    }
}

FetchOutcome http_fetch_text(const std::string& host, const std::string& request, const FetchLimits& limits,
                             const NetIdle& idle, std::string& response) {
    // Cleared first, so nothing from an earlier answer is left. After a failure the string holds
    // whatever came before it.
    response.clear();
    return http_fetch(host, request, limits, idle, [&](const char* data, size_t n) {
        response.append(data, n);
        return true;
    });
}

}  // namespace qf
