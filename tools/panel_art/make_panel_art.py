#!/usr/bin/python3
"""Draws the editor's bitmaps: the 734 x 328 panel (101) and the control skins (103 to 106), and
the same at twice the size for HiDPI screens (1101, 1103 to 1106: 1468 x 656 and so on).

Not part of the build: run it by hand after changing the artwork and commit the files it writes.
Needs the Debian packages python3-cairo and fonts-dejavu-core, and a build of the tool
panel_controls (cmake --build build --target panel_controls).

    /usr/bin/python3 tools/panel_art/make_panel_art.py [--controls-tool PATH] [--out DIR]
                                                      [--preview FILE.png] [--check-only]

Where the controls sit and what they are called is not written here: the script runs
panel_controls (by default build/tools/panel_art/panel_controls of this repository), a tiny
program built from the editor's own layout table (kEditorLayout) and the parameter table, and
prints a label for each menu and slider from that output. A control's label is its parameter's
name, the one hosts store and show on their automation lanes and the read-out shows, less the
first word when the plate's caption already says it ("Filter Freq" on FILTER prints "Freq",
"OSC1 Fine Tune" on OSC 1 prints "Fine Tune"). Running the compiled tables, rather than parsing
their C++ source, reads exactly what the plug-in shows, however that source is formatted or
computed. Beside the BMP files the script writes panel_labels.txt, every parameter with its
plate and printed label; a C++ test holds that list against the parameter table, so the
committed artwork cannot drift from the names hosts see.

Writes panel_101.bmp, panel_103.bmp ... panel_106.bmp, panel_1101.bmp ... panel_1106.bmp and
panel_labels.txt into --out (default: editor/bitmaps of this repository), and previews, by
default DIR/preview.png and DIR/preview_2x.png: the panel with every control's skin in place and
sample menu, display and read-out texts, to look at (the build ignores them).

The script refuses to write anything when the layout breaks one of its rules:
  - nothing printed touches a control, the read-out window or another label, and every control
    sits on the flat part of a plate;
  - every label keeps at least EDGE_CLEARANCE pixels of plate between its ink and the plate's
    edge;
  - the labels of a plate all stand in the same place against their controls: above them, as on
    every plate where a label fits there; beside them (right, in one column) only where the
    controls' rows are too close for a label above;
  - the bare gaps between neighbouring plates, across and down (down to the top of the lower
    plate's caption tab), are all the same;
  - no plate has a bare band above its first or below its last control or label taller than
    MAX_BARE_BAND pixels or a third of the plate.
The output is the same on every run (fixed random seeds).
"""

import argparse
import math
import os
import random
import struct
import subprocess
import sys

import cairo

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))

SCALES = (1, 2)
# Resource id of a bitmap drawn at twice the size: the 1x id plus this.
SCALED_ID_OFFSET = 1000
HANDLE_W, HANDLE_H = 7, 14

EDGE_CLEARANCE = 4
MAX_BARE_BAND = 18


class Control:
    def __init__(self, kind, x, y, w, h, name):
        self.kind, self.x, self.y, self.w, self.h, self.name = kind, x, y, w, h, name

    @property
    def rect(self):
        """Half-open rectangle (left, top, right, bottom) the control covers."""
        return (self.x, self.y, self.x + self.w, self.y + self.h)


class Controls:
    """What panel_controls prints: the panel's size, the read-out window and every control."""

    def __init__(self, text):
        self.items = []
        for line in text.splitlines():
            f = line.split("\t")
            if f[0] == "panel":
                self.width, self.height = int(f[1]), int(f[2])
            elif f[0] == "readout":
                self.readout = tuple(int(v) for v in f[1:5])
            elif f[0] in ("menu", "slider", "display"):
                self.items.append(Control(f[0], *(int(v) for v in f[1:5]), f[5]))
            else:
                raise ValueError("panel_controls printed an unknown line: %r" % line)

    def labelled(self):
        """The controls that carry a label: menus and sliders, in the editor's order."""
        return [c for c in self.items if c.kind != "display"]


def read_controls(tool):
    if not os.access(tool, os.X_OK):
        sys.exit("%s is missing: build it first (cmake --build build --target panel_controls)"
                 % tool)
    return Controls(subprocess.run([tool], check=True, capture_output=True, text=True).stdout)


def rgb(hexcode):
    return tuple(int(hexcode[i:i + 2], 16) / 255.0 for i in (1, 3, 5))


PANEL_BASE = rgb("#26292e")
PLATE_FILL = rgb("#32363c")  # flat: everything under a control is exactly this colour
PLATE_EDGE_LIGHT = rgb("#4d535b")
PLATE_EDGE_DARK = rgb("#17191c")
LABEL = rgb("#d7dce2")
LABEL_DIM = rgb("#8d949c")
TAB_TEXT = rgb("#1a1c1f")
LCD_FILL = rgb("#0b1a14")

ACCENT = {
    "osc": rgb("#f0a63c"),
    "mix": rgb("#e6cf4e"),
    "mod": rgb("#78d46a"),
    "filter": rgb("#52c0f0"),
    "amp": rgb("#f07a6a"),
    "fx": rgb("#b69cf0"),
}

FONT = "DejaVu Sans"
LABEL_SIZE = 9.5
CAPTION_SIZE = 9.0
TAB_H = 10  # the caption tab standing on the top edge of each plate
LABEL_GAP = 4  # from a label's baseline to the top of its control, or from a control to its label


def default_layout():
    """The plates around the fixed controls. Five columns; every plate hugs its controls with
    the spare height shared between the plates of its column, and every gap between plates is
    the same 6 pixels (down to the lower plate's caption tab)."""
    top, bottom = 30, 305
    cols = {"A": (60, 177), "B": (183, 298), "C": (304, 415), "D": (421, 538), "E": (544, 689)}
    a, b, c, d, e = (cols[k] for k in "ABCDE")
    return {
        "title_baseline": 16,
        "cheek_gap": 6,
        "sections": [
            # caption, accent, (left, top, right, bottom)
            ("OSC 1", "osc", (a[0], top, a[1], 169)),
            ("OSC 2", "osc", (b[0], top, b[1], 141)),
            ("OSC 3", "osc", (c[0], top, c[1], 141)),
            ("FILTER", "filter", (d[0], top, d[1], 141)),
            ("FILTER ENVELOPE", "filter", (e[0], top, e[1], 119)),
            ("MIXER", "mix", (a[0], 185, a[1], bottom)),
            ("LFO 1", "mod", (b[0], 157, b[1], 267)),
            ("LFO 2", "mod", (c[0], 157, c[1], 267)),
            ("CHORUS", "fx", (d[0], 157, d[1], 267)),
            ("AMP ENVELOPE", "amp", (e[0], 135, e[1], 232)),
            ("SHAPER", "fx", (e[0], 248, e[1], bottom)),
            # The read-out's plate, without a caption.
            ("", None, (b[0], 273, d[1], bottom)),
        ],
    }


# ---------------------------------------------------------------------------------------------
# Labels


def label_text(name, caption):
    """The parameter's name less its first word when the plate's caption already says it."""
    first, _, rest = name.partition(" ")
    if rest and caption.replace(" ", "").lower().startswith(first.lower()):
        return rest
    return name


def plate_of(rect, layout):
    for caption, accent, plate in layout["sections"]:
        if inside(rect, plate):
            return caption, plate
    return None, None


def derive_labels(cr, controls, layout):
    """One label per menu and slider: (text, control, caption, placement). A plate's labels stand
    above their controls when every one of them fits there, else in a column right of them."""
    set_font(cr, LABEL_SIZE)
    by_plate = {}
    for c in controls.labelled():
        caption, plate = plate_of(c.rect, layout)
        if caption is None:
            sys.exit("panel layout refused:\n  %s %s is not on a plate" % (c.name, c.kind))
        by_plate.setdefault(caption, []).append(c)
    labels = []
    for caption, members in by_plate.items():
        texts = [label_text(c.name, caption) for c in members]
        plate = plate_of(members[0].rect, layout)[1]
        fits = all(fits_above(cr, t, c, controls, plate) for t, c in zip(texts, members))
        for t, c in zip(texts, members):
            labels.append((t, c, caption, "above" if fits else "right"))
    order = {id(c): i for i, c in enumerate(controls.labelled())}
    labels.sort(key=lambda label: order[id(label[1])])
    return labels


def above_box(cr, text, c):
    return text_box(cr, c.x, c.y - LABEL_GAP, text)


def fits_above(cr, text, c, controls, plate):
    box = above_box(cr, text, c)
    return (not any(intersects(grow(box, 1), o.rect) for o in controls.items)
            and inside(grow(box, EDGE_CLEARANCE), shrink(plate, 1)))


def right_column(labels, controls):
    """The left edge of the column of labels standing right of their controls."""
    rights = [c.x + c.w for t, c, cap, p in labels if p == "right"]
    return max(rights) + LABEL_GAP if rights else 0


def label_origin(label, column):
    text, c, caption, placement = label
    if placement == "above":
        return c.x, c.y - LABEL_GAP
    return column, round(c.y + c.h / 2 + 3.5)


def write_manifest(labels, path):
    with open(path, "w") as f:
        f.write("# Written by tools/panel_art/make_panel_art.py with the panel bitmaps: do not"
                " edit.\n# parameter name, plate caption and the label printed beside its"
                " control, tab-separated.\n")
        for text, c, caption, placement in labels:
            f.write("%s\t%s\t%s\n" % (c.name, caption, text))


# ---------------------------------------------------------------------------------------------
# Text and boxes


def set_font(cr, size, bold=False):
    cr.select_font_face(FONT, cairo.FONT_SLANT_NORMAL,
                        cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    cr.set_font_size(size)
    fo = cairo.FontOptions()
    fo.set_antialias(cairo.ANTIALIAS_GRAY)  # no colour fringes: the bitmap is shown anywhere
    fo.set_hint_style(cairo.HINT_STYLE_SLIGHT)
    fo.set_hint_metrics(cairo.HINT_METRICS_ON)
    cr.set_font_options(fo)


def spaced_width(cr, text, spacing):
    return sum(cr.text_extents(ch).x_advance for ch in text) + spacing * (len(text) - 1)


def show_spaced(cr, x, y, text, spacing):
    for ch in text:
        cr.move_to(x, y)
        cr.show_text(ch)
        x += cr.text_extents(ch).x_advance + spacing


def text_box(cr, x, y, text):
    """Half-open pixel box the ink of text drawn at (x, baseline y) can touch."""
    e = cr.text_extents(text)
    return (math.floor(x + e.x_bearing), math.floor(y + e.y_bearing),
            math.ceil(x + e.x_bearing + e.width), math.ceil(y + e.y_bearing + e.height))


def grow(box, d):
    return (box[0] - d, box[1] - d, box[2] + d, box[3] + d)


def shrink(box, d):
    return grow(box, -d)


def intersects(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def inside(inner, outer):
    return (outer[0] <= inner[0] and outer[1] <= inner[1] and inner[2] <= outer[2]
            and inner[3] <= outer[3])


# ---------------------------------------------------------------------------------------------
# Panel


def rounded_rect(cr, l, t, r, b, radius):
    cr.new_sub_path()
    cr.arc(r - radius, t + radius, radius, -math.pi / 2, 0)
    cr.arc(r - radius, b - radius, radius, 0, math.pi / 2)
    cr.arc(l + radius, b - radius, radius, math.pi / 2, math.pi)
    cr.arc(l + radius, t + radius, radius, math.pi, 3 * math.pi / 2)
    cr.close_path()


def rounded_top(cr, l, t, r, b, radius):
    cr.new_sub_path()
    cr.arc(r - radius, t + radius, radius, -math.pi / 2, 0)
    cr.line_to(r, b)
    cr.line_to(l, b)
    cr.arc(l + radius, t + radius, radius, math.pi, 3 * math.pi / 2)
    cr.close_path()


def draw_brushed_metal(cr, rng, strength, w, h, scale):
    """Horizontal streaks one device pixel thick, of random length and brightness."""
    cr.set_source_rgb(*PANEL_BASE)
    cr.paint()
    cr.set_line_width(1.0 / scale)
    for _ in range(w * h * scale * scale // 18):
        y = (rng.randrange(0, h * scale) + 0.5) / scale
        x0 = rng.uniform(-40, w)
        length = rng.uniform(20, 160)
        v = rng.uniform(-1, 1) * strength
        if v >= 0:
            cr.set_source_rgba(1, 1, 1, v)
        else:
            cr.set_source_rgba(0, 0, 0, -v)
        cr.move_to(x0, y)
        cr.line_to(x0 + length, y)
        cr.stroke()


def draw_cheek(cr, rng, l, r, h):
    """A dark wooden end cheek over the full height."""
    g = cairo.LinearGradient(l, 0, r, 0)
    g.add_color_stop_rgb(0, 0.20, 0.11, 0.06)
    g.add_color_stop_rgb(0.5, 0.29, 0.16, 0.09)
    g.add_color_stop_rgb(1, 0.18, 0.10, 0.05)
    cr.rectangle(l, 0, r - l, h)
    cr.set_source(g)
    cr.fill()
    # Grain: wavy vertical lines, mostly dark.
    cr.save()
    cr.rectangle(l, 0, r - l, h)
    cr.clip()
    for _ in range(70):
        x = rng.uniform(l - 4, r + 4)
        amp = rng.uniform(0.5, 3.0)
        period = rng.uniform(60, 200)
        phase = rng.uniform(0, 2 * math.pi)
        dark = rng.random() < 0.65
        a = rng.uniform(0.06, 0.22)
        if dark:
            cr.set_source_rgba(0.07, 0.03, 0.01, a)
        else:
            cr.set_source_rgba(0.55, 0.33, 0.18, a * 0.6)
        cr.set_line_width(rng.uniform(0.6, 1.8))
        cr.move_to(x + amp * math.sin(phase), 0)
        for y in range(0, h + 8, 8):
            cr.line_to(x + amp * math.sin(phase + 2 * math.pi * y / period), y)
        cr.stroke()
    cr.restore()
    # Shaded edges and a faint highlight, so the cheek reads as a block of its own.
    for x, a in ((l, 0.45), (r - 1, 0.55)):
        cr.set_source_rgba(0, 0, 0, a)
        cr.rectangle(x, 0, 1, h)
        cr.fill()
    cr.set_source_rgba(1, 0.8, 0.6, 0.10)
    cr.rectangle(l + 1, 0, 1, h)
    cr.fill()


def draw_screw(cr, cx, cy, angle):
    g = cairo.RadialGradient(cx - 1.2, cy - 1.2, 0.5, cx, cy, 4.5)
    g.add_color_stop_rgb(0, 0.78, 0.80, 0.83)
    g.add_color_stop_rgb(1, 0.33, 0.35, 0.38)
    cr.arc(cx, cy, 4.0, 0, 2 * math.pi)
    cr.set_source(g)
    cr.fill_preserve()
    cr.set_source_rgb(0.10, 0.11, 0.12)
    cr.set_line_width(0.8)
    cr.stroke()
    cr.set_line_width(1.2)
    cr.set_source_rgb(0.16, 0.17, 0.19)
    dx, dy = 2.6 * math.cos(angle), 2.6 * math.sin(angle)
    cr.move_to(cx - dx, cy - dy)
    cr.line_to(cx + dx, cy + dy)
    cr.stroke()


def draw_title(cr, l, r, y, printed):
    """The product name, a line in the section colours, and the model line."""
    set_font(cr, 15, bold=True)
    name, spacing = "BRUMVEX", 3.0
    w = spaced_width(cr, name, spacing)
    x = l + 2
    cr.set_source_rgba(0, 0, 0, 0.6)
    show_spaced(cr, x + 1, y + 1, name, spacing)
    cr.set_source_rgb(0.93, 0.94, 0.95)
    show_spaced(cr, x, y, name, spacing)
    e = cr.text_extents(name)
    printed.append(("the title", (math.floor(x), math.floor(y + e.y_bearing),
                                  math.ceil(x + w) + 1, math.ceil(y + e.y_bearing + e.height) + 1)))
    set_font(cr, 9)
    tag, tag_spacing = "MONOPHONIC WAVETABLE SYNTHESIZER", 1.2
    tx = r - 2 - spaced_width(cr, tag, tag_spacing)
    cr.set_source_rgb(*LABEL_DIM)
    show_spaced(cr, tx, y - 1, tag, tag_spacing)
    g = cairo.LinearGradient(x + w + 10, 0, tx - 10, 0)
    for i, key in enumerate(("osc", "mix", "mod", "filter", "amp", "fx")):
        g.add_color_stop_rgba(i / 5.0, *ACCENT[key], 0.9)
    cr.set_source(g)
    cr.set_line_width(1)
    cr.move_to(x + w + 10, y - 5.5)
    cr.line_to(tx - 10, y - 5.5)
    cr.stroke()


def caption_tab(cr, caption, l, t):
    set_font(cr, CAPTION_SIZE, bold=True)
    w = spaced_width(cr, caption, 0.8)
    return (l + 4, t - TAB_H, l + 4 + math.ceil(w) + 10, t + 1)


def draw_plate(cr, caption, accent, l, t, r, b, printed):
    """A flat plate with a bevel, its accent line and caption tab; returns its flat interior."""
    cr.set_source_rgba(0, 0, 0, 0.35)
    rounded_rect(cr, l + 1, t + 1, r + 1, b + 1, 3)
    cr.fill()
    cr.set_source_rgb(*PLATE_EDGE_LIGHT)
    rounded_rect(cr, l, t, r, b, 3)
    cr.fill()
    cr.set_source_rgb(*PLATE_EDGE_DARK)
    cr.rectangle(l + 1, b - 1, r - l - 2, 1)
    cr.rectangle(r - 1, t + 2, 1, b - t - 3)
    cr.fill()
    cr.set_source_rgb(*PLATE_FILL)
    cr.rectangle(l + 1, t + 1, r - l - 2, b - t - 2)
    cr.fill()
    interior = (l + 1, t + 1, r - 1, b - 1)
    if not caption:
        return interior
    cr.set_source_rgb(*accent)
    cr.rectangle(l + 2, t, r - l - 4, 1)
    cr.fill()
    tab = caption_tab(cr, caption, l, t)
    cr.set_source_rgb(*accent)
    rounded_top(cr, *tab, 3)
    cr.fill()
    cr.set_source_rgb(*TAB_TEXT)
    show_spaced(cr, tab[0] + 5, t - 1.5, caption, 0.8)
    printed.append(("caption " + caption, tab))
    return interior


def draw_readout(cr, readout):
    l, t, r, b = readout
    cr.set_source_rgb(0.08, 0.09, 0.10)
    rounded_rect(cr, l - 3, t - 3, r + 3, b + 3, 3)
    cr.fill()
    # Inset: shadow above and left, light edge below and right.
    cr.set_source_rgb(0.36, 0.39, 0.43)
    cr.rectangle(l - 1, b, r - l + 2, 1)
    cr.rectangle(r, t - 1, 1, b - t + 2)
    cr.fill()
    cr.set_source_rgb(0.03, 0.04, 0.04)
    cr.rectangle(l - 1, t - 1, r - l + 2, 1)
    cr.rectangle(l - 1, t - 1, 1, b - t + 2)
    cr.fill()
    cr.set_source_rgb(*LCD_FILL)
    cr.rectangle(l, t, r - l, b - t)
    cr.fill()


def draw_panel(controls, layout, scale):
    """The panel at scale 1 or 2 and the labels it prints; refuses a layout that breaks a rule."""
    w, h = controls.width, controls.height
    rng = random.Random(9)
    s = cairo.ImageSurface(cairo.FORMAT_RGB24, w * scale, h * scale)
    cr = cairo.Context(s)
    cr.scale(scale, scale)
    cr.set_antialias(cairo.ANTIALIAS_GRAY)
    draw_brushed_metal(cr, rng, 0.035, w, h, scale)
    plates = [plate for caption, accent, plate in layout["sections"]]
    left = min(p[0] for p in plates)
    right = max(p[2] for p in plates)
    gap = layout["cheek_gap"]
    left_cheek = (0, left - gap)
    right_cheek = (right + gap, w)
    draw_cheek(cr, rng, *left_cheek, h)
    draw_cheek(cr, rng, *right_cheek, h)
    for cx in (sum(left_cheek) // 2, sum(right_cheek) // 2):
        for cy in (14, h - 14):
            draw_screw(cr, cx + 0.5, cy + 0.5, rng.uniform(0, math.pi))

    printed = []
    interiors = {}
    for caption, accent, (l, t, r, b) in layout["sections"]:
        interiors[caption or "read-out"] = draw_plate(cr, caption, ACCENT.get(accent), l, t, r, b,
                                                      printed)
    draw_title(cr, left, right, layout["title_baseline"], printed)
    draw_readout(cr, controls.readout)
    labels = layout.get("labels") or derive_labels(cr, controls, layout)
    column = right_column(labels, controls)
    set_font(cr, LABEL_SIZE)
    cr.set_source_rgb(*LABEL)
    placed = []
    for label in labels:
        x, y = label_origin(label, column)
        cr.move_to(x, y)
        cr.show_text(label[0])
        box = text_box(cr, x, y, label[0])
        printed.append(("label %s of %s" % (label[0], label[1].name), box))
        placed.append((label, box))
    s.flush()
    check_layout(cr, controls, layout, printed, interiors, placed)
    return s, labels


def plate_gaps(layout):
    """Bare gaps between neighbouring plates: (what, pixels). Down to the top of the lower
    plate's caption tab, which stands in the gap."""
    sections = layout["sections"]
    gaps = []
    for ca, _, a in sections:
        for cb, _, b in sections:
            if a is b:
                continue
            # b right of a, their heights overlapping, nothing between them.
            if b[0] >= a[2] and a[1] < b[3] and b[1] < a[3]:
                between = (a[2], max(a[1], b[1]), b[0], min(a[3], b[3]))
                if not any(intersects(between, c) for _, _, c in sections if c not in (a, b)):
                    gaps.append(("%s | %s" % (ca or "read-out", cb or "read-out"), b[0] - a[2]))
            top = b[1] - TAB_H if cb else b[1]
            if top >= a[3] and a[0] < b[2] and b[0] < a[2]:
                between = (max(a[0], b[0]), a[3], min(a[2], b[2]), b[1])
                if not any(intersects(between, c) for _, _, c in sections if c not in (a, b)):
                    gaps.append(("%s above %s" % (ca or "read-out", cb or "read-out"),
                                 top - a[3]))
    return gaps


def check_layout(cr, controls, layout, printed, interiors, placed):
    """Refuses artwork that prints under a control or the read-out, crowds its labels or breaks
    the rules of a tidy layout (see the module's description)."""
    problems = []
    rects = [("%s %s" % (c.name, c.kind), c.rect) for c in controls.items]
    readout_zone = grow(controls.readout, 3)  # with its bezel
    panel = (0, 0, controls.width, controls.height)
    for what, box in printed:
        for cname, rect in rects:
            if intersects(grow(box, 1), rect):
                problems.append("%s touches %s" % (what, cname))
        if intersects(grow(box, 1), readout_zone):
            problems.append("%s touches the read-out" % what)
        if not inside(box, panel):
            problems.append("%s leaves the panel" % what)
    for i, (wa, a) in enumerate(printed):
        for wb, b in printed[i + 1:]:
            if intersects(grow(a, 1), b):
                problems.append("%s touches %s" % (wa, wb))
    for cname, rect in rects:
        if not any(inside(grow(rect, 2), interior) for interior in interiors.values()):
            problems.append("%s is not on the flat part of a section plate" % cname)
    for caption, interior in interiors.items():
        if caption == "read-out":
            if not inside(grow(readout_zone, 2), interior):
                problems.append("the read-out is not on the flat part of its plate")
        elif intersects(interior, readout_zone):
            problems.append("section %s overlaps the read-out" % caption)

    # Labels: clear of their plate's edges, one placement per plate, beside only when needed.
    placements = {}
    for (text, c, caption, placement), box in placed:
        _, plate = plate_of(c.rect, layout)
        if plate is None or not inside(grow(box, EDGE_CLEARANCE), shrink(plate, 1)):
            problems.append("label %s of %s comes closer than %d pixels to its plate's edge"
                            % (text, c.name, EDGE_CLEARANCE))
        placements.setdefault(caption, []).append((text, c, placement))
    for caption, members in placements.items():
        kinds = set(p for t, c, p in members)
        if len(kinds) > 1:
            problems.append("the labels of %s stand in different places: %s"
                            % (caption, ", ".join(sorted(kinds))))
        _, plate = plate_of(members[0][1].rect, layout)
        if "right" in kinds and plate is not None and all(
                fits_above(cr, t, c, controls, plate) for t, c, p in members):
            problems.append("the labels of %s stand beside their controls, but fit above them"
                            % caption)
        if kinds - {"above", "right"}:
            problems.append("the labels of %s have no known placement" % caption)

    # Even gaps between plates.
    gaps = plate_gaps(layout)
    if len(set(g for what, g in gaps)) > 1:
        problems.append("uneven gaps between plates: " +
                        ", ".join("%s %d" % (what, g) for what, g in gaps))

    # No bare band at the top or the bottom of a plate.
    ink = [c.rect for c in controls.items] + [box for label, box in placed]
    ink.append(readout_zone)
    for caption, accent, plate in layout["sections"]:
        mine = [r for r in ink if inside(r, plate)]
        interior = shrink(plate, 1)
        if not mine:
            problems.append("plate %s is empty" % (caption or "read-out"))
            continue
        above = min(r[1] for r in mine) - interior[1]
        below = interior[3] - max(r[3] for r in mine)
        height = plate[3] - plate[1]
        for where, band in (("top", above), ("bottom", below)):
            if band > MAX_BARE_BAND or 3 * band >= height:
                problems.append("plate %s has %d bare pixels at its %s" %
                                (caption or "read-out", band, where))
    if problems:
        raise LayoutRefused(problems)


class LayoutRefused(Exception):
    def __init__(self, problems):
        super().__init__("panel layout refused:\n  " + "\n  ".join(problems))
        self.problems = problems


# ---------------------------------------------------------------------------------------------
# Control skins


def skin_surface(w, h, scale):
    s = cairo.ImageSurface(cairo.FORMAT_RGB24, w * scale, h * scale)
    cr = cairo.Context(s)
    cr.scale(scale, scale)
    return s, cr


def framed_box(w, h, scale, frame, top, bottom):
    """A one-pixel frame around a vertical gradient from top to bottom."""
    s, cr = skin_surface(w, h, scale)
    cr.set_source_rgb(*frame)
    cr.paint()
    g = cairo.LinearGradient(0, 1, 0, h - 1)
    g.add_color_stop_rgb(0, *top)
    g.add_color_stop_rgb(1, *bottom)
    cr.rectangle(1, 1, w - 2, h - 2)
    cr.set_source(g)
    cr.fill()
    return s


def skin_menu(size, scale):
    """103: option menu background, white fading to light grey in a dark frame."""
    return framed_box(*size, scale, (0.25, 0.27, 0.29), (1.0, 1.0, 1.0), (0.80, 0.81, 0.83))


def skin_track(size, scale):
    """104: slider track, a dark-framed bar from grey on the left to light blue on the right."""
    w, h = size
    s, cr = skin_surface(w, h, scale)
    cr.set_source_rgb(0.08, 0.09, 0.10)
    cr.paint()
    g = cairo.LinearGradient(1, 0, w - 1, 0)
    g.add_color_stop_rgb(0, 0.50, 0.52, 0.55)
    g.add_color_stop_rgb(1, 0.62, 0.80, 0.95)
    cr.rectangle(1, 1, w - 2, h - 2)
    cr.set_source(g)
    cr.fill()
    # A soft top highlight and bottom shade give the bar some depth.
    cr.set_source_rgba(1, 1, 1, 0.22)
    cr.rectangle(1, 1, w - 2, 1)
    cr.fill()
    cr.set_source_rgba(0, 0, 0, 0.18)
    cr.rectangle(1, h - 2, w - 2, 1)
    cr.fill()
    return s


def skin_handle(scale):
    """105: slider handle, a light grey knob with a grip line."""
    s, cr = skin_surface(HANDLE_W, HANDLE_H, scale)
    cr.set_source_rgb(0.14, 0.15, 0.16)
    cr.paint()
    g = cairo.LinearGradient(1, 0, HANDLE_W - 1, 0)
    g.add_color_stop_rgb(0, 0.95, 0.96, 0.97)
    g.add_color_stop_rgb(1, 0.70, 0.72, 0.74)
    cr.rectangle(1, 1, HANDLE_W - 2, HANDLE_H - 2)
    cr.set_source(g)
    cr.fill()
    cr.set_source_rgb(0.35, 0.37, 0.40)
    cr.rectangle(3, 3, 1, HANDLE_H - 6)
    cr.fill()
    return s


def skin_display(size, scale):
    """106: value display background, white to light grey in a dark frame."""
    return framed_box(*size, scale, (0.25, 0.27, 0.29), (1.0, 1.0, 1.0), (0.82, 0.83, 0.85))


def control_size(controls, kind):
    for c in controls.items:
        if c.kind == kind:
            return c.w, c.h
    raise KeyError(kind)


# ---------------------------------------------------------------------------------------------
# Output


def write_bmp(surface, path):
    """24-bit uncompressed BMP, bottom-up rows padded to four bytes."""
    surface.flush()
    w, h, stride = surface.get_width(), surface.get_height(), surface.get_stride()
    data = bytes(surface.get_data())
    row_size = (w * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(h - 1, -1, -1):
        row = data[y * stride:y * stride + w * 4]
        out = bytearray(row_size)
        # cairo keeps B, G, R, unused in memory on little-endian machines: BMP's order.
        out[0:w * 3:3] = row[0::4]
        out[1:w * 3:3] = row[1::4]
        out[2:w * 3:3] = row[2::4]
        pixels += out
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


# What the editor will print, for the preview only.
PREVIEW_MENU_TEXT = {
    "OSC1 Wave": "sawtooth", "OSC2 Wave": "square20", "OSC3 Wave": "half_triangle",
    "LFO1 Target": "osc 1 pitch", "LFO2 Target": "off",
}
PREVIEW_DIGITS = ["0", "-12", "7", "-25", "0", "50"]


def preview(controls, panel, skins, scale):
    """The panel with every control's skin in place, as the editor shows it."""
    s, cr = skin_surface(controls.width, controls.height, scale)
    cr.save()
    cr.identity_matrix()
    cr.set_source_surface(panel, 0, 0)
    cr.paint()
    cr.restore()

    def paint_skin(rid, x, y):
        cr.save()
        cr.identity_matrix()
        cr.set_source_surface(skins[rid], x * scale, y * scale)
        cr.paint()
        cr.restore()

    digits = iter(PREVIEW_DIGITS)
    for c in controls.items:
        if c.kind == "menu":
            paint_skin(103, c.x, c.y)
            set_font(cr, 9)
            cr.set_source_rgb(0, 0, 0)
            cr.move_to(c.x + 4, c.y + 10.5)
            cr.show_text(PREVIEW_MENU_TEXT[c.name])
        elif c.kind == "slider":
            paint_skin(104, c.x, c.y)
            # Handles spread over the travel, so the preview shows them everywhere.
            v = (sum(map(ord, c.name)) % 101) / 100.0
            paint_skin(105, c.x + round((c.w - HANDLE_W) * v), c.y)
        else:
            paint_skin(106, c.x, c.y)
            text = next(digits)
            set_font(cr, 9)
            cr.set_source_rgb(0, 0, 0)
            cr.move_to(c.x + (c.w - cr.text_extents(text).x_advance) / 2, c.y + 10)
            cr.show_text(text)
    set_font(cr, 10)
    cr.set_source_rgb(0.55, 0.95, 0.70)
    cr.move_to(controls.readout[0] + 5, controls.readout[1] + 13)
    cr.show_text("Filter Freq 1840 Hz")
    return s


def main():
    default_tool = os.path.join(REPO, "build", "tools", "panel_art", "panel_controls")
    default_out = os.path.join(REPO, "editor", "bitmaps")
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--controls-tool", default=default_tool,
                    help="default: build/tools/panel_art/panel_controls")
    ap.add_argument("--out", default=default_out, help="default: editor/bitmaps")
    ap.add_argument("--preview", help="default: preview.png in the --out folder; the 2x preview"
                    " goes beside it with _2x before the extension")
    ap.add_argument("--check-only", action="store_true",
                    help="check the layout and write nothing")
    args = ap.parse_args()

    controls = read_controls(args.controls_tool)
    layout = default_layout()
    outputs = {}
    try:
        for scale in SCALES:
            panel, labels = draw_panel(controls, layout, scale)
            skins = {101: panel,
                     103: skin_menu(control_size(controls, "menu"), scale),
                     104: skin_track(control_size(controls, "slider"), scale),
                     105: skin_handle(scale),
                     106: skin_display(control_size(controls, "display"), scale)}
            outputs[scale] = (skins, labels)
    except LayoutRefused as refused:
        sys.exit(str(refused))
    if args.check_only:
        return
    os.makedirs(args.out, exist_ok=True)
    preview_path = args.preview or os.path.join(args.out, "preview.png")
    for scale, (skins, labels) in outputs.items():
        offset = 0 if scale == 1 else SCALED_ID_OFFSET
        for rid, surface in skins.items():
            write_bmp(surface, os.path.join(args.out, "panel_%d.bmp" % (rid + offset)))
        root, ext = os.path.splitext(preview_path)
        path = preview_path if scale == 1 else "%s_%dx%s" % (root, scale, ext)
        preview(controls, skins[101], skins, scale).write_to_png(path)
    write_manifest(outputs[1][1], os.path.join(args.out, "panel_labels.txt"))


if __name__ == "__main__":
    main()
