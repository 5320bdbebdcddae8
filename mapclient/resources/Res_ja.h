#pragma once

#include "resources/ResourceBundle.h"

// The Japanese interface texts; also the bundle of every locale that is
// neither English nor Japanese.
class Res_ja : public ResourceBundle {
public:
    Res_ja();
};
