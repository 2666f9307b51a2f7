// Repainting one page of the hex edit widget: a 256 MiB buffer against a 256-byte one.
// A paint reads only the lines in view, so both should cost about the same (target: the
// large buffer within 1.5 times the small one). Two ways: the drawing commands replayed
// with QPainter on an image, and a grab of the whole widget (offscreen platform).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <memory>

#include "hexedit/hex_form.h"
#include "hexedit/ui/hex_edit_view.h"

namespace {

constexpr int kVisibleLines = 32;  // a page; the 256-byte buffer fills it at 8 bytes a line

struct TFixture {
  hexedit::THexForm page;
  std::unique_ptr<hexedit::ui::THexEditView> view;

  explicit TFixture(int32_t size) {
    auto& scope = page.Bytescope1;
    scope.SetDataSize(size - 1);
    uint8_t* d = scope.Data();
    for (int32_t i = 0; i < size; ++i) d[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    view = std::make_unique<hexedit::ui::THexEditView>(page);
    const int h = view->Metrics().LineHeight * kVisibleLines + 2 * view->frameWidth() +
                  view->horizontalScrollBar()->sizeHint().height();
    view->resize(view->sizeHint().width(), h);
    view->show();
    // Caret and a selection in view, in the middle of the buffer.
    const int32_t middle = size / 2;
    scope.GoTo(middle);
    scope.SetSelection(true, middle, middle + 15);
  }
};

TFixture& Fixture(int32_t size) {
  static std::unique_ptr<TFixture> small, large;
  auto& f = size == 256 ? small : large;
  if (!f) f = std::make_unique<TFixture>(size);
  return *f;
}

void BM_PaintPage(benchmark::State& state) {
  TFixture& f = Fixture(static_cast<int32_t>(state.range(0)));
  const QSize size = f.view->viewport()->size();
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&image);
    f.view->PaintTo(painter, size);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["lines"] = f.page.Bytescope1.PageLines();
}

void BM_GrabWidget(benchmark::State& state) {
  TFixture& f = Fixture(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    const QPixmap pixmap = f.view->grab();
    benchmark::DoNotOptimize(pixmap.cacheKey());
  }
}

}  // namespace

BENCHMARK(BM_PaintPage)
    ->ArgName("bytes")
    ->Arg(256)
    ->Arg(hexedit::kMaxBufferSize)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrabWidget)
    ->ArgName("bytes")
    ->Arg(256)
    ->Arg(hexedit::kMaxBufferSize)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
