#include "MonitorTaper.h"

#include <algorithm>
#include <cmath>

namespace fadewell::sim {

namespace {

// Below this position the curve is a straight line to the bottom of the range.
constexpr double kKneePosition = 0.1;
// 60 dB per decade of position: the knee sits at -60 dB.
constexpr double kDecibelsPerDecade = 60.0;
constexpr double kKneeDecibels = -60.0;

}  // namespace

double taperToDecibels(double position) {
    if (std::isnan(position)) {
        return kMinimumDecibels;
    }
    const double t = std::clamp(position, 0.0, 1.0);
    if (t >= kKneePosition) {
        return std::min(kMaximumDecibels, kDecibelsPerDecade * std::log10(t));
    }
    return kMinimumDecibels + (kKneeDecibels - kMinimumDecibels) * (t / kKneePosition);
}

double decibelsToTaper(double decibels) {
    if (std::isnan(decibels)) {
        return 0.0;
    }
    const double db = std::clamp(decibels, kMinimumDecibels, kMaximumDecibels);
    if (db >= kKneeDecibels) {
        return std::min(1.0, std::pow(10.0, db / kDecibelsPerDecade));
    }
    return kKneePosition * (db - kMinimumDecibels) / (kKneeDecibels - kMinimumDecibels);
}

}  // namespace fadewell::sim
