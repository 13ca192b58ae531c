// SPDX-License-Identifier: MIT
// Text measures and whole-file reading and writing, including the files that
// cannot be read.
#include "test_support.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns the text up to its first NUL, since the string is built from data(); every read, failed
// or not, must give a non-empty buffer that ends in NUL.
std::string read_text(const std::string& path, const char** reason = nullptr)
{
    const std::vector<char> text = file_read_all(path.c_str(), reason);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\0');   // always a valid text
    return std::string(text.data());
}

} // namespace

TEST(TextMeasures, WidestLineCountsOnlyLinesEndedByANewline)
{
    struct Case { const char* text; std::int32_t widest, lines, length; } cases[] = {
        {"", 0, 1, 0},
        {"abcdef", 0, 1, 6},
        {"ab\ncdef", 2, 2, 7},
        {"ab\ncdef\n", 4, 3, 8},
        {"ab\n", 2, 2, 3},
        {"ab\r\ncde\r\n", 4, 3, 9},   // a carriage return is one more column
        {"\n\n\n", 0, 4, 3},
        {"x\nlonger line\nmid\n", 11, 4, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text_widest_line(c.text), c.widest);
        EXPECT_EQ(text_line_count(c.text), c.lines);
        EXPECT_EQ(text_length(c.text), c.length);
    }
}

TEST(Files, WriteThenReadGivesTheSameBytes)
{
    ScratchDir dir;
    const std::string path = dir.file("logo.txt");
    const char* texts[] = {"", "one line", "two\r\nlines\r\n", "high \xE9\xFF bytes\n"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(file_write_all(text, path.c_str()));
        EXPECT_EQ(file_size(path.c_str()), text_length(text));
        // Starts non-null so that the later check shows a successful read clears the reason.
        const char* reason = "unset";
        EXPECT_EQ(read_text(path, &reason), text);
        EXPECT_EQ(reason, nullptr);
    }
}

TEST(Files, ANulByteEndsTheText)
{
    ScratchDir dir;
    const std::string path = dir.file("nul.txt");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // Written with fwrite because the text helpers would stop at the NUL: 5 bytes on disk, a
    // buffer of 6 with the added terminator, and a text length of 2.
    std::fwrite("ab\0cd", 1, 5, f);
    std::fclose(f);
    EXPECT_EQ(file_size(path.c_str()), 5);
    const std::vector<char> text = file_read_all(path.c_str());
    EXPECT_EQ(text.size(), 6u);
    EXPECT_EQ(text_length(text.data()), 2);
}

TEST(Files, UnreadablePathsGiveAnEmptyTextAndAReason)
{
    ScratchDir dir;
    const std::string fifo = dir.file("fifo");
    // The FIFO tests that the read is refused by file type before it could block in open.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);   // opening it for reading would block
    const std::string locked = dir.file("locked");
    file_write_all("secret", locked.c_str());
    chmod(locked.c_str(), 0);
    // When root, the locked case has an empty reason and expects the contents instead of a
    // failure.
    const bool root = geteuid() == 0;   // root reads the file all the same

    struct Case { std::string path, reason; } cases[] = {
        {dir.file("missing"), "No such file or directory"},
        {dir.path, "Is a directory"},
        {fifo, "Not a regular file"},
        {"/dev/null", "Not a regular file"},
        {locked, root ? "" : "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const char* reason = nullptr;
        const std::string text = read_text(c.path, &reason);
        if (c.reason.empty()) {
            EXPECT_EQ(text, "secret");
            continue;
        }
        EXPECT_EQ(text, "");
        ASSERT_NE(reason, nullptr);
        EXPECT_EQ(std::string(reason), c.reason);
        // Each unreadable path also gives -1 from file_size.
        EXPECT_EQ(file_size(c.path.c_str()), -1);
    }
}

// A file that holds fewer bytes than its size promises (a kernel attribute
// file reports 4096 bytes and holds a line): the text is the bytes that came.
TEST(Files, AFileShorterThanItsSizeGivesTheBytesThatCame)
{
    const char* path = "/sys/devices/system/cpu/online";
    const std::int32_t size = file_size(path);
    // Skips where the path is missing or reports no size, so the test needs a kernel that exposes
    // it.
    if (size <= 0)
        GTEST_SKIP() << path << " is not a file of promised size here";
    const char* reason = "not set";
    const std::string text = read_text(path, &reason);
    EXPECT_EQ(reason, nullptr);
    ASSERT_FALSE(text.empty());
    // Fewer bytes than the reported size, with no reason set, shows the read keeps what came
    // rather than failing on the short count.
    EXPECT_LT(text.size(), static_cast<std::size_t>(size));
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find_first_not_of("0123456789-,\n"), std::string::npos) << text;
}

TEST(Files, WriteReportsAPathThatCannotBeWritten)
{
    ScratchDir dir;
    // Three failures: a missing parent folder, a path that is a folder, and /dev/full, where the
    // write fails for lack of space.
    EXPECT_FALSE(file_write_all("x", dir.file("no/such/dir").c_str()));
    EXPECT_FALSE(file_write_all("x", dir.path.c_str()));
    EXPECT_FALSE(file_write_all("x", "/dev/full"));
}

TEST(Files, LargeFileIsReadWhole)
{
    ScratchDir dir;
    const std::string path = dir.file("big");
    // Over 3 MiB with a newline in the middle, so a read that stops at a chunk boundary or a line
    // shows.
    std::string big(3 * 1024 * 1024 + 17, 'q');
    big[big.size() / 2] = '\n';
    ASSERT_TRUE(file_write_all(big.c_str(), path.c_str()));
    EXPECT_EQ(read_text(path), big);
}

TEST(Files, SizesUpToTheLargestInt32AreMeasuredAndOneLessIsTheMostThatIsRead)
{
    ScratchDir dir;
    // 2147483647 still fits an int32 size but its NUL would need 2^31 bytes; 2^31 does not fit, so
    // file_size gives -1.
    struct Case { std::int64_t bytes; std::int32_t size; const char* reason; } cases[] = {
        {2147483646, 2147483646, nullptr},   // the largest that is read (not tried here: 2 GiB)
        {2147483647, 2147483647, "File too large"},   // its NUL would make 2^31 bytes
        {2147483648, -1, "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string path = dir.file("sparse");
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
        // Grows the empty file to c.bytes without writing data, so even 2 GiB takes no disk space.
        ASSERT_EQ(truncate(path.c_str(), c.bytes), 0);   // sparse: no disk space taken
        EXPECT_EQ(file_size(path.c_str()), c.size);
        // The first case has no reason and is measured only, since reading it would allocate 2
        // GiB.
        if (c.reason) {
            const char* reason = nullptr;
            EXPECT_EQ(read_text(path, &reason), "");
            ASSERT_NE(reason, nullptr);
            EXPECT_STREQ(reason, c.reason);
        }
    }
}
