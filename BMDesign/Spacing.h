#pragma once

// The design package's spacing steps, in points.
struct Spacing {
    static constexpr double zero = 0;
    static constexpr double xs = 2;
    static constexpr double sm = 4;
    static constexpr double md = 8;
    static constexpr double lg = 16;
    static constexpr double xl = 24;

    Spacing() = delete;
};
