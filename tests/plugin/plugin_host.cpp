// The test host: loading, the host callback, guarded string buffers and rendering helpers.
#include "tests/plugin/plugin_host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "platform/shared_library.h"
#include "tests/support/file_bytes.h"

#ifndef BRUMVEX_PLUGIN_PATH
#error "BRUMVEX_PLUGIN_PATH must name the built plug-in library"
#endif

using namespace brumvex;

// Shared by every instance, because the host callback is a plain function with no per-instance
// context; tests read its counters and set versionAnswer and processing.
HostLog gHostLog;

// Clears the counters and restores the answer to version queries; processing is left as it is.
void HostLog::reset() {
    versionQueries = 0;
    wantMidi = 0;
    automate = 0;
    needIdle = 0;
    updateDisplay = 0;
    duringProcessing = 0;
    versionAnswer = 2400;
}

// Counts each request it recognises in gHostLog and answers it; any other opcode gets 0, and the
// remaining arguments are ignored.
intptr_t VSTCALLBACK testHostCallback(AEffect *effect, int32_t opcode, int32_t index,
                                      intptr_t value, void *ptr, float opt) {
    (void)effect;
    (void)index;
    (void)value;
    (void)ptr;
    (void)opt;
    // Any callback made while a render or MIDI dispatch is in progress is counted, whatever its
    // opcode.
    if (gHostLog.processing)
        ++gHostLog.duringProcessing;
    switch (opcode) {
    case audioMasterVersion:
        ++gHostLog.versionQueries;
        return gHostLog.versionAnswer;
    case audioMasterWantMidi:
        ++gHostLog.wantMidi;
        return 1;
    case audioMasterAutomate:
        ++gHostLog.automate;
        return 0;
    case audioMasterNeedIdle:
        ++gHostLog.needIdle;
        return 1;
    case audioMasterUpdateDisplay:
        ++gHostLog.updateDisplay;
        return 1;
    default:
        return 0;
    }
}

// With no folder given, a temporary directory owned by this object is used; the built library is
// copied there and the copy is loaded, so bankPath names a file beside that copy.
PluginLibrary::PluginLibrary(std::string folder) : dir(std::move(folder)) {
    if (dir.empty()) {
        ownDir = std::make_unique<test_support::TempDir>();
        dir = ownDir->path();
    }
    const std::string target = dir + "/brumvex" + brumvex::kLibrarySuffix;
    test_support::writeBytes(target, test_support::readBytes(BRUMVEX_PLUGIN_PATH));
    std::string error;
    handle = brumvex::loadLibrary(target, error);
    // A failed load is recorded as a test failure, but construction still completes with handle
    // null.
    if (handle == nullptr)
        ADD_FAILURE() << "loading failed: " << error;
}

// Instances must be destroyed before their library, because their destructors dispatch effClose
// into its code.
PluginLibrary::~PluginLibrary() {
    brumvex::unloadLibrary(handle);
}

VstPluginMainProc PluginLibrary::entry(const char *name) const {
    return reinterpret_cast<VstPluginMainProc>(symbol(name));
}

void *PluginLibrary::symbol(const char *name) const {
    return brumvex::findSymbol(handle, name);
}

// The bank file sits in the library's own folder, so each library in its own temporary directory
// gets its own bank.
std::string PluginLibrary::bankPath() const {
    return dir + "/BRuMvEX_pReSEts.{0}";
}

// Calls the entry point with the test callback and opens the effect only if one came back; a
// missing entry point is reported and the constructor returns early.
PluginInstance::PluginInstance(const PluginLibrary &library, const char *entryName) {
    VstPluginMainProc main = library.entry(entryName);
    if (main == nullptr) {
        ADD_FAILURE() << "no entry point " << entryName;
        return;
    }
    effect = main(testHostCallback);
    if (effect)
        dispatch(effOpen);
}

PluginInstance::~PluginInstance() {
    if (effect)
        dispatch(effClose);
}

// Keeps sending effIdle until it answers 0, yielding between calls; returns false if it still asks
// for more after 20 seconds.
bool PluginInstance::idleUntilSettled() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (dispatch(brumvex::effIdle) != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Forwards straight to the effect's dispatcher, so effect must be non-null.
intptr_t PluginInstance::dispatch(int32_t opcode, int32_t index, intptr_t value, void *ptr,
                                  float opt) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

// Surrounds the text with pattern bytes and checks that nothing outside limit bytes changed: for
// limit 8 the vector holds 8 + 128 + 512 = 648 bytes, text starts at byte 64, and bytes 72 to 647
// must keep the pattern.
std::string PluginInstance::getString(int32_t opcode, int32_t index, size_t limit, intptr_t value,
                                      intptr_t *result) {
    constexpr size_t kGuard = 64;
    constexpr unsigned char kPattern = 0xA5;
    std::vector<unsigned char> buffer(limit + 2 * kGuard + 512, kPattern);
    char *text = reinterpret_cast<char *>(buffer.data() + kGuard);
    const intptr_t answer = dispatch(opcode, index, value, text, 0.0f);
    if (result)
        *result = answer;
    for (size_t i = 0; i < kGuard; ++i) {
        if (buffer[i] != kPattern) {
            ADD_FAILURE() << "opcode " << opcode << " index " << index
                          << " wrote before its buffer";
            break;
        }
    }
    // The checked area after the text is 64 + 512 bytes, which catches overruns far past limit;
    // the reported byte is counted from the start of the text.
    for (size_t i = kGuard + limit; i < buffer.size(); ++i) {
        if (buffer[i] != kPattern) {
            ADD_FAILURE() << "opcode " << opcode << " index " << index << " wrote byte "
                          << (i - kGuard) << " of a " << limit << "-byte buffer";
            break;
        }
    }
    const void *end = std::memchr(text, 0, limit);
    if (end == nullptr) {
        // Untouched buffers are allowed (nothing written); a written one must be terminated.
        bool untouched = true;
        for (size_t i = 0; i < limit; ++i)
            untouched = untouched && buffer[kGuard + i] == kPattern;
        if (!untouched)
            ADD_FAILURE() << "opcode " << opcode << " index " << index << " left no terminator";
        return std::string();
    }
    return std::string(text);
}

// values must hold kNumParams entries, one for each parameter index.
void PluginInstance::setAll(const float *values) {
    for (int32_t i = 0; i < brumvex::kNumParams; ++i)
        setParameter(i, values[i]);
}

void PluginInstance::processReplacing(float *left, float *right, int32_t frames) {
    float *outputs[2] = {left, right};
    // The processing flag brackets the call so that callbacks made from inside it are counted in
    // duringProcessing; inputs are passed as null.
    gHostLog.processing = true;
    effect->processReplacing(effect, nullptr, outputs, frames);
    gHostLog.processing = false;
}

void PluginInstance::process(float *left, float *right, int32_t frames) {
    float *outputs[2] = {left, right};
    gHostLog.processing = true;
    effect->process(effect, nullptr, outputs, frames);
    gHostLog.processing = false;
}

void PluginInstance::render(std::vector<float> &left, std::vector<float> &right, int32_t frames) {
    left.assign(static_cast<size_t>(frames), 0.0f);
    right.assign(static_cast<size_t>(frames), 0.0f);
    processReplacing(left.data(), right.data(), frames);
}

intptr_t PluginInstance::sendMidi(const std::vector<Midi> &messages) {
    // events holds the MIDI events and block holds the list header with one pointer slot per
    // message; both live only until this call returns.
    std::vector<VstMidiEvent> events(messages.size());
    std::vector<unsigned char> block(sizeof(VstEvents) + messages.size() * sizeof(VstEvent *));
    VstEvents *list = reinterpret_cast<VstEvents *>(block.data());
    list->numEvents = static_cast<int32_t>(messages.size());
    list->reserved = 0;
    for (size_t i = 0; i < messages.size(); ++i) {
        VstMidiEvent &e = events[i];
        std::memset(&e, 0, sizeof e);
        e.type = kVstMidiType;
        e.byteSize = sizeof(VstMidiEvent);
        e.deltaFrames = messages[i].deltaFrames;
        e.midiData[0] = static_cast<char>(messages[i].status);
        e.midiData[1] = static_cast<char>(messages[i].data1);
        e.midiData[2] = static_cast<char>(messages[i].data2);
        list->events[i] = reinterpret_cast<VstEvent *>(&e);
    }
    gHostLog.processing = true;
    const intptr_t answer = dispatch(effProcessEvents, 0, 0, list);
    gHostLog.processing = false;
    return answer;
}
