#pragma once
// How the core reports a failure. A function that can fail returns a
// Result<T>: either its value or an Error, whose message says what failed and
// on which file, in words that can be shown to the user as they are
// ("cannot write \"Zelk.$$$\": No space left on device").
//
// The members follow std::optional and std::expected (has_value, value,
// value_or, error, operator*, operator bool), so a caller reads a result as
// it would either of them.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zelk {

struct Error {
    std::string message;  // what failed and where, for the user
    int code = 0;         // the errno behind it; 0 when there is none
};

// "<what> \"<name>\": <the system's text for err>"
inline Error ErrnoError(const std::string& what, const std::string& name, int err)
{
    return Error{what + " \"" + name + "\": " + std::strerror(err), err};
}

template <typename T>
class [[nodiscard]] Result {
public:
    // Implicit on purpose, as for std::expected: `return value;` and
    // `return Error{...};` both read naturally.
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // The value; only when has_value(). Asking a failure for its value is a
    // fault of the program and ends it.
    T& value() & { return *Held(); }
    const T& value() const& { return *Held(); }
    T&& value() && { return std::move(*Held()); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    template <typename U>
    T value_or(U&& fallback) const&
    {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }
    template <typename U>
    T value_or(U&& fallback) &&
    {
        return has_value() ? std::move(value()) : static_cast<T>(std::forward<U>(fallback));
    }

    // The failure; only when !has_value().
    const Error& error() const
    {
        const Error* e = std::get_if<1>(&state_);
        if (e == nullptr)
            std::abort();
        return *e;
    }

    // Equal to a value when it holds one that is equal, as for std::expected.
    template <typename U>
    friend bool operator==(const Result& result, const U& other)
    {
        return result.has_value() && result.value() == other;
    }

private:
    T* Held()
    {
        T* v = std::get_if<0>(&state_);
        if (v == nullptr)
            std::abort();
        return v;
    }
    const T* Held() const
    {
        const T* v = std::get_if<0>(&state_);
        if (v == nullptr)
            std::abort();
        return v;
    }

    std::variant<T, Error> state_;
};

// A step that has no value to give, only success or its failure.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    bool has_value() const { return !error_.has_value(); }
    explicit operator bool() const { return has_value(); }
    const Error& error() const
    {
        if (!error_)
            std::abort();
        return *error_;
    }

private:
    std::optional<Error> error_;
};

}  // namespace zelk
