// The run-time library's exception base. One that nobody catches ends the program with the
// library's report, which shows what().
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};
