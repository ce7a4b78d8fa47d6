#include "MenuContent.h"

#include "AppStore.h"

#include <QCoreApplication>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

// Menus show their icons at 16 pixels, tray hosts at up to twice that.
constexpr std::array rowIconSizes{16, 22, 32, 48};

} // namespace

MenuContent::MenuContent(AppStore *store, std::function<void()> showWindow, std::function<ThemeChoice()> themeChoice,
                         QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_showWindow(std::move(showWindow))
    , m_themeChoice(std::move(themeChoice))
    , m_menu(std::make_unique<QMenu>())
{
    for (auto signal : {&AppStore::demoChanged, &AppStore::errorChanged, &AppStore::pullRequestsChanged,
                        &AppStore::refreshingChanged, &AppStore::addingPRChanged})
        connect(store, signal, this, &MenuContent::rebuild);
    connect(m_menu.get(), &QMenu::aboutToShow, this, &MenuContent::colourRows);
    rebuild();
}

QIcon MenuContent::rowIcon(PreviewState state, ThemeChoice theme, const QPalette &palette)
{
    const QColor text = palette.color(QPalette::WindowText);
    const bool dark = palette.color(QPalette::Window).lightness() < text.lightness();
    const std::optional<NatureTheme::Adaptive> tint = NatureTheme::stateTint(theme, state);
    const QColor color = tint ? tint->resolve(dark) : text;
    QIcon icon;
    for (const int size : rowIconSizes)
        icon.addPixmap(QPixmap::fromImage(Theme::symbolImage(state.symbol(), QSize(size, size), color)));
    return icon;
}

void MenuContent::colourRows()
{
    const ThemeChoice theme = m_themeChoice ? m_themeChoice() : ThemeChoice(ThemeChoice::green);
    for (QAction *action : m_menu->actions()) {
        const QVariant state = action->data(); // set on pull requests' rows only
        if (state.isValid())
            action->setIcon(rowIcon(static_cast<PreviewState::Value>(state.toInt()), theme, m_menu->palette()));
    }
}

void MenuContent::rebuild()
{
    m_menu->clear();
    if (!m_store)
        return;
    AppStore &store = *m_store;

    const auto text = [this](const QString &label) { m_menu->addAction(label)->setEnabled(false); };
    text(store.demo() ? u"Sample previews"_s : u"Tovrin"_s);
    if (!store.error().isNull())
        text(u"GitHub connection needs attention"_s);
    else if (store.pullRequests().isEmpty())
        text(u"No matching pull requests"_s);

    for (const WatchedPR &pr : store.pullRequests().mid(0, maximumRows)) {
        QAction *row = m_menu->addAction(u"#%1 · %2"_s.arg(pr.number).arg(pr.actionTitle));
        row->setData(int(pr.state));
        // Demo links lead nowhere real: the window shows the sample instead.
        connect(row, &QAction::triggered, this, [this, link = pr.actionURL] {
            if (!m_store)
                return;
            if (m_store->demo())
                m_showWindow();
            else
                m_store->open(link);
        });
    }

    colourRows();

    m_menu->addSeparator();
    connect(m_menu->addAction(u"Open Tovrin"_s), &QAction::triggered, this, [this] { m_showWindow(); });
    QAction *refresh = m_menu->addAction(u"Refresh"_s);
    refresh->setEnabled(!store.refreshing() && !store.demo());
    connect(refresh, &QAction::triggered, &store, &AppStore::requestRefresh);
    QAction *add = m_menu->addAction(u"Add PR…"_s);
    add->setEnabled(!store.demo() && !store.refreshing() && !store.addingPR());
    connect(add, &QAction::triggered, this, [this] {
        m_showWindow();
        if (m_store)
            m_store->setAddPRVisible(true);
    });
    connect(m_menu->addAction(u"Settings…"_s), &QAction::triggered, this, [this] {
        m_showWindow();
        if (m_store)
            m_store->setSettingsVisible(true);
    });
    m_menu->addSeparator();
    QAction *quit = m_menu->addAction(u"Quit Tovrin"_s);
    quit->setShortcut(QKeySequence(u"Ctrl+Q"_s));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
}
