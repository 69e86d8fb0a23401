#!/usr/bin/env python3
"""The accuracy of cadence analysis on telecined clips that look like users' sources.

For each seed, telecine_corpus makes a clip of random sections (pans over photographs, slow pans,
dark scenes, sparse motion, anime, fades, caption crawls, field edits, video) with the truth of every
field, losslessly at 8 and 10 bits, then as interlaced MPEG-2 (8-bit) and H.264 (8 and 10-bit).
fieldloom-analyse writes a project for each encode on the project's core. A label clip of the same
length, whose every field spells its own index, goes through the IVTC filter with that project (and
with the default cadence), so each output frame names the two fields it wove, and every encode is
scored exactly against the truth, per section kind:

- clean: output frames that weave one picture (both fields of a film frame, or of held ones), beside
  the best any choice of fields gives and what the default cadence gives;
- coverage: the film pictures (with both fields in the clip) that a clean frame shows;
- breaks flagged: cadence breaks between film sections (no one choice weaves the cycles before, at
  and after clean) with a suspect within one cycle; "combed unflagged" ones left a combed frame there;
- false suspects per 1,000 film cycles: suspects in cycles of one still film kind (not a fade), away
  from breaks, whose output is clean already; silent errors are such cycles combed without a suspect;
- video: the cycles of caption crawls and 30p/60i sections inside the video ranges the analysis prints
  (lines starting with "video" that give cycle ranges "A-B"), and the sections with a range; for the
  film kinds, the cycles wrongly inside a video range (a range keeps the film decisions, but hides the
  cycle's suspects).

Clips, encodes and their measures are kept per seed in the work folder and reused while the generator
and the settings are unchanged; measures are made again when the IVTC plugin changes. The figures
are printed and written as JSON (--json); the exit status is 0 unless a step fails.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cadence_scoring  # noqa: E402
import telecine_corpus  # noqa: E402

VARIANTS = [("lossless", 8), ("lossless", 10), ("mpeg2", 8), ("h264", 8), ("h264", 10)]


class Failed(Exception):
    pass


def run(command, nice=True, **kwargs):
    command = (["nice", "-n", "10"] if nice else []) + [str(c) for c in command]
    result = subprocess.run(command, capture_output=True, **kwargs)
    if result.returncode != 0:
        raise Failed(f"{' '.join(command[3:6] if nice else command[:3])} ... failed:\n"
                     f"{result.stderr.decode(errors='replace')[-2000:]}")
    return result


def digest(*paths_or_texts):
    h = hashlib.sha256()
    for item in paths_or_texts:
        if isinstance(item, str) and os.path.isfile(item):
            with open(item, "rb") as f:
                h.update(f.read())
        else:
            h.update(repr(item).encode())
    return h.hexdigest()[:16]


def write_if_changed(path, text):
    """Writes the file unless it already holds the text: an unchanged script keeps its modification
    time, and with it the metrics cache fieldloom-analyse keeps for it."""
    if os.path.exists(path):
        with open(path) as f:
            if f.read() == text:
                return
    with open(path + ".part", "w") as out:
        out.write(text)
    os.replace(path + ".part", path)


def read_json(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def write_json(path, value):
    with open(path + ".part", "w") as out:
        json.dump(value, out)
    os.replace(path + ".part", path)


def seed_folder(args, seed):
    return os.path.join(args.work, f"seed{seed}-{args.segments}-{'.'.join(args.kinds)}")


def make_clip(args, seed):
    """The masters, the truth and the label clip of a seed, made again when the generator or the
    settings changed."""
    folder = seed_folder(args, seed)
    os.makedirs(folder, exist_ok=True)
    stamp = digest(telecine_corpus.VERSION, seed, args.segments, args.kinds)
    stamp_path = os.path.join(folder, "made.json")
    if (read_json(stamp_path) or {}).get("stamp") == stamp:
        return folder
    os.nice(10)  # in a worker process of its own
    corpus = telecine_corpus.Corpus(seed, args.kinds, args.segments)
    bits = sorted({b for e, b in VARIANTS})
    telecine_corpus.write_masters(corpus, {b: os.path.join(folder, f"lossless-{b}.mkv") for b in bits})
    truth = corpus.truth()
    write_json(os.path.join(folder, "truth.json"), truth)
    telecine_corpus.write_label_clip(os.path.join(folder, "label.mkv"), len(truth["fields"]))
    for name in os.listdir(folder):
        if name.endswith((".ivtc", ".metrics")) or name.startswith(("mpeg2", "h264")):
            os.remove(os.path.join(folder, name))
        elif name.startswith("cache-"):
            shutil.rmtree(os.path.join(folder, name))
    write_json(stamp_path, {"stamp": stamp})
    return folder



def cache_folder(folder, name):
    """The user's cache folder of the runs on one encode: its metrics cache is the only one there."""
    return os.path.join(folder, f"cache-{name}")


def core_env(tools, folder, name):
    """The environment that runs the project's core with the IVTC plugin, the caches of the encode's
    runs in a folder of their own."""
    return dict(os.environ, LD_LIBRARY_PATH=tools.core_dir, MINICORE_PLUGIN_DIR=tools.plugin_dir,
                XDG_CACHE_HOME=cache_folder(folder, name))


def analyse(tools, folder, clip, name):
    """fieldloom-analyse on the clip: (its standard output, the project document, the project's path)."""
    script = os.path.join(folder, f"{name}.vpy")
    write_if_changed(script, f"source {clip}\napply std.SetFieldBased value=2\noutput\n")
    project = os.path.join(folder, f"{name}.ivtc")
    analysed = run([tools.analyse, script, "-o", project, "--force"], env=core_env(tools, folder, name))
    with open(project, "rb") as f:
        document = json.loads(zlib.decompress(f.read()))
    text = analysed.stdout.decode(errors="replace")
    write_if_changed(os.path.join(folder, f"{name}.analysis.txt"), text)  # the suspects with their reasons
    return text, document, project


def default_project(document, path):
    """A project like the document with no action codes: the IVTC filter's default cadence."""
    with open(path + ".part", "wb") as out:
        out.write(zlib.compress(json.dumps(dict(document, ivtc_actions=[], no_match_handling={}, video_ranges=[])).encode()))
    os.replace(path + ".part", path)
    return path


def label_woven(tools, folder, label, project, name):
    """The two fields each output frame of the IVTC filter weaves with this project, read from the
    label clip put through it."""
    script = os.path.join(folder, f"label-{name}.vpy")
    write_if_changed(script, f"source {label}\napply std.SetFieldBased value=2\n"
                     f"apply std.SeparateFields\napply fieldloom.IVTC projectfile=\"{project}\"\noutput\n")
    return telecine_corpus.read_labels(run([tools.frames, script], env=core_env(tools, folder, name)).stdout)


def analyse_variant(args, seed, encoding, bits):
    folder = seed_folder(args, seed)
    name = f"{encoding}-{bits}"
    rng = random.Random(f"{seed}-{name}")
    rate = rng.randrange(*telecine_corpus.RATES[encoding], 250) if encoding in telecine_corpus.RATES else 0
    clip = os.path.join(folder, f"{name}.mkv")
    if not os.path.exists(clip):
        telecine_corpus.encode(os.path.join(folder, f"lossless-{bits}.mkv"), clip, encoding, bits, rate)
    # Measures are trusted only from the plugin and the core (its decoder) that made them.
    plugin = digest(*sorted(os.path.join(args.plugin_dir, f) for f in os.listdir(args.plugin_dir) if f.endswith(".so")),
                    os.path.join(args.core_dir, "libvapoursynth-script.so.0"))
    measured = os.path.join(folder, f"{name}.measured.json")
    if (read_json(measured) or {}).get("plugin") != plugin or args.remeasure:
        shutil.rmtree(cache_folder(folder, name), ignore_errors=True)
    text, document, project = analyse(args, folder, clip, name)
    write_json(measured, {"plugin": plugin})

    truth = read_json(os.path.join(folder, "truth.json"))
    clip_truth = cadence_scoring.Clip(truth)
    label = os.path.join(folder, "label.mkv")
    woven = label_woven(args, folder, label, project, name)
    default_woven = label_woven(args, folder, label, default_project(document, project + ".default"),
                                name + "-default")
    suspects = cadence_scoring.parse_suspects(text)
    ranges = cadence_scoring.parse_video_ranges(text) + [tuple(r) for r in document.get("video_ranges", [])]
    rows = cadence_scoring.score(clip_truth, woven, default_woven, suspects, ranges)
    scene_changes = document.get("scene_changes", [])
    joins = [s["first"] for s in truth["sections"][1:] if s["count"]]
    rows.setdefault("film", cadence_scoring.empty_row())
    rows["film"]["scene_cuts"] = len(joins)
    rows["film"]["scene_cuts_suggested"] = sum(any(abs(s - j) <= 3 for s in scene_changes) for j in joins)
    details = {"rate_kbit": rate, "fields": clip_truth.count, "suspects": suspects, "video_ranges": ranges,
               "breaks": clip_truth.breaks,
               "combed_cycles": sorted({min(a, b) // 10 for a, b in woven if not clip_truth.clean(a, b)})}
    return {"seed": seed, "encoding": encoding, "bits": bits, "rows": rows, "details": details}


def percent(part, whole):
    return f"{100 * part / whole:6.2f}" if whole else "     -"


def print_table(title, rows, out):
    print(f"\n{title}", file=out)
    print(f"{'kind':10} {'cycles':>6} {'clean %':>7} {'best %':>7} {'default %':>9} {'coverage %':>10} "
          f"{'breaks flagged':>14} {'false/1000':>10} {'silent':>6} {'in video ranges':>15}", file=out)
    order = telecine_corpus.KINDS + ["partial", "film"]
    for kind in [k for k in order if k in rows]:
        r = rows[kind]
        breaks = f"{r['breaks_flagged']}/{r['breaks']}" if r["breaks"] else "-"
        false = f"{1000 * r['false_suspects'] / r['quiet_cycles']:.1f}" if r["quiet_cycles"] else "-"
        if r["video_cycles"]:
            video = f"{r['video_cycles_in_ranges']}/{r['video_cycles']} c, {r['sections_with_range']}/{r['sections']} s"
        else:  # film wrongly in a video range
            video = f"{r.get('film_cycles_in_ranges', 0)}/{r['cycles']} c"
        print(f"{kind:10} {r['cycles']:6} {percent(r['clean'], r['frames']):>7} {percent(r['best'], r['frames']):>7} "
              f"{percent(r['default_clean'], r['frames']):>9} {percent(r['shown'], r['pictures']):>10} "
              f"{breaks:>14} {false:>10} {r['silent_errors']:6} {video:>15}", file=out)
    film = rows.get("film")
    if film and "scene_cuts" in film:
        print(f"scene cuts suggested: {film['scene_cuts_suggested']}/{film['scene_cuts']}; "
              f"breaks that left a combed frame unflagged: {film['breaks_combed_unflagged']}; "
              f"suspects in film cycles: {film['suspects']}", file=out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--analyse", required=True, help="fieldloom-analyse")
    parser.add_argument("--frames", required=True, help="script_frames")
    parser.add_argument("--core-dir", required=True, help="the folder of the core's libvapoursynth-script.so")
    parser.add_argument("--plugin-dir", required=True, help="the folder of the IVTC plugin")
    parser.add_argument("--work", required=True, help="where clips, encodes and measures are kept")
    parser.add_argument("--seed", type=int, nargs="+", default=[14, 15])
    parser.add_argument("--segments", type=int, default=20, help="sections per clip")
    parser.add_argument("--kinds", default=",".join(telecine_corpus.KINDS),
                        help="comma-separated section kinds: " + ",".join(telecine_corpus.KINDS))
    parser.add_argument("--encodings", default="lossless,mpeg2,h264",
                        help="comma-separated: lossless, mpeg2, h264, or one depth such as h264-10")
    parser.add_argument("--jobs", type=int, default=4, help="encodes analysed at once")
    parser.add_argument("--remeasure", action="store_true", help="measure the fields again")
    parser.add_argument("--json", help="write every figure here")
    parser.add_argument("--verbose", action="store_true", help="per clip, and where the misses are")
    args = parser.parse_args()
    args.kinds = [k for k in args.kinds.split(",") if k]
    unknown = [k for k in args.kinds if k not in telecine_corpus.KINDS]
    if unknown:
        parser.error(f"unknown kinds {unknown}; choose from {telecine_corpus.KINDS}")
    wanted = args.encodings.split(",")
    variants = [(e, b) for e, b in VARIANTS if e in wanted or f"{e}-{b}" in wanted]
    if not variants:
        parser.error(f"no encodings in {args.encodings}; choose from lossless, mpeg2, h264 (or e.g. h264-10)")
    args.work = os.path.abspath(args.work)  # the scripts name their clips by absolute paths
    os.makedirs(args.work, exist_ok=True)

    try:
        with concurrent.futures.ProcessPoolExecutor(max(1, args.jobs)) as pool:
            list(pool.map(make_clip, [args] * len(args.seed), args.seed))
        # The encoders and the core run as nice processes of their own.
        with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
            results = list(pool.map(lambda job: analyse_variant(args, *job),
                                    [(s, e, b) for s in args.seed for e, b in variants]))
    except (Failed, telecine_corpus.CorpusError) as e:
        sys.exit(f"cadence_accuracy: {e}")

    totals = {}
    for r in results:
        key = f"{r['encoding']}-{r['bits']}"
        cadence_scoring.add(totals.setdefault(key, {}), r["rows"])
        if args.verbose:
            print_table(f"seed {r['seed']}, {key} ({r['details']['rate_kbit']} kbit/s)" if r["details"]["rate_kbit"]
                        else f"seed {r['seed']}, {key}", r["rows"], sys.stdout)
            print(f"combed cycles: {r['details']['combed_cycles']}\nsuspects: {r['details']['suspects']}\n"
                  f"breaks at fields: {r['details']['breaks']}")
    for key, rows in totals.items():
        print_table(f"{key}, seeds {' '.join(map(str, args.seed))}", rows, sys.stdout)
    if args.json:
        write_json(args.json, {"seeds": args.seed, "segments": args.segments, "kinds": args.kinds,
                               "totals": totals, "clips": results})


if __name__ == "__main__":
    main()
