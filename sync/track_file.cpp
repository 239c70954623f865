/*
 * Reads and writes the binary track format: a 4-byte little-endian key count, then one record per
 * key holding the row, the value's float bits and a signed kind byte. loadTrackFile opens, reads
 * and closes the file. writeTrackFile writes every key of a track in row order, the order its map
 * keeps.
 */
#include "sync/track_file.h"

#include "platform/win32/win32.h"

#include <cstring>

namespace {

// Reads little-endian on any host: the bytes 01 02 00 00 give 513.
std::uint32_t readU32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void writeU32(unsigned char* bytes, std::uint32_t value) {
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
    bytes[2] = static_cast<unsigned char>(value >> 16);
    bytes[3] = static_cast<unsigned char>(value >> 24);
}

} // namespace

TrackFileReadResult readTrackKeys(std::FILE* file, Track& track) {
    TrackFileReadResult result;
    unsigned char header[trackFileHeaderSize];
    if (std::fread(header, 1, sizeof header, file) != sizeof header) {
        return result;
    }
    result.promised = readU32(header);

    unsigned char record[trackFileRecordSize];
    // The loop stops at the promised count or at the first short record, so a truncated file keeps
    // the keys read before the cut, with read below promised. A repeated row replaces the earlier
    // key but is still counted.
    while (result.read < result.promised &&
           std::fread(record, 1, sizeof record, file) == sizeof record) {
        const std::uint32_t row = readU32(record);
        const std::uint32_t valueBits = readU32(record + 4);
        TrackKey key;
        // The bits are copied as they are; a cast would convert the integer's value instead.
        std::memcpy(&key.value, &valueBits, sizeof key.value);
        // The kind byte is signed: 0x80-0xFF become negative kinds (Step).
        key.interpolation = static_cast<Interpolation>(static_cast<std::int8_t>(record[8]));
        track.setKey(row, key);
        ++result.read;
    }
    return result;
}

bool loadTrackFile(Track& track, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        // The show goes on with this parameter at 0; the box tells which file.
        MessageBoxA(nullptr, path.c_str(), "zevevivided", MB_OK);
        return false;
    }
    // The counts are not checked, so true means only that the file opened.
    readTrackKeys(file, track);
    std::fclose(file);
    return true;
}

bool writeTrackFile(const std::string& path, const Track& track) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    const Track::Keys& keys = track.getKeys();
    unsigned char header[trackFileHeaderSize];
    writeU32(header, static_cast<std::uint32_t>(keys.size()));
    bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
    for (const auto& [row, key] : keys) {
        unsigned char record[trackFileRecordSize];
        std::uint32_t valueBits;
        std::memcpy(&valueBits, &key.value, sizeof valueBits);
        writeU32(record, row);
        writeU32(record + 4, valueBits);
        record[8] = static_cast<unsigned char>(static_cast<std::int8_t>(key.interpolation));
        ok = ok && std::fwrite(record, 1, sizeof record, file) == sizeof record;
    }
    // fclose runs first in every case, so a failed final flush also gives false.
    return std::fclose(file) == 0 && ok;
}
