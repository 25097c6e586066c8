// Dialog units: template coordinates that scale with the dialog font. One horizontal unit is a
// quarter of the font's average character width, one vertical unit an eighth of its height:
//
//   x px = du * avgCharWidth / 4        y px = du * charHeight / 8
//
//   namespace tw = k72::toolwindow;
//   tw::DialogUnits units = tw::DialogUnitsFor(QApplication::font());
//   QRect pixels = units.ToPixels(QRect(14, 79, 446, 13));
//   QRect back = units.ToDialogUnits(pixels);       // the same rectangle again
//
// avgCharWidth is the width of "A".."Z" + "a".."z" divided by 52 and rounded, as the template
// font's base units were measured; charHeight is the font's line height. BuildDialog() may widen
// the units by x_scale / y_scale (>= 1) so that the template's texts fit a wider font.
#pragma once

#include <QRect>

class QFont;

namespace k72::toolwindow {

struct DialogUnits {
  int avg_char_width = 6;  // pixels
  int char_height = 13;    // pixels
  double x_scale = 1.0;    // extra widening found by the text-fit check
  double y_scale = 1.0;

  int XToPixels(int du) const;
  int YToPixels(int du) const;
  QRect ToPixels(const QRect &du) const;       // edges rounded, so neighbours stay touching
  QRect ToDialogUnits(const QRect &px) const;  // the inverse, rounded to whole units
};

// The base units of font (scales 1.0).
DialogUnits DialogUnitsFor(const QFont &font);

}  // namespace k72::toolwindow
