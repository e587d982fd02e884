// Constants that several of the engine's units share.
#ifndef BRUMVEX_ENGINE_CONSTANTS_H
#define BRUMVEX_ENGINE_CONSTANTS_H

namespace brumvex {

// The rate every unit starts at and the one the engine's depths and guards are tuned for: the
// reference renders are made at it, and some units keep a special case for it so that those
// renders never move.
constexpr int kReferenceSampleRate = 44100;

} // namespace brumvex

#endif
