// The panel as it opens: every control shows the stored value of its parameter, read from pixels,
// and the whole panel for the factory's first program matches its golden image.
#include <cstdlib>
#include <functional>
#include <string>

#include "editor/kit/frame.h"
#include "editor/kit/grid_list.h"
#include "editor/kit/option_menu.h"
#include "editor/kit/param_display.h"
#include "editor/kit/text_edit.h"
#include "editor_fixture.h"
#include "instrument/parameter_table.h"
#include "plugin/synth_effect.h"
#include "tests/support/environment.h"

using namespace brumvex;
using namespace editor_test;

namespace {

// BRUMVEX_UI_SCALE set to value while it lives (the panel's scale from the next open), then
// unset again.
class ScaleOverride : test_support::ScopedEnvironment {
public:
    explicit ScaleOverride(const char *value) : ScopedEnvironment("BRUMVEX_UI_SCALE", value) {}
};

// Opens the effect's editor as a host does, through effEditOpen, where the scale is chosen.
void openAsAHostDoes(SynthEffect &effect) {
    static int parent;
    ASSERT_EQ(effect.dispatcher(effEditOpen, 0, 0, &parent, 0.0f), 1);
}

CRect sliderAt(int x, int y) {
    return CRect(x, y, x + 75, y + 14);
}

} // namespace

class EditorPanel : public EditorFixture {};

TEST_F(EditorPanel, SizeIsKnownBeforeTheWindowOpens) {
    makeEditor();
    ERect *rect = nullptr;
    ASSERT_EQ(effect->dispatcher(effEditGetRect, 0, 0, &rect, 0.0f), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->right, 734);
    EXPECT_EQ(rect->bottom, 328);
    EXPECT_TRUE(effect->getAeffect()->flags & effFlagsHasEditor);
    EXPECT_FALSE(editor->isOpen());
    EXPECT_EQ(editor->getFrame(), nullptr);
}

TEST_F(EditorPanel, SliderHandlesSitWhereTheValuesPutThem) {
    const struct {
        int parameter;
        float value;
        int x, y;     // the slider's place on the panel
        int expected; // the handle's left column: x + 68 × value
    } cases[] = {
        {22, 0.5f, 81, 80, 115},
        {24, 1.0f, 81, 138, 149},
        {20, 0.0f, 81, 214, 81},
        {19, 1.0f, 443, 83, 511},
        {17, 0.25f, 443, 54, 460},
        {33, 0.5f, 575, 278, 609},
        {9, 0.75f, 564, 152, 615},
        {0, 0.0f, 443, 241, 443},
        {12, 1.0f, 564, 200, 632},
        {29, 0.25f, 81, 273, 98},
        {32, 1.0f, 321, 111, 389},
        {8, 0.5f, 323, 243, 357},
        // Out of range values rest at the ends.
        {16, 1.5f, 563, 86, 631},
    };
    makeEditor();
    for (const auto &c : cases)
        effect->setParameter(c.parameter, c.value);
    open();
    const RgbImage image = idleAndCapture();
    for (const auto &c : cases) {
        EXPECT_EQ(handleLeftInImage(image, sliderAt(c.x, c.y)), c.expected)
            << "parameter " << c.parameter << " at " << c.value;
    }
}

TEST_F(EditorPanel, EachSliderValueMovesItsHandle) {
    // One slider through its whole travel, opening anew for each value.
    const float values[] = {0.0f, 0.25f, 0.5f, 1.0f};
    for (float v : values) {
        effect->setParameter(paramIndex(Param::Osc1Range), v);
        if (editor == nullptr)
            makeEditor();
        open();
        const int expected = 81 + static_cast<int>(68 * v);
        EXPECT_EQ(handleLeftInImage(idleAndCapture(), sliderAt(81, 80)), expected) << v;
        editor->close();
    }
}

TEST_F(EditorPanel, MenusAndDisplaysShowTheStoredValues) {
    const struct {
        int parameter;
        float value;
        int x, y;  // the control showing it
        bool menu; // an option menu, else a value display
        const char *shown;
    } cases[] = {
        {21, 0.7f, 81, 51, true, "square10"},     {21, 0.95f, 81, 51, true, "square30"},
        {21, 1.0f, 81, 51, true, "square40"},     {26, 0.0f, 203, 52, true, "sine"},
        {30, 0.3f, 321, 53, true, "sawtooth"},    {3, 0.5f, 205, 185, true, "osc 2 vol"},
        {3, 1.0f, 205, 185, true, "osc 3 pitch"}, {6, 0.99f, 323, 185, true, "osc 2 pitch"},
        {22, 0.0f, 131, 66, false, "-12"},        {22, 0.5f, 131, 66, false, "0"},
        {22, 1.0f, 131, 66, false, "12"},         {22, 0.49f, 131, 66, false, "-1"},
        {27, 0.75f, 253, 67, false, "6"},         {31, 0.25f, 371, 68, false, "-6"},
        {23, 0.25f, 131, 95, false, "-25"},       {23, 0.495f, 131, 95, false, "0"},
        {23, 1.0f, 131, 95, false, "50"},         {28, 0.75f, 253, 96, false, "25"},
        {32, 0.0f, 371, 97, false, "-50"},
    };
    for (const auto &c : cases) {
        effect->setParameter(c.parameter, c.value);
        if (editor == nullptr)
            makeEditor();
        open();
        const RgbImage image = idleAndCapture();
        const CRect rect =
            c.menu ? CRect(c.x, c.y, c.x + 75, c.y + 14) : CRect(c.x, c.y, c.x + 25, c.y + 13);
        EXPECT_TRUE(showsText(image, rect, c.menu ? 103 : 106, c.shown, c.menu))
            << "parameter " << c.parameter << " at " << c.value << " should show " << c.shown;
        editor->close();
    }
}

namespace {

// The glyphs and the artwork are committed, so every machine draws the very same pixels: a moved
// control, another text or changed artwork fails; regenerate the images on purpose with
// BRUMVEX_UPDATE_GOLDEN=1.
void expectGolden(const RgbImage &image, const std::string &name) {
    const std::string golden = std::string(EDITOR_TEST_DIR) + "/golden/" + name;
    image.writePng(::testing::TempDir() + name);
    if (std::getenv("BRUMVEX_UPDATE_GOLDEN")) {
        ASSERT_TRUE(image.writePng(golden));
        GTEST_SKIP() << "golden image written to " << golden;
    }
    RgbImage expected;
    ASSERT_TRUE(RgbImage::readPng(golden, expected)) << golden;
    ASSERT_EQ(expected.width, image.width);
    ASSERT_EQ(expected.height, image.height);
    int different = 0;
    int worst = 0;
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const int d = channelDistance(image.pixels[i], expected.pixels[i]);
        worst = d > worst ? d : worst;
        different += d > 0;
    }
    EXPECT_EQ(different, 0) << name << ": pixels differing; worst by " << worst
                            << " levels; this run's panel is in " << ::testing::TempDir();
}

} // namespace

TEST_F(EditorPanel, TheFactoryFirstProgramMatchesTheGoldenImageAtEachScale) {
    // At 2x the panel comes from the twice-size artwork and glyph tables, twice as large in each
    // direction.
    const struct {
        const char *scale;
        const char *file;
        int width, height;
    } cases[] = {{"1", "panel_program0.png", 734, 328}, {"2", "panel_program0_2x.png", 1468, 656}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        ScaleOverride scale(c.scale);
        effect = std::make_unique<SynthEffect>(HostRecorder::callback);
        makeEditor();
        effect->setProgram(0);
        ASSERT_NO_FATAL_FAILURE(openAsAHostDoes(*effect));
        const RgbImage image = idleAndCapture();
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        expectGolden(image, c.file);
    }
}

TEST_F(EditorPanel, AtTwiceTheSizeEachWindowPixelMapsToThePanelPixelUnderIt) {
    ScaleOverride scale("2");
    makeEditor();
    ASSERT_NO_FATAL_FAILURE(openAsAHostDoes(*effect));
    ASSERT_EQ(editor->getScale(), 2);
    const CFrame *frame = editor->getFrame();
    EXPECT_EQ(frame->getWidth(), 734);
    EXPECT_EQ(frame->getPixelWidth(), 1468);
    const struct {
        CPoint pixel;
        CPoint panel;
    } cases[] = {
        {{0, 0}, {0, 0}},        {{1, 1}, {0, 0}},          {{886, 166}, {443, 83}},
        {{887, 167}, {443, 83}}, {{1467, 655}, {733, 327}}, {{-1, -1}, {-1, -1}},
        {{-2, 1468}, {-1, 734}}, {{-3, 5}, {-2, 2}},
    };
    for (const auto &c : cases) {
        const CPoint p = frame->toPanel(c.pixel);
        EXPECT_EQ(p.x, c.panel.x) << c.pixel.x;
        EXPECT_EQ(p.y, c.panel.y) << c.pixel.y;
    }
    // A window's exposed pixels redraw every panel pixel they touch, and panel rectangles are
    // put as the pixels they cover.
    EXPECT_EQ(frame->toPanel(CRect(3, 4, 9, 10)), CRect(1, 2, 5, 5));
    EXPECT_EQ(frame->toPixels(CRect(1, 2, 5, 5)), CRect(2, 4, 10, 10));
}

TEST_F(EditorPanel, TheOpenProgramListMatchesTheGoldenImage) {
    // Program 20 is current and marked; the pointer rests on program 37, whose whole name the
    // title strip shows.
    effect->setProgram(20);
    open();
    editor->idle();
    click(300, 289);
    ASSERT_NE(editor->getProgramList(), nullptr);
    const CRect cell = editor->getProgramList()->cellRect(37);
    hover((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    expectGolden(idleAndCapture(), "panel_program_list.png");
}

TEST_F(EditorPanel, RenamingInPlaceMatchesTheGoldenImage) {
    effect->setProgram(0);
    open();
    editor->idle();
    click(300, 289);
    press(300, 289, kLButton | kDoubleClick);
    release(300, 289);
    ASSERT_NE(editor->getNameEdit(), nullptr);
    for (int i = 0; i < 7; ++i)
        editor->onKeyDown(CKeyEvent{CVirtualKey::Backspace, 0, 0});
    for (const char *c = "Bass"; *c; ++c)
        editor->onKeyDown(CKeyEvent{CVirtualKey::Character, static_cast<uint32_t>(*c), 0});
    expectGolden(idleAndCapture(), "panel_rename.png");
}

TEST_F(EditorPanel, EachIdleLeavesThePixelsAFullRepaintOfTheSameStateDraws) {
    // An idle draws only the rectangles of what changed over what the window showed before; any
    // pixel it leaves stale (a handle's old place, a longer old text) differs from the panel drawn
    // whole. Each step changes the panel as a host or a user does, then the idle's pixels are
    // compared with a full repaint of the frame in the same state.
    const int slider = paramIndex(Param::Lfo1Amount);
    const CPoint onSlider{205 + 30, 214 + 7};
    const int range = paramIndex(kOscillatorParams[0].range);
    const int wave = paramIndex(kOscillatorParams[0].wave);
    const struct {
        const char *what;
        std::function<void()> change;
    } steps[] = {
        {"slider to its right end", [&] { effect->setParameter(slider, 1.0f); }},
        {"slider to its left end", [&] { effect->setParameter(slider, 0.0f); }},
        {"slider one pixel on", [&] { effect->setParameter(slider, 0.015f); }},
        {"pointer onto the slider", [&] { hover(onSlider.x, onSlider.y); }},
        {"hovered slider automated, read-out follows",
         [&] { effect->setParameter(slider, 0.73f); }},
        {"wheel on the slider", [&] { wheel(onSlider.x, onSlider.y, -3.0f); }},
        {"pointer off every control", [&] { hover(5, 5); }},
        {"range display to a longer text", [&] { effect->setParameter(range, 0.0f); }},
        {"range display to a shorter text", [&] { effect->setParameter(range, 0.5f); }},
        {"wave menu", [&] { effect->setParameter(wave, 0.9f); }},
        {"another program", [&] { effect->setProgram(7); }},
        {"program list opened", [&] { click(300, 289); }},
        {"program list closed",
         [&] {
             editor->onKeyDown(CKeyEvent{CVirtualKey::Escape, 0, 0});
         }},
    };
    for (const char *scaleValue : {"1", "2"}) {
        SCOPED_TRACE(std::string("scale ") + scaleValue);
        ScaleOverride scale(scaleValue);
        effect = std::make_unique<SynthEffect>(HostRecorder::callback);
        makeEditor();
        effect->setProgram(0);
        ASSERT_NO_FATAL_FAILURE(openAsAHostDoes(*effect));
        editor->idle();
        for (const auto &step : steps) {
            SCOPED_TRACE(step.what);
            step.change();
            const RgbImage incremental = idleAndCapture();
            editor->getFrame()->invalidate();
            const RgbImage whole = idleAndCapture();
            ASSERT_EQ(incremental.pixels.size(), whole.pixels.size());
            int stale = 0;
            int firstX = -1;
            int firstY = -1;
            for (size_t i = 0; i < whole.pixels.size(); ++i) {
                if (incremental.pixels[i] != whole.pixels[i] && stale++ == 0) {
                    firstX = static_cast<int>(i % static_cast<size_t>(whole.width));
                    firstY = static_cast<int>(i / static_cast<size_t>(whole.width));
                }
            }
            EXPECT_EQ(stale, 0) << "stale pixels, the first at " << firstX << ", " << firstY;
        }
        editor->close();
    }
}
