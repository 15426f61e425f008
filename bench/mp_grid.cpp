// mp_grid.cpp - routes through a 256 x 256 motion grid with 30% of its cells blocked (a fixed
// seed), between the same list of start and goal points, by the grid's breadth-first search into
// a path and by a plain A* (binary heap, Manhattan distance, four neighbours) written here as the
// yardstick; the ratio of the rates is printed after the runs.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdint>
#include <cstdlib>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "world/motion/mp_grid.h"
#include "world/motion/path.h"

namespace {

constexpr int32_t kSide = 256;
constexpr int32_t kCell = 8;

struct Scene {
    std::vector<uint8_t> blocked;  // row-major, for the yardstick
    std::vector<std::pair<int32_t, int32_t>> routes;  // start and goal cells (h + v * side), reachable
    int32_t grid = -1;
};

// The reachable component of a cell, by a flood over free cells.
std::vector<int32_t> Component(const std::vector<uint8_t>& blocked, int32_t from) {
    std::vector<int32_t> mark(blocked.size(), 0), out{from};
    mark[size_t(from)] = 1;
    for (size_t i = 0; i < out.size(); ++i) {
        const int32_t c = out[i], h = c % kSide, v = c / kSide;
        const int32_t next[4][2] = {{h - 1, v}, {h + 1, v}, {h, v - 1}, {h, v + 1}};
        for (auto [nh, nv] : next) {
            if (nh < 0 || nv < 0 || nh >= kSide || nv >= kSide) continue;
            const int32_t n = nh + nv * kSide;
            if (blocked[size_t(n)] || mark[size_t(n)]) continue;
            mark[size_t(n)] = 1;
            out.push_back(n);
        }
    }
    return out;
}

const Scene& TheScene() {
    static Scene* scene = [] {
        auto* s = new Scene;
        std::mt19937 rng(51);
        s->blocked.resize(size_t(kSide) * kSide);
        for (uint8_t& b : s->blocked) b = rng() % 100 < 30;
        s->blocked[0] = 0;
        s->grid = MpGrid_Create(0, 0, kSide, kSide, kCell, kCell);
        CGrid* g = MpGrid_Get(s->grid);
        for (int32_t v = 0; v < kSide; ++v)
            for (int32_t h = 0; h < kSide; ++h)
                if (s->blocked[size_t(h + v * kSide)]) g->SetCell(h, v, MP_GRID_BLOCKED);
        // Start and goal both in the largest free component (the one around a random free cell).
        int32_t seed = 0;
        while (s->blocked[size_t(seed)] || Component(s->blocked, seed).size() < size_t(kSide) * kSide / 4)
            seed = int32_t(rng() % (kSide * kSide));
        const std::vector<int32_t> cells = Component(s->blocked, seed);
        for (int i = 0; i < 64; ++i) s->routes.emplace_back(cells[rng() % cells.size()], cells[rng() % cells.size()]);
        return s;
    }();
    return *scene;
}

float Centre(int32_t cell) { return float(cell * kCell + kCell / 2); }

void BM_MpGrid_Path(benchmark::State& state) {
    const Scene& s = TheScene();
    CGrid* g = MpGrid_Get(s.grid);
    const int32_t path = Path_Add();
    size_t i = 0;
    for (auto _ : state) {
        const auto [from, to] = s.routes[i++ % s.routes.size()];
        const bool found = g->FindPath(Path_Get(path), Centre(from % kSide), Centre(from / kSide), Centre(to % kSide),
                                       Centre(to / kSide), false);
        if (!found) state.SkipWithError("no route");
        benchmark::DoNotOptimize(Path_Get(path)->Length());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// The yardstick: A* over the same cells, the route written out as a list of cell centres.
class AStar {
public:
    explicit AStar(const std::vector<uint8_t>& blocked) : m_blocked(blocked), m_cost(blocked.size(), -1), m_from(blocked.size()) {}

    bool Find(int32_t start, int32_t goal, std::vector<std::pair<float, float>>* route) {
        for (int32_t c : m_touched) m_cost[size_t(c)] = -1;
        m_touched.clear();
        using Item = std::pair<int32_t, int32_t>;  // estimate, cell
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
        m_cost[size_t(start)] = 0;
        m_touched.push_back(start);
        open.emplace(Estimate(start, goal), start);
        while (!open.empty()) {
            const auto [estimate, c] = open.top();
            open.pop();
            if (c == goal) {
                route->clear();
                for (int32_t at = goal; at != start; at = m_from[size_t(at)])
                    route->emplace_back(Centre(at % kSide), Centre(at / kSide));
                route->emplace_back(Centre(start % kSide), Centre(start / kSide));
                return true;
            }
            const int32_t cost = m_cost[size_t(c)];
            if (estimate - Estimate(c, goal) > cost) continue;  // a stale entry
            const int32_t h = c % kSide, v = c / kSide;
            const int32_t next[4][2] = {{h - 1, v}, {h + 1, v}, {h, v - 1}, {h, v + 1}};
            for (auto [nh, nv] : next) {
                if (nh < 0 || nv < 0 || nh >= kSide || nv >= kSide) continue;
                const int32_t n = nh + nv * kSide;
                if (m_blocked[size_t(n)]) continue;
                int32_t& known = m_cost[size_t(n)];
                if (known >= 0 && known <= cost + 1) continue;
                if (known < 0) m_touched.push_back(n);
                known = cost + 1;
                m_from[size_t(n)] = c;
                open.emplace(cost + 1 + Estimate(n, goal), n);
            }
        }
        return false;
    }

private:
    static int32_t Estimate(int32_t a, int32_t b) { return std::abs(a % kSide - b % kSide) + std::abs(a / kSide - b / kSide); }
    const std::vector<uint8_t>& m_blocked;
    std::vector<int32_t> m_cost, m_from, m_touched;
};

void BM_AStar_Path(benchmark::State& state) {
    const Scene& s = TheScene();
    AStar search(s.blocked);
    std::vector<std::pair<float, float>> route;
    size_t i = 0;
    for (auto _ : state) {
        const auto [from, to] = s.routes[i++ % s.routes.size()];
        if (!search.Find(from, to, &route)) state.SkipWithError("no route");
        benchmark::DoNotOptimize(route.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(BM_MpGrid_Path)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AStar_Path)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    Console_Init();
    Error_Init();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{{"BM_MpGrid_", "BM_AStar_"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    MpGrid_FreeAll();
    Path_FreeAll();
    Error_Shutdown();
    return 0;
}
