// The man pages against the programs: every option a program's --help names
// is in its page, and each page's exit statuses are the ones --help gives,
// in the same words.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// Runs the program through the shell with stderr folded into stdout, so usage text is caught on
// either stream. A failed popen gives an empty string; a non-zero exit records a failure but still
// returns what was read.
std::string HelpOf(const std::string& program) {
    std::string text;
    FILE* p = ::popen((program + " --help 2>&1").c_str(), "r");
    if (!p) return text;
    char chunk[1024];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) text.append(chunk, n);
    EXPECT_EQ(::pclose(p), 0) << program;
    return text;
}

// The page's text with roff's escaped hyphens ("\-") as plain ones.
std::string ManPage(const std::string& file) {
    std::ifstream in(std::filesystem::path(VELLORAN_SOURCE_DIR) / "dist/man" / file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only the backslash is dropped; the hyphen is copied on the next turn, so "\-\-mute"
        // becomes "--mute". The bounds test keeps a final backslash from reading past the end.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '-') continue;
        plain += text[i];
    }
    return plain;
}

// Runs of spaces and line breaks as one space, none at either end.
std::string Collapsed(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\t';
        if (space && (out.empty() || out.back() == ' ')) continue;
        out += space ? ' ' : c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

using Statuses = std::map<std::string, std::string>;  // code -> what it means

// The "Exit status:" list of --help: "  CODE  text", continued on lines
// indented further, up to the first line that is neither.
Statuses StatusesOfHelp(const std::string& help) {
    Statuses statuses;
    std::istringstream in(help.substr(help.find("\nExit status:\n") + 1));
    std::string line, code;
    std::getline(in, line);
    const std::regex entry("  ([0-9]+) +(.*)"), more("       +(.*)");
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, entry)) {
            code = m[1];
            statuses[code] = m[2];
        } else if (!code.empty() && std::regex_match(line, m, more)) {
            statuses[code] += " " + m[1].str();
        } else {
            break;
        }
    }
    for (auto& [c, text] : statuses) text = Collapsed(text);
    return statuses;
}

// The EXIT STATUS section of a page: ".TP", ".B CODE", then plain text.
Statuses StatusesOfPage(const std::string& page) {
    Statuses statuses;
    const size_t at = page.find(".SH EXIT STATUS\n");
    if (at == std::string::npos) return statuses;
    std::istringstream in(page.substr(at + 16, page.find("\n.SH ", at + 1) - at - 16));
    std::string line, code;
    bool tagNext = false;  // the line after .TP is the status's tag
    while (std::getline(in, line)) {
        const bool tag = tagNext;
        tagNext = false;
        if (line == ".TP") {
            code.clear();
            tagNext = true;
        } else if (tag && line.rfind(".B ", 0) == 0) {
            code = line.substr(3);
            statuses[code];
        } else if (line.rfind(".", 0) == 0) {
            code.clear();  // .PP: what follows is about every status
        } else if (!code.empty()) {
            statuses[code] += " " + line;
        }
    }
    for (auto& [c, text] : statuses) text = Collapsed(text);
    return statuses;
}

const std::pair<const char*, const char*> kPrograms[] = {
    {VELLORAN_DEMO_BINARY, "velloran.6"},
    {VELLORAN_CAPTURE_BINARY, "velloran-capture.1"},
    {VELLORAN_FORGE_BINARY, "velloran-forge.1"},
};

}  // namespace

TEST(ManPages, ExitStatusesAreThoseOfHelpInTheSameWords) {
    for (const auto& [program, page] : kPrograms) {
        SCOPED_TRACE(page);
        const Statuses help = StatusesOfHelp(HelpOf(program));
        // Every program has these, whatever else it has.
        for (const char* code : {"0", "2", "130", "143"}) EXPECT_EQ(help.count(code), 1u) << code;
        EXPECT_EQ(StatusesOfPage(ManPage(page)), help);
    }
}

TEST(ManPages, EveryOptionOfHelpIsInThePage) {
    const std::regex option("--[a-z][a-z-]*");
    for (const auto& [program, page] : kPrograms) {
        SCOPED_TRACE(page);
        const std::string help = HelpOf(program);
        const std::string man = ManPage(page);
        ASSERT_FALSE(man.empty());
        std::set<std::string> options;
        for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
             it != std::sregex_iterator(); ++it)
            options.insert(it->str());
        EXPECT_GE(options.size(), 3u) << help;
        for (const std::string& o : options)
            EXPECT_NE(man.find(o), std::string::npos) << o << " is not in " << page;
        EXPECT_NE(man.find(".SH EXIT STATUS"), std::string::npos);
        EXPECT_NE(man.find(".SH SYNOPSIS"), std::string::npos);
    }
}

namespace {

// The width and height in a JPEG's frame header, or 0 x 0.
std::pair<int, int> JpegSize(const std::string& bytes) {
    for (size_t i = 2; i + 9 < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) != 0xFF) return {0, 0};
        const unsigned marker = static_cast<unsigned char>(bytes[i + 1]);
        const size_t length = static_cast<unsigned char>(bytes[i + 2]) * 256u +
                              static_cast<unsigned char>(bytes[i + 3]);
        if (marker >= 0xC0 && marker <= 0xC3) {
            auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
            return {at(7) * 256 + at(8), at(5) * 256 + at(6)};
        }
        i += 2 + length;
    }
    return {0, 0};
}

}  // namespace

// The AppStream screenshots are the README's pictures in docs/, at the
// address where the repository serves them, with their real sizes.
TEST(Metainfo, ScreenshotsAreThePicturesOfDocs) {
    const std::filesystem::path source(VELLORAN_SOURCE_DIR);
    std::ifstream in(source / "dist/io.github.velloran.velloran.metainfo.xml");
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string base = "https://raw.githubusercontent.com/velloran/velloran/main/";
    const std::regex image(
        "<image type=\"source\" width=\"([0-9]+)\" height=\"([0-9]+)\">([^<]*)</image>");
    std::set<std::string> shown;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), image);
         it != std::sregex_iterator(); ++it) {
        const std::string url = (*it)[3];
        ASSERT_EQ(url.rfind(base, 0), 0u) << url;
        const std::string file = url.substr(base.size());
        EXPECT_EQ(file.rfind("docs/", 0), 0u) << url;
        std::ifstream picture(source / file, std::ios::binary);
        ASSERT_TRUE(picture) << file << " is not in the source tree";
        const std::string bytes((std::istreambuf_iterator<char>(picture)),
                                std::istreambuf_iterator<char>());
        EXPECT_EQ(JpegSize(bytes), std::make_pair(std::stoi((*it)[1]), std::stoi((*it)[2])))
            << file;
        shown.insert(file);
    }
    EXPECT_EQ(shown, (std::set<std::string>{"docs/show.jpg", "docs/contact-sheet.jpg"}));
    EXPECT_NE(xml.find("<screenshot type=\"default\">"), std::string::npos);
}
