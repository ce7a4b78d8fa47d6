#pragma once

#include <QString>

#include <stdexcept>

// Raised when a reply or a stored file does not have the shape we expect.
// The two user-facing descriptions are the only texts such a failure shows:
// what went wrong inside the data is never put in front of the user.
class DecodingError : public std::runtime_error
{
public:
    enum class Kind {
        Corrupted, // broken JSON, a value of the wrong type
        Missing, // a required key that is absent or null
    };

    explicit DecodingError(Kind kind);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] QString description() const;

private:
    Kind m_kind;
};
