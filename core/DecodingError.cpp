/*
 * Gives each kind of decoding failure one fixed sentence, stored as the runtime_error's message.
 */
#include "DecodingError.h"

namespace {

const char *textFor(DecodingError::Kind kind)
{
    switch (kind) {
    case DecodingError::Kind::Missing:
        return "The data couldn’t be read because it is missing.";
    case DecodingError::Kind::Corrupted:
        break;
    }
    return "The data couldn’t be read because it isn’t in the correct format.";
}

} // namespace

DecodingError::DecodingError(Kind kind)
    : std::runtime_error(textFor(kind))
    , m_kind(kind)
{
}

QString DecodingError::description() const
{
    // The apostrophes in the texts are not ASCII, so the bytes must be read as UTF-8.
    return QString::fromUtf8(what());
}
