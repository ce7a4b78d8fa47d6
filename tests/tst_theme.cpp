/*
 * Checks the colour themes, the header's nudges and the icon artwork. A function ending in _data
 * fills a table, and the test of the same name runs once for each row, fetching its columns by
 * name. Tests that build a Theme give it an INI file in a temporary directory of their own, so no
 * choice leaks from one to the next. Where storage matters they open a second QSettings on the
 * same path to see what was written.
 */
#include "Theme.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Lets the test table hold a ThemeChoice as a column and hand it back through QFETCH.
Q_DECLARE_METATYPE(ThemeChoice)

class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    void choices_data();
    void choices();
    void storedChoice_data();
    void storedChoice();
    void palette_data();
    void palette();
    void changesRecolourEveryRole();
    void nudges();
    void deckNeverRepeatsAcrossTheSeam();
    void everySymbolHasArtwork_data();
    void everySymbolHasArtwork();
};

void TestTheme::choices_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("position"); // in the picker
    QTest::newRow("green") << u"green"_s << u"Green"_s << u"\U0001F343"_s << 0;
    // The umbrella is a text character by default; U+FE0F after it asks for the emoji form, so the
    // expected string is two code points long.
    QTest::newRow("purple") << u"purple"_s << u"Purple"_s << u"\u2602\uFE0F"_s << 1;
    QTest::newRow("pink") << u"pink"_s << u"Pink"_s << u"\U0001F338"_s << 2;
    QTest::newRow("teal") << u"teal"_s << u"Blue-teal"_s << u"\U0001F4A7"_s << 3;
}

void TestTheme::choices()
{
    QFETCH(QString, raw);
    const auto choice = ThemeChoice::fromRawValue(raw);
    // The lookup can come back empty, so this has to pass before the result is dereferenced.
    QVERIFY(choice);
    QCOMPARE(choice->rawValue(), raw);
    QCOMPARE(choice->id(), raw);
    QTEST(choice->title(), "title");
    QTEST(choice->symbol(), "symbol");
    QCOMPARE(ThemeChoice::all().size(), 4);
    // QTEST compares against the named column and needs the same type, hence the cast of indexOf's
    // result to the column's int.
    QTEST(int(ThemeChoice::all().indexOf(*choice)), "position");
}

void TestTheme::storedChoice_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("choice");
    QTest::newRow("absent") << QVariant() << u"green"_s;
    QTest::newRow("teal") << QVariant(u"teal"_s) << u"teal"_s;
    // Stored names are matched by case: "Teal" is not "teal" and falls back to green.
    QTest::newRow("capitalised") << QVariant(u"Teal"_s) << u"green"_s;
    QTest::newRow("retired yellow") << QVariant(u"yellow"_s) << u"pink"_s;
    // Teal sits at position 3 in the picker, but a stored 3 is not taken as a position; it falls
    // back like any unknown name.
    QTest::newRow("a number") << QVariant(3) << u"green"_s;
}

void TestTheme::storedChoice()
{
    QFETCH(QVariant, stored);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Tovrin.ini"_s);
    {
        // Leaving this block destroys the QSettings, which writes its pending changes out before
        // Theme opens the same path.
        QSettings preferences(path, QSettings::IniFormat);
        // An invalid variant stands for a key that was never written, so the file is left without
        // it.
        if (stored.isValid())
            preferences.setValue(u"color-theme"_s, stored);
    }
    Theme theme(std::make_shared<QSettings>(path, QSettings::IniFormat));
    QTEST(theme.choice(), "choice");
    // Only the retired name is rewritten; anything else stays as it was.
    const QVariant kept = QSettings(path, QSettings::IniFormat).value(u"color-theme"_s);
    // Compared as text because an INI file gives the number 3 back as "3". For the absent key both
    // sides are empty, which also shows that falling back to green writes nothing.
    QCOMPARE(kept.toString(), stored == QVariant(u"yellow"_s) ? u"pink"_s : stored.toString());
}

void TestTheme::palette_data()
{
    QTest::addColumn<ThemeChoice>("choice");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("accent");
    QTest::addColumn<QString>("failed");

    // In these rows the failure colour depends on light or dark alone: #a74f3f in the light ones
    // and #e6a295 in the dark ones, whatever the theme.
    QTest::newRow("teal light") << ThemeChoice(ThemeChoice::teal) << false << u"#edf5f2"_s << u"#356c70"_s
                                << u"#a74f3f"_s;
    QTest::newRow("teal dark") << ThemeChoice(ThemeChoice::teal) << true << u"#17272a"_s << u"#96d1cd"_s
                               << u"#e6a295"_s;
    QTest::newRow("green light") << ThemeChoice(ThemeChoice::green) << false << u"#f3f2e9"_s << u"#436748"_s
                                 << u"#a74f3f"_s;
    QTest::newRow("purple dark") << ThemeChoice(ThemeChoice::purple) << true << u"#241c2b"_s << u"#d1ace6"_s
                                 << u"#e6a295"_s;
    QTest::newRow("pink light") << ThemeChoice(ThemeChoice::pink) << false << u"#f8eef1"_s << u"#955b78"_s
                                << u"#a74f3f"_s;
}

void TestTheme::palette()
{
    QFETCH(ThemeChoice, choice);
    QFETCH(bool, dark);
    QTemporaryDir dir;
    Theme theme(std::make_shared<QSettings>(dir.filePath(u"Tovrin.ini"_s), QSettings::IniFormat));
    theme.setChoice(choice.rawValue());
    theme.setDark(dark);
    QTEST(theme.background().name(), "background");
    QTEST(theme.accent().name(), "accent");
    QTEST(theme.failureTint().name(), "failed");
    QTEST(theme.badge(u"failed"_s).name(), "failed");
    QCOMPARE(theme.badge(u"ready"_s), theme.accent());
    QCOMPARE(theme.badge(u"unavailable"_s), theme.cautionTint());
    QCOMPARE(theme.badge(u"draft"_s), theme.secondaryText());
    // QColor::name() leaves alpha out, so the comparison by name above would not notice a
    // see-through background.
    QCOMPARE(theme.background().alpha(), 255);
    // The views read the badges by name, as one value that changes with the palette.
    const QVariantMap badges = theme.badges();
    QCOMPARE(badges.size(), 8);
    for (auto badge = badges.cbegin(); badge != badges.cend(); ++badge) {
        // A key that is no preview state would be a badge the views could never ask for, so each
        // one has to parse back.
        QVERIFY(PreviewState::fromRawValue(badge.key()));
        QCOMPARE(badge.value().value<QColor>(), theme.badge(badge.key()));
    }
}

void TestTheme::changesRecolourEveryRole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Tovrin.ini"_s);
    Theme theme(std::make_shared<QSettings>(path, QSettings::IniFormat));
    QSignalSpy palette(&theme, &Theme::paletteChanged);
    QSignalSpy choice(&theme, &Theme::choiceChanged);

    theme.setChoice(u"teal"_s);
    theme.setChoice(u"teal"_s);
    // "yellow" becomes pink when it is read from the settings, but the setter doesn't take it: the
    // choice stays teal, and so does the stored value.
    theme.setChoice(u"yellow"_s);
    QCOMPARE(choice.count(), 1);
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(u"color-theme"_s).toString(), u"teal"_s);

    const QColor lightBackground = theme.background();
    theme.setDark(true);
    theme.setDark(true);
    // One signal for the change to teal and one for turning dark; the repeated calls and the
    // refused name add none.
    QCOMPARE(palette.count(), 2);
    QVERIFY(theme.background() != lightBackground);
    QCOMPARE(theme.cautionTint().name(), u"#d8bb82"_s);

    QCOMPARE(theme.choices().size(), 4);
    QCOMPARE(theme.choices().at(3).toMap().value(u"title"_s).toString(), u"Blue-teal"_s);
}

void TestTheme::nudges()
{
    const auto &all = HeaderNudge::all();
    QCOMPARE(all.size(), 24);
    QCOMPARE(all[6].title, u"Go find a leaf."_s);
    QCOMPARE(all[6].subtitle, u"Nature has great branching strategies."_s);
    QCOMPARE(all[0].subtitle, u"Your preview is brewing. Your water shouldn’t be optional."_s);
    // The texts use the curly apostrophe, as in "shouldn’t" above, so a straight one in a title or
    // subtitle fails and names the nudge.
    for (const HeaderNudge &nudge : all)
        QVERIFY2(!nudge.title.contains(u'\'') && !nudge.subtitle.contains(u'\''), qPrintable(nudge.title));
}

void TestTheme::deckNeverRepeatsAcrossTheSeam()
{
    // Fixed seeds make a failure repeatable, and the message gives the seed and press to start
    // from.
    for (quint32 seed = 0; seed < 200; ++seed) {
        NudgeDeck deck(seed, nullptr);
        // A new deck already shows a nudge, which counts as the first of its round; presses 1 to
        // 23 complete the 24.
        QSet<QString> firstRound{deck.title()};
        QString previous = deck.title();
        // Three rounds are 72 nudges, 71 of them reached by a press. The seams fall at presses 24
        // and 48, where a fresh round could open with the nudge that closed the last one.
        for (int press = 1; press < 24 * 3; ++press) {
            deck.nextNudge();
            QVERIFY2(deck.title() != previous, qPrintable(u"seed %1, press %2"_s.arg(seed).arg(press)));
            if (press < 24)
                firstRound.insert(deck.title());
            previous = deck.title();
        }
        QCOMPARE(firstRound.size(), 24); // every nudge once per round
    }
}

void TestTheme::everySymbolHasArtwork_data()
{
    QTest::addColumn<QString>("symbol");
    for (const char *symbol : {"arrow.triangle.branch",
                               "checkmark.circle.fill",
                               "arrow.triangle.2.circlepath",
                               "exclamationmark.circle.fill",
                               "exclamationmark.circle",
                               "clock",
                               "questionmark.circle",
                               "archivebox",
                               "plus",
                               "shuffle",
                               "sparkles",
                               "person.crop.circle.badge.exclamationmark",
                               "tray",
                               "info.circle",
                               "bell",
                               "bell.badge",
                               "bell.slash",
                               "arrow.clockwise",
                               "gearshape",
                               "arrow.up.arrow.down",
                               "arrow.up.right",
                               "link",
                               "checkmark"})
        QTest::newRow(symbol) << QString::fromLatin1(symbol);
}

void TestTheme::everySymbolHasArtwork()
{
    QFETCH(QString, symbol);
    const QUrl url = Theme::icon(symbol);
    QVERIFY(url.isValid());
    // QFile reaches a resource by ":" and its path, not by URL, so the path is taken from the
    // icon's URL and prefixed.
    QFile file(u":"_s + url.path());
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(url.toString()));
    // currentColor is the SVG keyword for a colour supplied from outside; artwork without it could
    // not follow the theme.
    QVERIFY(file.readAll().contains("currentColor"));
    QVERIFY(Theme::icon(u"no.such.symbol"_s).isEmpty());
}

// QColor and QFile need no GUI application, so this runs without a display.
QTEST_GUILESS_MAIN(TestTheme)
#include "tst_theme.moc"
