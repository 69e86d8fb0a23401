#!/usr/bin/env python3
"""A quick check of the accuracy corpus end to end: short fixture clips of a few kinds go through
fieldloom-analyse and, as label clips, through the IVTC filter on the project's core; the default
cadence and the best choice must weave what the pulldown the generator did allows. It checks the
generator, the label clip and the scoring, not the analysis (whose accuracy is a benchmark)."""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cadence_accuracy  # noqa: E402
import cadence_scoring  # noqa: E402
import telecine_corpus  # noqa: E402

CYCLES = 3
COMBS = "fewer than all"
# kind, encoding, bits, pulldown phase; then the clean frames the default cadence and the best
# choice weave of the 12 (None: not checked)
CASES = [
    ("pan", "lossless", 8, 0, 12, 12),
    ("pan", "lossless", 10, 3, COMBS, 12),   # another phase: the default cadence combs, a choice does not
    ("anime", "lossless", 8, 7, None, 12),   # held drawings weave clean across film frames
    ("video60i", "lossless", 8, 0, 0, 0),    # no two fields show one picture
    ("video30p", "h264", 8, 0, None, 12),    # a 30p frame's fields weave clean; the H.264 encode decodes
    ("dark", "mpeg2", 8, 0, 12, 12),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("analyse", "frames", "core-dir", "plugin-dir", "work"):
        parser.add_argument(f"--{name}", required=True)
    tools = parser.parse_args()
    failures = []
    for kind, encoding, bits, phase, default_expected, best_expected in CASES:
        name = f"{kind}-{encoding}-{bits}"
        folder = os.path.join(tools.work, name)
        clip, truth_path = telecine_corpus.write_fixture(folder, kind, CYCLES, encoding, bits, phase=phase)
        truth = cadence_accuracy.read_json(truth_path)
        fields = len(truth["fields"])
        label = os.path.join(folder, "label.mkv")
        telecine_corpus.write_label_clip(label, fields)
        _, document, project = cadence_accuracy.analyse(tools, folder, clip, name)
        clip_truth = cadence_scoring.Clip(truth)
        woven = cadence_accuracy.label_woven(tools, folder, label, project, name)
        default_woven = cadence_accuracy.label_woven(
            tools, folder, label, cadence_accuracy.default_project(document, project + ".default"), name + "-default")
        rows = cadence_scoring.score(clip_truth, woven, default_woven, [], [])
        row = rows[kind]
        got = {"fields": fields, "frames": len(woven), "default frames": len(default_woven),
               "fields named": all(0 <= f < fields for pair in woven + default_woven for f in pair),
               "default clean": row["default_clean"], "best": row["best"]}
        expected = {"fields": 10 * CYCLES, "frames": 4 * CYCLES, "default frames": 4 * CYCLES, "fields named": True,
                    "default clean": default_expected, "best": best_expected}
        if default_expected is None or (default_expected == COMBS and got["default clean"] < 4 * CYCLES):
            expected["default clean"] = got["default clean"]
        for key, value in expected.items():
            if got[key] != value:
                failures.append(f"{name}: {key} is {got[key]}, expected {value}")
    for failure in failures:
        print(failure)
    print(f"{len(CASES) - len({f.split(':')[0] for f in failures})} passed, "
          f"{len({f.split(':')[0] for f in failures})} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
