// The local differences: how far apart they stand around a field, and how they take the place of its
// levelled difference only where they stand clearly apart.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/LocalChange.h"

namespace {

using Analysis::FieldMeasure;

// Fields whose local differences follow a 2:3 cadence: two repeats in ten at repeat, the others at
// change; -1 for none.
std::vector<FieldMeasure> Cadenced(int fields, double repeat, double change)
{
    std::vector<FieldMeasure> measures(static_cast<std::size_t>(fields));
    for (int f = 0; f < fields; ++f) {
        FieldMeasure& m = measures[static_cast<std::size_t>(f)];
        m.measured = true;
        m.diff = 0.001;
        m.localDiff = f % 5 == 4 ? repeat : change;
    }
    return measures;
}

TEST(LocalChangeTest, SeparationIsHowFarChangesStandAboveRepeats)
{
    const struct {
        const char* name;
        std::vector<FieldMeasure> measures;
        double low; // the separation lies in [low, high]
        double high;
    } cases[] = {
        {"a sprite over MPEG-2 noise", Cadenced(30, 0.003, 0.03), 9, 10},
        {"noise alone", Cadenced(30, 0.003, 0.004), 1.3, 1.34},
        {"exact repeats and holds: nothing against nothing", Cadenced(30, 0, 0), 1, 1},
        {"lossless: exact repeats beside changes", Cadenced(30, 0, 0.01), 900, 1100},
        {"no local differences (older measures)", Cadenced(30, -1, -1), 1, 1},
        {"too few fields to tell", Cadenced(4, 0.003, 0.03), 1, 1},
    };
    for (const auto& test : cases) {
        const double separation = Analysis::LocalSeparation(test.measures, 0, static_cast<int>(test.measures.size()));
        EXPECT_GE(separation, test.low) << test.name;
        EXPECT_LE(separation, test.high) << test.name;
    }

    // Per field, within its scene only: a sprite scene after a noisy one keeps its own separation.
    std::vector<FieldMeasure> scenes = Cadenced(40, 0.003, 0.004);
    const std::vector<FieldMeasure> sprite = Cadenced(40, 0.003, 0.03);
    scenes.insert(scenes.end(), sprite.begin(), sprite.end());
    const std::vector<double> separations = Analysis::LocalSeparations(scenes, {0, 40, 80});
    ASSERT_EQ(separations.size(), 80u);
    for (int f = 0; f < 80; ++f)
        EXPECT_EQ(separations[static_cast<std::size_t>(f)] > 3, f >= 40) << "field " << f;
}

TEST(LocalChangeTest, TheLocalDifferenceCountsAsFarAsTheLocalDifferencesStandApart)
{
    EXPECT_EQ(Analysis::LocalShare(1.0), 0);
    EXPECT_EQ(Analysis::LocalShare(1.5), 0);
    EXPECT_DOUBLE_EQ(Analysis::LocalShare(1.5 * std::sqrt(2.0)), 0.5);
    EXPECT_EQ(Analysis::LocalShare(3.0), 1);
    EXPECT_EQ(Analysis::LocalShare(1000.0), 1);

    const struct {
        const char* name;
        double whole;      // the levelled differences
        double local;
        double separation; // of the local differences around the field
        double read;       // the difference the scorer reads
    } cases[] = {
        {"a sprite's repeat, lost in the whole field's noise", 0.8, 0.05, 10, 0.05},
        {"a sprite's change shows in both", 0.9, 0.95, 10, 0.95},
        {"a sprite's change, lost in the whole field's noise", 0.1, 0.9, 10, 0.9},
        {"a dark scene: the local differences are noise", 0.7, 0.1, 1.2, 0.7},
        {"half way", 0.8, 0.2, 1.5 * std::sqrt(2.0), 0.5},
        {"no local difference", 0.6, -1, 10, 0.6},
        {"no difference at all", -1, 0.2, 10, -1},
    };
    for (const auto& test : cases) {
        std::vector<FieldMeasure> levelled(1), local(1);
        levelled[0].diff = test.whole;
        local[0].diff = test.local;
        Analysis::ReadLocalChange(levelled, local, {test.separation});
        EXPECT_NEAR(levelled[0].diff, test.read, 1e-12) << test.name;
    }
}

} // namespace
