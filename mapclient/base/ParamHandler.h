#pragma once

class QueryData;

// Told when the user changes a value of a parameter block. The block is
// borrowed for the call only.
class ParamHandler {
public:
    virtual ~ParamHandler();

    virtual void paramValueChanged(QueryData* queryData) = 0;
};
