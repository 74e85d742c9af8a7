#include <gtest/gtest.h>

#include <cstring>
#include <keldora/platform/os_files.hpp>
#include <new>

using keldora::platform::advise_huge_pages;
using keldora::platform::HUGE_PAGE_SIZE;

// Only whole huge pages inside the range are advised: a range that holds none is refused everywhere, and
// memory works the same whether or not the system took the advice.
TEST(MemoryPages, AdviceCoversWholeHugePagesOnly) {
    const std::size_t size = 2 * HUGE_PAGE_SIZE;
    auto* block = static_cast<char*>(::operator new (size, std::align_val_t{HUGE_PAGE_SIZE}));
    EXPECT_FALSE(advise_huge_pages(block + 1, HUGE_PAGE_SIZE));
    EXPECT_FALSE(advise_huge_pages(block, HUGE_PAGE_SIZE - 1));
    EXPECT_FALSE(advise_huge_pages(block, 0));
    advise_huge_pages(block, size);
    std::memset(block, 0x5A, size);
    EXPECT_EQ(block[0], 0x5A);
    EXPECT_EQ(block[size - 1], 0x5A);
    ::operator delete (block, std::align_val_t{HUGE_PAGE_SIZE});
}
