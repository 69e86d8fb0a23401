#!/usr/bin/env python3
"""Short clips of the kinds where the cadence analysis used to go wrong, through the whole chain: the
clip is measured by the Metrics filter on the project's core, analysed by fieldloom-analyse, and a
label clip (each field spells its own index) goes through the IVTC filter with the project, so every
output frame names the two fields it wove and is scored against the clip's exact truth.

`make --work DIR` writes every case's clip (the CTest fixture); `check CASE --work DIR ...tools` analyses
one case and asserts its decisions or its classification."""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "bench", "accuracy"))
import cadence_accuracy  # noqa: E402
import cadence_scoring  # noqa: E402
import telecine_corpus  # noqa: E402

CYCLE = 10

# name: the plan of sections (see telecine_corpus.Corpus), the encoding, where the clip ends (fields),
# and what must hold of its analysis. A phase of 1 puts both fields of a film frame at the last position
# of each cycle and the first of the next: every cycle needs the next one's first field (code 9).
CASES = {
    "dark_mpeg2": dict(plan=[dict(kind="dark", films=34, phase=2)], encoding="mpeg2", fields=80,
                       checks=["clean"]),
    "slowpan_next_field": dict(plan=[dict(kind="slowpan", films=34, phase=1)], encoding="mpeg2", fields=80,
                               checks=["clean", "needs_next_field"]),
    "fade_to_black": dict(plan=[dict(kind="fade", films=34, phase=3, mode="out", start=8, length=52)],
                          encoding="mpeg2", fields=80, checks=["clean"]),
    "cut_mid_cycle": dict(plan=[dict(kind="pan", films=17, phase=0), dict(kind="dark", films=22, phase=3)],
                          encoding="lossless", fields=90, checks=["clean", "cut_respected"]),
    "short_last_cycle": dict(plan=[dict(kind="pan", films=28, phase=4)], encoding="lossless", fields=66,
                             checks=["clean", "last_cycle_analysed"]),
    "caption_crawl": dict(plan=[dict(kind="pan", films=16, phase=0), dict(kind="crawl", films=48, phase=0),
                                dict(kind="pan", films=16, phase=0)],
                          encoding="lossless", fields=200, checks=["clean", "crawl_is_video"]),
}


def clip_paths(work, name):
    stem = os.path.join(work, name, name)
    return stem + ".mkv", stem + ".truth.json", os.path.join(work, name, "label.mkv")


def make(work):
    photos = telecine_corpus.load_photos(limit=3)
    for name, case in CASES.items():
        folder = os.path.join(work, name)
        clip, truth = telecine_corpus.write_plan_fixture(folder, name, case["plan"], case["encoding"],
                                                         fields=case["fields"], photos=photos)
        telecine_corpus.write_label_clip(clip_paths(work, name)[2],
                                         len(cadence_accuracy.read_json(truth)["fields"]))
    return 0


class Analysed:
    """One case's clip analysed and woven: the truth, the frames of each cycle, the project, the
    analyser's report."""

    def __init__(self, tools, name):
        clip, truth_path, label = clip_paths(tools.work, name)
        folder = os.path.dirname(clip)
        self.truth = cadence_accuracy.read_json(truth_path)
        self.clip = cadence_scoring.Clip(self.truth)
        self.text, self.document, project = cadence_accuracy.analyse(tools, folder, clip, name)
        self.woven = cadence_accuracy.label_woven(tools, folder, label, project, name)
        self.frames_of = cadence_scoring.frames_by_cycle(self.woven)

    def clean_frames(self, cycle):
        return sum(self.clip.clean(a, b) for a, b in self.frames_of.get(cycle, []))


def check_clean(run):
    """Every cycle weaves as many clean frames as any choice of its fields can, and no frame of it
    combs (a cycle that cannot weave four clean frames leaves the rest out or repeats a frame)."""
    failures = []
    for c in range(run.clip.cycles):
        frames = run.frames_of.get(c, [])
        combed = [(a, b) for a, b in frames if not run.clip.clean(a, b) and a != b]
        if run.clean_frames(c) < run.clip.best(c) or combed:
            failures.append(f"cycle {c}: {run.clean_frames(c)} clean frames of {run.clip.best(c)} possible, "
                            f"combed {combed}")
    return failures


def check_needs_next_field(run):
    """The clip shows the fault it is made for: cycles whose only clean choice takes the next cycle's
    first field, and the project takes it there (code 9)."""
    codes = run.document["ivtc_actions"]
    needing = [c for c in range(run.clip.count // CYCLE - 1)
               if max(sum(run.clip.clean(c * CYCLE + p, c * CYCLE + p + 1) for p in choice)
                      for choice in cadence_scoring.CHOICES if choice[-1] != 9) < run.clip.best(c)]
    if len(needing) < 3:
        return [f"only cycles {needing} need the next cycle's first field; the clip no longer shows the case"]
    return [f"cycle {c} needs the next cycle's first field but its code is {codes[(c + 1) * CYCLE]}"
            for c in needing if codes[(c + 1) * CYCLE] != 9]


def check_cut_respected(run):
    """No output frame weaves a field from each side of the cut, and the cut is found."""
    cut = run.truth["sections"][1]["first"]
    failures = [f"frame of fields {a} and {b} weaves across the cut at field {cut}"
                for a, b in run.woven if min(a, b) < cut <= max(a, b)]
    if cut % CYCLE == 0:
        failures.append(f"the cut at field {cut} is at a cycle's start; the clip no longer shows the case")
    if cut not in run.document.get("scene_changes", []):
        failures.append(f"the cut at field {cut} is not among the scene changes {run.document.get('scene_changes')}")
    return failures


def check_last_cycle_analysed(run):
    """The short last cycle counts among the analysed cycles and gives its frames."""
    cycles = run.clip.cycles
    failures = []
    if run.clip.count % CYCLE == 0:
        failures.append("the clip has no short last cycle; it no longer shows the case")
    if not run.text.startswith(f"{cycles} cycles"):
        failures.append(f"the summary does not count the {cycles} cycles: {run.text.splitlines()[:1]}")
    if run.clean_frames(cycles - 1) < 1:
        failures.append(f"the short last cycle gives no clean frame: {run.frames_of.get(cycles - 1)}")
    return failures


def check_crawl_is_video(run):
    """A caption crawl moving every field over film is video, not a flood of suspects: its cycles are
    reported inside video ranges or at most a few of them are suspects, and the film around it is not
    reported as video (with "clean", the film beneath keeps its right decisions)."""
    ranges = cadence_scoring.parse_video_ranges(run.text) + [tuple(r) for r in run.document.get("video_ranges", [])]
    in_range = {c for first, last in ranges for c in range(first, last + 1)}
    suspects = set(cadence_scoring.parse_suspects(run.text))
    crawl = run.truth["sections"][1]
    crawl_cycles = range(crawl["first"] // CYCLE + 1, (crawl["first"] + crawl["count"]) // CYCLE - 1)
    film_cycles = [c for c in range(run.clip.cycles) if run.clip.pure[c] and run.clip.kind_of_cycle[c] == "pan"]
    failures = []
    flooding = [c for c in crawl_cycles if c in suspects and c not in in_range]
    if len(flooding) > len(crawl_cycles) // 4:
        failures.append(f"crawl cycles {flooding} are suspects outside a video range (video ranges {ranges})")
    film_as_video = [c for c in film_cycles if c in in_range]
    if film_as_video:
        failures.append(f"film cycles {film_as_video} are reported as video")
    return failures


CHECKS = {"clean": check_clean, "needs_next_field": check_needs_next_field, "cut_respected": check_cut_respected,
          "last_cycle_analysed": check_last_cycle_analysed, "crawl_is_video": check_crawl_is_video}


def check(tools, name):
    run = Analysed(tools, name)
    failures = [f"{name}: {failure}" for check_name in CASES[name]["checks"] for failure in CHECKS[check_name](run)]
    for failure in failures:
        print(failure)
    if failures:
        print(run.text)
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("step", choices=["make", "check"])
    parser.add_argument("case", nargs="?", choices=sorted(CASES))
    parser.add_argument("--work", required=True)
    for name in ("analyse", "frames", "core-dir", "plugin-dir"):
        parser.add_argument(f"--{name}")
    args = parser.parse_args()
    if args.step == "make":
        return make(args.work)
    if not args.case or not all((args.analyse, args.frames, args.core_dir, args.plugin_dir)):
        parser.error("check needs a case and the tools")
    return check(args, args.case)


if __name__ == "__main__":
    sys.exit(main())
