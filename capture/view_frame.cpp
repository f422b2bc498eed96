/*
 * Paints one capture through the caller's put callback, so the layout here does not depend on
 * where the pixels end up.
 */
#include "capture/view_frame.h"

void DrawCapture(LcdImage image, const std::function<void(int x, int y, std::uint8_t colour)>& put) {
  // The border lies just outside the image: columns 95 and 224, rows 67 and 132.
  const int left = ViewLeft - 1, right = ViewLeft + LcdWidth, top = ViewTop - 1, bottom = ViewTop + LcdHeight;
  for (int x = left; x <= right; ++x) put(x, top, ViewColour::Border);
  for (int y = ViewTop; y < bottom; ++y) {
    put(left, y, ViewColour::Border);
    put(right, y, ViewColour::Border);
  }
  for (int x = left; x <= right; ++x) put(x, bottom, ViewColour::Border);

  for (int y = 0; y < LcdHeight; ++y)
    for (int x = 0; x < LcdWidth; ++x)
      put(ViewLeft + x, ViewTop + y, LcdPixelDark(image, x, y) ? ViewColour::Dark : ViewColour::Light);
}
