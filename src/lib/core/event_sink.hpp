#pragma once
// The only way the engine and the commands reach the window: emit a named event with a
// JSON payload. The shell implements it (delivering on the GTK main thread); tests record.

#include <memory>
#include <string>
#include <string_view>

namespace tarvo {

class EventSink {
public:
    virtual ~EventSink() = default;
    // Must be callable from any thread. Delivery failures are the sink's business: the
    // caller carries on as if the event had been sent.
    virtual void emit(std::string_view event, const std::string& json_payload) = 0;
};

// The application handle a job keeps for emitting its events.
using AppHandle = std::shared_ptr<EventSink>;

}  // namespace tarvo
