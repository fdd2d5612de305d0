// CString: the class library's ANSI string.
#pragma once

#include <string>

#include "winplat.h"

class CString {
public:
    CString() = default;
    CString(const char* text);  // NOLINT: converts like the class library's string
    CString(const char* text, int length);
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const char* text);

    int GetLength() const { return static_cast<int>(text_.size()); }
    bool IsEmpty() const { return text_.empty(); }
    void Empty() { text_.clear(); }
    const char* GetString() const { return text_.c_str(); }
    operator const char*() const { return text_.c_str(); }  // NOLINT
    char GetAt(int index) const;

    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    CString& operator+=(const CString& other);
    CString& operator+=(const char* text);
    CString& operator+=(char ch);
    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, const char* b);
    friend CString operator+(const char* a, const CString& b);

    // Position of the first occurrence at or after `start`, or -1.
    int Find(const char* sub, int start = 0) const;
    int Find(char ch, int start = 0) const;
    int ReverseFind(char ch) const;
    // Replaces every occurrence (case-sensitive); returns how many were replaced.
    int Replace(const char* oldText, const char* newText);
    CString& MakeUpper();
    CString& MakeLower();
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    // The next token after `start` (delimiters skipped); `start` becomes -1 after the last one.
    CString Tokenize(const char* delimiters, int& start) const;
    int Compare(const char* other) const;

    friend bool operator==(const CString& a, const CString& b) { return a.text_ == b.text_; }
    friend bool operator==(const CString& a, const char* b) { return a.text_ == b; }

private:
    std::string text_;
};
