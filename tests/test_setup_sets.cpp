// The package sets of scripts/setup: `make run` installs only what building
// and playing need, `make test` all of that and the test tools.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

// The set scripts/setup would install, one package a line.
std::set<std::string> PackageSet(const std::string& which) {
    const std::string command =
        "bash " + std::string(VELLORAN_SOURCE_DIR) + "/scripts/setup --print " + which;
    std::set<std::string> names;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return names;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        std::string name = line;
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        if (!name.empty()) names.insert(name);
    }
    EXPECT_EQ(::pclose(p), 0) << command;
    return names;
}

}  // namespace

TEST(SetupSets, RunSetHoldsNoTestTool) {
    const std::set<std::string> run = PackageSet("run");
    ASSERT_FALSE(run.empty());
    // Whole names, and name starts for families (clang-14, libclang-rt-14-dev...).
    const char* const forbidden[] = {
        "emscripten",   "chromium", "nodejs",  "clang",        "libclang",     "llvm",
        "libasan",      "libubsan", "liblsan", "libgtest-dev", "libgmock-dev", "googletest",
        "libbenchmark", "xvfb",     "ffmpeg",  "lintian",      "appstream",    "brotli"};
    for (const std::string& name : run)
        for (const char* f : forbidden)
            EXPECT_NE(name.rfind(f, 0), 0u) << name << " is in the run set";
    // What building and playing do need.
    for (const char* needed :
         {"g++", "make", "cmake", "ninja-build", "libsdl2-dev", "libsdl2-mixer-dev",
          "libmpg123-dev", "libfreetype-dev", "libmp3lame-dev"})
        EXPECT_EQ(run.count(needed), 1u) << needed;
}

TEST(SetupSets, TestSetHoldsTheRunSetAndTheTestTools) {
    const std::set<std::string> run = PackageSet("run");
    const std::set<std::string> test = PackageSet("test");
    for (const std::string& name : run) EXPECT_EQ(test.count(name), 1u) << name;
    for (const char* tool : {"emscripten", "chromium", "clang", "libclang-rt-14-dev",
                             "libgtest-dev", "libbenchmark-dev", "lintian", "appstream"})
        EXPECT_EQ(test.count(tool), 1u) << tool;
}

TEST(SetupSets, UnknownSetIsRefused) {
    const std::string command =
        "bash " + std::string(VELLORAN_SOURCE_DIR) + "/scripts/setup --print all 2>/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
}
