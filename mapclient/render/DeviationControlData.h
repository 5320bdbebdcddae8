#pragma once

#include <string>
#include <string_view>

// One deviation setting of a map document: for one kind of view change, the
// size factor of its threshold rectangle and what should happen beyond it.
class DeviationControlData {
public:
    static constexpr int DC_ZOOMIN = 0;
    static constexpr int DC_ZOOMOUT = 1;
    static constexpr int DC_DECENTERING = 2;

    // Behaviour codes; only BH_NONE changes what the client does (a view
    // change of this kind never asks for new data).
    static constexpr int BH_STAY = 0;
    static constexpr int BH_REPLACE_ALL = 1;
    static constexpr int BH_REPLACE = 2;
    static constexpr int BH_ADD = 3;
    static constexpr int BH_AUTO = 4;
    static constexpr int BH_NONE = 5;

    int TYPE = DC_ZOOMIN;
    float Threshold = 1.0f;
    int Behavior = BH_STAY;
    std::u16string BehaviorString;

    DeviationControlData() = default;
    DeviationControlData(int type, float threshold, int behavior)
        : TYPE(type), Threshold(threshold), Behavior(behavior) {}

    // Trims the word, keeps it as BehaviorString and looks it up exactly
    // (with case): "stay", "replace_all", "replace", "add", "auto", "none";
    // anything else gives BH_STAY.
    void setBehavior(std::u16string_view word);
    // Reads a decimal number (blanks around it allowed) as the threshold;
    // an empty text or one that is not a finite number keeps the threshold.
    void setThreshold(std::u16string_view text);
};
