#include "test_support.h"

MessageRecorder::MessageRecorder()
{
    tk::setMessageSinkForTests([this](const tk::MessageRecord& m) { messages.push_back(m); });
}

MessageRecorder::~MessageRecorder()
{
    tk::setMessageSinkForTests({});
}

int MessageRecorder::faults() const
{
    int n = 0;
    for (const auto& m : messages)
        n += m.modal ? 0 : 1;
    return n;
}

int MessageRecorder::modals() const
{
    return static_cast<int>(messages.size()) - faults();
}

QuitRecorder::QuitRecorder()
{
    tk::setQuitSinkForTests([this](int code) { codes.push_back(code); });
}

QuitRecorder::~QuitRecorder()
{
    tk::setQuitSinkForTests({});
}
