#pragma once

class QueryData;

// Receives a query that a dialog has filled in and wants sent. The query is
// borrowed for the call only.
class RequestHandler {
public:
    virtual ~RequestHandler();

    virtual void sendRequest(QueryData* queryData) = 0;
};
