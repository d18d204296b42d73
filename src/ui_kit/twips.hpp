// Window geometry is given in twips; 15 twips make one pixel at 96 dpi.
#pragma once

namespace vorlan {

constexpr int TwipsPerPixel = 15;
constexpr int Px(int twips) { return twips / TwipsPerPixel; }
constexpr int Twips(int pixels) { return pixels * TwipsPerPixel; }

} // namespace vorlan
