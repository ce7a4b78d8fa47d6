#include "ButtonBase.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <utility>

namespace {

// Focus that came from the keyboard is the focus a button shows.
bool isKeyboardReason(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

// The keys that press a focused button, as in the rest of the desktop's
// Qt programs.
bool pressesButton(int key)
{
    return key == Qt::Key_Space || key == Qt::Key_Select;
}

} // namespace

ButtonBase::ButtonBase(QQuickItem *parent)
    : QQuickItem(parent)
{
    setActiveFocusOnTab(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    connect(this, &QQuickItem::focusChanged, this, [this](bool focus) {
        if (!focus)
            m_focusAwaitsEnabling = false;
    });
}

void ButtonBase::setHorizontalPadding(qreal padding)
{
    if (qFuzzyCompare(m_horizontalPadding, padding))
        return;
    m_horizontalPadding = padding;
    layOutParts();
    emit paddingChanged();
}

void ButtonBase::setVerticalPadding(qreal padding)
{
    if (qFuzzyCompare(m_verticalPadding, padding))
        return;
    m_verticalPadding = padding;
    layOutParts();
    emit paddingChanged();
}

void ButtonBase::setBackground(QQuickItem *background)
{
    if (m_background == background)
        return;
    replacePart(m_background, background, &ButtonBase::implicitBackgroundSizeChanged);
    // Behind the content and whatever else the button holds.
    if (background)
        background->setZ(-1);
    emit backgroundChanged();
}

void ButtonBase::setContentItem(QQuickItem *contentItem)
{
    if (m_contentItem == contentItem)
        return;
    replacePart(m_contentItem, contentItem, &ButtonBase::implicitContentSizeChanged);
    emit contentItemChanged();
}

void ButtonBase::replacePart(QPointer<QQuickItem> &part, QQuickItem *item, void (ButtonBase::*sizeChanged)())
{
    if (part) {
        disconnect(part, nullptr, this, nullptr);
        part->setParentItem(nullptr);
        if (part->parent() == this)
            part->deleteLater();
    }
    part = item;
    if (item) {
        item->setParentItem(this);
        connect(item, &QQuickItem::implicitWidthChanged, this, sizeChanged);
        connect(item, &QQuickItem::implicitHeightChanged, this, sizeChanged);
    }
    layOutParts();
    emit(this->*sizeChanged)();
}

qreal ButtonBase::implicitBackgroundWidth() const
{
    return m_background ? m_background->implicitWidth() : 0;
}

qreal ButtonBase::implicitBackgroundHeight() const
{
    return m_background ? m_background->implicitHeight() : 0;
}

qreal ButtonBase::implicitContentWidth() const
{
    return m_contentItem ? m_contentItem->implicitWidth() : 0;
}

qreal ButtonBase::implicitContentHeight() const
{
    return m_contentItem ? m_contentItem->implicitHeight() : 0;
}

void ButtonBase::layOutParts()
{
    if (m_background) {
        m_background->setPosition({0, 0});
        m_background->setSize(size());
    }
    if (m_contentItem) {
        m_contentItem->setPosition({m_horizontalPadding, m_verticalPadding});
        m_contentItem->setSize(
            {qMax(0.0, width() - 2 * m_horizontalPadding), qMax(0.0, height() - 2 * m_verticalPadding)});
    }
}

void ButtonBase::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        layOutParts();
}

void ButtonBase::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    emit hoveredChanged();
}

void ButtonBase::setPressed(Press press)
{
    const bool wasPressed = isPressed();
    m_pressed = press;
    if (isPressed() != wasPressed)
        emit pressedChanged();
}

void ButtonBase::setVisualFocus(bool visualFocus)
{
    if (m_visualFocus == visualFocus)
        return;
    m_visualFocus = visualFocus;
    emit visualFocusChanged();
}

void ButtonBase::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    forceActiveFocus(Qt::MouseFocusReason);
    setPressed(Press::mouse);
    event->accept();
}

void ButtonBase::mouseMoveEvent(QMouseEvent *event)
{
    // Held down, the button stays pressed only while the pointer is over it.
    if (m_pressed != Press::key)
        setPressed(contains(event->position()) ? Press::mouse : Press::none);
    event->accept();
}

void ButtonBase::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_pressed != Press::mouse)
        return;
    setPressed(Press::none);
    emit clicked();
}

void ButtonBase::mouseUngrabEvent()
{
    // Taken away, by a list that scrolls under the pointer or a popup.
    if (m_pressed == Press::mouse)
        setPressed(Press::none);
}

void ButtonBase::keyPressEvent(QKeyEvent *event)
{
    if (!pressesButton(event->key()) || event->modifiers() != Qt::NoModifier) {
        event->ignore();
        return;
    }
    // A key held down presses once.
    if (!event->isAutoRepeat())
        setPressed(Press::key);
    event->accept();
}

void ButtonBase::keyReleaseEvent(QKeyEvent *event)
{
    if (!pressesButton(event->key())) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->isAutoRepeat() || m_pressed != Press::key)
        return;
    setPressed(Press::none);
    emit clicked();
}

void ButtonBase::hoverEnterEvent(QHoverEvent *event)
{
    setHovered(true);
    event->accept();
}

void ButtonBase::hoverLeaveEvent(QHoverEvent *event)
{
    setHovered(false);
    event->accept();
}

void ButtonBase::focusInEvent(QFocusEvent *event)
{
    QQuickItem::focusInEvent(event);
    // Focus handed back as the button is enabled again (a check has ended)
    // is the focus it had: a ring it showed shows again.
    const bool handedBack = std::exchange(m_focusAwaitsEnabling, false) && event->reason() == Qt::OtherFocusReason;
    if (!handedBack && event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason
        && std::exchange(m_focusReason, event->reason()) != event->reason())
        emit focusReasonChanged();
    setVisualFocus(isKeyboardReason(m_focusReason));
}

void ButtonBase::focusOutEvent(QFocusEvent *event)
{
    QQuickItem::focusOutEvent(event);
    m_focusAwaitsEnabling = !isEnabled();
    // Whatever took the focus took a press under way with it.
    setPressed(Press::none);
    setVisualFocus(false);
}

void ButtonBase::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // A disabled or hidden button hears no more of the pointer, which may
    // have been over it or holding it down.
    if ((change == ItemEnabledHasChanged || change == ItemVisibleHasChanged) && !value.boolValue) {
        setHovered(false);
        setPressed(Press::none);
    }
}
