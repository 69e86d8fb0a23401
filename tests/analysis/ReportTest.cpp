// What the analysis reports and asks the user to look at, on synthetic measures: video sections are
// ranges visited once at their start, the walk and the count are one set, suspects come most doubtful
// first with both candidates' scores, and a clip whose measures say nothing says so and suggests
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "analysis/Cadence.h"
#include "analysis/Report.h"
#include "tests/analysis/SyntheticMeasures.h"

namespace {

using Analysis::FieldMeasure;
using namespace SyntheticMeasures;

// Fields first to end - 1 made true video: every field a picture of its own, so every weave combs and
// no field repeats the one two before it (by a little more or less from field to field, as moving
// pictures do).
void MakeVideo(std::vector<FieldMeasure>& measures, int first, int end)
{
    const auto motion = [](int f) { return 1 + 0.1 * (f % 3); };
    for (int f = first; f < end; ++f) {
        FieldMeasure& m = measures[static_cast<std::size_t>(f)];
        m.combPrevious = f > 0 ? kMotionComb * motion(f - 1) : m.combPrevious;
        m.combNext = f + 1 < static_cast<int>(measures.size()) ? kMotionComb * motion(f) : m.combNext;
        m.diff = f >= 2 ? kMotionDiff * motion(f) : m.diff;
    }
    if (first > 0)
        measures[static_cast<std::size_t>(first) - 1].combNext = kMotionComb * motion(first - 1);
}

// Fields first to end - 1 made video of 30 pictures a second: each picture's two fields weave
// cleanly, every other weave combs, and no field repeats the one two before it.
void MakeProgressiveVideo(std::vector<FieldMeasure>& measures, int first, int end)
{
    MakeVideo(measures, first, end);
    for (int f = first; f + 1 < end; f += 2) {
        measures[static_cast<std::size_t>(f)].combNext = 0;
        measures[static_cast<std::size_t>(f) + 1].combPrevious = 0;
    }
}

// Fields first to end - 1 given a caption crawling over the film: its band combs in every weave, and
// every field changes the band's blocks by half the sample range, the film's repeats included, which
// the band makes differ a little from their twins.
void MakeCrawl(std::vector<FieldMeasure>& measures, int first, int end)
{
    constexpr double kBandComb = 0.06;
    for (int f = first; f < end; ++f) {
        FieldMeasure& m = measures[static_cast<std::size_t>(f)];
        m.combPrevious = f > 0 ? std::max(m.combPrevious, kBandComb) : m.combPrevious;
        m.combNext = f + 1 < static_cast<int>(measures.size()) ? std::max(m.combNext, kBandComb) : m.combNext;
        m.diff = f >= 2 ? std::max(m.diff, 0.3 * kMotionDiff) : m.diff;
        m.localDiff = f >= 2 ? 0.5 : m.localDiff;
    }
    if (first > 0)
        measures[static_cast<std::size_t>(first) - 1].combNext = std::max(measures[static_cast<std::size_t>(first) - 1].combNext, kBandComb);
}

// The cycles the walk visits from cycle 0 round the clip once.
std::set<int> Walk(const Analysis::ClipAnalysis& analysis)
{
    std::set<int> visited;
    for (int c = Analysis::NextSuspect(analysis, 0); c >= 0 && visited.insert(c).second;)
        c = Analysis::NextSuspect(analysis, c + 1);
    return visited;
}

TEST(ReportTest, VideoSectionsAreRangesVisitedOnceAtTheirStart)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> videoFields; // [first, end)
        std::vector<Analysis::CycleRange> ranges;
        const char* line;
        void (*make)(std::vector<FieldMeasure>&, int, int) = MakeVideo;
    };
    const Case cases[] = {
        {"a caption over film", {{100, 150}}, {{10, 14}}, "video: 5 cycles in 1 range: cycles 10\xE2\x80\x93" "14"},
        {"two sections", {{100, 150}, {250, 270}}, {{10, 14}, {25, 26}}, "video: 7 cycles in 2 ranges: cycles 10\xE2\x80\x93" "14, 25\xE2\x80\x93" "26"},
        {"a clip of video only", {{0, 400}}, {{0, 39}}, "video: 40 cycles in 1 range: cycles 0\xE2\x80\x93" "39"},
        {"a section of 30 pictures a second", {{100, 150}}, {{10, 14}}, "video: 5 cycles in 1 range: cycles 10\xE2\x80\x93" "14",
         MakeProgressiveVideo},
        {"a clip of 30 pictures a second only", {{0, 400}}, {{0, 39}}, "video: 40 cycles in 1 range: cycles 0\xE2\x80\x93" "39",
         MakeProgressiveVideo},
        {"a caption crawling over film", {{100, 150}}, {{10, 14}}, "video: 5 cycles in 1 range: cycles 10\xE2\x80\x93" "14",
         MakeCrawl},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<FieldMeasure> measures = Measure(SyntheticClip{{2, {{0, 0}}, {}}, 200});
        for (const auto& [first, end] : test.videoFields)
            test.make(measures, first, end);
        const auto analysis = Analysis::AnalyseClip(measures, DefaultCodes(400), {});
        EXPECT_EQ(Analysis::VideoRanges(analysis), test.ranges);
        EXPECT_EQ(Analysis::VideoLine(analysis), test.line);
        std::set<int> looks;
        for (const Analysis::CycleRange& range : test.ranges)
            for (int c = range.first; c <= range.last; ++c) {
                // Video keeps a film suggestion and is no suspect; the walk stops at its first cycle only.
                EXPECT_GE(analysis.cycles[static_cast<std::size_t>(c)].suggested, 0) << "cycle " << c;
                EXPECT_FALSE(analysis.cycles[static_cast<std::size_t>(c)].IsSuspect()) << "cycle " << c;
                EXPECT_EQ(Analysis::NeedsALook(analysis, c), c == range.first) << "cycle " << c;
            }
        for (int c = 0; c < static_cast<int>(analysis.cycles.size()); ++c)
            if (Analysis::NeedsALook(analysis, c))
                looks.insert(c);
        EXPECT_EQ(Walk(analysis), looks);
        EXPECT_EQ(Analysis::LookCount(analysis), static_cast<int>(looks.size()));
        // Film away from the video's edges is no suspect.
        for (int c = 0; c < static_cast<int>(analysis.cycles.size()); ++c) {
            const bool nearVideo = std::any_of(test.ranges.begin(), test.ranges.end(), [&](const auto& range) {
                return c >= range.first - 1 && c <= range.last + 1;
            });
            if (!nearVideo) {
                EXPECT_FALSE(analysis.cycles[static_cast<std::size_t>(c)].IsSuspect())
                    << "cycle " << c << ": " << Analysis::DescribeReasons(analysis.cycles[static_cast<std::size_t>(c)].reasons);
            }
        }
    }
}

TEST(ReportTest, MeasuresThatAreAllAlikeFindNoCadenceAndSuggestNothing)
{
    struct Case {
        const char* name;
        FieldMeasure every;
    };
    const Case cases[] = {
        {"all black", FieldMeasure{0, 0, 0, true}},
        {"every value the same", FieldMeasure{0.5, 0.5, 0.25, true}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<FieldMeasure> measures(200, test.every);
        measures[0].combPrevious = measures[199].combNext = Schema::kNoMetric;
        measures[0].diff = measures[1].diff = Schema::kNoMetric;
        const auto analysis = Analysis::AnalyseClip(measures, DefaultCodes(200), {});
        EXPECT_TRUE(analysis.noCadence);
        for (const auto& cycle : analysis.cycles) {
            EXPECT_EQ(cycle.suggested, -1);
            EXPECT_FALSE(cycle.IsSuspect());
        }
        EXPECT_EQ(Analysis::SummaryLine(analysis), "no cadence found: 20 cycles look the same");
        EXPECT_EQ(Analysis::NextSuspect(analysis, 0), -1);
    }
    // A still picture in a clip that moves elsewhere takes the cadence of its scene instead.
    std::vector<FieldMeasure> measures = Measure(SyntheticClip{{2, {{0, 3}}, {}}, 200});
    for (int f = 150; f < 250; ++f)
        measures[static_cast<std::size_t>(f)] = FieldMeasure{0, 0, 0, true};
    const auto analysis = Analysis::AnalyseClip(measures, DefaultCodes(400), {});
    EXPECT_FALSE(analysis.noCadence);
    EXPECT_TRUE(analysis.cycles[20].flat);
    EXPECT_FALSE(analysis.cycles[20].IsSuspect());
    EXPECT_EQ(analysis.cycles[20].suggested, analysis.cycles[5].suggested);
}

TEST(ReportTest, SuspectsComeMostDoubtfulFirstWithBothCandidates)
{
    Analysis::ClipAnalysis analysis;
    analysis.cycles.resize(6);
    const std::pair<int, double> suspects[] = {{1, 0.5}, {2, 2.0}, {4, 0.5}, {5, 1.0}};
    for (const auto& [cycle, doubt] : suspects) {
        auto& c = analysis.cycles[static_cast<std::size_t>(cycle)];
        c.measured = true;
        c.reasons = Analysis::kUncertain;
        c.doubt = doubt;
        c.suggested = 0;
        c.runnerUp = 1;
        c.suggestedScore = 0.25;
        c.runnerUpScore = 0.375;
    }
    EXPECT_EQ(Analysis::RankedSuspects(analysis), (std::vector<int>{2, 5, 1, 4}));
    EXPECT_EQ(Analysis::SummaryLine(analysis), "6 cycles: 4 need a look (4 suspects)");
    const std::string line = Analysis::SuspectLine(2, analysis.cycles[2], {});
    EXPECT_EQ(line.rfind("cycle 2 (fields 20\xE2\x80\x93" "29, frames 8\xE2\x80\x93" "11): another pattern is almost as good; best score 0.250 (0-1 2-3 5-6 8-9), runner-up 0.375 (", 0), 0u) << line;
    // Frames are counted with the five of each video cycle before it.
    const std::string afterVideo = Analysis::SuspectLine(2, analysis.cycles[2], {{0, 0}});
    EXPECT_EQ(afterVideo.rfind("cycle 2 (fields 20\xE2\x80\x93" "29, frames 9\xE2\x80\x93" "12): ", 0), 0u) << afterVideo;
}

} // namespace
