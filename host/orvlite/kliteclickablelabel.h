#pragma once

#include "klitelabel.h"

// A themed label that can look like a link: underline mode, hand cursor on hover, active state.
class ORVLITE_EXPORT KLiteClickableLabel : public KLiteLabel
{
    Q_OBJECT
public:
    enum UnderlineMode { NoUnderline = 0, HoverUnderline = 1, AlwaysUnderline = 2 };

    explicit KLiteClickableLabel(QWidget* parent = nullptr);

    // Text colour from the theme entry (class, custom property name or "textColor"), applied
    // again whenever the theme changes.
    void applyThemeClass(const QString& themeClass, bool applyToChildren);
    void setCustomTextPropName(const QString& propName);
    void setHoverCursorMode(bool handCursorOnHover);
    void setStateActive(bool active);
    void setUnderlineMode(int mode);

    QString themeClass() const { return m_themeClass; }
    QString customTextPropName() const { return m_customTextPropName; }
    bool hoverCursorMode() const { return m_hoverCursor; }
    bool stateActive() const { return m_stateActive; }
    int underlineMode() const { return m_underlineMode; }

    // One line of plain text is measured once for both hints, and the measurement is shared
    // with every label showing the same text in the same font (KLiteTextMetrics); the answers
    // are QLabel's. Rich text, wrapping, frames, indents and buddies keep QLabel's own code.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyTheme();
    void applyFont(bool hovered);
    // False where QLabel's own measurement applies.
    bool plainLineSize(QSize* size) const;

    QString m_themeClass;
    QString m_customTextPropName;
    bool m_hoverCursor = true;
    bool m_stateActive = true;
    int m_underlineMode = NoUnderline;
};
