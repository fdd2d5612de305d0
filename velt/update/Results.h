// The result codes of a controller's update, their texts and classes, and the "Status" column
// they are shown in.
#pragma once

#include <functional>

#include "discovery/ControllerRecord.h"

namespace update {

struct ResultText {
    int32_t nCode;
    const char* pszText;
    bool bPass;
};

// The code's entry; "Out of definitions" (fail) for a code the table does not hold.
const ResultText& rResultText(int32_t nCode);

// The "Status" cell writers: plain, on the pass colour, on the fail colour.
struct StatusWriters {
    std::function<void(int row, const char* text)> plain;
    std::function<void(int row, const char* text)> pass;
    std::function<void(int row, const char* text)> fail;
};

// Every slot's result text, "No operations." for a slot not selected.
void vShowResults(const ControllerTable& table, const StatusWriters& writers);

}  // namespace update
