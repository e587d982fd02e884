// footprint_probe: the resident memory each instance adds, as a project of many instances sees it.
// Creates N instances through the entry point (the library copied into a folder of its own, so
// that its bank file lands there), and in each plays a note for 5 s at 44.1 kHz in blocks of 512
// frames and makes ten idle calls, as a host's idle loop would meanwhile, the idle loop then going
// on until the shaper's curves are in; then reads the process's resident pages from
// /proc/self/statm.
//
//   footprint_probe PLUGIN [N] [heavy]
// N defaults to 50. With "heavy" each instance plays the heavy patch (every unit at work, the
// shaper and the chorus among them) instead of factory program 0. Prints the resident memory
// before the first instance, after it and after the last, per instance over all N and over the
// N - 1 after the first (what the first leaves shared with the others is not in the latter).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/plugin/heavy_patch.h"
#include "platform/shared_library.h"
#include "plugin/vst/aeffectx.h"

using namespace brumvex;

namespace {

constexpr int kRate = 44100;
constexpr int kFrames = 512;
constexpr int kNoteSeconds = 5;
constexpr int kIdleCalls = 10;

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// One instance as a host runs it: opened, at the rate, resumed, a note for 5 s with the idle
// calls spread over it.
AEffect *playInstance(VstPluginMainProc entry, bool heavy) {
    AEffect *effect = entry(versionOnlyHost);
    if (effect == nullptr)
        return nullptr;
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
    effect->dispatcher(effect, effSetBlockSize, 0, kFrames, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    if (heavy) {
        for (int i = 0; i < kNumParams; ++i)
            effect->setParameter(effect, i, kHeavyPatch.data()[i]);
    } else {
        effect->dispatcher(effect, effSetProgram, 0, 0, nullptr, 0.0f);
    }
    queueNoteOn(effect, 48, 100);
    std::vector<float> left(kFrames), right(kFrames);
    float *outputs[2] = {left.data(), right.data()};
    const int blocks = kNoteSeconds * kRate / kFrames;
    const int idleEvery = blocks / kIdleCalls;
    int idles = 0;
    for (int b = 0; b < blocks; ++b) {
        effect->processReplacing(effect, nullptr, outputs, kFrames);
        if ((b + 1) % idleEvery == 0 && idles < kIdleCalls) {
            effect->dispatcher(effect, effIdle, 0, 0, nullptr, 0.0f);
            ++idles;
        }
    }
    for (; idles < kIdleCalls; ++idles)
        effect->dispatcher(effect, effIdle, 0, 0, nullptr, 0.0f);
    // The note plays faster than real time: the idle loop goes on as long as the shaper's curves
    // need to come from the plug-in's worker, as they would during the note's 5 s.
    idleUntilSettled(effect);
    return effect;
}

std::string copyIntoOwnFolder(const char *plugin, std::string &folder) {
    char pattern[] = "/tmp/brumvex-footprint-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return std::string();
    folder = pattern;
    const char *name = std::strrchr(plugin, '/');
    const std::string copy = folder + (name != nullptr ? name : "/brumvex.so");
    std::ifstream in(plugin, std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
    return out ? copy : std::string();
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: footprint_probe PLUGIN [N] [heavy]\n");
        return 2;
    }
    const int count = argc >= 3 ? std::atoi(argv[2]) : 50;
    const bool heavy = argc >= 4 && std::strcmp(argv[3], "heavy") == 0;
    if (count < 2) {
        std::fprintf(stderr, "footprint_probe: N must be 2 or more\n");
        return 2;
    }
    std::string folder;
    const std::string path = copyIntoOwnFolder(argv[1], folder);
    std::string error;
    void *library = path.empty() ? nullptr : loadLibrary(path, error);
    if (library == nullptr) {
        std::fprintf(stderr, "footprint_probe: cannot load %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    auto entry = reinterpret_cast<VstPluginMainProc>(findSymbol(library, "VSTPluginMain"));
    if (entry == nullptr) {
        std::fprintf(stderr, "footprint_probe: no VSTPluginMain\n");
        return 1;
    }

    std::vector<AEffect *> effects;
    const long before = residentBytes();
    effects.push_back(playInstance(entry, heavy));
    const long afterFirst = residentBytes();
    for (int i = 1; i < count; ++i)
        effects.push_back(playInstance(entry, heavy));
    const long afterAll = residentBytes();
    for (AEffect *effect : effects) {
        if (effect == nullptr) {
            std::fprintf(stderr, "footprint_probe: an instance was not created\n");
            return 1;
        }
    }

    std::printf("%d instances, %s, %d s note, %d idle calls each\n", count,
                heavy ? "heavy patch" : "factory program 0", kNoteSeconds, kIdleCalls);
    std::printf("resident before: %.0f kB, after the first: %.0f kB, after all: %.0f kB\n",
                before / 1024.0, afterFirst / 1024.0, afterAll / 1024.0);
    std::printf("per instance, all %d: %.1f kB\n", count,
                static_cast<double>(afterAll - before) / count / 1024.0);
    std::printf("per instance after the first: %.1f kB (the first: %.1f kB)\n",
                static_cast<double>(afterAll - afterFirst) / (count - 1) / 1024.0,
                static_cast<double>(afterFirst - before) / 1024.0);

    for (AEffect *effect : effects)
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    unloadLibrary(library);
    std::system(("rm -rf '" + folder + "'").c_str());
    return 0;
}
