#pragma once
// Dialog units: the dialog's layout is written in units of its font, so it
// scales with the font instead of the screen. One horizontal unit is a
// quarter of the font's average character width (baseX), one vertical unit
// an eighth of its line height (baseY); x * baseX / 4 and y * baseY / 8 give
// pixels, truncated like integer arithmetic.
//
//   const DialogBaseUnits base = dialogBaseUnits(dialog.font());
//   button->setGeometry(dialogRectToPixels(QRect(7, 7, 50, 14), base));

#include <QFont>
#include <QRect>

struct DialogBaseUnits {
    int x = 1;  // average character width in pixels
    int y = 1;  // character height in pixels
};

// Average width of the 52 Latin letters, rounded, and the font's height.
DialogBaseUnits dialogBaseUnits(const QFont& font);

// A rectangle (x, y, width, height) in dialog units, in pixels.
QRect dialogRectToPixels(const QRect& units, const DialogBaseUnits& base);
