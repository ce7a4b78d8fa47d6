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
    // The rows every menu has are made once; rebuild() sets what they say.
    m_heading = m_menu->addAction(QString());
    m_heading->setEnabled(false);
    m_status = new QAction(m_menu.get());
    m_status->setEnabled(false);

    m_rowsEnd = m_menu->addSeparator();
    connect(m_menu->addAction(u"Open Tovrin"_s), &QAction::triggered, this, [this] { m_showWindow(); });
    m_refresh = m_menu->addAction(u"Refresh"_s);
    connect(m_refresh, &QAction::triggered, store, &AppStore::requestRefresh);
    m_add = m_menu->addAction(u"Add PR…"_s);
    connect(m_add, &QAction::triggered, this, [this] {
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

ThemeChoice MenuContent::theme() const
{
    return m_themeChoice ? m_themeChoice() : ThemeChoice(ThemeChoice::green);
}

void MenuContent::colourRows()
{
    const ThemeChoice chosen = theme();
    for (const Row &row : std::as_const(m_rows))
        row.action->setIcon(
            rowIcon(static_cast<PreviewState::Value>(row.action->data().toInt()), chosen, m_menu->palette()));
}

void MenuContent::openRow(qsizetype index)
{
    // Demo links lead nowhere real: the window shows the sample instead.
    if (!m_store)
        return;
    if (m_store->demo())
        m_showWindow();
    else
        m_store->open(m_rows.at(index).link);
}

void MenuContent::rebuild()
{
    if (!m_store)
        return;
    const AppStore &store = *m_store;

    // QAction's setters leave an action alone when the value is the one it
    // has, so a row that reads the same stays untouched.
    m_heading->setText(store.demo() ? u"Sample previews"_s : u"Tovrin"_s);

    QString status;
    if (!store.error().isNull())
        status = u"GitHub connection needs attention"_s;
    else if (store.pullRequests().isEmpty())
        status = u"No matching pull requests"_s;
    const bool statusShown = m_menu->actions().contains(m_status);
    if (status.isNull() && statusShown)
        m_menu->removeAction(m_status);
    if (!status.isNull()) {
        m_status->setText(status);
        if (!statusShown)
            m_menu->insertAction(m_rows.isEmpty() ? m_rowsEnd : m_rows.front().action, m_status);
    }

    // Rows come and go at the end of the list, so a row's place in it is
    // the same for as long as its action lives.
    const QList<WatchedPR> shown = store.pullRequests().mid(0, maximumRows);
    while (m_rows.size() > shown.size())
        delete m_rows.takeLast().action;
    while (m_rows.size() < shown.size()) {
        auto *action = new QAction(m_menu.get());
        m_menu->insertAction(m_rowsEnd, action);
        connect(action, &QAction::triggered, this, [this, index = m_rows.size()] { openRow(index); });
        m_rows.append(Row{.action = action, .link = {}});
    }
    for (qsizetype index = 0; index < shown.size(); ++index) {
        const WatchedPR &pr = shown.at(index);
        Row &row = m_rows[index];
        row.link = pr.actionURL;
        row.action->setText(u"#%1 · %2"_s.arg(pr.number).arg(pr.actionTitle));
        // An icon is drawn afresh only for a row whose state changed (a new
        // row has none yet): setting one always counts as a change.
        if (row.action->data() != QVariant(int(pr.state))) {
            row.action->setData(int(pr.state));
            row.action->setIcon(rowIcon(pr.state, theme(), m_menu->palette()));
        }
    }

    m_refresh->setEnabled(!store.refreshing() && !store.demo());
    m_add->setEnabled(!store.demo() && !store.refreshing() && !store.addingPR());
}
