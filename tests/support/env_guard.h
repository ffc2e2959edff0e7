/*
 * Set and Unset both pass through Remember before they touch the environment, and the destructor
 * walks the saved map to undo them.
 */
#pragma once
// Sets or clears environment variables for one test and puts the former
// values back afterwards.

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace zelk::test {

class EnvGuard {
public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    ~EnvGuard()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    void Set(const std::string& name, const std::string& value)
    {
        Remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name)
    {
        Remember(name);
        ::unsetenv(name.c_str());
    }

private:
    void Remember(const std::string& name)
    {
        // Only the first change of a name is recorded: after Set("A", "1") and Set("A", "2") the
        // map still holds what A was before both.
        if (saved_.count(name) != 0)
            return;
        const char* v = std::getenv(name.c_str());
        // nullopt marks a variable that did not exist, so the destructor unsets it.
        saved_[name] = v != nullptr ? std::optional<std::string>(v) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace zelk::test
