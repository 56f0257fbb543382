// Environment variables set (or, with no value, removed) for one scope and put back as they were
// when it ends, so no test leaks its environment into the tests that run after it in the same
// process. The C library's time zone follows TZ, so it is re-read on both edges.
#pragma once

#include <time.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace quillmark::testing {

class EnvironmentOverride {
public:
    explicit EnvironmentOverride(const std::map<std::string, std::optional<std::string>>& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            apply(name, value);
        }
        ::tzset();
    }
    EnvironmentOverride(const std::string& name, const std::optional<std::string>& value)
        : EnvironmentOverride(std::map<std::string, std::optional<std::string>>{{name, value}}) {}
    ~EnvironmentOverride() {
        for (const auto& [name, value] : saved_) apply(name, value);
        ::tzset();
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    static void apply(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace quillmark::testing
