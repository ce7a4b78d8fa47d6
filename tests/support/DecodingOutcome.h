#pragma once

#include "DecodingError.h"

#include <QMetaType>

// How decoding one input ended, for tables of cases. What the user reads for
// each is tested once, with the reader, in tst_json.
enum class Outcome {
    Decodes,
    Missing,
    Corrupted,
};
Q_DECLARE_METATYPE(Outcome)

inline Outcome outcomeOf(DecodingError::Kind kind)
{
    return kind == DecodingError::Kind::Missing ? Outcome::Missing : Outcome::Corrupted;
}
