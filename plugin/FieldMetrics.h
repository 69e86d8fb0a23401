// The measurements behind cadence analysis, over the first plane of single fields: how much the
// weave of two fields of opposite parity combs, and how far a field is from the field two before (the
// same parity). Plain memory in, plain numbers out, so the rules can be checked without a core; the
// Metrics filter only fetches the fields and stores the numbers as frame properties.
//
// Comb: the woven frame is cut into blocks of kBlockSize x kBlockSize samples (smaller when the frame
// is smaller). A sample combs when it lies above both its vertical neighbours, or below both, by more
// than kCombLevel of the full sample range: the up-down-up pattern that a weave of two different
// pictures leaves on every moving edge and that a progressive picture almost never has. A block combs
// when at least kCombedShareOfBlock of its samples comb. The value is the share of blocks that comb:
// 0 for a clean progressive frame, 1 when every block combs, the same for a picture at any size and
// bit depth. Samples past the last whole block (right and bottom edges) are not measured.
//
// Diff: the mean absolute difference of two fields' samples divided by the full sample range: 0 for
// identical fields (the repeated field of a 2:3 pulldown), near 1 only for black against white.
//
// Local diff: the same mean taken over each block of the field that a comb block covers (kBlockSize
// columns by kBlockSize / 2 field rows, smaller in a small field), and the largest of them. A small
// part of the picture that moves over a still one (a sprite, a hand) changes the whole field's mean by
// less than a lossy encoder's noise does, but changes its own blocks by far more than noise changes
// any block. A field with no whole block (one row) measures its mean.
//
// Measure takes a field's two weaves and its difference in one pass down the rows of the four fields
// involved, so that each row is read from memory once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace FieldMetrics {

constexpr int kBlockSize = 16;
constexpr double kCombLevel = 0.04;
constexpr double kCombedShareOfBlock = 1.0 / 32;

// One plane of one field: rows of width samples, stride bytes apart.
struct PlaneView {
    const uint8_t* data;
    ptrdiff_t stride;
};

enum class SampleKind { Uint8, Uint16, Float32 };

// A field and the fields around it in the clip. A neighbour that does not exist is empty; so are a
// previous or next field of the field's own parity, which make no weave with it.
struct Neighbourhood {
    PlaneView field;
    bool fieldIsTop;
    std::optional<PlaneView> previous;  // the field before, of the other parity
    std::optional<PlaneView> next;      // the field after, of the other parity
    std::optional<PlaneView> twoBefore; // the field two before, of the same parity
};

// The measures of one field; empty where its neighbour is.
struct FieldMeasures {
    std::optional<double> combWithPrevious;
    std::optional<double> combWithNext;
    std::optional<double> diff;      // to the field two before
    std::optional<double> localDiff; // the largest block's, to the same field
};

// Everything that depends only on the clip, decided once when the filter is created.
class Meter {
public:
    // bitsPerSample: 8 to 16 for integer samples (stored in one or two bytes), 32 for float.
    Meter(SampleKind kind, int bitsPerSample, int width, int fieldHeight);

    // The comb of the field's weave with the field before and with the field after, and its difference
    // to the field two before, each 0 to 1.
    FieldMeasures Measure(const Neighbourhood& fields) const;
    // One of them alone: the comb of the frame woven from top (even rows) and bottom (odd rows).
    double Comb(PlaneView top, PlaneView bottom) const;
    // The mean absolute difference of two fields.
    double Diff(PlaneView a, PlaneView b) const;

private:
    template <typename Sample>
    FieldMeasures MeasureSamples(const Neighbourhood& fields, Sample threshold) const;

    SampleKind m_Kind;
    int m_Width;
    int m_FieldHeight;
    double m_FullRange;
    int m_BlockWidth;
    int m_BlockRows;
    int m_BlocksAcross;
    int m_Bands;
    int m_MinCombedPerBlock;
};

} // namespace FieldMetrics
