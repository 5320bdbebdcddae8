/*
 * Runs a toolbar button drawn from a picture strip, and the label that shows its caption. Mouse
 * and enable events set the look and ask for a repaint, and paintEvent draws from that look alone.
 * Entering starts a single-shot timer that asks the tool-tip handler for the caption; leaving or
 * pressing stops it. Both handlers are borrowed, and each is checked for null before use.
 */
#include "ui/ImageButton.h"

#include <algorithm>

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "base/ButtonClickHandler.h"
#include "base/ToolTipHandler.h"

namespace {

const QColor kFace(198, 198, 198);

// The part of the picture at x, y; where it reaches past the picture's
// edge (the disabled row of a strip 44 high does by two rows) the button's
// face shows.
QImage crop(const QImage& picture, int x, int y, int w, int h) {
    QImage icon(w, h, QImage::Format_ARGB32_Premultiplied);
    icon.fill(kFace);
    QPainter g(&icon);
    g.drawImage(QPoint(0, 0), picture, QRect(x, y, w, h));
    return icon;
}

}  // namespace

ImageButton::ImageButton(QWidget* parent) : QWidget(parent) {
    m_delay.setSingleShot(true);
    m_delay.setInterval(1500);
    connect(&m_delay, &QTimer::timeout, this, [this] { delayEnded(); });
    resize(24, 24);
}

void ImageButton::setImage(ButtonClickHandler* handler, const QImage& picture, int width,
                           int height, int x, int y, double delaySeconds) {
    m_handler = handler;
    // A null picture leaves the icons of an earlier call in place.
    if (!picture.isNull()) {
        m_enabledIcon = crop(picture, x, y, width, height);
        // For a height of 24 and y 0 this takes rows 22 to 45.
        m_disabledIcon = crop(picture, x, y + height - 2, width, height);
    }
    resize(width, height);
    m_delay.setInterval(static_cast<int>(delaySeconds * 1000));
    update();
}

void ImageButton::setCaption(ToolTipHandler* tips, const QString& text) {
    m_tips = tips;
    m_caption = text.trimmed();
}

// An empty text is the request to take the caption down.
void ImageButton::hideCaption() {
    if (m_tips != nullptr) m_tips->showButtonCaption(std::string(), QPoint());
}

// A caption already on show is left alone. The position passed is the button's place in its
// parent, not on the screen.
void ImageButton::delayEnded() {
    if (m_tips != nullptr && !m_caption.isEmpty() && !m_tips->isShowCaption()) {
        m_tips->showButtonCaption(m_caption.toStdString(), pos());
    }
}

// A disabled button stays flat but still starts the delay, so its caption can appear.
void ImageButton::enterEvent(QEnterEvent*) {
    hideCaption();
    m_entered = true;
    m_delay.start();
    if (isEnabled()) m_look = Look::Raised;
    update();
}

void ImageButton::leaveEvent(QEvent*) {
    m_delay.stop();
    hideCaption();
    m_entered = false;
    m_look = Look::Flat;
    update();
}

void ImageButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    m_delay.stop();
    hideCaption();
    // A press without an enter before it (a click from a test or a tablet)
    // counts as one.
    m_entered = true;
    m_look = Look::Sunken;
    update();
}

// A release outside the button drops the click, which lets the user back out of a press. The
// earlier s_clicking is put back afterwards, so a click reported from within another handler's
// OnClicked does not lose the outer source. After OnClicked no member of this button is used.
void ImageButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !isEnabled() || !m_entered) return;
    const bool inside = rect().contains(event->position().toPoint());
    m_look = inside ? Look::Raised : Look::Flat;
    update();
    if (!inside || m_handler == nullptr) return;
    ImageButton* const outer = s_clicking;
    s_clicking = this;
    m_handler->OnClicked(event);
    s_clicking = outer;
}

// A button enabled again under the resting mouse stays flat until the next enter or press.
void ImageButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled()) m_look = Look::Flat;
        update();
    }
    QWidget::changeEvent(event);
}

void ImageButton::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.fillRect(rect(), kFace);
    const bool sunken = isEnabled() && m_look == Look::Sunken;
    const QImage& icon = isEnabled() ? m_enabledIcon : m_disabledIcon;
    // The sunken icon moves one pixel right and down, which together with the swapped border
    // colours gives the pressed look.
    if (!icon.isNull()) g.drawImage(sunken ? QPoint(2, 2) : QPoint(1, 1), icon);
    if (!isEnabled() || m_look == Look::Flat) return;
    const int w = width() - 1;
    const int h = height() - 1;
    const QColor topLeft = sunken ? QColor(128, 128, 128) : Qt::white;
    const QColor bottomRight = sunken ? Qt::white : QColor(128, 128, 128);
    g.setPen(topLeft);
    g.drawLine(0, 0, w, 0);
    g.drawLine(0, 0, 0, h);
    g.setPen(bottomRight);
    g.drawLine(0, h, w, h);
    g.drawLine(w, 0, w, h);
}

ButtonCaption::ButtonCaption(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

// The 8 extra pixels are 4 on each side; paintEvent starts the text at 4.
void ButtonCaption::setText(const QString& text) {
    m_text = text;
    resize(QFontMetrics(font()).horizontalAdvance(text) + 8, 18);
    update();
}

// For a point at 200, 5, a width of 60 and a parent of 235, x starts as 180, would end at 240 and
// is moved back to 165; the result is 165, 12. The left limit is applied last, so it wins for a
// caption too wide for both.
QPoint ButtonCaption::placeFor(QPoint point, int w, int parentWidth) {
    int x = point.x() - w / 2 + 10;
    if (x + w > parentWidth - 10) x = parentWidth - 10 - w;
    return {std::max(10, x), point.y() + 7};
}

void ButtonCaption::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    // The half-pixel offset puts the one-pixel border onto whole pixels, so antialiasing doesn't
    // blur its straight sides.
    const QRectF box(0.5, 0.5, width() - 1, height() - 1);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(255, 255, 210));
    g.drawRoundedRect(box, 6, 6);
    g.setBrush(Qt::NoBrush);
    g.setPen(Qt::black);
    g.drawRoundedRect(box, 5, 5);
    g.setRenderHint(QPainter::Antialiasing, false);
    g.drawText(4, 14, m_text);
}
