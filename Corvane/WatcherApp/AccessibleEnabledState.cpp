#include "AccessibleEnabledState.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPointer>
#include <QQuickItem>
#include <QScopedValueRollback>

using namespace Qt::Literals::StringLiterals;

namespace WatcherApp {

namespace {

// Qt Quick's own interface for an item, told what Qt 6.4 leaves out: a
// disabled item (or one inside a disabled item) is neither enabled,
// sensitive nor focusable, and says so when that changes. Everything else
// is Qt Quick's answer.
//
// Qt Quick's interface is reached by its id in the accessibility cache,
// which deletes it along with this one when the item goes.
class EnabledStateItem : public QAccessibleInterface
{
public:
    EnabledStateItem(QQuickItem *item, QAccessible::Id quick)
        : m_item(item)
        , m_quick(quick)
    {
        m_enabledChanged = QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
            QAccessible::State changed;
            changed.disabled = true;
            QAccessibleStateChangeEvent event(item, changed);
            QAccessible::updateAccessibility(&event);
        });
    }
    ~EnabledStateItem() override { QObject::disconnect(m_enabledChanged); }
    EnabledStateItem(const EnabledStateItem &) = delete;
    EnabledStateItem &operator=(const EnabledStateItem &) = delete;

    [[nodiscard]] bool isValid() const override { return m_item && quick() && quick()->isValid(); }
    [[nodiscard]] QObject *object() const override { return m_item; }
    [[nodiscard]] QWindow *window() const override { return quick() ? quick()->window() : nullptr; }

    [[nodiscard]] QAccessible::State state() const override
    {
        if (!quick())
            return {};
        QAccessible::State state = quick()->state();
        if (m_item && !m_item->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        return state;
    }

    [[nodiscard]] QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        return quick() ? quick()->relations(match) : QList<QPair<QAccessibleInterface *, QAccessible::Relation>>{};
    }
    [[nodiscard]] QAccessibleInterface *focusChild() const override
    {
        return quick() ? quick()->focusChild() : nullptr;
    }
    [[nodiscard]] QAccessibleInterface *childAt(int x, int y) const override
    {
        return quick() ? quick()->childAt(x, y) : nullptr;
    }
    [[nodiscard]] QAccessibleInterface *parent() const override { return quick() ? quick()->parent() : nullptr; }
    [[nodiscard]] QAccessibleInterface *child(int index) const override
    {
        return quick() ? quick()->child(index) : nullptr;
    }
    [[nodiscard]] int childCount() const override { return quick() ? quick()->childCount() : 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface *child) const override
    {
        return quick() ? quick()->indexOfChild(child) : -1;
    }
    [[nodiscard]] QString text(QAccessible::Text type) const override
    {
        return quick() ? quick()->text(type) : QString();
    }
    void setText(QAccessible::Text type, const QString &text) override
    {
        if (quick())
            quick()->setText(type, text);
    }
    [[nodiscard]] QRect rect() const override { return quick() ? quick()->rect() : QRect(); }
    [[nodiscard]] QAccessible::Role role() const override { return quick() ? quick()->role() : QAccessible::NoRole; }
    [[nodiscard]] QColor foregroundColor() const override { return quick() ? quick()->foregroundColor() : QColor(); }
    [[nodiscard]] QColor backgroundColor() const override { return quick() ? quick()->backgroundColor() : QColor(); }
    // Actions, text and value stay Qt Quick's.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return quick() ? quick()->interface_cast(type) : nullptr;
    }
    void virtual_hook(int id, void *data) override
    {
        if (quick())
            quick()->virtual_hook(id, data);
    }

private:
    [[nodiscard]] QAccessibleInterface *quick() const { return QAccessible::accessibleInterface(m_quick); }

    QPointer<QQuickItem> m_item;
    QAccessible::Id m_quick;
    QMetaObject::Connection m_enabledChanged;
};

// Asked for every object's interface, walking its classes from the most
// derived; installed after Qt Quick's factory (which Qt Quick installs as it
// loads), it is asked first. Qt Quick's interface comes from asking again
// while this factory stands aside. Qt 6.4's cache then holds both for the
// item, answers with the newer, this one, and deletes both with the item.
QAccessibleInterface *withEnabledState(const QString &className, QObject *object)
{
    static bool standingAside = false;
    auto *item = qobject_cast<QQuickItem *>(object);
    if (standingAside || !item || className != u"QQuickItem"_s)
        return nullptr;
    QAccessibleInterface *quick = nullptr;
    {
        const QScopedValueRollback asking(standingAside, true);
        quick = QAccessible::queryAccessibleInterface(item);
    }
    if (!quick)
        return nullptr; // an item Qt Quick keeps out of the tree
    return new EnabledStateItem(item, QAccessible::uniqueId(quick));
}

} // namespace

void exposeEnabledState()
{
    static const bool installed = [] {
        QAccessible::installFactory(withEnabledState);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace WatcherApp
