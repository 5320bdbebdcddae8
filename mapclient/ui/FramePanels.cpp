/*
 * Paints the dialogs' etched lines, bevels and outlines from each widget's current size, so the
 * constructor sizes are only starting values. Etched pieces draw white first and then grey one
 * pixel up or left of it, except the underline, whose grey row lies above its white one.
 */
#include "ui/FramePanels.h"

#include <QPainter>

namespace {
// A child widget paints its palette's Window colour only with autoFillBackground on, so both
// settings are needed.
void lightGrey(QWidget* w) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::lightGray);
    w->setPalette(p);
}
}  // namespace

PanelRect::PanelRect(QWidget* parent) : QWidget(parent) {
    lightGrey(this);
    resize(331, 30);
}

void PanelRect::setDrawStatus(bool on) {
    m_draw = on;
    update();
}

void PanelRect::paintEvent(QPaintEvent*) {
    if (!m_draw) return;
    QPainter g(this);
    g.setPen(Qt::gray);
    // A one-pixel pen draws the far edges at x + width and y + height, hence the - 1: at 331 by 30
    // they fall on column 330 and row 29.
    g.drawRect(0, 0, width() - 1, height() - 1);
}

PanelUnderLine::PanelUnderLine(QWidget* parent) : QWidget(parent) { resize(200, 100); }

void PanelUnderLine::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.setPen(Qt::gray);
    g.drawLine(2, 0, width() - 4, 0);
    g.setPen(Qt::white);
    g.drawLine(2, 1, width() - 4, 1);
}

PanelBeveled::PanelBeveled(QWidget* parent) : QWidget(parent) { resize(194, 278); }

void PanelBeveled::paintEvent(QPaintEvent*) {
    QPainter g(this);
    const int w = width();
    const int h = height();
    g.setPen(Qt::white);
    g.drawRect(0, 0, w - 2, h - 2);
    g.setPen(Qt::gray);
    // Order matters: grey covers the white rectangle's right and bottom edges, then black takes
    // the outermost column and row. At 194 by 278, grey is on column 192 and row 276, black on
    // column 193 and row 277.
    g.drawLine(w - 2, 1, w - 2, h - 1);
    g.drawLine(1, h - 2, w - 2, h - 2);
    g.setPen(Qt::black);
    g.drawLine(w - 1, 0, w - 1, h - 1);
    g.drawLine(0, h - 1, w - 2, h - 1);
}

PanelLineNorth::PanelLineNorth(QWidget* parent) : QWidget(parent) {
    lightGrey(this);
    resize(100, 4);
}

void PanelLineNorth::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.setPen(Qt::white);
    // The rectangle is as tall as the widget but starts lower, so its bottom edge is clipped and
    // only the top with its rounded corners shows.
    g.drawRoundedRect(2, 2, width() - 4, height(), 2, 2);
    g.setPen(Qt::gray);
    g.drawRoundedRect(1, 1, width() - 4, height(), 2, 2);
}

PanelLineSouth::PanelLineSouth(QWidget* parent) : QWidget(parent) {
    lightGrey(this);
    resize(100, 4);
}

void PanelLineSouth::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.setPen(Qt::white);
    // The negative top clips the upper edge; at height 4 the white bottom edge lands on row 3 and
    // the grey on row 2.
    g.drawRoundedRect(2, -1, width() - 4, height(), 2, 2);
    g.setPen(Qt::gray);
    g.drawRoundedRect(1, -2, width() - 4, height(), 2, 2);
}

PanelLineEast::PanelLineEast(QWidget* parent) : QWidget(parent) {
    lightGrey(this);
    resize(4, 100);
}

void PanelLineEast::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.setPen(Qt::white);
    // These columns match the right edges that PanelLineNorth and PanelLineSouth draw, so the
    // sides join when the pieces' right borders align.
    g.drawLine(width() - 2, 0, width() - 2, height());
    g.setPen(Qt::gray);
    g.drawLine(width() - 3, 0, width() - 3, height());
}

PanelLineWest::PanelLineWest(QWidget* parent) : QWidget(parent) {
    lightGrey(this);
    resize(4, 100);
}

void PanelLineWest::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.setPen(Qt::white);
    g.drawLine(2, 0, 2, height());
    g.setPen(Qt::gray);
    g.drawLine(1, 0, 1, height());
}
