// The progress dialog's window front end: a modal QDialog that shows a worker's phases.
//
// The worker changes the shared state on its own thread; the observer installed by Observe()
// only queues one redraw to the window thread, where the dialog reads a snapshot. Cancel and
// Close set the context's stopRequested; the dialog closes once the worker has finished.
//
//   ProgressDialog dialog(owner, context);
//   K72Tb2DialogState state(dialog.Observer());
//   ... start the worker ...
//   dialog.exec();
#pragma once

#include <QDialog>

#include <array>
#include <atomic>

#include "dialog_state.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace k72::tb2 {

class ProgressDialog : public QDialog {
 public:
  ProgressDialog(QWidget *owner, DialogIoContext &context);

  // The observer for the state: queues a redraw (coalesced) to this dialog's thread.
  SnapshotObserver Observer();
  // Reads the state once more and redraws; on the window thread.
  void Redraw();

 protected:
  void closeEvent(class QCloseEvent *event) override;
  void reject() override;

 private:
  void Stop();
  void CheckFinished();

  DialogIoContext &context_;
  std::atomic<bool> redraw_pending_{false};
  QLabel *title_ = nullptr;
  std::array<QLabel *, K72TB2_PHASE_COUNT> state_labels_{};
  std::array<QLabel *, K72TB2_PHASE_COUNT> phase_labels_{};
  QProgressBar *bar_ = nullptr;
  QLabel *status_ = nullptr;
  QPushButton *button_ = nullptr;
  QTimer *poll_ = nullptr;
};

}  // namespace k72::tb2
