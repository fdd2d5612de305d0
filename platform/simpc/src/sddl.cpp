#include "simpc/sddl.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace simpc {
namespace {

// SID texts of the well-known groups the program's checks name, by their aliases.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kKnownSids{{
    {"S-1-5-18", "SY"}, {"S-1-5-32-544", "BA"}, {"S-1-5-32-545", "BU"},
    {"S-1-5-11", "AU"}, {"S-1-5-4", "IU"},      {"S-1-1-0", "WD"},
}};

constexpr std::array<std::string_view, 5> kProgramGroups{"BA", "BU", "AU", "IU", "WD"};

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[pos_]; }
    bool take(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }

    // A two-letter alias or "S-1-..." with its digits and dashes.
    std::optional<std::string> sid() {
        if (text_.substr(pos_).starts_with("S-")) {
            const size_t begin = pos_;
            while (!at_end() && (std::isdigit(static_cast<unsigned char>(peek())) || peek() == '-' || peek() == 'S')) ++pos_;
            const std::string_view found = text_.substr(begin, pos_ - begin);
            for (const auto& [text, alias] : kKnownSids) {
                if (found == text) return std::string(alias);
            }
            return std::string(found);
        }
        if (pos_ + 2 > text_.size() || !std::isupper(static_cast<unsigned char>(text_[pos_])) ||
            !std::isupper(static_cast<unsigned char>(text_[pos_ + 1]))) {
            return std::nullopt;
        }
        pos_ += 2;
        return std::string(text_.substr(pos_ - 2, 2));
    }

    // Up to (not over) the next ';' or ')'.
    std::string_view field() {
        const size_t begin = pos_;
        while (!at_end() && peek() != ';' && peek() != ')') ++pos_;
        return text_.substr(begin, pos_ - begin);
    }

    // "(type;flags;rights;object;inherited object;trustee)".
    std::optional<Ace> ace() {
        if (!take('(')) return std::nullopt;
        const std::string_view type = field();
        if (type != "A" && type != "D") return std::nullopt;
        for (int i = 0; i < 4; ++i) {
            if (!take(';')) return std::nullopt;
            const std::string_view value = field();
            if (i == 1 && value.empty()) return std::nullopt;  // the rights
        }
        if (!take(';')) return std::nullopt;
        const auto trustee = sid();
        if (!trustee || !take(')')) return std::nullopt;
        return Ace{type == "A", *trustee};
    }

    // The flags before the entries: P, AI, AR in any order.
    void list_flags() {
        while (!at_end() && peek() != '(' && std::isupper(static_cast<unsigned char>(peek())) &&
               (pos_ + 1 >= text_.size() || text_[pos_ + 1] != ':')) {
            ++pos_;
        }
    }

    std::optional<std::vector<Ace>> aces() {
        list_flags();
        std::vector<Ace> list;
        while (peek() == '(') {
            auto entry = ace();
            if (!entry) return std::nullopt;
            list.push_back(std::move(*entry));
        }
        return list;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

std::optional<Dacl> read_sddl(std::string_view text) {
    Reader reader(text);
    Dacl dacl;
    while (!reader.at_end()) {
        const char part = reader.peek();
        if (!reader.take(part) || !reader.take(':')) return std::nullopt;
        if (part == 'O' || part == 'G') {
            if (!reader.sid()) return std::nullopt;
        } else if (part == 'D' || part == 'S') {
            auto entries = reader.aces();
            if (!entries) return std::nullopt;
            if (part == 'D') dacl = std::move(*entries);
        } else {
            return std::nullopt;
        }
    }
    return dacl;
}

bool admits_program(const Dacl& dacl) {
    if (!dacl) return true;
    auto names_program = [](const Ace& ace) {
        return std::find(kProgramGroups.begin(), kProgramGroups.end(), ace.trustee) != kProgramGroups.end();
    };
    bool allowed = false;
    for (const Ace& ace : *dacl) {
        if (!names_program(ace)) continue;
        if (!ace.allow) return false;
        allowed = true;
    }
    return allowed;
}

}  // namespace simpc
