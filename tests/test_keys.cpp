// The keys' one table against everything that says what the keys are: the
// README's key table, the man page's KEYS section, --help and the overlay's
// help, and what the player does with a key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/keys.h"
#include "app/options.h"
#include "app/overlay.h"
#include "platform/platform.h"

namespace {

// A file that cannot be opened reads as an empty string, with no error of its own. The parsers
// below then return no rows, and the comparison with the key table is what fails.
std::string ReadSource(const char* file) {
    std::ifstream in(std::filesystem::path(VELLORAN_SOURCE_DIR) / file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Splits at newlines and drops them. A last line without a newline is kept, while a final newline
// adds no empty line: "a\nb" and "a\nb\n" both give a, b.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        lines.push_back(text.substr(from, nl - from));
    if (from < text.size()) lines.push_back(text.substr(from));
    return lines;
}

// A binding has one or two names; a null second name means there is only one.
std::vector<std::string> Names(const KeyBinding& b) {
    std::vector<std::string> names{b.names[0]};
    if (b.names[1]) names.push_back(b.names[1]);
    return names;
}

// The keys each row of the README's key table names, in order: "Left,
// Right", "`,` and `.`", "F1 or `?`".
std::vector<std::vector<std::string>> ReadmeKeys() {
    std::vector<std::vector<std::string>> rows;
    bool inTable = false;
    for (const std::string& line : Lines(ReadSource("README.md"))) {
        // The header row's opening text is how the table is found, so rewording it in the README
        // leaves this function with no rows.
        if (line.rfind("| key, in the player and in the page |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        // The first line that does not start with a bar ends the table, so later tables are not
        // read.
        if (line.rfind("|", 0) != 0) break;
        if (line.rfind("|---", 0) == 0) continue;
        // The first cell lies between the first two bars: in "| Space | ..." the second bar is at
        // 8, so the 7 characters " Space " are taken.
        std::string cell = line.substr(1, line.find('|', 1) - 1);
        std::string plain;
        for (char c : cell)
            if (c != '`') plain += c;
        plain = plain.substr(1, plain.size() - 2);  // "| Space |": the spaces around the cell
        std::vector<std::string> names;
        for (size_t from = 0;;) {
            size_t cut = std::string::npos, length = 0;
            // A name is never empty: "," is one.
            for (const char* joiner : {", ", " and ", " or "}) {
                // Searching from one past the name's start keeps a comma key whole: in ", and ." a
                // search from 0 would find ", " at once and give an empty name. From 1 it finds "
                // and ", which yields "," and then ".".
                const size_t at = plain.find(joiner, from + 1);
                // The earliest joiner wins. One that is absent gives npos, which is never less
                // than cut.
                if (at < cut) {
                    cut = at;
                    length = std::string(joiner).size();
                }
            }
            std::string name = plain.substr(from, cut == std::string::npos ? cut : cut - from);
            while (!name.empty() && name.front() == ' ') name.erase(0, 1);
            while (!name.empty() && name.back() == ' ') name.pop_back();
            names.push_back(name);
            if (cut == std::string::npos) break;
            from = cut + length;
        }
        rows.push_back(names);
    }
    return rows;
}

// The keys each entry of the man page's KEYS section names: the bold parts
// of its .B or .BR line.
std::vector<std::vector<std::string>> ManPageKeys() {
    std::vector<std::vector<std::string>> rows;
    bool inKeys = false;
    for (const std::string& line : Lines(ReadSource("dist/man/velloran.6"))) {
        if (line.rfind(".SH", 0) == 0) {
            // Any other section heading switches collecting off again.
            inKeys = line == ".SH KEYS";
            continue;
        }
        if (!inKeys) continue;
        const bool alternating = line.rfind(".BR ", 0) == 0;
        if (!alternating && line.rfind(".B ", 0) != 0) continue;
        std::vector<std::string> words;
        const std::string rest = line.substr(alternating ? 4 : 3);
        for (size_t i = 0; i < rest.size();) {
            // Words are split at spaces, but a quoted word keeps its spaces and loses its quotes.
            if (rest[i] == ' ') {
                ++i;
            } else if (rest[i] == '"') {
                const size_t close = rest.find('"', i + 1);
                words.push_back(rest.substr(i + 1, close - i - 1));
                i = close + 1;
            } else {
                const size_t space = rest.find(' ', i);
                words.push_back(rest.substr(i, space - i));
                i = space == std::string::npos ? rest.size() : space;
            }
        }
        std::vector<std::string> names;
        // .BR alternates bold and roman, so only words 0, 2, 4 and so on are keys: Left ", " Right
        // gives Left and Right. With .B each word is a key, so a name containing a space has to be
        // quoted.
        for (size_t w = 0; w < words.size(); w += alternating ? 2 : 1) names.push_back(words[w]);
        rows.push_back(names);
    }
    return rows;
}

}  // namespace

TEST(Keys, TheReadmeAndTheManPageNameTheTablesKeysInItsOrder) {
    std::vector<std::vector<std::string>> table;
    for (const KeyBinding& b : KeyBindings()) table.push_back(Names(b));
    // Guards against empty results on both sides comparing equal.
    ASSERT_GE(table.size(), 9u);
    EXPECT_EQ(ReadmeKeys(), table) << "README.md's key table";
    EXPECT_EQ(ManPageKeys(), table) << "the KEYS section of dist/man/velloran.6";
}

TEST(Keys, HelpAndTheOverlayAreWrittenFromTheTable) {
    const std::string usage = DemoUsage();
    for (const KeyBinding& b : KeyBindings()) {
        const std::string line = KeyHelpLine(b);
        EXPECT_EQ(line.rfind(KeyNames(b), 0), 0u) << line;
        EXPECT_NE(line.find(b.what), std::string::npos) << line;
        EXPECT_NE(usage.find("  " + line + "\n"), std::string::npos) << line;
    }
    // The overlay's help is one line a key binding, over the info band.
    OverlayContent help;
    help.help = true;
    OverlayContent both = help;
    both.info = true;
    OverlayContent info;
    info.info = true;
    const int32_t lines = DrawOverlay(help, 640, 480).height;
    // The heights add up exactly, so the help and the info band are stacked, not overlaid.
    EXPECT_EQ(DrawOverlay(both, 640, 480).height, lines + DrawOverlay(info, 640, 480).height);
    EXPECT_GT(lines, static_cast<int32_t>(KeyBindings().size()) * 7);
}

// Every key the platform codes is bound once; a key with Shift finds the
// same binding.
TEST(Keys, EachKeyIsBoundOnce) {
    std::set<uint32_t> seen;
    for (const KeyBinding& b : KeyBindings()) {
        for (int k = 0; k < 2; ++k) {
            if (b.codes[k] == 0) continue;
            // insert reports false for a code already seen, whether in another binding or in this
            // one's other slot.
            EXPECT_TRUE(seen.insert(b.codes[k]).second) << KeyNames(b);
            int which = -1;
            // Compared by address: the lookup must return the table's own element, not a copy.
            EXPECT_EQ(FindKeyBinding(b.codes[k], &which), &b) << KeyNames(b);
            EXPECT_EQ(which, k);
            EXPECT_EQ(FindKeyBinding(b.codes[k] | kKeyShift, &which), &b) << KeyNames(b);
        }
        // The second name and the second code come together or not at all.
        EXPECT_EQ(b.names[1] != nullptr, b.codes[1] != 0) << KeyNames(b);
    }
    for (uint32_t key : {kKeyEscape, kKeySpace, kKeyLeft, kKeyRight, kKeyPageUp, kKeyPageDown,
                         kKeyHome, kKeyComma, kKeyPeriod, kKeyO, kKeyF1, kKeyQuestion})
        EXPECT_EQ(seen.count(key), 1u) << key;
    // An unbound key gives null, and a caller that does not need the slot may pass null for it.
    EXPECT_EQ(FindKeyBinding('a', nullptr), nullptr);
}
