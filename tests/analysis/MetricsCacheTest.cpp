// The metrics cache: what it keeps comes back exactly; a changed script, another clip, a damaged file
// or damaged values are never trusted, and each says why.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "analysis/MetricsCache.h"
#include "tests/project/TestFiles.h"
#include "tests/rig/ScratchFolder.h"

namespace {

using Analysis::CacheKey;
using Analysis::FieldMeasure;

// Googletest builds a new fixture for each test, so each starts with its own folder and a freshly
// written script, and what one test does to its files does not reach the next. Key() works from
// the script as it stands at the moment of the call: a test that edits the script must call Key()
// again afterwards to get the key of the edited one.
class MetricsCacheTest : public testing::Test {
public: // the cases of the table change the fixture's files
    void SetUp() override { TestFiles::WriteBytes(m_Script, "clip frames=10\noutput\n"); }

    // The defaults describe the clip that m_Measures belongs to, four fields, so a test names only
    // what it wants to differ. A default argument cannot name a non-static member, which is why
    // script falls back to m_Script inside the body when it is empty.
    CacheKey Key(int fieldCount = 4, const std::string& format = "YUV420P8 720x240",
                 std::optional<bool> assumedTopFieldFirst = std::nullopt, const std::string& script = "") const
    {
        std::string error;
        const auto key = Analysis::KeyOfScript(script.empty() ? m_Script : script, fieldCount, format, assumedTopFieldFirst, error);
        // An ASSERT cannot be used in a function that returns a value. A failure is therefore
        // recorded with its error text, and the default key below lets the test run on.
        EXPECT_TRUE(key) << error;
        return key.value_or(CacheKey{});
    }

    // The last field is not measured and only the third has a local difference, so both kinds of
    // record pass through the cache.
    const std::vector<FieldMeasure> m_Measures{
        {-1, 0.125, -1, true}, {0.125, 0.5, -1, true}, {0.5, 0, 0.03125, true, 0.25}, {0, 0, 0, false}};
    // Must stay above the two paths: members are initialised in the order of declaration, and both
    // paths are built from this folder.
    TestRig::ScratchFolder m_Folder;
    const std::string m_Script = m_Folder.Path("film.vpy");
    const std::string m_Cache = m_Folder.Path("film.ivtc.metrics");
};

TEST_F(MetricsCacheTest, KeepsTheMeasuresExactly)
{
    Analysis::WriteCache(m_Cache, Key(), m_Measures);
    const Analysis::CacheRead read = Analysis::ReadCache(m_Cache, Key());
    EXPECT_EQ(read.message, "");
    ASSERT_EQ(read.measures.size(), m_Measures.size());
    for (std::size_t f = 0; f < m_Measures.size(); ++f) {
        EXPECT_EQ(read.measures[f].measured, m_Measures[f].measured);
        // The values of a field that was not measured mean nothing, so only its flag has to
        // survive.
        if (m_Measures[f].measured) {
            EXPECT_EQ(read.measures[f].combPrevious, m_Measures[f].combPrevious);
            EXPECT_EQ(read.measures[f].combNext, m_Measures[f].combNext);
            EXPECT_EQ(read.measures[f].diff, m_Measures[f].diff);
            EXPECT_EQ(read.measures[f].localDiff, m_Measures[f].localDiff);
        }
    }
    EXPECT_EQ(Analysis::ReadCache(m_Folder.Path("absent.metrics"), Key()).message, "");
}

// A cache as an older version wrote it: the header of this one with the version changed, each field's
// record without the local difference (its flag and three values), then, from version 3 on, the
// output combs as this version writes them.
std::string OlderCache(const std::string& current, std::size_t fields, char version)
{
    // The header is one line of text and the binary records start right after its line end. The
    // first line end is the right one to look for, although the records may hold such bytes too.
    const std::size_t headerEnd = current.find('\n');
    std::string bytes = current.substr(0, headerEnd + 1);
    const std::size_t at = bytes.find("\"fieldloom_metrics\":4");
    EXPECT_NE(at, std::string::npos);
    // The position found is that of the opening quote, so the length of the quoted name and its
    // colon is added to land on the digit. One digit replaces another, so the header keeps its
    // length.
    bytes[at + std::string("\"fieldloom_metrics\":").size()] = version;
    // One flag byte and four doubles: 33 bytes with doubles of eight. The local difference comes
    // last, so copying the first 25 bytes of each record drops just that, and four fields shrink
    // from 132 bytes to 100.
    constexpr std::size_t kRecord = 1 + 4 * sizeof(double);
    for (std::size_t f = 0; f < fields; ++f)
        bytes += current.substr(headerEnd + 1 + f * kRecord, kRecord - sizeof(double));
    if (version >= '3')
        bytes += current.substr(headerEnd + 1 + fields * kRecord);
    return bytes;
}

TEST_F(MetricsCacheTest, KeepsTheOutputCombsAndMeasuresACacheFromBeforeLocalDifferencesAgain)
{
    // The length is given because a string built from the bare literal would end at its leading
    // zero byte; keys are bytes, not text. The values 0 and 1 are both kept, so the ends of the
    // range count as valid.
    const Analysis::OutputCombCache combs{{std::string("\0\1\2", 3), 0.25}, {"frame 26", 1.0}, {"", 0.0}};
    Analysis::WriteCache(m_Cache, Key(), m_Measures, combs);
    Analysis::CacheRead read = Analysis::ReadCache(m_Cache, Key());
    EXPECT_EQ(read.message, "");
    EXPECT_EQ(read.outputCombs, combs);
    EXPECT_EQ(read.measures.size(), m_Measures.size());

    // Caches written before the local differences were measured: version 3 with output combs, version 2
    // (before the output combs were kept) without. Their output combs stay, their fields are measured
    // again; a record of the old size is what they must have.
    const std::string current = TestFiles::ReadBytes(m_Cache);
    const std::string again = "The metrics cache \"" + m_Cache
        + "\" was written before local differences were measured; the clip is measured again";
    const struct {
        char version;
        Analysis::OutputCombCache combs;
    } olderCaches[] = {{'3', combs}, {'2', {}}};
    for (const auto& older : olderCaches) {
        std::string bytes = OlderCache(current, m_Measures.size(), older.version);
        if (older.version == '2') {
            const std::size_t headerEnd = bytes.find('\n');
            bytes = bytes.substr(0, headerEnd + 1 + m_Measures.size() * (1 + 3 * sizeof(double)));
        }
        TestFiles::WriteBytes(m_Cache, bytes);
        read = Analysis::ReadCache(m_Cache, Key());
        EXPECT_EQ(read.message, again) << older.version;
        EXPECT_TRUE(read.measures.empty()) << older.version;
        EXPECT_EQ(read.outputCombs, older.combs) << older.version;

        // Eight bytes too many, the size of one double. An old version number does not excuse a
        // wrong length: the file is then reported as damaged, not as merely old.
        TestFiles::WriteBytes(m_Cache, bytes + "12345678");
        EXPECT_EQ(Analysis::ReadCache(m_Cache, Key()).message,
                  "The metrics cache \"" + m_Cache + "\" is damaged (wrong length); the clip is measured again")
            << older.version;
    }

    // A damaged comb is left out, the rest kept.
    Analysis::WriteCache(m_Cache, Key(), m_Measures, {{"a", 0.5}, {"b", std::nan("")}, {"c", 2.0}});
    // Neither NaN nor 2.0 is a comb the cache accepts. The file's length is right, so the two are
    // dropped one by one and counted in the message.
    read = Analysis::ReadCache(m_Cache, Key());
    EXPECT_EQ(read.outputCombs, (Analysis::OutputCombCache{{"a", 0.5}}));
    EXPECT_EQ(read.message,
              "The metrics cache \"" + m_Cache + "\" held 2 damaged output combs; those frames are measured again");
}

TEST_F(MetricsCacheTest, AnythingElseIsNotTrusted)
{
    struct Case {
        const char* name;
        // The table's lambdas get the fixture as an argument and reach its members through a base
        // class reference, which C++ allows only for public members.
        std::function<CacheKey(MetricsCacheTest&)> change; // returns the key to read with afterwards
        const char* message;
    };
    const Case cases[] = {
        {"the script was edited",
         [](MetricsCacheTest& t) {
             // The new text is exactly as long as the old, so the size of the script alone could
             // not give the edit away.
             TestFiles::WriteBytes(t.m_Script, "clip frames=12\noutput\n");
             return t.Key();
         },
         "is for another version of the script or clip"},
        {"the script was touched",
         [](MetricsCacheTest& t) {
             // The contents stay as they were, so the key has to take in the time of the last
             // write as well.
             std::filesystem::last_write_time(t.m_Script, std::filesystem::last_write_time(t.m_Script)
                                                              + std::chrono::seconds(5));
             return t.Key();
         },
         "is for another version of the script or clip"},
        {"another field count", [](MetricsCacheTest& t) { return t.Key(6); },
         "is for another version of the script or clip"},
        {"another format", [](MetricsCacheTest& t) { return t.Key(4, "YUV420P10 720x240"); },
         "is for another version of the script or clip"},
        {"split in an assumed order", [](MetricsCacheTest& t) { return t.Key(4, "YUV420P8 720x240", true); },
         "is for another version of the script or clip"},
        {"a truncated file",
         [](MetricsCacheTest& t) {
             const std::string bytes = TestFiles::ReadBytes(t.m_Cache);
             TestFiles::WriteBytes(t.m_Cache, bytes.substr(0, bytes.size() - 3));
             return t.Key();
         },
         "is damaged (wrong length)"},
        {"output combs cut short",
         [](MetricsCacheTest& t) {
             // The cache written by the loop below has no output combs, so this case writes its
             // own with one before cutting into it.
             Analysis::WriteCache(t.m_Cache, t.Key(), t.m_Measures, {{"frame", 0.5}});
             const std::string bytes = TestFiles::ReadBytes(t.m_Cache);
             TestFiles::WriteBytes(t.m_Cache, bytes.substr(0, bytes.size() - 1));
             return t.Key();
         },
         "is damaged (wrong length)"},
        {"more output combs than it holds",
         [](MetricsCacheTest& t) {
             Analysis::WriteCache(t.m_Cache, t.Key(), t.m_Measures, {{"frame", 0.5}});
             TestFiles::WriteBytes(t.m_Cache, TestFiles::ReadBytes(t.m_Cache) + "x");
             return t.Key();
         },
         "is damaged (wrong length)"},
        {"not a cache at all",
         [](MetricsCacheTest& t) {
             // These bytes do contain a line end, so there is a first line to read, but it is no
             // header. The message then gives no wrong length as the reason.
             TestFiles::WriteBytes(t.m_Cache, "\x89PNG\r\n");
             return t.Key();
         },
         "is damaged"},
    };
    for (const Case& test : cases) {
        // Every case starts from an intact cache. The script is not put back between cases, but
        // Key() is taken anew here, so the cache matches whatever the earlier cases left and only
        // this case's change can make it fail.
        Analysis::WriteCache(m_Cache, Key(), m_Measures);
        const CacheKey key = test.change(*this);
        const Analysis::CacheRead read = Analysis::ReadCache(m_Cache, key);
        EXPECT_TRUE(read.measures.empty()) << test.name;
        EXPECT_EQ(read.message, "The metrics cache \"" + m_Cache + "\" " + test.message + "; the clip is measured again")
            << test.name;
    }
}

TEST_F(MetricsCacheTest, DamagedValuesAreDroppedWithAMessage)
{
    // The file is well formed and its key matches, so only the values themselves can be at fault.
    // Each bad value costs its own field alone; compare a wrong length, which costs the whole
    // cache.
    std::vector<FieldMeasure> damaged = m_Measures;
    damaged[1].combNext = std::nan("");
    damaged[2].diff = 7;
    damaged.push_back({0, 0, 0.25, true, -0.5}); // a local difference below zero that is not "none"
    Analysis::WriteCache(m_Cache, Key(5), damaged);
    const Analysis::CacheRead read = Analysis::ReadCache(m_Cache, Key(5));
    ASSERT_EQ(read.measures.size(), 5u);
    EXPECT_TRUE(read.measures[0].measured);
    EXPECT_FALSE(read.measures[1].measured);
    EXPECT_FALSE(read.measures[2].measured);
    EXPECT_FALSE(read.measures[4].measured);
    // Three of the five fields are damaged. The fourth was never measured and is not counted.
    EXPECT_EQ(read.message,
              "The metrics cache \"" + m_Cache + "\" held 3 damaged values; those fields are measured again");
}

// One cache per clip, whatever its project is called or wherever it is saved: the name follows the
// script and how its clip was split, and an edit of the script replaces the old cache.
TEST_F(MetricsCacheTest, EveryClipHasOneCacheInTheUsersCacheFolder)
{
    const char* old = std::getenv("XDG_CACHE_HOME");
    // The text is copied before the variable is changed, since setenv may invalidate what getenv
    // returned. Afterwards the old pointer only tells whether the variable was set at all, which
    // decides between restoring and unsetting it. The checks below are EXPECTs, so a failed one
    // does not return before that happens.
    const std::string saved = old ? old : "";
    ::setenv("XDG_CACHE_HOME", m_Folder.Path("cache").c_str(), 1);
    // Asked for only once the variable points into the scratch folder, so that the test does not
    // write to the user's real cache.
    const std::string path = Analysis::CachePath(Key());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(m_Folder.Path("cache")) / "fieldloom");
    EXPECT_EQ(path, Analysis::CachePath(Key())); // the same name every time
    Analysis::WriteCache(path, Key(), m_Measures); // the folder is made
    EXPECT_EQ(Analysis::ReadCache(path, Key()).measures.size(), 4u);

    // The same text as the first script, so only the script's path can tell the two apart.
    TestFiles::WriteBytes(m_Folder.Path("other.vpy"), "clip frames=10\noutput\n");
    const struct {
        const char* name;
        CacheKey key;
    } others[] = {
        {"another script", Key(4, "YUV420P8 720x240", std::nullopt, m_Folder.Path("other.vpy"))},
        {"another field count", Key(6)},
        {"another format", Key(4, "YUV420P10 720x240")},
        {"assumed top field first", Key(4, "YUV420P8 720x240", true)},
        {"assumed bottom field first", Key(4, "YUV420P8 720x240", false)},
    };
    for (const auto& other : others) {
        EXPECT_NE(Analysis::CachePath(other.key), path) << other.name;
        // Each key is also held against the others, not just against the first path. This shows
        // that no assumption, top field first and bottom field first give three different names.
        for (const auto& another : others) {
            if (&another != &other) {
                EXPECT_NE(Analysis::CachePath(other.key), Analysis::CachePath(another.key)) << other.name << ", " << another.name;
            }
        }
    }

    // The edit changes the key, so the old contents would be refused, but not the name. The next
    // write then lands on the same file and stale caches do not pile up.
    TestFiles::WriteBytes(m_Script, "clip frames=12\noutput\n");
    EXPECT_EQ(Analysis::CachePath(Key()), path) << "an edited script's cache replaces the old one";
    if (old)
        ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}

} // namespace
