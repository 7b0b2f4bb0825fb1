// The folder watch as editors and file managers change a data folder: a
// save in place, a save under another name renamed into place, a removal,
// a permissions change, the folder itself replaced. Changes are polled for
// with a generous limit, never waited for by a fixed sleep.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_watch.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a fresh temporary root with one watched folder holding a.jpg. The folder sits
// one level below the root, so a test can rename it aside and put another in its place while
// TearDown still removes both.
class FileWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "velloran-watch-XXXXXX").string();
        // mkdtemp writes the name it chose over the six X characters, so the string must be
        // writable and is read only after the call.
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        root_ = templ;
        folder_ = (root_ / "pr0n").string();
        fs::create_directory(folder_);
        // Written before the folder is added, so this first save is not among the changes a test
        // polls; NothingChangedNothingReported relies on that.
        Write("a.jpg", "one");
        std::string error;
        ASSERT_TRUE(FileWatchOpen(&watch_, &error)) << error;
        ASSERT_TRUE(FileWatchAdd(&watch_, folder_, &error)) << error;
    }
    void TearDown() override {
        FileWatchClose(&watch_);
        // With an error code, remove_all reports a failed cleanup without throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void Write(const std::string& name, const std::string& text) {
        // The stream is a temporary, closed at the end of this statement, so the save is finished
        // when Write returns.
        std::ofstream(fs::path(folder_) / name, std::ios::binary | std::ios::trunc) << text;
    }
    // The changes until one of `name` that is done arrives (or 10 s pass).
    std::vector<FileChange> Until(const std::string& name) {
        std::vector<FileChange> seen;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            for (const FileChange& c : FileWatchPoll(&watch_)) {
                seen.push_back(c);
                // The match is the last element returned, which is why callers look at back().
                // Changes after it in the same poll are dropped.
                if (c.name == name && c.done) return seen;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Not fatal: the test goes on with whatever was seen, possibly nothing.
        ADD_FAILURE() << "no finished change of \"" << name << "\" within 10 s";
        return seen;
    }

    fs::path root_;
    std::string folder_;
    FileWatch watch_;
};

}  // namespace

TEST_F(FileWatchTest, NothingChangedNothingReported) {
    EXPECT_TRUE(FileWatchPoll(&watch_).empty());
}

TEST_F(FileWatchTest, SavedInPlaceIsReportedDoneOnceClosed) {
    {
        std::ofstream out(fs::path(folder_) / "a.jpg", std::ios::binary | std::ios::trunc);
        out << "two";
        // Without the flush the three bytes could stay in the stream's buffer until the close.
        out.flush();
        // Written, still open: a change that is not done yet.
        bool writing = false;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!writing && std::chrono::steady_clock::now() < limit) {
            for (const FileChange& c : FileWatchPoll(&watch_)) {
                EXPECT_EQ(c.folder, folder_);
                EXPECT_EQ(c.name, "a.jpg");
                EXPECT_FALSE(c.done);
                writing = true;
            }
        }
        EXPECT_TRUE(writing);
    }
    // The stream went out of scope just above, and that close is what finishes the change.
    const std::vector<FileChange> closed = Until("a.jpg");
    EXPECT_TRUE(closed.back().done);
}

TEST_F(FileWatchTest, EachWayOfChangingAFileIsReportedUnderItsName) {
    struct Case {
        const char* what;
        void (*change)(const fs::path& folder);
    };
    // The order matters, since all cases share one folder: a.jpg must exist to be removed, is then
    // made anew for the chmod, and is renamed away last. Mode 0 does not hinder that rename, which
    // needs rights on the folder, not the file.
    const Case cases[] = {
        {"written under another name and renamed into place",
         [](const fs::path& f) {
             std::ofstream(f / ".a.jpg.swp", std::ios::binary) << "three";
             fs::rename(f / ".a.jpg.swp", f / "a.jpg");
         }},
        {"removed", [](const fs::path& f) { fs::remove(f / "a.jpg"); }},
        {"made anew", [](const fs::path& f) { std::ofstream(f / "a.jpg") << "four"; }},
        {"its permissions changed", [](const fs::path& f) { ::chmod((f / "a.jpg").c_str(), 0); }},
        {"renamed away", [](const fs::path& f) { fs::rename(f / "a.jpg", f / "a.jpg.old"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(folder_);
        const std::vector<FileChange> seen = Until("a.jpg");
        // Fatal, so back() is not called on an empty list after a timeout.
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().folder, folder_);
    }
}

TEST_F(FileWatchTest, AFolderReplacedIsReportedAndWatchedAgainWhenAdded) {
    fs::rename(folder_, root_ / "pr0n.old");
    fs::create_directory(folder_);
    // The folder's own change: its name "".
    const std::vector<FileChange> seen = Until("");
    EXPECT_EQ(seen.back().folder, folder_);
    std::string error;
    ASSERT_TRUE(FileWatchAdd(&watch_, folder_, &error)) << error;
    // The old folder, moved away, is not watched under this path any more.
    std::ofstream(root_ / "pr0n.old" / "a.jpg") << "old";
    // Saved after the write in the old folder, so a change still reported from there would have a
    // chance to show up ahead of b.jpg.
    Write("b.jpg", "new");
    const std::vector<FileChange> next = Until("b.jpg");
    for (const FileChange& c : next) EXPECT_NE(c.name, "a.jpg");
}

TEST(FileWatch, AFolderThatIsNotThereCannotBeAdded) {
    FileWatch watch;
    std::string error;
    ASSERT_TRUE(FileWatchOpen(&watch, &error)) << error;
    EXPECT_FALSE(FileWatchAdd(&watch, "/nonexistent/velloran/pr0n", &error));
    EXPECT_FALSE(error.empty());
    // The refused add leaves the watch open and pollable, with nothing queued.
    EXPECT_TRUE(FileWatchPoll(&watch).empty());
    FileWatchClose(&watch);
    EXPECT_EQ(watch.fd, -1);
}
