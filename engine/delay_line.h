// Fixed-size circular delay with a linearly interpolated, fractional read position.
#pragma once

class DelayLine {
public:
    static constexpr int kSize = 100000;

    // Fixed storage inside the object: nothing is ever allocated or freed after construction.
    float buffer[kSize];
    int writeIndex = 0;
    int readIndex = 0;
    float weightCurrent = 0.0f;
    float weightNext = 1.0f;
    float samplesPerMs = 44.1f;

    DelayLine() { init(44100); }
    DelayLine(const DelayLine &) = delete;
    DelayLine &operator=(const DelayLine &) = delete;

    // Precondition for both: rate > 0.
    void init(int rate);
    // Keeps contents and read position; the next setDelay uses the new rate.
    void setSampleRate(int rate);

    void setDelay(float ms) {
        float d = ms * samplesPerMs;
        // Out-of-range delays (negative, NaN, or longer than the buffer) would read outside it.
        if (!(d >= 0.0f))
            d = 0.0f;
        if (d > static_cast<float>(kSize - 1))
            d = static_cast<float>(kSize - 1);
        const float t = static_cast<float>(writeIndex + kSize) - d;
        const int r = static_cast<int>(t);
        const float fraction = t - static_cast<float>(r);
        readIndex = r >= kSize ? r - kSize : r;
        weightNext = fraction;
        weightCurrent = 1.0f - fraction;
    }

    float process(float x) {
        buffer[writeIndex] = x;
        writeIndex = writeIndex + 1 == kSize ? 0 : writeIndex + 1;
        float y = buffer[readIndex] * weightCurrent;
        readIndex = readIndex + 1 == kSize ? 0 : readIndex + 1;
        y += buffer[readIndex] * weightNext;
        return y;
    }
};
