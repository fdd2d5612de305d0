#include "afx/string.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Checked like printf where the callers pass their own format on.
__attribute__((format(printf, 2, 0))) void vAppendFormatV(std::string& text, const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) {
        return;
    }
    const size_t start = text.size();
    text.resize(start + static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data() + start, static_cast<size_t>(length) + 1, format, args);
    text.resize(start + static_cast<size_t>(length));
}

// Clamps a position into 0..length, as the class library's string does for out-of-range input.
size_t nClamp(int position, size_t length) {
    if (position < 0) {
        return 0;
    }
    return std::min(static_cast<size_t>(position), length);
}

}  // namespace

CString::CString(const char* text) : text_(text ? text : "") {}

CString::CString(const char* text, int length) {
    if (text && length > 0) {
        text_.assign(text, static_cast<size_t>(length));
    }
}

CString& CString::operator=(const char* text) {
    text_ = text ? text : "";
    return *this;
}

char CString::GetAt(int index) const {
    return text_.at(static_cast<size_t>(index));
}

void CString::Format(const char* format, ...) {
    std::string text;
    va_list args;
    va_start(args, format);
    vAppendFormatV(text, format, args);
    va_end(args);
    text_ = std::move(text);
}

void CString::AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vAppendFormatV(text_, format, args);
    va_end(args);
}

CString& CString::operator+=(const CString& other) {
    text_ += other.text_;
    return *this;
}

CString& CString::operator+=(const char* text) {
    if (text) {
        text_ += text;
    }
    return *this;
}

CString& CString::operator+=(char ch) {
    text_ += ch;
    return *this;
}

CString operator+(const CString& a, const CString& b) {
    CString result(a);
    result += b;
    return result;
}

CString operator+(const CString& a, const char* b) {
    CString result(a);
    result += b;
    return result;
}

CString operator+(const char* a, const CString& b) {
    CString result(a);
    result += b;
    return result;
}

int CString::Find(const char* sub, int start) const {
    if (!sub || start < 0 || static_cast<size_t>(start) > text_.size()) {
        return -1;
    }
    const size_t found = text_.find(sub, static_cast<size_t>(start));
    return found == std::string::npos ? -1 : static_cast<int>(found);
}

int CString::Find(char ch, int start) const {
    if (start < 0 || static_cast<size_t>(start) > text_.size()) {
        return -1;
    }
    const size_t found = text_.find(ch, static_cast<size_t>(start));
    return found == std::string::npos ? -1 : static_cast<int>(found);
}

int CString::ReverseFind(char ch) const {
    const size_t found = text_.rfind(ch);
    return found == std::string::npos ? -1 : static_cast<int>(found);
}

int CString::Replace(const char* oldText, const char* newText) {
    const size_t oldLength = oldText ? std::strlen(oldText) : 0;
    if (oldLength == 0) {
        return 0;
    }
    const std::string replacement = newText ? newText : "";
    std::string result;
    int count = 0;
    size_t from = 0;
    for (size_t found = text_.find(oldText); found != std::string::npos;
         found = text_.find(oldText, from)) {
        result.append(text_, from, found - from);
        result += replacement;
        from = found + oldLength;
        ++count;
    }
    result.append(text_, from, std::string::npos);
    text_ = std::move(result);
    return count;
}

CString& CString::MakeUpper() {
    for (char& ch : text_) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    return *this;
}

CString& CString::MakeLower() {
    for (char& ch : text_) {
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return *this;
}

CString CString::Mid(int first) const {
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const {
    const size_t from = nClamp(first, text_.size());
    const size_t length = nClamp(count, text_.size() - from);
    CString result;
    result.text_ = text_.substr(from, length);
    return result;
}

CString CString::Left(int count) const {
    return Mid(0, count);
}

CString CString::Right(int count) const {
    const size_t length = nClamp(count, text_.size());
    CString result;
    result.text_ = text_.substr(text_.size() - length);
    return result;
}

CString CString::Tokenize(const char* delimiters, int& start) const {
    if (start >= 0 && static_cast<size_t>(start) < text_.size()) {
        const std::string delims = delimiters ? delimiters : "";
        const size_t first = text_.find_first_not_of(delims, static_cast<size_t>(start));
        if (first != std::string::npos) {
            const size_t end = std::min(text_.find_first_of(delims, first), text_.size());
            start = static_cast<int>(end) + 1;
            CString token;
            token.text_ = text_.substr(first, end - first);
            return token;
        }
    }
    start = -1;
    return CString();
}

int CString::Compare(const char* other) const {
    const int result = text_.compare(other ? other : "");
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}
