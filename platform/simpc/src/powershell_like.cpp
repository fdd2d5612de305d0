// PowerShell's -like over the machine's text: the pattern compiled into single characters, sets
// and stars, then matched without regard to case.
#include <algorithm>

#include "powershell_internal.h"
#include "simpc/powershell.h"
#include "simpc/text.h"

namespace simpc {
namespace {

using namespace ps;

struct Element {
    enum class Kind { one, any, characters } kind;
    std::vector<std::pair<char16_t, char16_t>> ranges;  // characters: folded, first to last
};

// Compiles a -like pattern into elements, or returns nullopt when a "[" never closes or a set is
// empty. A backtick makes the next character literal, inside or outside a set. For example,
// "a[b-d]*" gives a characters element (a,a), a characters element (b,d) and an any element. A "-"
// just before "]" is literal, so "[a-]" holds a and "-".
std::optional<std::vector<Element>> compile(TextView pattern) {
    std::vector<Element> elements;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i];
        if (c == u'*') {
            elements.push_back({Element::Kind::any, {}});
        } else if (c == u'?') {
            elements.push_back({Element::Kind::one, {}});
        } else if (c == u'[') {
            // A bracket set keeps one range per listed character or span, with each bound folded
            // by itself.
            Element set{Element::Kind::characters, {}};
            for (++i; i < pattern.size() && pattern[i] != u']'; ++i) {
                if (pattern[i] == u'`' && i + 1 < pattern.size()) ++i;
                const char16_t first = folded(pattern[i]);
                if (i + 2 < pattern.size() && pattern[i + 1] == u'-' && pattern[i + 2] != u']') {
                    i += 2;
                    if (pattern[i] == u'`' && i + 1 < pattern.size()) ++i;
                    set.ranges.push_back({first, folded(pattern[i])});
                } else {
                    set.ranges.push_back({first, first});
                }
            }
            // Reaching the end of the pattern means no "]" was found; "[]" leaves no ranges.
            if (i == pattern.size() || set.ranges.empty()) return std::nullopt;
            elements.push_back(std::move(set));
        } else {
            const char16_t plain = c == u'`' && i + 1 < pattern.size() ? pattern[++i] : c;
            elements.push_back({Element::Kind::characters, {{folded(plain), folded(plain)}}});
        }
    }
    return elements;
}

// "?" takes any character; a set or literal takes the folded character when it falls inside one of
// its ranges.
bool matches(const Element& element, char16_t c) {
    if (element.kind == Element::Kind::one) return true;
    const char16_t f = folded(c);
    return std::any_of(element.ranges.begin(), element.ranges.end(),
                       [f](const auto& range) { return f >= range.first && f <= range.second; });
}

}  // namespace

// Returns false for a pattern that does not compile, so "[ab" matches nothing. The match is greedy
// with backtracking to the latest star: `star` is that star's element and `starFrom` is where its
// run began. Text "abc" with "*c": the star takes nothing, and "c" fails on 'a' and 'b', so the
// star grows to "ab". "c" then matches 'c' and consumes every element, giving true.
bool like(std::string_view text, std::string_view pattern) {
    const auto elements = compile(utf16_from_utf8(pattern));
    if (!elements) return false;
    const Text subject = utf16_from_utf8(text);
    // Each element but "*" takes one character: a star backs off one character at a time.
    size_t t = 0, p = 0, star = std::string::npos, starFrom = 0;
    while (t < subject.size()) {
        if (p < elements->size() && (*elements)[p].kind == Element::Kind::any) {
            star = p++;
            starFrom = t;
        } else if (p < elements->size() && matches((*elements)[p], subject[t])) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++starFrom;
        } else {
            return false;
        }
    }
    while (p < elements->size() && (*elements)[p].kind == Element::Kind::any) ++p;
    return p == elements->size();
}

}  // namespace simpc
