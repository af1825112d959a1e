// Fuzz target: the format parser on arbitrary format text. A parsed format must
// be well formed (matching groups, a reversion point inside it); a refused one
// must point inside the text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "recordio/record_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    RecordFormat format;
    std::int32_t errorOffset = -1;
    if (ParseRecordFormat(text, format, errorOffset)) {
        const auto count = static_cast<std::int32_t>(format.items.size());
        if (count < 2 || format.items.front().kind != FormatItemKind::GroupOpen ||
            format.items.back().kind != FormatItemKind::GroupClose) {
            std::abort();
        }
        if (format.reversionIndex < 0 || format.reversionIndex >= count) std::abort();
        for (std::int32_t i = 0; i < count; ++i) {
            const FormatItem& item = format.items[i];
            if (item.kind == FormatItemKind::GroupOpen || item.kind == FormatItemKind::GroupClose) {
                if (item.match < 0 || item.match >= count || format.items[item.match].match != i) std::abort();
            }
        }
    } else if (errorOffset < 0 || static_cast<std::size_t>(errorOffset) > size) {
        std::abort();
    }
    return 0;
}
