#!/usr/bin/env python3
"""Two runs of cadence_accuracy.py side by side: compare_figures.py BEFORE.json AFTER.json

Per encoding and section kind: clean output frames, coverage, false suspects per 1,000 still-film
cycles and the combed cycles left without a suspect, before -> after, with the goals beside the film
totals. A run alone (one file) prints the same columns once. Runs of other seeds still compare, but
only runs of the same seeds and settings compare the analysis alone."""
import json
import sys

ORDER = ["pan", "slowpan", "dark", "sparse", "anime", "fade", "edits", "crawl", "video30p", "video60i", "partial", "film"]
GOALS = {"mpeg2": "goal >= 98 % clean, each film kind >= 95 %", "lossless": "goal >= 99.5 % clean",
         "h264": "", "all": "goal <= 20 false suspects per 1,000 film cycles, every break flagged"}


def rate(part, whole, scale=100):
    return scale * part / whole if whole else None


def figures(row):
    return {"clean": rate(row["clean"], row["frames"]), "coverage": rate(row["shown"], row["pictures"]),
            "false/1000": rate(row["false_suspects"], row["quiet_cycles"], 1000), "silent": row["silent_errors"],
            "breaks": f"{row['breaks_flagged']}/{row['breaks']}" if row["breaks"] else None,
            "video": rate(row["video_cycles_in_ranges"], row["video_cycles"]) if row["video_cycles"] else None}


def text(value):
    if value is None:
        return "-"
    return f"{value:.1f}" if isinstance(value, float) else str(value)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.splitlines()[0])
    runs = []
    for path in sys.argv[1:]:
        with open(path) as f:
            runs.append(json.load(f))
    print("seeds: " + " | ".join(" ".join(map(str, r["seeds"])) for r in runs))
    columns = ["clean", "coverage", "false/1000", "silent", "breaks", "video"]
    for encoding in runs[-1]["totals"]:
        print(f"\n{encoding}  {GOALS.get(encoding.split('-')[0], '')}")
        print(f"{'kind':10} " + " ".join(f"{c:>17}" for c in columns))
        rows = runs[-1]["totals"][encoding]
        for kind, row in sorted(rows.items(), key=lambda item: ORDER.index(item[0]) if item[0] in ORDER else 99):
            before = runs[0]["totals"].get(encoding, {}).get(kind) if len(runs) == 2 else None
            now, then = figures(row), figures(before) if before else None
            cells = [(f"{text(then[c])} -> {text(now[c])}" if then else text(now[c])) for c in columns]
            print(f"{kind:10} " + " ".join(f"{cell:>17}" for cell in cells))
    print(f"\n{GOALS['all']}")


if __name__ == "__main__":
    main()
