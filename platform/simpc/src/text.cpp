#include "simpc/text.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace simpc {
namespace {

constexpr const char* kSeparators = "\\/:";

char folded(unsigned char c) {
    return static_cast<char>(std::tolower(c));
}

}  // namespace

std::string fold_case(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return folded(c); });
    return text;
}

bool same_ignoring_case(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return folded(x) == folded(y); });
}

std::string file_name_of(const std::string& path) {
    const auto separator = path.find_last_of(kSeparators);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string folder_of(const std::string& path) {
    const auto separator = path.find_last_of(kSeparators);
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

}  // namespace simpc

namespace simpc {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point that starts at text[i], advancing i past it.
char32_t next_code_point(std::string_view text, size_t& i) {
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i++);
    if (lead < 0x80) return lead;
    const int extra = lead >= 0xF0 && lead < 0xF8 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) > text.size()) return kReplacement;
    char32_t point = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k, ++i) {
        if ((byte(i) & 0xC0) != 0x80) return kReplacement;
        point = (point << 6) | (byte(i) & 0x3F);
    }
    return point > 0x10FFFF || (point >= 0xD800 && point < 0xE000) ? kReplacement : point;
}

void append_utf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

}  // namespace

std::u16string utf16_from_utf8(std::string_view text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const char32_t point = next_code_point(text, i);
        if (point < 0x10000) {
            out += static_cast<char16_t>(point);
        } else {
            out += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string utf8_from_utf16(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        const bool pair = unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                          text[i + 1] < 0xE000;
        if (pair) {
            append_utf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{text[++i]} - 0xDC00));
        } else {
            append_utf8(out, unit >= 0xD800 && unit < 0xE000 ? kReplacement : unit);
        }
    }
    return out;
}

}  // namespace simpc

namespace simpc {
namespace {

// Bytes 0x80 to 0x9F of Windows-1252; the others are the code point of the same number.
constexpr char16_t kAnsiHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Each unit maps back to one byte.
constexpr bool one_byte_each() {
    for (size_t i = 0; i < std::size(kAnsiHigh); ++i) {
        if (kAnsiHigh[i] < 0x80 || (kAnsiHigh[i] >= 0xA0 && kAnsiHigh[i] <= 0xFF)) return false;
        for (size_t j = 0; j < i; ++j) {
            if (kAnsiHigh[i] == kAnsiHigh[j]) return false;
        }
    }
    return true;
}
static_assert(one_byte_each());

}  // namespace

char16_t utf16_from_ansi_byte(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kAnsiHigh[byte - 0x80] : char16_t{byte};
}

std::optional<char> ansi_byte_from_utf16(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit < 0x100)) return static_cast<char>(unit);
    const auto* found = std::find(std::begin(kAnsiHigh), std::end(kAnsiHigh), unit);
    if (found == std::end(kAnsiHigh)) return std::nullopt;
    return static_cast<char>(0x80 + (found - std::begin(kAnsiHigh)));
}

std::u16string utf16_from_ansi(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (const char c : text) out += utf16_from_ansi_byte(static_cast<unsigned char>(c));
    return out;
}

std::optional<std::string> ansi_from_utf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char16_t unit : text) {
        const std::optional<char> byte = ansi_byte_from_utf16(unit);
        if (!byte) return std::nullopt;
        out += *byte;
    }
    return out;
}

std::string text_from_ansi(std::string_view ansi) {
    return utf8_from_utf16(utf16_from_ansi(ansi));
}

std::string ansi_from_text(std::string_view text) {
    std::string out;
    for (const char16_t unit : utf16_from_utf8(text)) out += ansi_byte_from_utf16(unit).value_or('?');
    return out;
}

}  // namespace simpc
