// Opening and saving from the workspace: what a failure reports and what it leaves, and what a save
// writes.
#include <cstdlib>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <sys/stat.h>

#include "project/FieldOrder.h"
#include "project/Compression.h"
#include "project/ProjectDocument.h"
#include "project/ProjectFile.h"
#include "diagnostics/Diagnostics.h"
#include "project/Schema.h"
#include "project/ScriptLocation.h"
#include "tests/project/TestFiles.h"
#include "tests/rig/ScratchFolder.h"
#include "workspace/ExampleLayer.h"

using namespace Schema;

namespace {

using nlohmann::json;
using TestFiles::JsonMember;
using TestFiles::ReadBytes;
using TestFiles::WriteBytes;

// Expectations compare the inflated text, so they do not depend on the exact bytes the compressor
// produces.
std::string Inflated(const std::string& bytes)
{
    return Project::DecompressString(bytes.data(), bytes.size(), Project::kDecompressionLimit);
}

// Lets a test put any text into a project file, including documents that SaveProject would not
// write.
std::string Compressed(const std::string& text)
{
    return Project::CompressString(text.data(), text.size(), -1);
}

// Each test gets a fresh folder and layer. Members are destroyed in reverse order, so the layer
// goes before the folder that holds its files.
class ProjectFileCommandsTest : public ::testing::Test {
protected:
    TestRig::ScratchFolder folder;
    std::unique_ptr<ExampleLayer> layer = std::make_unique<ExampleLayer>();
    // Needs folder declared above it, since members are initialized in that order. This is only a
    // path: no file exists there until a test saves.
    const std::string currentPath = folder.Path("current.ivtc");
    // The document as SetUp left it, kept apart from the layer's copy so that a later change to
    // m_Project shows up in a comparison.
    json currentDocument;

    // A workspace with a project open, as after New and some edits.
    void SetUp() override
    {
        // The state folder lies outside the test's own folder; the tests that list folder.Names()
        // expect project files there and nothing else.
        setenv("XDG_STATE_HOME", (::testing::TempDir() + "fieldloom-file-commands-state").c_str(), 1);
        currentDocument = Project::CreateDocument("current.vpy");
        Project::AppendDefaultCadence(currentDocument, 0, 30);
        Project::ToggleSceneChange(currentDocument, 20);
        // The members are set directly rather than through OpenProject, so no file and no script
        // is needed.
        layer->m_ProjectPath = currentPath;
        layer->m_Project = currentDocument;
        // Not zero, so that a reset of the cycle would be noticed. The document does not hold this
        // value yet; a save puts it there.
        layer->m_ActiveCycle = 2;
    }

    // Holds only against the values from SetUp, so a test that changes the path, the document or
    // the cycle itself cannot use it.
    void ExpectWorkspaceUnchanged()
    {
        EXPECT_EQ(layer->m_ProjectPath, currentPath);
        EXPECT_EQ(layer->m_Project, currentDocument);
        EXPECT_EQ(layer->m_ActiveCycle, 2);
    }
};

// The workspace is not set up again between cases, so whatever one failed open changed would also
// show in the cases after it.
TEST_F(ProjectFileCommandsTest, AFailedOpenReportsOneLineAndChangesNothing)
{
    const std::string file = Compressed(json{{kGarbageKey, {{kActiveCycleKey, 1}, {kScriptFileKey, "a.vpy"}}}}.dump());
    // The two oversized cases are well formed apart from their size: the brackets balance, and
    // "{}" followed by kTextLimit spaces is valid JSON two bytes over the limit. Only the depth
    // check and the size check can refuse them.
    const struct {
        const char* name;
        std::string bytes; // written as the file unless empty
        std::string message; // the start of the message
    } cases[] = {
        {"missing file", "", "No such file or directory"},
        {"gzip or other data", "\x1F\x8B\x08\x00", "incorrect header check"},
        {"cut inside the JSON", file.substr(0, file.size() / 2), "[json.exception.parse_error.101] parse error at line 1"},
        {"cycle missing", Compressed(json{{kGarbageKey, {{kScriptFileKey, "a.vpy"}}}}.dump()),
         "[json.exception.type_error.302] type must be number, but is null"},
        {"script a number", Compressed(json{{kGarbageKey, {{kActiveCycleKey, 1}, {kScriptFileKey, 1}}}}.dump()),
         "[json.exception.type_error.302] type must be string, but is number"},
        {"nested too deep", Compressed(std::string(100'000, '[') + std::string(100'000, ']')),
         "the document is nested deeper than 256 levels"},
        {"text too large", Compressed("{}" + std::string(Project::kTextLimit, ' ')),
         "the project's text is larger than 64 MiB"},
        {"a folder", "", "it is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(std::string(c.name) + ".ivtc");
        // "missing file" also has empty bytes and takes neither branch, so nothing exists at its
        // path when it is opened.
        if (std::string(c.name) == "a folder")
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        else if (!c.bytes.empty())
            WriteBytes(path, c.bytes);
        layer->OpenProject(path);
        const std::string expected = "Could not open project " + path + ": " + c.message;
        // Only the start is compared, because the libraries may add details such as a column.
        // substr shortens its count to the text there is, so a shorter message fails the
        // comparison instead of throwing.
        EXPECT_EQ(Diagnostics::LastMessage().substr(0, expected.size()), expected);
        ExpectWorkspaceUnchanged();
    }
}

TEST_F(ProjectFileCommandsTest, SaveWritesTheDocumentWithTheActiveCycle)
{
    layer->SaveProject();
    json expected = currentDocument;
    // 2 is the layer's cycle from SetUp; the save copies it from the member into the document.
    expected[kGarbageKey][kActiveCycleKey] = 2;
    // Beside the script's path as given, the one relative to the project's folder.
    expected[kGarbageKey][kScriptFileRelativeKey] = Project::RelativeScriptPath("current.vpy", currentPath);
    EXPECT_EQ(layer->m_Project, expected) << "the document in memory holds the cycle too";
    EXPECT_EQ(Inflated(ReadBytes(currentPath)), Project::SerializeDocument(expected));
    // A save goes through a temporary file in the same folder, so this also checks that none is
    // left behind.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"current.ivtc"});

    // What the tool does not know is kept and written back.
    layer->m_Project["unknown"] = {{"kept", true}};
    // Past the document's 30 fields, which make cycles 0 to 2: the save stores the number as it
    // is.
    layer->m_ActiveCycle = 5;
    layer->SaveProject();
    EXPECT_EQ(Project::ReadProjectFile(currentPath)["unknown"], json({{"kept", true}}));
    EXPECT_EQ(Project::ReadProjectFile(currentPath)[kGarbageKey][kActiveCycleKey], 5);
}

TEST_F(ProjectFileCommandsTest, SaveWithoutAPathWritesNothing)
{
    layer->m_ProjectPath.clear();
    layer->SaveProject();
    EXPECT_TRUE(folder.Names().empty());
    // currentDocument has no active cycle, so equality also shows that the save returned before
    // storing one in memory.
    EXPECT_EQ(layer->m_Project, currentDocument);
}

TEST_F(ProjectFileCommandsTest, SaveWithoutAProjectWritesOnlyTheBookkeeping)
{
    // Indexing a null json by key turns it into an object, which is how the save can still store
    // the cycle. There is no script path here, so no relative one is expected either.
    layer->m_Project = nullptr;
    layer->SaveProject();
    EXPECT_EQ(Inflated(ReadBytes(currentPath)), (json{{kGarbageKey, {{kActiveCycleKey, 2}}}}.dump()));
}

TEST_F(ProjectFileCommandsTest, ASaveThatFailsReportsAndKeepsTheOldFile)
{
    layer->SaveProject();
    const std::string saved = ReadBytes(currentPath);
    // The byte FF never occurs in UTF-8, so the json library throws while turning the document
    // into text, before the file on disk is replaced.
    Project::SetNote(layer->m_Project, 3, "\xFF");
    layer->SaveProject();
    EXPECT_EQ(Diagnostics::LastMessage(),
              "Could not save project " + currentPath +
                  ": [json.exception.type_error.316] invalid UTF-8 byte at index 0: 0xFF");
    EXPECT_EQ(ReadBytes(currentPath), saved);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"current.ivtc"});

    layer->m_ProjectPath = folder.Path("no folder/x.ivtc");
    // A valid note again, so that this save gets past the serialization and fails on the folder
    // that does not exist.
    Project::SetNote(layer->m_Project, 3, "A");
    layer->SaveProject();
    EXPECT_EQ(Diagnostics::LastMessage(), "Could not save project " + layer->m_ProjectPath +
                                              ": could not create a temporary file in the folder: No such file or "
                                              "directory");
}

TEST_F(ProjectFileCommandsTest, AnOpenTakesThePathTheDocumentAndTheCycleAsStored)
{
    // The script cannot be loaded, which the load reports; the project is open all the same.
    WriteBytes(folder.Path("broken.vpy"), "raise the clip is gone\n");
    const std::string text = json{{kActionsKey, json::array({1, "x"})},
                                  {kGarbageKey, {{kActiveCycleKey, 2.9}, {kScriptFileKey, folder.Path("broken.vpy")}}},
                                  {"unknown", 1}}
                                 .dump();
    const std::string path = folder.Path("stored.ivtc");
    WriteBytes(path, Compressed(text));
    layer->OpenProject(path);
    EXPECT_EQ(layer->m_ProjectPath, path);
    // The document stays as stored, with the "x" among the actions, the cycle 2.9 and the unknown
    // key; only the layer's own cycle is converted.
    EXPECT_EQ(layer->m_Project, json::parse(text));
    // 2.9 loses its fraction and becomes 2.
    EXPECT_EQ(layer->m_ActiveCycle, 2);
}

TEST_F(ProjectFileCommandsTest, AnOpenClampsTheStoredCycleToTheClip)
{
    // 24 fields: cycles 0 to 2.
    const std::string script = folder.Path("clip.vpy");
    // Twelve frames give 24 fields, and a cycle is ten fields: 0 to 9, 10 to 19, and a short last
    // one of 20 to 23.
    WriteBytes(script, "clip width=16 height=8 frames=12 field_order=tff\noutput\n");
    const struct {
        // JSON text rather than a number, so that 1e300 reaches the parser as written. It fits no
        // integer type, so the limit has to be applied before the conversion to int32_t.
        const char* stored;
        int32_t cycle;
    } cases[] = {{"1", 1}, {"2", 2}, {"3", 2}, {"1073741824", 2}, {"-5", 0}, {"1e300", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string path = folder.Path("cycle.ivtc");
        WriteBytes(path, Compressed("{" + JsonMember(kGarbageKey) + "{" + JsonMember(kActiveCycleKey) + c.stored + ","
                                    + JsonMember(kScriptFileKey) + "\"" + script + "\"}}"));
        layer->OpenProject(path);
        // Without the loaded clip there is no range to clamp to, so the cycle is checked only once
        // the field count is right.
        ASSERT_EQ(layer->m_FieldCount, 24);
        EXPECT_EQ(layer->m_ActiveCycle, c.cycle);
    }
}

TEST_F(ProjectFileCommandsTest, AnOpenFillsTheFieldsAClipHasGainedAndSaysHowMany)
{
    // Twelve frames split into 24 fields; the project was made for fewer, and one entry is broken.
    const std::string script = folder.Path("grown.vpy");
    WriteBytes(script, "clip width=16 height=8 frames=12 field_order=tff\noutput\n");
    json stored = Project::CreateDocument(script);
    Project::AppendDefaultCadence(stored, 0, 20);
    json& actions = stored[kActionsKey];
    // Leaves 10 action codes beside 20 notes. For 24 fields that makes 24 - 10 = 14 codes and 24 -
    // 20 = 4 notes to fill, the two counts in the message.
    actions.erase(actions.begin() + 10, actions.end());
    // Entry 3 is among the ten kept, so it is present but of the wrong type and does not count as
    // missing.
    stored[kActionsKey][3] = "broken";
    stored[kGarbageKey][kActiveCycleKey] = 1;
    const std::string path = folder.Path("grown.ivtc");
    WriteBytes(path, Compressed(Project::SerializeDocument(stored)));

    // The capture must start before the open and end before the checks, or the message would be
    // missed.
    testing::internal::CaptureStderr();
    layer->OpenProject(path);
    const std::string diagnostics = testing::internal::GetCapturedStderr();

    ASSERT_EQ(layer->m_FieldCount, 24);
    EXPECT_NE(diagnostics.find("Project " + path +
                               ": the clip has 24 fields; filled 14 missing action codes and 4 missing notes with "
                               "the default cadence\n"),
              std::string::npos)
        << diagnostics;
    json expected = stored;
    Project::FillMissingFields(expected, 24);
    // 24 fields, top field first, as the script's field_order=tff states.
    Project::RecordClip(expected, 24, true);
    EXPECT_EQ(layer->m_Project, expected);
    EXPECT_EQ(layer->m_Project[kActionsKey][3], "broken") << "entries of the wrong type stay";
    // A literal value, because expected was filled by FillMissingFields too and would share a
    // mistake in it.
    EXPECT_EQ(layer->m_Project[kActionsKey][23], 3) << "the cadence at 23 mod 10";
}

} // namespace
