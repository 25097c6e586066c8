// The modal progress dialog of the window front end.
#include "progress_dialog.h"

#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "terminal_progress.h"  // TrimLines

namespace k72::tb2 {
namespace {

// The state glyph and word shown before a phase's text.
QString StateText(PhaseState state) {
  switch (state) {
    case PhaseState::kWaiting:
      return QStringLiteral("\u25CB waiting");
    case PhaseState::kActive:
      return QStringLiteral("\u25B6 active");
    case PhaseState::kDone:
      return QStringLiteral("\u2714 done");
    case PhaseState::kFailed:
      return QStringLiteral("\u2718 failed");
  }
  return {};
}

QString StateColour(PhaseState state) {
  switch (state) {
    case PhaseState::kWaiting:
      return QStringLiteral("color: palette(mid);");
    case PhaseState::kActive:
      return QStringLiteral("color: #1565c0; font-weight: bold;");
    case PhaseState::kDone:
      return QStringLiteral("color: #2e7d32;");
    case PhaseState::kFailed:
      return QStringLiteral("color: #c62828; font-weight: bold;");
  }
  return {};
}

// Texts come from the workers as 8-bit Windows-1252 bytes; the Latin-1 reading covers what they
// use.
QString FromWorker(const std::string &text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ProgressDialog::ProgressDialog(QWidget *owner, DialogIoContext &context)
    : QDialog(owner), context_(context) {
  setObjectName(QStringLiteral("K72Tb2ProgressDialog"));
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setMinimumWidth(460);

  auto *layout = new QVBoxLayout(this);
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("titleText"));
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  title_->setWordWrap(true);
  layout->addWidget(title_);

  auto *phases = new QGridLayout;
  phases->setHorizontalSpacing(12);
  for (int i = 0; i < K72TB2_PHASE_COUNT; ++i) {
    state_labels_[i] = new QLabel(this);
    state_labels_[i]->setObjectName(QStringLiteral("phaseState%1").arg(i));
    state_labels_[i]->setMinimumWidth(
        state_labels_[i]->fontMetrics().horizontalAdvance(StateText(PhaseState::kWaiting)) + 8);
    phase_labels_[i] = new QLabel(this);
    phase_labels_[i]->setObjectName(QStringLiteral("phaseText%1").arg(i));
    phases->addWidget(state_labels_[i], i, 0);
    phases->addWidget(phase_labels_[i], i, 1);
  }
  phases->setColumnStretch(1, 1);
  layout->addLayout(phases);

  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("progressBar"));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  layout->addWidget(bar_);

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("statusText"));
  status_->setWordWrap(true);
  status_->setMinimumHeight(status_->fontMetrics().height() * 2);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(status_);

  button_ = new QPushButton(tr("Cancel"), this);
  button_->setObjectName(QStringLiteral("button"));
  button_->setDefault(true);
  connect(button_, &QPushButton::clicked, this, [this] { Stop(); });
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(button_);
  layout->addLayout(row);

  // Catches the end of a worker that sets workerFinished itself without the library's function.
  poll_ = new QTimer(this);
  poll_->setInterval(50);
  connect(poll_, &QTimer::timeout, this, [this] { CheckFinished(); });
  poll_->start();
  Redraw();
}

SnapshotObserver ProgressDialog::Observer() {
  return [this](const DialogSnapshot &, const DialogSnapshot &) {
    if (redraw_pending_.exchange(true)) return;
    // Queued with the dialog as context: dropped if the dialog is gone.
    QMetaObject::invokeMethod(
        this,
        [this] {
          redraw_pending_ = false;
          Redraw();
        },
        Qt::QueuedConnection);
  };
}

void ProgressDialog::Redraw() {
  // The state pointer is set once the state exists; before that there is nothing to show.
  if (context_.state == nullptr) return;
  const DialogSnapshot now = context_.state->Snapshot();
  setWindowTitle(FromWorker(now.title));
  title_->setText(FromWorker(now.title));
  for (int i = 0; i < K72TB2_PHASE_COUNT; ++i) {
    state_labels_[i]->setText(StateText(now.phases[i].state));
    state_labels_[i]->setStyleSheet(StateColour(now.phases[i].state));
    phase_labels_[i]->setText(FromWorker(now.phases[i].text));
  }
  const int running = now.RunningPhase();
  if (running >= 0 && now.busy) {
    bar_->setRange(0, 0);
  } else {
    bar_->setRange(0, 100);
    int value = 0;
    if (running >= 0) {
      value = now.phases[running].progress;
    } else if (now.completed) {
      value = 100;
    } else {
      for (const PhaseView &phase : now.phases)
        if (phase.state == PhaseState::kDone || phase.state == PhaseState::kFailed)
          value = phase.progress;
    }
    bar_->setValue(value);
  }
  if (now.failed) {
    status_->setStyleSheet(QStringLiteral("color: #c62828; font-weight: bold;"));
    status_->setText(FromWorker(TrimLines(now.error)));
  } else {
    status_->setStyleSheet({});
    status_->setText(FromWorker(TrimLines(now.status)));
  }
  if (IsStopRequested(context_)) return;
  if (now.failed) {
    // A failure waits until the person has read it and closes the dialog.
    button_->setText(tr("Close"));
    button_->setEnabled(true);
    button_->setFocus();
  } else if (now.completed) {
    // A completed operation closes by itself: its worker has shown the completed text for a
    // moment before it reported completion.
    Stop();
  }
}

void ProgressDialog::Stop() {
  RequestStop(context_);
  button_->setEnabled(false);
  CheckFinished();
}

void ProgressDialog::CheckFinished() {
  if (IsWorkerFinished(context_)) {
    poll_->stop();
    Redraw();
    done(QDialog::Accepted);
  }
}

void ProgressDialog::closeEvent(QCloseEvent *event) {
  // The window closes only once the worker has finished; until then closing means stopping.
  if (IsWorkerFinished(context_)) {
    QDialog::closeEvent(event);
    return;
  }
  event->ignore();
  Stop();
}

void ProgressDialog::reject() {
  if (IsWorkerFinished(context_)) {
    QDialog::reject();
    return;
  }
  Stop();
}

}  // namespace k72::tb2
