#!/usr/bin/env python3
"""The real program in a real window on a virtual X server and Mesa's software Vulkan device.

1. With the VSScript library: the window "Fieldloom" opens at 1600 x 900, draws the four panels
   where the first-run layout tiles them (Fields, Output, Timeline and Controls from top to bottom)
   with their title text and the Controls slider, and closing the window (WM_DELETE_WINDOW)
   ends the process with status 0, leaving the panel layout in imgui.ini.
2. Without it: the process ends with a failure status and says why on its standard error stream.

On failure the step is named and the screenshot and the program's standard error stream are kept in
the artefacts folder."""

import argparse
import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # the harness lives in the source tree; keep it free of caches
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import fieldloom_x11 as x11  # noqa: E402
from e2e_steps import tiled_panels  # noqa: E402

TIMEOUT = 60
WINDOW_SIZE = (1600, 900)
# Dear ImGui's dark style at the 20-pixel UI font: a bar is the font size plus twice the frame padding.
BAR_HEIGHT = 20 + 2 * 3
TITLE_BAR_COLOURS = [(10, 10, 10), (41, 74, 122)]  # inactive, active
MENU_BAR_COLOUR = (36, 36, 36)
TOLERANCE = 4


def near(pixel, colour):
    return all(abs(a - b) <= TOLERANCE for a, b in zip(pixel, colour))


def bright(pixel):
    return min(pixel) >= 180


def bluish(pixel):
    return pixel[2] >= pixel[0] + 30


def problems_with_layout(shot):
    """What the screenshot lacks of the first-run layout; empty when everything is in place."""
    problems = []
    # The host window's menu bar, once the program has a menu, moves the work area down.
    work_top = BAR_HEIGHT if near(shot.pixel(WINDOW_SIZE[0] - 20, BAR_HEIGHT / 2), MENU_BAR_COLOUR) else 0
    work_height = WINDOW_SIZE[1] - work_top
    for name, panel in tiled_panels(work_top=work_top, work_height=work_height).items():
        panel_top = panel.y
        title_y = panel_top + BAR_HEIGHT / 2
        # Right of the title text the bar is plain; the title text itself is light on it.
        bar = [shot.pixel(x, title_y) for x in range(400, 1500, 100)]
        if not all(any(near(pixel, colour) for colour in TITLE_BAR_COLOURS) for pixel in bar):
            problems.append(f"no title bar of {name} at y={title_y:g} (saw {sorted(set(bar))})")
        text = [shot.pixel(x, y) for x in range(24, 24 + 12 * len(name)) for y in range(int(panel_top) + 4,
                                                                                          int(panel_top) + BAR_HEIGHT - 4)]
        if sum(map(bright, text)) < 10:
            problems.append(f"no title text in the title bar of {name} at y={panel_top:g}")
        if name == "Controls":
            slider = [shot.pixel(x, y) for x in range(10, 400, 4)
                      for y in range(int(panel_top) + BAR_HEIGHT + 4, int(panel_top) + BAR_HEIGHT + 30)]
            if sum(map(bluish, slider)) < 50:
                problems.append("no slider frame in the Controls panel")
    return problems


class SmokeTest:
    def __init__(self, args, display, scratch):
        self.args = args
        self.display = display
        self.scratch = scratch
        self.shot = None
        self.app = None

    def start(self, name, vsscript_dir):
        working_dir = os.path.join(self.scratch, name)
        os.makedirs(working_dir)
        stderr_path = os.path.join(self.args.artifacts, f"{name}.stderr.txt")
        self.app = x11.Fieldloom(self.display, self.args.fieldloom, vsscript_dir, working_dir, stderr_path)
        return working_dir

    def step_window_and_panels(self):
        working_dir = self.start("with-vsscript", self.args.vsscript_dir)
        self.app.wait_for_window(TIMEOUT)
        if self.app.window_title() != "Fieldloom":
            raise x11.HarnessError(f"the window is titled {self.app.window_title()!r}")
        if self.app.window_size() != WINDOW_SIZE:
            raise x11.HarnessError(f"the window is {self.app.window_size()}, not {WINDOW_SIZE}")

        def laid_out():
            self.shot = self.app.screenshot()
            return not problems_with_layout(self.shot)

        try:
            x11.wait_for(laid_out, TIMEOUT, "the four panels of the first-run layout")
        except x11.HarnessError as error:
            raise x11.HarnessError(f"{error}: {'; '.join(problems_with_layout(self.shot))}") from None
        self.shot.save(os.path.join(self.args.artifacts, "first-run.png"))

        self.app.close()
        status = self.app.wait_exit(TIMEOUT)
        if status != 0:
            raise x11.HarnessError(f"closing the window ended the process with status {status}")
        if not os.path.exists(os.path.join(working_dir, "imgui.ini")):
            raise x11.HarnessError("no imgui.ini in the working directory after closing")

    def step_without_vsscript(self):
        self.start("without-vsscript", None)
        status = self.app.wait_exit(TIMEOUT)
        if status == 0:
            raise x11.HarnessError("without a VSScript library the process ended with status 0")
        if "Failed to initialize VSScript library" not in self.app.stderr_text():
            raise x11.HarnessError(f"stderr lacks the VSScript message:\n{self.app.stderr_text()}")

    STEPS = [
        ("the window, the four panels and closing it", step_window_and_panels),
        ("start without a VSScript library", step_without_vsscript),
    ]

    def run(self):
        for title, step in self.STEPS:
            print(f"step: {title}", flush=True)
            try:
                step(self)
            except Exception as error:  # every failure names its step and keeps the artefacts
                if self.shot is not None:
                    self.shot.save(os.path.join(self.args.artifacts, "failed.png"))
                print(f"FAILED at step '{title}': {error}\nartefacts in {self.args.artifacts}", file=sys.stderr)
                return False
            finally:
                if self.app:
                    self.app.kill()
        return True


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--fieldloom", required=True)
    parser.add_argument("--vsscript-dir", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.artifacts, ignore_errors=True)
    os.makedirs(args.artifacts)

    with tempfile.TemporaryDirectory(prefix="fieldloom-smoke-") as scratch, x11.Xvfb() as display:
        passed = SmokeTest(args, display, scratch).run()
    print("shell smoke test: passed" if passed else "shell smoke test: FAILED")
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
