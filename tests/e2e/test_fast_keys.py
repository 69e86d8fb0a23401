#!/usr/bin/env python3
"""Keys typed faster than the frames come, on a machine loaded with CPU burners: ten sequences of
cycle keys, pointer moves and output-frame keys, each sent in one burst through the X server, must
all land where they were aimed (each edit on the field under the pointer in the cycle shown when the
key was pressed). Checked on the saved project: the ten edited fields hold their codes and no other
field changed. Then Ctrl+S, with Ctrl let go first and all its events in one frame, saves again and
toggles nothing."""

import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fieldloom_x11 as x11  # noqa: E402
from e2e_steps import DEFAULT_CADENCE, check, field_cell, read_project_file  # noqa: E402
from test_workflow import CLIP_HEIGHT, CLIP_WIDTH, FIELD_COUNT, FIXTURE_SCRIPT, PANELS, run_scenario, single_step  # noqa: E402

# (pointer's slot at the start, the burst, the cycle after it, the edited field, its code). A burst is
# keys (xdotool names) and ("move", slot). Key k over slot s writes code 2 (k - 1) + s % 2; no field is
# edited twice and no code equals the field's default, so no key toggles.
SEQUENCES = [
    (3, ["j", "j", "1"], 2, 23, 1),
    (5, ["k", "2"], 1, 15, 3),
    (2, ["Right", "Right", "4", "Left"], 2, 32, 6),
    (7, ["j", "1", "j"], 4, 37, 1),
    (0, ["k", "k", "2"], 2, 20, 2),
    (4, ["j", ("move", 9), "3"], 3, 39, 5),
    (6, ["Left", "1", ("move", 8)], 2, 26, 0),
    (1, ["j", "j", "j", "2"], 5, 51, 3),
    (8, ["Left", "Left", "1"], 3, 38, 0),
    (5, ["k", "j", "k", "4"], 2, 25, 7),
]


def cell_point(slot):
    cell = field_cell(PANELS["Fields"], slot, CLIP_WIDTH, CLIP_HEIGHT)
    return str(round(cell.x + cell.width * 0.2)), str(round(cell.y + cell.height * 0.2))


# Between two keys of a burst: faster than a frame under load, but over the 20 ms within which GLFW
# takes a release and a press of the same key for the X server's key repeat.
KEY_GAP_MS = "30"


def burst_arguments(window, start_slot, burst):
    """One xdotool command line: the pointer onto the start slot, then the burst."""
    args = ["mousemove", "--window", str(window), *cell_point(start_slot)]
    for item in burst:
        if isinstance(item, tuple):
            args += ["mousemove", "--window", str(window), *cell_point(item[1])]
        else:
            args += ["key", "--delay", KEY_GAP_MS, item]
    return args


def start_burners():
    """One busy process per core, so the program's frames are slow and the keys arrive between them."""
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(os.cpu_count() or 2)]


def run(workflow):
    working_dir = os.path.join(workflow.scratch, "keys")
    os.makedirs(working_dir)
    workflow.start(working_dir, "fast_keys")
    workflow.drop(FIXTURE_SCRIPT)
    workflow.wait_for_reading(workflow.slider_cycle, 0, "the script loaded at cycle 0")

    burners = start_burners()
    try:
        for number, (start_slot, burst, cycle, _, _) in enumerate(SEQUENCES, 1):
            subprocess.run(["xdotool", *burst_arguments(workflow.app.window_id, start_slot, burst)],
                           env=workflow.display.env, check=True, timeout=x11.TOOL_TIMEOUT)
            workflow.wait_for_reading(workflow.slider_cycle, cycle, f"cycle {cycle} after sequence {number}")
    finally:
        for burner in burners:
            burner.kill()
            burner.wait()

    workflow.input.press("s", "ctrl")
    workflow.wait_for_screen(lambda shot: not workflow.title_bar_at(shot, PANELS["Fields"]), "the Save-as dialog")
    # The dialog proposes a name beside the script (the source tree), all selected: a path into the
    # working directory replaces it.
    workflow.input.type_text(os.path.join(working_dir, "keys"))
    workflow.input.press("Return")
    saved = os.path.join(working_dir, "keys.ivtc")
    x11.wait_for(lambda: os.path.exists(saved), 30, f"{saved} written")
    # Ctrl+S with Ctrl let go before S, all four events arriving in one frame (the program stopped
    # while they come): a save, never the S of a scene change at the field under the pointer.
    os.remove(saved)
    subprocess.run(["xdotool", "mousemove", "--window", str(workflow.app.window_id), *cell_point(3)],
                   env=workflow.display.env, check=True, timeout=x11.TOOL_TIMEOUT)
    time.sleep(0.5)
    os.kill(workflow.app.process.pid, signal.SIGSTOP)
    try:
        subprocess.run(["xdotool", "keydown", "ctrl", "keydown", "s", "keyup", "ctrl", "keyup", "s"],
                       env=workflow.display.env, check=True, timeout=x11.TOOL_TIMEOUT)
        time.sleep(0.2)
    finally:
        os.kill(workflow.app.process.pid, signal.SIGCONT)
    x11.wait_for(lambda: os.path.exists(saved), 30, f"{saved} written again by Ctrl+S with Ctrl let go first")
    document = read_project_file(saved).document
    check(document["scene_changes"] == [], f"scene changes after Ctrl+S: {document['scene_changes']}")
    actions = document["ivtc_actions"]

    expected = [DEFAULT_CADENCE[field % 10] for field in range(FIELD_COUNT)]
    for _, _, _, field, code in SEQUENCES:
        expected[field] = code
    wrong = {field: (actions[field], expected[field]) for field in range(FIELD_COUNT) if actions[field] != expected[field]}
    check(not wrong, f"fields holding (code, expected code): {wrong}")


if __name__ == "__main__":
    sys.exit(run_scenario(__doc__, "fieldloom-keys-", single_step(run), "e2e fast keys"))
