// The list of what needs a look against the per-cycle store it is read from: each reason gives its
// entry, a reviewed cycle none, a video range one; the filter and the orders; and the list is the
// walk's set and the store's count.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "navigation/LookList.h"
#include "project/DocumentEditor.h"
#include "project/ProjectDocument.h"
#include "project/ReviewedCycles.h"
#include "project/Schema.h"

namespace {

using namespace Navigation;
using nlohmann::json;

constexpr int kFieldCount = 100;

json DefaultDocument()
{
    json document = Project::CreateDocument("clip.vpy");
    Project::AppendDefaultCadence(document, 0, kFieldCount);
    return document;
}

void SetCodes(json& document, int firstField, const std::vector<int>& codes)
{
    for (size_t i = 0; i < codes.size(); ++i)
        document[Schema::kActionsKey][static_cast<size_t>(firstField) + i] = codes[i];
}

void Review(json& document, int64_t cycle)
{
    Project::DocumentEditor editor(document);
    Project::SetReviewed(editor, cycle, true);
}

// The cycles , and . visit from the start, in order.
std::vector<int64_t> Walk(const CycleStates& store)
{
    std::vector<int64_t> cycles;
    for (std::optional<int64_t> cycle = store.NextWith(-1, kNeedsALook); cycle; cycle = store.NextWith(*cycle, kNeedsALook))
        cycles.push_back(*cycle);
    return cycles;
}

struct Expected {
    int64_t cycle;
    int64_t lastCycle;
    CycleBits reasons;
    float doubt;
};

void ExpectEntries(const std::vector<LookEntry>& entries, const std::vector<Expected>& expected, const char* what)
{
    ASSERT_EQ(entries.size(), expected.size()) << what;
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].cycle, expected[i].cycle) << what << ", entry " << i;
        EXPECT_EQ(entries[i].lastCycle, expected[i].lastCycle) << what << ", entry " << i;
        EXPECT_EQ(entries[i].reasons, expected[i].reasons) << what << ", entry " << i << ": "
                                                           << LookReasonText(entries[i].reasons);
        EXPECT_FLOAT_EQ(entries[i].doubt, expected[i].doubt) << what << ", entry " << i;
    }
}

TEST(LookListTest, EachReasonGivesItsEntryAsTheStoreHoldsIt)
{
    struct Case {
        const char* what;
        std::function<void(json&)> document;
        std::function<void(CycleStates&)> analysis;
        std::vector<Expected> entries;
    };
    const auto none = [](CycleStates&) {};
    const Case cases[] = {
        {"a clip in the default cadence needs no look", [](json&) {}, none, {}},
        {"off its scene's pattern: every frame matches, in another pattern",
         [](json& d) { SetCodes(d, 20, {0, 1, 8, 3, 2, 5, 4, 8, 6, 7}); }, none, {{2, 2, kOffPattern, 0.0f}}},
        {"a frame without a match",
         [](json& d) { SetCodes(d, 40, {0, 1, 8, 8, 8, 5, 4, 8, 6, 7}); }, none,
         {{4, 4, kOffPattern | kNoMatch, 0.0f}}},
        {"two fields of one parity in a frame",
         [](json& d) { SetCodes(d, 10, {0, 1, 0, 8, 8, 5, 4, 8, 6, 7}); }, none,
         {{1, 1, kOffPattern | kNoMatch | kConflict, 0.0f}}},
        {"a suspect with the analysis' doubt", [](json&) {},
         [](CycleStates& s) {
             s.SetSuspect(6, true);
             s.SetHeat(6, 0.75f);
         },
         {{6, 6, kSuspect, 0.75f}}},
        {"a video range is one entry for its first cycle, to its last", [](json&) {},
         [](CycleStates& s) {
             for (int64_t c = 3; c <= 5; ++c)
                 s.SetVideo(c, true);
             s.SetSuspect(3, true);
             s.SetHeat(3, 0.5f);
         },
         {{3, 5, kVideo, 0.5f}}},
        {"an output frame that combs", [](json&) {}, [](CycleStates& s) { s.SetCombedOutput(5, true); },
         {{5, 5, kCombedOutput, 0.0f}}},
        {"a reviewed cycle is out of the list, with any reason",
         [](json& d) {
             SetCodes(d, 40, {0, 1, 8, 8, 8, 5, 4, 8, 6, 7});
             Review(d, 4);
             Review(d, 6);
         },
         [](CycleStates& s) { s.SetSuspect(6, true); }, {}},
        {"a reviewed video range is out of the list", [](json& d) { Review(d, 3); },
         [](CycleStates& s) {
             for (int64_t c = 3; c <= 4; ++c)
                 s.SetVideo(c, true);
             s.SetSuspect(3, true);
         },
         {}},
        {"reasons together in one entry, in position order",
         [](json& d) { SetCodes(d, 80, {0, 1, 8, 8, 8, 5, 4, 8, 6, 7}); },
         [](CycleStates& s) {
             s.SetSuspect(8, true);
             s.SetSuspect(1, true);
         },
         {{1, 1, kSuspect, 0.0f}, {8, 8, kSuspect | kOffPattern | kNoMatch, 0.0f}}},
    };
    for (const Case& c : cases) {
        json document = DefaultDocument();
        c.document(document);
        CycleStates store;
        store.Rebuild(document, kFieldCount);
        c.analysis(store);
        const std::vector<LookEntry> entries = LookList(store, kEveryLookReason, LookOrder::Position);
        ExpectEntries(entries, c.entries, c.what);
        // The list, the walk and the count are one set.
        std::vector<int64_t> listed;
        for (const LookEntry& entry : entries)
            listed.push_back(entry.cycle);
        EXPECT_EQ(listed, Walk(store)) << c.what;
        EXPECT_EQ(static_cast<int64_t>(entries.size()), store.NeedsALookCount()) << c.what;
    }
}

TEST(LookListTest, FiltersByReasonAndSortsByDoubt)
{
    json document = DefaultDocument();
    SetCodes(document, 40, {0, 1, 8, 8, 8, 5, 4, 8, 6, 7}); // cycle 4: off pattern, no match
    CycleStates store;
    store.Rebuild(document, kFieldCount);
    store.SetSuspect(1, true);
    store.SetHeat(1, 0.25f);
    store.SetSuspect(7, true);
    store.SetHeat(7, 0.9f);
    store.SetSuspect(2, true);
    store.SetHeat(2, 0.25f);
    for (int64_t c = 8; c <= 9; ++c)
        store.SetVideo(c, true);
    store.SetSuspect(8, true);

    ExpectEntries(LookList(store, kSuspect, LookOrder::Position), {{1, 1, kSuspect, 0.25f}, {2, 2, kSuspect, 0.25f}, {7, 7, kSuspect, 0.9f}},
                  "suspects only: the video range's first cycle is video");
    ExpectEntries(LookList(store, kVideo, LookOrder::Position), {{8, 9, kVideo, 0.0f}}, "video only");
    ExpectEntries(LookList(store, kNoMatch | kVideo, LookOrder::Position),
                  {{4, 4, kOffPattern | kNoMatch, 0.0f}, {8, 9, kVideo, 0.0f}}, "an entry with any reason of the filter");
    ExpectEntries(LookList(store, 0, LookOrder::Position), {}, "no reason chosen");
    ExpectEntries(LookList(store, kEveryLookReason, LookOrder::Doubt),
                  {{7, 7, kSuspect, 0.9f},
                   {1, 1, kSuspect, 0.25f},
                   {2, 2, kSuspect, 0.25f},
                   {4, 4, kOffPattern | kNoMatch, 0.0f},
                   {8, 9, kVideo, 0.0f}},
                  "the most doubtful first, a tie by position");
}

TEST(LookListTest, ReasonTextNamesEachReasonInTheListsOrder)
{
    EXPECT_EQ(LookReasonText(0), "");
    EXPECT_EQ(LookReasonText(kNoMatch | kSuspect), "suspect, a frame without a match");
    EXPECT_EQ(LookReasonText(kConflict | kOffPattern | kVideo),
              "video, off its scene's pattern, two fields of one parity in a frame");
}

} // namespace
