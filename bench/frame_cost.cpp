// Frame cost of the real show, off-screen, as the player renders it.
//
// Table mode (default): renders every STEP seconds of the show, first once
// cold (what a viewer's first pass pays, shader compiles on first use
// included), then again warm, each frame timed from before its drawing to
// after Present and glFinish. Prints per part (and for the whole show) the
// warm frames' median, 95th percentile and worst, the filters and overlays
// the part uses, and the cold pass's spikes.
//
// --at T: one frame, every GPU operation of it timed between two glFinish
// calls and labelled with its effect pass, target and pixels.
//
// Usage: bench_frame_cost [--data DIR] [--mode WxH] [--multisample N]
//                         [--step S] [--from T] [--to T] [--repeat K]
//                         [--no-prime] [--csv FILE] [--json]
//        bench_frame_cost --at T [--data DIR] [--mode WxH] [--multisample N]
#include "app/main_loop.h"
#include "app/startup.h"
#include "operation_observer.h"
#include "show_session.h"
#include "win32_ext.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Options {
    std::string data = ZESTRO_DATA_DIR;
    unsigned width = 800, height = 450;
    int multisample = 0;
    double step = 0.25;
    double from = 0;
    double to = -1; // the show's end
    std::string csv;
    int repeat = 1;
    bool prime = true;
    bool json = false;
    bool at = false;
    double atTime = 0;
};

const char* const usage =
    "Usage: bench_frame_cost [--data DIR] [--mode WxH] [--multisample N]\n"
    "                        [--step S] [--from T] [--to T] [--repeat K]\n"
    "                        [--no-prime] [--csv FILE] [--json]\n"
    "       bench_frame_cost --at T [--data DIR] [--mode WxH] [--multisample N]\n"
    "Times the show's frames off-screen: per part (median, 95th percentile, worst,\n"
    "cold first-use spikes), or with --at every GPU operation of the frame at T.\n"
    "--json prints the rows as JSON on stdout (the table then goes to stderr),\n"
    "--csv FILE writes them as CSV. The cpu column is the process's CPU time per\n"
    "frame, all threads together. --repeat K keeps each frame's fastest of K warm\n"
    "renders, for a machine shared with other work. --no-prime leaves out the\n"
    "frame of each look the player draws before the music starts.\n";

double number(const char* text, const char* option) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value)) {
        throw std::runtime_error(std::string("bad number for ") + option + ": " + text);
    }
    return value;
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                throw std::runtime_error(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--data") {
            options.data = next();
        } else if (arg == "--mode") {
            const char* text = next();
            unsigned w = 0, h = 0;
            char tail = 0;
            if (std::sscanf(text, "%ux%u%c", &w, &h, &tail) != 2 || w < 16 || h < 16 || w > 8192 ||
                h > 8192) {
                throw std::runtime_error(std::string("bad --mode (WxH): ") + text);
            }
            options.width = w;
            options.height = h;
        } else if (arg == "--multisample") {
            const double n = number(next(), "--multisample");
            if (n != std::trunc(n) || n < 0 || n > 16 || n == 1) {
                throw std::runtime_error("--multisample takes 0 or 2 to 16");
            }
            options.multisample = static_cast<int>(n);
        } else if (arg == "--step") {
            options.step = number(next(), "--step");
            if (options.step < 0.001) {
                throw std::runtime_error("--step must be at least 0.001");
            }
        } else if (arg == "--from") {
            options.from = number(next(), "--from");
        } else if (arg == "--to") {
            options.to = number(next(), "--to");
        } else if (arg == "--repeat") {
            const double n = number(next(), "--repeat");
            if (n != std::trunc(n) || n < 1 || n > 100) {
                throw std::runtime_error("--repeat takes 1 to 100");
            }
            options.repeat = static_cast<int>(n);
        } else if (arg == "--no-prime") {
            options.prime = false;
        } else if (arg == "--csv") {
            options.csv = next();
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--at") {
            options.at = true;
            options.atTime = number(next(), "--at");
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            std::exit(0);
        } else {
            throw std::runtime_error("unknown argument " + arg);
        }
    }
    return options;
}

// Nearest-rank percentile of sorted values.
double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) {
        return 0;
    }
    auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

struct Stats {
    std::size_t n = 0;
    double median = 0, p95 = 0, worst = 0;
};

Stats stats(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    Stats s;
    s.n = values.size();
    if (!values.empty()) {
        s.median = percentile(values, 50);
        s.p95 = percentile(values, 95);
        s.worst = values.back();
    }
    return s;
}

std::string partName(int part) {
    return part == 0 ? "other" : std::to_string(part);
}

// "3x120 4x40": how often each value occurred.
std::string counts(const std::map<int, int>& values, const char* none) {
    std::string text;
    for (const auto& [value, count] : values) {
        if (!text.empty()) {
            text += ' ';
        }
        text += (value == 0 && none ? std::string(none) : std::to_string(value)) + "x" +
                std::to_string(count);
    }
    return text;
}

// CPU time of every thread of the process, ours and the rasteriser's: how
// much of the machine a frame keeps busy.
double cpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

double timedFrame(ShowSession& show, double seconds, double* cpu = nullptr) {
    glFinish();
    const double cpuStart = cpuMs();
    const auto start = Clock::now();
    show.render(seconds);
    glFinish();
    const double wall = msSince(start);
    if (cpu) {
        *cpu = cpuMs() - cpuStart;
    }
    return wall;
}

struct Sample {
    double time;
    FrameChoice choice;
    double cold, warm, cpu, played;
};

int runTable(ShowSession& show, const Options& options) {
    const double end =
        options.to >= 0 ? std::min(options.to, show.lengthSeconds()) : show.lengthSeconds() - 0.05;
    std::vector<Sample> samples;
    for (long i = 0;; ++i) {
        const double t = options.from + static_cast<double>(i) * options.step;
        if (t > end) {
            break;
        }
        samples.push_back({t, {}, 0, 0, 0, 0});
    }
    if (samples.empty()) {
        throw std::runtime_error("no show time in the range");
    }
    std::fprintf(stderr, "%zu frames at %ux%u, multisampling %d, every %.3g s from %.2f to %.2f\n",
                 samples.size(), options.width, options.height, options.multisample, options.step,
                 samples.front().time, samples.back().time);
    // The player draws one frame of each look before the music starts, so
    // that drivers build their code for it then; the cold pass then shows
    // what first use still costs (or, with --no-prime, all of it).
    if (options.prime) {
        const auto start = std::chrono::steady_clock::now();
        show.prime();
        glFinish();
        std::fprintf(
            stderr, "priming: %.0f ms\n",
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    // The cold pass meets every pass and texture for the first time (after
    // the priming), as a viewer's first run does.
    for (auto& sample : samples) {
        sample.cold = timedFrame(show, sample.time);
        sample.choice = show.choice();
    }
    // On a machine shared with other work, the fastest of a few renders of
    // a frame is its own cost with the least of the others' in it.
    for (int round = 0; round < options.repeat; ++round) {
        for (auto& sample : samples) {
            double cpu = 0;
            const double ms = timedFrame(show, sample.time, &cpu);
            sample.warm = round == 0 ? ms : std::min(sample.warm, ms);
            sample.cpu = round == 0 ? cpu : std::min(sample.cpu, cpu);
        }
    }

    // As the player's loop runs: frame after frame with no wait for the
    // rasteriser between them, so one frame's drawing overlaps the last
    // one's rasterising; each frame counts from the end of the previous
    // Present to the end of its own. This is the rhythm a viewer sees.
    glFinish();
    auto previous = Clock::now();
    for (auto& sample : samples) {
        show.render(sample.time);
        sample.played = msSince(previous);
        previous = Clock::now();
    }
    glFinish();
    std::map<int, std::vector<double>> playedByPart;
    std::vector<double> allPlayed;
    for (const auto& sample : samples) {
        playedByPart[sample.choice.part].push_back(sample.played);
        allPlayed.push_back(sample.played);
    }

    struct Group {
        std::vector<double> times, cpu;
        std::map<int, int> filters, overlays;
        std::map<int, std::vector<double>> byFilter, cpuByFilter;
    };
    std::map<int, Group> groups;
    std::vector<double> all, allCpu;
    for (const auto& sample : samples) {
        Group& group = groups[sample.choice.part];
        group.times.push_back(sample.warm);
        ++group.filters[sample.choice.filter];
        ++group.overlays[sample.choice.overlay];
        group.byFilter[sample.choice.filter].push_back(sample.warm);
        group.cpu.push_back(sample.cpu);
        group.cpuByFilter[sample.choice.filter].push_back(sample.cpu);
        all.push_back(sample.warm);
        allCpu.push_back(sample.cpu);
    }
    struct Row {
        std::string part;
        Stats s;
        double cpu; // median CPU ms of the process per frame
    };
    std::vector<Row> rows;
    // Parts 1..5 first, the green clear last.
    for (int part : {1, 2, 3, 4, 5, 0}) {
        auto found = groups.find(part);
        if (found != groups.end()) {
            rows.push_back(
                {partName(part), stats(found->second.times), stats(found->second.cpu).median});
        }
    }
    rows.push_back({"all", stats(all), stats(allCpu).median});
    // The same frames split by filter ("3/2": part 3 through filter 2), the
    // filter chains differing most in cost.
    std::vector<Row> filterRows;
    for (int part : {1, 2, 3, 4, 5, 0}) {
        auto found = groups.find(part);
        if (found != groups.end()) {
            for (const auto& [filter, times] : found->second.byFilter) {
                filterRows.push_back({partName(part) + "/" + std::to_string(filter), stats(times),
                                      stats(found->second.cpuByFilter[filter]).median});
            }
        }
    }

    std::FILE* out = options.json ? stderr : stdout;
    std::fprintf(out, "\nwarm frames, ms (%ux%u, multisampling %d%s)\n", options.width,
                 options.height, options.multisample,
                 options.repeat > 1 ? (", fastest of " + std::to_string(options.repeat)).c_str()
                                    : "");
    std::fprintf(out, "%-6s %6s %8s %8s %8s %8s  %-24s %s\n", "part", "frames", "median", "p95",
                 "worst", "cpu", "filters", "overlays");
    for (const auto& row : rows) {
        std::string filters, overlays;
        if (row.part != "all") {
            const Group& group = groups[row.part == "other" ? 0 : std::stoi(row.part)];
            filters = counts(group.filters, nullptr);
            overlays = counts(group.overlays, "none");
        }
        std::fprintf(out, "%-6s %6zu %8.2f %8.2f %8.2f %8.2f  %-24s %s\n", row.part.c_str(),
                     row.s.n, row.s.median, row.s.p95, row.s.worst, row.cpu, filters.c_str(),
                     overlays.c_str());
    }

    std::fprintf(out, "\nplayed frames, ms (back to back, as the player presents them)\n");
    std::fprintf(out, "%-6s %6s %8s %8s %8s\n", "part", "frames", "median", "p95", "worst");
    for (int part : {1, 2, 3, 4, 5, 0}) {
        auto found = playedByPart.find(part);
        if (found != playedByPart.end()) {
            const Stats st = stats(found->second);
            std::fprintf(out, "%-6s %6zu %8.2f %8.2f %8.2f\n", partName(part).c_str(), st.n,
                         st.median, st.p95, st.worst);
        }
    }
    const Stats playedAll = stats(allPlayed);
    std::fprintf(out, "%-6s %6zu %8.2f %8.2f %8.2f\n", "all", playedAll.n, playedAll.median,
                 playedAll.p95, playedAll.worst);

    std::fprintf(out, "\nby part/filter\n");
    std::fprintf(out, "%-6s %6s %8s %8s %8s %8s\n", "part", "frames", "median", "p95", "worst",
                 "cpu");
    for (const auto& row : filterRows) {
        std::fprintf(out, "%-6s %6zu %8.2f %8.2f %8.2f %8.2f\n", row.part.c_str(), row.s.n,
                     row.s.median, row.s.p95, row.s.worst, row.cpu);
    }
    rows.insert(rows.end(), filterRows.begin(), filterRows.end());

    // Cold frames: the worst, and the largest excess over the same frame warm
    // (a first-use spike rather than a heavy frame).
    std::vector<double> cold;
    const Sample* worstCold = &samples.front();
    std::vector<const Sample*> byExcess;
    for (const auto& sample : samples) {
        cold.push_back(sample.cold);
        if (sample.cold > worstCold->cold) {
            worstCold = &sample;
        }
        byExcess.push_back(&sample);
    }
    std::sort(byExcess.begin(), byExcess.end(), [](const Sample* a, const Sample* b) {
        return a->cold - a->warm > b->cold - b->warm;
    });
    const Stats coldStats = stats(cold);
    std::fprintf(out, "\ncold pass: median %.2f  p95 %.2f  worst %.2f ms at %.2f s (part %s)\n",
                 coldStats.median, coldStats.p95, coldStats.worst, worstCold->time,
                 partName(worstCold->choice.part).c_str());
    std::fprintf(out, "largest first-use spikes (cold - warm):\n");
    for (std::size_t i = 0; i < std::min<std::size_t>(5, byExcess.size()); ++i) {
        const Sample& s = *byExcess[i];
        std::fprintf(out, "  %8.2f s  part %-5s filter %d overlay %d  cold %8.2f  warm %6.2f ms\n",
                     s.time, partName(s.choice.part).c_str(), s.choice.filter, s.choice.overlay,
                     s.cold, s.warm);
    }

    if (!options.csv.empty()) {
        std::ofstream csv(options.csv);
        csv << "part,n,median_ms,p95_ms,worst_ms,cpu_median_ms\n";
        char line[160];
        for (const auto& row : rows) {
            std::snprintf(line, sizeof line, "%s,%zu,%.3f,%.3f,%.3f,%.3f\n", row.part.c_str(),
                          row.s.n, row.s.median, row.s.p95, row.s.worst, row.cpu);
            csv << line;
        }
        std::snprintf(line, sizeof line, "cold,%zu,%.3f,%.3f,%.3f,\n", coldStats.n,
                      coldStats.median, coldStats.p95, coldStats.worst);
        csv << line;
        if (!csv) {
            throw std::runtime_error("cannot write " + options.csv);
        }
    }
    if (options.json) {
        std::printf("{\"mode\": \"%ux%u\", \"multisample\": %d, \"step\": %g, \"rows\": [\n",
                    options.width, options.height, options.multisample, options.step);
        for (const auto& row : rows) {
            std::printf("  {\"part\": \"%s\", \"n\": %zu, \"median\": %.3f, \"p95\": %.3f, "
                        "\"worst\": %.3f, \"cpu_median\": %.3f},\n",
                        row.part.c_str(), row.s.n, row.s.median, row.s.p95, row.s.worst, row.cpu);
        }
        std::printf("  {\"part\": \"cold\", \"n\": %zu, \"median\": %.3f, \"p95\": %.3f, "
                    "\"worst\": %.3f, \"worst_at\": %.3f}\n]}\n",
                    coldStats.n, coldStats.median, coldStats.p95, coldStats.worst, worstCold->time);
    }
    return 0;
}

// Times each device operation between two glFinish calls and counts the
// samples its draws let through.
class Profiler final : public d3d9::OperationObserver {
  public:
    struct Entry {
        std::string label; // "effect:pass", or the operation outside a pass
        const char* operation;
        unsigned width, height, samples;
        std::uint64_t pixels;
        long long covered; // samples passed (draws), -1 when not counted
        unsigned primitives;
        double ms;
    };

    Profiler() { glGenQueries(1, &query_); }
    ~Profiler() { glDeleteQueries(1, &query_); }
    Profiler(const Profiler&) = delete;
    Profiler& operator=(const Profiler&) = delete;

    void before(const d3d9::OperationInfo& info) override {
        glFinish();
        if (info.operation == d3d9::Operation::Draw) {
            glBeginQuery(GL_SAMPLES_PASSED, query_);
        }
        start_ = Clock::now();
    }

    void after(const d3d9::OperationInfo& info) override {
        glFinish();
        const double ms = msSince(start_);
        long long covered = -1;
        if (info.operation == d3d9::Operation::Draw) {
            glEndQuery(GL_SAMPLES_PASSED);
            GLuint64 passed = 0;
            glGetQueryObjectui64v(query_, GL_QUERY_RESULT, &passed);
            covered = static_cast<long long>(passed);
        }
        add(label(info), name(info.operation), info.targetWidth, info.targetHeight, info.samples,
            info.pixels, covered, info.primitives, ms);
    }

    void add(std::string label, const char* operation, unsigned width, unsigned height,
             unsigned samples, std::uint64_t pixels, long long covered, unsigned primitives,
             double ms) {
        entries_.push_back(
            {std::move(label), operation, width, height, samples, pixels, covered, primitives, ms});
    }

    const std::vector<Entry>& entries() const { return entries_; }
    void clear() { entries_.clear(); }

  private:
    static const char* name(d3d9::Operation operation) {
        switch (operation) {
        case d3d9::Operation::Clear:
            return "clear";
        case d3d9::Operation::Draw:
            return "draw";
        case d3d9::Operation::StretchRect:
            return "stretch";
        }
        return "?";
    }

    static std::string label(const d3d9::OperationInfo& info) {
        if (info.operation != d3d9::Operation::Draw || !info.effect) {
            return name(info.operation);
        }
        return std::string(info.effect) + ":" + std::to_string(info.pass);
    }

    GLuint query_ = 0;
    Clock::time_point start_;
    std::vector<Entry> entries_;
};

int runAt(ShowSession& show, const Options& options) {
    const double t = options.atTime;
    std::vector<double> plain;
    for (int i = 0; i < 6; ++i) {
        const double ms = timedFrame(show, t);
        if (i >= 2) { // the first ones compile and upload
            plain.push_back(ms);
        }
    }
    const FrameChoice choice = show.choice();
    const Stats plainStats = stats(plain);

    Profiler profiler;
    // The driver builds other shader variants while a sample count runs, so
    // the first profiled frame is left out; of the others each operation's
    // fastest time is kept, the one least disturbed by other programs.
    std::vector<Profiler::Entry> best;
    double frameMs = 0, presentMs = 0;
    for (int i = 0; i < 5; ++i) {
        profiler.clear();
        glFinish();
        const auto frameStart = Clock::now();
        d3d9::setOperationObserver(&profiler);
        show.draw(t);
        d3d9::setOperationObserver(nullptr);
        // Present's copy to the window (and the swap), timed from outside
        // the device: the layer's operations stop at the back buffer.
        glFinish();
        const auto presentStart = Clock::now();
        device->Present(NULL, NULL, NULL, NULL);
        glFinish();
        const double present = msSince(presentStart);
        const double frame = msSince(frameStart);
        const auto& entries = profiler.entries();
        if (i == 0) {
            continue;
        }
        if (best.size() != entries.size()) {
            best = entries;
            frameMs = frame;
            presentMs = present;
        } else {
            for (std::size_t j = 0; j < best.size(); ++j) {
                best[j].ms = std::min(best[j].ms, entries[j].ms);
            }
            frameMs = std::min(frameMs, frame);
            presentMs = std::min(presentMs, present);
        }
    }
    best.push_back({"present", "present", options.width, options.height,
                    static_cast<unsigned>(options.multisample),
                    std::uint64_t{options.width} * options.height, -1, 0, presentMs});

    std::printf("frame at %.3f s: part %s, filter %d, overlay %d (%ux%u, multisampling %d)\n", t,
                partName(choice.part).c_str(), choice.filter, choice.overlay, options.width,
                options.height, options.multisample);
    std::printf("%3s %-8s %-16s %-12s %9s %9s %7s %8s\n", "#", "op", "effect:pass", "target",
                "pixels", "covered", "prims", "ms");
    double sum = 0;
    for (std::size_t i = 0; i < best.size(); ++i) {
        const auto& e = best[i];
        std::string target = std::to_string(e.width) + "x" + std::to_string(e.height);
        if (e.samples > 0) {
            target += "x" + std::to_string(e.samples);
        }
        // Samples passed per pixel of the target: overdraw above 1.
        std::string covered = "-";
        if (e.covered >= 0) {
            covered = std::to_string(e.covered / std::max(1u, e.samples));
        }
        std::printf("%3zu %-8s %-16s %-12s %9llu %9s %7u %8.3f\n", i + 1, e.operation,
                    e.label.c_str(), target.c_str(), static_cast<unsigned long long>(e.pixels),
                    covered.c_str(), e.primitives, e.ms);
        sum += e.ms;
    }
    std::printf("fastest of 4 per operation. sum of operations %.2f ms; profiled frame (fastest) "
                "%.2f ms, the rest being the CPU between them; the same frame unprofiled: median "
                "%.2f ms, worst %.2f of %zu\n",
                sum, frameMs, plainStats.median, plainStats.worst, plainStats.n);

    struct Total {
        int count = 0;
        double ms = 0;
        std::uint64_t pixels = 0;
    };
    std::map<std::string, Total> totals;
    for (const auto& e : best) {
        Total& total = totals[e.label];
        ++total.count;
        total.ms += e.ms;
        total.pixels += e.pixels;
    }
    std::vector<std::pair<std::string, Total>> sorted(totals.begin(), totals.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.second.ms > b.second.ms; });
    std::printf("\nby effect pass:\n%-16s %5s %9s %6s %12s\n", "effect:pass", "ops", "ms", "share",
                "target px");
    for (const auto& [label, total] : sorted) {
        std::printf("%-16s %5d %9.3f %5.1f%% %12llu\n", label.c_str(), total.count, total.ms,
                    sum > 0 ? 100.0 * total.ms / sum : 0.0,
                    static_cast<unsigned long long>(total.pixels));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = parse(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_frame_cost: %s\n%s", error.what(), usage);
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    win32::setMessageBoxesBlocking(false);
    try {
        std::filesystem::current_path(options.data);
        ShowSession show(options.width, options.height,
                         static_cast<D3DMULTISAMPLE_TYPE>(options.multisample));
        return options.at ? runAt(show, options) : runTable(show, options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_frame_cost: %s\n", error.what());
        return 1;
    }
}
