// Text rules of the platform that every part of the host build shares: names compare without
// regard to case (ASCII only, as the platform's file system folds them), and paths split at
// either slash or a drive's colon.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace simpc {

std::string fold_case(std::string text);  // lower case
bool same_ignoring_case(const std::string& a, const std::string& b);
// "C:\a\b.txt" -> "b.txt"; a name without a folder comes back as it is.
std::string file_name_of(const std::string& path);
// "C:\a\b.txt" -> "C:\a\"; empty for a bare name. folder_of(p) + file_name_of(p) == p.
std::string folder_of(const std::string& path);

// UTF-8 <-> UTF-16; a malformed sequence becomes U+FFFD.
std::u16string utf16_from_utf8(std::string_view text);
std::string utf8_from_utf16(std::u16string_view text);

// The machine's ANSI code page, Windows-1252 <-> UTF-16. The five bytes the code page leaves
// unassigned stand for the code point of the same number, both ways, so that every byte string
// comes back unchanged. nullopt when a character has no byte.
std::u16string utf16_from_ansi(std::string_view text);
std::optional<std::string> ansi_from_utf16(std::u16string_view text);
// The same, one unit at a time.
char16_t utf16_from_ansi_byte(unsigned char byte);
std::optional<char> ansi_byte_from_utf16(char16_t unit);

// The machine keeps its text (names, paths, ids, messages) in UTF-8; every ANSI call takes and
// gives it in the ANSI code page through these two. Each byte has its character; a UTF-16 unit
// the code page has no byte for becomes '?' (each half of a surrogate pair too), as the
// platform's ANSI calls give it.
std::string text_from_ansi(std::string_view ansi);
std::string ansi_from_text(std::string_view text);

}  // namespace simpc
