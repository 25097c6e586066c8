// The about box and the ways to open it.
#include "K72ToolWindow/about_box.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "K72ToolWindow/dialog_template.h"
#include "K72ToolWindow/tool_app.h"

namespace k72::toolwindow {
namespace {

// The ids of the about box's own controls; BuildDialog names each one through ControlName (for
// example "IDC_1003"), and MakeAboutBox looks them up by id after building.
constexpr int kIconLeft = 1001;
constexpr int kIconRight = 1002;
constexpr int kText = 1003;
constexpr int kLogo = 1004;
constexpr int kMakerLines = 1005;

// The box's layout in dialog units: a frame holding an icon picture on each side of the caption
// text, the logo line and the maker lines, with the OK button (id 1) below the frame. The frame
// has id 0, so BuildDialog names it IDC_STATIC_1.
DialogTemplate AboutTemplate(const AboutBoxDescription &about) {
  return DialogTemplate{
      .width = 197,
      .height = 175,
      .caption = about.caption,
      .controls = {
          {.kind = ControlKind::kGroupBox, .left = 7, .top = 7, .width = 183, .height = 140},
          {.id = kIconLeft,
           .kind = ControlKind::kPicture,
           .left = 14,
           .top = 16,
           .width = 21,
           .height = 20},
          {.id = kIconRight,
           .kind = ControlKind::kPicture,
           .left = 162,
           .top = 16,
           .width = 21,
           .height = 20},
          {.id = kText,
           .kind = ControlKind::kStaticText,
           .text = about.text,
           .left = 40,
           .top = 16,
           .width = 117,
           .height = 44,
           .style = kAlignCenter},
          {.id = kLogo,
           .kind = ControlKind::kStaticText,
           .text = "VOLKENROD",
           .left = 14,
           .top = 64,
           .width = 169,
           .height = 16,
           .style = kAlignCenter | kNoWordWrap},
          {.id = kMakerLines,
           .kind = ControlKind::kStaticText,
           .text = about.maker_lines,
           .left = 14,
           .top = 84,
           .width = 169,
           .height = 58,
           .style = kAlignCenter},
          {.id = 1,
           .kind = ControlKind::kDefaultPushButton,
           .text = "OK",
           .left = 73,
           .top = 154,
           .width = 50,
           .height = 14},
      }};
}

}  // namespace

// Builds the box without showing it, and the caller owns the result. The icon is the description's
// own, otherwise the application's window icon, otherwise DefaultToolIcon.
std::unique_ptr<QDialog> MakeAboutBox(QWidget *parent, const AboutBoxDescription &about) {
  auto box = std::make_unique<QDialog>(parent);
  box->setObjectName(QStringLiteral("IDD_ABOUTBOX"));
  BuildDialog(*box, AboutTemplate(about));
  QIcon icon = !about.icon.isNull() ? about.icon : QApplication::windowIcon();
  if (icon.isNull()) icon = DefaultToolIcon();
  // Each picture gets the icon rendered at the label's pixel size. MakeWidget turns scaled
  // contents on for pictures, so it is turned off here and the pixmap is drawn as rendered rather
  // than stretched.
  for (int id : {kIconLeft, kIconRight}) {
    auto *picture = FindControl<QLabel>(*box, id);
    picture->setScaledContents(false);
    picture->setPixmap(icon.pixmap(picture->size()));
  }
  // Bold and 1.6 times the dialog font, so a 9 pt font gives 14.4 pt. BuildDialog fitted the units
  // to the plain dialog font before this, so the larger logo text is not part of that fit.
  if (auto *logo = FindControl<QLabel>(*box, kLogo)) {
    QFont font = logo->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.6);
    logo->setFont(font);
  }
  // After the lookup the button is renamed from IDC_1 to IDOK. DescribeWindow lists only controls
  // whose name starts with IDC_, so the button does not appear in a description.
  auto *ok = FindControl<QPushButton>(*box, 1);
  ok->setObjectName(QStringLiteral("IDOK"));
  QObject::connect(ok, &QPushButton::clicked, box.get(), &QDialog::accept);
  return box;
}

// Modal. The dialog is a temporary unique_ptr, so it is destroyed as soon as exec returns.
void ShowAboutBox(QWidget *parent, const AboutBoxDescription &about) {
  MakeAboutBox(parent, about)->exec();
}

// The action is owned by window, and about is captured by value, so later changes to the caller's
// description do not reach the box.
QAction *AttachAboutBox(QWidget &window, const AboutBoxDescription &about,
                        const std::string &menu_text) {
  auto *action = new QAction(QString::fromStdString(menu_text), &window);
  action->setObjectName(QStringLiteral("IDM_ABOUTBOX"));
  action->setShortcut(QKeySequence(Qt::Key_F1));
  // F1 works whenever focus is anywhere in window's top-level window.
  action->setShortcutContext(Qt::WindowShortcut);
  QWidget *owner = &window;
  QObject::connect(action, &QAction::triggered, &window,
                   [owner, about] { ShowAboutBox(owner, about); });
  window.addAction(action);
  // The window's actions, including this one, become its right-click menu. This replaces any
  // context-menu policy window had before.
  window.setContextMenuPolicy(Qt::ActionsContextMenu);
  return action;
}

}  // namespace k72::toolwindow
