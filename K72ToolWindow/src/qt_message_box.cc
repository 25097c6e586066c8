// The platform's message-box service shown as a QMessageBox on the GUI thread.
#include "K72ToolWindow/qt_message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include "K72Platform/message_box.h"

namespace k72::toolwindow {
namespace {

// Pairs a Qt standard button with the platform answer id it stands for and the object name its
// widget gets, so a click can be mapped back to an id and the button can be found by name.
struct BoxButton {
  QMessageBox::StandardButton button;
  int id;
  const char *name;
};

// Only the low four bits of the style choose the button set; the icon bits are read separately by
// IconFor. The order of each list is the order the buttons are added, and its first entry becomes
// the default button. Any value not matched gets a single OK button.
std::vector<BoxButton> ButtonsFor(uint32_t style) {
  switch (style & 0xF) {
    case kMbOkCancel:
      return {{QMessageBox::Ok, kIdOk, "IDOK"}, {QMessageBox::Cancel, kIdCancel, "IDCANCEL"}};
    case kMbAbortRetryIgnore:
      return {{QMessageBox::Abort, kIdAbort, "IDABORT"},
              {QMessageBox::Retry, kIdRetry, "IDRETRY"},
              {QMessageBox::Ignore, kIdIgnore, "IDIGNORE"}};
    case kMbYesNoCancel:
      return {{QMessageBox::Yes, kIdYes, "IDYES"},
              {QMessageBox::No, kIdNo, "IDNO"},
              {QMessageBox::Cancel, kIdCancel, "IDCANCEL"}};
    case kMbYesNo:
      return {{QMessageBox::Yes, kIdYes, "IDYES"}, {QMessageBox::No, kIdNo, "IDNO"}};
    case kMbRetryCancel:
      return {{QMessageBox::Retry, kIdRetry, "IDRETRY"},
              {QMessageBox::Cancel, kIdCancel, "IDCANCEL"}};
    default:
      return {{QMessageBox::Ok, kIdOk, "IDOK"}};
  }
}

// Only bits 0xF0 of the style choose the icon; any other value there shows no icon.
QMessageBox::Icon IconFor(uint32_t style) {
  switch (style & 0xF0) {
    case kMbIconError:
      return QMessageBox::Critical;
    case kMbIconQuestion:
      return QMessageBox::Question;
    case kMbIconWarning:
      return QMessageBox::Warning;
    case kMbIconInformation:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// owner as a widget when it is one that lives now; anything else counts as no owner.
QWidget *LiveWidget(void *owner) {
  // A null owner is no owner without a search.
  if (owner == nullptr) return nullptr;
  // The owner is only compared by address against every widget the application holds, so a pointer
  // to something that is no widget, or to a deleted one, is never dereferenced. Within this file
  // it is only called on the GUI thread.
  const QWidgetList all = QApplication::allWidgets();
  for (QWidget *w : all) {
    if (static_cast<void *>(w) == owner) return w;
  }
  return nullptr;
}

// Texts of the original platform end lines with CR LF; Qt wants LF.
QString FromText(std::string_view text) {
  // The explicit size means the text needs no ending zero byte.
  QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
  // For example "a\r\nb" becomes "a\nb", so no stray CR is left in the shown line.
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

// Shows a modal box and waits for it, then maps the clicked button back to its platform id. With
// an owner only that window is blocked; without one the whole application is.
int ShowOnGuiThread(QWidget *owner, const QString &text, const QString &caption, uint32_t style) {
  QMessageBox box(IconFor(style), caption, text, QMessageBox::NoButton, owner);
  // Tests find the shown box by this object name.
  box.setObjectName(QStringLiteral("K72MessageBox"));
  box.setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  const std::vector<BoxButton> buttons = ButtonsFor(style);
  for (const BoxButton &choice : buttons) {
    QAbstractButton *button = box.addButton(choice.button);
    button->setObjectName(QString::fromLatin1(choice.name));
  }
  // The first button of the set is the default, for example Yes for the Yes/No/Cancel set.
  box.setDefaultButton(static_cast<QPushButton *>(box.button(buttons.front().button)));
  // Escape gives Cancel when the set has one; a box with a single button escapes with it. Yes/No
  // and Abort/Retry/Ignore get no escape button set here.
  bool has_cancel = false;
  for (const BoxButton &choice : buttons) has_cancel |= choice.id == kIdCancel;
  if (has_cancel)
    box.setEscapeButton(box.button(QMessageBox::Cancel));
  else if (buttons.size() == 1)
    box.setEscapeButton(box.button(buttons.front().button));
  // exec runs a nested event loop and returns only when the box is closed.
  box.exec();
  QAbstractButton *clicked = box.clickedButton();
  for (const BoxButton &choice : buttons) {
    if (clicked != nullptr && clicked == box.button(choice.button)) return choice.id;
  }
  // When no button of the set was clicked, the answer is Cancel if the set has one, otherwise the
  // first button's id.
  return has_cancel ? kIdCancel : buttons.front().id;
}

}  // namespace

// Without a QApplication, for example under a plain QCoreApplication or none at all, no box can be
// shown, and the answer is kMessageBoxOk at once.
int ShowQtMessageBox(QWidget *owner, std::string_view text, std::string_view caption,
                     uint32_t style) {
  QCoreApplication *app = QCoreApplication::instance();
  if (qobject_cast<QApplication *>(app) == nullptr) {
    return platform::kMessageBoxOk;
  }
  const QString qtext = FromText(text);
  const QString qcaption = FromText(caption);
  // On the GUI thread the box is shown directly, with the owner exactly as the caller gave it.
  if (QThread::currentThread() == app->thread()) {
    return ShowOnGuiThread(owner, qtext, qcaption, style);
  }
  // Off the GUI thread: the box is shown there and this thread waits for the answer. The owner
  // is checked on the GUI thread, where widgets live and die.
  int answer = kIdCancel;
  // The owner is kept untyped so that it is only used as a widget after LiveWidget has found it on
  // the GUI thread.
  void *raw_owner = owner;
  QMetaObject::invokeMethod(
      app, [&] { answer = ShowOnGuiThread(LiveWidget(raw_owner), qtext, qcaption, style); },
      Qt::BlockingQueuedConnection);
  return answer;
}

// Registers a handler with the platform service. On the GUI thread it checks the owner at once.
// Elsewhere, and also when there is no application, it passes the owner on unchecked, and
// ShowQtMessageBox then either checks it on the GUI thread or answers OK because no QApplication
// exists.
void InstallQtMessageBoxHandler() {
  platform::SetMessageBoxHandler(
      [](void *owner, std::string_view text, std::string_view caption, uint32_t style) {
        QCoreApplication *app = QCoreApplication::instance();
        QWidget *widget = nullptr;
        if (app != nullptr && QThread::currentThread() == app->thread()) {
          widget = LiveWidget(owner);
          return ShowQtMessageBox(widget, text, caption, style);
        }
        // Off the GUI thread ShowQtMessageBox checks the owner over there.
        return ShowQtMessageBox(static_cast<QWidget *>(owner), text, caption, style);
      });
}

// An empty function removes the handler that was registered above.
void UninstallQtMessageBoxHandler() {
  platform::SetMessageBoxHandler({});
}

}  // namespace k72::toolwindow
