#!/usr/bin/python3
"""The panel artwork generator's layout rules: it accepts the committed layout, writes the label
list that is committed beside the bitmaps, and refuses each crafted bad layout for the reason
it breaks.

    panel_art_rules_test.py PATH/TO/panel_controls
"""

import copy
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tools", "panel_art"))

import make_panel_art as art  # noqa: E402

CONTROLS = None


def with_plate(layout, caption, rect):
    out = copy.deepcopy(layout)
    out["sections"] = [(c, a, rect if c == caption else r) for c, a, r in out["sections"]]
    return out


def moved(layout, caption, left=None, top=None, right=None, bottom=None):
    for c, a, r in layout["sections"]:
        if c == caption:
            new = (r[0] if left is None else left, r[1] if top is None else top,
                   r[2] if right is None else right, r[3] if bottom is None else bottom)
            return with_plate(layout, caption, new)
    raise KeyError(caption)


def relabelled(layout, change):
    """The layout with its derived labels, each passed through change(label)."""
    import cairo
    cr = cairo.Context(cairo.ImageSurface(cairo.FORMAT_RGB24, 1, 1))
    out = copy.deepcopy(layout)
    out["labels"] = [change(label) for label in art.derive_labels(cr, CONTROLS, layout)]
    return out


def row_moved(layout, bottom, top):
    """Plates OSC 2, OSC 3 and FILTER end at bottom and the plates below them start at top."""
    for caption in ("OSC 2", "OSC 3", "FILTER"):
        layout = moved(layout, caption, bottom=bottom)
    for caption in ("LFO 1", "LFO 2", "CHORUS"):
        layout = moved(layout, caption, top=top)
    return layout


class LayoutRules(unittest.TestCase):
    def test_the_committed_layout_passes_at_both_scales(self):
        for scale in art.SCALES:
            panel, labels = art.draw_panel(CONTROLS, art.default_layout(), scale)
            self.assertEqual(panel.get_width(), CONTROLS.width * scale)

    def test_the_committed_label_list_is_what_the_generator_writes(self):
        panel, labels = art.draw_panel(CONTROLS, art.default_layout(), 1)
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "panel_labels.txt")
            art.write_manifest(labels, path)
            with open(path) as f:
                fresh = f.read()
        with open(os.path.join(REPO, "editor", "bitmaps", "panel_labels.txt")) as f:
            committed = f.read()
        self.assertEqual(committed, fresh, "redraw the artwork with make_panel_art.py")

    def test_bad_layouts_are_refused(self):
        good = art.default_layout()
        cases = [
            # what is wrong, the layout, a phrase of the refusal
            ("a stage label 3 pixels from its plate's right edge",
             moved(good, "FILTER ENVELOPE", right=686), "closer than 4 pixels"),
            ("a plate's labels in the top-left corner's bevel",
             moved(good, "OSC 1", left=78), "closer than 4 pixels"),
            ("SHAPER 4 pixels further down than the other gaps",
             moved(good, "SHAPER", top=252), "uneven gaps"),
            ("the mixer 3 pixels narrower than its column",
             moved(good, "MIXER", right=174), "uneven gaps"),
            ("an empty lower part of OSC 2, OSC 3 and FILTER, gaps even",
             row_moved(good, 131 + 30, 147 + 30), "bare pixels at its bottom"),
            ("an empty upper part of LFO 1, LFO 2 and CHORUS, gaps even",
             row_moved(good, 131, 147), "bare pixels at its top"),
            ("FILTER's labels beside their sliders where they fit above",
             relabelled(good, lambda l: l[:3] + ("right",) if l[2] == "FILTER" else l),
             "fit above them"),
            ("one label of OSC 1 beside its slider, the others above",
             relabelled(good, lambda l: l[:3] + ("right",) if l[1].name == "OSC1 FM Amount"
                        else l), "stand in different places"),
            ("the title down on the caption tabs",
             dict(good, title_baseline=27), "touches the title"),
        ]
        for what, layout, phrase in cases:
            with self.subTest(what):
                with self.assertRaises(art.LayoutRefused) as refused:
                    art.draw_panel(CONTROLS, layout, 1)
                self.assertIn(phrase, str(refused.exception))


if __name__ == "__main__":
    CONTROLS = art.read_controls(sys.argv.pop(1))
    unittest.main()
