#!/usr/bin/env python3
"""Short clips of the kinds where the cadence analysis used to go wrong, and of input with no cadence to
find, through the whole chain: the clip is measured by the Metrics filter on the project's core,
analysed by fieldloom-analyse, and a label clip (each field spells its own index) goes through the
IVTC filter with the project, so every output frame names the two fields it wove and is scored
against the clip's exact truth.

`make --work DIR` writes every case's clip (the CTest fixture); `check CASE --work DIR ...tools` analyses
one case and asserts its decisions or its classification."""
import argparse
import os
import subprocess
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
    # Small sprites over a still photograph: the encoder's noise hides them in the whole field's
    # difference, so only the most changed block's tells the repeats.
    "sparse_mpeg2": dict(plan=[dict(kind="sparse", films=34, phase=2)], encoding="mpeg2", fields=80,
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
    # A dark MPEG-2 scene, where the comb says nothing, cut in mid-cycle into a pan of another phase:
    # the dark scene's last field must not pass for a repeat against the pan's first.
    "dark_cut_mid_cycle": dict(plan=[dict(kind="dark", films=19, phase=2), dict(kind="pan", films=20, phase=0)],
                               encoding="mpeg2", fields=90, checks=["clean", "cut_respected"]),
    # Input that holds no cadence to find, or none to find in part of it: the analysis says so plainly
    # and suggests nothing the measures cannot support.
    "under_one_cycle": dict(plan=[dict(kind="pan", films=8, phase=0)], encoding="lossless", fields=8,
                            checks=["refused_as_too_short"]),
    "single_scene": dict(plan=[dict(kind="pan", films=32, phase=2)], encoding="mpeg2", fields=80,
                         checks=["clean", "one_scene_quiet"]),
    # A fade-in that never starts: every field is black.
    "all_black": dict(plan=[dict(kind="fade", films=32, phase=0, mode="in", start=10 ** 6, length=2)],
                      encoding="lossless", fields=80, checks=["no_cadence"]),
    # A still photograph without grain or sprites: every field repeats, every weave is the same picture.
    "all_alike": dict(plan=[dict(kind="sparse", films=32, phase=0, sprites=[])], encoding="lossless", fields=80,
                      checks=["no_cadence"]),
    "video_only": dict(plan=[dict(kind="video60i", films=32, phase=0)], encoding="lossless", fields=80,
                       checks=["all_video"]),
    "video_only_mpeg2": dict(plan=[dict(kind="video60i", films=32, phase=0)], encoding="mpeg2", fields=80,
                             checks=["all_video"]),
    "video_30p_mpeg2": dict(plan=[dict(kind="video30p", films=32, phase=0)], encoding="mpeg2", fields=80,
                            checks=["all_video"]),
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


def analysed_text(tools, name):
    """What fieldloom-analyse printed on the case's clip, and its exit status, without a project of
    it: for a clip it refuses."""
    clip = clip_paths(tools.work, name)[0]
    folder = os.path.dirname(clip)
    script = os.path.join(folder, f"{name}.vpy")
    cadence_accuracy.write_if_changed(script, f"source {clip}\napply std.SetFieldBased value=2\noutput\n")
    result = subprocess.run([tools.analyse, script, "-o", os.path.join(folder, f"{name}.ivtc"), "--force"],
                            capture_output=True, env=cadence_accuracy.core_env(tools, folder, name))
    return result.returncode, result.stdout.decode(errors="replace") + result.stderr.decode(errors="replace")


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
    """A caption crawl moving every field over film is video, not a flood of suspects: its cycles
    (those whole inside it) are reported inside video ranges, few of them are suspects, and the film
    around it is not reported as video (with "clean", the film beneath keeps its right decisions)."""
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
    outside = [c for c in crawl_cycles if c not in in_range]
    if outside:
        failures.append(f"crawl cycles {outside} are outside the video ranges {ranges}")
    film_as_video = [c for c in film_cycles if c in in_range]
    if film_as_video:
        failures.append(f"film cycles {film_as_video} are reported as video")
    return failures


def check_refused_as_too_short(tools, name):
    """A clip of less than one cycle is refused with a message that says why, and no project is written."""
    status, text = analysed_text(tools, name)
    project = os.path.join(os.path.dirname(clip_paths(tools.work, name)[0]), f"{name}.ivtc")
    failures = []
    if status == 0 or "less than one cycle" not in text:
        failures.append(f"a clip of under one cycle was not refused plainly (exit {status}): {text.strip()}")
    if os.path.exists(project):
        failures.append(f"a project \"{project}\" was written for a clip with nothing to analyse")
    return failures


def check_one_scene_quiet(run):
    """A clip of one steady scene (on a lossy encode) is no cut anywhere and needs no look."""
    failures = []
    if run.document.get("scene_changes"):
        failures.append(f"scene changes {run.document['scene_changes']} suggested in a clip of one scene")
    suspects = cadence_scoring.parse_suspects(run.text)
    if suspects:
        failures.append(f"cycles {suspects} of one steady scene are suspects")
    return failures


def check_no_cadence(run):
    """Measures that are all alike say no cadence: the summary says so in the user's words, nothing is a
    suspect, and nothing but the default cadence is written (no decision was made from them)."""
    cycles = run.clip.cycles
    failures = []
    expected = f"no cadence found: {cycles} cycles look the same"
    if run.text.splitlines()[:1] != [expected]:
        failures.append(f"the summary is {run.text.splitlines()[:1]}, not \"{expected}\"")
    if cadence_scoring.parse_suspects(run.text):
        failures.append(f"suspects {cadence_scoring.parse_suspects(run.text)} where nothing can be told")
    if run.document.get("scene_changes"):
        failures.append(f"scene changes {run.document['scene_changes']} suggested where nothing can be told")
    codes = run.document["ivtc_actions"]
    default_cycle = [0, 1, 2, 3, 8, 5, 4, 8, 6, 7]  # the default cadence's codes
    if codes != [default_cycle[f % CYCLE] for f in range(len(codes))]:
        failures.append(f"decisions other than the default cadence were written: {codes[:CYCLE * 3]} ...")
    return failures


def check_all_video(run):
    """A clip with no pulldown at all (every field its own moment) is video from end to end, printed as
    one range, and no cycle of it is a suspect."""
    ranges = cadence_scoring.parse_video_ranges(run.text)
    in_range = {c for first, last in ranges for c in range(first, last + 1)}
    cycles = set(range(run.clip.cycles))
    failures = []
    if cycles - in_range:
        failures.append(f"cycles {sorted(cycles - in_range)} are not in the video ranges {ranges}")
    if len(ranges) != 1:
        failures.append(f"the video is printed as {len(ranges)} ranges, not one: {ranges}")
    if cadence_scoring.parse_suspects(run.text):
        failures.append(f"cycles {cadence_scoring.parse_suspects(run.text)} of video are suspects")
    return failures


CHECKS = {"clean": check_clean, "needs_next_field": check_needs_next_field, "cut_respected": check_cut_respected,
          "last_cycle_analysed": check_last_cycle_analysed, "crawl_is_video": check_crawl_is_video,
          "one_scene_quiet": check_one_scene_quiet, "no_cadence": check_no_cadence, "all_video": check_all_video}
# Checks of a clip that the analyser refuses: they run it themselves.
REFUSALS = {"refused_as_too_short": check_refused_as_too_short}


def check(tools, name):
    checks = CASES[name]["checks"]
    if all(c in REFUSALS for c in checks):
        failures = [f"{name}: {failure}" for c in checks for failure in REFUSALS[c](tools, name)]
        text = ""
    else:
        run = Analysed(tools, name)
        failures = [f"{name}: {failure}" for c in checks for failure in CHECKS[c](run)]
        text = run.text
    for failure in failures:
        print(failure)
    if failures:
        print(text)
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
