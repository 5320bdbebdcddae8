#pragma once

#include <QWidget>

// The drawn frame pieces of the dialogs: etched borders, bevels and
// separator lines in fixed colours. None takes input.

// A grey outline round the panel while its draw status is on.
class PanelRect : public QWidget {
public:
    explicit PanelRect(QWidget* parent = nullptr);
    void setDrawStatus(bool on);
    bool getDrawStatus() const { return m_draw; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_draw = true;
};

// A grey and a white line along the top: an etched separator.
class PanelUnderLine : public QWidget {
public:
    explicit PanelUnderLine(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A raised bevel round a preview area.
class PanelBeveled : public QWidget {
public:
    explicit PanelBeveled(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The four sides of an etched frame with rounded corners round a dialog's
// content.
class PanelLineNorth : public QWidget {
public:
    explicit PanelLineNorth(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class PanelLineSouth : public QWidget {
public:
    explicit PanelLineSouth(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class PanelLineEast : public QWidget {
public:
    explicit PanelLineEast(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class PanelLineWest : public QWidget {
public:
    explicit PanelLineWest(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
