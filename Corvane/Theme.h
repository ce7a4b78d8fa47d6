#pragma once

#include "Preferences.h"
#include "PreviewState.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <random>

// One of the four colour themes, stored under "color-theme" by its raw value.
class ThemeChoice
{
public:
    enum Value : quint8 { green, purple, pink, teal };

    constexpr ThemeChoice(Value value) // NOLINT(google-explicit-constructor): reads like the enum
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; } // NOLINT(google-explicit-constructor)

    // None for anything but the four raw values ("Teal" and "yellow" too).
    static std::optional<ThemeChoice> fromRawValue(QStringView raw);
    // The picker's order.
    static const QList<ThemeChoice> &all();

    [[nodiscard]] QString rawValue() const;
    [[nodiscard]] QString id() const { return rawValue(); }
    // The name in the picker's tooltip and accessibility label.
    [[nodiscard]] QString title() const;
    // The emoji drawn in the theme's swatch.
    [[nodiscard]] QString symbol() const;

private:
    Value m_value;
};

// The palette: every colour role of every theme, light and dark.
namespace NatureTheme {

// A colour that follows the desktop's appearance.
struct Adaptive {
    QRgb light;
    QRgb dark;
    [[nodiscard]] QColor resolve(bool darkAppearance) const { return QColor::fromRgb(darkAppearance ? dark : light); }
};

Adaptive background(ThemeChoice theme);
Adaptive headerBackground(ThemeChoice theme);
Adaptive card(ThemeChoice theme);
Adaptive border(ThemeChoice theme);
Adaptive softFill(ThemeChoice theme);
Adaptive accent(ThemeChoice theme);
Adaptive primaryText(ThemeChoice theme);
Adaptive secondaryText(ThemeChoice theme);
Adaptive button(ThemeChoice theme);
Adaptive buildingTint(ThemeChoice theme);
// The same in every theme.
Adaptive failureTint();
Adaptive cautionTint();
// The colour a preview state's badge and icon carry, wherever they are
// drawn; none for the states drawn in the surrounding text's colour.
std::optional<Adaptive> stateTint(ThemeChoice theme, PreviewState state);

} // namespace NatureTheme

// One of the header's light-hearted reminders.
struct HeaderNudge {
    QString title;
    QString subtitle;
    static const QList<HeaderNudge> &all();
};

// The header's deck of nudges: dealt in a random order, reshuffled after
// the last, never the same nudge twice in a row across the seam.
class NudgeDeck : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)

public:
    explicit NudgeDeck(QObject *parent = nullptr);
    // A seed makes the order repeatable, for tests.
    NudgeDeck(quint32 seed, QObject *parent);

    [[nodiscard]] QString title() const { return current().title; }
    [[nodiscard]] QString subtitle() const { return current().subtitle; }
    Q_INVOKABLE void nextNudge();

signals:
    void changed();

private:
    [[nodiscard]] const HeaderNudge &current() const { return HeaderNudge::all()[m_order[m_position]]; }
    void shuffle();

    std::mt19937 m_random;
    QList<qsizetype> m_order;
    qsizetype m_position = 0;
};

// The chosen theme and the desktop's appearance, as resolved colours for
// the views. One object serves every view, so a change of theme or of the
// desktop's light or dark mode recolours all of them at once.
class Theme : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString choice READ choice WRITE setChoice NOTIFY choiceChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY paletteChanged)
    Q_PROPERTY(QVariantList choices READ choices CONSTANT) // [{id, title, symbol}] in picker order
    Q_PROPERTY(QColor background READ background NOTIFY paletteChanged)
    Q_PROPERTY(QColor headerBackground READ headerBackground NOTIFY paletteChanged)
    Q_PROPERTY(QColor card READ card NOTIFY paletteChanged)
    Q_PROPERTY(QColor border READ border NOTIFY paletteChanged)
    Q_PROPERTY(QColor softFill READ softFill NOTIFY paletteChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY paletteChanged)
    Q_PROPERTY(QColor primaryText READ primaryText NOTIFY paletteChanged)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY paletteChanged)
    Q_PROPERTY(QColor button READ button NOTIFY paletteChanged)
    Q_PROPERTY(QColor buildingTint READ buildingTint NOTIFY paletteChanged)
    Q_PROPERTY(QColor failureTint READ failureTint NOTIFY paletteChanged)
    Q_PROPERTY(QColor cautionTint READ cautionTint NOTIFY paletteChanged)
    // Each preview state's badge colour, by the state's stored name: a
    // binding that reads it follows the theme and the appearance.
    Q_PROPERTY(QVariantMap badges READ badges NOTIFY paletteChanged)

public:
    // Reads "color-theme" from `preferences` (absent or unknown: green; a
    // retired "yellow" is rewritten as "pink" first, whether or not the store
    // has opened them yet) and writes it back on every change of choice.
    explicit Theme(std::shared_ptr<QSettings> preferences, QObject *parent = nullptr);

    [[nodiscard]] QString choice() const { return m_choice.rawValue(); }
    void setChoice(const QString &raw); // unknown raw values are ignored
    [[nodiscard]] bool dark() const { return m_dark; }
    // Follows the desktop: the appearance watcher calls this.
    void setDark(bool dark);
    [[nodiscard]] QVariantList choices() const;

    // The artwork for a symbol name, as a resource URL ("qrc:/icons/...").
    Q_INVOKABLE static QUrl icon(const QString &symbol);
    // A symbol's artwork drawn `size` large in `color`; a null image for a
    // symbol there is no artwork for.
    [[nodiscard]] static QImage symbolImage(const QString &symbol, QSize size, const QColor &color);
    // The colour of the badge for a preview state's stored name.
    Q_INVOKABLE QColor badge(const QString &state) const;
    [[nodiscard]] QVariantMap badges() const;

    [[nodiscard]] QColor background() const { return NatureTheme::background(m_choice).resolve(m_dark); }
    [[nodiscard]] QColor headerBackground() const { return NatureTheme::headerBackground(m_choice).resolve(m_dark); }
    [[nodiscard]] QColor card() const { return NatureTheme::card(m_choice).resolve(m_dark); }
    [[nodiscard]] QColor border() const { return NatureTheme::border(m_choice).resolve(m_dark); }
    [[nodiscard]] QColor softFill() const { return NatureTheme::softFill(m_choice).resolve(m_dark); }
    [[nodiscard]] QColor accent() const { return NatureTheme::accent(m_choice).resolve(m_dark); }
    [[nodiscard]] QColor primaryText() const { return NatureTheme::primaryText(m_choice).resolve(m_dark); }
    [[nodiscard]] QColor secondaryText() const { return NatureTheme::secondaryText(m_choice).resolve(m_dark); }
    [[nodiscard]] QColor button() const { return NatureTheme::button(m_choice).resolve(m_dark); }
    [[nodiscard]] QColor buildingTint() const { return NatureTheme::buildingTint(m_choice).resolve(m_dark); }
    [[nodiscard]] QColor failureTint() const { return NatureTheme::failureTint().resolve(m_dark); }
    [[nodiscard]] QColor cautionTint() const { return NatureTheme::cautionTint().resolve(m_dark); }

signals:
    void choiceChanged();
    void paletteChanged();

private:
    Preferences m_preferences;
    ThemeChoice m_choice = ThemeChoice::green;
    bool m_dark = false;
};
