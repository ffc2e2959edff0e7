#pragma once
// Window geometry is designed in twips (1/1440 inch). At 96 dots an inch a
// device-independent pixel is 15 twips, so sizes stay the same on screens of
// any density.

namespace zelk {

inline constexpr int kTwipsPerPixel = 15;
// To the nearest pixel: a designed 10 twips is 1 pixel, not 0.
constexpr int TwipsToPx(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }
constexpr int PxToTwips(int px) { return px * kTwipsPerPixel; }

}  // namespace zelk
