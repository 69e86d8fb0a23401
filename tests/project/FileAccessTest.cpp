// Files planted where the tool writes its own: a symbolic link (to a file of the user, or to nowhere),
// a FIFO, a folder. None is written through, replaced or waited on; each is refused with a message
// that names what is there, and whatever a link points to is left as it was.
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "project/FileAccess.h"
#include "tests/project/TestFiles.h"
#include "tests/rig/ScratchFolder.h"

namespace {

using TestFiles::Contains;
using TestFiles::ErrorOf;
using TestFiles::ReadBytes;

class PlantedFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.AddFile("victim.txt", kVictim);
        ASSERT_EQ(::symlink(folder.Path("victim.txt").c_str(), folder.Path("to-victim").c_str()), 0);
        ASSERT_EQ(::symlink(folder.Path("created-elsewhere").c_str(), folder.Path("dangling").c_str()), 0);
        ASSERT_EQ(::mkfifo(folder.Path("fifo").c_str(), 0644), 0);
        ASSERT_EQ(::symlink(folder.Path("fifo").c_str(), folder.Path("to-fifo").c_str()), 0);
        folder.AddFolder("folder");
    }

    // Nothing a planted name points to was touched, and nothing was made where a link leads.
    void ExpectNothingWrittenThrough()
    {
        EXPECT_EQ(ReadBytes(folder.Path("victim.txt")), kVictim);
        EXPECT_FALSE(std::filesystem::exists(folder.Path("created-elsewhere")));
        struct stat status {};
        ASSERT_EQ(::lstat(folder.Path("fifo").c_str(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode));
    }

    static constexpr const char* kVictim = "the user's own file";
    TestRig::ScratchFolder folder;
};

struct Planted {
    const char* name;
    const char* kind; // as the message names it
};

// What lstat shows at the name: an own file's writer never looks past it.
constexpr Planted kPlanted[] = {
    {"to-victim", "it is a symbolic link"}, {"dangling", "it is a symbolic link"}, {"fifo", "it is a FIFO"},
    {"to-fifo", "it is a symbolic link"},   {"folder", "it is a folder"},
};

TEST_F(PlantedFileTest, AnOwnFileIsNeverWrittenThroughWhatIsPlantedAtItsName)
{
    for (const Planted& planted : kPlanted) {
        SCOPED_TRACE(planted.name);
        const std::string path = folder.Path(planted.name);
        const std::string replacing = ErrorOf([&] { Project::WriteOwnFileAtomically(path, "cache bytes"); });
        EXPECT_TRUE(Contains(replacing, planted.kind)) << replacing;
        EXPECT_TRUE(Contains(replacing, "remove it")) << replacing;
        const std::string appending = ErrorOf([&] { ::close(Project::OpenOwnFileForAppending(path)); });
        EXPECT_TRUE(Contains(appending, planted.kind)) << appending;
        ExpectNothingWrittenThrough();
    }
    // What is no planted name is written as before.
    const std::string own = folder.Path("own.metrics");
    Project::WriteOwnFileAtomically(own, "first");
    Project::WriteOwnFileAtomically(own, "second");
    EXPECT_EQ(ReadBytes(own), "second");
    const int fd = Project::OpenOwnFileForAppending(own);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "+", 1), 1);
    ::close(fd);
    EXPECT_EQ(ReadBytes(own), "second+");
}

TEST_F(PlantedFileTest, TheUsersFileIsReplacedThroughALinkButNothingThatIsNotARegularFile)
{
    // A project saved through a link replaces the file it points to (the user's own choice of name);
    // a link to a FIFO, or a FIFO or a folder itself, is refused before anything is written.
    Project::WriteFileAtomically(folder.Path("to-victim"), "saved through the link");
    EXPECT_EQ(ReadBytes(folder.Path("victim.txt")), "saved through the link");
    const std::pair<const char*, const char*> refused[] = {
        {"to-fifo", "it is a FIFO"}, {"fifo", "it is a FIFO"}, {"folder", "it is a folder"}};
    for (const auto& [name, kind] : refused) {
        SCOPED_TRACE(name);
        const std::string target = folder.Path(name);
        const std::string message = ErrorOf([&] { Project::WriteFileAtomically(target, "bytes"); });
        EXPECT_TRUE(Contains(message, kind)) << message;
        EXPECT_TRUE(Contains(message, "choose another file")) << message;
    }
    struct stat status {};
    ASSERT_EQ(::lstat(folder.Path("fifo").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"dangling", "fifo", "folder", "to-fifo", "to-victim", "victim.txt"}))
        << "no temporary file is left";
}

TEST_F(PlantedFileTest, ReadingRefusesALinkWhenAskedAndNeverWaitsOnAFifo)
{
    EXPECT_EQ(Project::ReadFileBytes(folder.Path("to-victim")), kVictim);
    EXPECT_EQ(ErrorOf([&] { Project::ReadFileBytes(folder.Path("to-victim"), 1024, Project::Links::Refuse); }),
              "it is a symbolic link");
    for (const char* name : {"fifo", "to-fifo", "folder"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ErrorOf([&] { Project::ReadFileBytes(folder.Path(name)); }), "it is not a regular file");
    }
    EXPECT_EQ(Project::ReadFileBytes(folder.Path("victim.txt"), 3), "the ") << "a limit reads one byte past it";
}

TEST(CreateFolderForTest, AFolderThatCannotBeMadeIsReportedAsSuch)
{
    // A file where a folder of the path should be: the reason is that, not the absence of the file.
    TestRig::ScratchFolder folder;
    folder.AddFile("state", "a file, not a folder");
    const std::string message = ErrorOf([&] { Project::CreateFolderFor(folder.Path("state/fieldloom/recent-projects")); });
    EXPECT_EQ(message, "cannot create the folder " + folder.Path("state/fieldloom") + ": Not a directory");
    Project::CreateFolderFor(folder.Path("made/inside/file"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path("made/inside")));
}

} // namespace
