// A card's record as it crosses from the tray program to the window. Reading
// fails only as a DecodingError, and a record read is written out and read
// back unchanged, dates to the millisecond included.
#include "FuzzCheck.h"

#include "DecodingError.h"
#include "WatchedPR.h"

#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::optional<WatchedPR> record;
    try {
        record = WatchedPR::fromJson(Fuzz::bytes(data, size));
    } catch (const DecodingError &) {
        return 0;
    }
    const QByteArray written = record->toJson();
    const WatchedPR reread = WatchedPR::fromJson(written);
    FUZZ_CHECK(reread == *record);
    FUZZ_CHECK(reread.toJson() == written);
    return 0;
}
