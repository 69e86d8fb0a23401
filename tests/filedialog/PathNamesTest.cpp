// The file dialog's path rules and folder listing, without a window.
#include <gtest/gtest.h>

#include "filedialog/DirectoryListing.h"
#include "filedialog/PathNames.h"
#include "tests/rig/CommandsFixture.h"
#include "tests/rig/ScratchFolder.h"

namespace CommandsTest {
namespace {

// An expected directory carries no trailing separator unless it is the root itself.
struct SplitCase {
    const char* path;
    const char* directory;
    const char* fileName;
};

TEST(PathNamesTest, SplitsAtTheLastSeparatorOfEitherKind)
{
    // Backslashes in the directory part come back as forward slashes, so "dir\\sub/a.ivtc" gives
    // "dir/sub". A path that ends in a separator has an empty file name. The root keeps its slash,
    // because "/a.ivtc" with an empty directory would turn into a relative path.
    const SplitCase cases[] = {
        {"", "", ""},
        {"a.ivtc", "", "a.ivtc"},
        {"dir/sub/a.ivtc", "dir/sub", "a.ivtc"},
        {"dir\\sub\\a.ivtc", "dir/sub", "a.ivtc"},
        {"dir\\sub/a.ivtc", "dir/sub", "a.ivtc"},
        {"/a.ivtc", "/", "a.ivtc"},
        {"dir/sub/", "dir/sub", ""},
    };
    for (const SplitCase& c : cases) {
        const PathNames::PathParts parts = PathNames::SplitPathName(c.path);
        EXPECT_EQ(parts.directory, c.directory) << c.path;
        EXPECT_EQ(parts.fileName, c.fileName) << c.path;
    }
}

TEST(PathNamesTest, JoinKeepsOneSeparator)
{
    // "/" already ends in a separator, so none is added. With an empty directory the name stays
    // bare, since a leading slash would make it absolute.
    EXPECT_EQ(PathNames::JoinPath("dir/sub", "b.ivtc"), "dir/sub/b.ivtc");
    EXPECT_EQ(PathNames::JoinPath("/", "b.ivtc"), "/b.ivtc");
    EXPECT_EQ(PathNames::JoinPath("", "b.ivtc"), "b.ivtc");
}

TEST(PathNamesTest, TheFiltersExtensionReplacesTheNamesOwn)
{
    // The part after the last dot is what gets replaced, so "take.1.vpy" keeps its "take.1". A
    // final dot with nothing after it counts as an empty extension.
    const std::pair<const char*, const char*> cases[] = {
        {"b", "b.ivtc"},
        {"b.txt", "b.ivtc"},
        {"b.ivtc", "b.ivtc"},
        {"b.IVTC", "b.ivtc"},
        {"b.", "b.ivtc"},
        {"take.1.vpy", "take.1.ivtc"},
        {".hidden", ".hidden.ivtc"}, // a leading dot starts a hidden name, not an extension
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(PathNames::ReplaceExtension(name, ".ivtc"), expected) << name;
}

// A dialog for several extensions (New project takes a script or a video file) keeps a name with any
// of them and gives any other name the first one.
TEST(PathNamesTest, ANameWithOneOfTheListsExtensionsKeepsIt)
{
    // The list is separated by semicolons and compared with regard to case. ".MKV" has its own
    // entry, so "film.MKV" is kept, while "film.Mkv" matches no entry and gets ".vpy", the first
    // one.
    const char* const list = ".vpy;.mkv;.MKV";
    const std::pair<const char*, const char*> cases[] = {
        {"film.mkv", "film.mkv"}, {"film.MKV", "film.MKV"}, {"film.Mkv", "film.vpy"},
        {"clip.vpy", "clip.vpy"}, {"clip", "clip.vpy"},     {"notes.txt", "notes.vpy"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(PathNames::WithExtensionIn(name, list), expected) << name;
        // The two functions must agree: a name has a listed extension exactly when it comes back
        // unchanged. The std::string makes this a comparison of text, not of two pointers.
        EXPECT_EQ(PathNames::HasExtensionIn(name, list), std::string(name) == expected) << name;
    }
    EXPECT_EQ(PathNames::WithExtensionIn("b.IVTC", ".ivtc"), "b.ivtc") << "one extension: as ReplaceExtension";
}

TEST(DirectoryListingTest, FoldersFirstThenMatchingFilesSortedWithoutHiddenOnes)
{
    const TestRig::ScratchFolder folder;
    // "c.IVTC" fails on its case, "d.ivtc.bak" on its last extension, and ".hidden.ivtc" is left
    // out although its extension matches.
    for (const char* file : {"b.ivtc", "A.ivtc", "c.IVTC", "notes.txt", "noext", ".hidden.ivtc", "d.ivtc.bak"})
        folder.AddFile(file);
    // "folder.ivtc" looks like a file by its name but must be listed among the folders.
    for (const char* sub : {"sub", "Zeta", ".git", "folder.ivtc", "alpha"})
        folder.AddFolder(sub);
    // The link's target does not exist, so its type can't be found by following it. It must still
    // be listed, as a file, and must not make the whole listing fail.
    std::filesystem::create_symlink(folder.Path("missing"), folder.Path("dangling.ivtc"));

    const DirectoryListing listing = ListDirectory(folder.Path(), ".ivtc");

    EXPECT_EQ(listing.error, "");
    // Both groups are sorted without regard to case. In byte order "Zeta" would come before
    // "alpha".
    const std::vector<DirectoryEntry> expected = {
        {"..", true},         {"alpha", true},  {"folder.ivtc", true}, {"sub", true},
        {"Zeta", true},       {"A.ivtc", false}, {"b.ivtc", false},    {"dangling.ivtc", false},
    };
    EXPECT_EQ(listing.entries, expected);

    const std::vector<DirectoryEntry> withText = {
        {"..", true},         {"alpha", true},  {"folder.ivtc", true}, {"sub", true},          {"Zeta", true},
        {"A.ivtc", false}, {"b.ivtc", false},    {"dangling.ivtc", false}, {"notes.txt", false},
    };
    // The extensions filter files alone, so the folders are the same as with one extension.
    EXPECT_EQ(ListDirectory(folder.Path(), ".ivtc;.txt").entries, withText) << "a list of extensions";
}

TEST(DirectoryListingTest, AFolderThatCannotBeReadGivesItsErrorAndTheWayOut)
{
    const TestRig::ScratchFolder folder;
    folder.AddFile("plain.ivtc");
    // One path does not exist and the other names a file, so both fail as folders, but for
    // different reasons.
    for (const std::string& unreadable : {folder.Path("missing"), folder.Path("plain.ivtc")}) {
        const DirectoryListing listing = ListDirectory(unreadable, ".ivtc");
        // Only the start of the message is fixed; the reason after the colon differs between the
        // two paths.
        EXPECT_NE(listing.error.find("Cannot read " + unreadable + ": "), std::string::npos) << listing.error;
        EXPECT_EQ(listing.entries, (std::vector<DirectoryEntry>{{"..", true}})) << unreadable;
    }
}

TEST(DirectoryListingTest, TheRootHasNoParentEntry)
{
    const DirectoryListing listing = ListDirectory("/", ".ivtc");
    EXPECT_EQ(listing.error, "");
    // front() of an empty vector is undefined, so the test has to stop here if there are no
    // entries.
    ASSERT_FALSE(listing.entries.empty());
    EXPECT_NE(listing.entries.front().name, "..");
}

} // namespace
} // namespace CommandsTest
