/*
 * Supplies the window's look: colours, icons and the short messages of its header. A colour is
 * found in two steps: the theme picks a column of a role's table, giving a light and a dark value,
 * and the dark flag then picks one of the two. Theme holds the choice and the flag, saves only the
 * choice, and signals when colours must be read again. NudgeDeck goes through the messages in
 * shuffled order, independently of the theme.
 */
#include "Theme.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace {

struct ChoiceTexts {
    // Written to the preferences and compared exactly when read back; if one is renamed, a saved
    // choice of it falls back to green.
    QLatin1StringView raw;
    QLatin1StringView title;
    // Zero-terminated UTF-16, since one symbol can take several units: the leaf is a surrogate
    // pair, and the umbrella is followed by a variation selector.
    const char16_t *symbol;
};

// Indexed by ThemeChoice::Value.
constexpr std::array<ChoiceTexts, 4> choiceTexts{{
    {"green"_L1, "Green"_L1, u"\U0001F343"},
    {"purple"_L1, "Purple"_L1, u"\u2602\uFE0F"},
    {"pink"_L1, "Pink"_L1, u"\U0001F338"},
    {"teal"_L1, "Blue-teal"_L1, u"\U0001F4A7"},
}};

// Light and dark values of one role, indexed by ThemeChoice::Value.
using RoleTable = std::array<NatureTheme::Adaptive, 4>;

// The theme's value is the column, so each table must keep the order green, purple, pink, teal.
// Purple, for instance, takes the second pair.
NatureTheme::Adaptive pick(const RoleTable &table, ThemeChoice theme)
{
    return table[static_cast<ThemeChoice::Value>(theme)];
}

} // namespace

// The comparison is exact and case-sensitive: "pink" is found, while "Pink", which is a title,
// gives nothing.
std::optional<ThemeChoice> ThemeChoice::fromRawValue(QStringView raw)
{
    for (std::size_t i = 0; i < choiceTexts.size(); ++i) {
        if (raw == choiceTexts[i].raw)
            return ThemeChoice(static_cast<Value>(i));
    }
    return std::nullopt;
}

// This order is also the order of the list that Theme::choices() hands out.
const QList<ThemeChoice> &ThemeChoice::all()
{
    static const QList<ThemeChoice> choices{green, purple, pink, teal};
    return choices;
}

QString ThemeChoice::rawValue() const
{
    return choiceTexts[m_value].raw;
}

QString ThemeChoice::title() const
{
    return choiceTexts[m_value].title;
}

QString ThemeChoice::symbol() const
{
    return QString::fromUtf16(choiceTexts[m_value].symbol);
}

namespace NatureTheme {

// A table: one role a line, its four themes in columns.
// clang-format off
//                                green                   purple                  pink                    teal
Adaptive background(ThemeChoice t)       { return pick({{{0xF3F2E9, 0x18231D}, {0xF4EFF6, 0x241C2B}, {0xF8EEF1, 0x2C1C25}, {0xEDF5F2, 0x17272A}}}, t); }
// In each pair the light value comes first. Pink here gives 0xF0DEE5 in light mode and 0x3B2632 in
// dark mode.
Adaptive headerBackground(ThemeChoice t) { return pick({{{0xE4EADB, 0x202F24}, {0xEADFF0, 0x30243A}, {0xF0DEE5, 0x3B2632}, {0xDCEDEA, 0x203438}}}, t); }
Adaptive card(ThemeChoice t)             { return pick({{{0xFCFCF6, 0x243329}, {0xFDF9FF, 0x352A40}, {0xFFF9FB, 0x402A36}, {0xF8FDFB, 0x263B3F}}}, t); }
Adaptive border(ThemeChoice t)           { return pick({{{0xCCD6C4, 0x415345}, {0xD9CBE1, 0x574360}, {0xE2CAD5, 0x624153}, {0xC5DBD5, 0x3D5B5D}}}, t); }
Adaptive softFill(ThemeChoice t)         { return pick({{{0xD4DFCB, 0x344B38}, {0xDFCCE9, 0x493353}, {0xE8CAD9, 0x59374B}, {0xC8E2DD, 0x2E4E51}}}, t); }
Adaptive accent(ThemeChoice t)           { return pick({{{0x436748, 0xA8C995}, {0x78518D, 0xD1ACE6}, {0x955B78, 0xE3ACC9}, {0x356C70, 0x96D1CD}}}, t); }
Adaptive primaryText(ThemeChoice t)      { return pick({{{0x243D2F, 0xE3EADA}, {0x45324F, 0xEEE1F5}, {0x553544, 0xF5E0E9}, {0x264A4D, 0xDCEFEA}}}, t); }
Adaptive secondaryText(ThemeChoice t)    { return pick({{{0x5D6D60, 0xB1BEAB}, {0x74617D, 0xC7B6D0}, {0x7F6070, 0xD3B1C2}, {0x577477, 0xAEC9C7}}}, t); }
// Both values are deep tones, unlike accent, which turns pale in dark mode; what is drawn on a
// button can count on a deep ground in either.
Adaptive button(ThemeChoice t)           { return pick({{{0x355C45, 0x42674C}, {0x704484, 0x74518A}, {0x8B4E6C, 0x89516F}, {0x2B6268, 0x396A70}}}, t); }
Adaptive buildingTint(ThemeChoice t)     { return pick({{{0x526D77, 0xADC9CA}, {0x62658C, 0xBEBDE4}, {0x7C6C8A, 0xC5B4DE}, {0x4C6E91, 0xA5C7E4}}}, t); }
// clang-format on

Adaptive failureTint()
{
    // Takes no theme: failure looks the same in all four, and differs only between light and dark.
    return {0xA74F3F, 0xE6A295};
}

Adaptive cautionTint()
{
    return {0x8C652B, 0xD8BB82};
}

// Gives the colour that marks a state, or nothing for a state that needs no attention drawn to it;
// Theme::badge() then uses the secondary text colour.
std::optional<Adaptive> stateTint(ThemeChoice theme, PreviewState state)
{
    // There is no default case, so that a compiler can warn when a new state is not handled here.
    switch (state) {
    case PreviewState::ready:
        return accent(theme);
    case PreviewState::building:
        return buildingTint(theme);
    case PreviewState::failed:
        return failureTint();
    // Both share the caution colour, so colour alone does not tell them apart.
    case PreviewState::unverified:
    case PreviewState::unavailable:
        return cautionTint();
    case PreviewState::waiting:
    case PreviewState::draft:
    case PreviewState::closed:
        break;
    }
    return std::nullopt;
}

} // namespace NatureTheme

// NudgeDeck refers to these by index and tells them apart by title, so titles should stay
// distinct. The list must not become empty, as the deck always has a current entry.
const QList<HeaderNudge> &HeaderNudge::all()
{
    static const QList<HeaderNudge> nudges{
        {u"Hydrate before you iterate."_s, u"Your preview is brewing. Your water shouldn’t be optional."_s},
        {u"Touch grass. Ship later."_s, u"The builds can run without you staring at them. Promise."_s},
        {u"Unclench your jaw, bestie."_s, u"Your code has enough tension. You don’t need to add any."_s},
        {u"Let the build do the building."_s, u"You’re allowed to just be a person for a minute."_s},
        {u"A watched build never boils."_s, u"Scientifically dubious. An excellent excuse for tea."_s},
        {u"Roll back those shoulders."_s, u"A tiny posture update. No pull request required."_s},
        {u"Go find a leaf."_s, u"Nature has great branching strategies."_s},
        {u"You are not a background job."_s, u"Take a real break. We’ll keep an eye on the previews."_s},
        {u"Sip happens."_s, u"A little water, a little patience, a little less refreshing."_s},
        {u"Stretch, then fetch."_s, u"Your spine would like to be included in this sprint."_s},
        {u"Consider a snack dependency."_s, u"Some requirements are best resolved with toast."_s},
        {u"Fresh air has no merge conflicts."_s, u"A short walk might be your cleanest change today."_s},
        {u"Take five. Or a few deep breaths."_s, u"There’s no prize for holding your breath through CI."_s},
        {u"Drink water. You’re a houseplant."_s, u"A houseplant with opinions about button spacing."_s},
        {u"Commit to a little kindness."_s, u"Especially toward the person currently reading this."_s},
        {u"Please reboot your posture."_s, u"Feet on the floor. Shoulders down. Nicely done."_s},
        {u"Less doomscroll. More windowsill."_s, u"Something outside is probably doing something charming."_s},
        {u"Your tea needs a code review."_s, u"Check for warmth. Approve with a sip."_s},
        {u"Growing things takes time."_s, u"That includes builds, ideas, and figuring things out."_s},
        {u"Go pet something soft."_s, u"A cat, a dog, a very agreeable sweater. Your call."_s},
        {u"Not every pause is a blocker."_s, u"Sometimes it’s just a good moment to breathe."_s},
        {u"Have you tried going outside?"_s, u"It’s like a new tab, but with better lighting."_s},
        {u"A small break is a feature."_s, u"Give your eyes something farther away than this screen."_s},
        {u"Branch out. Briefly."_s, u"Your preview will still be here after a lap around the room."_s},
    };
    return nudges;
}

NudgeDeck::NudgeDeck(QObject *parent)
    : NudgeDeck(std::random_device{}(), parent)
{
}

// The same seed gives the same sequence of nudges in the same build, while the constructor above
// draws a new seed each time.
NudgeDeck::NudgeDeck(quint32 seed, QObject *parent)
    : QObject(parent)
    , m_random(seed)
{
    m_order.resize(HeaderNudge::all().size());
    // Fills in the indexes 0 to 23 for the 24 nudges. Shuffling only rearranges them, so each
    // nudge stays in the deck exactly once.
    std::iota(m_order.begin(), m_order.end(), 0);
    shuffle();
}

// Deals the deck to its end before any nudge returns. With 24 nudges, positions 0 to 22 simply
// step on; at 23 the deck is shuffled and starts again from 0.
void NudgeDeck::nextNudge()
{
    if (m_position + 1 < m_order.size()) {
        ++m_position;
        emit changed();
        return;
    }
    // Must be taken before the position and order change, since current() depends on both.
    const QString shown = current().title;
    m_position = 0;
    shuffle();
    // Never the same nudge twice in a row, across the reshuffle too.
    if (current().title == shown && m_order.size() > 1)
        std::swap(m_order[0], m_order[1]);
    emit changed();
}

void NudgeDeck::shuffle()
{
    // The generator keeps its state between calls, so each reshuffle goes on from the last instead
    // of repeating it.
    std::shuffle(m_order.begin(), m_order.end(), m_random);
}

Theme::Theme(std::shared_ptr<QSettings> preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(std::move(preferences))
{
    // A saved name that is missing or unknown gives green; the preferences are not rewritten for
    // that.
    m_choice = ThemeChoice::fromRawValue(m_preferences.colorTheme()).value_or(ThemeChoice::green);
}

// An unknown name is ignored and the present theme stays. Choosing the present theme again neither
// writes the preferences nor signals.
void Theme::setChoice(const QString &raw)
{
    const auto choice = ThemeChoice::fromRawValue(raw);
    if (!choice || *choice == m_choice)
        return;
    m_choice = *choice;
    m_preferences.setColorTheme(m_choice.rawValue());
    // Sent after the choice is stored, so that handlers read the new colours. The palette has its
    // own signal because setDark() changes colours without changing the choice.
    emit choiceChanged();
    emit paletteChanged();
}

// The flag is not saved: the caller has to supply it in each run.
void Theme::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    emit paletteChanged();
}

QVariantList Theme::choices() const
{
    QVariantList list;
    // The keys "id", "title" and "symbol" are what readers of the list look up, so renaming one
    // breaks them.
    for (const ThemeChoice choice : ThemeChoice::all())
        list.append(QVariantMap{{u"id"_s, choice.id()}, {u"title"_s, choice.title()}, {u"symbol"_s, choice.symbol()}});
    return list;
}

QUrl Theme::icon(const QString &symbol)
{
    // Symbol names as the rest of the program uses them, mapped to the
    // committed artwork.
    static const QHash<QString, QString> files{
        {u"arrow.triangle.branch"_s, u"arrow-fork.svg"_s},
        {u"checkmark.circle.fill"_s, u"circle-check-filled.svg"_s},
        {u"arrow.triangle.2.circlepath"_s, u"refresh.svg"_s},
        {u"exclamationmark.circle.fill"_s, u"exclamation-circle-filled.svg"_s},
        {u"exclamationmark.circle"_s, u"exclamation-circle.svg"_s},
        {u"clock"_s, u"clock.svg"_s},
        {u"questionmark.circle"_s, u"help-circle.svg"_s},
        {u"archivebox"_s, u"archive.svg"_s},
        {u"plus"_s, u"plus.svg"_s},
        {u"shuffle"_s, u"arrows-shuffle.svg"_s},
        {u"sparkles"_s, u"sparkles-filled.svg"_s},
        {u"person.crop.circle.badge.exclamationmark"_s, u"user-exclamation.svg"_s},
        {u"tray"_s, u"inbox.svg"_s},
        {u"info.circle"_s, u"info-circle.svg"_s},
        {u"bell"_s, u"bell.svg"_s},
        {u"bell.badge"_s, u"bell-ringing.svg"_s},
        {u"bell.slash"_s, u"bell-off.svg"_s},
        {u"arrow.clockwise"_s, u"reload.svg"_s},
        {u"gearshape"_s, u"settings.svg"_s},
        {u"arrow.up.arrow.down"_s, u"arrows-up-down.svg"_s},
        {u"arrow.up.right"_s, u"arrow-up-right.svg"_s},
        {u"link"_s, u"link.svg"_s},
        {u"checkmark"_s, u"check.svg"_s},
    };
    // An unknown symbol gives an empty URL rather than one that points at no file.
    const QString file = files.value(symbol);
    return file.isEmpty() ? QUrl() : QUrl(u"qrc:/icons/"_s + file);
}

// Draws the artwork in one colour at the given size. An unknown symbol, an empty size or
// unreadable artwork gives a null image, which callers must expect.
QImage Theme::symbolImage(const QString &symbol, QSize size, const QColor &color)
{
    const QUrl artwork = icon(symbol);
    // QFile does not take "qrc:" URLs, so the path is put behind a colon: "qrc:/icons/bell.svg" is
    // opened as ":/icons/bell.svg".
    QFile file(u":"_s + artwork.path());
    if (artwork.isEmpty() || size.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    // The artwork draws in "currentColor": drawn in the colour itself, its
    // edges blend as the artwork means them to.
    QByteArray svg = file.readAll();
    // HexRgb leaves out the alpha, which the painter's opacity adds below: a half-transparent red
    // is written as "#ff0000" and painted at about 0.5.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the artwork does not cover all of them.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setOpacity(color.alphaF());
    // Fills the whole image, so a size with other proportions than the artwork stretches it.
    renderer.render(&painter);
    return image;
}

// Falls back to the secondary text colour in two cases: the name is no known state, or the state
// has no tint. For the building state, the pink theme in dark mode gives 0xC5B4DE.
QColor Theme::badge(const QString &state) const
{
    const std::optional<PreviewState> known = PreviewState::fromRawValue(state);
    const std::optional<NatureTheme::Adaptive> tint = known ? NatureTheme::stateTint(m_choice, *known) : std::nullopt;
    return tint ? tint->resolve(m_dark) : secondaryText();
}

QVariantMap Theme::badges() const
{
    QVariantMap colours;
    // The states are listed by hand, so a new one must be added here too, or looking it up in the
    // map finds no colour.
    for (const PreviewState state :
         {PreviewState::ready, PreviewState::building, PreviewState::failed, PreviewState::waiting,
          PreviewState::unverified, PreviewState::draft, PreviewState::closed, PreviewState::unavailable})
        colours.insert(state.rawValue(), badge(state.rawValue()));
    return colours;
}
