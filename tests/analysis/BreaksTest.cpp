// Which left-out fields are orphans of a break, from the levelled evidence the scorer reads: only a
// field that weaves with neither neighbour and repeats no field of its parity; and which changes of
// pattern break a cadence.
#include <gtest/gtest.h>

#include "analysis/Breaks.h"

namespace {

// Pins down two yes-or-no rules with tables of named cases, each handed to the rule as a small
// struct and traced by name when it fails. The tests share no state, and the values beside a limit
// matter most, as they fix where the answer turns.
TEST(BreaksTest, AnOrphanCombsBothWaysAndRepeatsNothing)
{
    struct Case {
        const char* name;
        Analysis::LeftOutField field;
        bool orphan;
    };
    // The first number is how much the field's weaves comb, the second how far it is from
    // repeating a field of its parity. Combing at 0.5 is not enough but 0.6 is; a difference of
    // 0.2 still counts as a repeat while 0.34 does not.
    const Case cases[] = {
        {"an edit's lone field in a moving picture", {1, 1}, true},
        {"a lone field whose weaves comb more than half-way, beside moving fields", {0.6, 0.5}, true},
        {"an edit's lone field on a lossy source, the next field pulled toward the new phase's repeats", {1, 0.34}, true},
        {"a field that combs both ways but nearly repeats one of its parity", {1, 0.2}, false},
        {"the third field of a film frame: an exact repeat, weaving cleanly", {0, 0}, false},
        {"a repeat that an encoder's noise blurred, weaving cleanly", {0, 0.4}, false},
        {"a repeat in grain, where every weave combs", {1, 0}, false},
        {"a moving field of a slow pan, whose weaves comb as little as right ones", {0.3, 1}, false},
        {"weaves half-way between right and wrong say nothing", {0.5, 1}, false},
        {"a field across a scene change from one that weaves cleanly", {0, 1}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Analysis::IsOrphan(test.field), test.orphan);
    }
}

TEST(BreaksTest, APatternChangeBreaksACadenceOnlyWhereOneWasThere)
{
    struct Case {
        const char* name;
        Analysis::PatternChange change;
        bool breaks;
    };
    // All four combinations are listed: a changed pattern breaks the cadence, unless the film
    // comes out of video, where there was none to break.
    const Case cases[] = {
        {"film whose cadence changes", {true, false}, true},
        {"film whose cadence carries on as well as any", {false, false}, false},
        {"film coming out of video in a pattern of its own", {true, true}, false},
        {"film coming out of video", {false, true}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Analysis::BreaksCadence(test.change), test.breaks);
    }
}

} // namespace
