#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

// What the status line shows: a new text is taken only when it fits, that is
// when its width is less than the line's width - 16; otherwise the line
// keeps the text it has.
class StatusMessage {
  public:
    // Whether text of textWidth pixels fits a line lineWidth wide.
    static bool fits(int textWidth, int lineWidth) { return textWidth < lineWidth - 16; }

    // Takes text when it fits; says whether it did.
    bool offer(const QString& text, int textWidth, int lineWidth);
    const QString& text() const { return m_text; }

  private:
    QString m_text;
};

// The status line: its text from x 8 on a baseline 3 pixels above the
// bottom, a sunken edge and light-grey margins of 6 pixels at the right and,
// when the text starts left of x 8, at the left.
class PanelStatus : public QWidget {
  public:
    explicit PanelStatus(QWidget* parent = nullptr);

    // Shows text if it fits the line (StatusMessage); says whether it did.
    bool setMessage(const QString& text);
    const QString& message() const { return m_message.text(); }
    int textWidth(const QString& text) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    StatusMessage m_message;
};

// The progress bar in a sunken edge. Scroll mode animates while requests
// wait for data: the position runs 1 to 40 in a cycle, one step every
// 120 ms, on a QTimer of the GUI thread. Block mode counts received
// archive pieces in ten black blocks.
class ProgressBar : public QWidget {
  public:
    static constexpr int STEP_MS = 120;

    explicit ProgressBar(QWidget* parent = nullptr);

    // Scroll mode with its animation running from position 0.
    void startScroll();
    // Ends the animation; the bar is emptied.
    void stopAnimation();
    bool isAnimating() const { return m_timer.isActive(); }
    // Block mode (the animation stops).
    void setBlockMode();
    // One more block; after 10 the count starts again at 0.
    void addBlock();
    // Scroll mode at position 0 with no blocks: an empty bar.
    void reset();

    bool isBlockMode() const { return m_blockMode; }
    int position() const { return m_position; }
    int blockCount() const { return m_blocks; }
    // One animation step (what the timer does).
    void step();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QTimer m_timer;
    bool m_blockMode = false;
    int m_position = 0;
    int m_blocks = 0;
};
