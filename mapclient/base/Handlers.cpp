// Out-of-line destructors, so that each interface's virtual table is emitted
// once, in this library, rather than in every file that includes its header.
#include "base/ButtonClickHandler.h"
#include "base/DialogControlHandler.h"
#include "base/FunctionHandler.h"
#include "base/MessageHandler.h"
#include "base/ParamHandler.h"
#include "base/PositionHandler.h"
#include "base/RequestHandler.h"
#include "base/TimerHandler.h"
#include "base/ToolTipHandler.h"

MessageHandler::~MessageHandler() = default;
DialogControlHandler::~DialogControlHandler() = default;
ButtonClickHandler::~ButtonClickHandler() = default;
ToolTipHandler::~ToolTipHandler() = default;
FunctionHandler::~FunctionHandler() = default;
TimerHandler::~TimerHandler() = default;
RequestHandler::~RequestHandler() = default;
ParamHandler::~ParamHandler() = default;
PositionHandler::~PositionHandler() = default;
