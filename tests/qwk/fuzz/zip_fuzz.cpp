// The central directory of a ZIP packet, read before the archiver may run: any bytes
// give a listing or nothing, never more links than members, and the directory is read
// an entry at a time and only up to the member limit, whatever its records claim.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qwk/qwk_unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int reads = 0;
    std::optional<ov::qwk::ZipListing> listing =
        ov::qwk::ListZip(size, [&](uint64_t offset, size_t count, uint8_t* out) {
            ++reads;
            if (offset > size || count > size - offset) return false;
            if (count > 0) std::memcpy(out, data + offset, count);
            return true;
        });
    if (static_cast<uint64_t>(reads) > 2 * (ov::qwk::kUnpackedFilesLimit + 1) + 8) std::abort();
    if (!listing) return 0;
    if (listing->special.size() > listing->members) std::abort();
    if (ov::qwk::ListingRefusal(*listing).empty() !=
        (listing->special.empty() && listing->understated.empty() &&
         listing->members <= ov::qwk::kUnpackedFilesLimit &&
         listing->unpackedBytes <= ov::qwk::kUnpackedBytesLimit))
        std::abort();
    return 0;
}
