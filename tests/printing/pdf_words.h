// Reads back a printed PDF with poppler's pdftotext -bbox: every word with
// its page and box, in printer pixels at 600 dpi, so a test can check a text
// against the position its rule gives.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace qf::test {

struct PdfWord {
    int page = 0;              // from 1
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // printer pixels from the paper's corner
    std::string text;          // UTF-8
};

struct PdfPage {
    double width = 0, height = 0;  // printer pixels
};

struct PdfText {
    std::vector<PdfPage> pages;
    std::vector<PdfWord> words;

    // Words on a page (0: any) equal to the text.
    std::vector<PdfWord> find(const std::string& text, int page = 0) const {
        std::vector<PdfWord> found;
        for (const PdfWord& w : words)
            if (w.text == text && (page == 0 || w.page == page)) found.push_back(w);
        return found;
    }
    // The words of one page in reading order, joined by blanks.
    std::string page_text(int page) const {
        std::string text;
        for (const PdfWord& w : words)
            if (w.page == page) text += (text.empty() ? "" : " ") + w.text;
        return text;
    }
    bool has(const std::string& text, int page = 0) const { return !find(text, page).empty(); }
};

// Runs a program (no shell) and waits; its standard output goes to out_file.
inline int run_tool(const std::vector<std::string>& args, const std::string& out_file = "") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!out_file.empty())
        posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string unescape_xml(std::string s) {
    const std::pair<const char*, const char*> entities[] = {
        {"&quot;", "\""}, {"&apos;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (size_t p; (p = s.find(from)) != std::string::npos;) s.replace(p, std::strlen(from), to);
    return s;
}

// The words of a PDF file; empty when it cannot be read.
inline PdfText read_pdf_words(const std::string& pdf) {
    PdfText result;
    const std::string html = pdf + ".bbox.html";
    if (run_tool({"pdftotext", "-bbox", pdf, html}) != 0) return result;
    std::ifstream in(html);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::remove(html.c_str());
    const double px = 600.0 / 72.0;
    // Each word belongs to the last page opened before it.
    int page = 0;
    for (size_t pos = 0;;) {
        const size_t next_page = text.find("<page ", pos), next_word = text.find("<word ", pos);
        if (next_page == std::string::npos && next_word == std::string::npos) break;
        if (next_page < next_word) {
            double w = 0, h = 0;
            std::sscanf(text.c_str() + next_page, "<page width=\"%lf\" height=\"%lf\"", &w, &h);
            result.pages.push_back(PdfPage{w * px, h * px});
            ++page;
            pos = next_page + 6;
            continue;
        }
        PdfWord word;
        word.page = page;
        std::sscanf(text.c_str() + next_word, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &word.x1,
                    &word.y1, &word.x2, &word.y2);
        word.x1 *= px, word.y1 *= px, word.x2 *= px, word.y2 *= px;
        const size_t open_end = text.find('>', next_word), close = text.find("</word>", next_word);
        if (open_end == std::string::npos || close == std::string::npos) break;
        word.text = unescape_xml(text.substr(open_end + 1, close - open_end - 1));
        result.words.push_back(word);
        pos = close;
    }
    return result;
}

// Renders one page to a PNG for looking at (QF_SHOTS names the folder).
inline void pdf_page_shot(const std::string& pdf, int page, const std::string& name) {
    const char* dir = std::getenv("QF_SHOTS");
    if (!dir) return;
    run_tool({"pdftoppm", "-png", "-r", "60", "-f", std::to_string(page), "-l", std::to_string(page), "-singlefile",
              pdf, std::string(dir) + "/" + name});
}

// How many pixels of a region of a printed page (printer pixels at 600 dpi
// from the paper's corner) are not white; -1 when it cannot be rendered.
inline int pdf_dark_pixels(const std::string& pdf, int page, int x, int y, int width, int height) {
    const std::string out = pdf + ".region";
    const std::vector<std::string> args = {"pdftoppm", "-gray", "-r", "600", "-f", std::to_string(page), "-l",
                                           std::to_string(page), "-x", std::to_string(x), "-y", std::to_string(y),
                                           "-W", std::to_string(width), "-H", std::to_string(height),
                                           "-singlefile", pdf, out};
    if (run_tool(args) != 0) return -1;
    std::ifstream in(out + ".pgm", std::ios::binary);
    const std::string image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove((out + ".pgm").c_str());
    // "P5\n<width> <height>\n255\n", then one byte a pixel.
    size_t at = 0;
    for (int lines = 0; lines < 3; ++lines) {
        const size_t end = image.find('\n', at);
        if (end == std::string::npos) return -1;
        at = end + 1;
    }
    if (image.size() - at != static_cast<size_t>(width) * static_cast<size_t>(height)) return -1;
    int dark = 0;
    for (size_t i = at; i < image.size(); ++i) dark += static_cast<uint8_t>(image[i]) < 200;
    return dark;
}

}  // namespace qf::test
