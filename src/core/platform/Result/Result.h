#pragma once

// What a step that can fail gives back: on success its value (nothing, for Result<>), on failure
// the reason, in words for the user that name what failed ("/music/a.mp3: Permission denied").
// The units that name, write and read files (Paths, the conversion's output, the tags, the copy's
// files) all answer so, so that a caller tests an answer and passes its reason on in one way.
//
//     const Result<std::unique_ptr<TemporaryOutput>> output = createTemporaryOutput(folder);
//     if (!output)
//         return output.failure();

#include <QString>

#include <optional>
#include <utility>

struct Failure
{
    QString reason;
};

template <typename T = void> class [[nodiscard]] Result
{
public:
    Result(T value) : FValue(std::move(value)) {}
    Result(Failure failure) : FReason(std::move(failure.reason)) {}

    explicit operator bool() const { return FValue.has_value(); }
    // The value; only on success.
    T& operator*() { return *FValue; }
    const T& operator*() const { return *FValue; }
    T* operator->() { return &*FValue; }
    const T* operator->() const { return &*FValue; }
    // Why it failed; empty on success.
    const QString& reason() const { return FReason; }
    // The failure, to pass on as a Result of another kind.
    Failure failure() const { return Failure{FReason}; }

private:
    std::optional<T> FValue;
    QString FReason;
};

template <> class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Failure failure) : FFailed(true), FReason(std::move(failure.reason)) {}

    explicit operator bool() const { return !FFailed; }
    const QString& reason() const { return FReason; }
    Failure failure() const { return Failure{FReason}; }

private:
    bool FFailed = false;
    QString FReason;
};
