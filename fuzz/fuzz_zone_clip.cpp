// The click zone clipboard body on arbitrary bytes, the way an image meets
// what another program (or another copy of this one) put on the clipboard
// under "Ondix30 zone".
//
// Besides the sanitizers: a body is accepted only with its marker and a whole
// entry; an accepted entry encodes back to the same first 20 bytes (the four
// after the link, which mark a link to the first page, included) and reads
// back from a record as it was written; scaling it for any image sizes (0
// included) never divides by zero.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "editor/uOKWzone.h"

using namespace tavora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::optional<TZoneEntry> entry = DecodeZoneClip(body);
    if (!entry) {
        if (size >= ZoneClipBytes && body.compare(0, 4, std::string("\x02\0\0\0", 4)) == 0) {
            std::fprintf(stderr, "zone clip: a whole body with its marker was refused\n");
            std::abort();
        }
        return 0;
    }
    if (EncodeZoneClip(*entry) != body.substr(0, ZoneClipBytes)) {
        std::fprintf(stderr, "zone clip: the entry does not encode back\n");
        std::abort();
    }
    // Image sizes from the entry's own fields, zero and negative included.
    (void)ScaleZone(*entry, entry->Width, entry->Height, entry->Left, entry->Top);
    (void)ScaleZone(*entry, 0, 0, 100, 100);
    TObjectRecord record;
    const int slot = entry->Link & 31;
    WriteZoneEntry(record, slot, *entry);
    if (slot < MaxZones && !(ReadZoneEntry(record, slot) == *entry)) {
        std::fprintf(stderr, "zone clip: the entry does not read back from its record\n");
        std::abort();
    }
    return 0;
}
