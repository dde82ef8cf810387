#pragma once
// What a catalogue download tells its owner, on the main thread. Both
// methods are optional (empty by default).
class SYWebServiceAPI;

class SYWebserviceDelegate {
public:
    virtual ~SYWebserviceDelegate() = default;
    virtual void atConnectionDidFail(SYWebServiceAPI&) {}
    virtual void atConnectionDidFinish(SYWebServiceAPI&) {}
};
