// The man pages against the programs: every option a program's --help names
// is in its page, and each page says what the exit status means.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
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

}  // namespace

TEST(ManPages, EveryOptionOfHelpIsInThePage) {
    const std::pair<const char*, const char*> programs[] = {
        {VELLORAN_DEMO_BINARY, "velloran.6"},
        {VELLORAN_CAPTURE_BINARY, "velloran-capture.1"},
        {VELLORAN_FORGE_BINARY, "velloran-forge.1"},
    };
    // A match stops at the first character outside a-z and "-", so "--window=800x600" yields
    // "--window".
    const std::regex option("--[a-z][a-z-]*");
    for (const auto& [program, page] : programs) {
        SCOPED_TRACE(page);
        const std::string help = HelpOf(program);
        const std::string man = ManPage(page);
        // A page that cannot be opened reads as empty and stops the test here.
        ASSERT_FALSE(man.empty());
        std::set<std::string> options;
        for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
             it != std::sregex_iterator(); ++it)
            options.insert(it->str());
        // Without a minimum, empty help text would leave the loop below nothing to check.
        EXPECT_GE(options.size(), 3u) << help;
        for (const std::string& o : options)
            EXPECT_NE(man.find(o), std::string::npos) << o << " is not in " << page;
        EXPECT_NE(man.find(".SH EXIT STATUS"), std::string::npos);
        EXPECT_NE(man.find(".SH SYNOPSIS"), std::string::npos);
    }
}
