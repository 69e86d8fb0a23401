#!/usr/bin/env python3
"""Telecined clips that look like users' sources, each field's origin known exactly.

Every clip is a run of sections of several kinds (pans over photographs, slow pans, dark scenes,
sparse motion, anime holds, fades, caption crawls, field edits, pure video), joined in a seeded random
order at random fields. Film sections are rendered as progressive pictures (floating point, 8-bit
design levels) and laid out field by field with a 2:3 pulldown done here, so the truth holds, for
every field, which picture it shows; per-field effects (fades, crawls) are applied after that, as a
video editor would. The fields are woven into top-field-first 720x480 frames and written losslessly
(FFV1) at 8 and 10 bits; the lossy encodes are made from those masters.

The truth of a clip is a JSON file: the sections (kind, first field, field count) and, for every
field, its section and picture. Two fields of opposite parity with the same picture weave a clean
frame; held anime drawings share a picture, so any of their fields weave clean together.

write_fixture() makes one short clip of a single kind with its truth, for tests.
"""
import json
import math
import os
import random
import subprocess

import numpy as np

WIDTH, HEIGHT = 720, 480
RATE = "30000/1001"
# What the generator makes for a seed; raise it with any change to the pictures or the layout, so that
# kept clips and their measures are made again.
VERSION = 1
PHOTO_FOLDER = "/usr/share/backgrounds/mate/nature"
PHOTO_WIDTH, PHOTO_HEIGHT = 1600, 1066
BLACK = 0  # the picture id every black field shares

# Kinds whose fields come from film frames and are scored for clean output frames.
FILM_KINDS = ["pan", "slowpan", "dark", "sparse", "anime", "fade", "edits"]
# Kinds with fields distinct in time: the analysis should report them as video.
VIDEO_KINDS = ["crawl", "video30p", "video60i"]
KINDS = FILM_KINDS + VIDEO_KINDS

# The 2:3 pulldown: the film frame (of four) each field of a ten-field cycle shows.
PULLDOWN = [0, 0, 1, 1, 1, 2, 2, 3, 3, 3]

ENCODINGS = {
    # name: (the bit depths it is made at, ffmpeg's encoder arguments after the input)
    "lossless": ((8, 10), lambda bits, rate: ["-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "4"]),
    "mpeg2": ((8,), lambda bits, rate: [
        "-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", "1", "-b:v", f"{rate}k",
        "-maxrate", "9000k", "-bufsize", "1835k", "-g", "15", "-bf", "2", "-pix_fmt", "yuv420p"]),
    "h264": ((8, 10), lambda bits, rate: [
        "-c:v", "libx264", "-preset", "veryfast", "-flags", "+ilme+ildct", "-x264-params", "interlaced=1:tff=1",
        "-b:v", f"{rate}k", "-maxrate", f"{rate * 5 // 4}k", "-bufsize", f"{rate}k", "-g", "30",
        "-profile:v", "high10" if bits > 8 else "high", "-pix_fmt", "yuv420p10le" if bits > 8 else "yuv420p"]),
}
# The bit rates (kbit/s) a clip's lossy encode draws from: DVD rates for MPEG-2, broadcast SD for H.264.
RATES = {"mpeg2": (3000, 8000), "h264": (2500, 5000)}
PIXEL_FORMATS = {8: "yuv420p", 10: "yuv420p10le"}


class CorpusError(Exception):
    """A clip cannot be made; the message says what to do."""


def load_photos(limit=None):
    """The photographs (the first `limit` of them) as (Y, U, V) float planes of PHOTO_WIDTH x
    PHOTO_HEIGHT, in design levels."""
    if not os.path.isdir(PHOTO_FOLDER):
        raise CorpusError(f"no photographs in {PHOTO_FOLDER}; run tools/install-deps.sh (package mate-backgrounds)")
    photos = []
    names = [n for n in sorted(os.listdir(PHOTO_FOLDER)) if n.lower().endswith((".jpg", ".png"))]
    for name in names[:limit]:
        result = subprocess.run(
            ["ffmpeg", "-v", "error", "-i", os.path.join(PHOTO_FOLDER, name), "-vf",
             f"scale={PHOTO_WIDTH}:{PHOTO_HEIGHT}:force_original_aspect_ratio=increase,"
             f"crop={PHOTO_WIDTH}:{PHOTO_HEIGHT},format=yuv444p", "-f", "rawvideo", "-"],
            capture_output=True)
        if result.returncode != 0:
            raise CorpusError(f"ffmpeg cannot read {name}: {result.stderr.decode(errors='replace')[-400:]}")
        planes = np.frombuffer(result.stdout, np.uint8).reshape(3, PHOTO_HEIGHT, PHOTO_WIDTH).astype(np.float32)
        photos.append(tuple(planes))
    if not photos:
        raise CorpusError(f"no photographs in {PHOTO_FOLDER}; run tools/install-deps.sh (package mate-backgrounds)")
    return photos


def _bilinear(plane, xs, ys):
    """plane sampled at the grid of columns xs and rows ys (clamped to the plane), bilinearly."""
    h, w = plane.shape
    xs = np.clip(xs, 0, w - 1.001)
    ys = np.clip(ys, 0, h - 1.001)
    x0 = xs.astype(np.int64)
    y0 = ys.astype(np.int64)
    fx = (xs - x0).astype(np.float32)
    fy = (ys - y0).astype(np.float32)[:, None]
    rows = plane[y0] * (1 - fy) + plane[y0 + 1] * fy
    return rows[:, x0] * (1 - fx) + rows[:, x0 + 1] * fx


def view(photo, cx, cy, scale):
    """A WIDTH x HEIGHT picture (Y, U at half size, V at half size) of the photo centred at (cx, cy),
    scale photo pixels per picture pixel."""
    y, u, v = photo
    luma = _bilinear(y, cx + (np.arange(WIDTH) - WIDTH / 2) * scale, cy + (np.arange(HEIGHT) - HEIGHT / 2) * scale)
    cxs = cx + (2 * np.arange(WIDTH // 2) + 0.5 - WIDTH / 2) * scale
    cys = cy + (2 * np.arange(HEIGHT // 2) + 0.5 - HEIGHT / 2) * scale
    return [luma, _bilinear(u, cxs, cys), _bilinear(v, cxs, cys)]


def _grain(picture, seed, sigma):
    if sigma <= 0:
        return picture
    noise = np.random.default_rng(seed)
    return [picture[0] + noise.normal(0, sigma, picture[0].shape).astype(np.float32),
            picture[1] + noise.normal(0, sigma / 2, picture[1].shape).astype(np.float32),
            picture[2] + noise.normal(0, sigma / 2, picture[2].shape).astype(np.float32)]


class Motion:
    """A camera move over one photograph: position and scale as functions of time (in film frames)."""

    def __init__(self, rng, photos, speed, zoom=0.0):
        self.photo = photos[rng.randrange(len(photos))]
        angle = rng.uniform(0, 2 * math.pi)
        self.vx, self.vy = speed * math.cos(angle), speed * math.sin(angle)
        self.scale0 = rng.uniform(0.8, 1.2)
        self.zoom = zoom * rng.choice((-1, 1))
        self.x0 = rng.uniform(0.35, 0.65) * PHOTO_WIDTH
        self.y0 = rng.uniform(0.35, 0.65) * PHOTO_HEIGHT

    def at(self, t):
        scale = self.scale0 * (1 + self.zoom) ** t
        # The speed is in picture pixels; the view turns back at the photo's edges.
        return view(self.photo, _reflect(self.x0 + self.vx * t * scale, WIDTH / 2 * scale, PHOTO_WIDTH),
                    _reflect(self.y0 + self.vy * t * scale, HEIGHT / 2 * scale, PHOTO_HEIGHT), scale)


def _reflect(centre, half, size):
    """centre folded back into [half, size - half], as a camera that turns at the edges."""
    low, span = half, max(1.0, size - 2 * half)
    offset = (centre - low) % (2 * span)
    return low + (offset if offset <= span else 2 * span - offset)


class Section:
    """A section: a list of fields, each (picture id, what to render). Subclasses give the pictures.

    fields: per local field, (picture id, film time or None, key of the rendered picture); the
    rendering of a field takes the picture's rows of the field's parity, then the per-field effect."""
    kind = ""

    def __init__(self, rng, corpus, film_frames):
        self.rng = rng
        self.corpus = corpus
        self.film_frames = film_frames
        self.fields = []
        self.breaks = []  # local fields where an edit inside the section breaks the cadence

    def telecine(self, phase):
        """The fields of a 2:3 pulldown of the film frames, starting at field `phase` of the cycle."""
        films = [4 * (j // 10) + PULLDOWN[j % 10] for j in range(phase, phase + self.film_frames * 10 // 4)]
        films = [f - films[0] for f in films if f - films[0] < self.film_frames]
        return films

    def picture(self, film):
        raise NotImplementedError

    def picture_id(self, film):
        return self.corpus.film_id(self, film)

    def effect(self, planes, local, parity):
        return planes


class Pan(Section):
    """A camera move over a photograph, with grain that changes every film frame."""
    kind = "pan"
    speed = (1, 8)        # picture pixels per film frame
    zoom = (0.001, 0.006)  # scale change per film frame
    grain = (1.5, 4)      # sigma of the grain, in 8-bit levels
    grainless = 0.0       # the share of sections with no grain

    def __init__(self, rng, corpus, film_frames):
        super().__init__(rng, corpus, film_frames)
        self.motion = Motion(rng, corpus.photos, rng.uniform(*self.speed), rng.uniform(*self.zoom))
        self.sigma = 0 if rng.random() < self.grainless else rng.uniform(*self.grain)

    def picture(self, film):
        return _grain(self.motion.at(film), self.corpus.grain_seed(self, film), self.sigma)


class SlowPan(Pan):
    kind = "slowpan"
    speed, zoom, grain, grainless = (0.15, 0.45), (0, 0), (0.3, 1.2), 0.6


class Dark(Pan):
    """A slow pan in a dark, low-contrast scene: luma between about 18 and 49, chroma faint."""
    kind = "dark"
    speed, zoom, grain = (0.2, 1.2), (0, 0), (0.3, 1.0)

    def __init__(self, rng, corpus, film_frames):
        super().__init__(rng, corpus, film_frames)
        self.low, self.high = rng.uniform(17, 22), rng.uniform(38, 49)

    def picture(self, film):
        y, u, v = self.motion.at(film)
        gain = (self.high - self.low) / 219
        dark = [self.low + (y - 16) * gain, 128 + (u - 128) * 0.2, 128 + (v - 128) * 0.2]
        return _grain(dark, self.corpus.grain_seed(self, film), self.sigma)


class Sparse(Section):
    """A still photograph with one or two small sprites moving over it."""
    kind = "sparse"

    def __init__(self, rng, corpus, film_frames):
        super().__init__(rng, corpus, film_frames)
        self.background = Motion(rng, corpus.photos, 0).at(0)
        self.sprites = []
        for _ in range(rng.randint(1, 2)):
            size = rng.randrange(24, 56, 4)
            patch = Motion(rng, corpus.photos, 0).at(0)
            top, left = rng.randrange(0, HEIGHT - size, 2), rng.randrange(0, WIDTH - size, 2)
            self.sprites.append({
                "size": size, "y": patch[0][top:top + size, left:left + size],
                "uv": (patch[1][top // 2:(top + size) // 2, left // 2:(left + size) // 2],
                       patch[2][top // 2:(top + size) // 2, left // 2:(left + size) // 2]),
                "x0": rng.uniform(60, WIDTH - 120), "y0": rng.uniform(60, HEIGHT - 120),
                "vx": rng.uniform(-3, 3), "vy": rng.uniform(-2, 2)})

    def picture(self, film):
        planes = [p.copy() for p in self.background]
        for s in self.sprites:
            size = s["size"]
            x = int(round(s["x0"] + s["vx"] * film)) % (WIDTH - size) // 2 * 2
            y = int(round(s["y0"] + s["vy"] * film)) % (HEIGHT - size) // 2 * 2
            planes[0][y:y + size, x:x + size] = s["y"]
            planes[1][y // 2:(y + size) // 2, x // 2:(x + size) // 2] = s["uv"][0]
            planes[2][y // 2:(y + size) // 2, x // 2:(x + size) // 2] = s["uv"][1]
        return planes


class Anime(Section):
    """Flat colours with dark outlines; drawings held for two or three frames, stills of a cycle or more."""
    kind = "anime"

    def __init__(self, rng, corpus, film_frames):
        super().__init__(rng, corpus, film_frames)
        self.drawing_of = []  # film frame -> drawing number
        drawing = 0
        while len(self.drawing_of) < film_frames:
            hold = rng.choice((2, 2, 3, 3, 2, 3, 1, rng.randint(6, 20)))
            self.drawing_of += [drawing] * hold
            drawing += 1
        self.drawing_of = self.drawing_of[:film_frames]
        self.background = [rng.uniform(40, 200), rng.uniform(90, 166), rng.uniform(90, 166)]
        self.shapes = [{"x": rng.uniform(80, WIDTH - 80), "y": rng.uniform(80, HEIGHT - 80),
                        "rx": rng.uniform(20, 90), "ry": rng.uniform(20, 90),
                        "colour": (rng.uniform(30, 230), rng.uniform(70, 186), rng.uniform(70, 186)),
                        "vx": rng.uniform(-10, 10), "vy": rng.uniform(-6, 6)} for _ in range(rng.randint(3, 6))]
        self.cache = {}

    def picture_id(self, film):
        return self.corpus.film_id(self, self.drawing_of[film], "drawing")

    def picture(self, film):
        d = self.drawing_of[film]
        if d not in self.cache:
            self.cache = {d: self.draw(d)}
        return self.cache[d]

    def draw(self, d):
        yy, xx = np.mgrid[0:HEIGHT, 0:WIDTH].astype(np.float32)
        planes = [np.full((HEIGHT, WIDTH), c, np.float32) for c in self.background]
        for s in self.shapes:
            x, y = s["x"] + s["vx"] * d, s["y"] + s["vy"] * d
            r = ((xx - x) / s["rx"]) ** 2 + ((yy - y) / s["ry"]) ** 2
            outline, inside = r < 1.12, r < 1
            planes[0][outline] = 20
            planes[1][outline] = planes[2][outline] = 128
            for p, c in zip(planes, s["colour"]):
                p[inside] = c
        # chroma at half size, from the full-size planes
        planes[1] = planes[1][0::2, 0::2].copy()
        planes[2] = planes[2][0::2, 0::2].copy()
        return planes


class Fade(Pan):
    """A pan faded in from or out to black, or crossfaded into another pan, gain changing every field."""
    kind = "fade"

    speed, zoom, grain = (0.5, 5), (0, 0), (0, 2)

    def __init__(self, rng, corpus, film_frames):
        super().__init__(rng, corpus, film_frames)
        self.mode = rng.choice(("in", "out", "cross"))
        self.other = Motion(rng, corpus.photos, rng.uniform(0.5, 5))
        fields = film_frames * 5 // 2
        self.start = rng.randrange(0, max(1, fields // 3))
        self.length = rng.randrange(max(2, fields // 3), max(3, fields - self.start))

    def weight(self, local):
        """The share of the faded-to picture (black or the other pan) in the field at `local`."""
        w = min(1.0, max(0.0, (local - self.start) / self.length))
        return 1 - w if self.mode == "in" else w

    def field_picture_id(self, local, film):
        w = self.weight(local)
        if w <= 0:
            return self.picture_id(film)
        if self.mode != "cross":
            return BLACK if w >= 1 else self.picture_id(film)
        return self.corpus.film_id(self, film, "cross" if w < 1 else "other")

    def effect(self, planes, local, parity):
        w = self.weight(local)
        if w <= 0:
            return planes
        if self.mode == "cross":
            rows = slice(parity, None, 2)
            other = self.other.at(self.corpus.film_of_local(self, local))
            return [a * (1 - w) + b[rows] * w for a, b in zip(planes, other)]
        return [16 + (planes[0] - 16) * (1 - w), 128 + (planes[1] - 128) * (1 - w), 128 + (planes[2] - 128) * (1 - w)]


class Edits(Pan):
    """A pan cut at one to three fields, each cut dropping one to nine fields (orphans, a new phase)."""
    kind = "edits"

    def cut(self, films):
        for _ in range(self.rng.randint(1, 3)):
            at = self.rng.randrange(10, max(11, len(films) - 10))
            drop = self.rng.randint(1, 9)
            films = films[:at] + films[at + drop:]
            self.breaks.append(at)
        self.breaks.sort()
        return films


class Crawl(Section):
    """A film section (pan or anime) with a caption crawl over it that moves every field."""
    kind = "crawl"

    def __init__(self, rng, corpus, film_frames):
        super().__init__(rng, corpus, film_frames)
        self.under = rng.choice((Pan, Anime))(rng, corpus, film_frames)
        self.speed = rng.uniform(1.5, 4)
        self.band = rng.randrange(HEIGHT - 110, HEIGHT - 50, 2)
        glyphs = np.array([rng.random() < 0.45 for _ in range(4000)], bool)
        self.text = np.repeat(glyphs, 6)[None, :] & (np.arange(28)[:, None] % 14 < 11)

    def picture(self, film):
        return self.under.picture(film)

    def picture_id(self, film):
        return self.under.picture_id(film)

    def effect(self, planes, local, parity):
        planes = [p.copy() for p in planes]
        offset = int(self.speed * local) % (self.text.shape[1] - WIDTH)
        rows = np.arange(self.band, self.band + 36)
        mine = rows[rows % 2 == parity]
        text = self.text[:, offset:offset + WIDTH]
        for r in mine:
            t = r - self.band - 4
            line = text[t] if 0 <= t < text.shape[0] else np.zeros(WIDTH, bool)
            planes[0][r // 2] = np.where(line, 230.0, 40.0)
        for r in range(self.band // 2, (self.band + 36) // 2):
            if r % 2 == parity:
                planes[1][r // 2] = 128
                planes[2][r // 2] = 128
        return planes


class Video(Section):
    """A pan shot as video: a new picture every frame (30p) or every field (60i)."""

    def __init__(self, rng, corpus, film_frames, per_field):
        super().__init__(rng, corpus, film_frames)
        self.motion = Motion(rng, corpus.photos, rng.uniform(0.5, 4), rng.uniform(0, 0.003))
        self.per_field = per_field
        self.kind = "video60i" if per_field else "video30p"

    def picture(self, film):
        return self.motion.at(film / 2)  # film here counts fields (60i) or frame halves (30p)


def _make_section(kind, rng, corpus, film_frames):
    classes = {"pan": Pan, "slowpan": SlowPan, "dark": Dark, "sparse": Sparse, "anime": Anime, "fade": Fade,
               "edits": Edits, "crawl": Crawl}
    if kind in classes:
        return classes[kind](rng, corpus, film_frames)
    return Video(rng, corpus, film_frames, kind == "video60i")


class Corpus:
    """The field layout of one clip (no pixels yet): sections, per field its section, local field,
    picture id and what to render."""

    def __init__(self, seed, kinds, segments, photos=None, film_range=(30, 150), phase=None, partial=True,
                 plan=None):
        """plan: the sections in order, as dicts of kind, film frames ("films"), the pulldown phase they
        start at and any attributes of the section to set (a fade's "mode", for one), in place of a
        random order of the kinds."""
        self.photos = photos if photos is not None else load_photos()
        self.seed = seed
        self.ids = {}
        self.sections = []
        self.fields = []  # (section index, local field, film frame or None, picture id)
        rng = random.Random(seed)
        if plan is not None:
            self._lay_plan(rng, plan)
            return
        shuffled = list(kinds)
        rng.shuffle(shuffled)  # fewer sections than kinds still draw from all of them
        order = [shuffled[i % len(shuffled)] for i in range(segments)]
        rng.shuffle(order)
        if partial and len(order) > 1 and order[-1] in VIDEO_KINDS:
            # The clip ends in film, so that its last partial cycle has a cadence to find.
            film_at = next((i for i in range(len(order) - 1, -1, -1) if order[i] in FILM_KINDS), None)
            if film_at is not None:
                order[film_at], order[-1] = order[-1], order[film_at]
        end_phase = 0
        for index, kind in enumerate(order):
            section = _make_section(kind, random.Random(rng.random()), self, rng.randint(*film_range))
            section.index = index
            if isinstance(section, Crawl):
                section.under.index = index
            if phase is not None:
                start = phase
            elif index > 0 and rng.random() < 0.33:
                start = end_phase  # the cadence carries on across the cut
            else:
                start = rng.randrange(10)
            self._lay(section, start)
            end_phase = (start + len(section.local)) % 10
            self.sections.append(section)
        if partial:
            # A last partial cycle of 2, 4, 6 or 8 fields (frames hold two fields).
            del self.fields[max(0, (len(self.fields) // 10 - 1) * 10 + rng.choice((2, 4, 6, 8))):]
        if len(self.fields) % 2:
            del self.fields[-1]
        self._count_sections()

    def _count_sections(self):
        for s in self.sections:
            s.first = next((i for i, f in enumerate(self.fields) if f[0] == s.index), len(self.fields))
            s.count = sum(1 for f in self.fields if f[0] == s.index)

    def _lay_plan(self, rng, plan):
        for index, entry in enumerate(plan):
            section = _make_section(entry["kind"], random.Random(rng.random()), self, entry["films"])
            section.index = index
            if isinstance(section, Crawl):
                section.under.index = index
            for name, value in entry.items():
                if name not in ("kind", "films", "phase"):
                    setattr(section, name, value)
            self._lay(section, entry.get("phase", 0))
            self.sections.append(section)
        if len(self.fields) % 2:
            del self.fields[-1]
        self._count_sections()

    def film_id(self, section, film, tag="film"):
        return self.ids.setdefault((section.index, tag, film), len(self.ids) + 1)

    def grain_seed(self, section, film):
        return hash((self.seed, section.index, film)) & 0xFFFFFFFF

    def film_of_local(self, section, local):
        return section.local[local]

    def _lay(self, section, start):
        if isinstance(section, Video):
            count = section.film_frames * 5 // 2
            if section.per_field:
                section.local = list(range(count))
            else:
                # Both fields of a 30p frame share one interlaced frame, whatever field the section starts at.
                odd = len(self.fields) % 2
                section.local = [2 * ((j + odd) // 2) for j in range(count)]
        else:
            section.local = section.telecine(start)
            if isinstance(section, Edits):
                section.local = section.cut(section.local)
        for j, film in enumerate(section.local):
            if isinstance(section, Video):
                pid = self.film_id(section, film, "video")
            elif isinstance(section, Fade):
                pid = section.field_picture_id(j, film)
            else:
                pid = section.picture_id(film)
            self.fields.append((section.index, j, film, pid))

    def truth(self):
        """The JSON-ready truth: sections and, per field, [section, picture id]."""
        return {
            "seed": self.seed, "fields": [[s, pid] for s, _, _, pid in self.fields],
            "sections": [{"kind": s.kind, "first": s.first, "count": s.count,
                          "breaks": [s.first + b for b in s.breaks if b < s.count]} for s in self.sections],
        }

    def frames(self):
        """The woven frames as float planes (Y, U, V), top field first."""
        cache_key, cache = None, None
        for t in range(0, len(self.fields) - 1, 2):
            planes = [np.empty((HEIGHT, WIDTH), np.float32), np.empty((HEIGHT // 2, WIDTH // 2), np.float32),
                      np.empty((HEIGHT // 2, WIDTH // 2), np.float32)]
            for parity in (0, 1):
                s, local, film, _ = self.fields[t + parity]
                section = self.sections[s]
                if (s, film) != cache_key:
                    cache_key, cache = (s, film), section.picture(film)
                field = [p[parity::2] for p in cache]
                field = section.effect(field, local, parity)
                for out, rows in zip(planes, field):
                    out[parity::2] = rows
            yield planes


def _quantise(planes, bits):
    factor = 1 << (bits - 8)
    dtype = np.uint8 if bits == 8 else np.dtype("<u2")
    top = (1 << bits) - 1
    return b"".join(np.clip(np.rint(p * factor), 0, top).astype(dtype).tobytes() for p in planes)


def _ffmpeg_writer(path, pixel_format, size, arguments):
    return subprocess.Popen(
        ["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", pixel_format, "-s", size, "-r", RATE,
         "-i", "-", *arguments, "-field_order", "tt", path], stdin=subprocess.PIPE)


def _finish(process, path):
    process.stdin.close()
    if process.wait() != 0:
        raise CorpusError(f"ffmpeg failed to write {path}")


def write_masters(corpus, paths):
    """Writes the lossless clip at each bit depth: paths maps bits -> file."""
    writers = {bits: _ffmpeg_writer(path + ".part.mkv", PIXEL_FORMATS[bits], f"{WIDTH}x{HEIGHT}",
                                    ENCODINGS["lossless"][1](bits, 0)) for bits, path in paths.items()}
    try:
        for planes in corpus.frames():
            for bits, writer in writers.items():
                writer.stdin.write(_quantise(planes, bits))
    finally:
        for bits, writer in writers.items():
            _finish(writer, paths[bits])
    for path in paths.values():
        os.replace(path + ".part.mkv", path)


def encode(master, path, encoding, bits, rate):
    """The lossy encode of a lossless master."""
    arguments = ENCODINGS[encoding][1](bits, rate)
    result = subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", master, *arguments, "-field_order", "tt",
                             path + ".part.mkv"], capture_output=True)
    if result.returncode != 0:
        raise CorpusError(f"ffmpeg could not encode {path}: {result.stderr.decode(errors='replace')[-600:]}")
    os.replace(path + ".part.mkv", path)


LABEL_WIDTH, LABEL_HEIGHT, LABEL_BITS = 64, 16, 24


def write_label_clip(path, field_count):
    """A clip of field_count fields, 8-bit grey, whose every field spells its own index in its rows
    (bit b of the index white in columns 2b and 2b + 1), written losslessly."""
    writer = _ffmpeg_writer(path + ".part.mkv", "gray", f"{LABEL_WIDTH}x{LABEL_HEIGHT}",
                            ["-c:v", "ffv1", "-g", "1"])
    bits = np.arange(LABEL_BITS)
    for t in range(0, field_count, 2):
        frame = np.zeros((LABEL_HEIGHT, LABEL_WIDTH), np.uint8)
        for parity in (0, 1):
            row = np.repeat(np.where(((t + parity) >> bits) & 1, 255, 0), 2).astype(np.uint8)
            frame[parity::2, :2 * LABEL_BITS] = row
        writer.stdin.write(frame.tobytes())
    _finish(writer, path)
    os.replace(path + ".part.mkv", path)


def read_labels(raw):
    """(top field, bottom field) of every frame of the IVTC filter's output of a label clip (raw grey)."""
    size = LABEL_WIDTH * LABEL_HEIGHT
    frames = np.frombuffer(raw, np.uint8)[:len(raw) // size * size].reshape(-1, LABEL_HEIGHT, LABEL_WIDTH)
    weights = 1 << np.arange(LABEL_BITS)
    top = ((frames[:, 0, 0:2 * LABEL_BITS:2] > 127) * weights).sum(axis=1)
    bottom = ((frames[:, 1, 0:2 * LABEL_BITS:2] > 127) * weights).sum(axis=1)
    return list(zip(top.tolist(), bottom.tolist()))


def write_fixture(folder, kind, cycles=3, encoding="lossless", bits=8, seed=1, phase=0, rate=None):
    """One short clip of a single kind, with its truth: returns (clip path, truth path). The clip is
    `cycles` whole cycles (no partial one) starting at the given pulldown phase; lossy encodes use the
    lowest rate of their range unless given."""
    os.makedirs(folder, exist_ok=True)
    corpus = Corpus(seed, [kind], 1, photos=load_photos(limit=3), film_range=(cycles * 4 + 4, cycles * 4 + 4),
                    phase=phase, partial=False)
    del corpus.fields[cycles * 10:]
    for s in corpus.sections:
        s.count = min(s.count, len(corpus.fields))
    return _write_fixture_files(corpus, os.path.join(folder, f"{kind}-{encoding}-{bits}"), encoding, bits, rate)


def write_plan_fixture(folder, name, plan, encoding="lossless", bits=8, seed=1, rate=None, fields=None, photos=None):
    """A short clip of the sections of a plan (see Corpus), in order, with its truth: returns (clip
    path, truth path). fields: where to end the clip (an even count; one that is no multiple of ten
    leaves a short last cycle), else where the sections end. photos: load_photos' list, when several
    fixtures share it."""
    os.makedirs(folder, exist_ok=True)
    corpus = Corpus(seed, [], 0, photos=photos or load_photos(limit=3), plan=plan)
    if fields is not None:
        del corpus.fields[fields:]
        corpus._count_sections()
    return _write_fixture_files(corpus, os.path.join(folder, name), encoding, bits, rate)


def _write_fixture_files(corpus, stem, encoding, bits, rate):
    master = stem + ("" if encoding == "lossless" else "-master") + ".mkv"
    write_masters(corpus, {bits: master})
    clip = stem + ".mkv"
    if encoding != "lossless":
        encode(master, clip, encoding, bits, rate or RATES[encoding][0])
        os.remove(master)
    truth = stem + ".truth.json"
    with open(truth, "w") as out:
        json.dump(corpus.truth(), out)
    return clip, truth


def main():
    import argparse
    parser = argparse.ArgumentParser(description="Writes one short clip of a single kind and its truth.")
    parser.add_argument("--out", required=True, help="the folder to write into")
    parser.add_argument("--kind", required=True, choices=KINDS)
    parser.add_argument("--cycles", type=int, default=3)
    parser.add_argument("--encoding", default="lossless", choices=sorted(ENCODINGS))
    parser.add_argument("--bits", type=int, default=8, choices=(8, 10))
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--phase", type=int, default=0, help="the field of the 2:3 cycle the clip starts at")
    parser.add_argument("--rate", type=int, help="kbit/s of a lossy encode")
    args = parser.parse_args()
    if args.bits not in ENCODINGS[args.encoding][0]:
        parser.error(f"{args.encoding} is made at {ENCODINGS[args.encoding][0]} bits only")
    try:
        clip, truth = write_fixture(args.out, args.kind, args.cycles, args.encoding, args.bits, args.seed,
                                    args.phase, args.rate)
    except CorpusError as e:
        raise SystemExit(f"telecine_corpus: {e}")
    print(clip)
    print(truth)


if __name__ == "__main__":
    main()
