// Delay line set-up.
#include "engine/delay_line.h"

namespace brumvex {

void DelayLine::init(int rate) {
    restart(rate);
    clear();
}

void DelayLine::restart(int rate) {
    writeIndex = 0;
    readIndex = 0;
    origin = 0;
    weightCurrent = 0.0f;
    weightNext = 1.0f;
    setSampleRate(rate);
}

void DelayLine::clear() {
    for (int i = 0; i < size; ++i)
        buffer[i] = 0.0f;
}

void DelayLine::skipSilence(int n) {
    const int count = writeCount();
    const int step = n % size;
    writeIndex = writeIndex + step >= size ? writeIndex + step - size : writeIndex + step;
    readIndex = readIndex + step >= size ? readIndex + step - size : readIndex + step;
    // The count moves on by n, whatever the laps in between.
    int moved = count + n % kMaxSize;
    if (moved >= kMaxSize)
        moved -= kMaxSize;
    origin = moved >= writeIndex ? moved - writeIndex : moved - writeIndex + kMaxSize;
}

void DelayLine::exchangeStorage(ZeroedArray<float> &other, bool keep) {
    const int length = static_cast<int>(other.count());
    const int count = writeCount();
    const int lag =
        writeIndex >= readIndex ? writeIndex - readIndex : writeIndex - readIndex + size;
    // The new line writes next at buffer[0]: the sample written j samples ago goes to
    // length - j, for j = 1 up to what both lengths hold.
    if (keep) {
        float *to = other.get();
        const int kept = (size < length ? size : length) - 1;
        for (int j = 1; j <= kept; ++j) {
            const int from = writeIndex >= j ? writeIndex - j : writeIndex - j + size;
            to[length - j] = buffer[from];
        }
    }
    storage.swap(other);
    buffer = storage.get();
    size = length;
    writeIndex = 0;
    origin = count;
    const int kept = lag < size ? lag : size - 1;
    readIndex = kept == 0 ? 0 : size - kept;
}

void DelayLine::setSampleRate(int rate) {
    samplesPerMs = static_cast<float>(rate) / 1000.0f;
}

} // namespace brumvex
