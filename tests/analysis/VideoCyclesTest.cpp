// The video classification over plain measures: video of 60 fields and of 30 pictures a second,
// slow or combing, against film whose cadence two cycles hide, dark lossy film, stills and cuts.
#include "analysis/VideoCycles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Analysis::VideoFieldEvidence;

constexpr int kCycle = 10;

// The film frame of each field of a 2:3 cadence: two, three, two and three fields a frame.
int FilmFrameOf(int field)
{
    static constexpr int kFrameAt[kCycle] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 3};
    return field / kCycle * 4 + kFrameAt[field % kCycle];
}

// What a field's diff, its weave with the next and its most changed block's diff are, given the
// field.
struct FieldValues {
    double diff;
    double weaveComb;
    double localDiff = -1;
};
using Maker = std::function<FieldValues(int field)>;

// The evidence of count fields, each field's difference also read against its frame's, as the
// cadence scorer gives it.
std::vector<VideoFieldEvidence> Evidence(int count, const Maker& make)
{
    std::vector<VideoFieldEvidence> fields(static_cast<std::size_t>(count));
    for (int f = 0; f < count; ++f) {
        const FieldValues values = make(f);
        fields[static_cast<std::size_t>(f)] = {true, values.weaveComb, f < 2 ? -1 : values.diff, -1,
                                                f < 2 ? -1 : values.localDiff};
    }
    for (int f = 0; f < count; ++f) {
        const double own = fields[static_cast<std::size_t>(f)].diff;
        const int partner = f ^ 1;
        const double other = partner < count ? fields[static_cast<std::size_t>(partner)].diff : -1;
        if (own >= 0 && other >= 0)
            fields[static_cast<std::size_t>(f)].frameRelativeDiff = own + other < 1e-5 ? 0 : 2 * own / (own + other);
    }
    return fields;
}

// Film: a repeat differs from its twin by repeatDiff, other fields by motionDiff; weaves of one film
// frame comb rightComb, of two wrongComb.
Maker Film(double motionDiff, double repeatDiff, double rightComb, double wrongComb)
{
    return [=](int f) {
        const bool repeat = f >= 2 && FilmFrameOf(f) == FilmFrameOf(f - 2);
        const bool rightWeave = FilmFrameOf(f) == FilmFrameOf(f + 1);
        return FieldValues{repeat ? repeatDiff : motionDiff, rightWeave ? rightComb : wrongComb};
    };
}

// Film under a part that changes in its own way: its most changed block differs by repeatLocal in a
// repeat, by movingLocal in a field of a new film frame.
Maker WithParts(const Maker& film, double repeatLocal, double movingLocal)
{
    return [=](int f) {
        FieldValues values = film(f);
        values.localDiff = f >= 2 && FilmFrameOf(f) == FilmFrameOf(f - 2) ? repeatLocal : movingLocal;
        return values;
    };
}

// A caption crawling over a film pan: its band combs in every weave (0.06 of the blocks) and changes
// its blocks by half the sample range in every field, the film's repeats included, whose whole field
// then differs by a third of a moving one (by more on a lossy encode, repeatDiff).
Maker Crawl(double repeatDiff)
{
    return WithParts(Film(0.024, repeatDiff, 0.06, 0.3), 0.45, 0.5);
}

// Video of 60 fields a second: every field a new moment.
Maker Video60(double diff, double comb)
{
    return [=](int) { return FieldValues{diff, comb}; };
}

// Video of 30 pictures a second: the two fields of a picture weave cleanly.
Maker Video30(double diff, double comb)
{
    return [=](int f) { return FieldValues{diff, f % 2 == 0 ? 0 : comb}; };
}

// A slow pan on a DVD: over the clip the repeats differ by 60 % of a moving field, but in cycles
// hidden and hidden + 1 the encoder's noise makes them differ as much as the others, and every weave
// combs alike.
Maker HiddenCadence(int hidden)
{
    return [=](int f) {
        FieldValues values = Film(0.004, 0.0024, 0.03, 0.032)(f);
        if (f / kCycle == hidden || f / kCycle == hidden + 1)
            values.diff = 0.004;
        return values;
    };
}

// fieldsFirst until field cut, then second.
Maker Cut(int cut, const Maker& first, const Maker& second)
{
    return [=](int f) { return f < cut ? first(f) : second(f); };
}

TEST(VideoCyclesTest, VideoIsFieldsAllDistinctInTimeOverTheCyclesAround)
{
    struct Case {
        const char* name;
        Maker make;
        std::vector<int> sceneStarts; // besides the clip's start
        std::vector<bool> video;      // per cycle
    };
    const std::vector<bool> allVideo(10, true), noVideo(10, false);
    // The clip's first two fields have no field two before, so nothing says what changed in them.
    std::vector<bool> firstUnknown(10, true);
    firstUnknown[0] = false;
    const Case cases[] = {
        {"60 fields a second, combing", Video60(0.02, 0.3), {}, allVideo},
        {"60 fields a second, too slow to comb", Video60(0.005, 0), {}, allVideo},
        {"30 pictures a second, combing", Video30(0.02, 0.3), {}, allVideo},
        {"30 pictures a second, too slow to comb", Video30(0.005, 0), {}, allVideo},
        {"video in a dark scene, combing", Video60(0.001, 0.05), {}, allVideo},
        {"clean film", Film(0.02, 0, 0, 0.3), {}, noVideo},
        {"lossy film, repeats differing by two thirds", Film(0.02, 0.013, 0, 0.3), {}, noVideo},
        {"film whose cadence two cycles hide, every weave combing", HiddenCadence(4), {}, noVideo},
        {"a dark lossy scene: the noise alike in every field", Film(0.0010, 0.0009, 0, 0), {}, noVideo},
        {"a still", Film(0, 0, 0, 0), {}, noVideo},
        {"a slow lossy pan: repeats lost in the noise, too little difference to tell, texture combing alike",
         Film(0.0015, 0.0014, 0.03, 0.032), {}, noVideo},
        {"a still picture in grain, every weave combing", Film(0.04, 0, 1, 1), {}, noVideo},
        {"a caption crawling over film", Crawl(0.008), {}, firstUnknown},
        {"a caption crawling over film on a lossy encode", Crawl(0.015), {}, firstUnknown},
        {"lossy film: its repeats' blocks change by the encoder's noise",
         WithParts(Film(0.02, 0.013, 0.02, 0.3), 0.03, 0.4), {}, noVideo},
        {"sparse motion: a small part changes between film frames only",
         WithParts(Film(0.0004, 0, 0.05, 0.06), 0, 0.4), {}, noVideo},
        {"sparse motion on a lossy encode", WithParts(Film(0.0006, 0.0004, 0.05, 0.06), 0.01, 0.4), {}, noVideo},
        {"video after film at a cut",
         Cut(40, Film(0.02, 0, 0, 0.3), Video60(0.005, 0)),
         {40},
         {false, false, false, false, true, true, true, true, true, true}},
        {"video beginning in mid-scene (a section shot as video in one take with film)",
         Cut(40, Film(0.02, 0, 0, 0.3), Video60(0.005, 0)),
         {},
         {false, false, false, false, true, true, true, true, true, true}},
        {"video ending in mid-scene",
         Cut(60, Video30(0.02, 0.3), Film(0.02, 0.013, 0, 0.3)),
         {},
         {true, true, true, true, true, true, false, false, false, false}},
        {"film after video at a cut in mid-cycle",
         Cut(55, Video60(0.005, 0), Film(0.02, 0, 0, 0.3)),
         {55},
         {true, true, true, true, true, false, false, false, false, false}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<int> bounds{0};
        bounds.insert(bounds.end(), test.sceneStarts.begin(), test.sceneStarts.end());
        bounds.push_back(100);
        EXPECT_EQ(Analysis::VideoCyclesOf(Evidence(100, test.make), bounds), test.video);
    }
}

TEST(VideoCyclesTest, AShortLastCycleAndFieldsWithoutMeasures)
{
    // The clip's short last cycle is classified like the others.
    EXPECT_EQ(Analysis::VideoCyclesOf(Evidence(95, Video60(0.02, 0.3)), {0, 95}), std::vector<bool>(10, true));
    // A cycle with a field that has no measures is never video.
    std::vector<VideoFieldEvidence> fields = Evidence(100, Video60(0.02, 0.3));
    fields[33].measured = false;
    std::vector<bool> expected(10, true);
    expected[3] = false;
    EXPECT_EQ(Analysis::VideoCyclesOf(fields, {0, 100}), expected);
}

TEST(VideoCyclesTest, VideoComesInSections)
{
    struct Case {
        const char* name;
        std::vector<bool> video;
        std::vector<bool> fillable;
        std::vector<bool> sections;
    };
    const Case cases[] = {
        {"a film cycle between video ones is video", {1, 1, 0, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}},
        {"unless its measures are flat or missing", {1, 1, 0, 1, 1}, {1, 1, 0, 1, 1}, {1, 1, 0, 1, 1}},
        {"two film cycles stay film", {1, 1, 0, 0, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 0, 0, 1, 1}},
        {"one video cycle alone is film", {0, 1, 0, 0, 1}, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
        {"two video cycles are a section", {0, 1, 1, 0}, {1, 1, 1, 1}, {0, 1, 1, 0}},
        {"a filled gap joins two lone cycles into one section", {1, 0, 1}, {1, 1, 1}, {1, 1, 1}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Analysis::VideoSections(test.video, test.fillable), test.sections);
    }
}

} // namespace
