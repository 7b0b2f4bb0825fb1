// The run's state: every module's record is in the run-state table, a reset
// puts every one of them back, the records a module holds are let go by its
// cleanup, and no writable variable of the engine escapes the table.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/demo_state.h"
#include "app/messages.h"
#include "app/play_loop.h"
#include "app/player.h"
#include "app/run_state.h"
#include "app/show.h"
#include "tools/capture/capture_session.h"

namespace {

// The name a symbol's variable goes by: its last scope part, so that
// "(anonymous namespace)::gComets" and "gl_count::gTotals" give "gComets"
// and "gTotals", and "(anonymous namespace)::Tables()::tables" gives "tables".
std::string VariableName(const std::string& symbol) {
    const size_t colon = symbol.rfind("::");
    return colon == std::string::npos ? symbol : symbol.substr(colon + 2);
}

// Every writable data object the static library defines, as objdump names
// it, with the library it came from: variables in .bss, .data and their
// relocated variants, never the read-only .data.rel.ro.
std::map<std::string, std::string> WritableObjects(const std::string& library) {
    std::map<std::string, std::string> found;
    const std::string command = "objdump -t -C '" + library + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return found;
    // address, seven flag columns, section, size, name
    const std::regex line(R"(^[0-9a-f]+ (.{7}) (\S+)\s+[0-9a-f]+ (.+)$)");
    const std::regex writable(R"(^\.(t?bss|t?data)(\.rel(\.local)?)?(\..*)?$)");
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string text(buffer);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        std::smatch m;
        if (!std::regex_match(text, m, line)) continue;
        const std::string flags = m[1], section = m[2], symbol = m[3];
        if (flags.find('O') == std::string::npos) continue;
        if (section.rfind(".data.rel.ro", 0) == 0 || !std::regex_match(section, writable)) continue;
        // Compiler and sanitizer bookkeeping, not variables of ours.
        if (symbol.rfind("guard variable for", 0) == 0 || symbol[0] == '_' || symbol[0] == '.')
            continue;
        found[symbol] = library;
    }
    ::pclose(pipe);
    return found;
}

// The show's records and the controller's: the show interface's, and those
// of the front ends' loop above it.
std::vector<const StateRecord*> AllRecords() {
    std::vector<const StateRecord*> records = RunStateRecords();
    for (const StateRecord* r : ShowControlRecords()) records.push_back(r);
    for (const StateRecord* r : {&kPlayerRecord, &kPlayLoopRecord, &kMessagesRecord})
        records.push_back(r);
    return records;
}

std::set<std::string> KnownNames() {
    std::set<std::string> names;
    for (const StateRecord* r : AllRecords()) names.insert(r->name);
    for (const ProcessState& p : ProcessStates()) names.insert(p.name);
    return names;
}

// A capture run that stops at the first frame reaching `t` (nothing drawn
// but loading), ended through the demo's own shutdown sequence.
void RunUntil(float t) {
    CaptureSettings settings{.fps = 60, .dataRoot = VELLORAN_TEST_DATA_DIR};
    settings.drawLoading = false;
    settings.drawFrame = [](float) { return false; };
    RunCapture(settings, [&](const PresentedFrame& f) {
        return !f.loading && f.demoTime >= t ? SinkAnswer::Stop : SinkAnswer::Continue;
    });
}

}  // namespace

// Every writable file-scope variable of the engine's libraries is a record
// of the table or is named as the process's; a variable added outside a
// record fails here, naming itself and its library.
TEST(RunState, EveryWritableVariableOfTheEngineIsARecordOrTheProcesss) {
    const std::set<std::string> known = KnownNames();
    std::stringstream libraries(VELLORAN_ENGINE_LIBRARIES);
    std::string library;
    std::set<std::string> seen;
    size_t objects = 0;
    while (std::getline(libraries, library, '|')) {
        for (const auto& [symbol, from] : WritableObjects(library)) {
            ++objects;
            const std::string name = VariableName(symbol);
            seen.insert(name);
            EXPECT_TRUE(known.count(name) == 1)
                << symbol << " in " << from
                << " is state outside the run-state table (app/run_state.cpp)";
        }
    }
    ASSERT_GT(objects, 20u) << "objdump found no variables: is it installed?";
    // And the tables name variables that exist.
    for (const StateRecord* r : AllRecords())
        EXPECT_TRUE(seen.count(r->name) == 1) << r->name << " is not a variable of the engine";
}

namespace {

// The writable variables of a WebAssembly object file: its data segments
// named ".bss.NAME" or ".data.NAME" (each variable has a segment of its own),
// as llvm-readobj lists them, demangled.
std::vector<std::string> WasmWritableObjects(const std::string& object) {
    std::vector<std::string> found;
    // Debian's emscripten comes with LLVM 14's tools, not always the unversioned names.
    const std::string command =
        "$(command -v llvm-readobj || command -v llvm-readobj-14) --sections --section-details '" +
        object + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return found;
    const std::regex segment(R"(^\s*Name: \.(t?bss|t?data)\.(.+)$)");
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string text(buffer);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        std::smatch m;
        if (!std::regex_match(text, m, segment)) continue;
        const std::string mangled = m[2];
        int status = 0;
        char* plain = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
        std::string symbol = status == 0 && plain ? plain : mangled;
        std::free(plain);
        // Compiler bookkeeping, not variables of ours.
        if (symbol.rfind("guard variable for", 0) == 0 || symbol.rfind("vtable for", 0) == 0 ||
            symbol.rfind("typeinfo", 0) == 0 || symbol[0] == '_' || symbol[0] == '.')
            continue;
        found.push_back(symbol);
    }
    ::pclose(pipe);
    return found;
}

}  // namespace

// The same of the browser build: its platform layer (platform/web/), the
// page's entry point and the engine as compiled for it. make test-web builds
// it and runs this with VELLORAN_WEB_OBJECTS naming its build folder.
TEST(RunState, EveryWritableVariableOfTheBrowserBuildIsARecordOrTheProcesss) {
    const char* folder = std::getenv("VELLORAN_WEB_OBJECTS");
    if (!folder) GTEST_SKIP() << "make test-web checks the browser build's objects";
    const std::set<std::string> known = KnownNames();
    size_t objects = 0, variables = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        if (entry.path().extension() != ".o" || path.find("picture-digest") != std::string::npos)
            continue;
        ++objects;
        for (const std::string& symbol : WasmWritableObjects(path)) {
            ++variables;
            EXPECT_TRUE(known.count(VariableName(symbol)) == 1)
                << symbol << " in " << path
                << " is state outside the run-state table (app/run_state.cpp)";
        }
    }
    ASSERT_GT(objects, 50u) << "no objects of the browser build in " << folder;
    ASSERT_GT(variables, 20u) << "llvm-readobj found no variables: is it installed?";
}

TEST(RunState, RecordNamesAreUniqueAndEveryKindIsThere) {
    std::set<std::string> names;
    size_t run = 0, held = 0;
    for (const StateRecord* r : AllRecords())
        EXPECT_TRUE(names.insert(r->name).second) << r->name << " twice";
    // The show's table holds the show's records alone; the controller's are
    // never part of a snapshot.
    for (const StateRecord* r : RunStateRecords()) {
        EXPECT_NE(r->kind, RecordKind::Control) << r->name;
        (r->kind == RecordKind::Run ? run : held) += 1;
    }
    const std::vector<const StateRecord*> show = RunStateRecords();
    for (const StateRecord* r : AllRecords()) {
        if (std::find(show.begin(), show.end(), r) == show.end()) {
            EXPECT_EQ(r->kind, RecordKind::Control) << r->name;
        }
    }
    EXPECT_GT(run, 10u);
    EXPECT_GT(held, 10u);
}

// A run changes the run records; its shutdown lets go of everything held;
// a reset puts every record back to its default.
TEST(RunState, ShutdownLetsGoOfHeldRecordsAndAResetRestoresEveryRecord) {
    RunUntil(160.0f);  // into the comet trails: most scenes have run
    std::vector<std::string> moved;
    for (const StateRecord* r : RunStateRecords()) {
        if (r->kind != RecordKind::Run) {
            EXPECT_TRUE(r->atDefault()) << r->name << " still holds something after the shutdown";
        } else if (!r->atDefault()) {
            moved.push_back(r->name);
        }
    }
    // The run's control (the show interface, loading, the snapshots) is let go too.
    for (const StateRecord* r : ShowControlRecords())
        EXPECT_TRUE(r->atDefault()) << r->name << " still holds something after the shutdown";
    // The clock, the timeline, the random sequence and the drifting scenes moved.
    for (const char* name : {"gFrameClock", "gTimeline", "gRandom", "gTunnelRun", "gComets"})
        EXPECT_NE(std::find(moved.begin(), moved.end(), name), moved.end()) << name;

    ResetRunState();
    for (const StateRecord* r : RunStateRecords())
        EXPECT_TRUE(r->atDefault()) << r->name << " is not at its default after a reset";
    EXPECT_EQ(DemoTime(), 0.0f);
}

// A snapshot copies each run record; unchanged copies are shared with the
// snapshot before, and a restore puts the copies back.
TEST(RunState, SnapshotCopiesRunRecordsAndSharesUnchangedOnes) {
    ResetRunState();
    SetDemoTime(12.5f);
    const RunSnapshot first = SaveRunState(nullptr);
    const std::vector<const StateRecord*> records = RunStateRecords();
    ASSERT_EQ(first.records.size(), records.size());
    size_t timeline = records.size();
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(first.records[i] != nullptr, records[i]->kind == RecordKind::Run)
            << records[i]->name;
        if (std::string(records[i]->name) == "gTimeline") timeline = i;
    }
    ASSERT_LT(timeline, records.size());

    SetDemoTime(13.0f);
    const RunSnapshot second = SaveRunState(&first);
    for (size_t i = 0; i < records.size(); ++i) {
        if (!first.records[i]) continue;
        // Only the timeline changed: every other copy is the same object.
        EXPECT_EQ(first.records[i] == second.records[i], i != timeline) << records[i]->name;
    }
    EXPECT_LT(second.bytes, first.bytes);

    // Restoring goes back to 12.5 s (no device: only the records).
    for (size_t i = 0; i < records.size(); ++i)
        if (first.records[i]) records[i]->restore(first.records[i].get());
    EXPECT_EQ(DemoTime(), 12.5f);
    ResetRunState();
}
