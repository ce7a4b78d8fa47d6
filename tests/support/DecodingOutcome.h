#pragma once

#include "DecodingError.h"

#include <QMetaType>
#include <QString>

using namespace Qt::Literals::StringLiterals;

// How decoding one input ended, for tables of cases.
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

// The text the user sees for a failed decoding.
inline QString descriptionOf(Outcome outcome)
{
    return outcome == Outcome::Missing ? u"The data couldn\u2019t be read because it is missing."_s
                                       : u"The data couldn\u2019t be read because it isn\u2019t in the correct format."_s;
}
