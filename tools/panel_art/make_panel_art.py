#!/usr/bin/python3
"""Draws the editor's bitmaps: the 734 x 328 panel (101) and the control skins (103 to 106).

Not part of the build: run it by hand after changing the artwork and commit the BMP files it
writes. Needs the Debian packages python3-cairo and fonts-dejavu-core.

    /usr/bin/python3 tools/panel_art/make_panel_art.py [--out DIR] [--preview FILE.png]

Writes panel_101.bmp, panel_103.bmp ... panel_106.bmp into --out (default: editor/bitmaps of this
repository) and a preview, by default DIR/preview.png: the panel with every control's skin in
place and sample menu, display and read-out texts, to look at (the build ignores it).

Every label is placed relative to its control. The script refuses to write anything when a
label or caption would touch a control, the read-out window or another label, or when a control
would not sit on the flat part of a section plate: the editor draws the controls over the panel,
and anything printed under them would show through nowhere but still be wrong.
The output is the same on every run (fixed random seed).
"""

import argparse
import math
import os
import random
import struct
import sys

import cairo

PANEL_W, PANEL_H = 734, 328
SIZES = {"menu": (75, 14), "slider": (75, 14), "display": (25, 13)}
HANDLE_W, HANDLE_H = 7, 14

# Where the editor prints the hovered parameter's name and value, half-open: x 205..516,
# y 280..297. It stays one flat colour; its bezel lies outside.
READOUT = (205, 280, 517, 298)

# The editor's controls: kind, name, left, top.
CONTROLS = [
    ("menu", "OSC1 Wave", 81, 51),
    ("menu", "OSC2 Wave", 203, 52),
    ("menu", "OSC3 Wave", 321, 53),
    ("menu", "LFO1 Target", 205, 185),
    ("menu", "LFO2 Target", 323, 185),
    ("slider", "Chorus Freq", 443, 182),
    ("slider", "Chorus Depth", 443, 241),
    ("slider", "Chorus Range", 443, 212),
    ("slider", "LFO1 Freq", 205, 243),
    ("slider", "LFO1 Amount", 205, 214),
    ("slider", "LFO2 Freq", 323, 243),
    ("slider", "LFO2 Amount", 323, 214),
    ("slider", "Filter Attack", 563, 38),
    ("slider", "Filter Decay", 563, 54),
    ("slider", "Filter Sustain", 563, 70),
    ("slider", "Filter Release", 563, 86),
    ("slider", "Attack", 564, 152),
    ("slider", "Decay", 564, 168),
    ("slider", "Sustain", 564, 184),
    ("slider", "Release", 564, 200),
    ("slider", "Filter Res", 443, 112),
    ("slider", "Filter Env Amt", 443, 54),
    ("slider", "Filter Freq", 443, 83),
    ("slider", "Shaper Amount", 575, 278),
    ("slider", "OSC1 Volume", 81, 214),
    ("slider", "OSC2 Volume", 81, 244),
    ("slider", "OSC3 Volume", 81, 273),
    ("slider", "OSC1 Range", 81, 80),
    ("slider", "OSC1 Fine Tune", 81, 109),
    ("slider", "OSC1 FM Amount", 81, 138),
    ("slider", "OSC2 Range", 203, 81),
    ("slider", "OSC2 Fine Tune", 203, 110),
    ("slider", "OSC3 Range", 321, 82),
    ("slider", "OSC3 Fine Tune", 321, 111),
    ("display", "OSC1 Range", 131, 66),
    ("display", "OSC2 Range", 253, 67),
    ("display", "OSC3 Range", 371, 68),
    ("display", "OSC1 Fine Tune", 131, 95),
    ("display", "OSC2 Fine Tune", 253, 96),
    ("display", "OSC3 Fine Tune", 371, 97),
]


def control_rect(kind, x, y):
    """Half-open rectangle (left, top, right, bottom) a control covers."""
    w, h = SIZES[kind]
    return (x, y, x + w, y + h)


def find_control(kind, name):
    for k, n, x, y in CONTROLS:
        if k == kind and n == name:
            return x, y
    raise KeyError(name)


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

# Section plates, half-open (left, top, right, bottom). Five columns follow the controls'
# columns with about 22 pixels before each control; row tops line up across the panel.
COLS = {"A": (58, 177), "B": (180, 299), "C": (302, 419), "D": (422, 537), "E": (540, 686)}
ROW1_TOP, ROW1_BOTTOM = 35, 155
ROW2_TOP, ROW2_BOTTOM = 167, 264
ROW3_BOTTOM = 310

SECTIONS = [
    # caption, accent, left, top, right, bottom
    ("OSC 1", "osc", COLS["A"][0], ROW1_TOP, COLS["A"][1], ROW1_BOTTOM),
    ("OSC 2", "osc", COLS["B"][0], ROW1_TOP, COLS["B"][1], ROW1_BOTTOM),
    ("OSC 3", "osc", COLS["C"][0], ROW1_TOP, COLS["C"][1], ROW1_BOTTOM),
    ("FILTER", "filter", COLS["D"][0], ROW1_TOP, COLS["D"][1], ROW1_BOTTOM),
    ("FILTER ENVELOPE", "filter", COLS["E"][0], ROW1_TOP, COLS["E"][1], 108),
    ("MIXER", "mix", COLS["A"][0], ROW2_TOP, COLS["A"][1], ROW3_BOTTOM),
    ("LFO 1", "mod", COLS["B"][0], ROW2_TOP, COLS["B"][1], ROW2_BOTTOM),
    ("LFO 2", "mod", COLS["C"][0], ROW2_TOP, COLS["C"][1], ROW2_BOTTOM),
    ("CHORUS", "fx", COLS["D"][0], ROW2_TOP, COLS["D"][1], ROW2_BOTTOM),
    ("AMP ENVELOPE", "amp", COLS["E"][0], 149, COLS["E"][1], 222),
    ("SHAPER", "fx", COLS["E"][0], 263, COLS["E"][1], ROW3_BOTTOM),
    # The read-out's plate, without a caption.
    ("", None, COLS["B"][0], ROW2_BOTTOM + 4, COLS["D"][1], ROW3_BOTTOM),
]

# Envelope stage labels stand in one column right of both envelopes' sliders (which end at 637
# and 638): the two pixels between the envelope rows leave no room above them.
STAGE_LABEL_X = 644

# Control labels: text, control kind and name, placement. "above" stands left-aligned over the
# control, its baseline 4 pixels above it; "right" in the stage label column, centred on the row.
LABELS = [
    ("Wave", "menu", "OSC1 Wave", "above"),
    ("Range", "slider", "OSC1 Range", "above"),
    ("Fine Tune", "slider", "OSC1 Fine Tune", "above"),
    ("FM Amount", "slider", "OSC1 FM Amount", "above"),
    ("Wave", "menu", "OSC2 Wave", "above"),
    ("Range", "slider", "OSC2 Range", "above"),
    ("Fine Tune", "slider", "OSC2 Fine Tune", "above"),
    ("Wave", "menu", "OSC3 Wave", "above"),
    ("Range", "slider", "OSC3 Range", "above"),
    ("Fine Tune", "slider", "OSC3 Fine Tune", "above"),
    ("Env Amount", "slider", "Filter Env Amt", "above"),
    ("Cutoff", "slider", "Filter Freq", "above"),
    ("Resonance", "slider", "Filter Res", "above"),
    ("Attack", "slider", "Filter Attack", "right"),
    ("Decay", "slider", "Filter Decay", "right"),
    ("Sustain", "slider", "Filter Sustain", "right"),
    ("Release", "slider", "Filter Release", "right"),
    ("Attack", "slider", "Attack", "right"),
    ("Decay", "slider", "Decay", "right"),
    ("Sustain", "slider", "Sustain", "right"),
    ("Release", "slider", "Release", "right"),
    ("OSC 1 Volume", "slider", "OSC1 Volume", "above"),
    ("OSC 2 Volume", "slider", "OSC2 Volume", "above"),
    ("OSC 3 Volume", "slider", "OSC3 Volume", "above"),
    ("Target", "menu", "LFO1 Target", "above"),
    ("Amount", "slider", "LFO1 Amount", "above"),
    ("Rate", "slider", "LFO1 Freq", "above"),
    ("Target", "menu", "LFO2 Target", "above"),
    ("Amount", "slider", "LFO2 Amount", "above"),
    ("Rate", "slider", "LFO2 Freq", "above"),
    ("Rate", "slider", "Chorus Freq", "above"),
    ("Delay", "slider", "Chorus Range", "above"),
    ("Depth", "slider", "Chorus Depth", "above"),
    ("Amount", "slider", "Shaper Amount", "above"),
]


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


def draw_brushed_metal(cr, rng, strength):
    cr.set_source_rgb(*PANEL_BASE)
    cr.paint()
    # Horizontal streaks of random length and brightness.
    cr.set_line_width(1)
    for _ in range(PANEL_W * PANEL_H // 18):
        y = rng.randrange(0, PANEL_H) + 0.5
        x0 = rng.uniform(-40, PANEL_W)
        length = rng.uniform(20, 160)
        v = rng.uniform(-1, 1) * strength
        if v >= 0:
            cr.set_source_rgba(1, 1, 1, v)
        else:
            cr.set_source_rgba(0, 0, 0, -v)
        cr.move_to(x0, y)
        cr.line_to(x0 + length, y)
        cr.stroke()


def draw_cheek(cr, rng, l, r):
    """A dark wooden end cheek over the full height."""
    g = cairo.LinearGradient(l, 0, r, 0)
    g.add_color_stop_rgb(0, 0.20, 0.11, 0.06)
    g.add_color_stop_rgb(0.5, 0.29, 0.16, 0.09)
    g.add_color_stop_rgb(1, 0.18, 0.10, 0.05)
    cr.rectangle(l, 0, r - l, PANEL_H)
    cr.set_source(g)
    cr.fill()
    # Grain: wavy vertical lines, mostly dark.
    cr.save()
    cr.rectangle(l, 0, r - l, PANEL_H)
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
        for y in range(0, PANEL_H + 8, 8):
            cr.line_to(x + amp * math.sin(phase + 2 * math.pi * y / period), y)
        cr.stroke()
    cr.restore()
    # Shaded edges and a faint highlight, so the cheek reads as a block of its own.
    for x, a in ((l, 0.45), (r - 1, 0.55)):
        cr.set_source_rgba(0, 0, 0, a)
        cr.rectangle(x, 0, 1, PANEL_H)
        cr.fill()
    cr.set_source_rgba(1, 0.8, 0.6, 0.10)
    cr.rectangle(l + 1, 0, 1, PANEL_H)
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


def draw_title(cr):
    """The product name, a line in the section colours, and the model line."""
    l, r = COLS["A"][0], COLS["E"][1]
    y = 19
    set_font(cr, 15, bold=True)
    name, spacing = "BRUMVEX", 3.0
    w = spaced_width(cr, name, spacing)
    x = l + 2
    cr.set_source_rgba(0, 0, 0, 0.6)
    show_spaced(cr, x + 1, y + 1, name, spacing)
    cr.set_source_rgb(0.93, 0.94, 0.95)
    show_spaced(cr, x, y, name, spacing)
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
    cr.move_to(x + w + 10, 13.5)
    cr.line_to(tx - 10, 13.5)
    cr.stroke()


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
    set_font(cr, CAPTION_SIZE, bold=True)
    spacing = 0.8
    w = spaced_width(cr, caption, spacing)
    tab = (l + 4, t - TAB_H, l + 4 + math.ceil(w) + 10, t + 1)
    cr.set_source_rgb(*accent)
    rounded_top(cr, *tab, 3)
    cr.fill()
    cr.set_source_rgb(*TAB_TEXT)
    show_spaced(cr, tab[0] + 5, t - 1.5, caption, spacing)
    printed.append(("caption " + caption, tab))
    return interior


def draw_label(cr, text, kind, name, placement, printed):
    x, y = find_control(kind, name)
    h = SIZES[kind][1]
    set_font(cr, LABEL_SIZE)
    if placement == "above":
        lx, ly = x, y - 4
    else:
        lx, ly = STAGE_LABEL_X, round(y + h / 2 + 3.5)
    cr.set_source_rgb(*LABEL)
    cr.move_to(lx, ly)
    cr.show_text(text)
    printed.append(("label %s of %s" % (text, name), text_box(cr, lx, ly, text)))


def draw_readout(cr):
    l, t, r, b = READOUT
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


def draw_panel():
    rng = random.Random(9)
    s = cairo.ImageSurface(cairo.FORMAT_RGB24, PANEL_W, PANEL_H)
    cr = cairo.Context(s)
    cr.set_antialias(cairo.ANTIALIAS_GRAY)
    draw_brushed_metal(cr, rng, 0.035)
    left_cheek = (0, COLS["A"][0] - 8)
    right_cheek = (COLS["E"][1] + 4, PANEL_W)
    draw_cheek(cr, rng, *left_cheek)
    draw_cheek(cr, rng, *right_cheek)
    for cx in (sum(left_cheek) // 2, sum(right_cheek) // 2):
        for cy in (14, PANEL_H - 14):
            draw_screw(cr, cx + 0.5, cy + 0.5, rng.uniform(0, math.pi))

    printed = []
    interiors = {}
    for caption, accent, l, t, r, b in SECTIONS:
        interiors[caption or "read-out"] = draw_plate(cr, caption, ACCENT.get(accent), l, t, r, b,
                                                      printed)
    draw_title(cr)
    draw_readout(cr)
    for text, kind, name, placement in LABELS:
        draw_label(cr, text, kind, name, placement, printed)
    s.flush()
    check_layout(printed, interiors)
    return s


def check_layout(printed, interiors):
    """Refuses artwork that prints under a control or the read-out, or crowds its labels."""
    problems = []
    rects = [("%s %s" % (n, k), control_rect(k, x, y)) for k, n, x, y in CONTROLS]
    readout_zone = grow(READOUT, 3)  # with its bezel
    for what, box in printed:
        for cname, rect in rects:
            if intersects(grow(box, 1), rect):
                problems.append("%s touches %s" % (what, cname))
        if intersects(grow(box, 1), readout_zone):
            problems.append("%s touches the read-out" % what)
        if not inside(box, (0, 0, PANEL_W, PANEL_H)):
            problems.append("%s leaves the panel" % what)
    labels = [(what, box) for what, box in printed if what.startswith("label")]
    for i, (wa, a) in enumerate(labels):
        for wb, b in labels[i + 1:]:
            if intersects(grow(a, 1), b):
                problems.append("%s touches %s" % (wa, wb))
        if not any(inside(grow(a, 1), interior) for interior in interiors.values()):
            problems.append("%s is not on a section plate" % wa)
    for cname, rect in rects:
        if not any(inside(grow(rect, 2), interior) for interior in interiors.values()):
            problems.append("%s is not on the flat part of a section plate" % cname)
    for caption, interior in interiors.items():
        if caption == "read-out":
            if not inside(grow(readout_zone, 2), interior):
                problems.append("the read-out is not on the flat part of its plate")
        elif intersects(interior, readout_zone):
            problems.append("section %s overlaps the read-out" % caption)
    if problems:
        sys.exit("panel layout refused:\n  " + "\n  ".join(problems))


# ---------------------------------------------------------------------------------------------
# Control skins


def framed_box(w, h, frame, top, bottom):
    """A one-pixel frame around a vertical gradient from top to bottom."""
    s = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
    cr = cairo.Context(s)
    cr.set_source_rgb(*frame)
    cr.paint()
    g = cairo.LinearGradient(0, 1, 0, h - 1)
    g.add_color_stop_rgb(0, *top)
    g.add_color_stop_rgb(1, *bottom)
    cr.rectangle(1, 1, w - 2, h - 2)
    cr.set_source(g)
    cr.fill()
    return s


def skin_menu():
    """103: option menu background, white fading to light grey in a dark frame."""
    w, h = SIZES["menu"]
    return framed_box(w, h, (0.25, 0.27, 0.29), (1.0, 1.0, 1.0), (0.80, 0.81, 0.83))


def skin_track():
    """104: slider track, a dark-framed bar from grey on the left to light blue on the right."""
    w, h = SIZES["slider"]
    s = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
    cr = cairo.Context(s)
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


def skin_handle():
    """105: slider handle, a light grey knob with a grip line."""
    s = cairo.ImageSurface(cairo.FORMAT_RGB24, HANDLE_W, HANDLE_H)
    cr = cairo.Context(s)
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


def skin_display():
    """106: value display background, white to light grey in a dark frame."""
    w, h = SIZES["display"]
    return framed_box(w, h, (0.25, 0.27, 0.29), (1.0, 1.0, 1.0), (0.82, 0.83, 0.85))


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


def preview(panel, skins):
    """The panel with every control's skin in place, as the editor shows it."""
    s = cairo.ImageSurface(cairo.FORMAT_RGB24, PANEL_W, PANEL_H)
    cr = cairo.Context(s)
    cr.set_source_surface(panel, 0, 0)
    cr.paint()
    digits = iter(PREVIEW_DIGITS)
    for kind, name, x, y in CONTROLS:
        if kind == "menu":
            cr.set_source_surface(skins[103], x, y)
            cr.paint()
            set_font(cr, 9)
            cr.set_source_rgb(0, 0, 0)
            cr.move_to(x + 4, y + 10.5)
            cr.show_text(PREVIEW_MENU_TEXT[name])
        elif kind == "slider":
            cr.set_source_surface(skins[104], x, y)
            cr.paint()
            # Handles spread over the travel, so the preview shows them everywhere.
            v = (sum(map(ord, name)) % 101) / 100.0
            cr.set_source_surface(skins[105], x + round(68 * v), y)
            cr.paint()
        else:
            cr.set_source_surface(skins[106], x, y)
            cr.paint()
            text = next(digits)
            set_font(cr, 9)
            cr.set_source_rgb(0, 0, 0)
            cr.move_to(x + (SIZES["display"][0] - cr.text_extents(text).x_advance) / 2, y + 10)
            cr.show_text(text)
    set_font(cr, 10)
    cr.set_source_rgb(0.55, 0.95, 0.70)
    cr.move_to(READOUT[0] + 5, READOUT[1] + 13)
    cr.show_text("Filter Freq 1840 Hz")
    return s


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.normpath(os.path.join(here, "..", "..", "editor", "bitmaps"))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=default_out, help="default: editor/bitmaps")
    ap.add_argument("--preview", help="default: preview.png in the --out folder")
    args = ap.parse_args()

    panel = draw_panel()
    skins = {101: panel, 103: skin_menu(), 104: skin_track(), 105: skin_handle(),
             106: skin_display()}
    os.makedirs(args.out, exist_ok=True)
    for rid, surface in skins.items():
        write_bmp(surface, os.path.join(args.out, "panel_%d.bmp" % rid))
    preview(panel, skins).write_to_png(args.preview or os.path.join(args.out, "preview.png"))


if __name__ == "__main__":
    main()
