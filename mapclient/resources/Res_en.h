#pragma once

#include "resources/ResourceBundle.h"

// The English interface texts.
class Res_en : public ResourceBundle {
public:
    Res_en();
};
