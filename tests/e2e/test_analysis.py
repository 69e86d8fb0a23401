#!/usr/bin/env python3
"""Cadence analysis in a real window: a script whose cadence breaks part way is opened as a new
project, analysed with Ctrl+Shift+A on an otherwise idle window, and . goes to the cycle where the
break is, the first that needs a look."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fieldloom_x11 as x11  # noqa: E402
from test_workflow import run_scenario, single_step  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
BREAK_SCRIPT = os.path.join(HERE, "..", "..", "samples", "cadence-break.vpy")
# What the script makes: 250 frames, so 500 fields in 50 cycles; the cadence restarts at frame 123,
# in the fields of cycle 24.
MAX_CYCLE = 49
BREAK_CYCLE = 24
# The pass measures every field of a 720 x 480 clip on a machine that other tests load.
ANALYSIS_TIMEOUT = 180


def run(workflow):
    working_dir = os.path.join(workflow.scratch, "analysis")
    os.makedirs(working_dir)
    workflow.start(working_dir, "analysis")
    workflow.drop(os.path.abspath(BREAK_SCRIPT))
    slider = lambda shot: workflow.slider_cycle(shot, MAX_CYCLE)  # noqa: E731
    workflow.wait_for_reading(slider, 0, "the script loaded at cycle 0")

    # Nothing else happens on the screen while the pass runs: the pass itself must keep the frames
    # coming until it has measured every field.
    workflow.input.press("a", "ctrl", "shift")
    x11.wait_for(lambda: [line for line in workflow.app.stderr_text().splitlines()
                          if line.startswith("Analysis done: ")], ANALYSIS_TIMEOUT, 'the line "Analysis done: ..."')
    done = [line for line in workflow.app.stderr_text().splitlines() if line.startswith("Analysis done: ")][0]
    print(done)
    if f"the first is cycle {BREAK_CYCLE} " not in done:
        raise x11.HarnessError(f"the analysis's first suspect is not cycle {BREAK_CYCLE}: {done!r}")

    workflow.input.press("period")
    workflow.wait_for_reading(slider, BREAK_CYCLE, f". going to cycle {BREAK_CYCLE}, the break")


if __name__ == "__main__":
    sys.exit(run_scenario(__doc__, "fieldloom-analysis-", single_step(run), "e2e analysis"))
