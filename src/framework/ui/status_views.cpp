#include "framework/ui/status_views.h"

#include <algorithm>

#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "framework/ui/paint_now.h"
#include "framework/ui/string_list_model.h"
#include "framework/ui/window_place.h"
#include "platform/app_hooks.h"

namespace framework::ui {

namespace {

QPointer<TStatusWindow> g_status;
QPointer<TMessageWindow> g_messages;

// Progress is painted on the spot at most this often; the cell's pending-event pass
// paints the rest.
constexpr qint64 kProgressPaintMs = 25;

QLabel* SunkenText(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  return label;
}

}  // namespace

// ---- TStatusWindow ----------------------------------------------------------------------

TStatusWindow::TStatusWindow(framework::Te2StatusForm& model, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), model_(model) {
  setObjectName("e2StatusForm");
  setModal(false);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* panel = new QFrame(this);
  panel->setFrameStyle(QFrame::Box | QFrame::Plain);  // the single border
  outer->addWidget(panel);

  auto* v = new QVBoxLayout(panel);
  v->setContentsMargins(7, 5, 7, 6);
  v->setSpacing(4);
  auto* bevel = new QFrame(panel);
  bevel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  auto* grid = new QGridLayout(bevel);
  grid->setContentsMargins(6, 3, 6, 3);
  grid->setVerticalSpacing(1);
  grid->addWidget(new QLabel("Device:", bevel), 0, 0);
  grid->addWidget(new QLabel("Range:", bevel), 1, 0);
  deviceLabel_ = new QLabel(bevel);
  deviceLabel_->setObjectName("DeviceLabel");
  rangeLabel_ = new QLabel(bevel);
  rangeLabel_->setObjectName("RangeLabel");
  grid->addWidget(deviceLabel_, 0, 1);
  grid->addWidget(rangeLabel_, 1, 1);
  grid->setColumnStretch(1, 1);
  v->addWidget(bevel);

  statusText_ = SunkenText(panel);
  statusText_->setObjectName("StatusText");
  // A fixed size keeps the text's change at every cell from laying the window out again.
  const QFontMetrics fm = statusText_->fontMetrics();
  statusText_->setFixedSize(
      std::max(162, fm.horizontalAdvance(" Read Status Register... 99999 Errors Found") + 12),
      std::max(16, fm.height() + 4));
  v->addWidget(statusText_);

  auto* bottom = new QWidget(panel);
  auto* h = new QGridLayout(bottom);
  h->setContentsMargins(0, 0, 0, 0);
  cancel_ = new QPushButton("Cancel", bottom);
  cancel_->setObjectName("BitBtn1");
  cancel_->setAutoDefault(false);
  pushBtnLabel_ = new QLabel(Te2StatusForm::kPushButtonText, bottom);
  pushBtnLabel_->setObjectName("PushBtnLabel");
  pushBtnLabel_->setAlignment(Qt::AlignCenter);
  pushBtnLabel_->hide();
  stop_ = new QPushButton("Stop", bottom);
  stop_->setObjectName("BenchStopBtn");
  stop_->setAutoDefault(false);
  stop_->hide();
  // The two share one place; a mode shows one of them (on the bench the label has the
  // Stop button beside it).
  h->addWidget(cancel_, 0, 0, Qt::AlignCenter);
  h->addWidget(pushBtnLabel_, 0, 0, Qt::AlignCenter);
  h->addWidget(stop_, 0, 1, Qt::AlignCenter);
  v->addWidget(bottom);
  setMinimumSize(180, 98);

  connect(cancel_, &QPushButton::clicked, this, [this] { model_.CancelClick(); });
  connect(stop_, &QPushButton::clicked, this, [this] {
    if (benchStop_) benchStop_();
  });
  model_.OnChange = [this](const framework::Te2StatusForm&) { Changed(); };
  model_.OnCloseWait = [this] { CloseWait(); };
  lastPaint_.start();
}

TStatusWindow::~TStatusWindow() {
  model_.OnChange = nullptr;
  model_.OnCloseWait = nullptr;
}

void TStatusWindow::reject() {
  // Escape: what the Cancel button does, while it is offered. The window itself only
  // goes when the operation ends.
  if (cancel_->isVisible()) cancel_->click();
}

void TStatusWindow::closeEvent(QCloseEvent* event) {
  // The window goes when the operation ends; a request to close it meanwhile is a Cancel.
  if (model_.Visible()) {
    reject();
    event->ignore();
    return;
  }
  event->accept();
}

void TStatusWindow::Changed() {
  deviceLabel_->setText(QString::fromStdString(model_.DeviceLabel()));
  rangeLabel_->setText(QString::fromStdString(model_.RangeLabel()));
  statusText_->setText(QString::fromStdString(model_.StatusText()));
  cancel_->setVisible(model_.CancelVisible());
  pushBtnLabel_->setVisible(model_.PushBtnLabelVisible());
  const bool benchStop = benchStop_ && model_.PushBtnLabelVisible();
  stop_->setVisible(benchStop);

  if (!model_.Visible()) {
    hide();
    return;
  }
  if (!isVisible()) {
    // While the stop button holds the program, only this window takes input.
    setWindowModality(benchStop ? Qt::ApplicationModal : Qt::NonModal);
    adjustSize();
    CenterOnScreen(this);
    BringUp(this);
  }
  // A new operation and the final text are painted at once; progress at a bounded rate.
  if (model_.ShowsProgress() && lastPaint_.elapsed() < kProgressPaintMs) return;
  PaintNow(this);
  lastPaint_.restart();
}

void TStatusWindow::SetBenchStop(std::function<void()> press) { benchStop_ = std::move(press); }

void TStatusWindow::CloseWait() {
  PaintNow(this);
  if (closeWait_.count() <= 0) return;
  // The final text stays readable while the rest of the program keeps painting.
  QEventLoop loop;
  QTimer::singleShot(closeWait_, &loop, &QEventLoop::quit);
  loop.exec();
}

// ---- TMessageWindow ---------------------------------------------------------------------

TMessageWindow::TMessageWindow(framework::TMessageForm& model, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model) {
  setObjectName("MessageForm");
  setWindowTitle(framework::TMessageForm::kCaption);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  list_ = new QListView(this);
  list_->setObjectName("MessageList");
  list_->setUniformItemSizes(true);  // a long log costs only its visible lines
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lines_ = new TStringListModel(
      [this] { return model_.MessageList().size(); },
      [this](size_t i) -> const std::string& { return model_.MessageList()[i]; }, list_);
  list_->setModel(lines_);
  v->addWidget(list_);

  popup_ = new QMenu(this);
  popup_->setObjectName("PopupMenu1");
  connect(popup_->addAction("Clear Messages"), &QAction::triggered, this,
          [this] { model_.ClearMessagesClick(); });
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QListView::customContextMenuRequested, this,
          [this](const QPoint& at) { popup_->popup(list_->viewport()->mapToGlobal(at)); });

  shown_ = model_.MessageList().size();
  added_ = model_.LinesAdded();
  ApplyBounds();
  model_.OnChange = [this] { Changed(); };
  Changed();
}

TMessageWindow::~TMessageWindow() { model_.OnChange = nullptr; }

void TMessageWindow::Changed() {
  const size_t size = model_.MessageList().size();
  const uint64_t added = model_.LinesAdded() - added_;
  if (added > 0 || size != shown_) {
    const uint64_t before = shown_ + added;
    lines_->Shifted(before > size ? static_cast<size_t>(before - size) : 0,
                    static_cast<size_t>(added));
    shown_ = size;
    added_ = model_.LinesAdded();
  }
  if (model_.ItemIndex() != selected_ || added > 0) {
    selected_ = model_.ItemIndex();
    if (selected_ >= 0 && selected_ < lines_->rowCount()) {
      const QModelIndex at = lines_->index(selected_);
      list_->setCurrentIndex(at);
      list_->scrollTo(at);
    } else {
      list_->clearSelection();
    }
  }
  if (model_.Visible() && (!isVisible() || model_.ShowCount() != shows_)) {
    // Shown again while open (a failed operation): to the front, where it can be seen.
    BringUp(this);
    shows_ = model_.ShowCount();
  } else if (!model_.Visible() && isVisible()) {
    hide();
  }
}

void TMessageWindow::ApplyBounds() {
  applying_ = true;
  // A place off every screen comes back onto one; no size is not a window's place.
  ApplyPlace(this, model_.Bounds());
  applying_ = false;
  TakeBounds();
}

void TMessageWindow::TakeBounds() { model_.SetBounds(PlaceOf(this)); }

void TMessageWindow::closeEvent(QCloseEvent* event) {
  model_.Hide();
  event->accept();
}

void TMessageWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (!applying_) TakeBounds();
}

void TMessageWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!applying_) TakeBounds();
}

// ---- installation -----------------------------------------------------------------------

TStatusViews InstallStatusViews(QWidget* mainWindow) {
  delete g_status.data();
  delete g_messages.data();
  g_status = new TStatusWindow(framework::e2StatusForm(), mainWindow);
  g_messages = new TMessageWindow(framework::MessageForm(), mainWindow);
  platform::SetProcessMessagesHandler(ProcessPendingEvents);
  return StatusViews();
}

TStatusViews StatusViews() { return {g_status.data(), g_messages.data()}; }

void ReadMessageWindowSettings(const platform::TSettingsStore& store) {
  framework::MessageForm().ReadSettings(store);
  if (g_messages) g_messages->ApplyBounds();
}

void WriteMessageWindowSettings(platform::TSettingsStore& store) {
  if (g_messages) g_messages->TakeBounds();
  framework::MessageForm().WriteSettings(store);
}

}  // namespace framework::ui
