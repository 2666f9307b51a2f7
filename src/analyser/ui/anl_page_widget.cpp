#include "analyser/ui/anl_page_widget.h"

#include <QFocusEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "analyser/ui/analyser_view.h"
#include "framework/ui/device_chooser.h"

namespace analyser::ui {

namespace {
QString Q(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}
}  // namespace

// The left part: labels, the analyser control, the zoom buttons, the scroll bar and the
// overview strip above it, laid out as the page's design places them.
class TanlPageWidget::TTracePane : public QWidget {
 public:
  TTracePane(TanlPageWidget& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int h = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int bottom = height() - (h + 1);
    owner_.view_->setGeometry(50, 0, std::max(1, width() - 54), std::max(1, height() - 78));
    owner_.zoomIn_->setGeometry(0, bottom, h, h);
    owner_.zoomOut_->setGeometry(h, bottom, h, h);
    owner_.zoomBack_->setGeometry(2 * h, bottom, h, h);
    owner_.scroll_->setGeometry(3 * h, bottom + 1, std::max(1, width() - 3 * h - 4), h);
    update();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const TAnalyser& a = owner_.page_.Analyser;
    const QRect v = owner_.view_->geometry();
    // Input labels, right-aligned 5 px left of the control.
    const TAnalyserHeader& h = a.Trace.Header;
    const std::string* names[4] = {&h.Input1Name, &h.Input2Name, &h.Input3Name, &h.Input4Name};
    p.setPen(Qt::black);
    for (int c = 0; c < 4; ++c)
      p.drawText(QRect(0, v.top() + a.LowY[c] - 10, v.left() - 5, p.fontMetrics().height()),
                 Qt::AlignRight | Qt::AlignTop, Q(*names[c]));
    // The overview strip over the scroll bar's track.
    const QRect s = owner_.scroll_->geometry();
    const int w = s.width() - 2 * s.height();
    const int x0 = s.left() + s.height();
    const int y = s.top() - 25 + 1;
    p.setPen(Qt::red);
    for (int x : a.OverviewMarks(w)) p.drawLine(x0 + x, y, x0 + x, y + 2);
    p.setPen(Qt::black);
    p.drawRect(x0 - 1, y - 1, w + 2, 4);
    // The control's left and bottom edges.
    p.drawLine(v.left() - 1, 0, v.left() - 1, v.bottom() + 1);
    p.drawLine(v.left() - 1, v.bottom() + 1, v.right(), v.bottom() + 1);
  }

 private:
  TanlPageWidget& owner_;
};

TanlPageWidget::TanlPageWidget(TanlForm& page, int panelWidth, std::function<void()> changed,
                               QWidget* parent)
    : QWidget(parent), page_(page), changed_(std::move(changed)) {
  setObjectName("anlForm");
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setObjectName("Splitter");
  splitter_->setHandleWidth(3);
  splitter_->setChildrenCollapsible(false);
  layout->addWidget(splitter_);

  pane_ = new TTracePane(*this, splitter_);
  view_ = new TAnalyserView(page_.Analyser, pane_);
  auto button = [this](const char* name, Qt::ArrowType arrow, const char* hint) {
    auto* b = new QToolButton(pane_);
    b->setObjectName(name);
    b->setArrowType(arrow);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
  };
  zoomIn_ = button("zoomInBtn", Qt::UpArrow, "Zoom In");
  zoomOut_ = button("zoomOutBtn", Qt::DownArrow, "Zoom Out");
  zoomBack_ = button("zoomBackBtn", Qt::LeftArrow, "Zoom Back");
  connect(zoomIn_, &QToolButton::clicked, this, [this] { page_.zoomInBtnClick(); });
  connect(zoomOut_, &QToolButton::clicked, this, [this] { page_.zoomOutBtnClick(); });
  connect(zoomBack_, &QToolButton::clicked, this, [this] { page_.zoomBackBtnClick(); });
  scroll_ = new QScrollBar(Qt::Horizontal, pane_);
  scroll_->setObjectName("HScrollBar");
  scroll_->setFocusPolicy(Qt::NoFocus);
  connect(scroll_, &QScrollBar::actionTriggered, this, [this](int action) {
    TScrollCode code = TScrollCode::Other;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub:
        code = TScrollCode::LineLeft;
        break;
      case QAbstractSlider::SliderSingleStepAdd:
        code = TScrollCode::LineRight;
        break;
      case QAbstractSlider::SliderPageStepSub:
        code = TScrollCode::PageLeft;
        break;
      case QAbstractSlider::SliderPageStepAdd:
        code = TScrollCode::PageRight;
        break;
      case QAbstractSlider::SliderMove:
        code = TScrollCode::Track;
        break;
      default:
        return;
    }
    int64_t position = scroll_->sliderPosition();
    page_.HScrollBarScroll(code, position);
    if (code != TScrollCode::Track) scroll_->setSliderPosition(static_cast<int>(position));
  });

  auto* panel = new QWidget(splitter_);
  panel->setObjectName("p3");
  auto* right = new QVBoxLayout(panel);
  right->setContentsMargins(0, 0, 0, 0);
  chooser_ = new framework::ui::TDeviceChooser(
      page_.DeviceFrame1, [this] { Sync(); }, nullptr, panel);
  chooser_->setObjectName("DeviceFrame1");
  list_ = new QListWidget(panel);
  list_->setObjectName("ListBox1");
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  right->addWidget(chooser_);
  right->addWidget(list_, 1);
  auto* menu = new QMenu(list_);
  menu->setObjectName("PopupMenu1");
  menu->addAction("Clear List", this, [this] {
    page_.ClearList1Click();
    Sync();
  });
  menu->addAction("Save", this, [this] { page_.Save1Click(); });
  connect(list_, &QListWidget::customContextMenuRequested, this,
          [menu, this](const QPoint& at) { menu->popup(list_->viewport()->mapToGlobal(at)); });
  connect(list_, &QListWidget::currentRowChanged, this,
          [this](int row) { page_.ListBox1.ItemIndex = row; });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] {
    page_.ListBox1.ItemIndex = list_->currentRow();
    page_.ListBox1DblClick();
  });

  splitter_->addWidget(pane_);
  splitter_->addWidget(panel);
  splitter_->setStretchFactor(0, 1);
  splitter_->setSizes({500, std::max(panelWidth, 1)});
  connect(splitter_, &QSplitter::splitterMoved, this, [this, panel] {
    if (OnSplitterMoved) OnSplitterMoved(panel->width());
  });

  page_.Analyser.OnUpdateScrollBar = [this] {
    page_.UpdateScrollBar();
    SyncScrollBar();
  };
  page_.OnPagePaint = [this] {
    pane_->update();
    view_->update();
  };
  Sync();
}

TanlPageWidget::~TanlPageWidget() {
  page_.Analyser.OnRepaint = nullptr;
  page_.Analyser.OnDragBand = nullptr;
  page_.Analyser.OnUpdateScrollBar = [p = &page_] { p->UpdateScrollBar(); };
  page_.OnPagePaint = nullptr;
}

void TanlPageWidget::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  view_->setFocus();  // the page passes the focus on to its analyser
}

void TanlPageWidget::SyncScrollBar() {
  const TScrollBarState& s = page_.HScrollBar;
  const QSignalBlocker block(scroll_);
  scroll_->setEnabled(s.Enabled);
  if (!s.Enabled) return;
  scroll_->setRange(
      0, static_cast<int>(TScrollBarState::Max - std::min(s.PageSize, TScrollBarState::Max)));
  scroll_->setPageStep(static_cast<int>(s.PageSize));
  scroll_->setSingleStep(static_cast<int>(std::max<int64_t>(1, s.PageSize / 16)));
  scroll_->setValue(static_cast<int>(s.Position));
}

void TanlPageWidget::SyncList() {
  const auto& items = page_.ListBox1.Items;
  bool same = list_->count() == static_cast<int>(items.size());
  for (int k = 0; same && k < list_->count(); ++k) same = list_->item(k)->text() == Q(items[k]);
  if (same) return;
  const QSignalBlocker block(list_);
  list_->clear();
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(items.size()));
  for (const auto& line : items) lines << Q(line);
  list_->addItems(lines);
}

void TanlPageWidget::Sync() {
  SyncList();
  SyncScrollBar();
  chooser_->Sync();
  pane_->update();
  view_->update();
  if (changed_) changed_();
}

}  // namespace analyser::ui
