#!/usr/bin/env python3
"""The accuracy of cadence analysis, measured end to end on clips the tool has never seen.

ffmpeg makes progressive sources of several kinds, telecines each with its 2:3 pattern, and joins
random pieces of them, cut at frames that break the cadence (and some that keep it), so that the
clip has cadence breaks at random places and scene cuts. fieldloom-analyse writes a project for it;
the IVTC filter then encodes it on the project's own core, and every output frame is compared byte
for byte with the progressive sources. Reported per bit depth and in total:

- exact: the share of output frames equal to a source frame, in order (a frame may repeat the one
  before it, where a break left a film frame with one field only);
- breaks flagged: the cuts that break the cadence with a suspect cycle within one cycle of them. A
  cut breaks the cadence when no one choice of fields weaves every frame of the cycles before, at and
  after it clean; a cut that shifts the phase may still keep a cadence (a frame of three fields can
  lose either end), and needs no one's look;
- scene cuts suggested: the cuts between two sources with a suggested scene change within 3 fields;
- false suspects per 1,000 cycles: suspect cycles with no cut within one cycle.

The figures are printed; the exit status is 0 unless a step fails (the aims are not checked here).
"""
import argparse
import hashlib
import json
import os
import random
import re
import subprocess
import sys
import zlib

WIDTH, HEIGHT = 640, 480
RATE = "24000/1001"

# name -> lavfi graph of a progressive source (no format yet)
SOURCES = {
    "testsrc2": f"testsrc2=size={WIDTH}x{HEIGHT}:rate={RATE}",
    "bars with a moving overlay": (
        f"smptebars=size={WIDTH}x{HEIGHT}:rate={RATE}[bars];"
        f"testsrc2=size=160x120:rate={RATE}[box];"
        "[bars][box]overlay=x='mod(n*7,480)':y='120+mod(n*3,200)'"),
    "fine detail": f"mandelbrot=size={WIDTH}x{HEIGHT}:rate={RATE}",
    "noise": f"testsrc2=size={WIDTH}x{HEIGHT}:rate={RATE},noise=alls=24:allf=t+u",
    "slow pan": (
        f"mandelbrot=size={2 * WIDTH}x{2 * HEIGHT}:rate={RATE},trim=end_frame=1,loop=loop=-1:size=1,"
        f"crop={WIDTH}:{HEIGHT}:x='mod(n*3/2,{WIDTH})':y='mod(n/2,{HEIGHT})'"),
}
FORMATS = {8: "yuv420p", 10: "yuv420p10le"}
CORE_FORMATS = {8: "YUV420P8", 10: "YUV420P10"}


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, **kwargs)
    if result.returncode != 0:
        sys.exit(f"cadence_accuracy: {' '.join(map(str, command[:3]))} ... failed:\n"
                 f"{result.stderr.decode(errors='replace')[-2000:]}")
    return result


def frame_bytes(bits):
    return WIDTH * HEIGHT * 3 // 2 * (2 if bits > 8 else 1)


def frame_hashes(raw, bits):
    size = frame_bytes(bits)
    return [hashlib.md5(raw[i:i + size]).digest() for i in range(0, len(raw) - size + 1, size)]


def make_sources(work, bits, film_frames):
    """Per source: the progressive file's frame hashes and the telecined file."""
    made = {}
    for index, (name, graph) in enumerate(SOURCES.items()):
        progressive = os.path.join(work, f"source{index}-{bits}.mkv")
        telecined = os.path.join(work, f"telecined{index}-{bits}.mkv")
        if not os.path.exists(telecined):
            run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                 f"{graph},format={FORMATS[bits]},trim=end_frame={film_frames}",
                 "-c:v", "ffv1", "-g", "1", progressive])
            run(["ffmpeg", "-v", "error", "-y", "-i", progressive, "-vf", "telecine=first_field=top:pattern=23",
                 "-c:v", "ffv1", "-g", "1", telecined])
        raw = run(["ffmpeg", "-v", "error", "-i", progressive, "-f", "rawvideo", "-pix_fmt", FORMATS[bits], "-"]).stdout
        made[index] = {"name": name, "hashes": frame_hashes(raw, bits), "telecined": telecined}
    return made


def plan_segments(rng, sources, telecined_frames, segments):
    """Pieces (source, first telecined frame, length); about a third of the joins keep the cadence."""
    plan = []
    for s in range(segments):
        source = rng.randrange(sources)
        length = rng.randrange(37, 170)
        start = rng.randrange(0, telecined_frames - length)
        if plan and rng.random() < 0.33:
            # The cadence carries on: the piece starts at the phase where the one before ended.
            previous = plan[-1]
            start += ((previous[1] + previous[2]) - start) % 5
            start = min(start, telecined_frames - length - 5)
            start -= (start - (previous[1] + previous[2])) % 5
        plan.append((source, start, length))
    return plan


# The film frames of the top and bottom field of telecined frame t (counted in its piece's source),
# as the telecine filter lays them for pattern 23 from the top field: four film frames in five
# frames, the third and fourth frame of each five woven across two film frames.
TELECINE_FIELDS = [(0, 0), (1, 1), (1, 2), (2, 3), (3, 3)]


def films_of_fields(plan):
    """(source, film frame) of every field of the joined clip."""
    films = []
    for source, start, length in plan:
        for t in range(start, start + length):
            top, bottom = TELECINE_FIELDS[t % 5]
            films += [(source, 4 * (t // 5) + top), (source, 4 * (t // 5) + bottom)]
    return films


# Every choice of four frames from adjacent fields in a cycle (first positions; 9 takes the next
# cycle's first field, so it cannot go with 0 when the same choice carries on).
CHOICES = [(a, b, c, d) for a in range(10) for b in range(a + 2, 10) for c in range(b + 2, 10)
           for d in range(c + 2, 10) if not (a == 0 and d == 9)]


def breaks_cadence(films, field):
    """Whether no one choice weaves the cycles before, at and after the cut's clean."""
    cycle = field // 10
    def clean(choice, c):
        return all(10 * c + p + 1 < len(films) and films[10 * c + p] == films[10 * c + p + 1] for p in choice)
    return not any(all(clean(choice, c) for c in (cycle - 1, cycle, cycle + 1)) for choice in CHOICES)


def write_if_changed(path, text):
    """Writes the file unless it already holds the text: an unchanged script keeps its modification time,
    and with it the metrics cache that fieldloom-analyse keeps for it."""
    if os.path.exists(path):
        with open(path) as f:
            if f.read() == text:
                return
    with open(path, "w") as out:
        out.write(text)


def join(work, bits, made, plan):
    """The joined clip; made again only when the plan differs from the one it was made for, so that a
    second run of the same seed (after a change of the analysis) measures nothing again."""
    joined = os.path.join(work, f"joined-{bits}.mkv")
    made_for = joined + ".plan"
    if os.path.exists(joined) and os.path.exists(made_for):
        with open(made_for) as f:
            if json.load(f) == [list(piece) for piece in plan]:
                return joined
    inputs, graph = [], []
    for i, (source, start, length) in enumerate(plan):
        inputs += ["-i", made[source]["telecined"]]
        graph.append(f"[{i}:v]trim=start_frame={start}:end_frame={start + length},setpts=PTS-STARTPTS[p{i}]")
    graph.append("".join(f"[p{i}]" for i in range(len(plan))) + f"concat=n={len(plan)}:v=1:a=0[out]")
    run(["ffmpeg", "-v", "error", "-y", *inputs, "-filter_complex", ";".join(graph), "-map", "[out]",
         "-c:v", "ffv1", "-g", "1", joined])
    with open(made_for, "w") as out:
        json.dump(plan, out)
    return joined


def evaluate(args, bits, rng):
    work = args.work
    made = make_sources(work, bits, args.film_frames)
    telecined_frames = args.film_frames * 5 // 4
    plan = plan_segments(rng, len(made), telecined_frames, args.segments)
    joined = join(work, bits, made, plan)

    env = dict(os.environ, LD_LIBRARY_PATH=args.core_dir, MINICORE_PLUGIN_DIR=args.plugin_dir,
               XDG_CACHE_HOME=os.path.join(work, "cache"))
    script = os.path.join(work, f"joined-{bits}.vpy")
    write_if_changed(script, f"source {joined}\napply std.SetFieldBased value=2\noutput\n")
    project = os.path.join(work, f"joined-{bits}.ivtc")
    analysed = run([args.analyse, script, "-o", project, "--force"], env=env)
    suspects = [int(m.group(1)) for m in re.finditer(r"^cycle (\d+) ", analysed.stdout.decode(), re.M)]
    with open(project, "rb") as f:
        document = json.loads(zlib.decompress(f.read()))
    scene_changes = document.get("scene_changes", [])

    encode = os.path.join(work, f"encode-{bits}.vpy")
    write_if_changed(encode, f"source {joined}\napply std.SetFieldBased value=2\napply std.SeparateFields\n"
                     f"apply fieldloom.IVTC projectfile=\"{project}\"\noutput\n")
    output = frame_hashes(run([args.frames, encode], env=env).stdout, bits)

    # The film frames each piece shows, in order, with a frame of margin on either side.
    expected = []
    for source, start, length in plan:
        first = max(0, start * 4 // 5 - 1)
        last = min(args.film_frames - 1, (start + length) * 4 // 5 + 1)
        expected += [made[source]["hashes"][f] for f in range(first, last + 1)]
    exact, position, inexact = 0, 0, []
    for n, frame in enumerate(output):
        window = expected[max(0, position - 1):position + 12]
        if frame in window:
            exact += 1
            position = max(0, position - 1) + window.index(frame) + 1
        else:
            inexact.append(n // 4)

    # The cuts, as the first field of each piece after the first.
    films = films_of_fields(plan)
    cuts, field = [], 0
    for i, (source, start, length) in enumerate(plan):
        if i > 0:
            before = plan[i - 1]
            shifts = (start - (before[1] + before[2])) % 5 != 0
            cuts.append({"field": field, "shift": shifts, "break": shifts and breaks_cadence(films, field),
                         "scene": source != before[0]})
        field += 2 * length
    cycles = field // 10
    suspect_set = set(suspects)
    near = lambda c: any(abs(c - cut["field"] // 10) <= 1 for cut in cuts)
    breaks = [cut for cut in cuts if cut["break"]]
    flagged = [cut for cut in breaks if any(c in suspect_set for c in range(cut["field"] // 10 - 1, cut["field"] // 10 + 2))]
    scenes = [cut for cut in cuts if cut["scene"]]
    found = [cut for cut in scenes if any(abs(s - cut["field"]) <= 3 for s in scene_changes)]
    false_suspects = [c for c in suspects if not near(c)]
    return {"bits": bits, "frames": len(output), "exact": exact, "breaks": len(breaks), "flagged": len(flagged),
            "shifts": sum(1 for cut in cuts if cut["shift"]),
            "scenes": len(scenes), "found": len(found), "cycles": cycles, "false": len(false_suspects),
            "suspects": len(suspects), "missed": [cut["field"] for cut in breaks if cut not in flagged],
            "inexact cycles": sorted(set(inexact)), "false suspects": false_suspects,
            "cuts": [(cut["field"] // 10, "break" if cut["break"] else "", "scene" if cut["scene"] else "") for cut in cuts],
            "missed scenes": [cut["field"] for cut in scenes if cut not in found]}


def report(r):
    per1000 = 1000 * r["false"] / max(1, r["cycles"])
    return (f"{r['label']}: {r['exact']}/{r['frames']} frames exact ({100 * r['exact'] / max(1, r['frames']):.2f} %, aim 99.5), "
            f"{r['flagged']}/{r['breaks']} breaks flagged (aim all; {r['shifts'] - r['breaks']} more cuts shift the phase and keep a cadence), "
            f"{r['found']}/{r['scenes']} scene cuts suggested ({100 * r['found'] / max(1, r['scenes']):.1f} %, aim 95), "
            f"{r['false']} false of {r['suspects']} suspects in {r['cycles']} cycles ({per1000:.2f} per 1,000, aim 1)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--analyse", required=True)
    parser.add_argument("--frames", required=True)
    parser.add_argument("--core-dir", required=True)
    parser.add_argument("--plugin-dir", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--film-frames", type=int, default=480)
    parser.add_argument("--segments", type=int, default=60)
    parser.add_argument("--seed", type=int, default=14)
    parser.add_argument("--verbose", action="store_true", help="list where the misses are")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    rng = random.Random(args.seed)
    results = []
    for bits in (8, 10):
        r = evaluate(args, bits, rng)
        r["label"] = f"{bits}-bit"
        print(report(r))
        if r["missed"]:
            print(f"  breaks not flagged, at fields {r['missed']}")
        if args.verbose:
            for key in ("inexact cycles", "false suspects", "missed scenes", "cuts"):
                print(f"  {key}: {r[key]}")
        results.append(r)
    total = {k: sum(r[k] for r in results) for k in ("frames", "exact", "breaks", "flagged", "shifts", "scenes", "found", "cycles", "false", "suspects")}
    total["label"] = "total"
    print(report(total))


if __name__ == "__main__":
    main()
