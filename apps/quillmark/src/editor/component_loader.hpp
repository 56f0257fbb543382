// The editor component's document loader, as its documentation describes it: text is added on any
// thread, then the loader becomes a document for SCI_SETDOCPOINTER (or is released unused). The
// component's headers do not declare it. The name is the component's own and it stays outside any
// unnamed namespace, so that calls through it reach the component's object: a class with only
// pure functions and no objects of its own in the program may otherwise be taken for unusable.
#pragma once

#include <cstddef>

class ILoader {
public:
    virtual int Release() = 0;
    // One of the SC_STATUS_* codes.
    virtual int AddData(const char* data, std::ptrdiff_t length) = 0;
    virtual void* ConvertToDocument() = 0;

protected:
    ~ILoader() = default;
};
