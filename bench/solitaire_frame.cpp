// The Solitaire board's cost per frame. Two ratios, each of two timings made in the same run:
//
// BM_IdleBoard: a dealt board (the shipped scene, 52 cards, nothing moving) against the same scene
//   and deal with every game component taken off (the same objects, graphics and canvases).
//   Counters: board_ns, plain_ns (one frame each), ratio (at most 1.5).
// BM_DragRun: frames while a run of 13 cards (King to Ace) is dragged by an injected pointer
//   that moves every frame, against the idle board. Counters: drag_ns, idle_ns, ratio (at most 3).
// Times are medians of many frames, so that a stray slow frame of a busy machine decides nothing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/assets/resources.h"
#include "engine/assets/scene_file.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "solitaire/animation_queue.h"
#include "solitaire/board_manager.h"
#include "solitaire/card.h"
#include "solitaire/match_statistics.h"
#include "solitaire/piles.h"
#include "solitaire/sound_manager.h"
#include "solitaire/stock.h"
#include "solitaire/tween_animator.h"
#include "bench/solitaire_board.h"

namespace {

using Clock = std::chrono::steady_clock;
using solitaire_bench::kDt;
using solitaire_bench::MakeDealtBoard;

double MedianFrame(engine::Engine& e, int frames, const std::function<void()>& before = {}) {
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    if (before) before();
    auto t0 = Clock::now();
    e.Step(kDt);
    times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void StripGameComponents() {
  std::vector<engine::Component*> game;
  engine::SceneManager::VisitLoadedObjects([&](engine::GameObject* go) {
    for (const auto& c : go->Components()) {
      engine::Component* p = c.get();
      if (dynamic_cast<Draggable*>(p) || dynamic_cast<DropZone*>(p) || dynamic_cast<Stock*>(p) ||
          dynamic_cast<BoardManager*>(p) || dynamic_cast<BehaviourSettings*>(p) || dynamic_cast<TweenAnimator*>(p) ||
          dynamic_cast<AnimationQueueController*>(p) || dynamic_cast<ApplicationPauseWatcher*>(p) ||
          dynamic_cast<MatchStatistics*>(p) || dynamic_cast<SoundManager*>(p) || dynamic_cast<SaveManager*>(p) ||
          dynamic_cast<UIManager*>(p)) {
        game.push_back(p);
      }
    }
    return true;
  });
  for (engine::Component* c : game) engine::Destroy(c);
}

void BM_IdleBoard(benchmark::State& state) {
  double board = 0, plain = 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    {
      auto e = MakeDealtBoard("cardgames-bench-solitaire-a");
      board += MedianFrame(*e, 600);
    }
    {
      auto e = MakeDealtBoard("cardgames-bench-solitaire-b");
      StripGameComponents();
      for (int i = 0; i < 3; ++i) e->Step(kDt);
      plain += MedianFrame(*e, 600);
    }
    ++n;
  }
  state.counters["board_ns"] = board / n * 1e9;
  state.counters["plain_ns"] = plain / n * 1e9;
  state.counters["ratio"] = plain > 0 ? board / plain : 0;
}
BENCHMARK(BM_IdleBoard)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DragRun(benchmark::State& state) {
  double drag = 0, idle = 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    auto e = MakeDealtBoard("cardgames-bench-solitaire-drag");
    BoardManager* board = BoardManager::instance.Get();
    // A run of 13 face-up cards, King to Ace in alternating colours, on column 0.
    Tableau* column = board->tableaus[0].Get();
    std::vector<Card*> run;
    for (int v = 13; v >= 1; --v) {
      int suit = v % 2 ? 0 : 1;  // clubs on odd values, diamonds on even ones
      for (auto& ref : board->cardsPool) {
        Card* c = ref->GetComponent<Card>();
        if (static_cast<int>(c->cardColor) == suit && static_cast<int>(c->cardValue) == v) run.push_back(c);
      }
    }
    for (Card* c : run) {
      c->GetTransform()->SetParent(column->GetTransform(), true);
      c->GetTransform()->SetAsLastSibling();
      c->set_isReversed(false);
      c->SetRaycasts(true);
    }
    column->RefreshZone();
    for (int i = 0; i < 5; ++i) e->Step(kDt);
    idle += MedianFrame(*e, 600);
    // Press the King where it shows above the Queen, and drag the run about.
    engine::Vector3 king = run.front()->GetTransform()->Position();
    engine::Vector2 at{king.x, king.y + 80};
    engine::ui::InjectedPointers::Press(at);
    e->Step(kDt);
    int step = 0;
    drag += MedianFrame(*e, 600, [&] {
      ++step;
      float dx = static_cast<float>((step % 40) - 20) * 6.0f;
      engine::ui::InjectedPointers::Move({at.x + 300 + dx, at.y - 400 - dx});
    });
    if (!run.front()->isOnDrag) state.SkipWithError("the run was not dragged");
    engine::ui::InjectedPointers::Release({at.x, at.y});
    e->Step(kDt);
    ++n;
  }
  state.counters["drag_ns"] = drag / n * 1e9;
  state.counters["idle_ns"] = idle / n * 1e9;
  state.counters["ratio"] = idle > 0 ? drag / idle : 0;
}
BENCHMARK(BM_DragRun)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
