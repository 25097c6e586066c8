// Dialog units to pixels and back for a font.
#include "K72ToolWindow/dialog_units.h"

#include <cmath>

#include <QFont>
#include <QFontMetrics>

namespace k72::toolwindow {

// A horizontal dialog unit is a quarter of the average character width, times x_scale. Worked
// example: an average width of 7 gives 40 du = 70 px at scale 1, and 84 px at scale 1.2.
int DialogUnits::XToPixels(int du) const {
  return static_cast<int>(std::lround(du * avg_char_width * x_scale / 4.0));
}

int DialogUnits::YToPixels(int du) const {
  // A vertical dialog unit is an eighth of the character height, times y_scale. Worked example: a
  // height of 16 gives 14 du = 28 px.
  return static_cast<int>(std::lround(du * char_height * y_scale / 8.0));
}

// Edges are converted rather than sizes, so controls that touch in dialog units still touch in
// pixels despite rounding.
QRect DialogUnits::ToPixels(const QRect &du) const {
  const int left = XToPixels(du.x());
  const int top = YToPixels(du.y());
  const int right = XToPixels(du.x() + du.width());
  const int bottom = YToPixels(du.y() + du.height());
  return QRect(left, top, right - left, bottom - top);
}

// The inverse conversion, also done edge by edge. A round trip through pixels can differ by one
// unit.
QRect DialogUnits::ToDialogUnits(const QRect &px) const {
  const double x_unit = avg_char_width * x_scale / 4.0;
  const double y_unit = char_height * y_scale / 8.0;
  auto x = [&](int p) { return static_cast<int>(std::lround(p / x_unit)); };
  auto y = [&](int p) { return static_cast<int>(std::lround(p / y_unit)); };
  const int left = x(px.x());
  const int top = y(px.y());
  return QRect(left, top, x(px.x() + px.width()) - left, y(px.y() + px.height()) - top);
}

// Worked example: an alphabet of 338 px gives 338/26 = 13, then (13 + 1)/2 = 7 with integer
// division. Both values are kept at least 1, so the conversions never divide by zero.
DialogUnits DialogUnitsFor(const QFont &font) {
  const QFontMetrics metrics(font);
  const int alphabet = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  DialogUnits units;
  units.avg_char_width = (alphabet / 26 + 1) / 2;  // alphabet / 52, rounded
  units.char_height = metrics.height();
  if (units.avg_char_width < 1) units.avg_char_width = 1;
  if (units.char_height < 1) units.char_height = 1;
  return units;
}

}  // namespace k72::toolwindow
