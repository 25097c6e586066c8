// K72Tb2_LfsOpenFileName: the Qt file dialog with the caller's filter pairs.
#include "file_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QThread>

#include <cstring>
#include <exception>

#include "K72TB2.h"

// path is both the initial selection and the result. The function returns 1 with the chosen name
// in path, and 0 on cancel, with no QApplication, off its thread, on an exception or when the name
// does not fit.
extern "C" int32_t K72Tb2_LfsOpenFileName(void *ownerHandle, char *path, uint32_t pathSize,
                                          const char *title, const char *filter, int32_t save) {
  if (path == nullptr || pathSize == 0 ||
      qobject_cast<QApplication *>(QApplication::instance()) == nullptr)
    return 0;
  if (QThread::currentThread() != QApplication::instance()->thread()) return 0;
  try {
    QFileDialog dialog(static_cast<QWidget *>(ownerHandle),
                       QString::fromLatin1(title != nullptr ? title : ""));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = k72::tb2::FilterToQt(filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    // strnlen stops at pathSize, so a buffer without a terminating zero is read no further.
    const QString initial =
        QString::fromLocal8Bit(path, static_cast<qsizetype>(strnlen(path, pathSize)));
    if (!initial.isEmpty()) dialog.selectFile(initial);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return 0;
    const QByteArray chosen = dialog.selectedFiles().first().toLocal8Bit();
    // The name plus its terminating zero must fit: with pathSize 10 at most 9 bytes are accepted.
    // The memcpy copies size+1 so the zero of the QByteArray comes along.
    if (static_cast<uint32_t>(chosen.size()) >= pathSize) return 0;
    std::memcpy(path, chosen.constData(), static_cast<size_t>(chosen.size()) + 1);
    return 1;
  } catch (const std::exception &) {
    return 0;
  }
}
