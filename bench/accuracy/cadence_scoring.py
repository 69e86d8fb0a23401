"""Scores one analysed clip against its truth, field by field.

Inputs: the truth (telecine_corpus.Corpus.truth()), the pair of fields each output frame of the IVTC
filter wove (from the label clip), the suspect cycles and the video ranges fieldloom-analyse printed,
and the scene changes the project holds. The figures are counts per section kind, so that clips and
seeds add up; rates are made from them when printed.
"""
import re

from telecine_corpus import BLACK, FILM_KINDS, VIDEO_KINDS

FIELDS_PER_CYCLE = 10
# Kinds whose cycles a suspect may rightly flag without a break: fades are video-rate effects.
QUIET_KINDS = [k for k in FILM_KINDS if k != "fade"]

# Every choice of four frames from adjacent fields in a cycle (first fields; 9 takes the next
# cycle's first field, so it cannot go with 0 when the same choice carries on).
CHOICES = [(a, b, c, d) for a in range(10) for b in range(a + 2, 10) for c in range(b + 2, 10)
           for d in range(c + 2, 10) if not (a == 0 and d == 9)]


def parse_suspects(text):
    return sorted({int(m.group(1)) for m in re.finditer(r"^cycle (\d+) ", text, re.M)})


def parse_video_ranges(text):
    """Cycle ranges (first, last) from the lines that start with "video": each "A-B" (or a lone
    number) after the word "cycles"; a line that names fields instead gives them in fields."""
    ranges = []
    for line in text.splitlines():
        if not line.lower().startswith("video"):
            continue
        in_fields = "field" in line.lower() and "cycle" not in line.lower()
        for m in re.finditer(r"(\d+)\s*(?:-|–|to)\s*(\d+)", line):
            first, last = int(m.group(1)), int(m.group(2))
            if in_fields:
                first, last = first // FIELDS_PER_CYCLE, last // FIELDS_PER_CYCLE
            ranges.append((first, last))
    return ranges


def empty_row():
    return {"cycles": 0, "frames": 0, "clean": 0, "best": 0, "default_clean": 0, "pictures": 0, "shown": 0,
            "quiet_cycles": 0, "suspects": 0, "false_suspects": 0, "silent_errors": 0,
            "one_field": 0, "breaks": 0, "breaks_flagged": 0, "breaks_combed_unflagged": 0,
            "video_cycles": 0, "video_cycles_in_ranges": 0, "sections": 0, "sections_with_range": 0,
            "film_cycles_in_ranges": 0}


class Clip:
    """The truth of one clip, read for scoring."""

    def __init__(self, truth):
        self.sections = truth["sections"]
        self.section_of = [s for s, _ in truth["fields"]]
        self.picture = [pid for _, pid in truth["fields"]]
        self.count = len(self.picture)
        self.cycles = (self.count + FIELDS_PER_CYCLE - 1) // FIELDS_PER_CYCLE
        self.kind_of_cycle = []
        for c in range(self.cycles):
            sections = self.section_of[c * FIELDS_PER_CYCLE:(c + 1) * FIELDS_PER_CYCLE]
            self.kind_of_cycle.append(self.sections[max(set(sections), key=sections.count)]["kind"])
        self.pure = [len({self.sections[s]["kind"] for s in self.section_of[c * 10:(c + 1) * 10]}) == 1
                     for c in range(self.cycles)]
        self.breaks = self._breaks()

    def clean(self, a, b):
        """Whether fields a and b weave one picture (both fields of a film frame, or of held ones)."""
        return (0 <= a < self.count and 0 <= b < self.count and a % 2 != b % 2
                and self.picture[a] == self.picture[b])

    def best(self, c):
        """The most clean frames any choice of fields weaves in cycle c."""
        first = c * FIELDS_PER_CYCLE
        return max(sum(self.clean(first + p, first + p + 1) for p in choice) for choice in CHOICES)

    def cycle_clean(self, c, choice):
        first = c * FIELDS_PER_CYCLE
        return all(self.clean(first + p, first + p + 1) for p in choice)

    def _breaks(self):
        """Fields where the cadence breaks between two film sections (joins and edits): no one choice
        weaves the cycles before, at and after clean. A join that keeps the phase is not one."""
        points = [s["first"] for s in self.sections[1:]] + [b for s in self.sections for b in s["breaks"]]
        found = []
        for field in sorted(set(points)):
            if not (0 < field < self.count):
                continue
            kinds = {self.sections[self.section_of[field - 1]]["kind"], self.sections[self.section_of[field]]["kind"]}
            if not kinds <= set(FILM_KINDS):
                continue
            cycle = field // FIELDS_PER_CYCLE
            around = [c for c in (cycle - 1, cycle, cycle + 1) if 0 <= c < self.count // FIELDS_PER_CYCLE]
            if not any(all(self.cycle_clean(c, choice) for c in around) for choice in CHOICES):
                found.append(field)
        return found


def frames_by_cycle(woven):
    """The woven pairs of each cycle, the cycle of a frame being that of its earlier field: a cycle
    kept as video gives five frames, and a last frame may take the next cycle's first field."""
    cycles = {}
    for a, b in woven:
        cycles.setdefault(min(a, b) // FIELDS_PER_CYCLE, []).append((a, b))
    return cycles


def score(clip, woven, default_woven, suspects, video_ranges):
    """Per kind (and "partial" for the last partial cycle, "film" for all film kinds): counts."""
    rows = {}

    def row(kind):
        return rows.setdefault(kind, empty_row())

    suspect_set = set(suspects)
    in_range = set()
    for first, last in video_ranges:
        in_range.update(range(first, last + 1))
    frames_of = frames_by_cycle(woven)
    default_of = frames_by_cycle(default_woven)
    near_break = set()
    for field in clip.breaks:
        near_break.update(range(field // FIELDS_PER_CYCLE - 1, field // FIELDS_PER_CYCLE + 2))
    partial = clip.count // FIELDS_PER_CYCLE if clip.count % FIELDS_PER_CYCLE else None

    for c in range(clip.cycles):
        kind = clip.kind_of_cycle[c]
        targets = [row(kind)]
        if kind in FILM_KINDS:
            targets.append(row("film"))
        if c == partial:
            targets.append(row("partial"))
        frames = frames_of.get(c, [])
        clean = sum(clip.clean(a, b) for a, b in frames)
        default_clean = sum(clip.clean(a, b) for a, b in default_of.get(c, []))
        # What the analysis wove is possible (a frame without a match may repeat a clean neighbour).
        best = max(clean, min(clip.best(c), len(frames)) if c == partial else clip.best(c))
        quiet = kind in QUIET_KINDS and clip.pure[c] and c not in near_break and c != partial
        for r in targets:
            r["cycles"] += 1
            r["frames"] += len(frames)
            r["clean"] += clean
            r["best"] += best
            r["default_clean"] += default_clean
            r["one_field"] += sum(a == b for a, b in frames)
            r["suspects"] += c in suspect_set
            if kind in VIDEO_KINDS:
                r["video_cycles"] += 1
                r["video_cycles_in_ranges"] += c in in_range
            else:
                r["film_cycles_in_ranges"] += c in in_range
            if quiet:
                r["quiet_cycles"] += 1
                r["false_suspects"] += c in suspect_set and clean == len(frames)
                r["silent_errors"] += c not in suspect_set and clean < len(frames)

    # Coverage: the share of film pictures with both fields in the clip that a clean frame shows.
    shown = {pid for a, b in woven if clip.clean(a, b) for pid in [clip.picture[a]]}
    parities = {}
    for f, pid in enumerate(clip.picture):
        parities.setdefault(pid, set()).add(f % 2)
    kind_of_picture = {}
    for f, pid in enumerate(clip.picture):
        kind_of_picture.setdefault(pid, clip.sections[clip.section_of[f]]["kind"])
    for pid, kind in kind_of_picture.items():
        if kind not in FILM_KINDS or len(parities[pid]) < 2 or pid == BLACK:
            continue
        for r in (row(kind), row("film")):
            r["pictures"] += 1
            r["shown"] += pid in shown

    for field in clip.breaks:
        cycle = field // FIELDS_PER_CYCLE
        kind = clip.sections[clip.section_of[field]]["kind"]
        flagged = any(c in suspect_set for c in (cycle - 1, cycle, cycle + 1))
        combed = any(not clip.clean(a, b) for c in (cycle - 1, cycle, cycle + 1) for a, b in frames_of.get(c, []))
        for r in (row(kind), row("film")):
            r["breaks"] += 1
            r["breaks_flagged"] += flagged
            r["breaks_combed_unflagged"] += combed and not flagged

    for s in clip.sections:
        if s["kind"] not in VIDEO_KINDS or s["count"] < 2 * FIELDS_PER_CYCLE:
            continue
        cycles = range(s["first"] // FIELDS_PER_CYCLE, (s["first"] + s["count"]) // FIELDS_PER_CYCLE)
        r = row(s["kind"])
        r["sections"] += 1
        r["sections_with_range"] += any(c in in_range for c in cycles)
    return rows


def add(total, rows):
    for kind, r in rows.items():
        t = total.setdefault(kind, empty_row())
        for key, value in r.items():
            t[key] = t.get(key, 0) + value
    return total
