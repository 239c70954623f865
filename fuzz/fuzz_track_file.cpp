// Binary track files through the loader the player device uses, then the
// writer and the loader again, and the values the show reads from the track.
#include "memory_file.h"

#include "sync/track_file.h"
#include "win32_ext.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

bool sameKeys(const Track& a, const Track& b) {
    if (a.getKeys().size() != b.getKeys().size()) {
        return false;
    }
    auto other = b.getKeys().begin();
    for (const auto& [row, key] : a.getKeys()) {
        if (row != other->first || key.interpolation != other->second.interpolation ||
            std::bit_cast<std::uint32_t>(key.value) !=
                std::bit_cast<std::uint32_t>(other->second.value)) {
            return false;
        }
        ++other;
    }
    return true;
}

void checkValues(const Track& track) {
    const Track::Keys& keys = track.getKeys();
    for (float row : {-1.0f, NAN, INFINITY, 4294967296.0f, 1e30f, 0.5f}) {
        (void)track.getValue(row);
    }
    for (auto key = keys.begin(); key != keys.end(); ++key) {
        const auto next = std::next(key);
        (void)track.getValue(static_cast<float>(key->first) + 0.5f);
        // Rows above 2^24 are not exact as floats.
        if (key->first >= (1u << 24) || !std::isfinite(key->second.value)) {
            continue;
        }
        if (next != keys.end() && !std::isfinite(next->second.value - key->second.value)) {
            continue;
        }
        fuzz::check(track.getValue(static_cast<float>(key->first)) == key->second.value,
                    "the value at a key's row is the key's value");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A file that cannot be opened shows a box; none may wait for a click.
    win32::setMessageBoxSink([](const std::string&, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile input;
    static fuzz::MemoryFile output;

    Track loaded;
    fuzz::check(loadTrackFile(loaded, input.write(data, size)), "the file opens");

    // The counts the reader reports, from the same bytes.
    Track counted;
    std::FILE* file = size == 0 ? std::fopen("/dev/null", "rb")
                                : fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    fuzz::check(file != nullptr, "fmemopen");
    const TrackFileReadResult result = readTrackKeys(file, counted);
    std::fclose(file);
    const std::uint64_t whole =
        size < trackFileHeaderSize ? 0 : (size - trackFileHeaderSize) / trackFileRecordSize;
    fuzz::check(result.read == std::min<std::uint64_t>(result.promised, whole),
                "every complete record up to the count is read");
    fuzz::check(loaded.getKeys().size() <= result.read, "no more keys than records");
    fuzz::check(sameKeys(loaded, counted), "both readers agree");

    checkValues(loaded);

    fuzz::check(writeTrackFile(output.path(), loaded), "the track is written");
    Track reread;
    fuzz::check(loadTrackFile(reread, output.path()), "the written file opens");
    fuzz::check(sameKeys(loaded, reread), "a written track reads back the same");
    return 0;
}
