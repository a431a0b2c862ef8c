#pragma once

#include <cstddef>

// The generated pinyin table (gen_table.py describes its layout).
namespace pinyin::detail {
extern const char tableData[];
extern const std::size_t tableSize;
} // namespace pinyin::detail
