#pragma once
// Places and sizes were designed in twips: pixels = twips x logical DPI / 1440.

namespace kv::ui {

int TwipsToPixels(int twips, double logicalDpi);
int PixelsToTwips(int pixels, double logicalDpi);

}  // namespace kv::ui
