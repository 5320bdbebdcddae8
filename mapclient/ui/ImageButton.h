#pragma once

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

class ButtonClickHandler;
class ToolTipHandler;

// A toolbar button drawn from two crops of a picture strip: the enabled icon
// and, height - 2 pixels below it, the disabled one. Flat at rest, raised
// while the mouse is over it, sunken while pressed; a release on an enabled
// button reports the click to its handler. Resting over it for the delay
// asks the tool-tip handler to show its caption once. GUI thread only; the
// delay runs on a QTimer of that thread.
class ImageButton : public QWidget {
  public:
    explicit ImageButton(QWidget* parent = nullptr);

    // The click handler (borrowed), the strip, the icon size, the icons'
    // place in the strip and the tool-tip delay in seconds. A null picture
    // leaves the button without icons; it still works.
    void setImage(ButtonClickHandler* handler, const QImage& picture, int width, int height, int x,
                  int y, double delaySeconds);
    // The caption (trimmed) and who shows it (borrowed).
    void setCaption(ToolTipHandler* tips, const QString& text);
    const QString& caption() const { return m_caption; }
    bool hasIcon() const { return !m_enabledIcon.isNull(); }
    // The delay before the caption, in milliseconds.
    int delayMs() const { return m_delay.interval(); }
    bool isDelayRunning() const { return m_delay.isActive(); }

    // The button whose click is being reported, while its handler's
    // OnClicked runs; none otherwise.
    static ImageButton* clickSource() { return s_clicking; }

    enum class Look { Flat, Raised, Sunken };
    Look look() const { return m_look; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void hideCaption();
    void delayEnded();

    ButtonClickHandler* m_handler = nullptr;
    ToolTipHandler* m_tips = nullptr;
    QImage m_enabledIcon;
    QImage m_disabledIcon;
    QString m_caption;
    QTimer m_delay;
    Look m_look = Look::Flat;
    bool m_entered = false;
    static inline ImageButton* s_clicking = nullptr;
};

// The tool-tip label: the text in a pale yellow rounded box with a black
// rounded border, 8 pixels wider than the text and 18 high.
class ButtonCaption : public QWidget {
  public:
    explicit ButtonCaption(QWidget* parent = nullptr);

    // Takes the text and sizes itself to it.
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    // Where a caption of width w goes for a button at point inside a parent
    // of parentWidth: centred on the point shifted 10 right, kept 10 pixels
    // inside the right edge and at least at 10; 7 below the point.
    static QPoint placeFor(QPoint point, int w, int parentWidth);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_text;
};
