#pragma once

#include <memory>

#include <QDialog>
#include <QStringList>

#include "base/ButtonClickHandler.h"

class QPushButton;
class QScrollArea;
class ResourceBundle;

// The text area of the message dialog: the text broken into lines to its
// width, a single line centred, several from the left, and an etched line
// closing it.
class CanvasMessage : public QWidget {
  public:
    static constexpr int FONT_SIZE = 12;

    explicit CanvasMessage(QWidget* parent = nullptr);

    // Breaks text into lines for an area areaWidth wide: characters join a
    // line while its width stays below areaWidth - 4 × the font size; the
    // character that reaches it starts the next line, and a line always
    // takes at least one character. A line break in the text starts a new
    // line too.
    static QStringList breakLines(const QString& text, int areaWidth, const QFontMetrics& metrics);

    void setText(const QString& text, int areaWidth);
    const QStringList& lines() const { return m_lines; }
    // 2 × the font size per line.
    int textHeight() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QStringList m_lines;
};

// The modal message dialog: a title, the text and a row of buttons by type
// (DLG_ALERT OK; DLG_YESNO Yes and No; DLG_OKCANCEL OK and Cancel). It is
// 450 wide and as high as its text needs, but never higher than the screen:
// a longer text scrolls and the buttons stay on screen. Showing it centres
// it on the screen and beeps.
class DialogMessage : public QDialog {
  public:
    static constexpr int WIDTH = 450;

    DialogMessage(const ResourceBundle& resources, QWidget* parent = nullptr);

    void setParam(int type, const QString& title, const QString& text);
    // MODAL_OK, MODAL_CANCEL, MODAL_YES or MODAL_NO; MODAL_CANCEL when the
    // window was closed.
    int getModalResult() const { return m_result; }

    CanvasMessage* canvas() const { return m_canvas; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The buttons of the current type, left to right.
    QList<QPushButton*> buttons() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int code) override;

  private:
    QPushButton* makeButton(const char* key, int pad, int result);

    const ResourceBundle& m_resources;
    CanvasMessage* m_canvas;
    QScrollArea* m_scroll;
    QWidget* m_buttonRow;
    int m_result = ButtonClickHandler::MODAL_CANCEL;
};
