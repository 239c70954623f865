// MP3 encoding of interleaved 16-bit PCM over libmp3lame. The output is
// constant bit rate with a LAME "Info" tag in the first frame, so decoders that
// honour it (libmpg123 among them) drop the encoder delay and padding and give
// back exactly the samples that went in. Same input, same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mp3 {

// Sample rates an MP3 can carry (MPEG-1, -2 and -2.5).
bool isSupportedRate(int rate);

// Encodes `interleaved` (frames of `channels` samples, 1 or 2 channels) at
// `rate` Hz and about `bitrateKbps` (snapped by the encoder to the nearest rate
// the MPEG version allows). Returns false and sets `error` (when given) on bad
// arguments or an encoder failure.
bool encodeMp3(const std::vector<int16_t>& interleaved, int rate, int channels, int bitrateKbps,
               std::vector<uint8_t>* out, std::string* error);

// encodeMp3, then writes the bytes to `path` (replacing the file).
bool writeMp3(const std::string& path, const std::vector<int16_t>& interleaved, int rate,
              int channels, int bitrateKbps, std::string* error);

} // namespace mp3
