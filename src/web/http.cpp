#include "web/http.h"

namespace qf {

FetchOutcome http_fetch(const std::string& host, const std::string& request, const FetchLimits& limits,
                        const NetIdle& idle, const std::function<bool(const char*, size_t)>& sink) {
    bool gave_up = false;
    const NetIdle watched = [&] {
        if (idle && !idle()) gave_up = true;
        return !gave_up;
    };
    auto outcome = [&](FetchOutcome otherwise) { return gave_up ? FetchOutcome::aborted : otherwise; };
    NetConnection connection;
    if (!connection.open(host, "80", limits.timeout_ms, watched) ||
        !connection.send_all(request, limits.timeout_ms, watched))
        return outcome(FetchOutcome::failed);
    char piece[http_piece_bytes];
    size_t total = 0;
    while (true) {
        const int n = connection.receive(piece, http_piece_bytes, limits.timeout_ms, watched);
        if (n < 0) return outcome(FetchOutcome::failed);
        if (n == 0) return FetchOutcome::complete;
        total += static_cast<size_t>(n);
        if (total > limits.max_bytes || !sink(piece, static_cast<size_t>(n))) return FetchOutcome::too_large;
        if (limits.one_piece) return FetchOutcome::complete;
    }
}

FetchOutcome http_fetch_text(const std::string& host, const std::string& request, const FetchLimits& limits,
                             const NetIdle& idle, std::string& response) {
    response.clear();
    return http_fetch(host, request, limits, idle, [&](const char* data, size_t n) {
        response.append(data, n);
        return true;
    });
}

}  // namespace qf
