/*
 * Shows a message with buttons chosen by type and remembers which answer was given. The caller
 * first uses setParam, which breaks the text into lines, builds the buttons and fixes the window's
 * size, then shows the dialog and reads the result. The text is drawn by a canvas inside a scroll
 * area, so its line count determines the height of the canvas and, up to the screen's limit, of
 * the dialog. Every way of closing passes through done, where a rejection is turned into Cancel.
 */
#include "ui/DialogMessage.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "resources/ResourceBundle.h"

namespace {

const QColor kFace(198, 198, 198);
// The height set aside for the button row when the dialog's height is worked out.
constexpr int kButtonRow = 36;

QFont dialogFont() {
    QFont font(QStringLiteral("Dialog"));
    font.setPointSize(CanvasMessage::FONT_SIZE);
    return font;
}

}  // namespace

CanvasMessage::CanvasMessage(QWidget* parent) : QWidget(parent) {
    setFont(dialogFont());
}

QStringList CanvasMessage::breakLines(const QString& text, int areaWidth,
                                      const QFontMetrics& metrics) {
    // Two font sizes are kept free on each side: a width of 450 leaves 450 - 48 = 402.
    const int limit = areaWidth - 4 * FONT_SIZE;
    QStringList lines;
    // Splitting keeps empty parts, so a blank line in the text stays a blank line and an empty
    // text still gives one line.
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QChar c : paragraph) {
            // Measures the whole candidate line, not the sum of its characters. The test for an
            // empty line ensures progress: even if the limit is tiny or negative, one character is
            // taken and no empty line is added.
            if (!line.isEmpty() && metrics.horizontalAdvance(line + c) >= limit) {
                lines.append(line);
                line.clear();
            }
            line.append(c);
        }
        lines.append(line);
    }
    return lines;
}

void CanvasMessage::setText(const QString& text, int areaWidth) {
    m_lines = breakLines(text, areaWidth, QFontMetrics(font()));
    // The extra 12 make room below the text for the closing line; one line of text gives 24 + 12 =
    // 36.
    setFixedSize(areaWidth, textHeight() + 12);
    update();
}

int CanvasMessage::textHeight() const {
    return 2 * FONT_SIZE * static_cast<int>(m_lines.size());
}

void CanvasMessage::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.fillRect(rect(), kFace);
    g.setPen(Qt::black);
    if (m_lines.size() == 1) {
        const int w = QFontMetrics(font()).horizontalAdvance(m_lines.front());
        // The y given to drawText is the baseline, so the first line stands 24 below the top, and
        // further lines follow 24 apart, matching textHeight.
        g.drawText((width() - w) / 2, 2 * FONT_SIZE, m_lines.front());
    } else {
        for (int i = 0; i < m_lines.size(); ++i)
            g.drawText(FONT_SIZE, 2 * FONT_SIZE * (i + 1), m_lines[i]);
    }
    // The etched look comes from a grey line with a white one directly below it, on the last two
    // pixel rows of the canvas.
    const int y = height() - 2;
    g.setPen(QColor(128, 128, 128));
    g.drawLine(4, y, width() - 5, y);
    g.setPen(Qt::white);
    g.drawLine(4, y + 1, width() - 5, y + 1);
}

DialogMessage::DialogMessage(const ResourceBundle& resources, QWidget* parent)
    : QDialog(parent),
      m_resources(resources),
      m_canvas(new CanvasMessage),
      m_scroll(new QScrollArea(this)),
      m_buttonRow(new QWidget(this)) {
    setModal(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, kFace);
    setPalette(p);
    setFont(dialogFont());
    // The scroll area takes ownership of the canvas, which was created without a parent.
    m_scroll->setWidget(m_canvas);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* row = new QHBoxLayout(m_buttonRow);
    row->setContentsMargins(0, 4, 0, 8);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(m_buttonRow);
}

// Adds a button at the end of the row, so the order of calls is the order on screen. The pad
// blanks on both sides of the caption widen short words.
QPushButton* DialogMessage::makeButton(const char* key, int pad, int result) {
    const QString blanks(pad, QLatin1Char(' '));
    auto* button = new QPushButton(
        blanks + QString::fromStdString(m_resources.getString(key)) + blanks, m_buttonRow);
    connect(button, &QPushButton::clicked, this, [this, result] {
        // Stored before accept, which can end a running exec and let the caller read the result.
        // done leaves it alone for an accepted dialog.
        m_result = result;
        accept();
    });
    auto* row = static_cast<QHBoxLayout*>(m_buttonRow->layout());
    row->addWidget(button);
    return button;
}

QList<QPushButton*> DialogMessage::buttons() const {
    return m_buttonRow->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
}

void DialogMessage::setParam(int type, const QString& title, const QString& text) {
    // A blank title keeps the one already set.
    if (!title.trimmed().isEmpty()) setWindowTitle(title.trimmed());
    const int areaWidth = WIDTH;
    // A first pass at full width, to find out how high the text is before deciding whether it must
    // scroll.
    m_canvas->setText(text.trimmed(), areaWidth);
    // Removes the buttons of an earlier call at once, so buttons() lists only the new ones. As
    // they are deleted directly, this must not run from a click on one of them.
    qDeleteAll(buttons());
    switch (type) {
        case ButtonClickHandler::DLG_YESNO:
            makeButton("ButtonLabel_Yes", 2, ButtonClickHandler::MODAL_YES)->setDefault(true);
            makeButton("ButtonLabel_No", 4, ButtonClickHandler::MODAL_NO);
            break;
        case ButtonClickHandler::DLG_OKCANCEL:
            makeButton("ButtonLabe_Ok", 4, ButtonClickHandler::MODAL_OK)->setDefault(true);
            makeButton("ButtonLabel_Cancel", 3, ButtonClickHandler::MODAL_CANCEL);
            break;
        // DLG_ALERT and unknown types get a single OK button.
        default:
            makeButton("ButtonLabe_Ok", 4, ButtonClickHandler::MODAL_OK)->setDefault(true);
    }
    static_cast<QHBoxLayout*>(m_buttonRow->layout())->addStretch();
    // As high as the buttons, the text and 24 more, within the screen's
    // free height: a taller text scrolls.
    const int wanted = kButtonRow + m_canvas->textHeight() + 24;
    const QScreen* screen =
        parentWidget() != nullptr ? parentWidget()->screen() : QApplication::primaryScreen();
    // Keeps 60 of the available height free; if no screen is known, the height is not limited.
    const int room = screen != nullptr ? screen->availableGeometry().height() - 60 : wanted;
    // The lower bound is one line of text, 36 + 24 + 24 = 84, and it wins over the screen limit.
    // Three lines want 36 + 72 + 24 = 132; forty want 1020 and, with 768 available, get 708 and
    // scroll.
    const int height =
        std::max(kButtonRow + 2 * CanvasMessage::FONT_SIZE + 24, std::min(wanted, room));
    m_scroll->setVerticalScrollBarPolicy(wanted > height ? Qt::ScrollBarAlwaysOn
                                                         : Qt::ScrollBarAlwaysOff);
    const int scrollBar = wanted > height ? m_scroll->verticalScrollBar()->sizeHint().width() : 0;
    // Breaks the text again for the width left beside the scroll bar. Horizontal scrolling is off,
    // so a canvas of full width would lose its right edge behind the bar. The dialog's height
    // stays as decided, and added lines only lengthen the scrolling.
    m_canvas->setText(text.trimmed(), areaWidth - scrollBar);
    setFixedSize(WIDTH, height);
}

void DialogMessage::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        // Centres on the screen the dialog is on, not on its parent window.
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    QApplication::beep();
}

void DialogMessage::done(int code) {
    // The close box and Escape give Cancel.
    if (code == QDialog::Rejected) m_result = ButtonClickHandler::MODAL_CANCEL;
    // The result is set by now; the base call hides the dialog and ends exec.
    QDialog::done(code);
}
