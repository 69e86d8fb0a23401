// The core's maps: reads, writes and the errors of a wrong key, type or index.
#include "CoreFixture.h"

#include <cstring>

namespace {

using MapTest = CoreTest;
using MapDeathTest = CoreTest;

// Checks the map functions of the API by writing known values into a new map and comparing what
// comes back, including the codes of calls that must fail. Reads report through an error
// out-parameter, while writes answer 0 or 1, so both ways are covered. Node values add ownership:
// maps hold references, and the count of live nodes shows whether one is still held. The tests
// share no map, and each frees its own.
struct ReadCase {
    const char* what;
    const char* key;
    int index;
    int expectedError;
};

TEST_F(MapTest, ReadsReportTheErrorCodesOfTheRealCore)
{
    VSMap* map = vsapi->createMap();
    vsapi->mapSetInt(map, "count", 7, maReplace);
    vsapi->mapSetInt(map, "count", 9, maAppend);
    vsapi->mapSetFloat(map, "ratio", 0.5, maReplace);

    const ReadCase cases[] = {
        {"first element", "count", 0, peSuccess},  {"second element", "count", 1, peSuccess},
        {"past the end", "count", 2, peIndex},     {"negative index", "count", -1, peIndex},
        {"missing key", "absent", 0, peUnset},     {"float read as int", "ratio", 0, peType},
    };
    for (const ReadCase& c : cases) {
        // Starts at a value that is none of the expected codes, so a read that leaves it untouched
        // cannot pass.
        int error = -1;
        const int64_t value = vsapi->mapGetInt(map, c.key, c.index, &error);
        EXPECT_EQ(error, c.expectedError) << c.what;
        if (c.expectedError == peSuccess)
            EXPECT_EQ(value, c.index == 0 ? 7 : 9) << c.what;
        else
            EXPECT_EQ(value, 0) << c.what;
    }

    int error = -1;
    EXPECT_EQ(vsapi->mapGetData(map, "count", 0, &error), nullptr);
    EXPECT_EQ(error, peType);
    EXPECT_EQ(vsapi->mapGetNode(map, "ratio", 0, &error), nullptr);
    EXPECT_EQ(error, peType);

    vsapi->mapSetError(map, "Something: went wrong");
    EXPECT_STREQ(vsapi->mapGetError(map), "Something: went wrong");
    // Setting the error has emptied the map: "count" held 7 and 9, yet the read gives 0 with
    // peError and no key is left.
    EXPECT_EQ(vsapi->mapGetInt(map, "count", 0, &error), 0);
    EXPECT_EQ(error, peError);
    EXPECT_EQ(vsapi->mapNumKeys(map), 0);
    vsapi->freeMap(map);
}

TEST_F(MapTest, WritesReplaceAppendAndRefuseBadKeysOrMixedTypes)
{
    VSMap* map = vsapi->createMap();
    EXPECT_EQ(vsapi->mapSetInt(map, "value", 1, maAppend), 0);
    EXPECT_EQ(vsapi->mapSetInt(map, "value", 2, maAppend), 0);
    EXPECT_EQ(vsapi->mapNumElements(map, "value"), 2);
    EXPECT_EQ(vsapi->mapSetFloat(map, "value", 1.5, maAppend), 1) << "appending another type";
    // Replacing drops the two integers along with their type, so the count falls from 2 to 1
    // below.
    EXPECT_EQ(vsapi->mapSetFloat(map, "value", 1.5, maReplace), 0) << "replacing with another type";
    EXPECT_EQ(vsapi->mapGetType(map, "value"), ptFloat);
    EXPECT_EQ(vsapi->mapNumElements(map, "value"), 1);
    for (const char* badKey : {"", "1st", "with space", "dash-ed"})
        EXPECT_EQ(vsapi->mapSetInt(map, badKey, 1, maReplace), 1) << "key '" << badKey << "'";
    EXPECT_EQ(vsapi->mapNumElements(map, "missing"), -1);
    EXPECT_EQ(vsapi->mapGetType(map, "missing"), ptUnset);

    const int64_t values[] = {3, 4, 5};
    vsapi->mapSetIntArray(map, "array", values, 3);
    int error = 0;
    const int64_t* read = vsapi->mapGetIntArray(map, "array", &error);
    ASSERT_EQ(error, peSuccess);
    EXPECT_EQ(read[2], 5);
    EXPECT_EQ(vsapi->mapSetEmpty(map, "nothing", ptInt), 0);
    // An empty key is not a missing one: it has a type and counts 0 elements, where "missing"
    // above counts -1.
    EXPECT_EQ(vsapi->mapSetEmpty(map, "nothing", ptInt), 1) << "the key exists";
    EXPECT_EQ(vsapi->mapNumElements(map, "nothing"), 0);

    // Keys come in byte order, whatever the order of writing.
    ASSERT_EQ(vsapi->mapNumKeys(map), 3);
    // The order of writing was value, array, nothing; the refused keys left no entry behind, or
    // the count would exceed 3.
    EXPECT_STREQ(vsapi->mapGetKey(map, 0), "array");
    EXPECT_STREQ(vsapi->mapGetKey(map, 1), "nothing");
    EXPECT_STREQ(vsapi->mapGetKey(map, 2), "value");
    EXPECT_EQ(vsapi->mapDeleteKey(map, "array"), 1);
    EXPECT_EQ(vsapi->mapDeleteKey(map, "array"), 0);
    vsapi->freeMap(map);
}

TEST_F(MapTest, DataKeepsItsBytesSizeAndTypeHint)
{
    VSMap* map = vsapi->createMap();
    const char binary[] = {'a', '\0', 'b'};
    // A size of -1 has the length measured up to the terminator. In UTF-8 the é takes two bytes,
    // so these five letters have size 6.
    vsapi->mapSetData(map, "text", "héllo", -1, dtUtf8, maReplace);
    vsapi->mapSetData(map, "blob", binary, 3, dtBinary, maReplace);
    int error = 0;
    EXPECT_STREQ(vsapi->mapGetData(map, "text", 0, &error), "héllo");
    EXPECT_EQ(vsapi->mapGetDataSize(map, "text", 0, &error), 6);
    EXPECT_EQ(vsapi->mapGetDataTypeHint(map, "text", 0, &error), dtUtf8);
    EXPECT_EQ(vsapi->mapGetDataSize(map, "blob", 0, &error), 3);
    // Compared by size, since a string comparison would stop at the NUL after 'a' and miss the
    // 'b'.
    EXPECT_EQ(std::memcmp(vsapi->mapGetData(map, "blob", 0, &error), binary, 3), 0);
    EXPECT_EQ(vsapi->mapGetDataTypeHint(map, "blob", 0, &error), dtBinary);
    EXPECT_EQ(error, peSuccess);
    vsapi->freeMap(map);
}

TEST_F(MapTest, NodesInMapsHoldReferences)
{
    VSNode* clip = BlankClip(pfGray8, 16, 16, 1);
    VSMap* map = vsapi->createMap();
    vsapi->mapSetNode(map, "clip", clip, maReplace); // a reference of its own
    VSMap* copy = vsapi->createMap();
    vsapi->copyMap(map, copy);
    vsapi->freeMap(map);
    vsapi->freeNode(clip);
    EXPECT_EQ(MiniCoreTesting::Live().nodes, 1) << "the copy still holds the node";

    // mapGetNode hands out a new reference, which must be either freed or consumed.
    VSNode* again = vsapi->mapGetNode(copy, "clip", 0, nullptr);
    vsapi->mapConsumeNode(copy, "clip", again, maAppend); // takes over the caller's reference
    EXPECT_EQ(vsapi->mapNumElements(copy, "clip"), 2);
    // Freeing this one after the refused call would release it twice.
    VSNode* refused = vsapi->mapGetNode(copy, "clip", 0, nullptr);
    EXPECT_EQ(vsapi->mapConsumeNode(copy, "bad key", refused, maAppend), 1); // consumed even so
    vsapi->freeMap(copy);
}

TEST_F(MapDeathTest, AReadThatFailsWithoutAnErrorPointerAbortsWithTheRealMessage)
{
    // This style starts the test program anew for the dying statement instead of continuing in a
    // bare fork, which is unreliable once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    VSMap* map = vsapi->createMap();
    EXPECT_DEATH(vsapi->mapGetNode(map, "clip", 0, nullptr),
                 "Property read unsuccessful due to missing key but no error output: clip");
    // The abort above happened in a child process, so the map is still intact here.
    vsapi->mapSetError(map, "BlankClip: invalid width");
    EXPECT_DEATH(vsapi->mapGetNode(map, "clip", 0, nullptr),
                 "Property read unsuccessful on map with error set but no error output: clip");
    vsapi->freeMap(map);
}

} // namespace
