/*
 * Exercises the update check against servers on 127.0.0.1. UpdateServer serves a versions file,
 * while LoopbackServer answers each request through a test callback and counts connections.
 * check_for_update fetches the file, trims it and compares its release date with the running one,
 * making up to three attempts. UpdateCheck runs the check on a thread, and publish_update stores
 * the texts before setting update_info_ready, which published() polls. The middle tests drive
 * http_fetch_text directly to show how the stall limit counts bytes per time-out span.
 */
#include "web/update_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "toolkit/ui.h"
#include "web/http.h"
#include "web/update_fixture.h"

namespace qf {
namespace {

using test::Reply;
using test::UpdateServer;

TEST(UpdateCheckTest, NewerReleaseGivesItsNumberAndTheTextWithoutBlanks) {
    UpdateServer server;
    // Blanks around the file are trimmed, and from 2.13 beta only the number is reported.
    server.serve_versions("  " + test::versions_file("2.13 beta", "2011/05/03") + "  ");
    const UpdateFindings found = check_for_update(test::test_web_settings(server.host(), ""));
    EXPECT_EQ(found.newer_version, "2.13");
    // update_text must be a prefix of the file as served, so nothing inside it is altered.
    EXPECT_EQ(found.update_text, test::versions_file("2.13 beta", "2011/05/03").substr(0, found.update_text.size()));
    EXPECT_EQ(found.update_text.front(), 'O');
    // The request line names the host exactly as the setting writes it, port and all.
    ASSERT_EQ(server.requests().size(), 1u);
    // The request is an HTTP/1.0 GET carrying the full URL, with two spaces on each side and no
    // headers.
    EXPECT_EQ(server.requests()[0], "GET  http://" + server.host() + "/demos/versions.txt  HTTP/1.0\r\n\r\n");
}

TEST(UpdateCheckTest, SameReleaseDateIsNotNewer) {
    UpdateServer server;
    // This date matches the running release, so the text is kept but no version is offered.
    server.serve_versions(test::versions_file("2.12", "2010/12/16"));
    const UpdateFindings found = check_for_update(test::test_web_settings(server.host(), ""));
    EXPECT_FALSE(found.update_text.empty());
    EXPECT_EQ(found.newer_version, "");
}

TEST(UpdateCheckTest, ThreeEmptyAnswersGiveUpQuietly) {
    // Reply{} closes each connection without a byte. Three connections show three attempts before
    // the check gives up with empty findings.
    test::LoopbackServer server([](const std::string&) { return Reply{}; });
    const UpdateFindings found = check_for_update(test::test_web_settings(server.host(), ""));
    EXPECT_EQ(found.update_text, "");
    EXPECT_EQ(found.newer_version, "");
    EXPECT_EQ(server.connections(), 3);
}

TEST(UpdateCheckTest, SecondAttemptThatAnswersIsTaken) {
    int calls = 0;
    test::LoopbackServer server([&](const std::string&) {
        // Only the first attempt gets nothing, so the retry's answer is used and no third
        // connection is made.
        return ++calls == 1 ? Reply{} : Reply{test::http_ok(test::versions_file("3.0", "2012/01/01"))};
    });
    EXPECT_EQ(check_for_update(test::test_web_settings(server.host(), "")).newer_version, "3.0");
    EXPECT_EQ(server.connections(), 2);
}

TEST(UpdateCheckTest, ServerThatNeverAnswersTimesOut) {
    test::LoopbackServer server([](const std::string&) { return Reply{"", true}; });
    WebSettings web = test::test_web_settings(server.host(), "");
    // Each of the three attempts ends at this 100 ms time-out because the server holds the
    // connection silent.
    web.check_timeout_ms = 100;
    const UpdateFindings found = check_for_update(web);
    EXPECT_EQ(found.update_text, "");
    EXPECT_EQ(server.connections(), 3);
}

// The answer stops halfway and the server falls silent until the time-out:
// what came is no versions file, and each attempt gets the same.
TEST(UpdateCheckTest, AnswerCutShortByATimeOutIsNoVersionsFile) {
    const std::string whole = test::http_ok(test::versions_file("3.0", "2012/01/01"));
    // Half of a valid reply, then silence: the test requires that a partial file is not read as a
    // release.
    test::LoopbackServer server([&](const std::string&) { return Reply{whole.substr(0, whole.size() / 2), true}; });
    WebSettings web = test::test_web_settings(server.host(), "");
    web.check_timeout_ms = 200;
    const UpdateFindings found = check_for_update(web);
    EXPECT_EQ(found.update_text, "");
    EXPECT_EQ(found.newer_version, "");
    EXPECT_EQ(server.connections(), 3);
}

// ---- the stall limit ----------------------------------------------------------------

struct StallCase {
    const char* name;
    int pace_ms;
    size_t pace_bytes;
    // The fewest bytes each 300 ms span must bring before the fetch is failed as stalled.
    size_t stall_bytes;  // per span of 300 ms
    FetchOutcome outcome;
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class HttpStallTest : public testing::TestWithParam<StallCase> {};

// A drip of a byte every 10 ms never lets one wait time out, but brings far
// fewer bytes than a span asks for; a steady answer in pieces passes.
TEST_P(HttpStallTest, CountsTheBytesOfEachSpan) {
    const StallCase& c = GetParam();
    // 8000 bytes of body follow the status line. max_bytes is set to exactly the answer's size, so
    // only the stall limit can fail the fetch.
    const std::string answer = "HTTP/1.0 200 OK\r\n\r\n" + std::string(8000, 'x');
    test::LoopbackServer server([&](const std::string&) {
        Reply r{answer};
        r.pace_ms = c.pace_ms;
        r.pace_bytes = c.pace_bytes;
        return r;
    });
    FetchLimits limits;
    limits.timeout_ms = 300;
    limits.max_bytes = answer.size();
    limits.stall_bytes = c.stall_bytes;
    std::string response;
    // response keeps whatever arrived, whether or not the fetch completed.
    EXPECT_EQ(http_fetch_text(server.host(), "GET / HTTP/1.0\r\n\r\n", limits, nullptr, response), c.outcome);
    if (c.outcome == FetchOutcome::complete) {
        EXPECT_EQ(response, answer);
    } else {
        EXPECT_LT(response.size(), answer.size());
    }
}

// Drip brings about 30 bytes per 300 ms span, far below 1024, so it fails. SteadyPieces brings
// 2000 bytes every 100 ms and passes. A pace of 0 sends everything in one go.
INSTANTIATE_TEST_SUITE_P(Paces, HttpStallTest,
                         testing::Values(StallCase{"Drip", 10, 1, 1024, FetchOutcome::failed},
                                         StallCase{"SteadyPieces", 100, 2000, 1024, FetchOutcome::complete},
                                         StallCase{"AllAtOnce", 0, 1, 1024, FetchOutcome::complete}),
                         [](const testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

TEST(UpdateCheckTest, NoHostStartsNoThread) {
    UpdateInfo info;
    UpdateCheck check;
    // Without a host, start returns false and the direct call returns an empty text.
    EXPECT_FALSE(check.start(test::test_web_settings("", ""), info));
    EXPECT_EQ(check_for_update(test::test_web_settings("", "")).update_text, "");
}

// Waits (a few seconds at most) until the thread has published.
bool published(const UpdateInfo& info) {
    // Polls up to 500 times at 10 ms, about five seconds. The acquire load orders the test's later
    // reads of the texts after it sees the flag.
    for (int i = 0; i < 500; ++i) {
        if (info.update_info_ready.load(std::memory_order_acquire) != 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(UpdateCheckThreadTest, PublishesTextsBeforeTheFlag) {
    UpdateServer server;
    server.serve_versions(test::versions_file("2.13 beta", "2011/05/03"));
    UpdateInfo info;
    UpdateCheck check;
    ASSERT_TRUE(check.start(test::test_web_settings(server.host(), ""), info));
    ASSERT_TRUE(published(info));
    EXPECT_EQ(info.newer_version, "2.13");
    EXPECT_NE(info.update_text.find("Quillfield Released: 2011/05/03"), std::string::npos);
}

TEST(UpdateCheckThreadTest, NothingIsPublishedWithoutAnAnswer) {
    test::LoopbackServer server([](const std::string&) { return Reply{}; });
    UpdateInfo info;
    // Empty findings from three empty answers are handed to publish_update, which leaves the flag
    // at 0.
    publish_update(info, check_for_update(test::test_web_settings(server.host(), "")));
    EXPECT_EQ(info.update_info_ready.load(), 0);
}

TEST(UpdateCheckThreadTest, AbandonedCheckPublishesNothing) {
    std::mutex gate;
    // The gate is held so that the server's answer blocks until the UpdateCheck has been
    // destroyed.
    gate.lock();
    std::atomic<bool> answered{false};
    test::LoopbackServer server([&](const std::string&) {
        std::lock_guard<std::mutex> wait_for_test(gate);
        answered = true;
        return Reply{test::http_ok(test::versions_file("3.0", "2012/01/01"))};
    });
    // info lives on the heap and outlives check, so a late publish would land in memory the test
    // can still inspect.
    auto info = std::make_unique<UpdateInfo>();
    {
        UpdateCheck check;
        ASSERT_TRUE(check.start(test::test_web_settings(server.host(), ""), *info));
        // The program closes while the check is still waiting for the server.
    }
    gate.unlock();
    while (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Once the server has answered, 200 ms more gives any late publish time to show up before the
    // checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(info->update_info_ready.load(), 0);
    EXPECT_EQ(info->update_text, "");
}

}  // namespace
}  // namespace qf
