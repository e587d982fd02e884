// The panel as an LV2 UI (X11): the editor inside the host's window (ui:parent), edits written to
// the control ports in their natural units and bracketed by ui:touch where the host offers it,
// port values from the host shown as they come, and the current program's number, name and
// values from the plug-in's notify port. It never reaches into the plug-in instance: program
// choices and names travel as messages on the control port.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "editor/synth_editor.h"
#include "instrument/factory_bank.h"
#include "lv2/messages.h"
#include "lv2/port_mapping.h"
#include "lv2/uris.h"
#include "wavebank/builtin_waves.h"

namespace brumvex {

namespace {

// Walks the host's null-terminated feature array and returns the first entry whose URI matches
// exactly. A null array gives null, and if a URI appears twice, the first entry wins.
const LV2_Feature *findFeature(const LV2_Feature *const *features, const char *uri) {
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        if (std::strcmp(features[i]->URI, uri) == 0)
            return features[i];
    }
    return nullptr;
}

// The scale the host asks for with the ui:scaleFactor option (1 below 1.5, else 2), or 0 when it
// passes none.
int hostScale(const LV2_Feature *const *features, const LV2_URID_Map *map) {
    // Without options, 0 is returned, and instantiate falls back to asking the screen.
    const LV2_Feature *options = findFeature(features, LV2_OPTIONS__options);
    if (options == nullptr || options->data == nullptr)
        return 0;
    const LV2_URID scaleFactor = map->map(map->handle, LV2_UI__scaleFactor);
    const LV2_URID atomFloat = map->map(map->handle, LV2_ATOM__Float);
    // The options array ends at an entry whose key is 0. Only the first scale-factor entry holding
    // exactly one float is used. For example, 1.25 gives 1, 1.5 gives 2, and 3.0 gives 2; anything
    // below 1 also gives 1.
    for (const auto *o = static_cast<const LV2_Options_Option *>(options->data); o->key != 0; ++o) {
        if (o->key == scaleFactor && o->type == atomFloat && o->size == sizeof(float) &&
            o->value != nullptr) {
            // The float is copied out rather than read through the pointer, since the option's
            // value carries no alignment guarantee.
            float factor;
            std::memcpy(&factor, o->value, sizeof factor);
            return factor >= 1.5f ? 2 : 1;
        }
    }
    return 0;
}

// The waveform names in bank order, for the menus and read-outs.
class WaveNames {
public:
    // Each wave handle is kept in waves for the object's lifetime. The name pointers taken from
    // the waves therefore point into waves this object still holds.
    WaveNames() {
        for (int w = 0; w < kBuiltinWaveCount; ++w) {
            waves.push_back(builtin_wave(w));
            names[w] = waves.back()->waveName;
        }
    }
    const char *const *get() const { return names; }

private:
    std::vector<BuiltinWavePtr> waves;
    const char *names[kBuiltinWaveCount] = {};
};

// Everything runs on the host's UI thread: instantiate, port_event, idle and cleanup.
class Lv2Ui : private EditController {
public:
    // Members are built in declaration order. The panel takes waveNames.get() while it is being
    // constructed, so waveNames must stay declared before panel.
    Lv2Ui(LV2UI_Write_Function write, LV2UI_Controller controller, const LV2_URID_Map *map,
          const LV2UI_Touch *touch)
        : write(write), controller(controller), uris(map), touch(touch),
          panel(*this, waveNames.get(), kBuiltinWaveCount, createPlatformWindow) {
        // Until the plug-in tells otherwise, a fresh instance's program.
        ProgramRecord factory[kNumPrograms];
        // The whole factory bank is filled only to take program 0. It matches the plug-in's
        // defaults until the first news arrives.
        fillFactoryBank(factory);
        std::memcpy(news.name, factory[0].name, sizeof news.name);
        std::memcpy(news.values, factory[0].values, sizeof news.values);
        lv2_atom_forge_init(&forge, const_cast<LV2_URID_Map *>(map));
    }

    // scale: 1 or 2, the panel's scale from the next open on.
    bool open(void *parent, int scale) {
        // The scale is set before opening because the panel applies it from the next open on.
        panel.setScale(scale);
        if (!panel.open(parent))
            return false;
        // The request is sent only once the panel is open. The plug-in's answer (the current
        // program's news, then every title as notify room allows) then lands on a live panel. If
        // the request does not fit the buffer, nothing is sent.
        send(forgeNewsRequest);
        return true;
    }

    // instantiate hands this native window to the host as the UI widget.
    uintptr_t window() const { return panel.nativeWindow(); }
    int screenScale(void *parent) const { return panel.screenScale(parent); }
    int width() const { return panel.getWidth(); }
    int height() const { return panel.getHeight(); }
    void idle() { panel.idle(); }

    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void *buffer) {
        // Format 0 is the float protocol for control ports. Other formats or sizes on these ports
        // are ignored.
        if (port < kLv2ControlIn && format == 0 && size == sizeof(float)) {
            float x;
            std::memcpy(&x, buffer, sizeof x);
            // The host echoing a value the panel or the plug-in stands for keeps that value.
            if (x != portValueOf(static_cast<int>(port), news.values[port]))
                show(static_cast<int>(port), normalisedFromPort(static_cast<int>(port), x));
            return;
        }
        // Notify events arrive as atom event transfers. readMessage checks that the object's own
        // size fits within size.
        if (port == kLv2NotifyOut && format == uris.atomEventTransfer && size >= sizeof(LV2_Atom)) {
            ProgramNews told;
            int32_t program = -1;
            const char *name = nullptr;
            const MessageKind kind = readMessage(static_cast<const LV2_Atom *>(buffer), size, uris,
                                                 &program, &name, &told);
            // A title outside the bank is dropped. One in range only updates the menu's names and
            // leaves the current program alone.
            if (kind == MessageKind::ProgramTitle && program >= 0 && program < kNumPrograms) {
                copyText(titles[program], name, sizeof titles[program]);
                panel.programNamesChanged();
                return;
            }
            if (kind != MessageKind::ProgramNews)
                return;
            // News replaces the number, name and all values at once. An out-of-range number is
            // still taken as current, but it gets no title slot.
            news = told;
            if (news.number >= 0 && news.number < kNumPrograms)
                copyText(titles[news.number], news.name, sizeof titles[news.number]);
            // Every parameter is pushed first, then one update is posted for the whole set.
            for (int i = 0; i < kNumParams; ++i)
                panel.setParameter(i, news.values[i]);
            panel.postUpdate();
        }
    }

private:
    // news.values is kept in step with what is shown. Later host echoes are compared against it,
    // and getParameter returns it.
    void show(int index, float v) {
        news.values[index] = v;
        panel.setParameter(index, v);
        panel.postUpdate();
    }

    // One message to the plug-in's control port.
    template <typename... Args>
    void send(bool (*forgeMessage)(LV2_Atom_Forge &, const Lv2Uris &, Args...), Args... args) {
        // Atoms are 64-bit aligned, hence the alignment. Each forge function checks its own room
        // (64 bytes, or 64 plus the name's length for a rename) and returns false when it lacks
        // room, in which case nothing is written.
        alignas(8) uint8_t buffer[256];
        lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
        if (forgeMessage(forge, uris, args...)) {
            const LV2_Atom *atom = reinterpret_cast<const LV2_Atom *>(buffer);
            // The size written covers the atom header plus its body.
            write(controller, kLv2ControlIn, static_cast<uint32_t>(sizeof(LV2_Atom) + atom->size),
                  uris.atomEventTransfer, atom);
        }
    }

    // Indices outside the parameter table read as 0.
    float getParameter(int32_t index) override {
        return index >= 0 && index < kNumParams ? news.values[index] : 0.0f;
    }
    void getParameterName(int32_t index, char *text, size_t bytes) override {
        copyText(text, index >= 0 && index < kNumParams ? kParameterTable[index].name : "", bytes);
    }
    // An out-of-range index leaves the display text empty.
    void getParameterDisplay(int32_t index, char *text, size_t bytes) override {
        char shown[kParamTextBytes] = {};
        if (index >= 0 && index < kNumParams)
            kParameterTable[index].formatDisplay(news.values[index], waveNames.get(), shown);
        copyText(text, shown, bytes);
    }
    void getParameterLabel(int32_t index, char *text, size_t bytes) override {
        copyText(text, index >= 0 && index < kNumParams ? kParameterTable[index].unit : "", bytes);
    }

    void beginEdit(int32_t index) override {
        // Without ui:touch, edits are written without a begin/end bracket.
        if (touch != nullptr)
            touch->touch(touch->handle, static_cast<uint32_t>(index), true);
    }
    void performEdit(int32_t index, float value) override {
        if (index < 0 || index >= kNumParams)
            return;
        // The value is clamped to the unit range before being stored and converted, so the port
        // never receives a value outside its mapped range.
        news.values[index] = clampUnit(value);
        const float x = portValueOf(index, news.values[index]);
        // The value is written to the control port with that parameter's index, in the float
        // protocol (format 0).
        write(controller, static_cast<uint32_t>(index), sizeof x, 0, &x);
    }
    void endEdit(int32_t index) override {
        if (touch != nullptr)
            touch->touch(touch->handle, static_cast<uint32_t>(index), false);
    }

    int32_t getProgram() override { return news.number; }
    void getProgramName(int32_t program, char *text, size_t bytes) override {
        // The current program's name from its news, the others' from their titles.
        copyText(text,
                 program == news.number                   ? news.name
                 : program >= 0 && program < kNumPrograms ? titles[program]
                                                          : "",
                 bytes);
    }
    // One byte is kept back for the terminator.
    int32_t getProgramNameLimit() override { return static_cast<int32_t>(sizeof news.name) - 1; }
    // Nothing changes locally: the panel shows the new program only when the plug-in's news comes
    // back.
    void selectProgram(int32_t program) override { send(forgeProgramSelect, program); }
    void renameProgram(int32_t program, const char *name) override {
        // The rename message carries no program number, and the plug-in applies it to its current
        // program. A rename of any other program is therefore dropped.
        if (program == news.number)
            send(forgeProgramRename, name);
    }

    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    Lv2Uris uris;
    const LV2UI_Touch *touch;
    LV2_Atom_Forge forge{};
    ProgramNews news;
    // Every program's name as the plug-in last told it ("" until it has).
    char titles[kNumPrograms][sizeof(ProgramRecord::name)] = {};
    WaveNames waveNames;
    // Declared last, so it is built after waveNames and news and destroyed before them.
    SynthEditor panel;
};

LV2UI_Handle instantiate(const LV2UI_Descriptor *, const char *pluginUri, const char *,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget *widget, const LV2_Feature *const *features) {
    const LV2_Feature *map = findFeature(features, LV2_URID__map);
    const LV2_Feature *parent = findFeature(features, LV2_UI__parent);
    // The UI is refused unless it is paired with this plug-in and the host gives both a URID map
    // and a parent window.
    if (std::strcmp(pluginUri, kLv2PluginUri) != 0 || map == nullptr || map->data == nullptr ||
        parent == nullptr || parent->data == nullptr)
        return nullptr;
    // Touch is optional; a null pointer turns beginEdit and endEdit into no-ops.
    const LV2_Feature *touch = findFeature(features, LV2_UI__touch);
    // The unique_ptr deletes the UI on each failing return below.
    std::unique_ptr<Lv2Ui> ui(
        new (std::nothrow) Lv2Ui(write, controller, static_cast<const LV2_URID_Map *>(map->data),
                                 touch ? static_cast<const LV2UI_Touch *>(touch->data) : nullptr));
    if (!ui)
        return nullptr;
    // BRUMVEX_UI_SCALE first, then what the host says, then the screen.
    int scale = uiScaleOverride();
    // A scale of 0 means "not chosen yet" at each step.
    if (scale == 0)
        scale = hostScale(features, static_cast<const LV2_URID_Map *>(map->data));
    if (scale == 0)
        scale = ui->screenScale(parent->data);
    // If the panel fails to open, the UI is deleted and the host gets null.
    if (!ui->open(parent->data, scale))
        return nullptr;
    // Resize is optional. When the host offers it, it is told the panel's size after opening, once
    // the scale is fixed.
    if (const LV2_Feature *resize = findFeature(features, LV2_UI__resize)) {
        const LV2UI_Resize *host = static_cast<const LV2UI_Resize *>(resize->data);
        if (host != nullptr)
            host->ui_resize(host->handle, ui->width(), ui->height());
    }
    *widget = reinterpret_cast<LV2UI_Widget>(ui->window());
    // From here the host owns the UI, which cleanup deletes.
    return ui.release();
}

void cleanup(LV2UI_Handle handle) {
    delete static_cast<Lv2Ui *>(handle);
}

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format,
               const void *buffer) {
    static_cast<Lv2Ui *>(handle)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle handle) {
    static_cast<Lv2Ui *>(handle)->idle();
    // Returning 0 keeps the UI running; a non-zero return would ask the host to close it.
    return 0;
}

// The idle interface is the only extension offered; it drives panel.idle from the host's UI
// thread.
const void *extensionData(const char *uri) {
    static const LV2UI_Idle_Interface idleInterface = {idle};
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    return nullptr;
}

const LV2UI_Descriptor kDescriptor = {kLv2UiUri, instantiate, cleanup, portEvent, extensionData};

} // namespace

} // namespace brumvex

// This binary offers a single UI, at index 0.
LV2_SYMBOL_EXPORT const LV2UI_Descriptor *lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &brumvex::kDescriptor : nullptr;
}
