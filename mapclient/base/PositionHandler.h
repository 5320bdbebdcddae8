#pragma once

class PanelPosition;

// Starts the choice of a query position on the map. Nothing implements it;
// a caller that holds one holds a null pointer.
class PositionHandler {
public:
    virtual ~PositionHandler();

    virtual void startSetQueryPosition(PanelPosition* position) = 0;
};
