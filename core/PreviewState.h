#pragma once

#include <QString>

#include <optional>

// Where a watched pull request's preview stands. Behaves like the enum it
// wraps (switch on it, compare with PreviewState::ready) and adds the texts
// that go with each state.
class PreviewState
{
public:
    enum Value : quint8 {
        ready,
        building,
        failed,
        waiting,
        unverified,
        draft,
        closed,
        unavailable,
    };

    constexpr PreviewState(Value value) // NOLINT(google-explicit-constructor): reads like the enum
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; } // NOLINT(google-explicit-constructor)

    // The stored form; any other text is no state at all ("Ready" included).
    static std::optional<PreviewState> fromRawValue(QStringView raw);
    [[nodiscard]] QString rawValue() const;
    // The card's heading.
    [[nodiscard]] QString title() const;
    // The icon's symbol name; the views map it to their own artwork.
    [[nodiscard]] QString symbol() const;

private:
    Value m_value;
};
