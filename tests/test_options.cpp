/*
 * Runs the command-line parser on tables of argument lists and compares the options or the error
 * text it returns. Parse builds an argv for each row, and the tests then read the returned
 * DemoOptions; no state is shared between rows. Accepted lines have their fields compared with
 * exact values, defaults included, while refused lines are checked for the Error action and for
 * fragments of a one-line message. A new option needs rows for its default, its limits and its
 * refusals, and a place in the usage check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"

namespace {

using Action = DemoOptions::Action;

// Puts the program name in argv[0], so the caller's arguments start at 1. The pointers borrow from
// args, which outlives the call. No null pointer closes the array, so the count is the parser's
// only bound.
DemoOptions Parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"velloran"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return ParseDemoOptions(static_cast<int>(argv.size()), argv.data());
}

// The full expected result of an accepted line. Options the line doesn't mention are compared too,
// so a row also shows that they keep their defaults.
struct Good {
    std::vector<std::string> args;
    Action action;
    std::string dataDir;
    bool windowed;
    int width, height;
    bool mute;
    // -1 means that no end was given. Zero can't serve for that, because "--end-at 0" is a valid
    // request.
    float endAt;
};

struct Bad {
    std::vector<std::string> args;
    std::vector<std::string> named;  // what the one-line message must name
};

}  // namespace

TEST(Options, GoodCommandLines) {
    // --data takes the next argument even if it starts with a dash, as "-odd-name" shows. --window
    // takes it only without a dash, so "--window --mute" keeps the default size and mutes. A later
    // bare --window also resets the size: 900x700 goes back to 640x480.
    const Good cases[] = {
        {{}, Action::Play, "", false, 640, 480, false, -1.0f},
        {{"--data", "/srv/demo"}, Action::Play, "/srv/demo", false, 640, 480, false, -1.0f},
        {{"--data=rel/dir"}, Action::Play, "rel/dir", false, 640, 480, false, -1.0f},
        {{"--data", "-odd-name"}, Action::Play, "-odd-name", false, 640, 480, false, -1.0f},
        {{"--window"}, Action::Play, "", true, 640, 480, false, -1.0f},
        {{"--window", "800x600"}, Action::Play, "", true, 800, 600, false, -1.0f},
        {{"--window=1280X960"}, Action::Play, "", true, 1280, 960, false, -1.0f},
        {{"--window", "--mute"}, Action::Play, "", true, 640, 480, true, -1.0f},
        {{"--window", "32x16384"}, Action::Play, "", true, 32, 16384, false, -1.0f},
        {{"--mute"}, Action::Play, "", false, 640, 480, true, -1.0f},
        {{"--end-at", "30"}, Action::Play, "", false, 640, 480, false, 30.0f},
        {{"--end-at=0.5"}, Action::Play, "", false, 640, 480, false, 0.5f},
        {{"--end-at", "287"}, Action::Play, "", false, 640, 480, false, 287.0f},
        {{"--end-at", "0"}, Action::Play, "", false, 640, 480, false, 0.0f},
        // A later option overrides an earlier one (make run passes --data first).
        {{"--data", "a", "--window", "900x700", "--data", "b", "--window"},
         Action::Play,
         "b",
         true,
         640,
         480,
         false,
         -1.0f},
        {{"--mute", "--window", "1024x768", "--data", "d", "--end-at", "12.25"},
         Action::Play,
         "d",
         true,
         1024,
         768,
         true,
         12.25f},
        {{"--help"}, Action::Help, "", false, 640, 480, false, -1.0f},
        {{"-h"}, Action::Help, "", false, 640, 480, false, -1.0f},
        {{"--version"}, Action::Version, "", false, 640, 480, false, -1.0f},
        // Help and version act where they stand; what follows is not read.
        {{"--help", "--no-such-option"}, Action::Help, "", false, 640, 480, false, -1.0f},
    };
    for (const Good& c : cases) {
        std::string line;
        // Joins the arguments only to identify the row in a failure message.
        for (const std::string& a : c.args) line += a + " ";
        const DemoOptions o = Parse(c.args);
        EXPECT_EQ(o.action, c.action) << line << o.error;
        EXPECT_EQ(o.error, "") << line;
        EXPECT_EQ(o.dataDir, c.dataDir) << line;
        EXPECT_EQ(o.windowed, c.windowed) << line;
        EXPECT_EQ(o.windowWidth, c.width) << line;
        EXPECT_EQ(o.windowHeight, c.height) << line;
        EXPECT_EQ(o.mute, c.mute) << line;
        // Exact comparison works because values such as 0.5, 12.25 and 287 have exact float forms.
        EXPECT_EQ(o.endAt, c.endAt) << line;
    }
}

TEST(Options, BadCommandLinesGetOneLineNamingTheFault) {
    // Sides may run from 32 to 16384, but the area has its own limit: 16384 x 16384 is 268435456
    // pixels and is refused, and so is 5120x2881, one row more than the 5120x2880 named in the
    // message. Times are plain decimals, so "1e2" and "nan" fail. --end-at accepts 287, the value
    // at which --start is already refused.
    const Bad cases[] = {
        {{"--fullscreen"}, {"\"--fullscreen\""}},
        {{"-x"}, {"\"-x\""}},
        {{"--Mute"}, {"\"--Mute\""}},
        {{"pr0n"}, {"\"pr0n\""}},
        {{"--mute", "extra"}, {"\"extra\""}},
        {{"--data"}, {"--data"}},
        {{"--data="}, {"--data"}},
        {{"--window", "800"}, {"--window", "\"800\""}},
        {{"--window", "800x"}, {"--window", "\"800x\""}},
        {{"--window", "x600"}, {"--window", "\"x600\""}},
        {{"--window", "0x0"}, {"--window", "\"0x0\""}},
        {{"--window", "31x480"}, {"--window", "\"31x480\""}},
        {{"--window", "640x16385"}, {"--window", "\"640x16385\""}},
        // Each side allowed, the whole too large: refused before any window.
        {{"--window", "16384x16384"}, {"--window 16384x16384 is 268435456 pixels", "5120x2880"}},
        {{"--window", "5120x2881"}, {"--window 5120x2881", "more than a window may have"}},
        {{"--window", "-640x480"}, {"\"-640x480\""}},  // an option, and not a known one
        {{"--window", "+640x480"}, {"--window", "\"+640x480\""}},
        {{"--window", "640x480x2"}, {"--window", "\"640x480x2\""}},
        {{"--window", "99999999999x480"}, {"--window", "\"99999999999x480\""}},
        {{"--window", "640 x 480"}, {"--window", "\"640 x 480\""}},
        {{"--window="}, {"--window", "\"\""}},
        {{"--mute=yes"}, {"--mute"}},
        {{"--help=me"}, {"--help"}},
        {{"--version=2"}, {"--version"}},
        {{"--end-at"}, {"--end-at"}},
        {{"--end-at", "soon"}, {"--end-at", "\"soon\""}},
        {{"--end-at", "-1"}, {"--end-at", "\"-1\""}},
        {{"--end-at", "287.5"}, {"--end-at", "\"287.5\""}},
        {{"--end-at", "1e2"}, {"--end-at", "\"1e2\""}},
        {{"--end-at", "nan"}, {"--end-at", "\"nan\""}},
        {{"--end-at", "3s"}, {"--end-at", "\"3s\""}},
        {{"--start"}, {"--start"}},
        {{"--start", "287"}, {"--start", "\"287\""}},
        {{"--start", "-3"}, {"--start", "\"-3\""}},
        {{"--start", "ten"}, {"--start", "\"ten\""}},
        {{"--paused=1"}, {"--paused"}},
        {{"--scale"}, {"--scale"}},
        {{"--scale", "0"}, {"--scale", "\"0\""}},
        {{"--scale", "9"}, {"--scale", "\"9\""}},
        {{"--scale", "2.5"}, {"--scale", "\"2.5\""}},
        {{"--scale", "Auto"}, {"--scale", "\"Auto\""}},
        // The first fault is the one reported.
        {{"--window", "1x1", "--bogus"}, {"\"1x1\""}},
        {{"--bogus", "--help"}, {"\"--bogus\""}},
    };
    for (const Bad& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        const DemoOptions o = Parse(c.args);
        EXPECT_EQ(o.action, Action::Error) << line;
        EXPECT_EQ(o.error.find('\n'), std::string::npos) << line << ": " << o.error;
        // Only these fragments must appear, so the wording around them can change. The quotes in a
        // fragment require the faulty argument to be repeated as it was typed.
        for (const std::string& n : c.named)
            EXPECT_NE(o.error.find(n), std::string::npos)
                << line << ": " << o.error << " lacks " << n;
    }
}

TEST(Options, CheckDataTakesAnOptionalFolder) {
    // The folder is optional: in "--check-data --data d" the next argument starts with a dash and
    // is read as an option of its own. Either order of the two gives folder "d".
    const struct {
        std::vector<std::string> args;
        std::string dataDir;
    } cases[] = {
        {{"--check-data"}, ""},
        {{"--check-data", "disc"}, "disc"},
        {{"--check-data=disc"}, "disc"},
        {{"--check-data", "--data", "d"}, "d"},
        {{"--data", "d", "--check-data"}, "d"},
    };
    for (const auto& c : cases) {
        const DemoOptions o = Parse(c.args);
        // Checking data is a flag beside the action, not an action itself. Code that acts on the
        // result has to look at checkData as well, since action still says Play.
        EXPECT_EQ(o.action, Action::Play) << c.args[0] << o.error;
        EXPECT_TRUE(o.checkData) << c.args.size();
        EXPECT_EQ(o.dataDir, c.dataDir) << c.args.size();
    }
    EXPECT_FALSE(Parse({"--mute"}).checkData);
    // An empty folder is refused, as with --data, not taken as none.
    for (const std::vector<std::string>& empty : {std::vector<std::string>{"--check-data="},
                                                  {"--check-data", ""},
                                                  {"--data", ""},
                                                  {"--data="}})
        EXPECT_EQ(Parse(empty).action, Action::Error) << empty[0];
}

// Where the player starts and how large it renders.
TEST(Options, StartPausedAndScale) {
    // Scale 0 stands for both "auto" and no option at all. A typed "0" is refused, so the two
    // can't be confused with a number; 1 and 8 are accepted and 9 is not. Of two scales the last
    // one wins.
    const struct {
        std::vector<std::string> args;
        float start;
        bool paused;
        uint32_t scale;
    } cases[] = {
        {{}, 0.0f, false, 0},
        {{"--start", "160.5"}, 160.5f, false, 0},
        {{"--start=0", "--paused"}, 0.0f, true, 0},
        {{"--paused", "--start", "286.9"}, 286.9f, true, 0},
        {{"--scale", "auto"}, 0.0f, false, 0},
        {{"--scale", "3"}, 0.0f, false, 3},
        {{"--scale=8", "--scale=1"}, 0.0f, false, 1},
    };
    for (const auto& c : cases) {
        const DemoOptions o = Parse(c.args);
        EXPECT_EQ(o.action, Action::Play) << o.error;
        // 286.9 has no exact float form, so the parser must round it to the same nearest float as
        // the literal in the table.
        EXPECT_EQ(o.start, c.start) << c.args.size();
        EXPECT_EQ(o.paused, c.paused) << c.args.size();
        EXPECT_EQ(o.scale, c.scale) << c.args.size();
    }
}

TEST(Options, UsageNamesEveryOptionAndVersionNamesTheProgram) {
    const std::string usage = DemoUsage();
    for (const char* name : {"--data", "--window", "--mute", "--end-at", "--check-data", "--help",
                             "--version", "Alt+Enter", "--start", "--paused", "--scale"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;
    // rfind with position 0 can match only at the very start, so this is a prefix test. The space
    // in the prefix keeps a longer program name from passing.
    EXPECT_EQ(DemoVersionLine().rfind("velloran ", 0), 0u) << DemoVersionLine();
    // "velloran unknown" would pass the prefix test, so it is ruled out separately: the build has
    // to supply a version.
    EXPECT_NE(DemoVersionLine(), "velloran unknown");
}
