// Repainting the analyser view: a 10-million-entry trace against a 1,000-entry one, the
// whole trace in view (zoom all) and zoomed into its middle. The visible window is found
// by binary search and each pixel column draws at most one vertical line per row, so the
// long trace should cost about the same (target: within 1.5 times the short one); the
// counter "lines" counts drawing commands (a busy bar is one). Two
// ways: the model's drawing commands alone (counted, not drawn) and the widget rendered
// with QPainter on an image (offscreen platform).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <memory>
#include <random>

#include "analyser/analyser.h"
#include "analyser/ui/analyser_view.h"

namespace {

constexpr int kWidth = 1000, kHeight = 300;

struct TFixture {
  analyser::TAnalyser model;
  std::unique_ptr<analyser::ui::TAnalyserView> view;

  explicit TFixture(int32_t entries) {
    // Bus-like traffic: each run 1..8 samples, one or two inputs change per entry.
    std::mt19937 rng(7);
    auto& t = model.Trace;
    t.Data.resize(static_cast<size_t>(entries));
    t.Times.resize(static_cast<size_t>(entries));
    uint8_t level = 0;
    uint32_t at = 0;
    for (int32_t k = 0; k < entries; ++k) {
      t.Data[k] = level;
      at += 1 + rng() % 8;
      t.Times[k] = at;
      uint8_t next = level;
      while (next == level) next = static_cast<uint8_t>((level ^ (0x10 << (rng() % 4))) & 0xF0);
      level = next;
    }
    t.Count = entries;
    t.Header.Period = 1000;
    model.TraceChanged();
    view = std::make_unique<analyser::ui::TAnalyserView>(model);
    view->resize(kWidth, kHeight);
    model.Resize(kWidth, kHeight);  // the widget tells it only once shown
  }
  void Zoom(bool all) {
    model.ZoomAll();
    if (!all) {
      // A window of about 500 entries in the middle (as many for both traces: the short
      // one has no more than 1,000).
      model.Span = model.Total / model.Trace.Count * 500;
      model.Start = model.Total / 2;
    }
  }
};

TFixture& Fixture(int32_t entries) {
  static std::unique_ptr<TFixture> small, large;
  auto& f = entries == 1000 ? small : large;
  if (!f) f = std::make_unique<TFixture>(entries);
  return *f;
}

class TCountingCanvas final : public analyser::IAnalyserCanvas {
 public:
  void Line(int, int, int, int, const analyser::TPen&) override { ++lines; }
  void Bar(int, int, int, int, const analyser::TPen&) override { ++lines; }
  void Text(int, int, std::string_view, bool) override {}
  int64_t lines = 0;
};

void BM_PaintCommands(benchmark::State& state) {
  TFixture& f = Fixture(static_cast<int32_t>(state.range(0)));
  f.Zoom(state.range(1) != 0);
  TCountingCanvas canvas;
  for (auto _ : state) {
    canvas.lines = 0;
    f.model.Paint(canvas);
    benchmark::DoNotOptimize(canvas.lines);
  }
  state.counters["lines"] = static_cast<double>(canvas.lines);
}

void BM_RenderWidget(benchmark::State& state) {
  TFixture& f = Fixture(static_cast<int32_t>(state.range(0)));
  f.Zoom(state.range(1) != 0);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    f.view->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}

}  // namespace

BENCHMARK(BM_PaintCommands)
    ->ArgNames({"entries", "all"})
    ->ArgsProduct({{1000, 10'000'000}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderWidget)
    ->ArgNames({"entries", "all"})
    ->ArgsProduct({{1000, 10'000'000}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
