#pragma once

// Called each time a timer of its owner runs out, on the timer's thread.
class TimerHandler {
public:
    virtual ~TimerHandler();

    virtual void Timeout() = 0;
};
