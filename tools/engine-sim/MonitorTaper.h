#pragma once

namespace fadewell::sim {

// The simulator's own monitor-level taper: position 0 … 1 against -96 … 0 dB. Logarithmic
// (60 dB over the upper nine tenths of travel) with a straight run down to -96 dB at the
// bottom, so both directions are continuous and strictly increasing. Inputs are clamped.
inline constexpr double kMinimumDecibels = -96.0;
inline constexpr double kMaximumDecibels = 0.0;

double taperToDecibels(double position);
double decibelsToTaper(double decibels);

}  // namespace fadewell::sim
