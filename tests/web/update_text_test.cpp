/*
 * Checks the text helpers behind the update check by calling them directly on literal strings,
 * with no server or window. The helpers read values out of the versions file, compare release
 * dates and format them for display. Others build the exact HTTP request lines, refuse unusable
 * installer targets and read a response's length header and body.
 */
#include "web/update_text.h"

#include <gtest/gtest.h>

#include "web/update_fixture.h"

namespace qf {
namespace {

TEST(VersionsFileTest, ValuesRunFromTheirKeyToTheNextCarriageReturn) {
    // A second Version line follows the first one, so the first occurrence must win.
    const std::string text = test::versions_file("2.13 beta", "2011/05/03") + "Quillfield Version: 9.0\r\n";
    struct Case {
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"Version:", "2.13 beta"},  // the first occurrence wins
        {"Released:", "2011/05/03"},
        {"Upgrades:", "http://example.invalid/upgrades.htm"},
        {"Installer:", "/demos/quillfield_setup.run"},
        {"Missing:", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(versions_value(text, c.key), c.value) << c.key;
    // Spaces around the value are trimmed, and a value with no CR runs to the end of the text.
    EXPECT_EQ(versions_value("Quillfield Version:   3.0   ", "Version:"), "3.0");  // no CR: to the end
    // version_number keeps only what comes before the first space, and a plain number is returned
    // as it is.
    EXPECT_EQ(version_number("2.13 beta"), "2.13");
    EXPECT_EQ(version_number("2.13"), "2.13");
}

// Dates compare as text, which in this fixed year/month/day form follows time order; an equal or
// empty date is not newer.
TEST(VersionsFileTest, NewerMeansALaterReleaseDateText) {
    EXPECT_TRUE(release_is_newer("2011/05/03", "2010/12/16"));
    EXPECT_FALSE(release_is_newer("2010/12/16", "2010/12/16"));
    EXPECT_FALSE(release_is_newer("2009/01/01", "2010/12/16"));
    EXPECT_FALSE(release_is_newer("", "2010/12/16"));
}

TEST(VersionsFileTest, DatesForDisplay) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"2011/05/03", "May 3, 2011"},  {"2010/12/16", "Dec 16, 2010"}, {"2012/01/31", "Jan 31, 2012"},
        {"2011/13/03", "2011/13/03"},   {"2011/xx/03", "2011/xx/03"},   {"soon", "soon"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(display_release_date(c.in), c.out) << c.in;
    EXPECT_EQ(about_release_date(2010, 12, 16), "Dec 16, 2010");
    // The About date pads the day to two digits ("May 03"), unlike the versions-file display ("May
    // 3").
    EXPECT_EQ(about_release_date(2011, 5, 3), "May 03, 2011");
}

TEST(VersionsFileTest, RequestLinesByteForByte) {
    // The versions request names the full address with two spaces around it, while the installer
    // and signature requests use single spaces.
    EXPECT_EQ(versions_request("updates.example:8080"),
              "GET  http://updates.example:8080/demos/versions.txt  HTTP/1.0\r\n\r\n");
    EXPECT_EQ(size_request("/d/setup.run"), "HEAD  /d/setup.run  HTTP/1.0\r\n\r\n");
    EXPECT_EQ(download_request("/d/setup.run"), "GET /d/setup.run HTTP/1.0\r\n\r\n");
    EXPECT_EQ(signature_request("/d/setup.run"), "GET /d/setup.run.sig HTTP/1.0\r\n\r\n");
}

TEST(VersionsFileTest, TargetsThatCouldAddRequestLinesAreRefused) {
    EXPECT_TRUE(usable_target("/demos/setup.run"));
    EXPECT_FALSE(usable_target(""));
    // A newline in the target could add a header line and a space could split the request line, so
    // both are refused, as is an empty target.
    EXPECT_FALSE(usable_target("/demos/setup.run\nHost: elsewhere"));
    EXPECT_FALSE(usable_target("/demos/set up.run"));
}

TEST(HttpAnswerTest, LengthHeaderAndBody) {
    struct Case {
        const char* response;
        int64_t length;
    };
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Length: 1234\r\n\r\n", 1234},
        {"HTTP/1.0 200 OK\r\nContent-Length:1234\r\n\r\n", 1234},
        {"HTTP/1.0 200 OK\r\ncontent-length: 1234\r\n\r\n", 0},  // exact case only
        {"HTTP/1.0 200 OK\r\nContent-Length: 12ab\r\n\r\n", 0},
        {"HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n", 0},
        {"HTTP/1.0 200 OK\r\n\r\n", 0},
        {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(content_length(c.response), c.length) << c.response;
    // The body starts after the first blank line; later blank lines stay in it.
    EXPECT_EQ(response_body("HTTP/1.0 200 OK\r\nX: y\r\n\r\nbody\r\n\r\nmore"), "body\r\n\r\nmore");
    EXPECT_EQ(response_body("no header end"), "");
}

}  // namespace
}  // namespace qf
