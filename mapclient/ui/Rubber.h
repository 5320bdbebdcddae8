#pragma once

#include <vector>

#include <QColor>
#include <QImage>

#include "trans/Geometry.h"

class QPainter;

// The outline that follows the pointer while a shape is dragged out on the
// canvas. It is drawn exclusive-or into the canvas's retained image, so a
// second drawing of the same outline erases it and the map under it is
// never repainted. GUI thread only; the owner shows the changed image.
//
// The outline erased is always the one drawn last: a release away from the
// last move point erases what is on the image, not a shape to the release
// point that was never drawn.
class Rubber {
public:
    // image is the canvas's retained picture (borrowed, may be none: then
    // nothing is drawn); background the canvas background, foreground the
    // colour the outline shows on it.
    Rubber(QImage* image, QColor background, QColor foreground = Qt::black);
    virtual ~Rubber() = default;
    Rubber(const Rubber&) = delete;
    Rubber& operator=(const Rubber&) = delete;

    // Starts a drag at (x, y): all points become it, nothing is drawn.
    void anchor(int x, int y);
    // The pointer moved to (x, y): the outline drawn so far is erased and
    // the new one drawn.
    void stretch(int x, int y);
    // The drag ended at (x, y): the outline on the image is erased.
    void end(int x, int y);

    // The rectangle from anchor to stretched (a square in shift mode, which
    // moves stretched onto the square's corner); appended to the list.
    Rectangle bounds();
    // The rectangle from anchor to last; appended to the list.
    Rectangle lastBounds();

    Point getAnchor() const { return m_anchor; }
    Point getStretched() const { return m_stretched; }
    Point getLast() const { return m_last; }
    Point getEnd() const { return m_end; }
    const std::vector<Rectangle>& getRectList() const { return m_rects; }
    void setShiftMode(bool on) { m_shift = on; }
    // Whether an outline is on the image now.
    bool isDrawn() const { return m_drawn; }

protected:
    // The shape through stretched, and the one through last.
    virtual void drawNext(QPainter& g) = 0;
    virtual void drawLast(QPainter& g) = 0;

    Point m_anchor;
    Point m_stretched;
    Point m_last;
    Point m_end;

private:
    // Runs draw on a painter set up for exclusive-or drawing on the image.
    template <typename Draw>
    void xorDraw(Draw draw);

    QImage* m_image;
    QColor m_background;
    QColor m_foreground;
    bool m_firstStretch = true;
    bool m_drawn = false;
    bool m_shift = false;
    std::vector<Rectangle> m_rects;
};

// The zoom tool's rectangle, with a three-pixel gap every nine pixels of
// its edges.
class RubberRect : public Rubber {
public:
    using Rubber::Rubber;

protected:
    void drawNext(QPainter& g) override;
    void drawLast(QPainter& g) override;

private:
    static void drawRect(QPainter& g, const Rectangle& r);
};

// A line from the anchor to the pointer.
class RubberLine : public Rubber {
public:
    using Rubber::Rubber;

protected:
    void drawNext(QPainter& g) override;
    void drawLast(QPainter& g) override;
};

// A circle round the anchor through the pointer.
class RubberCircle : public Rubber {
public:
    using Rubber::Rubber;
    // The radius through p: the distance from the anchor, truncated.
    int radius(const Point& p) const;

protected:
    void drawNext(QPainter& g) override;
    void drawLast(QPainter& g) override;

private:
    void drawCircle(QPainter& g, const Point& p) const;
};
