// Edit mode in a browser: it reads and watches the track text and the source
// files on the maker's disk, which a page cannot, so it points to the
// desktop program instead.
#include "edit/edit_show.h"

#include <cstdio>

void runEditShow(BassTimer&, D3D9Display&, std::vector<std::string>) {
    std::fprintf(stderr, "zestro: edit mode needs the desktop program; the page plays the show\n");
}
