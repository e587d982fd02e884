// A minimal VST 2 host: loads a plug-in library through its entry point and drives it.
#include "tools/render/plugin_host.h"

#include "platform/shared_library.h"

#include <algorithm>
#include <cstring>

namespace brumvex {

namespace {

// Plug-ins with more channels than this are not instruments this host is meant for.
constexpr int32_t kMaxChannels = 64;

// The host being loaded: the plug-in may call back before its descriptor reaches us.
thread_local PluginHost *loadingHost = nullptr;

// After load, effect->user points to the host; during the entry-point call it is not set yet, so
// the thread's loadingHost is used, and null is returned when neither is there.
PluginHost *hostOf(AEffect *effect) {
    if (effect && effect->user)
        return static_cast<PluginHost *>(effect->user);
    return loadingHost;
}

// Copies at most capacity - 1 bytes and always writes a terminator; capacity must be at least 1.
void copyText(void *ptr, const char *text, std::size_t capacity) {
    if (!ptr)
        return;
    std::strncpy(static_cast<char *>(ptr), text, capacity - 1);
    static_cast<char *>(ptr)[capacity - 1] = '\0';
}

} // namespace

// Unloading here closes the plug-in and releases its library when the host goes away.
PluginHost::~PluginHost() {
    unload();
}

// The static function handed to the plug-in; it finds its host through hostOf, so it also answers
// calls made during loading.
intptr_t VSTCALLBACK PluginHost::callback(AEffect *effect, int32_t opcode, int32_t, intptr_t,
                                          void *ptr, float) {
    PluginHost *host = hostOf(effect);
    switch (opcode) {
    case audioMasterVersion:
        return kHostVstVersion;
    case audioMasterWantMidi:
        // Remembers that the plug-in asked for MIDI; unload clears it again.
        if (host)
            host->midiRequested = true;
        return 1;
    case audioMasterGetSampleRate:
        // Without a host the answer is 44100; with one, it is the rate set by configure.
        return host ? intptr_t(host->rate) : 44100;
    case audioMasterGetBlockSize:
        // 1024 until configure has set a block size.
        return host && host->blockSize > 0 ? host->blockSize : 1024;
    case audioMasterGetVendorString:
        copyText(ptr, "Brumvex", kVstMaxVendorStrLen);
        return 1;
    case audioMasterGetProductString:
        copyText(ptr, "brumvex-render", kVstMaxProductStrLen);
        return 1;
    case audioMasterGetVendorVersion:
        return 1;
    // Only the two event capabilities are answered with 1; every other capability string gets -1.
    case audioMasterCanDo: {
        const char *text = static_cast<const char *>(ptr);
        if (text &&
            (std::strcmp(text, "sendVstEvents") == 0 || std::strcmp(text, "sendVstMidiEvent") == 0))
            return 1;
        return -1;
    }
    default:
        // Automation, idle, time info and the rest: nothing to record in an off-line render.
        return 0;
    }
}

bool PluginHost::load(const std::string &path, std::string &error) {
    // Any earlier plug-in and its library are released before a new one is loaded.
    unload();
    std::string why;
    library = brumvex::loadLibrary(path, why);
    if (!library) {
        error = "cannot load plug-in " + path + ": " + (why.empty() ? "unknown reason" : why);
        return false;
    }
    void *entry = brumvex::findSymbol(library, "VSTPluginMain");
    // Falls back to the older entry-point name.
    if (!entry)
        entry = brumvex::findSymbol(library, "main");
    if (!entry) {
        error = "plug-in " + path + " exports neither VSTPluginMain nor main";
        unload();
        return false;
    }
    VstPluginMainProc pluginMain = nullptr;
    static_assert(sizeof pluginMain == sizeof entry, "function and object pointers differ");
    // Copies the object pointer's bytes into a function pointer; the static_assert makes sure both
    // are the same size.
    std::memcpy(&pluginMain, &entry, sizeof entry);

    // Set only for the entry-point call, so callbacks made during it reach this host; being
    // thread_local, loads on other threads do not see it.
    loadingHost = this;
    AEffect *created = pluginMain(&PluginHost::callback);
    loadingHost = nullptr;
    if (!created) {
        error = "plug-in " + path + " refused to start: its entry point returned no effect";
        unload();
        return false;
    }
    if (created->magic != kEffectMagic) {
        error = "plug-in " + path + " returned a descriptor with a bad magic number";
        unload(); // the descriptor is not trusted, so no effClose either
        return false;
    }
    // All four entry functions are checked before anything is dispatched to the plug-in.
    if (!created->dispatcher || (!created->processReplacing && !created->process) ||
        !created->setParameter || !created->getParameter) {
        error = "plug-in " + path + " returned a descriptor without its entry functions";
        unload();
        return false;
    }
    // At least one output is needed, and both counts are bounded so the scratch buffer stays
    // bounded.
    if (created->numOutputs < 1 || created->numOutputs > kMaxChannels || created->numInputs < 0 ||
        created->numInputs > kMaxChannels) {
        error = "plug-in " + path + " declares " + std::to_string(created->numInputs) +
                " inputs and " + std::to_string(created->numOutputs) + " outputs";
        // dispatch needs fx, so fx is set just for effClose and cleared again so that unload does
        // not close the plug-in a second time.
        fx = created;
        dispatch(effClose);
        fx = nullptr;
        unload();
        return false;
    }
    fx = created;
    // Only a validated descriptor gets user set, so later callbacks find this host through it.
    fx->user = this;
    dispatch(effOpen);
    return true;
}

// Must come before resume and render; without a plug-in it does nothing.
void PluginHost::configure(int sampleRate, int frames) {
    if (!fx)
        return;
    rate = float(sampleRate);
    blockSize = frames;
    const std::size_t inputs = std::size_t(fx->numInputs);
    const std::size_t outputs = std::size_t(fx->numOutputs);
    // Outputs 0 and 1 come from the caller; the rest, and every input, live here.
    scratch.assign((inputs + outputs) * std::size_t(frames), 0.0f);
    // Keeps at least one entry, so the input pointer array is never empty even with no inputs.
    inputPointers.assign(std::max<std::size_t>(inputs, 1), nullptr);
    for (std::size_t i = 0; i < inputs; ++i)
        inputPointers[i] = scratch.data() + i * std::size_t(frames);
    outputPointers.assign(outputs, nullptr);
    for (std::size_t i = 0; i < outputs; ++i)
        outputPointers[i] = scratch.data() + (inputs + i) * std::size_t(frames);
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    dispatch(effSetBlockSize, 0, frames);
}

// The running flag keeps a second resume from repeating the calls.
void PluginHost::resume() {
    if (!fx || running)
        return;
    dispatch(effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    running = true;
}

void PluginHost::start(int sampleRate, int frames) {
    configure(sampleRate, frames);
    resume();
}

void PluginHost::stop() {
    if (!fx || !running)
        return;
    // The reverse order of resume: processing stops before the mains are switched off.
    dispatch(effStopProcess);
    dispatch(effMainsChanged, 0, 0);
    running = false;
}

// Stops, closes and releases in that order; a second call finds nothing left and does nothing.
void PluginHost::unload() {
    if (fx) {
        stop();
        dispatch(effClose);
        fx = nullptr;
    }
    if (library) {
        brumvex::unloadLibrary(library);
        library = nullptr;
    }
    midiRequested = false;
}

// Without a loaded plug-in every opcode answers 0.
intptr_t PluginHost::dispatch(int32_t opcode, int32_t index, intptr_t value, void *ptr, float opt) {
    return fx ? fx->dispatcher(fx, opcode, index, value, ptr, opt) : 0;
}

void PluginHost::setProgram(int program) {
    dispatch(effSetProgram, 0, program);
}

int PluginHost::program() {
    return int(dispatch(effGetProgram));
}

void PluginHost::setParameter(int index, float value) {
    if (fx)
        fx->setParameter(fx, index, value);
}

float PluginHost::getParameter(int index) {
    return fx ? fx->getParameter(fx, index) : 0.0f;
}

std::string PluginHost::programName(int index) {
    // Generous room: a plug-in that writes past 24 bytes must not hurt the host.
    char text[256] = {};
    dispatch(effGetProgramNameIndexed, index, 0, text);
    text[sizeof text - 1] = '\0';
    return text;
}

std::string PluginHost::effectName() {
    char text[256] = {};
    dispatch(effGetEffectName, 0, 0, text);
    text[sizeof text - 1] = '\0';
    return text;
}

void PluginHost::sendMidi(const Message *messages, int count) {
    if (!fx || count <= 0)
        return;
    // midiEvents and eventBlock are members, so the events are still alive after dispatch returns.
    midiEvents.assign(std::size_t(count), VstMidiEvent());
    // The block is sized for count event pointers after its header, and never for fewer than two.
    const std::size_t pointers = std::max(count, 2);
    eventBlock.assign(offsetof(VstEvents, events) + pointers * sizeof(VstEvent *), 0);
    VstEvents *block = reinterpret_cast<VstEvents *>(eventBlock.data());
    block->numEvents = count;
    for (int i = 0; i < count; ++i) {
        VstMidiEvent &e = midiEvents[std::size_t(i)];
        e.type = kVstMidiType;
        e.byteSize = int32_t(sizeof(VstMidiEvent));
        // deltaFrames places the message inside the next rendered block.
        e.deltaFrames = messages[i].deltaFrames;
        for (int b = 0; b < 3; ++b)
            e.midiData[b] = char(messages[i].bytes[b]);
        block->events[i] = reinterpret_cast<VstEvent *>(&e);
    }
    dispatch(effProcessEvents, 0, 0, block);
}

void PluginHost::render(float *left, float *right, int frames) {
    // outputPointers is empty until configure has run.
    if (!fx || frames <= 0 || outputPointers.empty())
        return; // not configured yet
    // Clamped to blockSize, since the scratch buffers for the other channels hold only blockSize
    // frames.
    frames = std::min(frames, blockSize);
    // The caller's buffers replace scratch outputs 0 and 1; a plug-in with one output gets right
    // filled with zeros.
    outputPointers[0] = left;
    if (outputPointers.size() > 1)
        outputPointers[1] = right;
    else
        std::fill(right, right + frames, 0.0f);
    // Replacing processing is used when the plug-in flags it or has no accumulating process
    // function.
    const bool replacing =
        fx->processReplacing && ((fx->flags & effFlagsCanReplacing) || !fx->process);
    if (replacing) {
        fx->processReplacing(fx, inputPointers.data(), outputPointers.data(), frames);
    } else {
        // Accumulating processing adds onto what the buffers hold.
        std::fill(left, left + frames, 0.0f);
        if (outputPointers.size() > 1)
            std::fill(right, right + frames, 0.0f);
        // Outputs past the first two are scratch and are cleared as well, since accumulating
        // processing adds onto them.
        for (std::size_t i = 2; i < outputPointers.size(); ++i)
            std::fill(outputPointers[i], outputPointers[i] + frames, 0.0f);
        fx->process(fx, inputPointers.data(), outputPointers.data(), frames);
    }
    // The idle call a host's window thread makes beside processing, here between blocks: plug-ins
    // do their slow preparations there, never on the audio thread.
    dispatch(effIdle);
}

} // namespace brumvex
