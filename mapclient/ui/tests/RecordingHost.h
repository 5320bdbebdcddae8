/*
 * Records what the canvas asks of its surroundings: it implements both interfaces the canvas
 * calls, turns requests into lines of text, and answers questions from plain public flags. A test
 * sets the flags, drives the canvas and compares the lines, which checks arguments and order
 * together. Methods with empty bodies leave no line, so calling them cannot upset such a
 * comparison.
 */
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <QString>

#include "base/MessageHandler.h"
#include "render/XlinkInformation.h"
#include "ui/CanvasHost.h"

// The main panel as the canvas sees it: every call is written down.
class RecordingHost : public CanvasHost, public MessageHandler {
public:
    // Both interfaces write into this one list, so an alert and a view request stand in the order
    // they came.
    std::vector<std::string> calls;
    bool connected = true;
    bool processing = false;
    bool failLink = false;
    std::string status;

    bool getConnectStatus() const override { return connected; }
    void connectHyperLink(const XlinkInformation& link) override {
        // Thrown before the line is added, so a failed link leaves no connectHyperLink entry.
        if (failLink) throw std::runtime_error("no route");
        calls.push_back("connectHyperLink " + QString::fromStdU16String(link.xlinkhref).toStdString());
    }
    void zoomViewArea(const Coordinates& r) override {
        // int() cuts off a fraction instead of rounding: 21.6 would be written as 21. Where a test
        // expects 22, the canvas has rounded beforehand.
        calls.push_back("zoomViewArea " + std::to_string(int(r.L)) + "," + std::to_string(int(r.T)) + "," +
                        std::to_string(int(r.R)) + "," + std::to_string(int(r.B)));
    }
    void zoomArea(int oldSize, int newSize) override {
        calls.push_back("zoomArea " + std::to_string(oldSize) + "," + std::to_string(newSize));
    }
    void scrollViewArea(const Point& p) override {
        calls.push_back("scrollViewArea " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void showPosition(const UTDoublePoint&) override { calls.emplace_back("showPosition"); }
    void setQueryPosition(PanelPosition*, const UTDoublePoint&) override { calls.emplace_back("setQueryPosition"); }
    void setPanelCursor(Qt::CursorShape) override {}
    void runCommand(Command command) override { calls.push_back("runCommand " + std::to_string(int(command))); }
    bool isProcessing() const override { return processing; }
    void openRequestList(const QString& location) override {
        calls.push_back("openRequestList " + location.toStdString());
    }

    void alertMessage(const std::string& text) override { calls.push_back("alert " + text); }
    int confirmMessage(const std::string&) override { return 0; }
    void connectFailure() override {}
    void connectSuccess() override {}
    void debugMessage(const std::string&) override {}
    void errorMessage(const std::string& text) override { calls.push_back("error " + text); }
    void processForward() override {}
    void progressEnd() override {}
    void progressInitializer() override {}
    void progressStart() override {}
    void queryFinished(int) override {}
    void statusMessage(const std::string& text) override { status = text; }
    void updateURLManager() override {}
};
