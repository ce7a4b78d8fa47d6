/*
 * Keeps one table row per state and answers each text lookup by using the enum value as the row's
 * index; reading a stored text back searches the same table and turns the row's index into the
 * value. The rows must therefore follow the enum's order, or a state would show another one's
 * texts.
 */
#include "PreviewState.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Texts {
    QLatin1StringView raw;
    // UTF-16 and not Latin-1, since the last title holds a curly apostrophe (U+2019), which
    // Latin-1 lacks.
    const char16_t *title;
    QLatin1StringView symbol;
};

// Indexed by PreviewState::Value.
constexpr std::array<Texts, 8> texts{{
    {"ready"_L1, u"Ready to review", "checkmark.circle.fill"_L1},
    {"building"_L1, u"Preview building", "arrow.triangle.2.circlepath"_L1},
    {"failed"_L1, u"Preview build failed", "exclamationmark.circle.fill"_L1},
    {"waiting"_L1, u"Waiting for preview", "clock"_L1},
    {"unverified"_L1, u"Latest build needs verification", "questionmark.circle"_L1},
    {"draft"_L1, u"Draft pull request", "clock"_L1},
    {"closed"_L1, u"Pull request closed", "archivebox"_L1},
    {"unavailable"_L1, u"Couldn’t check this PR", "questionmark.circle"_L1},
}};

} // namespace

std::optional<PreviewState> PreviewState::fromRawValue(QStringView raw)
{
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (raw == texts[i].raw)
            return PreviewState(static_cast<Value>(i));
    }
    return std::nullopt;
}

QString PreviewState::rawValue() const
{
    return texts[m_value].raw;
}

QString PreviewState::title() const
{
    return QString::fromUtf16(texts[m_value].title);
}

QString PreviewState::symbol() const
{
    return texts[m_value].symbol;
}
