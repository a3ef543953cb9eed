#pragma once

#include "runtime/kit/EventBus.h"

namespace zorvik {

// What the user decided in the patch window; PatchManager turns each into a state change.
class UserEventDefine {
public:
    class UserTryInitialize : public kit::IEventMessage {
    public:
        static void SendEventMessage();
    };
    class UserBeginDownloadWebFiles : public kit::IEventMessage {
    public:
        static void SendEventMessage();
    };
    class UserTryUpdatePackageVersion : public kit::IEventMessage {
    public:
        static void SendEventMessage();
    };
    class UserTryUpdatePatchManifest : public kit::IEventMessage {
    public:
        static void SendEventMessage();
    };
    class UserTryDownloadWebFiles : public kit::IEventMessage {
    public:
        static void SendEventMessage();
    };
};

} // namespace zorvik
