// An empty ICU common-data table. The program uses only case mapping and character properties, which ICU
// compiles into its common library; the 30 MB data table (locales, collation, converters) is never read.
// ICU links against the entry point below and finds a table of contents with no entries, exactly as with the
// stub data library of its own source tree.

#include <unicode/udata.h>
#include <unicode/utypes.h>

#include <cstdint>

namespace {

struct TocEntry {
    std::uint32_t name_offset;
    std::uint32_t data_offset;
};

// The memory layout ICU expects at its data entry point: the common header, the data description, and a
// table of contents (here with a count of zero).
struct CommonDataHeader {
    std::uint16_t header_size;
    std::uint8_t magic1;
    std::uint8_t magic2;
    UDataInfo info;
    char padding[8];
    std::uint32_t count;
    std::uint32_t reserved;
    TocEntry entries[2];
};

}  // namespace

extern "C" U_EXPORT const CommonDataHeader U_ICUDATA_ENTRY_POINT = {
    32,    // header size
    0xda,  // magic numbers of a data file
    0x27,
    {
        sizeof(UDataInfo),
        0,
#if U_IS_BIG_ENDIAN
        1,
#else
        0,
#endif
        U_CHARSET_FAMILY,
        sizeof(UChar),
        0,
        {0x54, 0x6f, 0x43, 0x50},  // "ToCP": a table of contents
        {1, 0, 0, 0},              // its format version
        {0, 0, 0, 0},
    },
    {0, 0, 0, 0, 0, 0, 0, 0},
    0,  // no entries
    0,
    {{0, 0}, {0, 0}},
};
