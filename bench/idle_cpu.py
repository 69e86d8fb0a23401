#!/usr/bin/env python3
"""The CPU an idle Fieldloom window costs: the real binary on a private X server (Xvfb, Mesa's
software Vulkan device) with a telecined clip shown, left alone for a while, its user and system
time read from /proc. Also measured the same way: the window while a key is held (the frames are
drawn then), as the anchor of what drawing costs.

Run: cmake --build build --target idle_cpu"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import fieldloom_x11 as x11  # noqa: E402

SCRIPT = os.path.join(HERE, "..", "tests", "e2e", "telecined.vpy")


def cpu_seconds(pid):
    """User plus system time of the process and its threads, in seconds."""
    with open(f"/proc/{pid}/stat") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def share_of_a_core(pid, seconds):
    start_cpu, start = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds(pid) - start_cpu) / (time.monotonic() - start)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--fieldloom", required=True)
    parser.add_argument("--vsscript-dir", required=True)
    parser.add_argument("--plugin-dir", required=True, help="the folder of the IVTC plugin")
    parser.add_argument("--xdnd-drop", required=True)
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="fieldloom-idle-") as scratch, x11.Xvfb() as display:
        app = x11.Fieldloom(display, os.path.abspath(args.fieldloom), os.path.abspath(args.vsscript_dir), scratch,
                            os.path.join(scratch, "stderr.txt"), extra_env={"MINICORE_PLUGIN_DIR": args.plugin_dir})
        try:
            window = app.wait_for_window()
            # The drop point lies right of the field strip's second row, where no cell is.
            subprocess.run([args.xdnd_drop, str(window), os.path.abspath(SCRIPT), "1500", "300"], env=display.env,
                           check=True, timeout=30)
            time.sleep(2.0)  # the project loads and is drawn
            idle = share_of_a_core(app.process.pid, args.seconds)
            env = display.env
            subprocess.run(["xdotool", "keydown", "--window", str(window), "shift"], env=env, check=True)
            busy = share_of_a_core(app.process.pid, min(args.seconds, 5.0))
            subprocess.run(["xdotool", "keyup", "--window", str(window), "shift"], env=env, check=True)
        finally:
            app.kill()
    print(f"idle window with a project shown: {100 * idle:.2f} % of a core over {args.seconds:g} s (target < 2 %)")
    print(f"the same window drawing every frame (a key held): {100 * busy:.1f} % of a core")
    return 0


if __name__ == "__main__":
    sys.exit(main())
