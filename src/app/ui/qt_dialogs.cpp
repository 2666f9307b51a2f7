#include "app/ui/qt_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/app_hooks.h"

namespace app::ui {

namespace {

QMessageBox::Icon QtIcon(platform::TMsgIcon icon) {
  switch (icon) {
    case platform::TMsgIcon::Exclamation:
      return QMessageBox::Warning;
    case platform::TMsgIcon::Error:
      return QMessageBox::Critical;
    case platform::TMsgIcon::Information:
      return QMessageBox::Information;
    case platform::TMsgIcon::Question:
      return QMessageBox::Question;
    case platform::TMsgIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

struct TButtonMap {
  unsigned ours;
  QMessageBox::StandardButton qt;
  platform::TModalResult result;
};

constexpr TButtonMap kButtons[] = {
    {platform::mbYes, QMessageBox::Yes, platform::TModalResult::Yes},
    {platform::mbNo, QMessageBox::No, platform::TModalResult::No},
    {platform::mbOK, QMessageBox::Ok, platform::TModalResult::Ok},
    {platform::mbCancel, QMessageBox::Cancel, platform::TModalResult::Cancel},
    {platform::mbAbort, QMessageBox::Abort, platform::TModalResult::Abort},
    {platform::mbRetry, QMessageBox::Retry, platform::TModalResult::Retry},
    {platform::mbIgnore, QMessageBox::Ignore, platform::TModalResult::Ignore},
};

QWidget* DialogParent() { return QApplication::activeWindow(); }

}  // namespace

platform::TModalResult TQtDialogs::MessageBox(const std::string& caption, const std::string& text,
                                              unsigned buttons, platform::TMsgIcon icon) {
  QMessageBox box(QtIcon(icon), QString::fromStdString(caption),
                  // The program's texts break lines with a carriage return.
                  QString::fromStdString(text).replace('\r', '\n'), QMessageBox::NoButton,
                  DialogParent());
  QMessageBox::StandardButton first = QMessageBox::NoButton;
  for (const auto& b : kButtons) {
    if (buttons & b.ours) {
      box.addButton(b.qt);
      if (first == QMessageBox::NoButton) first = b.qt;
    }
  }
  if (first == QMessageBox::NoButton) {
    box.addButton(QMessageBox::Ok);
    first = QMessageBox::Ok;
  }
  box.setDefaultButton(first);
  const int answer = box.exec();
  for (const auto& b : kButtons)
    if (answer == b.qt) return b.result;
  // Closed with Escape or the title bar: Cancel where offered, otherwise No, otherwise OK.
  if (buttons & platform::mbCancel) return platform::TModalResult::Cancel;
  if (buttons & platform::mbNo) return platform::TModalResult::No;
  return platform::TModalResult::Ok;
}

void TQtDialogs::Beep() { QApplication::beep(); }

QString QtFilterOf(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    // Qt takes the patterns from the last parentheses: a description that shows other
    // patterns than it filters by ("*.28" for "*.s28") keeps its text and gets the real ones.
    const QString& text = parts[i];
    const bool shows = text.endsWith("(" + parts[i + 1] + ")");
    out << (shows ? QString(text).replace(parts[i + 1], patterns) : text + " (" + patterns + ")");
  }
  return out.join(";;");
}

bool TQtDialogs::OpenFileDialog(const platform::TFileDialogRequest& request,
                                std::string& fileName) {
  const QString name = QFileDialog::getOpenFileName(
      DialogParent(), QString::fromStdString(request.title.empty() ? "Open" : request.title),
      QString::fromStdString(request.fileName), QtFilterOf(request.filter));
  if (name.isEmpty()) return false;
  fileName = name.toStdString();
  return true;
}

bool TQtDialogs::SaveFileDialog(const platform::TFileDialogRequest& request,
                                std::string& fileName) {
  QFileDialog dialog(DialogParent(),
                     QString::fromStdString(request.title.empty() ? "Save As" : request.title),
                     QString(), QtFilterOf(request.filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The models ask "File Exists. Overwrite?" themselves.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setDefaultSuffix(QString::fromStdString(request.defaultExt));
  // The default extension follows the file type the user picks ("*.hex" gives "hex"; "*.*"
  // keeps the one there is).
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
    const int star = f.indexOf("*.");
    if (star < 0) return;
    QString ext = f.mid(star + 2);
    const int end = ext.indexOf(QRegularExpression("[ ;)]"));
    if (end >= 0) ext.truncate(end);
    if (!ext.isEmpty() && ext != "*") dialog.setDefaultSuffix(ext);
  });
  if (!request.fileName.empty()) dialog.selectFile(QString::fromStdString(request.fileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName = dialog.selectedFiles().front().toStdString();
  return true;
}

namespace {
TQtDialogs& QtDialogs() {
  static TQtDialogs dialogs;
  return dialogs;
}
}  // namespace

// Work handed to the UI thread by other threads. The hand-over goes through a standard
// mutex and condition, and the event Qt carries captures nothing: the same blocking wait as
// Qt's blocking connection, but one that thread checkers see (Qt's own queue and semaphore
// are invisible to them, so every value handed over would read as a race).
namespace {

struct TUiWork {
  const std::function<void()>* work;
  bool done = false;
};

struct TUiQueue {
  std::mutex mutex;
  std::condition_variable doneCv;
  std::deque<TUiWork*> pending;
};

TUiQueue& UiQueue() {
  static TUiQueue queue;
  return queue;
}

// On the UI thread: runs what is waiting, each once.
void RunPendingUiWork() {
  auto& q = UiQueue();
  for (;;) {
    TUiWork* item;
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      if (q.pending.empty()) return;
      item = q.pending.front();
      q.pending.pop_front();
    }
    (*item->work)();
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      item->done = true;
    }
    q.doneCv.notify_all();
  }
}

}  // namespace

void InstallQtHooks() {
  platform::SetDialogs(&QtDialogs());
  platform::SetUiThreadInvoker([](const std::function<void()>& work) {
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
      work();
      return;
    }
    auto& q = UiQueue();
    TUiWork item{&work};
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      q.pending.push_back(&item);
    }
    QMetaObject::invokeMethod(
        app, [] { RunPendingUiWork(); }, Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(q.mutex);
    q.doneCv.wait(lock, [&] { return item.done; });
  });
}

void RemoveQtHooks() {
  platform::SetUiThreadInvoker(nullptr);
  platform::SetProcessMessagesHandler(nullptr);
  platform::SetDialogs(nullptr);
}

}  // namespace app::ui
