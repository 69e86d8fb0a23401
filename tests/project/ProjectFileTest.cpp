// The project file: the JSON text, reading a stored project back, and replacing a file so that no
// failure costs the previous one.
#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "project/Compression.h"
#include "project/ProjectDocument.h"
#include "project/ProjectFile.h"
#include "project/Schema.h"
#include "tests/project/TestFiles.h"
#include "tests/rig/ScratchFolder.h"

using namespace Schema;

namespace {

using nlohmann::json;
using TestFiles::Contains;
using TestFiles::ErrorOf;
using TestFiles::JsonMember;
using TestFiles::ReadBytes;
using TestFiles::WriteBytes;
using TestRig::ScratchFolder;

// Makes the bytes of a stored project from any text, even one that no document would be written
// as, so the reader is tested apart from the writer.
std::string Compressed(const std::string& text)
{
    return Project::CompressString(text.data(), text.size(), -1);
}


TEST(SerializeDocument, WritesTheNewThreeFieldProjectExactly)
{
    // The expected text lists the members sorted by key, not in the order these calls add them.
    json document = Project::CreateDocument("clip.vpy");
    Project::AppendDefaultCadence(document, 0, 3);
    Project::RecordActiveCycle(document, 0);
    EXPECT_EQ(Project::SerializeDocument(document),
              "{" + JsonMember(kFormatVersionKey) + "1," + JsonMember(kActionsKey) + "[0,1,2]," + JsonMember(kNoMatchKey) + "{}," + JsonMember(kNotesKey)
                  + R"(["A","A","B"],)" + JsonMember(kGarbageKey) + "{" + JsonMember(kActiveCycleKey) + "0,"
                  + JsonMember(kScriptFileKey) + R"("clip.vpy"},)" + JsonMember(kSceneChangesKey) + "[]}");
}

TEST(SerializeDocument, SortsKeysByByteAndWritesUtf8AsItIs)
{
    json document = json::object();
    document["z"] = 1;
    // Sorting by byte puts "Z" (0x5A) before "z" (0x7A), and the frame keys sort as text too: "10"
    // comes before "9".
    document["Z"] = 2;
    document[kNotesKey] = json::array({"\xC3\xA9", "a\\b\"c\n"});
    document[kNoMatchKey] = {{"10", kNoMatchNextValue}, {"9", kNoMatchNextValue}};
    EXPECT_EQ(Project::SerializeDocument(document),
              "{\"Z\":2," + JsonMember(kNoMatchKey) + "{\"10\":\"" + kNoMatchNextValue + "\",\"9\":\""
                  + kNoMatchNextValue + "\"}," + JsonMember(kNotesKey) + "[\"\xC3\xA9\",\"a\\\\b\\\"c\\n\"],\"z\":1}");
}

TEST(SerializeDocument, RefusesInvalidUtf8)
{
    const json document = {{kGarbageKey, {{kScriptFileKey, "clip\xFF.vpy"}}}};
    // The four letters of "clip" are bytes 0 to 3, so the bad byte is at index 4.
    EXPECT_TRUE(Contains(ErrorOf([&] { Project::SerializeDocument(document); }), "invalid UTF-8 byte at index 4"));
}

TEST(ParseDocument, AcceptsStrictJsonWithAByteOrderMark)
{
    // Null can mark a failing case because no text here parses to null. A byte-order mark is
    // accepted at the very start alone: with a blank before it, the text is refused.
    const struct {
        const char* name;
        std::string text;
        json expected; // null: the parse must fail
    } cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF{\"a\":1}", {{"a", 1}}},
        {"surrounding whitespace", " \n\t{\"a\":1}\r\n ", {{"a", 1}}},
        {"later duplicate wins", R"({"a":1,"a":2})", {{"a", 2}}},
        {"comment", "{\"a\":1} // note", nullptr},
        {"text after the value", "{\"a\":1}x", nullptr},
        {"second value", "{} {}", nullptr},
        {"empty text", "", nullptr},
        {"mark in the middle", " \xEF\xBB\xBF{}", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected.is_null())
            EXPECT_THROW(Project::ParseDocument(c.text), json::parse_error);
        else
            EXPECT_EQ(Project::ParseDocument(c.text), c.expected);
    }
}

// Arrays (or objects) depth levels deep around an empty innermost one.
std::string Nested(int depth, bool objects = false)
{
    // Every object but the innermost needs a key to hold the next one: Nested(3, true) gives
    // {"a":{"a":{}}}.
    std::string text;
    for (int level = 0; level < depth; ++level)
        text += objects ? (level + 1 < depth ? "{\"a\":" : "{") : "[";
    for (int level = 0; level < depth; ++level)
        text += objects ? "}" : "]";
    return text;
}

// "{}" padded with blanks to the given length.
std::string TextOfLength(std::size_t length)
{
    // The length must be at least 2, since the unsigned subtraction would wrap below that. A
    // length of 5 gives the braces and three blanks.
    return "{}" + std::string(length - 2, ' ');
}

TEST(ParseDocument, RefusesDocumentsBeyondTheBoundsOfAnyProject)
{
    const std::string kTooDeep = "the document is nested deeper than 256 levels";
    const std::string kTooLarge = "the project's text is larger than 64 MiB";
    // Both bounds are inclusive: 256 levels and exactly kTextLimit bytes still parse. The
    // outermost level counts too, so 256 arrays inside a member's array inside an object make 258
    // levels and are refused.
    const struct {
        const char* name;
        std::string text;
        std::string message; // empty: the text parses
    } cases[] = {
        {"arrays 256 deep", Nested(256), ""},
        {"objects 256 deep", Nested(256, true), ""},
        {"arrays 257 deep", Nested(257), kTooDeep},
        {"objects 257 deep", Nested(257, true), kTooDeep},
        {"100,000 deep", Nested(100'000), kTooDeep},
        {"deep in a member", "{\"notes\":[" + Nested(256) + "]}", kTooDeep},
        {"text of 64 MiB", TextOfLength(Project::kTextLimit), ""},
        {"text of 64 MiB and a byte", TextOfLength(Project::kTextLimit + 1), kTooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An accepted document is written out as well, because the JSON library's writer also
        // descends level by level.
        if (c.message.empty())
            EXPECT_NO_THROW(Project::SerializeDocument(Project::ParseDocument(c.text)));
        else
            EXPECT_EQ(ErrorOf([&] { Project::ParseDocument(c.text); }), c.message);
    }
}

TEST(ReleaseDocument, LeavesNullWhateverTheDocumentHeld)
{
    // Covers mixed nesting, both kinds at the depth limit, a flat array and a plain text, which
    // has no children to release.
    for (const std::string& text : {std::string(R"({"a":[1,{"b":[[],{}]}],"c":"d"})"), Nested(256), Nested(256, true),
                                    std::string("[1,2,3]"), std::string("\"text\"")}) {
        json document = Project::ParseDocument(text);
        Project::ReleaseDocument(document);
        EXPECT_TRUE(document.is_null()) << text;
    }
}

TEST(CycleWithinClip, ClampsTheStoredCycleToTheClipsCycles)
{
    // A cycle is ten fields, and the highest one allowed is the field count divided by ten,
    // rounded down: 109 fields give 10, 9 fields give 0. Negative cycles become 0. Ten times
    // 1,073,741,824 does not fit 32 bits, so the clamp cannot compare by multiplying the stored
    // cycle.
    const struct {
        int32_t stored;
        int fieldCount;
        int32_t cycle;
    } cases[] = {
        {0, 100, 0},           {10, 100, 10},       {11, 100, 10},         {1'073'741'824, 100, 10},
        {2'147'483'647, 109, 10}, {-1, 100, 0},     {-2'147'483'647 - 1, 100, 0}, {5, 0, 0},
        {3, 9, 0},             {1, 11, 1},          {2'147'483'647, 2'147'483'647, 214'748'364},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Project::CycleWithinClip(c.stored, c.fieldCount), c.cycle) << c.stored << " of " << c.fieldCount;
}

class StoredProjectTest : public ::testing::Test {
protected:
    ScratchFolder folder;
    // Built from the folder, so it has to be declared after it: members are initialised in the
    // order of their declaration.
    const std::string path = folder.Path("project.ivtc");

    // Overwrites the same file on each call, so every case is read from its own bytes alone.
    std::string OpenError(const std::string& bytes)
    {
        WriteBytes(path, bytes);
        return ErrorOf([&] { Project::ReadStoredProject(path); });
    }
};

TEST_F(StoredProjectTest, TakesTheCycleFromAnyNumberOrBoolean)
{
    // Fractions are cut toward zero (2.9 gives 2, -2.9 gives -2), and what lies beyond 32 bits
    // goes to the nearer end. 18446744073709551615 fits only an unsigned 64-bit number; taken as
    // signed it would turn into -1 instead of the upper end.
    const struct {
        const char* stored;
        int32_t cycle;
    } cases[] = {
        {"7", 7},           {"2.9", 2},         {"-2.9", -2},        {"true", 1},
        {"false", 0},       {"3.0", 3},         {"-4", -4},          {"1e12", 2147483647},
        {"-1e12", -2147483647 - 1}, {"18446744073709551615", 2147483647}, {"-9000000000", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The text is put together by hand so that the number stands in the file exactly as the
        // case spells it. The member x is unknown to the reader and has to survive.
        WriteBytes(path, Compressed("{" + JsonMember(kGarbageKey) + "{" + JsonMember(kActiveCycleKey) + c.stored + ","
                                    + JsonMember(kScriptFileKey) + R"("a.vpy"},"x":[1]})"));
        const Project::StoredProject project = Project::ReadStoredProject(path);
        EXPECT_EQ(project.activeCycle, c.cycle);
        EXPECT_EQ(project.scriptFile, "a.vpy");
        EXPECT_EQ(project.document["x"], json::array({1})) << "the document as the file held it";
    }
}

TEST_F(StoredProjectTest, ReportsEachWayTheFileCannotBeUsed)
{
    const std::string complete = json{{kGarbageKey, {{kActiveCycleKey, 1}, {kScriptFileKey, "a.vpy"}}}}.dump();
    const std::string file = Compressed(complete);
    // Missing members read as null, hence the messages about a type. Without any bookkeeping the
    // complaint is about the number, so the cycle is read before the script. A stream cut in half
    // still gives the text up to the cut, and it is the JSON parser that notices.
    const struct {
        const char* name;
        std::string bytes;
        std::string message; // a part of the message
    } cases[] = {
        {"cycle missing", Compressed(json{{kGarbageKey, {{kScriptFileKey, "a.vpy"}}}}.dump()),
            "type must be number, but is null"},
        {"cycle a string", Compressed(json{{kGarbageKey, {{kActiveCycleKey, "1"}, {kScriptFileKey, "a.vpy"}}}}.dump()),
            "type must be number, but is string"},
        {"no bookkeeping", Compressed(json{{kNotesKey, json::array()}}.dump()), "type must be number, but is null"},
        {"script missing", Compressed(json{{kGarbageKey, {{kActiveCycleKey, 1}}}}.dump()),
            "type must be string, but is null"},
        {"script a number", Compressed(json{{kGarbageKey, {{kActiveCycleKey, 1}, {kScriptFileKey, 5}}}}.dump()),
            "type must be string, but is number"},
        {"bookkeeping an array", Compressed(json{{kGarbageKey, json::array()}}.dump()),
            "cannot use operator[] with a string argument with array"},
        {"document an array", Compressed("[1]"), "cannot use operator[] with a string argument with array"},
        {"not JSON", Compressed("{" + JsonMember(kGarbageKey)), "parse error"},
        {"cut inside the JSON", file.substr(0, file.size() / 2), "parse error"},
        {"empty file", "", "parse error"},
        {"plain JSON", complete, "incorrect header check"},
        {"nested too deep", Compressed(Nested(100'000)), "the document is nested deeper than 256 levels"},
        {"text larger than 64 MiB", Compressed(TextOfLength(Project::kTextLimit + 1)),
         "the project's text is larger than 64 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The parts are compared, not whole messages, since the JSON library puts its own prefix
        // and position around them.
        EXPECT_TRUE(Contains(OpenError(c.bytes), c.message)) << OpenError(c.bytes);
    }
    EXPECT_EQ(ErrorOf([&] { Project::ReadStoredProject(folder.Path("missing.ivtc")); }), "No such file or directory");
}

TEST_F(StoredProjectTest, ReadsOnlyRegularFilesAndNeverWaitsForAWriter)
{
    // Opening a FIFO for reading normally blocks until a writer opens it, and none ever does here:
    // a reader that waited would hang the test.
    const std::string fifo = folder.Path("fifo.ivtc");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The other paths are the folder itself, a device that never ends and one that would pass for
    // an empty file.
    for (const std::string& notAFile : {fifo, folder.Path(""), std::string("/dev/zero"), std::string("/dev/null")}) {
        SCOPED_TRACE(notAFile);
        EXPECT_EQ(ErrorOf([&] { Project::ReadStoredProject(notAFile); }), "it is not a regular file");
    }
}

TEST_F(StoredProjectTest, OpensWhatTheReaderAcceptsBesideTheTool)
{
    const std::string text = json{{kGarbageKey, {{kActiveCycleKey, 4}, {kScriptFileKey, "a.vpy"}}}}.dump();
    const std::string file = Compressed(text);
    // The last four bytes of a zlib stream are its checksum. Without them the whole text still
    // comes out, so the file opens. The other case has a byte-order mark inside the compressed
    // text.
    for (const std::string& bytes : {Compressed("\xEF\xBB\xBF" + text), file.substr(0, file.size() - 4)}) {
        WriteBytes(path, bytes);
        EXPECT_EQ(Project::ReadStoredProject(path).activeCycle, 4);
    }
    // Bytes after the stream are no part of it: the file is refused rather than opened without them.
    WriteBytes(path, file + "junk");
    EXPECT_EQ(ErrorOf([&] { Project::ReadStoredProject(path); }), "there are bytes after the end of the compressed stream");
}

// Lowers the file-size limit for the duration of a test, with the signal that enforces it ignored so
// that a write past it fails with EFBIG instead of ending the process.
class FileSizeLimit {
public:
    // The limit holds for the whole process, so an object of this class should live only around
    // the write it is meant to stop.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_Previous);
        // The signal is ignored before the limit drops, so there is no moment in which a write
        // could end the process.
        m_PreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_Previous;
        // Only the soft limit changes. The hard one stays, because a process without privileges
        // could not raise it again afterwards.
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        // Restored in reverse: the limit goes up while the signal is still ignored.
        setrlimit(RLIMIT_FSIZE, &m_Previous);
        std::signal(SIGXFSZ, m_PreviousHandler);
    }
    // A copy would restore the limit a second time, perhaps in the middle of another one's life.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_Previous{};
    void (*m_PreviousHandler)(int) = SIG_DFL;
};

class AtomicWriteTest : public ::testing::Test {
protected:
    ScratchFolder folder;
    const std::string path = folder.Path("project.ivtc");
    const std::string oldContent = "the previous project";

    // Runs before each test, so every one of them starts with an earlier file that a failed write
    // could damage.
    void SetUp() override { WriteBytes(path, oldContent); }

    // Comparing the full list of names also catches a temporary file left under any name.
    void ExpectOldFileAloneAndNoTemporary()
    {
        EXPECT_EQ(ReadBytes(path), oldContent);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"project.ivtc"});
    }
};

TEST_F(AtomicWriteTest, ReplacesTheFileKeepingItsPermissions)
{
    // The new content arrives in another file that takes the old one's place, so the permissions
    // have to be carried over. They would otherwise be those of the temporary file.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    Project::WriteFileAtomically(path, "new bytes");
    EXPECT_EQ(ReadBytes(path), "new bytes");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"project.ivtc"});
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // The mask drops the file type, which st_mode holds beside the permission bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    // No earlier file to take permissions from and no bytes to write: both are allowed.
    const std::string created = folder.Path("new.ivtc");
    Project::WriteFileAtomically(created, "");
    EXPECT_EQ(ReadBytes(created), "");
}

TEST_F(AtomicWriteTest, SavesUnderTheLongestNameAFolderAllows)
{
    // 255 bytes is the usual limit of a file name on Linux. A temporary name made by adding to the
    // target's name would be too long, so it cannot be built that way.
    const std::string longest(255, 'n');
    Project::WriteFileAtomically(folder.Path(longest), "bytes");
    EXPECT_EQ(ReadBytes(folder.Path(longest)), "bytes");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{longest, "project.ivtc"}));
}

TEST_F(AtomicWriteTest, ReplacesTheFileALinkPointsToAndKeepsTheLink)
{
    const std::string link = folder.Path("link.ivtc");
    // The link's target is relative and is resolved from the link's own folder. Renaming a file
    // onto the link would replace the link itself, so the writer has to find the real file first.
    ASSERT_EQ(symlink("project.ivtc", link.c_str()), 0);
    Project::WriteFileAtomically(link, "through the link");
    EXPECT_EQ(ReadBytes(path), "through the link");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST_F(AtomicWriteTest, AWriteThatFailsMidwayLeavesTheOldFile)
{
    std::string message;
    {
        // The write of 10,000 bytes gets 100 bytes far and then fails. The block ends before the
        // checks, so they run with the normal limit back.
        const FileSizeLimit limit(100);
        message = ErrorOf([&] { Project::WriteFileAtomically(path, std::string(10'000, 'x')); });
    }
    EXPECT_EQ(message, "could not write the file: File too large");
    ExpectOldFileAloneAndNoTemporary();
}

TEST_F(AtomicWriteTest, AFolderAsTheTargetIsRefusedAndLeavesNoTemporaryFile)
{
    const std::string folderAsTarget = folder.Path("sub");
    ASSERT_EQ(mkdir(folderAsTarget.c_str(), 0755), 0);
    EXPECT_EQ(ErrorOf([&] { Project::WriteFileAtomically(folderAsTarget, "bytes"); }),
              "it is a folder, not a regular file: Fieldloom replaces only regular files; choose another file");
    // Removing a folder succeeds only if it is empty, which proves that no temporary file was left
    // inside. It also has to go before the next line, which expects the project alone.
    EXPECT_EQ(rmdir(folderAsTarget.c_str()), 0) << "the folder is still empty";
    ExpectOldFileAloneAndNoTemporary();
}

TEST_F(AtomicWriteTest, AMissingFolderIsReported)
{
    // The writer creates no folders, so the failure comes with the first step, the temporary file,
    // before the target is touched.
    EXPECT_EQ(ErrorOf([&] { Project::WriteFileAtomically(folder.Path("none/project.ivtc"), "bytes"); }),
              "could not create a temporary file in the folder: No such file or directory");
    ExpectOldFileAloneAndNoTemporary();
}

TEST_F(AtomicWriteTest, ADocumentThatCannotBeSerialisedLeavesTheOldFile)
{
    json document = Project::CreateDocument("clip.vpy");
    // The byte 0xC3 opens a two-byte character that "(" cannot continue. SetNote stores the text
    // unchecked, so the error appears only when the document is turned into text, which must
    // happen before the file is replaced.
    Project::SetNote(document, 0, "\xC3(");
    EXPECT_TRUE(Contains(ErrorOf([&] { Project::WriteProjectFile(path, document); }), "invalid UTF-8 byte"));
    ExpectOldFileAloneAndNoTemporary();
}

TEST_F(AtomicWriteTest, WritesTheCompressedCompactText)
{
    json document = Project::CreateDocument("clip.vpy");
    Project::AppendDefaultCadence(document, 0, 25);
    Project::ToggleSceneChange(document, 12);
    Project::RecordActiveCycle(document, 2);
    Project::WriteProjectFile(path, document);
    const std::string bytes = ReadBytes(path);
    // Checked against the serialised text first, because reading back alone would also pass if
    // writer and reader shared a different format.
    EXPECT_EQ(Project::DecompressString(bytes.data(), bytes.size(), Project::kDecompressionLimit),
              Project::SerializeDocument(document));
    EXPECT_EQ(Project::ReadProjectFile(path), document);
}

} // namespace
