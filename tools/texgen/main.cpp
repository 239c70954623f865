// texgen: writes the show's pictures (PNG) into a data tree. The output
// depends only on this program and the font file, so every run writes the
// same bytes.
#include "pictures.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace texgen {

// Pairs each output path, relative to the --out tree, with its PNG channel count and drawing
// function. The function-local static is built once, on first use, and C++ makes that
// initialisation safe across threads. Entry order sets the order in which workers claim pictures,
// verbose lines print and contact-sheet tiles appear.
const std::vector<Picture>& allPictures() {
    static const std::vector<Picture> pictures = {
        {"vellumir/textures/font.png", 4, makeFont},
        {"vellumir/textures/test.png", 3, makeTest},
        {"vellumir/textures/linjer.png", 3, makeLines},
        {"vellumir/textures/lightmap.png", 3, makeLightMap},
        {"vellumir/textures/patt1.png", 3, makePattern1},
        {"vellumir/textures/gradient.png", 3, makeGradient},
        {"vellumir/textures/patt2.png", 3, makePattern2},
        {"vellumir/textures/patt3.png", 3, makePattern3},
        {"vellumir/textures/grad2.png", 3, makeGradient2},
        {"vellumir/textures/grad4.png", 3, makeGradient4},
        {"vellumir/meshes/base1.png", 3, makeSkin1},
        {"vellumir/meshes/base2.png", 3, makeSkin2},
        {"vellumir/meshes/base3.png", 3, makeSkin3},
        {"vellumir/meshes/base4.png", 3, makeSkin4},
        {"vellumir/textures/logoen.png", 4, makeLogo},
        {"vellumir/textures/pelmora2.png", 4, makeCreditPelmora},
        {"vellumir/textures/bluefilter.png", 4, makeBlueFilter},
        {"vellumir/textures/mirvoke.png", 4, makeCreditMirvoke},
        {"vellumir/textures/orvek.png", 4, makeCreditOrvek},
        {"vellumir/textures/corvanel.png", 4, makeCreditCorvanel},
        {"vellumir/textures/of.png", 4, makeCreditOf},
        {"vellumir/textures/smile.png", 4, makeSmile},
        {"vellumir/setup/picture.png", 3, makeDialogPicture},
    };
    return pictures;
}

namespace {

// Every picture shrunk into a labelled tile, transparent parts over a
// chequerboard: one PNG to look the whole set over.
Image contactSheet(const std::vector<std::pair<std::string, Image>>& made, const Font& font) {
    // Example: 23 pictures need (23 + 5) / 6 = 4 rows, making a sheet 6 * 248 + 8 = 1496 wide and
    // 4 * 270 + 8 = 1088 high.
    constexpr int tile = 240, label = 22, gap = 8, columns = 6;
    const int rows = static_cast<int>((made.size() + columns - 1) / columns);
    Image sheet(columns * (tile + gap) + gap, rows * (tile + label + gap) + gap, rgb(40, 40, 44));
    for (std::size_t i = 0; i < made.size(); ++i) {
        const Image& picture = made[i].second;
        const int ox = gap + static_cast<int>(i % columns) * (tile + gap);
        const int oy = gap + static_cast<int>(i / columns) * (tile + label + gap);
        // The longer side fills the tile: a 1024 x 512 picture gets scale 0.234 and a 240 x 120
        // thumbnail, while a smaller picture is enlarged.
        const float scale =
            std::min(static_cast<float>(tile) / static_cast<float>(picture.width()),
                     static_cast<float>(tile) / static_cast<float>(picture.height()));
        const int tw = static_cast<int>(static_cast<float>(picture.width()) * scale);
        const int th = static_cast<int>(static_cast<float>(picture.height()) * scale);
        for (int y = 0; y < th; ++y) {
            for (int x = 0; x < tw; ++x) {
                // Average the source pixels that fall into this one.
                const int x0 = static_cast<int>(static_cast<float>(x) / scale);
                const int y0 = static_cast<int>(static_cast<float>(y) / scale);
                const int x1 =
                    std::max(x0 + 1, static_cast<int>(static_cast<float>(x + 1) / scale));
                const int y1 =
                    std::max(y0 + 1, static_cast<int>(static_cast<float>(y + 1) / scale));
                float sum[4] = {0, 0, 0, 0};
                for (int sy = y0; sy < std::min(y1, picture.height()); ++sy) {
                    for (int sx = x0; sx < std::min(x1, picture.width()); ++sx) {
                        const float* p = picture.at(sx, sy);
                        // Colour is weighted by alpha so transparent pixels do not tint the
                        // average; dividing by the alpha sum later undoes the weighting.
                        sum[0] += p[0] * p[3];
                        sum[1] += p[1] * p[3];
                        sum[2] += p[2] * p[3];
                        sum[3] += p[3];
                    }
                }
                // Counts the same clipped span the loops visited, so sum[3] / n is the block's
                // mean coverage.
                const float n = static_cast<float>((std::min(x1, picture.width()) - x0) *
                                                   (std::min(y1, picture.height()) - y0));
                const bool light = ((x / 12) + (y / 12)) % 2 == 0;
                const Colour checker = light ? rgb(70, 70, 70) : rgb(36, 36, 36);
                sheet.set(ox + x, oy + y, checker);
                // A fully transparent block keeps just the chequerboard, which also avoids
                // dividing by a zero alpha sum.
                if (sum[3] > 0.0f) {
                    sheet.over(ox + x, oy + y, {sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3]},
                               sum[3] / n);
                }
            }
        }
        // The label is the file name after the last slash plus the size; with no slash, rfind's
        // npos + 1 wraps to 0 and the whole path is used.
        const std::string name = made[i].first.substr(made[i].first.rfind('/') + 1) + " " +
                                 std::to_string(picture.width()) + "x" +
                                 std::to_string(picture.height());
        const TextLine text = font.line(name, 16.0f);
        for (int y = 0; y < text.mask.height(); ++y) {
            for (int x = 0; x < text.mask.width(); ++x) {
                // The label starts two rows under the thumbnail and is clipped only at the right
                // and bottom, since ox and oy are never negative.
                const int tx = ox + x, ty = oy + th + 2 + y;
                if (tx < sheet.width() && ty < sheet.height()) {
                    sheet.over(tx, ty, rgb(230, 230, 230), text.mask.get(x, y));
                }
            }
        }
    }
    return sheet;
}

// A picture over a dark chequerboard, to look at its transparent parts.
Image flattened(const Image& picture) {
    Image result(picture.width(), picture.height());
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const bool light = ((x / 16) + (y / 16)) % 2 == 0;
            result.set(x, y, light ? rgb(70, 70, 70) : rgb(36, 36, 36));
            result.over(x, y, picture.colour(x, y), picture.at(x, y)[3]);
        }
    }
    return result;
}

void printUsage() {
    std::printf("Usage: texgen --out DIR [--sheet FILE.png] [--flat DIR] [--verbose]\n"
                "              [--jobs N] [--font FILE.ttf]\n"
                "Writes the show's pictures as PNG files under DIR, at their paths in the\n"
                "data tree. The same font gives the same bytes on every run.\n"
                "\n"
                "  --out DIR         the data tree to write into (required)\n"
                "  --sheet FILE      also write a contact sheet of every picture\n"
                "  --flat DIR        also write every picture over a chequerboard, opaque\n"
                "  --verbose         print each picture's size and drawing time\n"
                "  --jobs N          pictures drawn at once (default: up to 2)\n"
                "  --font FILE       the TrueType font for lettering\n"
                "                    (default %s)\n"
                "  --help            show this text\n",
                defaultFontPath);
}

} // namespace

} // namespace texgen

int main(int argc, char** argv) {
    using namespace texgen;
    std::string out, sheet, flat, fontPath = defaultFontPath;
    bool verbose = false;
    // hardware_concurrency may report 0, so the default is clamped to between 1 and 2 threads.
    unsigned jobs = std::clamp(std::thread::hardware_concurrency(), 1u, 2u);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument by advancing i; a missing value exits with status 2, as other
        // usage errors do.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "texgen: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--out") {
            out = value();
        } else if (arg == "--sheet") {
            sheet = value();
        } else if (arg == "--flat") {
            flat = value();
        } else if (arg == "--font") {
            fontPath = value();
        } else if (arg == "--jobs") {
            // atoi gives 0 for text that is not a number, which the clamp turns into 1; any count
            // lands in 1 to 64.
            jobs = static_cast<unsigned>(std::clamp(std::atoi(value().c_str()), 1, 64));
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--help") {
            printUsage();
            return 0;
        } else {
            std::fprintf(stderr, "texgen: unknown option %s\n", arg.c_str());
            printUsage();
            return 2;
        }
    }
    if (out.empty()) {
        printUsage();
        return 2;
    }
    const Font font(fontPath);
    if (!font.loaded()) {
        std::fprintf(stderr, "texgen: cannot read the font %s\n", fontPath.c_str());
        return 1;
    }
    // Pictures are independent of each other, so they are drawn side by
    // side; each one's bytes depend only on its own code.
    const std::vector<Picture>& pictures = allPictures();
    // One slot per table entry: each worker touches only the indices it claimed, and the slots are
    // read only after every join.
    std::vector<std::optional<Image>> images(pictures.size());
    std::vector<std::string> problems(pictures.size());
    std::vector<long long> times(pictures.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // The atomic increment hands each index to exactly one thread; a thread stops at the first
        // index past the end.
        for (std::size_t i = next++; i < pictures.size(); i = next++) {
            const Picture& picture = pictures[i];
            const std::filesystem::path path = std::filesystem::path(out) / picture.path;
            std::error_code error;
            // Errors land in `error` and are not checked; a missing directory then shows up as the
            // writePng failure below.
            std::filesystem::create_directories(path.parent_path(), error);
            const auto start = std::chrono::steady_clock::now();
            Image image = picture.make(font);
            // A failed write skips timing, the flat copy and keeping the image; the recorded
            // problem makes the run fail later.
            if (!writePng(path.string(), image, picture.channels)) {
                problems[i] = "cannot write " + path.string();
                continue;
            }
            // The time covers drawing and writing the PNG, not the flat copy.
            times[i] = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
            if (!flat.empty()) {
                // Flat copies are named by file name alone; the table's file names are all
                // distinct, so none overwrite each other.
                const std::filesystem::path copy = std::filesystem::path(flat) / path.filename();
                std::filesystem::create_directories(flat, error);
                // The image is still kept, but the recorded problem fails the run all the same.
                if (!writePng(copy.string(), flattened(image), 3)) {
                    problems[i] = "cannot write " + copy.string();
                }
            }
            images[i] = std::move(image);
        }
    };
    std::vector<std::thread> workers;
    // The main thread is one of the jobs: --jobs N starts N - 1 extra threads, and --jobs 1 draws
    // everything here.
    for (unsigned j = 1; j < jobs; ++j) {
        workers.emplace_back(work);
    }
    work();
    for (std::thread& worker : workers) {
        worker.join();
    }

    // Every failure is reported in table order before exiting with 1, and no sheet is written.
    bool failed = false;
    std::vector<std::pair<std::string, Image>> made;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        if (!problems[i].empty()) {
            std::fprintf(stderr, "texgen: %s\n", problems[i].c_str());
            failed = true;
            continue;
        }
        if (verbose) {
            std::printf("texgen: %s %dx%d in %lld ms\n", pictures[i].path, images[i]->width(),
                        images[i]->height(), times[i]);
        }
        // Moving leaves `images[i]` empty; from here on only `made` holds the pictures, in table
        // order.
        made.emplace_back(pictures[i].path, std::move(*images[i]));
    }
    if (failed) {
        return 1;
    }
    // Reached only when every picture succeeded, so the sheet shows the complete set.
    if (!sheet.empty() && !writePng(sheet, contactSheet(made, font), 3)) {
        std::fprintf(stderr, "texgen: cannot write %s\n", sheet.c_str());
        return 1;
    }
    return 0;
}
