#include "MenuContent.h"

#include "AppStore.h"
#include "Theme.h"

#include <QCoreApplication>
#include <QIcon>

using namespace Qt::Literals::StringLiterals;

MenuContent::MenuContent(AppStore *store, std::function<void()> showWindow, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_showWindow(std::move(showWindow))
    , m_menu(std::make_unique<QMenu>())
{
    for (auto signal : {&AppStore::demoChanged, &AppStore::errorChanged, &AppStore::pullRequestsChanged,
                        &AppStore::refreshingChanged, &AppStore::addingPRChanged})
        connect(store, signal, this, &MenuContent::rebuild);
    rebuild();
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
        QAction *row = m_menu->addAction(QIcon(u":"_s + Theme::icon(pr.state.symbol()).path()),
                                         u"#%1 · %2"_s.arg(pr.number).arg(pr.actionTitle));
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
