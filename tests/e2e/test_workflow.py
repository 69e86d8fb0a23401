#!/usr/bin/env python3
"""The whole workflow of Fieldloom in a real window, driven only as a user drives it: keys and mouse
through the X server, files dropped with our XDND drag source, screenshots read pixel by pixel.

Working directories without imgui.ini at first. The first instance makes a project from a telecined
script, edits it, undoes and redoes a step, and saves it; the second opens the saved project,
refuses a corrupted one, has a splitter between two panels dragged and is ended from the File menu;
a third start in its directory finds the panels where the user left them. A last instance edits the
saved project and is killed with SIGKILL; started again and closed while the recovery is offered, it
leaves the journal as it was; started once more, it recovers the edits from the journal. Then an
edit saved and then undone before a SIGKILL comes back from the journal as an unsaved undo. Last, the
review view is entered, stepped through and left."""

import argparse
import json
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fieldloom_x11 as x11  # noqa: E402
from e2e_steps import (  # noqa: E402
    ACTION_CODE_COLOUR, DEFAULT_CADENCE, EXIT_ITEM_POINT, FILE_MENU_POINT, FOCUSED_TITLE_BAR_COLOUR,
    OUTPUT_BORDER_COLOURS, SCENE_MARKER, SLIDER_GRAB_COLOURS, SPLITTER_THICKNESS, TITLE_BAR_COLOUR,
    WINDOW_HEIGHT, FRAME_HEIGHT, FIRST_USE_SPLITS, Input, check, colour_name, field_cell, first_use_panels,
    highlighted, near, output_cell, read_project_file, review_picture, slider_grab_centre_x, slider_row_y,
    tiled_panels)
import film_pattern  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE_SCRIPT = os.path.join(HERE, "telecined.vpy")
# The same pattern for 300 fields, for holding Right through many cycles.
LONG_FILM_SCRIPT = os.path.join(HERE, "long_film.vpy")
LONG_FILM_MAX_CYCLE = 300 // 10
HOLD_SECONDS = 1.0
# What the fixture script makes (see its text): 96 x 64 frames, 60 telecined fields. The narrow
# clip makes each block of the pattern's code strip several pixels wide on screen.
CLIP_WIDTH, CLIP_HEIGHT = 96, 64
FIELD_COUNT = 60
# The last cycle that holds a field.
MAX_CYCLE = (FIELD_COUNT - 1) // 10

SCREEN_TIMEOUT = 30
PANELS = first_use_panels()


class Workflow:
    def __init__(self, args, display, scratch):
        self.args = args
        self.display = display
        self.scratch = scratch
        self.instances = []
        self.app = None
        self.input = None
        self.shot = None
        # The last screenshot of each step, kept as artefacts when a step fails.
        self.step_shots = {}

    # --- the program -----------------------------------------------------------------------------

    def start(self, working_dir, name):
        stderr_path = os.path.join(self.args.artifacts, f"{name}.stderr.txt")
        # The crash journals of never-saved projects and the analysis's measures of a script go to the
        # run's own state and cache folders, never the user's.
        extra_env = {"MINICORE_PLUGIN_DIR": os.path.dirname(self.args.plugin),
                     "XDG_STATE_HOME": os.path.join(self.scratch, "state"),
                     "XDG_CACHE_HOME": os.path.join(self.scratch, "cache")}
        self.app = x11.Fieldloom(self.display, self.args.fieldloom, self.args.vsscript_dir, working_dir,
                                 stderr_path, extra_env=extra_env)
        self.instances.append(self.app)
        self.app.wait_for_window(timeout=SCREEN_TIMEOUT)
        self.input = Input(self.display.env, self.app.window_id)

    def screenshot(self):
        self.shot = self.app.screenshot()
        return self.shot

    def wait_for_screen(self, condition, what):
        """Takes screenshots until condition(screenshot) holds."""
        return x11.wait_for(lambda: condition(self.screenshot()), SCREEN_TIMEOUT, what)

    def wait_for_reading(self, read, expected, what):
        """Takes screenshots until read(screenshot) gives the expected value; on a timeout the
        message tells what was read last."""
        last = []

        def matches():
            last[:] = [read(self.screenshot())]
            return last[0] == expected

        try:
            x11.wait_for(matches, SCREEN_TIMEOUT, what)
        except x11.HarnessError:
            raise x11.HarnessError(f"timed out after {SCREEN_TIMEOUT} s waiting for {what}: expected {expected!r}, "
                                   f"read {last[0]!r}") from None

    def drop(self, path):
        # Dropping moves the program's pointer to the drop point, so it lies where no cell is (right of
        # the field strip's second row) and no tooltip covers what the checks read.
        x, y = field_cell(PANELS["Fields"], 11, CLIP_WIDTH, CLIP_HEIGHT).centre
        sender = subprocess.run([self.args.xdnd_drop, str(self.app.window_id), path, str(round(x)), str(round(y))],
                                env=self.display.env, capture_output=True, text=True, timeout=SCREEN_TIMEOUT)
        if sender.returncode != 0:
            status = self.app.process.poll()
            raise x11.HarnessError(f"dropping {path} failed: {sender.stderr.strip()}; the program "
                                   + ("still runs" if status is None else f"ended with status {status}"))

    def wait_for_stderr(self, pattern, what):
        """Waits for a whole line of the program's standard error stream that matches pattern."""
        regex = re.compile(pattern)
        return x11.wait_for(lambda: [line for line in self.app.stderr_text().splitlines() if regex.fullmatch(line)],
                            SCREEN_TIMEOUT, what)

    # --- what the screen shows -------------------------------------------------------------------

    @staticmethod
    def agreed_colour(shot, points):
        """The action colour all the points show, or None where they disagree or show none."""
        seen = {colour_name(shot.pixel(x, y)) for x, y in points}
        return seen.pop() if len(seen) == 1 else None

    def field_colours(self, shot):
        """The colour of every field slot's label box."""
        return [self.agreed_colour(shot, field_cell(PANELS["Fields"], slot, CLIP_WIDTH, CLIP_HEIGHT).label_box_points())
                for slot in range(11)]

    def border_colours(self, shot):
        return [self.agreed_colour(shot, output_cell(PANELS["Output"], k, CLIP_WIDTH, CLIP_HEIGHT).border_points())
                for k in range(4)]

    @staticmethod
    def cycle_colours(actions, cycle):
        return [ACTION_CODE_COLOUR[actions[10 * cycle + slot]] for slot in range(11)]

    def slider_cycle(self, shot, max_cycle=MAX_CYCLE):
        """The value the "Active Cycle" slider shows, read from where its grab is drawn."""
        controls = PANELS["Controls"]
        y = slider_row_y(controls)
        # The grab is the longest run of its colour along the slider's middle; keyboard navigation
        # may frame the slider in the same blue, a pixel or two wide.
        runs, run = [], []
        for x in range(int(controls.content_x), int(controls.x + controls.width)):
            if any(near(shot.pixel(x, y), colour) for colour in SLIDER_GRAB_COLOURS):
                run.append(x)
            elif run:
                runs.append(run)
                run = []
        grab = max(runs + [run], key=len)
        if not grab:
            return None
        centre = (grab[0] + grab[-1] + 1) / 2
        return min(range(max_cycle + 1), key=lambda value: abs(slider_grab_centre_x(controls, value, max_cycle)
                                                               - centre))

    @staticmethod
    def field_films(shot):
        """The film frame that each field slot's picture carries (the parity marker lies under the
        label box; the zoom step reads it)."""
        return [film_pattern.read_field_film(shot, field_cell(PANELS["Fields"], slot, CLIP_WIDTH, CLIP_HEIGHT),
                                             CLIP_WIDTH, CLIP_HEIGHT // 2) for slot in range(11)]

    @staticmethod
    def expected_films(first_field):
        return [film_pattern.telecined_field(first_field + slot)[0] for slot in range(11)]

    @staticmethod
    def output_films(shot):
        """(film frame of the top rows, of the bottom rows) of each output cell's picture."""
        return [film_pattern.read_frame(shot, output_cell(PANELS["Output"], k, CLIP_WIDTH, CLIP_HEIGHT), CLIP_WIDTH,
                                        CLIP_HEIGHT) for k in range(4)]

    @staticmethod
    def title_bar_at(shot, panel, colours=(TITLE_BAR_COLOUR, FOCUSED_TITLE_BAR_COLOUR)):
        return any(near(shot.pixel(*panel.title_bar_point()), colour) for colour in colours)

    def hover(self, x, y):
        """Moves the mouse and waits until the program has seen it there: a hovered cell shows its
        tooltip right of the pointer (24 pixels on, level with it), so the picture there changes."""
        probe = (x + 28, y + 4)
        before = self.screenshot().pixel(*probe)
        self.input.move(x, y)
        self.wait_for_screen(lambda shot: shot.pixel(*probe) != before, f"the tooltip at {probe}")

    def hover_field(self, slot):
        cell = field_cell(PANELS["Fields"], slot, CLIP_WIDTH, CLIP_HEIGHT)
        # A corner of the picture, away from the label box that the checks read.
        self.hover(cell.x + cell.width * 0.2, cell.y + cell.height * 0.2)

    # --- the steps -------------------------------------------------------------------------------

    def step1_first_start(self):
        first = os.path.join(self.scratch, "first")
        os.makedirs(first)
        check(not os.path.exists(os.path.join(first, "imgui.ini")), "the working directory must start empty")
        self.start(first, "first")
        check(self.app.window_title() == "Fieldloom", f"window title is {self.app.window_title()!r}")
        check(self.app.window_size() == (1600, 900), f"window size is {self.app.window_size()}")
        self.wait_for_screen(lambda shot: all(self.title_bar_at(shot, panel) for panel in PANELS.values()),
                             "the title bars of Fields, Output, Timeline and Controls at their first-run places")

    def step2_drop_script(self):
        self.drop(FIXTURE_SCRIPT)
        cadence = [ACTION_CODE_COLOUR[DEFAULT_CADENCE[slot % 10]] for slot in range(11)]
        self.wait_for_reading(self.field_colours, cadence, "11 field label boxes in the default cadence's colours")
        check(self.border_colours(self.shot) == OUTPUT_BORDER_COLOURS,
              f"output borders {self.border_colours(self.shot)}, expected {OUTPUT_BORDER_COLOURS}")
        # The pictures arrive from the core's threads after the labels.
        self.wait_for_reading(lambda shot: (self.field_films(shot), self.output_films(shot)),
                              (self.expected_films(0), [(k, k) for k in range(4)]),
                              "the field and output cells' film frames")

    def step3_edit_rebuild_next_cycle(self):
        self.hover_field(4)
        self.input.press("3")
        expected = [ACTION_CODE_COLOUR[DEFAULT_CADENCE[slot % 10]] for slot in range(11)]
        expected[4] = "green"
        self.wait_for_reading(self.field_colours, expected, "field slot 4's box turning green")
        check(self.output_films(self.shot)[2] == (2, 2), "the output changed before R was pressed")

        self.input.press("r")
        # Field 4 (code 4) now comes before field 6 as output frame 2's even field: the frame weaves
        # film frame 1's repeated field with film frame 2's odd field.
        self.wait_for_reading(self.output_films, [(0, 0), (1, 1), (1, 2), (3, 3)],
                              "output frame 2 woven from film frames 1 and 2 after R")

        self.input.press("Right")
        self.wait_for_reading(lambda shot: (self.slider_cycle(shot), self.field_films(shot)), (1, self.expected_films(10)),
                              "cycle 1 on the slider and its fields' pictures")
        colours = self.field_colours(self.shot)
        check(colours == self.cycle_colours(DEFAULT_CADENCE * 6, 1), f"cycle 1's boxes are {colours}")

    def step4_scene_change_and_copy(self):
        self.input.press("Left")
        self.wait_for_reading(self.slider_cycle, 0, "cycle 0 again")
        self.hover_field(6)
        self.input.press("s")
        marker = field_cell(PANELS["Fields"], 6, CLIP_WIDTH, CLIP_HEIGHT)
        self.wait_for_screen(lambda shot: near(shot.pixel(marker.x - 3, marker.y + 20), SCENE_MARKER),
                             "the scene-change marker left of field slot 6")
        self.input.press("Right")
        self.wait_for_reading(self.slider_cycle, 1, "cycle 1 again")
        # Over an odd slot key 1 writes code 1: field 13 joins output frame 4, leaving frame 5 with
        # no odd field. T then copies cycle 1 over the scene that begins at field 6.
        self.hover_field(3)
        self.input.press("1")
        self.wait_for_reading(lambda shot: self.field_colours(shot)[3], "red", "field slot 3's box turning red")
        self.input.press("t")
        self.wait_for_stderr("Cycle 1: fields 10\u201319", 'the line "Cycle 1: fields 10\u201319"')
        self.wait_for_stderr(f"Scene: fields 6\u2013{FIELD_COUNT - 1}", f'the line "Scene: fields 6\u2013{FIELD_COUNT - 1}"')
        check(self.app.window_title() == "*Fieldloom \u2014 telecined.vpy",
              f"the title of a modified new project is {self.app.window_title()!r}")
        # T is one step: Ctrl+Z takes all of it back, Ctrl+Y brings it again (the saved file shows it).
        self.input.press("z", "ctrl")
        self.wait_for_stderr(f"Undid T over the scene, fields 6\u2013{FIELD_COUNT - 1}", "the undo of T")
        self.input.press("y", "ctrl")
        self.wait_for_stderr(f"Redid T over the scene, fields 6\u2013{FIELD_COUNT - 1}", "the redo of T")

    def zoomed_field(self, slot):
        """Holds Z over a field slot and reads the picture the zoom shows: at 1:1 and line-doubled,
        placed so that the point under the pointer stays under it."""
        cell = field_cell(PANELS["Fields"], slot, CLIP_WIDTH, CLIP_HEIGHT)
        pointer = (round(cell.x + cell.width * 0.2), round(cell.y + cell.height * 0.2))
        self.hover(*pointer)
        width, height = CLIP_WIDTH, CLIP_HEIGHT
        x = math.floor(pointer[0] - (pointer[0] - cell.x) / cell.width * width + 0.5)
        y = math.floor(pointer[1] - (pointer[1] - cell.y) / cell.height * height + 0.5)
        self.input.key_down("z")
        try:
            self.wait_for_reading(lambda shot: film_pattern.read_zoomed_field(shot, x, y, CLIP_WIDTH),
                                  film_pattern.telecined_field(10 + slot), f"field slot {slot} zoomed at 1:1")
        finally:
            self.input.key_up("z")

    def go_to(self, text):
        self.input.press("g", "ctrl")
        # The box is modal: the library dims everything behind it, the Fields title bar included.
        self.wait_for_screen(lambda shot: not self.title_bar_at(shot, PANELS["Fields"]), "the Go to box")
        self.input.type_text(text)
        self.input.press("Return")

    def step5_zoom_and_go_to(self):
        # Cycle 1: slot 0 is field 10, a top field of film frame 4; slot 1 its bottom field.
        self.zoomed_field(0)
        self.zoomed_field(1)
        self.go_to("f 35")
        self.wait_for_reading(self.slider_cycle, 3, "cycle 3, which holds field 35")
        self.wait_for_reading(lambda shot: self.field_films(shot), self.expected_films(30), "cycle 3's pictures")
        self.go_to("c 1")
        self.wait_for_reading(self.slider_cycle, 1, "cycle 1 again")

    def step6_save_as(self):
        first = self.app.working_dir
        self.input.press("s", "ctrl")
        # While the modal dialog is shown the panels are not drawn.
        self.wait_for_screen(lambda shot: not self.title_bar_at(shot, PANELS["Fields"]),
                             "the Save-as dialog in place of the panels")
        # The dialog proposes "telecined.ivtc" beside the script, all selected: what is typed replaces
        # it, here with a path into the working directory (the script's folder is the source tree).
        self.input.type_text(os.path.join(first, "take1"))
        self.input.press("Return")
        # The frame that closes the dialog saves before it draws the panels again.
        self.wait_for_screen(lambda shot: self.title_bar_at(shot, PANELS["Fields"]), "the panels back")
        saved = os.path.join(first, "take1.ivtc")
        check(os.path.exists(saved), f"no {saved}; the folder holds {sorted(os.listdir(first))}")

        project = read_project_file(saved)
        check(project.header == b"\x78\x01", f"the file starts with {project.header.hex()}, expected 7801")
        check(project.trailing == b"", "bytes follow the zlib stream")
        check(project.compact_and_sorted, f"the JSON text is not compact with sorted keys: {project.text[:200]}")
        document = project.document
        actions = document["ivtc_actions"]
        check(len(actions) == FIELD_COUNT and len(document["notes"]) == FIELD_COUNT,
              "one action and one note per field")
        check(actions[4] == 4, f"field 4 holds {actions[4]}, expected the edit 4")
        check(actions[13] == 1 and actions[23] == 1 and actions[53] == 1,
              f"fields 13, 23, 53 hold {actions[13]}, {actions[23]}, {actions[53]}: T copies cycle 1")
        check(actions[3] == 3, "T wrote before the scene change at field 6")
        check(document["scene_changes"] == [6], f"scene changes {document['scene_changes']}")
        # Beside the script's path, the one relative to the project's folder (for a moved folder).
        relative = os.path.relpath(FIXTURE_SCRIPT, os.path.dirname(saved))
        check(document["project_garbage"] == {"active_cycle": 1, "script_file": FIXTURE_SCRIPT,
                                              "script_file_relative": relative},
              f"project_garbage is {document['project_garbage']}")
        self.saved_project = saved
        self.saved_actions = actions
        x11.wait_for(lambda: self.app.window_title() == "Fieldloom \u2014 take1.ivtc", SCREEN_TIMEOUT,
                     "the title naming the saved file without a star")
        self.app.close()
        check(self.app.wait_exit(SCREEN_TIMEOUT) == 0, "closing the window ended with a failure status")

    def project_view(self, shot):
        return {"cycle": self.slider_cycle(shot), "boxes": self.field_colours(shot), "fields": self.field_films(shot),
                "borders": self.border_colours(shot)}

    def saved_project_view(self):
        """Cycle 1 of the saved project: its decisions on the boxes, its fields' pictures, and output
        frame 5, which has no odd field, frozen on frame 4 with a silver border."""
        return {"cycle": 1, "boxes": self.cycle_colours(self.saved_actions, 1),
                "fields": self.expected_films(10),
                "borders": ["red", "silver", "green", "violet"]}

    def step7_open_saved(self):
        second = os.path.join(self.scratch, "second")
        os.makedirs(second)
        self.start(second, "second")
        self.drop(self.saved_project)
        self.wait_for_reading(self.project_view, self.saved_project_view(),
                              "cycle 1 of the saved project with its decisions")

    def step8_refuse_corrupt(self):
        broken = os.path.join(self.scratch, "broken.ivtc")
        with open(self.saved_project, "rb") as file:
            content = bytearray(file.read())
        for offset in (8, 9, 10, len(content) // 2):
            content[offset] ^= 0x5A
        with open(broken, "wb") as file:
            file.write(content)
        try:
            read_project_file(broken)
        except (zlib.error, x11.HarnessError):
            pass
        else:
            raise x11.HarnessError("the corrupted copy still decodes; flip other bytes")
        before = self.screenshot()
        status_line = PANELS["Controls"].status_line_points()
        status = [before.pixel(x, y) for x, y in status_line]
        self.drop(broken)
        self.wait_for_stderr(rf"Could not open project {re.escape(broken)}: .*", "the open error on stderr")
        self.wait_for_screen(lambda shot: [shot.pixel(x, y) for x, y in status_line] != status,
                             "the status line changing")
        check(self.project_view(self.shot) == self.saved_project_view(),
              f"the previous project did not stay on screen: {self.project_view(self.shot)}")
        with open(broken, "rb") as file:
            check(file.read() == content, "the corrupted file changed on disk")

    def step9_exit_and_restore_layout(self):
        second = self.app.working_dir
        # The splitter under the Output panel: a drag 40 pixels up makes Output shorter and the Timeline
        # taller (it starts at its least height, so it cannot be made shorter).
        timeline = PANELS["Timeline"]
        splitter_y = timeline.y - SPLITTER_THICKNESS / 2
        self.input.move(400, splitter_y)
        self.input.button_down()
        self.input.move(400, splitter_y - 40)
        work_height = WINDOW_HEIGHT - FRAME_HEIGHT
        moved = tiled_panels((FIRST_USE_SPLITS[0], (timeline.y - FRAME_HEIGHT - 40) / work_height,
                              FIRST_USE_SPLITS[2]))
        self.wait_for_screen(lambda shot: self.title_bar_at(shot, moved["Timeline"]), "the Timeline following the splitter")
        self.input.button_up()
        # The pointer must not move on before the program has taken the release, or the splitter would
        # follow it. The X server delivers input in order, so a key's effect on screen shows that the
        # release before it was taken too.
        self.input.press("Right")
        self.wait_for_reading(self.slider_cycle, 2, "cycle 2 after the drag")

        self.input.click(*FILE_MENU_POINT)
        self.wait_for_screen(lambda shot: highlighted(shot.pixel(*FILE_MENU_POINT)), "the File menu open")
        self.input.move(*EXIT_ITEM_POINT)
        self.wait_for_screen(lambda shot: highlighted(shot.pixel(*EXIT_ITEM_POINT)), 'the "Exit" item under the mouse')
        self.input.click(*EXIT_ITEM_POINT)
        check(self.app.wait_exit(SCREEN_TIMEOUT) == 0, "Exit ended the process with a failure status")
        check(os.path.exists(os.path.join(second, "imgui.ini")), "no imgui.ini in the working directory")

        self.start(second, "restarted")
        self.wait_for_screen(lambda shot: self.title_bar_at(shot, moved["Timeline"])
                             and self.title_bar_at(shot, PANELS["Fields"]) and self.title_bar_at(shot, PANELS["Output"]),
                             "the panels where the user left them")
        check(not self.title_bar_at(self.shot, timeline), "the Timeline is back at its first-run place")
        self.app.close()
        check(self.app.wait_exit(SCREEN_TIMEOUT) == 0, "closing the window ended with a failure status")

    def cycle_pictures(self, shot):
        """(the cycle the pictures show, what each cell shows) of the long film. The cycle is the one
        whose film frames most cells carry; each cell is "right" (that cycle's film frame), "dim" (a
        dimmed earlier picture or the placeholder, which no reading takes for a film frame) or what it
        wrongly shows. The slider must agree with the cycle (to within the reading's precision, one
        value at thirty cycles)."""
        fields, outputs = self.field_films(shot), self.output_films(shot)
        candidates = [film // 4 for film in fields if film is not None] + [top // 4 for top, _ in filter(None, outputs)]
        cycle = max(set(candidates), key=candidates.count) if candidates else None
        if cycle is None:
            return None, ["dim"] * 11, ["dim"] * 4
        slider = self.slider_cycle(shot, LONG_FILM_MAX_CYCLE)
        check(abs(slider - cycle) <= 1, f"the slider shows cycle {slider}, the pictures cycle {cycle}")
        cells = []
        for seen, expected in zip(fields, self.expected_films(10 * cycle)):
            cells.append("right" if seen == expected else "dim" if seen is None else seen)
        for k, seen in enumerate(outputs):
            cells.append("right" if seen == (4 * cycle + k, 4 * cycle + k) else "dim" if seen is None else seen)
        return cycle, cells[:11], cells[11:]

    def step10_hold_right(self):
        third = os.path.join(self.scratch, "third")
        os.makedirs(third)
        self.start(third, "third")
        self.drop(LONG_FILM_SCRIPT)
        self.wait_for_reading(self.field_films, self.expected_films(0), "cycle 0's fields of the long film")
        # While the key is held, no cell ever shows another cycle's picture as if it were the cycle's
        # own: each is right or dimmed.
        self.input.key_down("Right")
        held_until = time.monotonic() + HOLD_SECONDS
        while time.monotonic() < held_until:
            cycle, fields, outputs = self.cycle_pictures(self.screenshot())
            wrong = [cell for cell in fields + outputs if cell not in ("right", "dim")]
            check(not wrong, f"while Right was held, cycle {cycle} showed {fields} {outputs}")
        self.input.key_up("Right")
        # The held key repeated; the cycle it reached shows its own pictures once they have arrived.
        last = []

        def landed():
            last[:] = [self.cycle_pictures(self.screenshot())]
            cycle, fields, outputs = last[0]
            wrong = [cell for cell in fields + outputs if cell not in ("right", "dim")]
            check(not wrong, f"after Right was released, cycle {cycle} showed {fields} {outputs}")
            return cycle is not None and cycle >= 2 and fields + outputs == ["right"] * 15

        try:
            x11.wait_for(landed, SCREEN_TIMEOUT, "the cycle the held key reached, with its own pictures")
        except x11.HarnessError:
            raise x11.HarnessError(f"timed out waiting for the cycle the held key reached: read {last[0]!r}") from None

    def recover_from_offer(self, recovered_line):
        """Takes the recovery offer of the project just dropped (Enter) and waits for the recovered edits,
        shown unsaved in the title."""
        # The recovery offer is a modal question: the panels are not drawn while it is shown.
        self.wait_for_screen(lambda shot: not self.title_bar_at(shot, PANELS["Fields"]), "the recovery offer")
        self.input.press("Return")
        self.wait_for_stderr(re.escape(recovered_line), f'the line "{recovered_line}"')
        x11.wait_for(lambda: self.app.window_title() == "*Fieldloom \u2014 take1.ivtc", SCREEN_TIMEOUT,
                     "the recovered edits marked unsaved in the title")

    def step11_recover_after_kill(self):
        fourth = os.path.join(self.scratch, "fourth")
        os.makedirs(fourth)
        self.start(fourth, "killed")
        self.drop(self.saved_project)
        self.wait_for_reading(self.project_view, self.saved_project_view(), "the saved project")
        before = read_project_file(self.saved_project).document
        # Two edits in cycle 1: key 4 over slot 2 (field 12 into output frame 3, code 6) and a scene
        # change at slot 5 (field 15).
        self.hover_field(2)
        self.input.press("4")
        self.wait_for_reading(lambda shot: self.field_colours(shot)[2], "violet", "field slot 2's box turning violet")
        self.hover_field(5)
        self.input.press("s")
        marker = field_cell(PANELS["Fields"], 5, CLIP_WIDTH, CLIP_HEIGHT)
        self.wait_for_screen(lambda shot: near(shot.pixel(marker.x - 3, marker.y + 20), SCENE_MARKER),
                             "the scene-change marker left of field slot 5")
        check(self.app.window_title() == "*Fieldloom \u2014 take1.ivtc", f"the title is {self.app.window_title()!r}")
        # What was on screen a second before the end is in the journal.
        time.sleep(1.0)
        self.app.process.send_signal(signal.SIGKILL)
        check(self.app.wait_exit(SCREEN_TIMEOUT) == -signal.SIGKILL, "the program did not end by SIGKILL")
        check(read_project_file(self.saved_project).document == before, "the project file changed before a save")

        # Closing the window while the recovery offer is shown puts the edits off: the journal stays, to
        # be offered again.
        journal = self.saved_project + ".journal"
        journal_bytes = open(journal, "rb").read()
        self.start(fourth, "put-off")
        self.drop(self.saved_project)
        self.wait_for_screen(lambda shot: not self.title_bar_at(shot, PANELS["Fields"]), "the recovery offer")
        self.app.close()
        check(self.app.wait_exit(SCREEN_TIMEOUT) == 0, "closing the window at the recovery offer ended with a failure")
        check(os.path.exists(journal) and open(journal, "rb").read() == journal_bytes,
              "closing the window at the recovery offer changed or removed the journal")

        self.start(fourth, "recovered")
        self.drop(self.saved_project)
        self.recover_from_offer("Recovered 2 edits")
        check(read_project_file(self.saved_project).document == before, "recovery wrote the project file")

        # The window's close button with unsaved edits asks first; Escape is Cancel: the program goes on
        # with the edits still unsaved.
        self.app.close()
        self.wait_for_screen(lambda shot: not self.title_bar_at(shot, PANELS["Fields"]), "the save question on close")
        self.input.press("Escape")
        self.wait_for_screen(lambda shot: self.title_bar_at(shot, PANELS["Fields"]), "the panels again after Cancel")
        check(self.app.process.poll() is None, "Cancel in the save question ended the program")
        check(self.app.window_title() == "*Fieldloom \u2014 take1.ivtc", f"after Cancel the title is {self.app.window_title()!r}")

        expected = json.loads(json.dumps(before))
        expected["ivtc_actions"][12] = 6
        expected["scene_changes"] = before["scene_changes"] + [15]
        self.input.press("s", "ctrl")
        self.wait_for_stderr(rf"Saved {re.escape(self.saved_project)}", "the save of the recovered project")
        recovered = read_project_file(self.saved_project).document
        check(recovered == expected, f"the recovered document differs from the one before the kill: {recovered}")
        self.app.close()
        check(self.app.wait_exit(SCREEN_TIMEOUT) == 0, "closing the window ended with a failure status")

    def step12_recovered_undo_is_unsaved(self):
        fifth = os.path.join(self.scratch, "fifth")
        os.makedirs(fifth)
        self.start(fifth, "undo-killed")
        self.drop(self.saved_project)
        self.wait_for_reading(lambda shot: self.project_view(shot)["cycle"], 1, "the saved project at its cycle 1")
        before = read_project_file(self.saved_project).document
        # A scene change at slot 7, saved, then undone: the file has it, the screen does not.
        self.hover_field(7)
        self.input.press("s")
        marker = field_cell(PANELS["Fields"], 7, CLIP_WIDTH, CLIP_HEIGHT)
        self.wait_for_screen(lambda shot: near(shot.pixel(marker.x - 3, marker.y + 20), SCENE_MARKER),
                             "the scene-change marker left of field slot 7")
        self.input.press("s", "ctrl")
        self.wait_for_stderr(rf"Saved {re.escape(self.saved_project)}", "the save with the scene change")
        saved = read_project_file(self.saved_project).document
        self.input.press("z", "ctrl")
        self.wait_for_screen(lambda shot: not near(shot.pixel(marker.x - 3, marker.y + 20), SCENE_MARKER),
                             "the scene-change marker gone after Ctrl+Z")
        time.sleep(1.0)
        self.app.process.send_signal(signal.SIGKILL)
        check(self.app.wait_exit(SCREEN_TIMEOUT) == -signal.SIGKILL, "the program did not end by SIGKILL")

        # The recovered undo is an unsaved edit: the title says so, and the file keeps the saved state.
        self.start(fifth, "undo-recovered")
        self.drop(self.saved_project)
        self.recover_from_offer("Recovered 1 edit")
        check(read_project_file(self.saved_project).document == saved, "recovery wrote the project file")
        self.input.press("s", "ctrl")
        x11.wait_for(lambda: read_project_file(self.saved_project).document == before, SCREEN_TIMEOUT,
                     "the recovered undo saved: the scene change gone from the file")
        self.app.close()
        check(self.app.wait_exit(SCREEN_TIMEOUT) == 0, "closing the window ended with a failure status")

    def step13_review_view(self):
        sixth = os.path.join(self.scratch, "sixth")
        os.makedirs(sixth)
        self.start(sixth, "review")
        self.drop(LONG_FILM_SCRIPT)
        self.wait_for_reading(self.field_films, self.expected_films(0), "cycle 0's fields of the long film")
        self.input.press("Right")
        self.wait_for_reading(lambda shot: self.slider_cycle(shot, LONG_FILM_MAX_CYCLE), 1, "cycle 1 on the slider")
        # The long film's output frame n weaves film frame n in both fields.
        picture = review_picture(CLIP_WIDTH, CLIP_HEIGHT)

        def review_frame(shot):
            return film_pattern.read_frame(shot, picture, CLIP_WIDTH, CLIP_HEIGHT)
        self.input.press("v")
        self.wait_for_reading(review_frame, (4, 4), "the review view on cycle 1's first output frame, 1:1")
        self.input.press("Right")
        self.wait_for_reading(review_frame, (5, 5), "output frame 5 after Right")
        self.input.press("Next")
        self.wait_for_reading(review_frame, (15, 15), "output frame 15 after PgDn")
        self.input.press("v")
        self.wait_for_reading(lambda shot: (self.slider_cycle(shot, LONG_FILM_MAX_CYCLE), self.field_films(shot)),
                              (3, self.expected_films(30)), "the cycle view on cycle 3, which holds output frame 15")
        self.app.close()
        check(self.app.wait_exit(SCREEN_TIMEOUT) == 0, "closing the window ended with a failure status")

    STEPS = [
        (1, "first start: the window and the three panels", step1_first_start),
        (2, "drop a telecined script: fields, colours, output borders", step2_drop_script),
        (3, "key 3 over field slot 4, R, Right", step3_edit_rebuild_next_cycle),
        (4, "S for a scene change, T copies the cycle", step4_scene_change_and_copy),
        (5, "Z zooms a field at 1:1, Ctrl+G goes to a field and a cycle", step5_zoom_and_go_to),
        (6, "Ctrl+S, Save-as, the file on disk", step6_save_as),
        (7, "drop the saved project on a new instance", step7_open_saved),
        (8, "drop a corrupted project", step8_refuse_corrupt),
        (9, "File > Exit, imgui.ini, the layout restored", step9_exit_and_restore_layout),
        (10, "hold Right through a longer film: only right or dimmed pictures, then the cycle reached", step10_hold_right),
        (11, "two edits, SIGKILL, start again and close at the offer, again and recover, close: Cancel keeps them",
         step11_recover_after_kill),
        (12, "a scene change saved, undone, SIGKILL, recover: the undo is unsaved", step12_recovered_undo_is_unsaved),
        (13, "V opens the review view on the cycle's first output frame, Right and PgDn step, V leaves on the "
             "frame's cycle", step13_review_view),
    ]

    def run(self):
        for number, title, step in self.STEPS:
            print(f"step {number}: {title}", flush=True)
            try:
                step(self)
                self.step_shots[number] = self.shot
            except Exception as error:  # every failure is reported with its step and artefacts
                self.step_shots[number] = self.shot
                self.keep_artefacts()
                print(f"FAILED at step {number} ({title}): {error}", file=sys.stderr)
                if not isinstance(error, x11.HarnessError):
                    traceback.print_exc()
                return False
        return True

    def keep_artefacts(self):
        for number, shot in self.step_shots.items():
            if shot is not None:
                shot.save(os.path.join(self.args.artifacts, f"step{number}.png"))
        print(f"artefacts (the last screenshot of each step, the standard error stream of each instance) in "
              f"{self.args.artifacts}", file=sys.stderr)

    def stop_all(self):
        for app in self.instances:
            app.kill()


def run_scenario(description, scratch_prefix, scenario, name):
    """The command line and set-up every real-window scenario shares: the program, the core's VSScript
    folder, the plugin, the drop tool and the artefacts folder from the arguments, a scratch folder and
    an X server of its own. scenario(workflow) returns whether it passed; the exit status says the same."""
    parser = argparse.ArgumentParser(description=description)
    for option in ("--fieldloom", "--vsscript-dir", "--plugin", "--xdnd-drop", "--artifacts"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    # The program runs in working directories of its own.
    for option in ("fieldloom", "vsscript_dir", "plugin", "xdnd_drop", "artifacts"):
        setattr(args, option, os.path.abspath(getattr(args, option)))
    shutil.rmtree(args.artifacts, ignore_errors=True)
    os.makedirs(args.artifacts)

    with tempfile.TemporaryDirectory(prefix=scratch_prefix) as scratch, x11.Xvfb() as display:
        workflow = Workflow(args, display, scratch)
        try:
            passed = scenario(workflow)
        finally:
            workflow.stop_all()
    print(f"{name}: passed" if passed else f"{name}: FAILED")
    return 0 if passed else 1


def single_step(run):
    """A scenario of one step: run(workflow) raises x11.HarnessError on a failure, which is reported with
    the last screenshot kept as an artefact."""
    def scenario(workflow):
        try:
            run(workflow)
            return True
        except x11.HarnessError as error:
            if workflow.shot is not None:
                workflow.shot.save(os.path.join(workflow.args.artifacts, "last.png"))
            print(f"FAILED: {error}", file=sys.stderr)
            return False
    return scenario


if __name__ == "__main__":
    sys.exit(run_scenario(__doc__, "fieldloom-e2e-", Workflow.run, "e2e workflow"))
