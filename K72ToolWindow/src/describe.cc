// The JSON description and the screenshot of a window.
#include "K72ToolWindow/describe.h"

#include <algorithm>
#include <optional>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTimer>

#include "K72ToolWindow/dialog_units.h"
#include "dialog_properties.h"

namespace k72::toolwindow {
namespace {

// The order is x, y, width, height.
QJsonArray RectArray(const QRect &r) {
  return {r.x(), r.y(), r.width(), r.height()};
}

// Starts from the window font's own units. When BuildDialog has left its properties on the window,
// the measured and fitted values are used instead, so a built dialog is described with the scale
// it was laid out with.
DialogUnits UnitsOf(const QWidget &window) {
  DialogUnits units = DialogUnitsFor(window.font());
  if (window.property(kPropAvgCharWidth).isValid()) {
    units.avg_char_width = window.property(kPropAvgCharWidth).toInt();
    units.char_height = window.property(kPropCharHeight).toInt();
    units.x_scale = window.property(kPropXScale).toDouble();
    units.y_scale = window.property(kPropYScale).toDouble();
  }
  return units;
}

// The control's text, where it has one.
std::optional<QString> TextOf(const QWidget &w) {
  // A QAbstractButton covers push buttons, check boxes and radio buttons. A widget matching none
  // of these kinds gets no "text" key.
  if (auto *b = qobject_cast<const QAbstractButton *>(&w)) return b->text();
  if (auto *g = qobject_cast<const QGroupBox *>(&w)) return g->title();
  if (auto *l = qobject_cast<const QLabel *>(&w)) return l->text();
  if (auto *e = qobject_cast<const QLineEdit *>(&w)) return e->text();
  if (auto *e = qobject_cast<const QPlainTextEdit *>(&w)) return e->toPlainText();
  if (auto *c = qobject_cast<const QComboBox *>(&w)) return c->currentText();
  return std::nullopt;
}

// Adds state that depends on the kind of control. A widget matches at most one of the range cases,
// because a spin box, a progress bar and an abstract slider are separate classes.
void AddDetails(const QWidget &w, QJsonObject &out) {
  if (auto *b = qobject_cast<const QAbstractButton *>(&w); b && b->isCheckable())
    out["checked"] = b->isChecked();
  if (auto *e = qobject_cast<const QLineEdit *>(&w)) out["readOnly"] = e->isReadOnly();
  if (auto *e = qobject_cast<const QPlainTextEdit *>(&w)) out["readOnly"] = e->isReadOnly();
  if (auto *list = qobject_cast<const QListWidget *>(&w)) {
    QJsonArray items;
    QJsonArray selected;
    for (int i = 0; i < list->count(); ++i) {
      // The selection is recorded as row indexes: selecting the second and fourth of five items
      // gives [1, 3].
      items.append(list->item(i)->text());
      if (list->item(i)->isSelected()) selected.append(i);
    }
    out["items"] = items;
    out["selected"] = selected;
  }
  if (auto *combo = qobject_cast<const QComboBox *>(&w)) {
    QJsonArray items;
    for (int i = 0; i < combo->count(); ++i) items.append(combo->itemText(i));
    out["items"] = items;
    QJsonArray selected;
    // A combo box with no current item gives [] rather than [-1], the same form a list with no
    // selection has.
    if (combo->currentIndex() >= 0) selected.append(combo->currentIndex());
    out["selected"] = selected;
  }
  auto range = [&](int minimum, int maximum, int value) {
    out["minimum"] = minimum;
    out["maximum"] = maximum;
    out["value"] = value;
  };
  if (auto *bar = qobject_cast<const QProgressBar *>(&w))
    range(bar->minimum(), bar->maximum(), bar->value());
  if (auto *spin = qobject_cast<const QSpinBox *>(&w))
    range(spin->minimum(), spin->maximum(), spin->value());
  if (auto *slider = qobject_cast<const QAbstractSlider *>(&w))
    range(slider->minimum(), slider->maximum(), slider->value());
}

}  // namespace

QJsonObject DescribeWindow(const QWidget &window) {
  const DialogUnits units = UnitsOf(window);
  QJsonObject out;
  out["objectName"] = window.objectName();
  out["class"] = QString::fromLatin1(window.metaObject()->className());
  out["title"] = window.windowTitle();
  out["dialogUnits"] = QJsonObject{{"avgCharWidth", units.avg_char_width},
                                   {"charHeight", units.char_height},
                                   {"xScale", units.x_scale},
                                   {"yScale", units.y_scale}};
  out["size"] = QJsonArray{window.width(), window.height()};
  QJsonArray controls;
  // Template controls in table order (group boxes are lowered, which reorders the children),
  // then any other named control in child order.
  QList<QWidget *> children = window.findChildren<QWidget *>();
  // A control with a table index comes before one without. Two without compare equal, so the
  // stable sort keeps their findChildren order, and two with are ordered by index. For example,
  // indexes 2, none, 0 become 0, 2, none.
  std::stable_sort(children.begin(), children.end(), [](const QWidget *a, const QWidget *b) {
    const QVariant ia = a->property(kPropTableIndex);
    const QVariant ib = b->property(kPropTableIndex);
    if (!ia.isValid() || !ib.isValid()) return ia.isValid() && !ib.isValid();
    return ia.toInt() < ib.toInt();
  });
  for (const QWidget *w : children) {
    // This drops the inner children Qt widgets create for themselves and any control renamed away
    // from IDC_, such as IDOK.
    if (!w->objectName().startsWith(QLatin1String("IDC_"))) continue;
    QJsonObject c;
    c["objectName"] = w->objectName();
    c["class"] = QString::fromLatin1(w->metaObject()->className());
    c["id"] = w->property(kPropControlId).toInt();
    if (auto text = TextOf(*w)) c["text"] = *text;
    // The position is mapped to the window rather than to the direct parent, so every control's
    // pixels share one origin.
    const QRect px(w->mapTo(&window, QPoint(0, 0)), w->size());
    const QVariant du = w->property(kPropDialogUnits);
    // The template's own rectangle is used when there is one. Otherwise the pixels are converted
    // back, and that conversion rounds.
    c["geometryDu"] = RectArray(du.isValid() ? du.toRect() : units.ToDialogUnits(px));
    c["geometryPx"] = RectArray(px);
    c["enabled"] = w->isEnabled();
    // isHidden is true only when the control itself was hidden, so a control counts as visible
    // even while the window has not been shown yet.
    c["visible"] = !w->isHidden();
    AddDetails(*w, c);
    controls.append(c);
  }
  out["controls"] = controls;
  return out;
}

QByteArray DescribeWindowJson(const QWidget &window) {
  return QJsonDocument(DescribeWindow(window)).toJson(QJsonDocument::Indented);
}

// Runs a nested loop for ms milliseconds (a negative value counts as 0), then delivers the
// deleteLater deletions still pending.
void ProcessEventsFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(std::max(ms, 0), &loop, &QEventLoop::quit);
  loop.exec();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A hidden window is shown first so that it lays out and paints. The result is false when the grab
// gives a null pixmap or the PNG cannot be saved.
bool SaveScreenshot(QWidget &window, const QString &file, int settle_ms) {
  if (window.isHidden()) window.show();
  ProcessEventsFor(settle_ms);
  const QPixmap picture = window.grab();
  return !picture.isNull() && picture.save(file, "PNG");
}

}  // namespace k72::toolwindow
