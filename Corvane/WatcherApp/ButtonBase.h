#pragma once

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

// What every button of the window shares, and no more: a press by the left
// mouse button or the space bar that is released over the button clicks it;
// `hovered`, `pressed` and `visualFocus` (focus that came from the keyboard,
// the only focus a button shows) for its look; a `background` filling it and
// a `contentItem` inside its paddings. A button sizes itself in QML from the
// implicit sizes of the two.
//
// Qt's control templates do all this and far more (fonts, palettes,
// locales, insets, deferred parts) for every button a window builds before
// its first frame; this is the part the window's buttons use.
class ButtonBase : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hovered READ isHovered NOTIFY hoveredChanged FINAL)
    Q_PROPERTY(bool pressed READ isPressed NOTIFY pressedChanged FINAL)
    Q_PROPERTY(bool visualFocus READ hasVisualFocus NOTIFY visualFocusChanged FINAL)
    // How the focus last came to the button: a button that hands its focus
    // on hands it as it came.
    Q_PROPERTY(Qt::FocusReason focusReason READ focusReason NOTIFY focusReasonChanged FINAL)
    Q_PROPERTY(qreal horizontalPadding READ horizontalPadding WRITE setHorizontalPadding NOTIFY paddingChanged FINAL)
    Q_PROPERTY(qreal verticalPadding READ verticalPadding WRITE setVerticalPadding NOTIFY paddingChanged FINAL)
    Q_PROPERTY(QQuickItem *background READ background WRITE setBackground NOTIFY backgroundChanged FINAL)
    Q_PROPERTY(QQuickItem *contentItem READ contentItem WRITE setContentItem NOTIFY contentItemChanged FINAL)
    Q_PROPERTY(qreal implicitBackgroundWidth READ implicitBackgroundWidth NOTIFY implicitBackgroundSizeChanged FINAL)
    Q_PROPERTY(qreal implicitBackgroundHeight READ implicitBackgroundHeight NOTIFY implicitBackgroundSizeChanged FINAL)
    Q_PROPERTY(qreal implicitContentWidth READ implicitContentWidth NOTIFY implicitContentSizeChanged FINAL)
    Q_PROPERTY(qreal implicitContentHeight READ implicitContentHeight NOTIFY implicitContentSizeChanged FINAL)

public:
    explicit ButtonBase(QQuickItem *parent = nullptr);

    [[nodiscard]] bool isHovered() const { return m_hovered; }
    [[nodiscard]] bool isPressed() const { return m_pressed != Press::none; }
    [[nodiscard]] bool hasVisualFocus() const { return m_visualFocus; }
    [[nodiscard]] Qt::FocusReason focusReason() const { return m_focusReason; }

    [[nodiscard]] qreal horizontalPadding() const { return m_horizontalPadding; }
    void setHorizontalPadding(qreal padding);
    [[nodiscard]] qreal verticalPadding() const { return m_verticalPadding; }
    void setVerticalPadding(qreal padding);

    [[nodiscard]] QQuickItem *background() const { return m_background; }
    void setBackground(QQuickItem *background);
    [[nodiscard]] QQuickItem *contentItem() const { return m_contentItem; }
    void setContentItem(QQuickItem *contentItem);

    [[nodiscard]] qreal implicitBackgroundWidth() const;
    [[nodiscard]] qreal implicitBackgroundHeight() const;
    [[nodiscard]] qreal implicitContentWidth() const;
    [[nodiscard]] qreal implicitContentHeight() const;

signals:
    void clicked();
    void hoveredChanged();
    void pressedChanged();
    void visualFocusChanged();
    void focusReasonChanged();
    void paddingChanged();
    void backgroundChanged();
    void contentItemChanged();
    void implicitBackgroundSizeChanged();
    void implicitContentSizeChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    enum class Press { none, mouse, key };

    void setHovered(bool hovered);
    void setPressed(Press press);
    void setVisualFocus(bool visualFocus);
    // Takes `item` on as a part: parented here, followed for its implicit
    // size. The part it replaces goes, when this button made it.
    void replacePart(QPointer<QQuickItem> &part, QQuickItem *item, void (ButtonBase::*sizeChanged)());
    void layOutParts();

    bool m_hovered = false;
    Press m_pressed = Press::none;
    bool m_visualFocus = false;
    // How focus last came here. Coming back to the window brings focus back
    // as it came before, so a ring shown before the user looked away
    // returns with them.
    Qt::FocusReason m_focusReason = Qt::OtherFocusReason;
    // Disabled while it had the focus: Qt hands the focus back once it is
    // enabled again, if nothing else took it meanwhile.
    bool m_focusAwaitsEnabling = false;
    qreal m_horizontalPadding = 0;
    qreal m_verticalPadding = 0;
    QPointer<QQuickItem> m_background;
    QPointer<QQuickItem> m_contentItem;
};
