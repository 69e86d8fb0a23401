"""What the end-to-end workflow needs beyond starting the program and taking screenshots (which
fieldloom_x11 does): the user's gestures through xdotool, where the first-run layout puts the panels
and cells, the colours the cells must show, and an independent reader of project files."""

import json
import math
import subprocess
import zlib
from dataclasses import dataclass

from fieldloom_x11 import HarnessError


def check(condition, message):
    if not condition:
        raise HarnessError(message)


# --- The user's gestures ---------------------------------------------------------------------------

# A key is held down for a few frames, as a person's press is: long enough for a frame to see it,
# far shorter than the 0.275 s after which a held key repeats its command.
KEY_HOLD_SECONDS = "0.06"


class Input:
    """Keyboard and mouse through the X server, on the given display and window."""

    def __init__(self, env, window_id):
        self.env = env
        self.window = str(window_id)

    def _xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=20)

    def press(self, key, *modifiers):
        """A key press as a person makes it: modifiers down, the key held for a few frames, all up."""
        downs = [arg for modifier in modifiers for arg in ("keydown", modifier)]
        ups = [arg for modifier in reversed(modifiers) for arg in ("keyup", modifier)]
        self._xdotool(*downs, "keydown", key, "sleep", KEY_HOLD_SECONDS, "keyup", key, *ups)

    def key_down(self, key):
        self._xdotool("keydown", key)

    def key_up(self, key):
        self._xdotool("keyup", key)

    def type_text(self, text):
        self._xdotool("type", "--delay", "40", text)

    def move(self, x, y):
        self._xdotool("mousemove", "--window", self.window, str(round(x)), str(round(y)))

    def key_down(self, key):
        self._xdotool("keydown", key)

    def key_up(self, key):
        self._xdotool("keyup", key)

    def button_down(self):
        self._xdotool("mousedown", "1")

    def button_up(self):
        self._xdotool("mouseup", "1")

    def click(self, x, y):
        self.move(x, y)
        self._xdotool("mousedown", "1", "sleep", KEY_HOLD_SECONDS, "mouseup", "1")


# --- Geometry of the first-run layout ---------------------------------------------------------------
# Dear ImGui's default style at the 20-pixel UI font: title bars, menu bars and sliders are the font
# size plus twice the frame padding tall, content starts one window padding inside, items are spaced
# by the item spacing.

FONT_SIZE = 20.0
FRAME_PADDING_Y = 3.0
WINDOW_PADDING = 8.0
ITEM_SPACING_X = 8.0
ITEM_SPACING_Y = 4.0
FRAME_HEIGHT = FONT_SIZE + 2 * FRAME_PADDING_Y
LABEL_FONT_SIZE = 64.0

WINDOW_WIDTH = 1600
WINDOW_HEIGHT = 900


@dataclass(frozen=True)
class Panel:
    name: str
    x: float
    y: float
    width: float
    height: float

    @property
    def content_x(self):
        return self.x + WINDOW_PADDING

    @property
    def content_y(self):
        return self.y + FRAME_HEIGHT + WINDOW_PADDING

    @property
    def content_width(self):
        return self.width - 2 * WINDOW_PADDING

    @property
    def content_height(self):
        return self.height - FRAME_HEIGHT - 2 * WINDOW_PADDING

    def title_bar_point(self):
        """A point of the title bar left of the collapse arrow, where only the bar's colour is."""
        return self.x + 2, self.y + FRAME_HEIGHT / 2

    def moved(self, dx, dy):
        return Panel(self.name, self.x + dx, self.y + dy, self.width, self.height)

    def status_line_points(self):
        """The Controls panel's status line: the second text line under the slider (the first says
        where the user is), every other pixel."""
        y = self.content_y + FRAME_HEIGHT + ITEM_SPACING_Y + FONT_SIZE + ITEM_SPACING_Y + FONT_SIZE / 2
        return [(x, y) for x in range(int(self.content_x), int(self.content_x + self.content_width), 2)]


# The panels tile the work area below the menu bar, top to bottom, with a splitter of 6 pixels under
# each but the last; the splitters start at these fractions of the work area's height, and each panel
# keeps a least height (workspace/PanelLayout.cpp): its title bar, padding and splitter, then two rows
# of the frame height in Fields and Output, a 32-pixel strip and the legend's line in the Timeline, and
# the slider and four text lines in Controls. Edges are rounded to whole pixels.
PANEL_NAMES = ("Fields", "Output", "Timeline", "Controls")
FIRST_USE_SPLITS = (0.42, 0.72, 0.84)
SPLITTER_THICKNESS = 6.0
_CHROME = FRAME_HEIGHT + 2 * WINDOW_PADDING + SPLITTER_THICKNESS
_ROW = FRAME_HEIGHT + ITEM_SPACING_Y
_LINE = FONT_SIZE + ITEM_SPACING_Y
LEAST_PANEL_HEIGHTS = (_CHROME + 2 * _ROW, _CHROME + 2 * _ROW, _CHROME + 32 + _LINE + ITEM_SPACING_Y,
                       _CHROME + _ROW + 4 * _LINE)


def panel_edges(height, splits):
    total = sum(LEAST_PANEL_HEIGHTS)
    scale = height / total if total > height else 1.0
    least = [math.floor(panel * scale) for panel in LEAST_PANEL_HEIGHTS]
    edges = [0.0]
    for i, split in enumerate(splits, start=1):
        wanted = math.floor(split * height + 0.5)
        low = edges[-1] + least[i - 1]
        edges.append(min(max(wanted, low), max(low, height - sum(least[i:]))))
    return edges + [float(height)]


# The "Needs a look" list takes this share of the Controls tile's width, on its right (rounded down).
LOOK_LIST_SHARE = 0.4


def panel_width(name):
    if name == "Controls":
        return WINDOW_WIDTH - math.floor(WINDOW_WIDTH * LOOK_LIST_SHARE)
    return float(WINDOW_WIDTH)


def tiled_panels(splits=FIRST_USE_SPLITS, work_top=FRAME_HEIGHT, work_height=WINDOW_HEIGHT - FRAME_HEIGHT):
    edges = panel_edges(work_height, splits)
    return {name: Panel(name, 0.0, work_top + edges[i], float(panel_width(name)),
                        edges[i + 1] - edges[i] - (SPLITTER_THICKNESS if i + 1 < len(PANEL_NAMES) else 0.0))
            for i, name in enumerate(PANEL_NAMES)}


def first_use_panels():
    return tiled_panels()


@dataclass(frozen=True)
class Cell:
    x: float
    y: float
    width: float
    height: float

    @property
    def centre(self):
        return self.x + self.width / 2, self.y + self.height / 2

    def label_box_points(self):
        """Points of the label box that no glyph of a capital letter covers. The box sits in the cell's
        top-left corner with its text at a fifth of the cell's height (at most 64 pixels), everything
        scaled from the full size: the text line starts 5 pixels above the cell, the box reaches 4
        pixels either side of a letter 32 pixels wide and ends at the bottom of the line, where a dark
        outline of one pixel runs. Between the baseline (58 pixels below the line's top) and the
        outline lies a strip without glyphs; its first whole pixel row is read."""
        scale = min(LABEL_FONT_SIZE, math.floor(self.height * 0.2)) / LABEL_FONT_SIZE
        strip_y = math.floor(self.y + 53 * scale) + 1
        return [(self.x + 10 * scale, strip_y), (self.x + 20 * scale, strip_y), (self.x + 30 * scale, strip_y)]

    def border_points(self):
        """Points on the middle of each side of the 4-pixel border, inside its solid core."""
        cx, cy = self.centre
        left, top = int(self.x) + 1, int(self.y) + 1
        right, bottom = int(self.x + self.width - 0.5), int(self.y + self.height - 0.5)
        return [(cx, top), (cx, bottom), (left, cy), (right, cy)]


# The middle of the word "File" in the host window's menu bar, which starts one item spacing in, and of
# the menu's eighth and last item, "Exit": items are one font size tall and an item spacing apart,
# below the menu's window padding.
FILE_MENU_POINT = (ITEM_SPACING_X + 16, FRAME_HEIGHT / 2)
EXIT_ITEM_POINT = (ITEM_SPACING_X + 30,
                   FRAME_HEIGHT + WINDOW_PADDING + 7 * (FONT_SIZE + ITEM_SPACING_Y) + FONT_SIZE / 2)


def fit_cells(panel, columns, rows, clip_width, clip_height):
    """(width, height) of each cell of a grid that fits the panel's content in both directions,
    keeping the frame's aspect ratio, in whole pixels."""
    aspect = clip_width / clip_height
    by_width = (panel.content_width - ITEM_SPACING_X * (columns - 1)) / columns
    by_height = (panel.content_height - ITEM_SPACING_Y * (rows - 1)) / rows
    width = math.floor(min(by_width, by_height * aspect))
    return width, math.floor(min(width / aspect, by_height))


# Even slots form the first row (six cells with slot 10), odd slots the second.
def field_cell(fields_panel, slot, clip_width, clip_height):
    width, height = fit_cells(fields_panel, 6, 2, clip_width, clip_height)
    column, row = slot // 2, slot % 2
    return Cell(fields_panel.content_x + column * (width + ITEM_SPACING_X),
                fields_panel.content_y + row * (height + ITEM_SPACING_Y), width, height)


def output_cell(output_panel, k, clip_width, clip_height):
    width, height = fit_cells(output_panel, 4, 1, clip_width, clip_height)
    return Cell(output_panel.content_x + k * (width + ITEM_SPACING_X), output_panel.content_y, width, height)


def review_picture(clip_width, clip_height, work_top=FRAME_HEIGHT, work_height=WINDOW_HEIGHT - FRAME_HEIGHT):
    """Where the review view draws a frame that fits at 1:1: centred in what its caption line above and
    the status line below leave of the window's work area."""
    top = work_top + WINDOW_PADDING + FONT_SIZE + ITEM_SPACING_Y
    bottom = work_top + work_height - WINDOW_PADDING - (FRAME_HEIGHT + ITEM_SPACING_Y)
    width = WINDOW_WIDTH - 2 * WINDOW_PADDING
    return Cell(WINDOW_PADDING + math.floor((width - clip_width) / 2), top + math.floor((bottom - top - clip_height) / 2),
                clip_width, clip_height)


def slider_grab_centre_x(controls_panel, value, max_value):
    """Where the "Active Cycle" slider draws the centre of its grab: the slider is 0.65 of the panel
    wide, its grab a share of it per value (at least 10 pixels), inset by 2 pixels."""
    frame_x = controls_panel.content_x
    frame_width = int(controls_panel.width * 0.65)
    inner = frame_width - 4.0
    grab = max(inner / (max_value + 1), 10.0)
    fraction = value / max_value if max_value else 0.0
    return frame_x + 2 + grab / 2 + fraction * (inner - grab)


def slider_row_y(controls_panel):
    return controls_panel.content_y + FRAME_HEIGHT / 2


# --- Colours ----------------------------------------------------------------------------------------

ACTION_COLOURS = {
    "red": (0xB2, 0x22, 0x22),
    "blue": (0x00, 0x00, 0xCD),
    "green": (0x00, 0x80, 0x00),
    "violet": (0x94, 0x00, 0xD3),
    "silver": (0xC0, 0xC0, 0xC0),
}
# Codes 0 to 8; the workflow writes no 9.
ACTION_CODE_COLOUR = ["red", "red", "blue", "blue", "green", "green", "violet", "violet", "silver"]
DEFAULT_CADENCE = [0, 1, 2, 3, 8, 5, 4, 8, 6, 7]
OUTPUT_BORDER_COLOURS = ["red", "blue", "green", "violet"]
LABEL_ALPHA = 200
SCENE_MARKER = (0xFF, 0x80, 0x00)
# The dark style's title bar, of an unfocused and of the focused window.
TITLE_BAR_COLOUR = (10, 10, 10)
FOCUSED_TITLE_BAR_COLOUR = (41, 74, 122)
SLIDER_GRAB_COLOURS = [(61, 133, 224), (66, 150, 250)]

TOLERANCE = 4


def blend_bounds(colour, alpha=LABEL_ALPHA):
    """Per channel, the range a colour of this alpha can give over any picture: from the colour over
    black to the colour over white. For the action colours at alpha 200 these ranges do not overlap,
    so a pixel names its colour whatever picture lies beneath."""
    return [(c * alpha / 255 - TOLERANCE, (c * alpha + (255 - alpha) * 255) / 255 + TOLERANCE) for c in colour]


def colour_name(pixel):
    """The action colour whose blend over some picture gives this pixel, or None."""
    for name, colour in ACTION_COLOURS.items():
        if all(low <= value <= high for value, (low, high) in zip(pixel, blend_bounds(colour))):
            return name
    return None


def highlighted(pixel):
    """The blue of a hovered or open menu entry, over whatever lies beneath."""
    red, green, blue = pixel
    return blue > 150 and blue > red + 80 and blue > green + 30


def near(pixel, colour, tolerance=TOLERANCE):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


# --- Project files ------------------------------------------------------------------------------------


@dataclass
class ProjectFile:
    header: bytes
    text: str
    document: object
    trailing: bytes

    @property
    def compact_and_sorted(self):
        """True when the text is exactly the document written without spaces, keys in byte order."""
        return self.text == json.dumps(self.document, separators=(",", ":"), sort_keys=True, ensure_ascii=False)


def read_project_file(path):
    """Reads a .ivtc file on its own terms: one zlib stream (checksum verified) of UTF-8 JSON."""
    with open(path, "rb") as file:
        raw = file.read()
    stream = zlib.decompressobj()
    text = stream.decompress(raw)
    check(stream.eof, f"{path}: the zlib stream does not end")
    return ProjectFile(raw[:2], text.decode("utf-8"), json.loads(text), stream.unused_data)
