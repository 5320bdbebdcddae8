#pragma once

#include <QString>
#include <QWidget>

// The scale display of the status bar: a bar with three ticks and the
// distance text at its right end, in a sunken frame.
class PanelScale : public QWidget {
public:
    explicit PanelScale(QWidget* parent = nullptr);

    // Stores the text (eight blanks for none) and repaints.
    void setScale(const QString& text = {});
    const QString& getScale() const { return m_scale; }
    // The width of text in the panel's font, character by character.
    int getScaleStringWidth(const QString& text) const;

    // Where the bar ends and the text starts for the current text and
    // width: the bar never runs backwards past its start, also when the
    // text is wider than the panel.
    int textX() const;
    int barEnd() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_scale;
};
