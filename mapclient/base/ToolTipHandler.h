#pragma once

#include <string>

#include <QPoint>

// Shows the caption of the image button under the mouse.
class ToolTipHandler {
public:
    virtual ~ToolTipHandler();

    // Whether captions are to be shown at all.
    virtual bool isShowCaption() = 0;
    // Shows `text` (UTF-8) at `point`, in the implementer's coordinates.
    virtual void showButtonCaption(const std::string& text, const QPoint& point) = 0;
};
