/*
 * Keeps the desktop's tray icon in step with the store's ready count. The constructor wires the
 * menu, the click and the store's signal. From then on each change of the count runs update(),
 * which draws a new icon and tooltip from it.
 */
#include "TrayItem.h"

#include "AppStore.h"
#include "MenuContent.h"
#include "Theme.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

using namespace Qt::Literals::StringLiterals;

TrayItem::TrayItem(AppStore *store, MenuContent *menu, std::function<void()> showWindow, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_showWindow(std::move(showWindow))
{
    // QSystemTrayIcon takes no ownership of the menu, so its owner must keep it alive while the
    // icon uses it.
    m_icon.setContextMenu(menu->menu());
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            m_showWindow();
    });
    connect(store, &AppStore::readyCountChanged, this, &TrayItem::update);
    // Sets the first picture and tooltip before the icon is shown.
    update();
    m_icon.show();
}

QString TrayItem::toolTip(int readyCount)
{
    return readyCount < 1 ? u"Tovrin"_s : u"Tovrin · %1 ready"_s.arg(readyCount);
}

QIcon TrayItem::iconFor(int readyCount)
{
    QIcon icon;
    for (const int size : {22, 32, 44, 64}) {
        // Tray hosts draw on light and dark panels alike; a mid-grey branch
        // with a strong badge reads on both.
        QPixmap pixmap = QPixmap::fromImage(
            Theme::symbolImage(u"arrow.triangle.branch"_s, QSize(size, size), QColor(0x80, 0x80, 0x80)));
        if (readyCount > 0) {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            // Caps the label at three characters; the tooltip still gives the full count.
            const QString label = readyCount > 99 ? u"99+"_s : QString::number(readyCount);
            const qreal diameter = size * 0.62;
            // Sits in the bottom right corner: at size 22 the diameter is 13.64 and the badge
            // starts at 8.36 both ways.
            const QRectF badge(size - diameter, size - diameter, diameter, diameter);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0x43, 0x67, 0x48));
            painter.drawEllipse(badge);
            QFont font;
            font.setBold(true);
            // Longer labels get smaller type to fit the circle: at size 22, "7" is 9 pixels high
            // and "12" is 6.
            font.setPixelSize(int(diameter * (label.size() > 1 ? 0.5 : 0.7)));
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(badge, Qt::AlignCenter, label);
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

void TrayItem::update()
{
    const int ready = m_store->readyCount();
    m_icon.setIcon(iconFor(ready));
    m_icon.setToolTip(toolTip(ready));
}
