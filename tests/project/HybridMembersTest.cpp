// The document's members for hybrid sources: range sets, video cycles and the frames of a cycle, the
// no-match choices, and the filter presets; tolerant reads of hand-edited files and recorded edits.
#include <gtest/gtest.h>

#include "project/DocumentEditor.h"
#include "project/Presets.h"
#include "project/ProjectDocument.h"
#include "project/Ranges.h"
#include "project/Schema.h"
#include "project/VideoRanges.h"
#include "project/FrameRule.h"

namespace {

using nlohmann::json;
using Project::InclusiveRange;
using Project::RangeSet;
using namespace Schema;

// A set holds its ranges sorted, inclusive at both ends, with a gap between neighbours. The reader
// has to bring any stored list to that form, and the operations after it all start from one
// constant set.
TEST(Ranges, ReadJoinAddAndTakeOut)
{
    struct Case {
        const char* name;
        json stored;
        RangeSet expected;
    };
    // {0, 2}, {3, 4} and {5, 6} become {0, 6} because each begins one past the end of the one
    // before, while {14, 14} stays apart from {9, 12} as 13 is missing. A number counts by its
    // value, so 2.0 is whole and 1.5 is not, and a bad element costs only itself.
    const Case cases[] = {
        {"sorted and joined", json::array({{5, 6}, {0, 2}, {3, 4}, {9, 12}, {10, 11}, {14, 14}}), {{0, 6}, {9, 12}, {14, 14}}},
        {"numbers of any form", json::array({{json(2u), 2.0}}), {{2, 2}}},
        {"bad elements skipped", json::array({{3, 1}, {-1, 2}, {1}, "x", {1.5, 2}, {7, 8}}), {{7, 8}}},
        {"not an array", json{{"0", 1}}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Project::ReadRanges(c.stored), c.expected) << c.name;

    const RangeSet set{{0, 3}, {8, 9}};
    EXPECT_EQ(Project::WithRange(set, {4, 7}), (RangeSet{{0, 9}}));
    EXPECT_EQ(Project::WithRange(set, {20, 21}), (RangeSet{{0, 3}, {8, 9}, {20, 21}}));
    // A range that is only partly covered is cut: {0, 3} keeps 0 and 1, {8, 9} keeps 9.
    EXPECT_EQ(Project::WithoutRange(set, {2, 8}), (RangeSet{{0, 1}, {9, 9}}));
    EXPECT_EQ(Project::WithoutRange(set, {0, 9}), RangeSet{});
    // Counted are 0, 1, 2, 3 and 8; the bound 9 is in the set but is not below itself.
    EXPECT_EQ(Project::CountBelow(set, 9), 5);
    EXPECT_TRUE(Project::Contains(set, 8));
    EXPECT_FALSE(Project::Contains(set, 4));
    EXPECT_EQ(Project::RangesJson(set).dump(), "[[0,3],[8,9]]");

    std::string problem;
    // The strict reader refuses the whole list where the tolerant one would skip {3, 2}, and its
    // reason gives the element's index, here 1.
    EXPECT_FALSE(Project::ReadRangesStrictly(json::array({{0, 1}, {3, 2}}), problem));
    EXPECT_EQ(problem, "[1] is not a pair [first, last] of whole numbers with first <= last");
}

// The two functions are checked as inverses. A cycle's first frame is four times its number plus
// the count of video cycles before it: cycle 6 has cycles 2 and 3 before it, so 6 * 4 + 2 = 26,
// and for cycle 7 it is 7 * 4 + 3 = 31.
TEST(VideoRanges, FramesOfACycleAndTheCycleOfAFrame)
{
    const RangeSet video{{2, 3}, {6, 6}};
    // cycle: 0 1 | 2 3 | 4 5 | 6 | 7; frames 4 each, 5 in video cycles.
    const Project::CycleOutputFrames expected[] = {{0, 4}, {4, 4}, {8, 5}, {13, 5}, {18, 4}, {22, 4}, {26, 5}, {31, 4}};
    // Counts on through the cycles without starting again, so the loop looks up frames 0 to 34,
    // and a gap or overlap between two cycles would show.
    int frame = 0;
    for (int cycle = 0; cycle < 8; ++cycle) {
        const Project::CycleOutputFrames frames = Project::OutputFramesOfCycle(video, cycle);
        EXPECT_EQ(frames, expected[cycle]) << "cycle " << cycle;
        for (int position = 0; position < frames.count; ++position, ++frame)
            EXPECT_EQ(Project::PlaceOfOutputFrame(video, frame), (Project::FramePlace{cycle, position})) << "frame " << frame;
    }
    EXPECT_EQ(Project::OutputFramesOfCycle({}, 7), (Project::CycleOutputFrames{28, 4})) << "all film is today's numbering";
}

// A missing member, a member of the wrong kind and a document that is no object at all read as no
// video cycles, without an exception.
TEST(VideoRanges, OldAndHandEditedDocumentsAreAllFilm)
{
    EXPECT_TRUE(Project::VideoCycles(Project::CreateDocument("a.vpy")).empty());
    EXPECT_TRUE(Project::VideoCycles(json{{kVideoRangesKey, "all"}}).empty());
    EXPECT_TRUE(Project::VideoCycles(json::array()).empty());
    EXPECT_EQ(Project::VideoCycles(json{{kVideoRangesKey, {{1, 2}, "x"}}}), (RangeSet{{1, 2}}));
}

TEST(VideoRanges, MarkAndUnmarkAreOneUndoableChange)
{
    json document = Project::CreateDocument("a.vpy");
    const json before = document;
    Project::DocumentEditor editor(document);
    Project::SetVideoCycles(editor, {2, 4}, true);
    Project::SetVideoCycles(editor, {3, 3}, false);
    EXPECT_EQ(document[kVideoRangesKey], json::parse("[[2,2],[4,4]]"));
    Project::ChangeList changes = editor.TakeChanges();
    // The member did not exist before the first mark, so the revert has to remove it; an empty
    // list left behind would make the documents differ.
    changes.Revert(document);
    EXPECT_EQ(document, before) << "undone, the document is as it was, without the member";

    Project::DocumentEditor unchanged(document);
    Project::SetVideoCycles(unchanged, {0, 5}, false);
    EXPECT_TRUE(unchanged.Changes().Empty()) << "unmarking film cycles changes nothing";
    EXPECT_FALSE(document.contains(kVideoRangesKey));
}

// A cycle is ten fields, so cycles a to b cover fields 10 * a to 10 * b + 9. A scene change is a
// problem only when it falls after the first of these fields.
TEST(VideoRanges, ProblemsOfARange)
{
    json document = Project::CreateDocument("a.vpy");
    document[kSceneChangesKey] = {40, 75};
    struct Case {
        InclusiveRange cycles;
        int fieldCount;
        std::string expected;
    };
    // Field 75 lies inside cycle 7 (70 to 79) and field 40 inside cycles 2 to 4 (20 to 49), but 40
    // is the first field of cycles 4 to 6. With 95 fields the last whole cycle is 95 / 10 - 1 = 8.
    // The literals are split after \x93 because a hex escape takes in every hex digit that follows
    // it, here the cycle number.
    const Case cases[] = {
        {{0, 3}, 100, ""},
        {{4, 6}, 100, ""}, // the scene change at its first field begins its scene
        {{7, 7}, 100, "Cycles 7\xE2\x80\x93" "7 take in the scene change at field 75: a video range lies within one scene; "
                      "mark the cycles on each side of it apart"},
        {{2, 4}, 100, "Cycles 2\xE2\x80\x93" "4 take in the scene change at field 40: a video range lies within one scene; "
                      "mark the cycles on each side of it apart"},
        {{8, 9}, 95, "Cycles 8\xE2\x80\x93" "9 reach past the clip's last whole cycle, 8: a video range ends inside the clip; "
                     "the fields of a trailing part cycle stay film"},
        {{3, 2}, 100, "Cycles 3\xE2\x80\x93" "2 are no range of cycles"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Project::VideoRangeProblem(document, c.cycles, c.fieldCount), c.expected)
            << c.cycles.first << "-" << c.cycles.last;
}

// A choice is stored under the frame's number as text, and Previous is stored as no key at all.
// From a new document the steps therefore lead from Previous to Next, OneField and back to
// Previous.
TEST(NoMatchChoice, CyclesPreviousNextOneFieldAndFKeepsItsToggle)
{
    json document = Project::CreateDocument("a.vpy");
    using Project::NoMatchChoice;
    const NoMatchChoice order[] = {NoMatchChoice::Next, NoMatchChoice::OneField, NoMatchChoice::Previous};
    for (const NoMatchChoice expected : order) {
        Project::DocumentEditor editor(document);
        EXPECT_FALSE(Project::CycleNoMatchChoice(editor, 6));
        EXPECT_EQ(Project::DocumentNoMatchChoice(document, 6), expected);
    }
    EXPECT_EQ(document[kNoMatchKey], json::object()) << "Previous is no member";

    document[kNoMatchKey]["6"] = kNoMatchOneFieldValue;
    Project::ToggleNoMatchHandling(document, 6);
    EXPECT_EQ(Project::DocumentNoMatchChoice(document, 6), NoMatchChoice::Previous) << "F removes any choice";
    document[kNoMatchKey]["6"] = "junk";
    Project::DocumentEditor editor(document);
    Project::CycleNoMatchChoice(editor, 6);
    EXPECT_EQ(document[kNoMatchKey]["6"], kNoMatchNextValue) << "another value counts as Previous";

    // The whole member is of the wrong kind, so a choice for frame 2 can only be stored by
    // replacing it, and the true result tells the caller so.
    document[kNoMatchKey] = "broken";
    Project::DocumentEditor repair(document);
    EXPECT_TRUE(Project::CycleNoMatchChoice(repair, 2)) << "the lost value is reported";
    EXPECT_EQ(Project::DocumentNoMatchChoice(json{{kNoMatchKey, {1, 2}}}, 0), NoMatchChoice::Previous);
}

TEST(Presets, EditsAndTolerantReads)
{
    json document = Project::CreateDocument("a.vpy");
    const json before = document;
    Project::DocumentEditor editor(document);
    Project::SetPresetPython(editor, "fade fix", "clip = clip.std.Levels()");
    Project::SetPresetFrames(editor, "fade fix", {10, 19}, true);
    Project::SetPresetFrames(editor, "fade fix", {20, 29}, true);
    Project::SetPresetFrames(editor, "fade fix", {15, 16}, false);
    // Setting frames does not create a preset, so the unknown name adds none. Setting the text
    // does create one, even when the text is empty: the count below is two.
    Project::SetPresetFrames(editor, "no such preset", {0, 1}, true);
    Project::SetPresetPython(editor, "dering", "");
    const std::vector<Project::Preset> presets = Project::ReadPresets(document);
    ASSERT_EQ(presets.size(), 2u);
    // The presets come out in the order of their names, not of their making.
    EXPECT_EQ(presets[0].name, "dering");
    EXPECT_EQ(presets[1].name, "fade fix");
    EXPECT_EQ(presets[1].python, "clip = clip.std.Levels()");
    EXPECT_EQ(presets[1].outputFrames, (RangeSet{{10, 14}, {17, 29}}));
    EXPECT_TRUE(editor.Changes().Touched().ranges.empty()) << "presets touch no cycle's decisions";
    EXPECT_FALSE(editor.Changes().Touched().all);

    Project::RemovePreset(editor, "dering");
    EXPECT_EQ(Project::ReadPresets(document).size(), 1u);
    // The editor was not emptied in between, so its one change list holds every edit above, the
    // removal included.
    editor.TakeChanges().Revert(document);
    EXPECT_EQ(document, before);

    // Preset a is a number and is skipped whole. Preset b is kept: its text of the wrong kind
    // reads as empty, and of its ranges only the reversed one is dropped.
    const json edited{{kPresetsKey, {{"a", 3}, {"b", {{kPresetPythonKey, 7}, {kPresetRangesKey, {{2, 1}, {4, 5}}}}}}}};
    const std::vector<Project::Preset> read = Project::ReadPresets(edited);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].python, "");
    EXPECT_EQ(read[0].outputFrames, (RangeSet{{4, 5}}));
    EXPECT_TRUE(Project::ReadPresets(json{{kPresetsKey, json::array()}}).empty());
}

TEST(Presets, ProblemsOfANameAndARange)
{
    EXPECT_EQ(Project::PresetNameProblem("fade fix"), "");
    EXPECT_EQ(Project::PresetNameProblem(""), "A preset needs a name");
    EXPECT_EQ(Project::PresetNameProblem("a\nb"), "A preset's name is one line of text, without tabs or control characters");
    EXPECT_EQ(Project::PresetRangeProblem({0, 99}, 100), "");
    EXPECT_EQ(Project::PresetRangeProblem({90, 100}, 100), "Frames 90\xE2\x80\x93" "100 reach past the output's last frame, 99");
    EXPECT_EQ(Project::PresetRangeProblem({5, 4}, 100), "Frames 5\xE2\x80\x93" "4 are no range");
}

} // namespace

namespace {

TEST(Presets, RenameKeepsTextAndRangesOrIsRefused)
{
    json document = Project::CreateDocument("a.vpy");
    Project::DocumentEditor editor(document);
    Project::SetPresetPython(editor, "fade", "clip = clip");
    Project::SetPresetFrames(editor, "fade", {4, 9}, true);
    Project::SetPresetPython(editor, "dering", "x = 1");
    // Empties the editor of the setup's changes, so that what it holds later comes from the
    // renames alone.
    editor.TakeChanges();
    const json before = document;

    struct Case {
        const char* from;
        const char* to;
        const char* problem;
    };
    const Case refused[] = {
        {"none", "x", "There is no preset \"none\" to rename"},
        {"fade", "dering", "A preset \"dering\" exists already; choose another name"},
        {"fade", "", "A preset needs a name"},
        {"fade", "a\tb", "A preset's name is one line of text, without tabs or control characters"},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(Project::PresetRenameProblem(document, c.from, c.to), c.problem) << c.from << " to " << c.to;
        // Called in spite of the problem: the rename must check for itself and leave the document
        // alone.
        Project::RenamePreset(editor, c.from, c.to);
        EXPECT_EQ(document, before) << c.from << " to " << c.to;
    }
    EXPECT_EQ(Project::PresetRenameProblem(document, "fade", "fade"), "");
    EXPECT_TRUE(editor.Changes().Empty());

    Project::RenamePreset(editor, "fade", "fade fix");
    const std::vector<Project::Preset> presets = Project::ReadPresets(document);
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[1].name, "fade fix");
    EXPECT_EQ(presets[1].python, "clip = clip");
    EXPECT_EQ(presets[1].outputFrames, (RangeSet{{4, 9}}));
    editor.TakeChanges().Revert(document);
    EXPECT_EQ(document, before) << "a rename is undone as one change list";
}

TEST(Presets, OutputFramesOfCyclesCountVideoAndTheShortLastCycle)
{
    // 95 fields: cycles 0 to 8 whole, cycle 9 a part cycle of five fields; cycles 2 and 3 video.
    json document = Project::CreateDocument("a.vpy");
    Project::AppendDefaultCadence(document, 0, 95);
    document[kVideoRangesKey] = {{2, 3}};
    std::string unused;
    const std::vector<uint8_t> codes = *Project::StrictActionCodes(document, 95, unused);
    // Cycles 0 to 8 give 9 * 4 + 2 = 38 frames, the 2 for the video cycles, so the part cycle
    // begins at frame 38. How many frames it gives is worked out from its codes.
    const int partEnd = 38 + Project::FrameCountOfCycle(Project::CycleCodesOf(codes, 9));
    ASSERT_GT(partEnd, 38) << "the part cycle gives a frame";
    struct Case {
        InclusiveRange cycles;
        std::optional<InclusiveRange> frames;
    };
    // Cycles 1 to 4 begin at frame 4; cycle 4 begins at 4 * 4 + 2 = 18 and has four frames, so
    // they end at 21. Cycle 9 may be asked for although it is a part cycle, cycle 10 may not. An
    // absent value stands for a refusal.
    const Case cases[] = {
        {{0, 0}, InclusiveRange{0, 3}},
        {{2, 2}, InclusiveRange{8, 12}},
        {{1, 4}, InclusiveRange{4, 21}},
        {{4, 8}, InclusiveRange{18, 37}},
        {{8, 9}, InclusiveRange{34, partEnd - 1}},
        {{3, 10}, std::nullopt},
        {{-1, 0}, std::nullopt},
        {{5, 4}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string problem;
        const std::optional<InclusiveRange> frames = Project::OutputFramesOfCycles(document, c.cycles, 95, problem);
        ASSERT_EQ(frames.has_value(), c.frames.has_value()) << c.cycles.first << " to " << c.cycles.last;
        if (frames)
            EXPECT_EQ(*frames, *c.frames) << c.cycles.first << " to " << c.cycles.last;
        else
            EXPECT_NE(problem.find("not within the clip's cycles 0\xE2\x80\x93" "9"), std::string::npos) << problem;
    }
    // The filter's refusals come first: video ranges of a longer clip, a decision that is no code.
    std::string problem;
    // 30 fields are cycles 0 to 2, so the stored range 2 to 3 is too long for the clip, and the
    // call is refused even though cycles 0 and 1 would fit.
    EXPECT_FALSE(Project::OutputFramesOfCycles(document, {0, 1}, 30, problem));
    // rfind with position 0 matches only at the start, so this asks whether the reason begins with
    // the text.
    EXPECT_EQ(problem.rfind(std::string(kVideoRangesKey) + " reach cycle 3", 0), 0u) << problem;
    document[kActionsKey][3] = 12;
    EXPECT_FALSE(Project::OutputFramesOfCycles(document, {0, 1}, 95, problem));
    EXPECT_EQ(problem.rfind(std::string(kActionsKey) + "[3] is not an action code", 0), 0u) << problem;
}

} // namespace

namespace {

TEST(VideoRanges, MarksThatWouldJoinAcrossASceneChangeAreRefused)
{
    json document = Project::CreateDocument("a.vpy");
    document[kSceneChangesKey] = {60};
    document[kVideoRangesKey] = {{3, 5}};
    EXPECT_EQ(Project::VideoRangeProblem(document, {6, 7}, 100), "") << "alone, cycles 6 and 7 are one scene";
    // Field 60 is the first field of cycle 6, so 6 to 7 passes alone. Joined with the stored 3 to
    // 5 it would make 3 to 7, fields 30 to 79, and then 60 is inside.
    EXPECT_EQ(Project::VideoMarkProblem(document, {6, 7}, 100),
              "Cycles 6\xE2\x80\x93" "7 would join the video cycles around them into one range: Cycles 3\xE2\x80\x93" "7 take in the scene "
              "change at field 60: a video range lies within one scene; mark the cycles on each side of it apart");
    EXPECT_EQ(Project::VideoMarkProblem(document, {7, 8}, 100), "") << "a gap keeps them apart";
    EXPECT_EQ(Project::VideoMarkProblem(document, {4, 5}, 100), "") << "inside a stored range";
    EXPECT_NE(Project::VideoMarkProblem(document, {8, 9}, 95), "") << "the range's own problem";
}

TEST(VideoRanges, CandidatesAreCutWhereAVideoRangeCannotGo)
{
    // 95 fields: cycles 0 to 8 whole; a scene change inside cycle 4 and one at cycle 7's first field.
    json document = Project::CreateDocument("a.vpy");
    document[kSceneChangesKey] = {45, 70};
    struct Case {
        const char* name;
        json stored;
        RangeSet candidates;
        RangeSet kept;
        std::size_t refusals;
    };
    // In 2 to 6, field 45 is inside cycle 4, so that cycle drops out and both sides stay. In 5 to
    // 8, field 70 begins cycle 7; 7 and 8 would be fine alone but would join 5 and 6 across the
    // change, so the earlier piece is kept and the later refused. Cycles that are already video
    // are kept without a refusal.
    const Case cases[] = {
        {"within a scene", json::array(), {{0, 3}}, {{0, 3}}, 0},
        {"the cycle with a scene change inside stays film", json::array(), {{2, 6}}, {{2, 3}, {5, 6}}, 1},
        {"the part cycle stays film", json::array(), {{8, 9}}, {{8, 8}}, 1},
        {"the second scene would join the first across its change", json::array(), {{5, 8}}, {{5, 6}}, 1},
        {"joining a stored range across a change", json::array({{5, 6}}), {{7, 8}}, {}, 1},
        {"already video", json::array({{0, 3}}), {{1, 2}}, {{1, 2}}, 0},
    };
    for (const Case& c : cases) {
        json marked = document;
        marked[kVideoRangesKey] = c.stored;
        std::vector<std::string> refused;
        EXPECT_EQ(Project::VideoCyclesToKeep(marked, c.candidates, 95, refused), c.kept) << c.name;
        EXPECT_EQ(refused.size(), c.refusals) << c.name;
        for (const InclusiveRange& cycles : c.kept)
            EXPECT_EQ(Project::VideoMarkProblem(marked, cycles, 95), "") << c.name;
    }
}

} // namespace
