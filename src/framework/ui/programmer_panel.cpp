#include "framework/ui/programmer_panel.h"

#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "framework/ui/device_chooser.h"
#include "framework/ui/frame_view.h"
#include "framework/ui/string_list_model.h"
#include "hw/calibration.h"
#include "platform/dialogs.h"

namespace framework::ui {

namespace {
// The panels of all pages share the adapter: one operation at a time (UI thread only).
int g_operations = 0;
}  // namespace

bool OperationRunning() { return g_operations > 0; }

namespace {
std::function<void()>& UncalibratedHandler() {
  static std::function<void()> handler;
  return handler;
}
}  // namespace

void SetUncalibratedHandler(std::function<void()> handler) {
  UncalibratedHandler() = std::move(handler);
}

TProgrammerPanel::TProgrammerPanel(framework::TProgrammerFrame& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  if (model_.DeviceFrame1.SelectDeviceBox.Items.empty()) model_.CreateWnd();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pages_ = new QTabWidget(this);
  pages_->setObjectName("PageControl1");
  pages_->setUsesScrollButtons(false);  // both tab captions stay readable
  layout->addWidget(pages_);

  const auto runGuard = [this](const std::function<void()>& op) { RunOperation(op); };

  // Programmer tab: the chooser on top, the family frames stacked under it.
  auto* tab1 = new QWidget(pages_);
  tab1->setObjectName("TabSheet1");
  auto* v1 = new QVBoxLayout(tab1);
  v1->setContentsMargins(2, 2, 2, 2);
  chooser1_ = new TDeviceChooser(
      model_.DeviceFrame1, [this] { ShowFront(); }, runGuard, tab1);
  chooser1_->setObjectName("DeviceFrame1");
  v1->addWidget(chooser1_);
  stack_ = new QStackedWidget(tab1);
  v1->addWidget(stack_, 1);
  for (const auto& cls : framework::FrameClasses()) {
    framework::TFamilyFrame* frame = model_.FrameOf(cls.Prefix);
    // A tall frame scrolls instead of making the whole window taller.
    auto* scroll = new QScrollArea(stack_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* view = new TFrameView(*frame, runGuard, scroll);
    scroll->setWidget(view);
    scroll->setMinimumWidth(view->minimumSizeHint().width());
    stack_->addWidget(scroll);
    views_.push_back(view);
    if (std::string_view(cls.Prefix) == "file") fileView_ = view;
  }
  pages_->addTab(tab1, "Programmer");

  // Emulator tab: the chooser with its run button, the event list under it.
  auto* tab2 = new QWidget(pages_);
  tab2->setObjectName("TabSheet2");
  auto* v2 = new QVBoxLayout(tab2);
  v2->setContentsMargins(2, 2, 2, 2);
  chooser2_ = new TDeviceChooser(
      model_.DeviceFrame2, [this] { EmulatorListChanged(); }, runGuard, tab2);
  chooser2_->setObjectName("DeviceFrame2");
  v2->addWidget(chooser2_);
  list_ = new QListView(tab2);
  list_->setObjectName("ListBox1");
  list_->setUniformItemSizes(true);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listModel_ = new TStringListModel(
      [this] { return model_.ListBox1.Items.size(); },
      [this](size_t i) -> const std::string& { return model_.ListBox1.Items[i]; }, list_);
  list_->setModel(listModel_);
  popup_ = new QMenu(this);
  popup_->setObjectName("PopupMenu1");
  connect(popup_->addAction("Clear List"), &QAction::triggered, this, [this] {
    model_.ClearListClick();
    EmulatorListChanged();
  });
  connect(popup_->addAction("Save"), &QAction::triggered, this, [this] { model_.SaveClick(); });
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QListView::customContextMenuRequested, this,
          [this](const QPoint& at) { popup_->popup(list_->viewport()->mapToGlobal(at)); });
  v2->addWidget(list_, 1);
  pages_->addTab(tab2, "Emulator");

  pages_->setCurrentIndex(model_.ActivePage);
  connect(pages_, &QTabWidget::currentChanged, this, [this](int i) { model_.ActivePage = i; });
  ShowFront();
}

TFrameView* TProgrammerPanel::FrontView() const {
  for (TFrameView* v : views_)
    if (&v->Frame() == model_.FrontFrame()) return v;
  // Before the first pick the chooser shows its first entry, "File": the empty frame.
  return fileView_;
}

void TProgrammerPanel::ShowFront() {
  chooser1_->Sync();
  TFrameView* front = FrontView();
  if (front) {
    front->Sync();
    for (size_t i = 0; i < views_.size(); ++i)
      if (views_[i] == front) stack_->setCurrentIndex(static_cast<int>(i));
  }
}

void TProgrammerPanel::EmulatorListChanged() {
  chooser2_->Sync();
  listModel_->Reset();
  const int index = model_.ListBox1.ItemIndex;
  if (index >= 0 && index < listModel_->rowCount()) {
    const QModelIndex at = listModel_->index(index);
    list_->setCurrentIndex(at);
    list_->scrollTo(at);
  }
}

void TProgrammerPanel::Refresh() {
  ShowFront();
  EmulatorListChanged();
  pages_->setCurrentIndex(model_.ActivePage);
}

void TProgrammerPanel::RunOperation(const std::function<void()>& op) {
  // Between cells the operation lets pending input in (the status window's Cancel), so
  // a second click here or in another page's panel must not start another one.
  if (OperationRunning()) {
    platform::Dialogs().Beep();
    return;
  }
  // Every wait would be zero cycles: writes fail and nobody would say why.
  if (!hw::TimingReady()) {
    if (auto& refuse = UncalibratedHandler())
      refuse();
    else
      platform::Dialogs().MessageBox("Warning", hw::kCalibrateReminder, platform::mbOK,
                                     platform::TMsgIcon::Exclamation);
    return;
  }
  ++g_operations;
  // Picking another device would resize the buffer under the running loop.
  pages_->setEnabled(false);
  struct TEnd {
    TProgrammerPanel* panel;
    ~TEnd() {
      --g_operations;
      panel->pages_->setEnabled(true);
    }
  } end{this};
  op();
  ShowFront();
  emit OperationFinished();
}

}  // namespace framework::ui
