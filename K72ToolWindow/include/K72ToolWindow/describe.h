// What a window shows, for tests and reviewers without a display: its controls as JSON, and a
// screenshot as PNG.
//
//   namespace tw = k72::toolwindow;
//   QJsonObject d = tw::DescribeWindow(dialog);
//   for (QJsonValue c : d["controls"].toArray()) qDebug() << c["objectName"].toString();
//   tw::SaveScreenshot(dialog, "build-x/uninstaller-after-run.png");
//
// The description of a window:
//   { "objectName", "class", "title", "dialogUnits": {"avgCharWidth", "charHeight",
//     "xScale", "yScale"}, "size": [w, h] (pixels), "controls": [ ... ] }
// and of each control (every descendant whose object name starts with "IDC_", in creation order):
//   { "objectName", "class", "id" (0 for IDC_STATIC_<n>), "text" (as set, "&" kept),
//     "geometryDu": [left, top, width, height] (template rectangle, or the pixel rectangle
//     converted back), "geometryPx": [x, y, width, height] (relative to the window),
//     "enabled", "visible" (the widget's own visibility flag, so it works before show()),
//     and where they apply: "checked" (check/radio), "readOnly" (edits),
//     "items" and "selected" (list box / drop-down: texts and selected row indexes),
//     "minimum", "maximum", "value" (progress bar, spin box, slider) }
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class QWidget;

namespace k72::toolwindow {

QJsonObject DescribeWindow(const QWidget &window);
// DescribeWindow as indented JSON text.
QByteArray DescribeWindowJson(const QWidget &window);

// Shows window when it is hidden, lets it settle (pending events, layouts, polish, settle_ms of
// event processing), grabs it and saves the picture as PNG. False when the file cannot be written.
bool SaveScreenshot(QWidget &window, const QString &file, int settle_ms = 100);

// Processes events for ms milliseconds (posted events, timers, deferred deletes).
void ProcessEventsFor(int ms);

}  // namespace k72::toolwindow
