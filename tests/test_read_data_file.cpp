// The checked reader every data file goes through: what it reads, what it
// refuses and how it says why.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/read_data_file.h"

namespace fs = std::filesystem;

namespace {

// Gives a test its own new directory and removes it, with everything inside, when the object goes
// out of scope. Tests therefore cannot collide over names such as "empty" or "over".
struct Scratch {
    fs::path root;
    Scratch() {
        // mkdtemp replaces the six X's in place, so the template must be a writable string and
        // root can only be taken from it after the call. The check is an EXPECT because gtest's
        // ASSERT macros return from the function, which a constructor does not allow.
        std::string templ = (fs::temp_directory_path() / "velloran-read-XXXXXX").string();
        EXPECT_NE(::mkdtemp(templ.data()), nullptr);
        root = templ;
    }
    ~Scratch() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        // Links are removed as links, so the one to /dev/zero does not touch its target.
        fs::remove_all(root, ec);
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before its path is returned. An existing file of that name is truncated first.
        std::ofstream(root / name, std::ios::binary) << bytes;
        return (root / name).string();
    }
    // Grows an empty file to the wanted size without writing data. The added range reads as zeros
    // and, where the file system supports holes, takes almost no disk space, which is what makes a
    // 100 GiB case practical.
    std::string Sparse(const std::string& name, uint64_t size) {
        const std::string path = Write(name, "");
        fs::resize_file(path, size);
        return path;
    }
};

constexpr uint64_t kMiB = 1024 * 1024;

}  // namespace

TEST(ReadDataFile, ReadsARegularFileWholeAlsoThroughALink) {
    Scratch s;
    // The length is given because the data starts with a zero byte: built from the literal alone,
    // the string would be empty. The nine bytes include the last written zero.
    const std::string bytes("\x00\x01\xFFhello\x00", 9);
    const std::string path = s.Write("a.q3k", bytes);
    fs::create_symlink(path, s.root / "link.q3k");
    for (const std::string& p : {path, (s.root / "link.q3k").string()}) {
        const DataFileBytes r = ReadDataFileBytes(p, DataKind::Keyframes);
        EXPECT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), bytes);
        EXPECT_EQ(CheckDataFile(p, DataKind::Keyframes), "");
    }
}

// A FIFO without a writer would hold up an ordinary blocking open for ever, and /dev/zero has no
// end, so a reader that does not look at the file type first would hang here instead of failing.
TEST(ReadDataFile, RefusesWhatIsNoPlainFileWithoutBlocking) {
    Scratch s;
    fs::create_directory(s.root / "dir.jpg");
    ASSERT_EQ(::mkfifo((s.root / "fifo.q3d").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", s.root / "zero.jpg");
    fs::create_symlink(s.root / "nowhere", s.root / "dangling.jpg");
    fs::create_symlink(s.root / "loop.jpg", s.root / "loop.jpg");
    // A regular file used as a folder in the "plain/below.jpg" case, which gives a different
    // message from a name that is simply missing.
    s.Write("plain", "x");
    const std::pair<std::string, std::string> cases[] = {
        {"dir.jpg", "the file is a directory"},
        {"fifo.q3d", "the file is a FIFO, not a regular file"},
        {"zero.jpg", "the file is a character device, not a regular file"},
        {"missing.jpg", "the file does not exist"},
        {"dangling.jpg", "the file does not exist"},
        {"loop.jpg", "the file is a loop of links"},
        {"plain/below.jpg", "the file does not exist (a part of its path is not a folder)"},
    };
    for (const auto& [name, why] : cases) {
        const std::string path = (s.root / name).string();
        const DataFileBytes r = ReadDataFileBytes(path, DataKind::Picture);
        EXPECT_EQ(r.error, why) << name;
        EXPECT_TRUE(r.bytes.empty()) << name;
        EXPECT_EQ(CheckDataFile(path, DataKind::Picture), why) << name;
    }
}

TEST(ReadDataFile, EachKindHasItsLimitAndAFileAtTheLimitIsRead) {
    struct Case {
        DataKind kind;
        uint64_t limit;
        const char* refusal;  // for one byte more
    };
    // An object list shares both the limit and the wording of a mesh, so its refusal also says "a
    // mesh". One byte over 64 MiB reads as 64.1 because tenths are rounded up.
    const Case cases[] = {
        {DataKind::Picture, 64 * kMiB,
         "the file is 64.1 MiB, more than a picture may have (at most 64 MiB)"},
        {DataKind::Mesh, 16 * kMiB,
         "the file is 16.1 MiB, more than a mesh may have (at most 16 MiB)"},
        {DataKind::ObjectList, 16 * kMiB,
         "the file is 16.1 MiB, more than a mesh may have (at most 16 MiB)"},
        {DataKind::Keyframes, 16 * kMiB,
         "the file is 16.1 MiB, more than a keyframe track may have (at most 16 MiB)"},
        {DataKind::Music, 128 * kMiB,
         "the file is 128.1 MiB, more than a music file may have (at most 128 MiB)"},
    };
    Scratch s;
    for (const Case& c : cases) {
        EXPECT_EQ(DataFileLimit(c.kind), c.limit);
        // The same name serves every case: Write empties the file before it is resized, so nothing
        // of the previous size is left.
        const std::string over = s.Sparse("over", c.limit + 1);
        EXPECT_EQ(ReadDataFileBytes(over, c.kind).error, c.refusal);
        EXPECT_EQ(CheckDataFile(over, c.kind), c.refusal);
    }
    // Exactly at the limit: read whole (a mesh, to keep it quick).
    const std::string at = s.Sparse("at", 16 * kMiB);
    const DataFileBytes r = ReadDataFileBytes(at, DataKind::Mesh);
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.bytes.size(), 16 * kMiB);
    // A sparse giant is refused from its size, never read.
    EXPECT_EQ(ReadDataFileBytes(s.Sparse("giant", 100ull << 30), DataKind::Mesh).error,
              "the file is 100 GiB, more than a mesh may have (at most 16 MiB)");
}

TEST(ReadDataFile, AnEmptyFileIsRefusedExceptAsAnObjectList) {
    Scratch s;
    const std::string empty = s.Write("empty", "");
    for (DataKind kind : {DataKind::Picture, DataKind::Mesh, DataKind::Keyframes, DataKind::Music})
        EXPECT_EQ(ReadDataFileBytes(empty, kind).error, "the file is empty") << DataKindNoun(kind);
    // A refused file has no bytes either, so only ok() tells an accepted empty list from a
    // refusal.
    const DataFileBytes list = ReadDataFileBytes(empty, DataKind::ObjectList);
    EXPECT_TRUE(list.ok()) << list.error;
    EXPECT_TRUE(list.bytes.empty());
}

TEST(ReadDataFile, AFileNobodyMayReadIsRefused) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads files whatever their permission bits say";
    Scratch s;
    const std::string path = s.Write("secret.jpg", "data");
    // Deleting a file needs write permission on its directory, not on the file, so Scratch can
    // still clean up.
    fs::permissions(path, fs::perms::none);
    EXPECT_EQ(ReadDataFileBytes(path, DataKind::Picture).error,
              "the file cannot be read (permission denied)");
}

TEST(ReadDataFile, SizesAreDescribedForPeople) {
    // Exact multiples print without a fraction, so "16.0 MiB" signals a size just under 16 MiB.
    // One byte below 1024 MiB would round up to 1024 MiB and therefore moves on to "1.0 GiB". The
    // last case is the largest 64-bit value, where a careless rounding up would wrap to a small
    // number.
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {1023, "1023 bytes"},
        {1024, "1 KiB"},
        {1536, "1.5 KiB"},
        {16 * kMiB, "16 MiB"},
        // Tenths rounded up: one byte over a limit never reads as the limit.
        {16 * kMiB + 1, "16.1 MiB"},
        {16 * kMiB - 1, "16.0 MiB"},
        {1024 * kMiB - 1, "1.0 GiB"},
        {100ull << 30, "100 GiB"},
        {~0ull, "16.0 EiB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(DescribeSize(bytes), text) << bytes;
}
