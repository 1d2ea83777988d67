// The gate for files a document names: a regular file is read, whatever its
// name; a pipe, a device, a folder or a descriptor under /proc is refused at
// once with what it is, never waited on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "foundation/uNamedFile.h"

namespace tavora {
namespace {

TEST(NamedFile, OnlyRegularFilesAreReadAndTheOthersSayWhatTheyAre) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    const std::string plain = folder + "/page.okw";
    const std::string odd = folder +
                            "/a\nb\x01"
                            "c.okw";  // a name with a line feed and a control byte
    std::ofstream(plain, std::ios::binary) << "bytes";
    std::ofstream(odd, std::ios::binary) << "odd";
    const std::string fifo = folder + "/fifo.okw";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A descriptor of a pipe, named through /proc as a document could name it.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string procPipe = "/proc/self/fd/" + std::to_string(ends[0]);

    struct Row {
        std::string path;
        std::string reason;  // "" when read
        std::string bytes;
    };
    const Row rows[] = {
        {plain, "", "bytes"},
        {odd, "", "odd"},
        {fifo, "Is a named pipe, not a file", ""},
        {procPipe, "Is a named pipe, not a file", ""},
        {"/dev/zero", "Is a device, not a file", ""},
        {"/dev/null", "Is a device, not a file", ""},
        {folder, "Is a directory", ""},
        {folder + "/missing.okw", "No such file or directory", ""},
        {"", "No file is named", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(NamedFileRefusal(row.path), row.reason);
        std::string reason = "left over";
        const int fd = OpenNamedFile(row.path, reason);
        EXPECT_EQ(reason, row.reason);
        EXPECT_EQ(fd >= 0, row.reason.empty());
        if (fd >= 0) {
            // Reads on what was opened block as usual: no short read from a
            // descriptor left non-blocking.
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            ::close(fd);
        }
        std::string bytes = "left over";
        EXPECT_EQ(ReadNamedFile(row.path, bytes, reason), row.reason.empty());
        EXPECT_EQ(reason, row.reason);
        EXPECT_EQ(bytes, row.bytes);
    }
    // A limit refuses a larger file with a reason and lets one within it through.
    std::string bytes, reason;
    EXPECT_FALSE(ReadNamedFile(plain, bytes, reason, 4));
    EXPECT_EQ(reason, "Is larger than 4 bytes");
    EXPECT_TRUE(ReadNamedFile(plain, bytes, reason, 5));
    EXPECT_EQ(bytes, "bytes");
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace
}  // namespace tavora
