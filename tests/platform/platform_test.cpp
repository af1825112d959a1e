// The platform interface on this system: full path names, file identity under
// other names (hard and symbolic links), the kinds of names, the lock between two
// descriptors of one file, and the scratch file renamed over a final name. The Windows side is
// checked under wine by tests/windows/platform_check.cpp.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/process_run.h"

namespace {

using testsupport::ScratchDirectory;

TEST(PlatformPaths, FullPathsAreKeptAndOthersPlacedInTheCurrentDirectory) {
    const std::string current = std::filesystem::current_path().string();
    EXPECT_EQ(FullPath("/data/a.dat"), "/data/a.dat");
    EXPECT_EQ(FullPath("a.dat"), current + "/a.dat");
    EXPECT_EQ(FullPath("../x/./a.dat"), current + "/../x/./a.dat");   // nothing resolved
    EXPECT_TRUE(IsFullPath("/a"));
    EXPECT_FALSE(IsFullPath("a") || IsFullPath("") || IsFullPath("C:\\a"));
    EXPECT_TRUE(IsPathSeparator('/'));
    EXPECT_FALSE(IsPathSeparator('\\'));
}

TEST(PlatformIdentity, OneFileUnderEveryNameAndKindsOfNames) {
    ScratchDirectory dir;
    dir.Write("one.dat", "one\n");
    dir.Write("other.dat", "other\n");
    const std::string one = (dir / "one.dat").string();
    std::filesystem::create_hard_link(one, dir / "hard.dat");
    std::filesystem::create_symlink(one, dir / "soft.dat");
    const FileIdentity named = NamedFileIdentity(one);
    EXPECT_EQ(named.kind, FileKind::Regular);
    EXPECT_TRUE(IsSameFile(named, NamedFileIdentity((dir / "hard.dat").string())));
    EXPECT_TRUE(IsSameFile(named, NamedFileIdentity((dir / "soft.dat").string())));
    EXPECT_FALSE(IsSameFile(named, NamedFileIdentity((dir / "other.dat").string())));

    const FileIdentity missing = NamedFileIdentity((dir / "missing.dat").string());
    EXPECT_EQ(missing.kind, FileKind::Missing);
    EXPECT_FALSE(IsSameFile(missing, missing));
    EXPECT_EQ(NamedFileIdentity(dir.path().string()).kind, FileKind::Directory);
    EXPECT_EQ(NamedFileIdentity(NULL_DEVICE_NAME).kind, FileKind::CharacterDevice);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(NamedFileIdentity((dir / "pipe").string()).kind, FileKind::Fifo);   // looked at, not opened

    // A name in a missing directory names nothing; one under a file cannot be looked at.
    FileIdentity looked{FileKind::Regular, 1, 1};
    std::int32_t refusal = 0;
    EXPECT_TRUE(LookUpFile((dir / "missing" / "a.dat").string(), looked, refusal));
    EXPECT_EQ(looked.kind, FileKind::Missing);
    EXPECT_FALSE(LookUpFile((dir / "one.dat" / "a.dat").string(), looked, refusal));
    EXPECT_EQ(refusal, ENOTDIR);

    std::int32_t error = 0;
    const int fd = OpenForReading(one, error);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(IsSameFile(OpenFileIdentity(fd), named));
    EXPECT_TRUE(CloseFile(fd, error));
}

TEST(PlatformLock, ASecondDescriptorIsRefusedUntilTheFirstIsClosed) {
    ScratchDirectory dir;
    const std::string name = (dir / "KOV.LIS").string();
    std::int32_t error = 0;
    const int first = OpenForUpdate(name, error);
    const int second = OpenForUpdate(name, error);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_EQ(LockExclusively(first), LockResult::Locked);
    EXPECT_EQ(LockExclusively(second), LockResult::HeldElsewhere);
    EXPECT_TRUE(WriteAll(second, "records\r\n", error));   // the lock keeps out runs, not writes
    const int duplicate = DuplicateDescriptor(first);
    ASSERT_GE(duplicate, 0);
    EXPECT_TRUE(CloseFile(first, error));
    EXPECT_EQ(LockExclusively(second), LockResult::HeldElsewhere);   // the duplicate holds it
    EXPECT_TRUE(CloseFile(duplicate, error));
    EXPECT_EQ(LockExclusively(second), LockResult::Locked);
    EXPECT_TRUE(CloseFile(second, error));
}

// The names in a directory, sorted.
std::vector<std::string> NamesIn(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PlatformReplacement, AScratchFileReplacesTheFinalNameWholeOrLeavesNothing) {
    for (const bool renamed : {true, false}) {
        SCOPED_TRACE(renamed ? "renamed" : "discarded");
        ScratchDirectory dir;
        dir.Write("report.txt", "old report, longer than the new one\n");
        ScratchFile scratch;
        std::int32_t error = 0;
        ASSERT_TRUE(OpenScratchDirectory(dir.path().string(), scratch, error));
        ASSERT_TRUE(CreateScratchFile(scratch, 0600, error));
        EXPECT_TRUE(WriteAll(scratch.fd, "new\r\n", error));
        EXPECT_TRUE(FlushToDevice(scratch.fd, error));
        ASSERT_TRUE(NameScratchFile(scratch, error));
        EXPECT_EQ(NamesIn(dir.path()).size(), 2u);   // the scratch name beside the final one
        EXPECT_EQ(dir.Read("report.txt"), "old report, longer than the new one\n");
        if (renamed) {
            EXPECT_TRUE(RenameScratchFile(scratch, "report.txt", error));
        }
        DiscardScratchFile(scratch);
        EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"report.txt"});
        EXPECT_EQ(dir.Read("report.txt"), renamed ? "new\r\n" : "old report, longer than the new one\n");
    }
}

}  // namespace
