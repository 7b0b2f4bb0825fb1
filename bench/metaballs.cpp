// The metaball engine's per-frame build (ball motion, surface following
// into the vertex and index memory) for both instances, against a full
// marching-cubes scan of all 31 x 31 x 31 cells of the same field, over the
// same sweep of motion-clock values. After the runs a summary gives the
// time ratio and the triangle counts, both measured in this run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "metaballs/metaballs.h"
#include "metaballs/polygonizer.h"

namespace {

constexpr int kSweepFrames = 64;

// One metaball setup and the length of the motion-clock span its sweep covers. The name is also
// the suffix of the benchmark names that the summary looks up.
struct InstanceSpec {
    const char* name;
    MetaballParams params;
    float windowSeconds;
};

const InstanceSpec kInstances[2] = {
    {"I", kMetaballsOneParams, 16.0f},
    {"II", kMetaballsTwoParams, 11.0f},
};

// Buffers laid out like the engine's locked vertex and index buffers.
struct Buffers {
    // Sized for the largest surface, so one set serves every frame of a sweep. The destructor
    // frees the work memory, so pass this by reference: a copy would destroy the same work a
    // second time.
    std::vector<uint8_t> vertices = std::vector<uint8_t>(kMaxSurfaceVertices * kSurfaceVertexSize);
    std::vector<uint16_t> indices = std::vector<uint16_t>(kMaxSurfaceIndices);
    MetaballWork* work = CreateMetaballWork();
    ~Buffers() { DestroyMetaballWork(work); }
};

struct SweepTotals {
    uint64_t triangles = 0;
    uint64_t cells = 0;
    uint64_t vertices = 0;
};

// Builds the surface for 64 clock values with either method. Both get the same balls, term,
// threshold and output memory, so the times and counts compare directly.
SweepTotals RunSweep(const InstanceSpec& inst, bool fullScan, Buffers& b) {
    SweepTotals totals;
    const SurfaceTarget target{b.vertices.data(), b.indices.data(), nullptr};
    for (int f = 0; f < kSweepFrames; ++f) {
        const float tb =
            kMotionClockStart + inst.windowSeconds * static_cast<float>(f) / kSweepFrames;
        Ball balls[kMaxBalls];
        PlaceBalls(tb, inst.params.ballCount, balls);
        const SurfaceStats s = fullScan
                                   ? ScanFullLattice(inst.params.term, inst.params.threshold, balls,
                                                     inst.params.ballCount, b.work, target)
                                   : BuildSurface(inst.params.term, inst.params.threshold, balls,
                                                  inst.params.ballCount, b.work, target);
        totals.triangles += s.indexCount / 3;
        totals.cells += s.cellCount;
        totals.vertices += s.vertexCount;
        // Nothing here reads the indices, so this keeps the compiler from treating the build's
        // output as unused.
        benchmark::DoNotOptimize(b.indices.data());
    }
    return totals;
}

// The buffers are allocated before the timed loop. Totals are replaced, not added up, in each
// iteration, so the counters describe one sweep however many iterations the library runs.
void Sweep(benchmark::State& state, int instance, bool fullScan) {
    Buffers buffers;
    SweepTotals totals;
    for (auto _ : state) totals = RunSweep(kInstances[instance], fullScan, buffers);
    state.counters["frames"] = kSweepFrames;
    // RatioReporter finds this counter and cells_per_frame by name, so a rename must be made there
    // too.
    state.counters["tris_per_frame"] = static_cast<double>(totals.triangles) / kSweepFrames;
    state.counters["cells_per_frame"] = static_cast<double>(totals.cells) / kSweepFrames;
    state.counters["verts_per_frame"] = static_cast<double>(totals.vertices) / kSweepFrames;
    // An item is one frame, so the reported items per second are frames per second.
    state.SetItemsProcessed(state.iterations() * kSweepFrames);
}

// The function names become the benchmark names, and Finalize rebuilds them from a prefix plus "I"
// or "II". Renaming one drops its figures from the summary.
void BM_EngineFrame_I(benchmark::State& s) { Sweep(s, 0, false); }
void BM_FullScan_I(benchmark::State& s) { Sweep(s, 0, true); }
void BM_EngineFrame_II(benchmark::State& s) { Sweep(s, 1, false); }
void BM_FullScan_II(benchmark::State& s) { Sweep(s, 1, true); }
BENCHMARK(BM_EngineFrame_I)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScan_I)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineFrame_II)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScan_II)->Unit(benchmark::kMillisecond);

// Prints the usual table, then the full-scan / engine ratio per instance.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The library hands over results in groups as benchmarks finish, so the figures are kept in
    // entries_ until Finalize can pair them.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // Skips aggregates such as mean and median. With repetitions, each run overwrites the
            // entry and the last one stays.
            if (r.run_type != Run::RT_Iteration) continue;
            Entry& e = entries_[r.benchmark_name()];
            // The value comes in the benchmark's own time unit; it is milliseconds only because
            // all four are registered with kMillisecond.
            e.perSweep = r.GetAdjustedRealTime();
            const auto t = r.counters.find("tris_per_frame");
            if (t != r.counters.end()) e.triangles = t->second.value;
            const auto c = r.counters.find("cells_per_frame");
            if (c != r.counters.end()) e.cells = c->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nper frame, %d motion-clock values over each window:\n", kSweepFrames);
        for (const char* inst : {"I", "II"}) {
            const Entry& follow = entries_[std::string("BM_EngineFrame_") + inst];
            const Entry& scan = entries_[std::string("BM_FullScan_") + inst];
            // A benchmark that was filtered out gets a zero entry from the lookup above. Without
            // an engine time there is nothing to divide by, so the instance is left out.
            if (follow.perSweep <= 0.0) continue;
            // Times are divided by 64 to give a frame: a 6.4 ms sweep prints as 0.100 ms. The
            // ratio needs no such step, as both sweeps cover the same frames.
            std::printf(
                "  instance %-2s  engine %.3f ms, full scan %.3f ms, full scan / engine = %.2fx; "
                "triangles %.1f vs %.1f, cells %.1f vs %.1f\n",
                inst, follow.perSweep / kSweepFrames, scan.perSweep / kSweepFrames,
                scan.perSweep / follow.perSweep, follow.triangles, scan.triangles, follow.cells,
                scan.cells);
        }
    }

private:
    struct Entry {
        double perSweep = 0.0;  // milliseconds per sweep
        double triangles = 0.0;
        double cells = 0.0;
    };
    std::map<std::string, Entry> entries_;
};

}  // namespace

// Written out in place of the library's stock main so that RatioReporter can be passed in.
// Initialize removes the flags it knows from argv, so whatever is left is reported as unrecognised
// and ends the program with 1.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
